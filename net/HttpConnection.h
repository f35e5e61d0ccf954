#pragma once
// A blocking TCP connection for HTTP clients that run on their own worker thread.
//
// Unlike TcpClient it keeps one receive buffer that callers may drain in any way they need: a line up
// to a multi-byte terminator (a multipart boundary, "\r\n"), an exact byte count, or "whatever has
// arrived" for pushing raw bytes into a pure parser. Reads are buffered in large chunks and consumed
// by offset, so a stream of many megabytes per second costs few system calls and no quadratic copies.
//
// One thread connects, reads, writes and closes. Any other thread may call abort(): a pending or the
// next connect/read/write returns Aborted at once. An abort is final: a stream that is being torn down
// must not slip back into a new connection attempt between its stop check and the next connect.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <atomic>
#include <mutex>
#include "net/IoStatus.h"
#include "net/SocketUtil.h"

namespace portvue::net {

class HttpConnection {
  public:
    using Status = IoStatus;

    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Connects to host:port (dotted IPv4 or a host name). Closes an earlier connection first. A failed
    // connect leaves a readable reason in errorString().
    Status connectTo(const QString& host, uint16_t port, int timeoutMs);
    bool isConnected() const { return m_fd >= 0 && !m_aborted.load(); }
    // Reader thread: closes the socket and drops buffered bytes.
    void close();
    // Any thread: wakes a pending call, which then returns Aborted; every later call does the same.
    void abort();
    bool isAborted() const { return m_aborted.load(); }

    Status write(QByteArrayView data, int timeoutMs);

    // Reads up to the first `terminator`; `out` gets the bytes before it, the terminator is consumed.
    // More than `maxLength` bytes without a terminator gives TooLong. On Timeout/Closed the bytes read so
    // far stay buffered and are also copied to `out` so callers can quote them.
    Status readUntil(QByteArray& out, QByteArrayView terminator, qsizetype maxLength, int timeoutMs);
    // Reads exactly `count` bytes into `out`.
    Status readExactly(QByteArray& out, qsizetype count, int timeoutMs);
    // Returns what is buffered, or waits for at least one byte. `out` is replaced.
    Status readSome(QByteArray& out, int timeoutMs);

    // For incremental parsers: the bytes received and not yet consumed, consuming some of them, and
    // waiting for more (which are appended to what peek() shows).
    QByteArrayView peek() const { return QByteArrayView(m_buffer.constData() + m_offset, buffered()); }
    void consume(qsizetype n) { m_offset += std::min(n, buffered()); }
    Status receiveMore(int timeoutMs) { return fill(detail::Deadline::after(timeoutMs)); }

    QString errorString() const { return m_error; }
    static const char* statusName(Status s) { return ioStatusName(s); }

  private:
    Status fill(const detail::Deadline& deadline);
    Status waitFor(short events, const detail::Deadline& deadline);
    qsizetype buffered() const { return m_buffer.size() - m_offset; }
    void compact();

    mutable std::mutex m_mutex;  // guards m_fd against abort() from another thread
    int m_fd = -1;
    detail::WakeablePoll m_wake;
    std::atomic<bool> m_aborted{false};
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    QString m_error;
};

}  // namespace portvue::net
