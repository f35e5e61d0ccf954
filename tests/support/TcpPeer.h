#pragma once
// A raw one-connection TCP peer on 127.0.0.1 and a free port, for tests of TCP clients that are not
// HTTP (the relay line reader, the bare transport): the test side accepts, writes, reads and closes
// the connection step by step. HTTP peers use LoopbackHttpServer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>

#include <cstdint>
#include "net/TcpListener.h"

namespace portvue::test {

class TcpPeer {
  public:
    TcpPeer() {
        const net::TcpListenResult r = net::openTcpListener(QStringLiteral("127.0.0.1"), 0, 4);
        m_listen = r.fd;
        m_port = r.port;
    }
    ~TcpPeer() {
        closeClient();
        if (m_listen >= 0) ::close(m_listen);
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    uint16_t port() const { return m_port; }

    // Waits up to `ms` for the client to connect.
    bool accept(int ms = 5000) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        closeClient();
        m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
    bool send(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(m_client, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }
    // Reads what the client sent within `ms`.
    QByteArray receive(int ms = 2000) {
        pollfd p{m_client, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return {};
        char buf[4096];
        const ssize_t n = ::recv(m_client, buf, sizeof buf, 0);
        return n > 0 ? QByteArray(buf, qsizetype(n)) : QByteArray();
    }
    // True when the client closed its end (reads give end-of-stream) within `ms`.
    bool clientClosed(int ms = 5000) {
        pollfd p{m_client, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        char c;
        return ::recv(m_client, &c, 1, MSG_PEEK) == 0;
    }
    void closeClient() {
        if (m_client >= 0) ::close(m_client);
        m_client = -1;
    }

  private:
    int m_listen = -1;
    int m_client = -1;
    uint16_t m_port = 0;
};

}  // namespace portvue::test
