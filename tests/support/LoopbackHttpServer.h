#pragma once
// The scripted HTTP server on 127.0.0.1 (free port) for every test that talks to a camera, a video
// server or a device command interface. Every connection reads the request head and then runs the
// handler, which writes whatever the case needs: a whole stream, a bad status, nothing at all (to
// stall), or a response cut short. `canned()` makes a handler from fixed answers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "net/TcpListener.h"

namespace portvue::test {

class LoopbackHttpServer {
  public:
    class Conn {
      public:
        Conn(int fd, int stopFd, int index, QByteArray request)
            : fd(fd), stopFd(stopFd), index(index), request(std::move(request)) {}
        // False once the client has gone.
        bool send(const QByteArray& bytes) {
            qsizetype sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n =
                    ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) return false;
                sent += n;
            }
            return true;
        }
        // Waits until the client closes the connection, the server stops, or maxMs pass.
        // True when the client closed it.
        bool waitClosed(int maxMs = 20000) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
            char buf[512];
            for (;;) {
                const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         end - std::chrono::steady_clock::now())
                                         .count());
                if (left <= 0) return false;
                pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
                if (::poll(fds, 2, left) <= 0) continue;
                if (fds[1].revents) return false;
                if (fds[0].revents) {
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) return true;
                }
            }
        }
        // Sleeps unless the server is stopping; false when it is.
        bool pause(int ms) {
            pollfd p{stopFd, POLLIN, 0};
            return ::poll(&p, 1, ms) == 0;
        }
        const int fd;
        const int stopFd;
        const int index;  // 0 for the first connection
        const QByteArray request;
    };
    using Handler = std::function<void(Conn&)>;

    explicit LoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
        m_stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        const net::TcpListenResult r = net::openTcpListener(QStringLiteral("127.0.0.1"), 0, 64);
        m_listenFd = r.fd;
        m_port = r.port;
        m_acceptThread = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackHttpServer() { stop(); }

    void stop() {
        if (m_stopped.exchange(true)) return;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_stopFd, &one, sizeof one);
        if (m_acceptThread.joinable()) m_acceptThread.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& t : threads) t.join();
        ::close(m_listenFd);
        ::close(m_stopFd);
    }

    uint16_t port() const { return m_port; }
    int connections() const { return m_connections.load(); }
    QList<QByteArray> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  private:
    void acceptLoop() {
        for (;;) {
            pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const int index = m_connections.fetch_add(1);
            std::lock_guard lock(m_mutex);
            m_threads.emplace_back([this, fd, index] { serve(fd, index); });
        }
    }

    void serve(int fd, int index) {
        QByteArray head;
        char buf[4096];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!head.contains("\r\n\r\n") && std::chrono::steady_clock::now() < end) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
            if (::poll(fds, 2, 100) <= 0) continue;
            if (fds[1].revents) break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, n);
        }
        {
            std::lock_guard lock(m_mutex);
            m_requests.append(head);
        }
        Conn conn(fd, m_stopFd, index, head);
        if (head.contains("\r\n\r\n")) m_handler(conn);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    Handler m_handler;
    int m_listenFd = -1;
    int m_stopFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    QList<QByteArray> m_requests;
};

// One fixed answer per connection, chosen from the request head; with holdOpen the connection stays
// open (silent) until the client closes it or the server stops.
struct CannedAnswer {
    QByteArray bytes;
    bool holdOpen = false;
};
using CannedResponder = std::function<CannedAnswer(const QByteArray& requestHead)>;

inline LoopbackHttpServer::Handler canned(CannedResponder responder) {
    return [responder = std::move(responder)](LoopbackHttpServer::Conn& c) {
        const CannedAnswer a = responder(c.request);
        c.send(a.bytes);
        if (a.holdOpen) c.waitClosed(24 * 3600 * 1000);
    };
}

// A port on 127.0.0.1 that nobody listens on (bound and closed again).
inline uint16_t refusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

}  // namespace portvue::test
