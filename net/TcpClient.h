#pragma once
// A blocking TCP client for worker threads: connect with a time-out, read one line up to a
// terminator (with a time-out and a maximum length), counted reads and writes.
//
// One thread reads; any other thread may call abort(), disconnect(), isConnected(), host() and
// port() at any time. abort() and disconnect() wake a pending connect or read at once, which then
// returns Aborted; the socket is closed by whichever side leaves it last, so a descriptor is never
// closed under a thread that still polls it.
//
// disconnect() ends the current connection only; abort() is a stop request and stays in force: every
// later connect, read and write returns Aborted until the owner calls resetAbort(). A stop that lands
// just before the reader starts a new connection attempt is therefore never lost.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include "net/IoStatus.h"
#include "net/SocketUtil.h"

namespace portvue::net {

class TcpClient {
  public:
    using Status = IoStatus;

    static constexpr int kDefaultConnectTimeoutMs = 5000;
    static constexpr int kDefaultMaxLineLength = 64 * 1024;

    TcpClient();
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void setHost(const QString& host);
    void setPort(uint16_t port);
    QString host() const;
    uint16_t port() const;
    void setReadTimeout(int ms) { m_readTimeoutMs = ms; }
    int readTimeout() const { return m_readTimeoutMs; }

    // Connects to host():port() (dotted IPv4 text). Closes an earlier connection first. Aborted while
    // a stop request is in force.
    Status connectToHost(int timeoutMs = kDefaultConnectTimeoutMs);
    bool isConnected() const;
    // Thread-safe: ends the connection; a pending read returns Aborted. A new connect is allowed.
    void disconnect();
    // Thread-safe: ends the connection and makes every pending and later connect, read and write
    // return Aborted, until resetAbort().
    void abort();
    bool isAborted() const { return m_aborted.load(); }
    // The owner lifts a stop request deliberately (for example before it starts its work again).
    void resetAbort();

    // Reads up to `terminator`; the line excludes the terminator and one CR before it. A time-out
    // (< 0: readTimeout()) returns Timeout with an empty line and keeps what was read so far.
    // A line longer than `maxLength` returns TooLong; the caller should end the connection.
    Status readLine(QByteArray& line, char terminator = '\n', int maxLength = kDefaultMaxLineLength,
                    int timeoutMs = -1);
    // Reads exactly `count` bytes.
    Status readExactly(QByteArray& data, qsizetype count, int timeoutMs = -1);
    Status write(const QByteArray& data);

    static const char* statusName(Status s) { return ioStatusName(s); }

  private:
    class Call;
    // Waits until the socket is readable (or writable); Ok, Timeout or Aborted.
    Status waitFor(int fd, short events, const detail::Deadline& deadline);
    Status fill(int fd, const detail::Deadline& deadline);
    void closeLocked();
    void endConnection(bool stop);
    bool interrupted() const { return m_aborted.load() || m_closing.load(); }

    mutable std::mutex m_mutex;
    int m_fd = -1;
    detail::WakeablePoll m_wake;
    int m_inCall = 0;
    bool m_connected = false;
    std::atomic<bool> m_aborted{false};  // stop request: stays until resetAbort()
    std::atomic<bool> m_closing{false};  // the current connection is being ended
    QString m_host;
    uint16_t m_port = 0;
    std::atomic<int> m_readTimeoutMs{-1};
    QByteArray m_buffer;  // received, not yet returned (reader thread only)
};

}  // namespace portvue::net
