/*
 * Sends IPv4 UDP datagrams from one bound socket. open() creates and configures the socket
 * (broadcast permission, interface pin, bind) and records the address it got. Every other method
 * works on that descriptor under one mutex, so sends and option changes from several threads take
 * turns. When the socket is not open, each method returns false instead of acting.
 */
#include "net/UdpSender.h"

#include <sys/socket.h>
#include <unistd.h>

#include "net/SocketUtil.h"
#include "platform/Logging.h"

namespace portvue::net {

using namespace detail;

UdpSender::~UdpSender() {
    close();
}

bool UdpSender::open(const QString& localAddress, uint16_t localPort, bool broadcast,
                     const QString& interfaceName) {
    // close() locks the mutex itself, so it must run before this method takes the lock; std::mutex
    // is not recursive.
    close();
    std::lock_guard lock(m_mutex);
    const auto addr = parseIPv4(localAddress);
    if (!addr) {
        m_error = QStringLiteral("invalid address %1").arg(localAddress);
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = lastErrorText();
        return false;
    }
    const int on = 1;
    if (broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        m_error = lastErrorText();
        ::close(fd);
        return false;
    }
    if (!interfaceName.isEmpty() && !bindToDevice(fd, interfaceName)) {
        // Without the pin a broadcast could take the default route; refuse rather than leak.
        m_error = QStringLiteral("cannot bind to interface %1: %2").arg(interfaceName, lastErrorText());
        qCWarning(lcNet) << "udp:" << m_error;
        ::close(fd);
        return false;
    }
    const sockaddr_in sa = makeAddress(*addr, localPort);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        m_error = lastErrorText();
        qCWarning(lcNet) << "udp: cannot send from" << localAddress << localPort << "-" << m_error;
        ::close(fd);
        return false;
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    // Reading the address back gives the real port when localPort was 0.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    m_fd = fd;
    m_localAddress = addressText(bound.sin_addr);
    m_localPort = ntohs(bound.sin_port);
    m_error.clear();
    return true;
}

void UdpSender::close() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // m_localAddress and m_error keep their values after closing.
    m_localPort = 0;
}

bool UdpSender::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

bool UdpSender::sendTo(const QByteArray& data, const QString& address, uint16_t port) {
    std::lock_guard lock(m_mutex);
    const auto addr = parseIPv4(address);
    if (m_fd < 0 || !addr) return false;
    const sockaddr_in sa = makeAddress(*addr, port);
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
    const ssize_t n = ::sendto(m_fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // Anything other than the full length counts as a failure; it is recorded in m_error and
    // logged at info level.
    if (n != data.size()) {
        m_error = lastErrorText();
        qCInfo(lcNet) << "udp: sending to" << address << port << "failed:" << m_error;
        return false;
    }
    return true;
}

bool UdpSender::setMulticastTtl(int ttl) {
    std::lock_guard lock(m_mutex);
    // The value is clamped into one byte: a ttl of 300 becomes 255, and -1 becomes 0.
    const unsigned char value = static_cast<unsigned char>(qBound(0, ttl, 255));
    return m_fd >= 0 && setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) == 0;
}

bool UdpSender::setMulticastInterface(const QString& interfaceAddress) {
    std::lock_guard lock(m_mutex);
    const auto addr = parseIPv4(interfaceAddress);
    // Fails when the socket is closed or the address does not parse.
    return m_fd >= 0 && addr && setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &*addr, sizeof(in_addr)) == 0;
}

bool UdpSender::setMulticastLoopback(bool on) {
    std::lock_guard lock(m_mutex);
    const unsigned char value = on ? 1 : 0;
    return m_fd >= 0 && setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) == 0;
}

}  // namespace portvue::net
