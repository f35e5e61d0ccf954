/*
 * Blocking-style HTTP transport over a non-blocking IPv4 TCP socket. Every wait goes through
 * waitFor(), which also stops on abort(). Received bytes collect in m_buffer, with m_offset
 * marking the consumed part. fill() appends up to one chunk at a time, and readUntil(),
 * readExactly() and readSome() hand out bytes and advance m_offset. connectTo() must succeed
 * before reads and writes. close() drops the descriptor and any unread bytes, while abort() may be
 * called from another thread and only shuts the socket down.
 */
#include "net/HttpConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "net/SocketUtil.h"

namespace portvue::net {

using namespace detail;

namespace {
// Upper bound for one recv() and the consumed size above which fill() compacts the buffer.
constexpr qsizetype kChunk = 64 * 1024;

// A host that parses as an IPv4 literal skips DNS. Otherwise getaddrinfo() is limited to IPv4, and
// only its first result is used.
std::optional<in_addr> resolve(const QString& host, QString& error) {
    if (auto a = parseIPv4(host); a && !host.trimmed().isEmpty()) return a;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const QByteArray name = host.trimmed().toUtf8();
    const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &res);
    if (rc != 0 || !res) {
        error = QStringLiteral("Host not found: %1 (%2)").arg(host, QString::fromLocal8Bit(gai_strerror(rc)));
        return std::nullopt;
    }
    // With AF_INET requested, ai_addr is a sockaddr_in. The address is copied out before
    // freeaddrinfo() releases it.
    const in_addr addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
    return addr;
}
}  // namespace

HttpConnection::HttpConnection() = default;

HttpConnection::~HttpConnection() {
    close();
}

// Holds the mutex so abort() never calls shutdown() on a descriptor that is being closed.
void HttpConnection::close() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_offset = 0;
}

void HttpConnection::abort() {
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    m_wake.wake();
    // shutdown() also ends a blocking peer conversation at once; the descriptor itself is closed only
    // by the reader thread, so it cannot be reused under a poll() that still watches it.
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

// Closes any earlier socket first, so bytes left from a previous conversation never reach the new
// one. An abort already set makes the call return Aborted before any lookup.
HttpConnection::Status HttpConnection::connectTo(const QString& host, uint16_t port, int timeoutMs) {
    close();
    m_error.clear();
    if (m_aborted.load()) return Status::Aborted;
    const auto addr = resolve(host, m_error);
    if (!addr) return Status::Error;
    if (port == 0) {
        m_error = QStringLiteral("Invalid port");
        return Status::Error;
    }
    // Non-blocking, so connect() returns EINPROGRESS and the wait below can apply timeoutMs and
    // react to abort().
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = lastErrorText();
        return Status::Error;
    }
    {
        // The descriptor is published under the mutex so that abort() from another thread can shut
        // it down during the connect wait.
        std::lock_guard lock(m_mutex);
        m_fd = fd;
    }
    const sockaddr_in sa = makeAddress(*addr, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            m_error = lastErrorText();
            close();
            return Status::Error;
        }
        const Status s = waitFor(POLLOUT, Deadline::after(timeoutMs));
        if (s != Status::Ok) {
            m_error = s == Status::Timeout ? QStringLiteral("Connect timed out.") : QStringLiteral("Aborted");
            close();
            return s;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only says the connect finished. SO_ERROR says whether it succeeded.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            m_error = QString::fromLocal8Bit(strerror(err));
            close();
            return Status::Error;
        }
    }
    const int on = 1;
    // Disables Nagle's algorithm so small requests leave without delay.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // An abort that arrived while connecting still wins over a finished connect.
    if (m_aborted.load()) {
        close();
        return Status::Aborted;
    }
    return Status::Ok;
}

HttpConnection::Status HttpConnection::waitFor(short events, const Deadline& deadline) {
    const Status s = m_wake.wait(m_fd, events, deadline, [this] { return m_aborted.load(); });
    if (s == Status::Error) m_error = lastErrorText();
    return s;
}

// Moves the unread bytes to the front. Example: a 100000-byte buffer with m_offset 70000 keeps
// 30000 bytes and resets the offset to 0.
void HttpConnection::compact() {
    if (m_offset == 0) return;
    if (m_offset >= m_buffer.size()) {
        m_buffer.resize(0);
    } else {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_offset, size_t(m_buffer.size() - m_offset));
        m_buffer.resize(m_buffer.size() - m_offset);
    }
    m_offset = 0;
}

// At most one recv() per call. EAGAIN or EINTR after poll() returns Ok with nothing added, and the
// callers' loops simply fill again.
HttpConnection::Status HttpConnection::fill(const Deadline& deadline) {
    if (m_fd < 0) return m_aborted.load() ? Status::Aborted : Status::NotConnected;
    const Status s = waitFor(POLLIN, deadline);
    if (s != Status::Ok) {
        if (s == Status::Timeout) m_error = QStringLiteral("Read timed out.");
        return s;
    }
    // Drop consumed bytes before growing, so the buffer stays around one frame in size.
    if (m_offset > 0 && (m_offset >= m_buffer.size() || m_offset > kChunk)) compact();
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    const ssize_t n = ::recv(m_fd, m_buffer.data() + old, size_t(kChunk), 0);
    if (n <= 0) {
        m_buffer.resize(old);
        // A recv() of 0 means the peer closed, and the result is Closed. After abort(), the
        // shut-down socket reports Aborted instead of an error.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Status::Ok;
        if (m_aborted.load()) return Status::Aborted;
        m_error = n == 0 ? QStringLiteral("Connection Closed Gracefully.") : lastErrorText();
        return n == 0 ? Status::Closed : Status::Error;
    }
    m_buffer.resize(old + qsizetype(n));
    return Status::Ok;
}

// One deadline covers the whole write, not each send(). MSG_NOSIGNAL turns a closed peer into
// EPIPE instead of SIGPIPE.
HttpConnection::Status HttpConnection::write(QByteArrayView data, int timeoutMs) {
    if (m_fd < 0) return m_aborted.load() ? Status::Aborted : Status::NotConnected;
    qsizetype sent = 0;
    const Deadline deadline = Deadline::after(timeoutMs);
    while (sent < data.size()) {
        if (m_aborted.load()) return Status::Aborted;
        const ssize_t n = ::send(m_fd, data.data() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            const Status s = waitFor(POLLOUT, deadline);
            if (s != Status::Ok) return s;
            continue;
        }
        m_error = lastErrorText();
        return m_aborted.load() ? Status::Aborted : Status::Error;
    }
    return Status::Ok;
}

// On TooLong or a failed fill nothing is consumed, and `out` only shows the bytes held. A
// terminator at exactly maxLength is accepted. An empty terminator never matches.
HttpConnection::Status HttpConnection::readUntil(QByteArray& out, QByteArrayView terminator,
                                                 qsizetype maxLength, int timeoutMs) {
    out.clear();
    const Deadline deadline = Deadline::after(timeoutMs);
    qsizetype searched = 0;  // bytes after m_offset that cannot start a terminator any more
    for (;;) {
        const QByteArrayView view(m_buffer.constData() + m_offset, buffered());
        const qsizetype pos = terminator.isEmpty() ? -1 : view.indexOf(terminator, searched);
        if (pos >= 0) {
            if (pos > maxLength) {
                out = view.first(maxLength).toByteArray();
                return Status::TooLong;
            }
            out = view.first(pos).toByteArray();
            m_offset += pos + terminator.size();
            return Status::Ok;
        }
        if (view.size() > maxLength) {
            out = view.first(maxLength).toByteArray();
            return Status::TooLong;
        }
        // Rescanning starts at the last terminator.size()-1 bytes, so a terminator split across
        // reads is found. With "\r\n" and 10 buffered bytes, the search resumes at 9.
        searched = std::max<qsizetype>(0, view.size() - terminator.size() + 1);
        // fill() may compact the buffer; positions are relative to m_offset and stay valid.
        const Status s = fill(deadline);
        if (s != Status::Ok) {
            out = QByteArray(m_buffer.constData() + m_offset, buffered());
            return s;
        }
    }
}

// Waits until `count` bytes are buffered, with no upper limit. On failure `out` stays empty and
// the buffered bytes stay unconsumed.
HttpConnection::Status HttpConnection::readExactly(QByteArray& out, qsizetype count, int timeoutMs) {
    out.clear();
    const Deadline deadline = Deadline::after(timeoutMs);
    while (buffered() < count) {
        const Status s = fill(deadline);
        if (s != Status::Ok) return s;
    }
    out = QByteArray(m_buffer.constData() + m_offset, count);
    m_offset += count;
    return Status::Ok;
}

// Returns everything already buffered, or the result of one fill when the buffer is empty. A fill
// that added nothing yields an empty `out` with Ok.
HttpConnection::Status HttpConnection::readSome(QByteArray& out, int timeoutMs) {
    out.clear();
    if (buffered() == 0) {
        const Status s = fill(Deadline::after(timeoutMs));
        if (s != Status::Ok) return s;
    }
    out = QByteArray(m_buffer.constData() + m_offset, buffered());
    m_offset = m_buffer.size();
    return Status::Ok;
}

}  // namespace portvue::net
