#pragma once
// Helpers of the door window and door-call tests: free loopback ports, waiting inside the event loop,
// a TCP peer that keeps what a client sent, and a UDP peer that keeps what it received.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

#include "net/UdpReceiver.h"

#include "net/TcpListener.h"
#include "support/TestSupport.h"

namespace portvue::test {

// Lets the event loop run until `done` or a generous limit; the limit only stops a broken test.
template <typename F>
bool waitFor(F done, int limitMs = 8000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Accepts connections on 127.0.0.1 and keeps everything each one sent until it closed (or until
// `untilBytes` arrived). Answers nothing unless `reply` is set.
class CapturePeer {
  public:
    explicit CapturePeer(QByteArray reply = {}) : m_reply(std::move(reply)) {
        const net::TcpListenResult r = net::openTcpListener(QStringLiteral("127.0.0.1"), 0, 4);
        m_fd = r.fd;
        m_port = r.port;
        m_thread = std::thread([this] { loop(); });
    }
    ~CapturePeer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t port() const { return m_port; }
    QList<QByteArray> requests() const {
        std::lock_guard l(m_mutex);
        return m_requests;
    }
    int count() const {
        std::lock_guard l(m_mutex);
        return int(m_requests.size());
    }

  private:
    void loop() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0) continue;
            QByteArray got;
            char buf[4096];
            for (;;) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 3000) <= 0) break;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, n);
                // A GET ends with its empty line; answer it so the client finishes.
                if (!m_reply.isEmpty() && got.contains("\r\n\r\n")) {
                    (void)::write(c, m_reply.constData(), m_reply.size());
                    break;
                }
            }
            ::close(c);
            std::lock_guard l(m_mutex);
            m_requests << got;
        }
    }

    QByteArray m_reply;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
};

// A UDP peer (a gateway or a door station) that keeps every datagram it receives.
class UdpPeer {
  public:
    explicit UdpPeer(const QString& address, uint16_t port = 0) {
        m_rx.activate(address, port, [this](const net::Datagram& d) {
            std::lock_guard l(m_mutex);
            m_got << d.data;
            return std::chrono::milliseconds(0);
        });
    }
    uint16_t port() const { return m_rx.localPort(); }
    QList<QByteArray> got() const {
        std::lock_guard l(m_mutex);
        return m_got;
    }
    int count() const {
        std::lock_guard l(m_mutex);
        return int(m_got.size());
    }

  private:
    net::UdpReceiver m_rx;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_got;
};

}  // namespace portvue::test
