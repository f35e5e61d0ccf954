/*
 * Receives IPv4 UDP datagrams on a thread of the receiver's own. bind() creates a nonblocking
 * socket and a wake descriptor; start() launches run(), which polls both and drains the socket
 * into the handler. deactivate() sets the stop flag, signals the wake descriptor so the blocking
 * poll returns, joins the thread and closes both descriptors. The destructor does the same. bind()
 * deactivates first, so rebinding a running receiver stops its old thread before anything else.
 */
#include "net/UdpReceiver.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "net/SocketUtil.h"
#include "platform/Logging.h"

namespace portvue::net {

using namespace detail;

UdpReceiver::~UdpReceiver() {
    deactivate();
}

bool UdpReceiver::activate(const QString& address, uint16_t port, Handler handler, int maxDatagramSize,
                           int kernelBufferBytes) {
    // The handler is started only when bind() succeeded; otherwise errorString() holds the reason.
    return bind(address, port, maxDatagramSize, kernelBufferBytes) && start(std::move(handler));
}

bool UdpReceiver::bind(const QString& address, uint16_t port, int maxDatagramSize, int kernelBufferBytes) {
    deactivate();
    m_error.clear();
    const auto addr = parseIPv4(address);
    if (!addr) {
        m_error = QStringLiteral("invalid address %1").arg(address);
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = lastErrorText();
        return false;
    }
    if (kernelBufferBytes > 0) {
        // The forcing variant ignores rmem_max when we may; the plain one is the fallback.
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kernelBufferBytes, sizeof kernelBufferBytes) != 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kernelBufferBytes, sizeof kernelBufferBytes);
    }
    const sockaddr_in sa = makeAddress(*addr, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        m_error = lastErrorText();
        qCWarning(lcNet) << "udp: cannot receive on" << address << port << "-" << m_error;
        ::close(fd);
        return false;
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    // Reading the address back gives the kernel's choice when port was 0.
    m_port = ntohs(bound.sin_port);
    // run() polls this descriptor beside the socket, and deactivate() signals it to end that wait.
    m_wakeFd = makeWakeFd();
    if (m_wakeFd < 0) {
        m_error = lastErrorText();
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // The maximum is at least 1: a maxDatagramSize of 0 becomes 1, and run() then allocates a
    // 2-byte buffer.
    m_maxSize = qMax(1, maxDatagramSize);
    return true;
}

bool UdpReceiver::start(Handler handler) {
    // Refuses when unbound or when a thread already runs, so a second start() returns false and
    // keeps the first handler.
    if (m_fd < 0 || m_thread.joinable()) return false;
    m_handler = std::move(handler);
    // Cleared here because deactivate() leaves it true after stopping a previous thread.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void UdpReceiver::deactivate() {
    if (m_thread.joinable()) {
        // The flag is set before the wake, so the loop checks in run() see it once poll returns.
        m_stop = true;
        signalWakeFd(m_wakeFd);
        m_thread.join();
    }
    if (m_fd >= 0) ::close(m_fd);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    m_fd = -1;
    m_wakeFd = -1;
    m_port = 0;
    // Dropping the handler also releases whatever it captured.
    m_handler = nullptr;
}

bool UdpReceiver::joinMulticastGroup(const QString& group, const QString& interfaceAddress) {
    const auto g = parseIPv4(group);
    const auto i = parseIPv4(interfaceAddress);
    // Fails without touching the socket when it is unbound or either address does not parse.
    if (m_fd < 0 || !g || !i) return false;
    ip_mreq req{};
    req.imr_multiaddr = *g;
    req.imr_interface = *i;
    if (setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0) return true;
    qCWarning(lcNet) << "udp: cannot join" << group << "on" << interfaceAddress << "-" << lastErrorText();
    return false;
}

void UdpReceiver::run() {
    // One byte more than allowed tells an oversized datagram from one of exactly the maximum size.
    std::vector<char> buffer(size_t(m_maxSize) + 1);
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    while (!m_stop.load()) {
        fds[0].revents = fds[1].revents = 0;
        // There is no timeout, so only socket data or the wake descriptor ends the wait.
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any event on the wake descriptor, an error included, ends the thread.
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        // Drain what is queued before polling again.
        while (!m_stop.load()) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            // With MSG_TRUNC, recvfrom returns the datagram's real length even when it exceeds the
            // buffer. With a maximum of 1500, a 2000-byte datagram returns 2000 and is counted as
            // oversize.
            const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_TRUNC,
                                         reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) break;  // EAGAIN: queue empty
            if (n > m_maxSize) {
                m_oversize.fetch_add(1);
                continue;
            }
            Datagram d{QByteArray(buffer.data(), qsizetype(n)), addressText(from.sin_addr),
                       ntohs(from.sin_port)};
            std::chrono::milliseconds pause{0};
            try {
                // The handler runs on this thread, one datagram at a time, with no lock held.
                if (m_handler) pause = m_handler(d);
            } catch (...) {
                // A handler must never take the receiver down with it.
            }
            // The count goes up after the handler has returned or thrown.
            m_handled.fetch_add(1, std::memory_order_relaxed);
            if (pause.count() > 0) {
                // Sleep, but wake at once for deactivate().
                pollfd wake{m_wakeFd, POLLIN, 0};
                ::poll(&wake, 1, int(pause.count()));
            }
        }
    }
}

}  // namespace portvue::net
