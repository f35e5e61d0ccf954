/*
 * Opens a listening IPv4 TCP socket in a fixed order: parse the address, create the socket, set
 * address reuse, bind, listen, then read the bound port back. Any failure leaves fd at -1 and
 * fills error.
 */
#include "net/TcpListener.h"

#include <sys/socket.h>
#include <unistd.h>

#include "net/SocketUtil.h"

namespace portvue::net {

TcpListenResult openTcpListener(const QString& address, uint16_t port, int backlog) {
    TcpListenResult r;
    const auto addr = detail::parseIPv4(address);
    if (!addr) {
        r.error = QStringLiteral("not an IPv4 address: %1").arg(address);
        return r;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        r.error = detail::lastErrorText();
        return r;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = detail::makeAddress(*addr, port);
    socklen_t len = sizeof sa;
    // The getsockname call after listen reports the port the kernel picked when port was 0. On any
    // failure the socket is closed before returning.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        r.error = detail::lastErrorText();
        ::close(fd);
        return r;
    }
    r.fd = fd;
    r.port = ntohs(sa.sin_port);
    return r;
}

}  // namespace portvue::net
