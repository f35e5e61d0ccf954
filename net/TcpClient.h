#pragma once
// A blocking TCP client for worker threads: connect with a time-out, read one line up to a
// terminator (with a time-out and a maximum length), counted reads and writes.
//
// One thread reads; any other thread may call abort(), disconnect(), isConnected(), host() and
// port() at any time. abort() and disconnect() wake a pending connect or read at once, which then
// returns Aborted; the socket is closed by whichever side leaves it last, so a descriptor is never
// closed under a thread that still polls it.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include "net/IoStatus.h"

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

    // Connects to host():port() (dotted IPv4 text). Closes an earlier connection first.
    Status connectToHost(int timeoutMs = kDefaultConnectTimeoutMs);
    bool isConnected() const;
    // Thread-safe: ends the connection; a pending read returns Aborted.
    void disconnect();
    // Thread-safe: makes a pending or the next connect/read return Aborted and ends the connection.
    void abort() { disconnect(); }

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
    Status waitFor(int fd, short events, int timeoutMs);
    Status fill(int fd, int timeoutMs);
    void closeLocked();

    mutable std::mutex m_mutex;
    int m_fd = -1;
    int m_wakeFd = -1;
    int m_inCall = 0;
    bool m_connected = false;
    std::atomic<bool> m_aborted{false};
    QString m_host;
    uint16_t m_port = 0;
    std::atomic<int> m_readTimeoutMs{-1};
    QByteArray m_buffer;  // received, not yet returned (reader thread only)
};

}  // namespace portvue::net
