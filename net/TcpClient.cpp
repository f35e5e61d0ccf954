/*
 * Implements TcpClient's blocking connect, read and write on a non-blocking socket; each wait goes
 * through WakeablePoll so that disconnect() or abort() from another thread ends it at once. The
 * Call guard pins the descriptor for the reader. While m_inCall is nonzero, endConnection() only
 * sets flags and wakes, and the last Call to leave closes the socket. Received bytes collect in
 * m_buffer; fill() appends to it, and readLine() and readExactly() consume from its front.
 * m_closing is cleared only by the next connectToHost().
 */
#include "net/TcpClient.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "net/SocketUtil.h"
#include "platform/Logging.h"

namespace portvue::net {

using namespace detail;

// Marks the socket as in use by the calling thread so that a concurrent disconnect() only wakes it.
class TcpClient::Call {
  public:
    // fd stays -1 when there is no socket or the connection is being ended; callers turn that into
    // Aborted or NotConnected. Otherwise the call is counted under the lock, so endConnection()
    // sees it and leaves the descriptor open.
    explicit Call(TcpClient& c) : m_c(c) {
        std::lock_guard lock(c.m_mutex);
        if (c.m_fd < 0 || c.interrupted()) return;
        ++c.m_inCall;
        fd = c.m_fd;
    }
    ~Call() {
        // A Call that never registered must not decrement m_inCall.
        if (fd < 0) return;
        std::lock_guard lock(m_c.m_mutex);
        --m_c.m_inCall;
        // A disconnect or abort during the call left the closing to whoever leaves last, which is
        // this Call when the count reaches zero.
        if (m_c.interrupted() && m_c.m_inCall == 0) m_c.closeLocked();
    }
    int fd = -1;

  private:
    TcpClient& m_c;
};

TcpClient::TcpClient() = default;

TcpClient::~TcpClient() {
    disconnect();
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
    return m_fd >= 0 && m_connected && !interrupted();
}

void TcpClient::closeLocked() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_connected = false;
}

void TcpClient::endConnection(bool stop) {
    std::lock_guard lock(m_mutex);
    if (stop) m_aborted = true;
    m_closing = true;
    m_connected = false;
    m_wake.wake();
    // With a reader inside a call the descriptor stays open; that reader's Call destructor closes
    // it after the woken poll() returns.
    if (m_inCall == 0) closeLocked();
}

void TcpClient::disconnect() {
    endConnection(false);
}

void TcpClient::abort() {
    endConnection(true);
}

void TcpClient::resetAbort() {
    std::lock_guard lock(m_mutex);
    m_aborted = false;
}

TcpClient::Status TcpClient::connectToHost(int timeoutMs) {
    QString host;
    uint16_t port = 0;
    {
        std::lock_guard lock(m_mutex);
        // A reader still inside a call keeps the old descriptor until it leaves.
        if (m_inCall > 0) return Status::Error;
        // closeLocked() also clears m_connected, so isConnected() stays false for the whole
        // attempt.
        closeLocked();
        // A stop request is never cleared here: it may have arrived a moment ago, meant for this
        // very attempt. Under the lock, a later abort() finds the new state and wakes the wait.
        if (m_aborted.load()) return Status::Aborted;
        // Old wake-ups are drained only after the m_aborted check and under the lock. Otherwise a
        // wake-up left from ending the previous connection would end this attempt's first wait.
        m_wake.drain();
        m_closing = false;
        // Bytes left from the previous connection must not be returned as the start of this one.
        m_buffer.clear();
        host = m_host;
        port = m_port;
    }
    const auto addr = parseIPv4(host);
    if (!addr || host.trimmed().isEmpty() || port == 0) {
        qCInfo(lcNet) << "tcp: no connection to" << host << port << "- not an IPv4 address and port";
        return Status::Error;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        qCWarning(lcNet) << "tcp: no socket:" << lastErrorText();
        return Status::Error;
    }
    {
        std::lock_guard lock(m_mutex);
        // The descriptor is published before connecting so that endConnection() can wake or close
        // it. An abort in the gap between the two locked sections makes the Call below see
        // interrupted() and return Aborted.
        m_fd = fd;
    }
    Call call(*this);
    if (call.fd < 0) return Status::Aborted;
    const sockaddr_in sa = makeAddress(*addr, port);
    // On this non-blocking socket, connect() normally reports EINPROGRESS; completion is then
    // awaited as writability.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            qCInfo(lcNet) << "tcp: connecting to" << host << port << "failed:" << lastErrorText();
            disconnect();
            return Status::Error;
        }
        const Status s = waitFor(fd, POLLOUT, Deadline::after(timeoutMs));
        if (s != Status::Ok) {
            if (s == Status::Timeout)
                qCInfo(lcNet) << "tcp: no connection to" << host << port << "within" << timeoutMs << "ms";
            disconnect();
            return s;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only means the attempt has finished; SO_ERROR tells success apart from a
        // refused or unreachable peer.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            qCInfo(lcNet) << "tcp: connecting to" << host << port << "failed:" << qt_error_string(err);
            disconnect();
            return Status::Error;
        }
    }
    const int on = 1;
    // Nagle's algorithm is turned off so that short writes are sent at once; a failure of this
    // option is ignored.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard lock(m_mutex);
    // A disconnect or abort that arrived during the handshake wins: the client is not marked
    // connected, and the Call destructor closes the socket.
    if (interrupted()) return Status::Aborted;
    m_connected = true;
    return Status::Ok;
}

TcpClient::Status TcpClient::waitFor(int fd, short events, const Deadline& deadline) {
    return m_wake.wait(fd, events, deadline, [this] { return interrupted(); });
}

TcpClient::Status TcpClient::fill(int fd, const Deadline& deadline) {
    const Status s = waitFor(fd, POLLIN, deadline);
    if (s != Status::Ok) return s;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // A zero-byte recv() is the peer's orderly shutdown.
    if (n == 0) {
        std::lock_guard lock(m_mutex);
        m_connected = false;
        m_closing = true;  // closes the descriptor when the call ends
        return Status::Closed;
    }
    if (n < 0) {
        // Spurious readiness returns Ok with nothing appended; the caller's loop then waits again
        // on the same deadline.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Status::Ok;
        qCInfo(lcNet) << "tcp: receiving failed:" << lastErrorText();
        std::lock_guard lock(m_mutex);
        m_connected = false;
        m_closing = true;
        return Status::Error;
    }
    m_buffer.append(chunk, qsizetype(n));
    return Status::Ok;
}

TcpClient::Status TcpClient::readLine(QByteArray& line, char terminator, int maxLength, int timeoutMs) {
    line.clear();
    Call call(*this);
    if (call.fd < 0) return interrupted() ? Status::Aborted : Status::NotConnected;
    // A negative argument takes readTimeout(), which is itself -1 by default, meaning an unlimited
    // wait.
    if (timeoutMs < 0) timeoutMs = m_readTimeoutMs.load();
    const Deadline deadline = Deadline::after(timeoutMs);
    // searched makes each pass scan only the bytes appended since the last one; after 100 bytes
    // without a terminator, the next search starts at index 100.
    qsizetype searched = 0;
    for (;;) {
        const qsizetype pos = m_buffer.indexOf(terminator, searched);
        if (pos >= 0) {
            // pos counts the line with any CR still in it, so a line of exactly maxLength bytes
            // followed by CR and LF gives TooLong.
            if (pos > maxLength) return Status::TooLong;
            line = m_buffer.left(pos);
            // The terminator is removed together with the line; bytes after it stay buffered for
            // the next read.
            m_buffer.remove(0, pos + 1);
            if (line.endsWith('\r')) line.chop(1);
            return Status::Ok;
        }
        searched = m_buffer.size();
        // A buffer already longer than maxLength without a terminator can only end in TooLong, so
        // the read stops before waiting for more.
        if (m_buffer.size() > maxLength) return Status::TooLong;
        const Status s = fill(call.fd, deadline);
        if (s != Status::Ok) return s;
    }
}

TcpClient::Status TcpClient::readExactly(QByteArray& data, qsizetype count, int timeoutMs) {
    data.clear();
    Call call(*this);
    if (call.fd < 0) return interrupted() ? Status::Aborted : Status::NotConnected;
    if (timeoutMs < 0) timeoutMs = m_readTimeoutMs.load();
    const Deadline deadline = Deadline::after(timeoutMs);
    // On Timeout, Closed or Aborted the partial bytes stay buffered and data stays empty; a later
    // readExactly() continues from them.
    while (m_buffer.size() < count) {
        const Status s = fill(call.fd, deadline);
        if (s != Status::Ok) return s;
    }
    data = m_buffer.left(count);
    m_buffer.remove(0, count);
    return Status::Ok;
}

TcpClient::Status TcpClient::write(const QByteArray& data) {
    Call call(*this);
    if (call.fd < 0) return interrupted() ? Status::Aborted : Status::NotConnected;
    // The whole send shares one deadline taken from the read timeout. With the default of -1, a
    // stalled peer blocks the write until disconnect() or abort().
    const Deadline deadline = Deadline::after(m_readTimeoutMs.load());
    qsizetype sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns sending to a closed peer into an error instead of a SIGPIPE signal.
        // Partial sends advance sent and loop.
        const ssize_t n = ::send(call.fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            const Status s = waitFor(call.fd, POLLOUT, deadline);
            if (s != Status::Ok) return s;
            continue;
        }
        // A zero return or a hard error ends the write with Error, and the connection's state is
        // left unchanged.
        qCInfo(lcNet) << "tcp: sending failed:" << lastErrorText();
        return Status::Error;
    }
    return Status::Ok;
}

}  // namespace portvue::net
