/*
 * Runs the accept loop on its own thread from construction to destruction and serves connections
 * one after another. Each connection is read until a blank line ends the request head, the peer
 * closes, or the server stops. The head is then recorded under the mutex, and the responder is
 * called on the server thread, so anything it shares with the test needs its own guard.
 * Destruction sets the stop flag and joins the thread before closing the listening socket.
 */
#pragma once
// A tiny TCP server on 127.0.0.1 for device conversations with exact bytes: every connection gets
// the answer the test's responder chooses for its request head; the server then closes, or holds
// the connection open until the server is stopped.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include "net/TcpListener.h"

namespace portvue::test {

class CannedServer {
  public:
    struct Answer {
        QByteArray bytes;
        bool holdOpen = false;
    };
    using Responder = std::function<Answer(const QByteArray& requestHead)>;

    explicit CannedServer(Responder r) : m_responder(std::move(r)) {
        // Port 0 leaves the choice of a free port to the system; port() returns the one the
        // listener got.
        const net::TcpListenResult listener = net::openTcpListener(QStringLiteral("127.0.0.1"), 0);
        m_fd = listener.fd;
        m_port = listener.port;
        m_thread = std::thread([this] { loop(); });
    }
    ~CannedServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t port() const { return m_port; }
    QList<QByteArray> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int connections() const {
        std::lock_guard lock(m_mutex);
        return int(m_requests.size());
    }

  private:
    void loop() {
        std::vector<int> held;
        while (!m_stop.load()) {
            pollfd p{m_fd, POLLIN, 0};
            // The 20 ms poll timeout bounds how long the loop takes to notice m_stop once the
            // destructor sets it.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            QByteArray head;
            while (!head.contains("\r\n\r\n") && !m_stop.load()) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 20) <= 0) continue;
                char buf[4096];
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, n);
            }
            {
                std::lock_guard lock(m_mutex);
                // The head is recorded even when it is incomplete, so connections() counts every
                // accepted connection.
                m_requests.append(head);
            }
            const Answer a = m_responder(head);
            qsizetype off = 0;
            while (off < a.bytes.size()) {
                const ssize_t n =
                    ::send(c, a.bytes.constData() + off, size_t(a.bytes.size() - off), MSG_NOSIGNAL);
                if (n <= 0) break;
                off += n;
            }
            if (a.holdOpen)
                held.push_back(c);
            else
                ::close(c);
        }
        // Held connections stay open until the loop ends, which happens only when the server is
        // stopped.
        for (int c : held) ::close(c);
    }

    Responder m_responder;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};

}  // namespace portvue::test
