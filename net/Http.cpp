/*
 * Implements a small HTTP/1.1 client: lenient status and header line parsers, an incremental head
 * parser and a chunked decoder that accept bytes cut anywhere, request building that neutralises
 * control bytes, and the request loop. httpRequest connects and writes the request.
 * readResponseHead feeds the connection's peeked bytes to HttpHeadParser and consumes only what
 * the parser used, which leaves body bytes buffered for readBody. readBody chooses between chunked
 * decoding, an exact Content-Length read and reading until close. A 401 with credentials gets one
 * retry using a Digest challenge remembered per host and port.
 */
#include "net/Http.h"

#include "net/HttpAuth.h"

#include <algorithm>
#include <cstring>

namespace portvue::net {

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns the value of one hex digit in either case, or -1, which ChunkedDecoder treats as a bad
// size line.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips spaces and tabs at the front, and also a trailing CR at the back, so a line that still
// carries its CR trims cleanly.
QByteArrayView trimmedView(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t')) v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.chop(1);
    return v;
}
}  // namespace

std::optional<HttpStatusLine> parseStatusLine(QByteArrayView line) {
    // "HTTP/" digit "." digit SP 3DIGIT [SP reason]
    if (line.size() < 12 || !line.startsWith("HTTP/")) return std::nullopt;
    const qsizetype sp = line.indexOf(' ');
    // The first space must be at index 6 or later, so at least one character follows "HTTP/".
    if (sp < 6) return std::nullopt;
    const QByteArrayView version = line.first(sp);
    // Only the characters after "HTTP/" are checked, so any mix of digits and dots is taken as the
    // version.
    for (qsizetype i = 5; i < version.size(); ++i)
        if (!isDigit(version[i]) && version[i] != '.') return std::nullopt;
    // Needs room for the space and three digits after the version.
    if (line.size() < sp + 4) return std::nullopt;
    const QByteArrayView code = line.sliced(sp + 1, 3);
    if (!isDigit(code[0]) || !isDigit(code[1]) || !isDigit(code[2])) return std::nullopt;
    HttpStatusLine out;
    out.version = version.toByteArray();
    // E.g. "404" gives 4*100 + 0*10 + 4 = 404.
    out.code = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    if (line.size() > sp + 4) {
        // Anything after the code must start with a space, so "HTTP/1.1 2000" is rejected.
        if (line[sp + 4] != ' ') return std::nullopt;
        out.reason = line.sliced(sp + 5).toByteArray();
    }
    return out;
}

std::optional<HttpHeader> parseHeaderLine(QByteArrayView line) {
    const qsizetype colon = line.indexOf(':');
    // A missing colon, or a colon at the start, gives no header; HttpHeadParser then skips the
    // line.
    if (colon <= 0) return std::nullopt;
    HttpHeader h;
    h.name = trimmedView(line.first(colon)).toByteArray();
    // A name made only of blanks, e.g. "  : x", is rejected after trimming.
    if (h.name.isEmpty()) return std::nullopt;
    h.value = trimmedView(line.sliced(colon + 1)).toByteArray();
    return h;
}

// The first match wins, compared case-insensitively; an absent header gives a default-constructed,
// null QByteArray, which readBody checks with isNull.
QByteArray HttpResponseHead::header(QByteArrayView name) const {
    for (const auto& h : headers)
        if (QByteArrayView(h.name).compare(name, Qt::CaseInsensitive) == 0) return h.value;
    return {};
}

QList<QByteArray> HttpResponseHead::headerValues(QByteArrayView name) const {
    QList<QByteArray> out;
    for (const auto& h : headers)
        if (QByteArrayView(h.name).compare(name, Qt::CaseInsensitive) == 0) out.append(h.value);
    return out;
}

bool HttpResponseHead::isChunked() const {
    for (const QByteArray& v : headerValues("Transfer-Encoding")) {
        // The last coding decides; "gzip, chunked" is still chunked on the wire.
        const QList<QByteArray> codings = v.split(',');
        // E.g. "gzip, chunked" splits into "gzip" and " chunked", and the trimmed, lower-cased
        // last part matches; "chunked, gzip" does not. Each Transfer-Encoding header is judged on
        // its own.
        if (!codings.isEmpty() && codings.last().trimmed().toLower() == "chunked") return true;
    }
    return false;
}

std::optional<qint64> HttpResponseHead::contentLength() const {
    const QByteArray v = header("Content-Length");
    if (v.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // Text that does not convert, such as "12abc", or a negative number gives no length.
    if (!ok || n < 0) return std::nullopt;
    return n;
}

namespace {
bool isControl(char c) {
    // The uint8_t cast matters where char is signed: bytes 0x80..0xFF then count as ordinary
    // bytes, not as control bytes.
    return uint8_t(c) < 0x20 || uint8_t(c) == 0x7f;
}
}  // namespace

QByteArray buildRequest(QByteArrayView requestLine, const QList<QByteArray>& headerLines,
                        QByteArrayView body) {
    QByteArray out;
    // reserve is only a size hint; longer header lines simply grow the array.
    out.reserve(requestLine.size() + 256 + body.size());
    // Paths and names come from settings the user typed or edited: a line break in them must not end
    // the line early and smuggle in a header or a second request. In the request line such bytes are
    // percent-encoded (as they would be in any URL); in a header line they are left out.
    for (char c : requestLine) {
        // E.g. an LF (0x0A) becomes "%0A": base-16 "a", padded to "0a", then upper-cased.
        if (isControl(c))
            out.append('%').append(QByteArray::number(uint8_t(c), 16).rightJustified(2, '0').toUpper());
        else
            out.append(c);
    }
    out.append("\r\n");
    for (const QByteArray& h : headerLines) {
        for (char c : h)
            if (!isControl(c) || c == '\t') out.append(c);
        out.append("\r\n");
    }
    // The empty line ends the head; the body is appended as is, and httpRequest supplies its
    // Content-Length.
    out.append("\r\n");
    out.append(body);
    return out;
}

std::optional<QByteArray> multipartBoundary(QByteArrayView value) {
    const qsizetype semi = value.indexOf(';');
    // Only a value that has parameters is considered; a bare media type gives nothing.
    if (semi < 0) return std::nullopt;
    // The media type is compared case-sensitively after trimming.
    if (trimmedView(value.first(semi)) != QByteArrayView("multipart/x-mixed-replace")) return std::nullopt;
    QByteArray rest = value.sliced(semi + 1).toByteArray();
    // All quotes are removed, not only the surrounding ones.
    rest.replace('"', QByteArray());
    const qsizetype eq = rest.indexOf('=');
    // E.g. ` boundary="frame"` loses its quotes and yields "frame", which is returned as
    // "--frame"; with no "=" the index is -1 and mid(0) keeps everything.
    QByteArray boundary = rest.mid(eq + 1);  // no "=": the whole rest
    if (!boundary.startsWith("--")) boundary.prepend("--");
    return boundary;
}

// ---- HttpHeadParser ----

HttpHeadParser::Result HttpHeadParser::fail(const QString& why, bool tooLarge) {
    // Records why and whether a size limit was the cause; because m_error is then non-empty, every
    // later feed returns Error at once.
    m_error = why;
    m_tooLarge = tooLarge;
    return Result::Error;
}

HttpHeadParser::Result HttpHeadParser::line(QByteArray text) {
    // Stripping the CR here means lines ending in a bare LF are accepted too.
    if (text.endsWith('\r')) text.chop(1);
    if (!m_haveStatus) {
        const auto st = parseStatusLine(text);
        // The raw status text is recorded even when it fails to parse.
        m_head.statusLineText = text;
        m_head.statusLineRead = true;
        if (!st) return fail(QStringLiteral("Invalid status line"), false);
        m_head.status = *st;
        m_haveStatus = true;
        return Result::NeedMore;
    }
    // The first empty line after the status line ends the head; an empty first line is treated as
    // a bad status line instead.
    if (text.isEmpty()) {
        m_done = true;
        return Result::Done;
    }
    // Header lines are counted whether or not they parse, so with a limit of 64 the 65th line
    // fails and is marked too large.
    if (++m_lines > m_maxHeaders) return fail(QStringLiteral("Too many header lines"), true);
    // The hook sees every header line, including those skipped below.
    if (m_lineHook) m_lineHook(text);
    // Folded continuation lines are obsolete; a line without a colon is skipped like other clients do.
    if (auto h = parseHeaderLine(text)) m_head.headers.append(*h);
    return Result::NeedMore;
}

HttpHeadParser::Result HttpHeadParser::feed(QByteArrayView data, qsizetype& consumed) {
    // consumed counts only the bytes used in this call.
    consumed = 0;
    // After Done or Error nothing more is consumed, so bytes after the head stay with the caller.
    if (m_done) return Result::Done;
    if (!m_error.isEmpty()) return Result::Error;
    while (consumed < data.size()) {
        const QByteArrayView rest = data.sliced(consumed);
        const qsizetype lf = rest.indexOf('\n');
        // Without an LF, the whole rest is a partial line that stays in m_line until the next
        // call.
        const qsizetype take = lf < 0 ? rest.size() : lf;
        // Both limits are checked before appending and do not count the LF; since m_line carries
        // earlier pieces, a 4097-byte line fails under maxLine 4096 however it is cut.
        if (m_line.size() + take > m_maxLine) return fail(QStringLiteral("Header line too long"), true);
        if (m_headBytes + take > m_maxHeadBytes) return fail(QStringLiteral("Response head too large"), true);
        m_line.append(rest.first(take));
        m_headBytes += take;
        if (lf < 0) {
            consumed = data.size();
            return Result::NeedMore;
        }
        consumed += lf + 1;
        // std::exchange hands the line to line() and leaves m_line empty for the next one.
        const Result r = line(std::exchange(m_line, QByteArray()));
        // On Done, consumed stops just past the empty line, so body bytes in data are left
        // unconsumed.
        if (r != Result::NeedMore) return r;
    }
    return Result::NeedMore;
}

// ---- ChunkedDecoder ----

ChunkedDecoder::Result ChunkedDecoder::feed(QByteArrayView data, QByteArray& out) {
    qsizetype i = 0;
    const qsizetype n = data.size();
    // The state machine lives in members, so a size line, the chunk data or its CR LF may be split
    // across calls at any byte.
    while (i < n) {
        switch (m_state) {
            // Done and Failed stick: later calls return at once and append nothing to out.
            case State::Done:
                return Result::Done;
            case State::Failed:
                return Result::Error;
            case State::Size:
            case State::Trailer: {
                const qsizetype lf = data.sliced(i).indexOf('\n');
                const qsizetype take = lf < 0 ? n - i : lf;
                // Size lines and trailer lines share the m_maxSizeLine limit, counted without the
                // LF.
                if (m_line.size() + take > m_maxSizeLine) {
                    m_state = State::Failed;
                    return Result::Error;
                }
                m_line.append(data.sliced(i, take));
                if (lf < 0) return Result::Ok;
                i += lf + 1;
                QByteArray line = std::exchange(m_line, QByteArray());
                if (line.endsWith('\r')) line.chop(1);
                if (m_state == State::Trailer) {
                    if (line.isEmpty()) {
                        m_state = State::Done;
                        return Result::Done;
                    }
                    // Trailer fields are skipped; only an empty line ends the body.
                    break;  // a trailer field: ignored
                }
                // size [; extensions]
                const qsizetype semi = line.indexOf(';');
                const QByteArrayView sizeText =
                    trimmedView(semi < 0 ? QByteArrayView(line) : QByteArrayView(line).first(semi));
                // At most 15 hex digits keeps size*16+h within qint64, since 16^15 = 2^60; e.g.
                // "1a;name=v" yields "1a", i.e. 26 bytes.
                if (sizeText.isEmpty() || sizeText.size() > 15) {
                    m_state = State::Failed;
                    return Result::Error;
                }
                qint64 size = 0;
                for (char c : sizeText) {
                    const int h = hexValue(c);
                    if (h < 0) {
                        m_state = State::Failed;
                        return Result::Error;
                    }
                    size = size * 16 + h;
                }
                // A zero-size chunk is the last one; trailer lines, if any, follow until an empty
                // line.
                if (size == 0) {
                    m_state = State::Trailer;
                } else {
                    m_left = size;
                    m_state = State::Data;
                }
                break;
            }
            case State::Data: {
                // m_left carries what the chunk still owes across calls; e.g. a 26-byte chunk fed
                // 10 bytes leaves m_left at 16.
                const qint64 take = std::min<qint64>(m_left, n - i);
                out.append(data.sliced(i, take));
                i += take;
                m_left -= take;
                if (m_left == 0) m_state = State::DataCr;
                break;
            }
            case State::DataCr:
                // The CR LF after the chunk data; a bare LF is tolerated.
                if (data[i] == '\r') {
                    m_state = State::DataLf;
                    ++i;
                } else if (data[i] == '\n') {
                    m_state = State::Size;
                    ++i;
                } else {
                    m_state = State::Failed;
                    return Result::Error;
                }
                break;
            case State::DataLf:
                if (data[i] != '\n') {
                    m_state = State::Failed;
                    return Result::Error;
                }
                m_state = State::Size;
                ++i;
                break;
        }
    }
    // Reached when the data runs out; Ok means more input is needed.
    return m_state == State::Done ? Result::Done : m_state == State::Failed ? Result::Error : Result::Ok;
}

// ---- reading from a connection ----

HttpConnection::Status readResponseHead(HttpConnection& conn, HttpResponseHead& head,
                                        const HttpReadLimits& limits,
                                        const std::function<void(QByteArrayView)>& onHeaderLine) {
    using S = HttpConnection::Status;
    HttpHeadParser parser(limits.maxLine, limits.maxHeaders, limits.maxHeadBytes);
    if (onHeaderLine) parser.setLineHook(onHeaderLine);
    // One deadline covers the whole head; each wait is the earlier of it and a fresh per-read
    // timeout, so a server that sends slowly cannot stretch the head beyond headDeadlineMs.
    const detail::Deadline overall = detail::Deadline::after(limits.headDeadlineMs);
    S status = S::Ok;
    for (;;) {
        qsizetype used = 0;
        const HttpHeadParser::Result r = parser.feed(conn.peek(), used);
        // Only the bytes the parser used are consumed, so anything after the head stays buffered
        // for readBody.
        conn.consume(used);
        if (r == HttpHeadParser::Result::Done) break;
        if (r == HttpHeadParser::Result::Error) {
            // Size limits report TooLong; any other parse error reports Error.
            status = parser.tooLarge() ? S::TooLong : S::Error;
            break;
        }
        const detail::Deadline wait =
            detail::Deadline::earlier(overall, detail::Deadline::after(limits.timeoutMs));
        if (wait.passed()) {
            status = S::Timeout;
            break;
        }
        status = conn.receiveMore(wait.remainingMs());
        if (status != S::Ok) break;
    }
    // The head is copied out even on failure, so a partial head, such as the text of a bad status
    // line, still reaches the caller.
    head = parser.head();
    return status;
}

HttpConnection::Status readBody(HttpConnection& conn, const HttpResponseHead& head, QByteArray& body,
                                const HttpReadLimits& limits, bool requestWasHead) {
    using S = HttpConnection::Status;
    body.clear();
    const int code = head.status.code;
    // Replies to HEAD, and 1xx, 204 and 304 responses, carry no body, so body stays empty.
    if (requestWasHead || (code >= 100 && code < 200) || code == 204 || code == 304) return S::Ok;
    if (head.isChunked()) {
        ChunkedDecoder dec;
        QByteArray raw;
        for (;;) {
            const S s = conn.readSome(raw, limits.timeoutMs);
            if (s != S::Ok) return s;
            // Bytes after the last chunk belong to the next response; a one-shot request drops them.
            const auto r = dec.feed(raw, body);
            if (r == ChunkedDecoder::Result::Error) return S::Error;
            // The limit is checked after each decoded piece, so TooLong is reported once a single
            // read pushes the body past maxBody.
            if (body.size() > limits.maxBody) return S::TooLong;
            if (r == ChunkedDecoder::Result::Done) return S::Ok;
        }
    }
    if (const auto len = head.contentLength()) {
        // A declared length over maxBody is refused before any body byte is read.
        if (*len > limits.maxBody) return S::TooLong;
        return conn.readExactly(body, qsizetype(*len), limits.timeoutMs);
    }
    // A Content-Length that is present but not a usable length ends in Error rather than a read
    // until close.
    if (!head.header("Content-Length").isNull()) return S::Error;  // present but not a number
    QByteArray raw;
    for (;;) {
        const S s = conn.readSome(raw, limits.timeoutMs);
        // With no length given, the body ends when the server closes, so Closed counts as success
        // here.
        if (s == S::Closed) return S::Ok;
        if (s != S::Ok) return s;
        body.append(raw);
        if (body.size() > limits.maxBody) return S::TooLong;
    }
}

HttpResult httpRequest(const HttpRequest& request, HttpConnection* connection) {
    HttpConnection own;
    // Without a caller's connection, a local one is used.
    HttpConnection& conn = connection ? *connection : own;
    HttpResult result;
    const bool haveCredentials = !request.userName.isEmpty() || !request.password.isEmpty();
    bool answeredChallenge = false;
    // At most two attempts are made; the second happens only after a 401 whose Digest challenge
    // could be answered.
    for (int attempt = 0; attempt < 2; ++attempt) {
        result = HttpResult();
        result.status = conn.connectTo(request.host, request.port, request.connectTimeoutMs);
        if (result.status != HttpConnection::Status::Ok) {
            result.error = conn.errorString();
            return result;
        }
        QList<QByteArray> lines = request.headerLines;
        // named(h) builds a case-insensitive prefix test, e.g. "host: cam" matches "Host:".
        auto named = [](const char* name) {
            return [name](const QByteArray& l) {
                const qsizetype n = qsizetype(strlen(name));
                return l.size() >= n && QByteArrayView(l).first(n).compare(name, Qt::CaseInsensitive) == 0;
            };
        };
        // A caller's Host line is kept; otherwise one is put first.
        if (std::none_of(lines.begin(), lines.end(), named("Host:")))
            lines.prepend("Host: " + request.host.toLatin1());
        // A camera known to want Digest is answered with Digest straight away.
        const bool digest = haveCredentials && digestMemory::wantsDigest(request.host, request.port);
        QByteArray auth;
        if (digest)
            auth = "Authorization: " + digestMemory::authorization(request.host, request.port, request.method,
                                                                   request.target, request.userName,
                                                                   request.password);
        else if (haveCredentials)
            auth = "Authorization: " + basicAuthorization(request.userName, request.password);
        const auto given = std::find_if(lines.begin(), lines.end(), named("Authorization:"));
        if (given != lines.end()) {
            // A caller's own Authorization line is replaced only for Digest; in the Basic case it
            // stays as given.
            if (digest) *given = auth;
        } else if (!auth.isEmpty()) {
            // The new Authorization line goes right after the first Host line, which exists by
            // this point.
            lines.insert(std::find_if(lines.begin(), lines.end(), named("Host:")) + 1, auth);
        }
        // Content-Length is added only for a non-empty body.
        if (!request.body.isEmpty())
            lines.append("Content-Length: " + QByteArray::number(request.body.size()));
        const QByteArray head =
            buildRequest(request.method + ' ' + request.target + " HTTP/1.1", lines, request.body);
        result.status = conn.write(head, request.limits.timeoutMs);
        if (result.status == HttpConnection::Status::Ok)
            result.status = readResponseHead(conn, result.head, request.limits);
        if (result.status == HttpConnection::Status::Ok)
            result.status =
                readBody(conn, result.head, result.body, request.limits, request.method == "HEAD");
        if (result.status != HttpConnection::Status::Ok) result.error = conn.errorString();
        // The connection is closed after every attempt, so a retry connects afresh.
        conn.close();
        // The result is returned as is for any failure, any status other than 401, a second 401,
        // or a 401 without credentials.
        if (result.status != HttpConnection::Status::Ok || result.head.status.code != 401 ||
            answeredChallenge || !haveCredentials)
            return result;
        // One more try answers the challenge of this 401 (a first Digest request, or a stale nonce).
        const auto challenge = chooseDigestChallenge(result.head.headerValues("WWW-Authenticate"));
        if (!challenge) return result;
        // The next attempt's digest branch queries digestMemory for this host and port.
        digestMemory::remember(request.host, request.port, *challenge);
        answeredChallenge = true;
    }
    return result;
}

}  // namespace portvue::net
