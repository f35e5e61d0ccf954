#include "net/SocketUtil.h"

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace portvue::net::detail {

std::optional<in_addr> parseIPv4(const QString& text) {
    in_addr addr{};
    const QByteArray latin = text.trimmed().toLatin1();
    if (latin.isEmpty()) {
        addr.s_addr = htonl(INADDR_ANY);
        return addr;
    }
    if (inet_pton(AF_INET, latin.constData(), &addr) != 1) return std::nullopt;
    return addr;
}

sockaddr_in makeAddress(const in_addr& addr, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    sa.sin_port = htons(port);
    return sa;
}

QString addressText(const in_addr& addr) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return QString::fromLatin1(text);
}

QString lastErrorText() {
    return QString::fromLocal8Bit(strerror(errno));
}

int makeWakeFd() {
    return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void signalWakeFd(int fd) {
    if (fd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

void drainWakeFd(int fd) {
    if (fd < 0) return;
    uint64_t value = 0;
    while (::read(fd, &value, sizeof value) > 0) {
    }
}

bool bindToDevice(int fd, const QString& interfaceName) {
    const QByteArray name = interfaceName.toLocal8Bit();
    return setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(), socklen_t(name.size())) == 0;
}

}  // namespace portvue::net::detail
