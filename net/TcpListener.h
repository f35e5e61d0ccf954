#pragma once
// A listening TCP socket on one address and port: what every small server here needs (the simulated
// cameras, the relay server, the test peers).

#include <QString>
#include <cstdint>

namespace portvue::net {

struct TcpListenResult {
    int fd = -1;        // the listening socket (close-on-exec, address reuse), -1 on failure
    uint16_t port = 0;  // the port it got (the one asked for, or the kernel's choice for 0)
    QString error;      // why it failed
};

// Binds `address`:`port` (dotted IPv4; port 0 picks a free one) and listens with `backlog`.
TcpListenResult openTcpListener(const QString& address, uint16_t port, int backlog = 16);

}  // namespace portvue::net
