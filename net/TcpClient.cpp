#include "net/TcpClient.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "net/SocketUtil.h"

namespace portvue::net {

using namespace detail;

namespace {
using SteadyClock = std::chrono::steady_clock;

int remainingMs(SteadyClock::time_point deadline, bool infinite) {
    if (infinite) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? int(left) : 0;
}
}  // namespace

// Marks the socket as in use by the calling thread so that a concurrent disconnect() only wakes it.
class TcpClient::Call {
  public:
    explicit Call(TcpClient& c) : m_c(c) {
        std::lock_guard lock(c.m_mutex);
        if (c.m_fd < 0 || c.m_aborted.load()) return;
        ++c.m_inCall;
        fd = c.m_fd;
    }
    ~Call() {
        if (fd < 0) return;
        std::lock_guard lock(m_c.m_mutex);
        --m_c.m_inCall;
        if (m_c.m_aborted.load() && m_c.m_inCall == 0) m_c.closeLocked();
    }
    int fd = -1;

  private:
    TcpClient& m_c;
};

TcpClient::TcpClient() : m_wakeFd(makeWakeFd()) {}

TcpClient::~TcpClient() {
    disconnect();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void TcpClient::setHost(const QString& host) {
    std::lock_guard lock(m_mutex);
    m_host = host;
}

void TcpClient::setPort(uint16_t port) {
    std::lock_guard lock(m_mutex);
    m_port = port;
}

QString TcpClient::host() const {
    std::lock_guard lock(m_mutex);
    return m_host;
}

uint16_t TcpClient::port() const {
    std::lock_guard lock(m_mutex);
    return m_port;
}

bool TcpClient::isConnected() const {
    std::lock_guard lock(m_mutex);
    return m_fd >= 0 && m_connected && !m_aborted.load();
}

void TcpClient::closeLocked() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_connected = false;
}

void TcpClient::disconnect() {
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    m_connected = false;
    signalWakeFd(m_wakeFd);
    if (m_inCall == 0) closeLocked();
}

TcpClient::Status TcpClient::connectToHost(int timeoutMs) {
    QString host;
    uint16_t port = 0;
    {
        std::lock_guard lock(m_mutex);
        // A reader still inside a call keeps the old descriptor until it leaves.
        if (m_inCall > 0) return Status::Error;
        closeLocked();
        drainWakeFd(m_wakeFd);
        m_aborted = false;
        m_buffer.clear();
        host = m_host;
        port = m_port;
    }
    const auto addr = parseIPv4(host);
    if (!addr || host.trimmed().isEmpty() || port == 0) return Status::Error;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Status::Error;
    {
        std::lock_guard lock(m_mutex);
        m_fd = fd;
    }
    Call call(*this);
    if (call.fd < 0) return Status::Aborted;
    const sockaddr_in sa = makeAddress(*addr, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            disconnect();
            return Status::Error;
        }
        const Status s = waitFor(fd, POLLOUT, timeoutMs);
        if (s != Status::Ok) {
            disconnect();
            return s;
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            disconnect();
            return Status::Error;
        }
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard lock(m_mutex);
    if (m_aborted.load()) return Status::Aborted;
    m_connected = true;
    return Status::Ok;
}

TcpClient::Status TcpClient::waitFor(int fd, short events, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (m_aborted.load()) return Status::Aborted;
        fds[0].revents = fds[1].revents = 0;
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Status::Error;
        }
        if (m_aborted.load() || fds[1].revents) return Status::Aborted;
        if (ready == 0) return Status::Timeout;
        if (fds[0].revents) return Status::Ok;
    }
}

TcpClient::Status TcpClient::fill(int fd, int timeoutMs) {
    const Status s = waitFor(fd, POLLIN, timeoutMs);
    if (s != Status::Ok) return s;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n == 0) {
        std::lock_guard lock(m_mutex);
        m_connected = false;
        m_aborted = true;  // closes the descriptor when the call ends
        return Status::Closed;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Status::Ok;
        std::lock_guard lock(m_mutex);
        m_connected = false;
        m_aborted = true;
        return Status::Error;
    }
    m_buffer.append(chunk, qsizetype(n));
    return Status::Ok;
}

TcpClient::Status TcpClient::readLine(QByteArray& line, char terminator, int maxLength, int timeoutMs) {
    line.clear();
    Call call(*this);
    if (call.fd < 0) return m_aborted.load() ? Status::Aborted : Status::NotConnected;
    if (timeoutMs < 0) timeoutMs = m_readTimeoutMs.load();
    const bool infinite = timeoutMs < 0;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    qsizetype searched = 0;
    for (;;) {
        const qsizetype pos = m_buffer.indexOf(terminator, searched);
        if (pos >= 0) {
            if (pos > maxLength) return Status::TooLong;
            line = m_buffer.left(pos);
            m_buffer.remove(0, pos + 1);
            if (line.endsWith('\r')) line.chop(1);
            return Status::Ok;
        }
        searched = m_buffer.size();
        if (m_buffer.size() > maxLength) return Status::TooLong;
        const Status s = fill(call.fd, remainingMs(deadline, infinite));
        if (s != Status::Ok) return s;
    }
}

TcpClient::Status TcpClient::readExactly(QByteArray& data, qsizetype count, int timeoutMs) {
    data.clear();
    Call call(*this);
    if (call.fd < 0) return m_aborted.load() ? Status::Aborted : Status::NotConnected;
    if (timeoutMs < 0) timeoutMs = m_readTimeoutMs.load();
    const bool infinite = timeoutMs < 0;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    while (m_buffer.size() < count) {
        const Status s = fill(call.fd, remainingMs(deadline, infinite));
        if (s != Status::Ok) return s;
    }
    data = m_buffer.left(count);
    m_buffer.remove(0, count);
    return Status::Ok;
}

TcpClient::Status TcpClient::write(const QByteArray& data) {
    Call call(*this);
    if (call.fd < 0) return m_aborted.load() ? Status::Aborted : Status::NotConnected;
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(call.fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            const Status s = waitFor(call.fd, POLLOUT, m_readTimeoutMs.load());
            if (s != Status::Ok) return s;
            continue;
        }
        return Status::Error;
    }
    return Status::Ok;
}

}  // namespace portvue::net
