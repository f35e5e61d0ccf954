#pragma once
// The small HTTP/1.x client module shared by every device conversation: building request heads,
// parsing status lines and header lines, de-chunking, and reading a response head and body from an
// HttpConnection with a terminator, a time-out and a maximum length for every read.
//
// The parsers are pure (bytes in, struct or "rejected" out) so that tests and fuzzers reach them
// without sockets. Callers keep their own exact request lines: buildRequest() only joins them.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "net/HttpConnection.h"

namespace portvue::net {

struct HttpStatusLine {
    QByteArray version;  // "HTTP/1.1"
    int code = 0;
    QByteArray reason;  // may be empty ("HTTP/1.1 509 ")
};
// "HTTP/x.y NNN reason". Rejects anything else (wrong prefix, missing or non-numeric code).
std::optional<HttpStatusLine> parseStatusLine(QByteArrayView line);

struct HttpHeader {
    QByteArray name;   // as sent
    QByteArray value;  // surrounding blanks removed
};
// "Name: value" (also "Name:value"); a line without a colon or with an empty name is rejected.
std::optional<HttpHeader> parseHeaderLine(QByteArrayView line);

struct HttpResponseHead {
    QByteArray statusLineText;    // the status line exactly as received, without CR LF
    bool statusLineRead = false;  // the whole status line arrived (even one that did not parse)
    HttpStatusLine status;
    QList<HttpHeader> headers;

    // First header of that name (case-insensitive), or a null array.
    QByteArray header(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
    bool isChunked() const;
    // Content-Length when present and a valid non-negative number.
    std::optional<qint64> contentLength() const;
};

// Joins a request head: the request line, each header line, each followed by CR LF, then the empty
// line, then the body as it is. Control characters never reach the wire inside a line: in the request
// line they are percent-encoded, from header lines (but for tabs) they are dropped.
QByteArray buildRequest(QByteArrayView requestLine, const QList<QByteArray>& headerLines,
                        QByteArrayView body = {});

// The Content-Type rule of every Motion-JPEG reader (stream client and preview fetch alike), applied
// to a header value: nullopt unless the media type (the text before the first ";", blanks around it
// removed) is exactly "multipart/x-mixed-replace" and parameters follow. Otherwise the boundary:
// double quotes removed, the text after the first ";", then after its first "=", with "--" put in
// front unless it starts so; inner blanks are kept. A bare "multipart/x-mixed-replace" names no
// boundary and is refused.
std::optional<QByteArray> multipartBoundary(QByteArrayView contentTypeValue);

// Incremental head parser: feed bytes, it reports when the head is complete (and how many of the
// bytes fed belong to it) or that the input is not an acceptable HTTP response head. Lines end in LF;
// a CR before it is dropped. What it keeps is bounded: the length of each line, the number of header
// lines and their total size, so that a hostile server (a flood of challenge lines, for example)
// cannot make it hold more than a fixed amount.
class HttpHeadParser {
  public:
    enum class Result { NeedMore, Done, Error };
    explicit HttpHeadParser(qsizetype maxLine = 512000, int maxHeaders = 128,
                            qsizetype maxHeadBytes = 1024 * 1024)
        : m_maxLine(maxLine), m_maxHeaders(maxHeaders), m_maxHeadBytes(maxHeadBytes) {}

    // Consumes bytes up to the end of the head; `consumed` says how many were used.
    Result feed(QByteArrayView data, qsizetype& consumed);
    const HttpResponseHead& head() const { return m_head; }
    QString error() const { return m_error; }
    // The error was a limit (a line, the header count or the head size), not a malformed head.
    bool tooLarge() const { return m_tooLarge; }
    // Sees every header line as received (CR removed), also those without a colon.
    void setLineHook(std::function<void(QByteArrayView line)> hook) { m_lineHook = std::move(hook); }

  private:
    Result line(QByteArray text);
    Result fail(const QString& why, bool tooLarge);
    qsizetype m_maxLine;
    int m_maxHeaders;
    qsizetype m_maxHeadBytes;
    qsizetype m_headBytes = 0;
    int m_lines = 0;
    QByteArray m_line;
    bool m_haveStatus = false;
    bool m_done = false;
    bool m_tooLarge = false;
    HttpResponseHead m_head;
    QString m_error;
    std::function<void(QByteArrayView)> m_lineHook;
};

// Removes chunked transfer coding. Chunk borders may fall anywhere, also inside the size line.
// Chunk extensions and trailers are skipped.
class ChunkedDecoder {
  public:
    enum class Result { Ok, Done, Error };
    explicit ChunkedDecoder(qsizetype maxSizeLine = 4096) : m_maxSizeLine(maxSizeLine) {}
    // Appends the payload bytes of `data` to `out`.
    Result feed(QByteArrayView data, QByteArray& out);
    bool isDone() const { return m_state == State::Done; }
    bool failed() const { return m_state == State::Failed; }
    void reset() { *this = ChunkedDecoder(m_maxSizeLine); }

  private:
    enum class State { Size, Data, DataCr, DataLf, Trailer, Done, Failed };
    qsizetype m_maxSizeLine;
    State m_state = State::Size;
    QByteArray m_line;
    qint64 m_left = 0;
};

struct HttpReadLimits {
    int timeoutMs = 6000;  // silence allowed between two bytes
    qsizetype maxLine = 512000;
    qint64 maxBody = 16 * 1024 * 1024;
    // The whole response head must have arrived this long after reading began (< 0: no overall limit).
    // Per-read time-outs alone let a server that sends one header line every few seconds hold a
    // reader for ever.
    int headDeadlineMs = 10000;
    int maxHeaders = 128;                  // header lines kept
    qsizetype maxHeadBytes = 1024 * 1024;  // status line and header lines together
};

// Reads the status line and header lines through HttpHeadParser up to the empty line; bytes after
// the head stay buffered in the connection. A status line that does not parse gives Error with the line
// kept in head.statusLineText; a head beyond the limits gives TooLong; silence longer than
// limits.timeoutMs or a head still incomplete at limits.headDeadlineMs gives Timeout. `onHeaderLine`
// sees every header line as received.
HttpConnection::Status readResponseHead(HttpConnection& conn, HttpResponseHead& head,
                                        const HttpReadLimits& limits = {},
                                        const std::function<void(QByteArrayView)>& onHeaderLine = {});
// Reads the body the head announces: chunked, by Content-Length, or up to the close of the
// connection. Responses that have no body (1xx, 204, 304, or to HEAD) read nothing.
HttpConnection::Status readBody(HttpConnection& conn, const HttpResponseHead& head, QByteArray& body,
                                const HttpReadLimits& limits = {}, bool requestWasHead = false);

// One complete request with authentication: Basic is sent at once when a user name or password is
// given; a 401 answer with a Digest challenge is answered once more with Digest (MD5 or SHA-256,
// qop=auth) on a new connection.
struct HttpRequest {
    QString host;
    uint16_t port = 80;
    QByteArray method = "GET";
    QByteArray target = "/";
    // Header lines exactly as the caller's device expects them. A "Host:" line is added in front when
    // there is none. An "Authorization:" line given here keeps its place (its value is replaced by the
    // Digest answer on the second try); without one, Basic is inserted after Host when a user name or
    // password is set.
    QList<QByteArray> headerLines;
    QByteArray body;
    QString userName;
    QString password;
    int connectTimeoutMs = 10000;
    HttpReadLimits limits;
};
struct HttpResult {
    HttpConnection::Status status = HttpConnection::Status::Error;
    HttpResponseHead head;
    QByteArray body;
    QString error;
};
HttpResult httpRequest(const HttpRequest& request, HttpConnection* connection = nullptr);

}  // namespace portvue::net
