#pragma once
// The reading rules of a Motion-JPEG (multipart/x-mixed-replace) response body as a pure class:
// bytes go in, header-line and frame events come out. No sockets, so tests and the fuzzer drive it
// directly, and the stream client only maps the reader's state to its error numbers.
//
// The rules are those of the cameras this program has always talked to:
//  - Lines end in LF; every CR in a line is removed. A line is at most 512000 bytes.
//  - "Content-Length: n" (name compared ignoring case) sets the length of the next body; trailing
//    non-digits are stripped, an unreadable value keeps the previous one.
//  - "Content-Type: t[; ...]" sets the content type of the next body.
//  - An empty line after Content-Type image/jpeg starts a body: exactly Content-Length bytes when that
//    is > 0, otherwise everything up to the next boundary. Such a body keeps the CR LF that precedes
//    the boundary; decoders ignore bytes after the JPEG end marker. A body read up to the boundary is
//    at most 512000 bytes.
//  - A counted body that starts with the JPEG start marker is only taken as it was announced when it
//    is plausibly the whole picture: it ends in the JPEG end marker (a CR LF counted after it is
//    dropped), or what follows it is the boundary (after up to four CR or LF). Otherwise the length was wrong
//    (some servers start a connection with the part header of an earlier frame): the part is cut again at the
//    first boundary after its start, without the line end before that boundary, and what follows the boundary
//    is read as usual. So a body never carries the next part's delimiter, and a short count never cuts a
//    picture in two.
//  - After each body the length and type are forgotten.
// Before the first part, everything up to and including the first boundary is skipped.

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QString>
#include <functional>

namespace portvue::video {

// The boundary of a whole multipart Content-Type header line ("Name: value"): the value goes through
// the one Content-Type rule every reader shares (net::multipartBoundary). nullopt for a line without
// ": " or a value that rule refuses.
std::optional<QByteArray> boundaryFromContentType(QByteArrayView headerLine);

class MultipartReader {
  public:
    static constexpr qsizetype kMaxLength = 512000;
    // A counted body larger than this is refused: a hostile Content-Length must not make the client
    // allocate gigabytes. Real frames are far below it.
    static constexpr qint64 kMaxCountedBody = 32 * 1024 * 1024;

    enum class State { Preamble, Line, CountedBody, AfterCountedBody, BoundaryBody, Failed };
    enum class Error { None, LineTooLong, BodyTooLong };

    struct Events {
        // Every line that does not start a body (header lines, blank lines, boundary lines).
        std::function<void(const QByteArray& line)> onLine;
        // A complete body.
        std::function<void(const QByteArray& body)> onBody;
    };

    explicit MultipartReader(QByteArray boundary = "--", Events events = {});

    void setEvents(Events events) { m_events = std::move(events); }
    // Starts over for a new response (keeps the events). An empty boundary means "--".
    void reset(QByteArray boundary, bool skipPreamble = true);
    // Processes the bytes; returns false once the stream is in error (see error()).
    bool feed(const char* data, qsizetype size);
    bool feed(QByteArrayView data) { return feed(data.data(), data.size()); }

    State state() const { return m_state; }
    Error error() const { return m_error; }
    // Bytes of the line or body that is incomplete (for error texts). Bodies: their current size only.
    const QByteArray& partial() const { return m_partial; }
    qsizetype partialSize() const { return m_partial.size(); }
    // Counts completed items (lines and bodies); callers use it to restart per-item time-outs.
    quint64 itemsCompleted() const { return m_items; }
    qint64 contentLength() const { return m_contentLength; }
    // Counted parts whose announced length was wrong and which were cut at the boundary instead.
    quint64 recutParts() const { return m_recut; }
    const QByteArray& contentType() const { return m_contentType; }
    const QByteArray& boundary() const { return m_boundary; }

  private:
    enum class Follow { NeedMore, Boundary, Other };
    void handleLine(QByteArray& line);
    void finishBody(qsizetype bodyLen);
    void fail(Error e);
    bool startsWithStartMarker() const;
    bool takenAsAnnounced() const;
    Follow judgeFollowing() const;
    // Cuts the part in `bytes` (a wrongly counted part and what came after it) at its first boundary;
    // returns the bytes from that boundary on, to be read again (empty while it is still searching).
    QByteArray recut(QByteArray bytes);

    Events m_events;
    QByteArray m_boundary;
    QByteArrayMatcher m_matcher;
    State m_state = State::Preamble;
    Error m_error = Error::None;
    QByteArray m_partial;
    qsizetype m_searchFrom = 0;
    qint64 m_contentLength = 0;
    QByteArray m_contentType;
    quint64 m_items = 0;
    QByteArray m_following;  // bytes after a counted body, while they are judged
    bool m_cutting = false;  // the boundary body being read is a re-cut counted part
    quint64 m_recut = 0;
};

}  // namespace portvue::video
