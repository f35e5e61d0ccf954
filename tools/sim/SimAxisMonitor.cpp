/*
 * Plays a camera's input-port monitor over HTTP. start opens a listener and an eventfd and starts
 * the accept thread. That thread reads each request head, checks the request line and, once
 * credentials are set, the Basic authorization header. It answers 200 with a multipart head and
 * keeps the socket open, and input() later writes the input level to every kept socket. m_mutex
 * guards the client list and the expected header, which the accept thread, input() and stop share.
 */
#include "SimAxisMonitor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include "net/TcpListener.h"

namespace portvue::sim {

namespace {
// Loops over partial sends and gives up silently on an error or a closed peer; MSG_NOSIGNAL keeps
// a closed peer from raising SIGPIPE.
void sendAll(int fd, const QByteArray& b) {
    qsizetype off = 0;
    while (off < b.size()) {
        const ssize_t n = ::send(fd, b.constData() + off, size_t(b.size() - off), MSG_NOSIGNAL);
        if (n <= 0) return;
        off += n;
    }
}
}  // namespace

SimAxisMonitor::SimAxisMonitor(QString name, QString address, uint16_t port, bool doorCamera, Log log)
    : m_name(std::move(name)),
      m_address(std::move(address)),
      m_port(port),
      m_door(doorCamera),
      m_log(std::move(log)) {}

SimAxisMonitor::~SimAxisMonitor() {
    stop();
}

void SimAxisMonitor::setCredentials(const QString& user, const QString& password) {
    std::lock_guard lock(m_mutex);
    // Builds the exact header line to look for. For example, user "a" and password "b" encode
    // "a:b" as "YTpi"; until this is called, the expected value stays empty and requests go
    // unchecked.
    m_expectedAuth = "Authorization: Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

bool SimAxisMonitor::start() {
    const net::TcpListenResult r = net::openTcpListener(m_address, m_port, 8);
    m_listen = r.fd;
    if (r.fd < 0) {
        m_log(QStringLiteral("axis monitor %1 cannot listen on %2:%3").arg(m_name, m_address).arg(m_port));
        return false;
    }
    m_port = r.port;
    // The eventfd lets stop wake the accept thread's poll by adding 1 to its counter.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { acceptLoop(); });
    m_log(QStringLiteral("axis monitor %1 listening %2:%3").arg(m_name, m_address).arg(m_port));
    return true;
}

void SimAxisMonitor::stop() {
    m_stop = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    for (int c : m_clients) ::close(c);
    m_clients.clear();
    if (m_listen >= 0) ::close(m_listen);
    if (m_wake >= 0) ::close(m_wake);
    m_listen = m_wake = -1;
}

int SimAxisMonitor::clients() const {
    std::lock_guard lock(m_mutex);
    return int(m_clients.size());
}

void SimAxisMonitor::input(bool high) {
    // A door camera reports input 0 as a bare line; any other camera reports input 1 wrapped in a
    // part with the boundary that the 200 answer announced.
    const QByteArray level = m_door ? (high ? "0I:H" : "0I:L") : (high ? "1I:H" : "1I:L");
    const QByteArray part =
        m_door ? level + "\r\n" : "--myboundary\r\nContent-Type: text/plain\r\n\r\n" + level + "\r\n";
    std::lock_guard lock(m_mutex);
    for (int c : m_clients) sendAll(c, part);
    m_log(QStringLiteral("axis monitor %1 input %2").arg(m_name, QString::fromLatin1(level)));
}

void SimAxisMonitor::acceptLoop() {
    while (!m_stop.load()) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(p, 2, 500) <= 0) continue;
        // Any event on the eventfd ends the thread, before the listener is looked at.
        if (p[1].revents) return;
        const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        QByteArray head;
        // Reads until the blank line that ends the head, for at most 50 polls of 100 ms; a head
        // that never completes is checked as far as it arrived.
        for (int i = 0; i < 50 && !head.contains("\r\n\r\n"); ++i) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 100) <= 0) continue;
            char buf[2048];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, n);
        }
        // Counts every accepted connection, including ones later answered with 404 or 401.
        ++m_requests;
        const QByteArray target =
            m_door ? "/axis-cgi/io/port.cgi?monitor=0" : "/axis-cgi/io/port.cgi?monitor=1";
        QByteArray expected;
        {
            std::lock_guard lock(m_mutex);
            expected = m_expectedAuth;
        }
        if (!head.startsWith("GET " + target + " HTTP/1.1\r\n")) {
            sendAll(c, "HTTP/1.0 404 Not Found\r\n\r\n");
            ::close(c);
            continue;
        }
        // The header must appear exactly as built in setCredentials, followed by CRLF.
        if (!expected.isEmpty() && !head.contains(expected + "\r\n")) {
            m_log(QStringLiteral("axis monitor %1 answered 401").arg(m_name));
            sendAll(c, "HTTP/1.0 401 Unauthorized\r\n\r\n");
            ::close(c);
            continue;
        }
        sendAll(c, "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n");
        std::lock_guard lock(m_mutex);
        // The socket stays open after the head; input() writes each later level change to it.
        m_clients.push_back(c);
        m_log(QStringLiteral("axis monitor %1 client connected").arg(m_name));
    }
}

}  // namespace portvue::sim
