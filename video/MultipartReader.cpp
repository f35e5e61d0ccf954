/*
 * Splits a Motion-JPEG multipart response into header lines and picture bodies with a state
 * machine driven by feed(). feed() loops over its input and dispatches on m_state: Preamble and
 * BoundaryBody search m_partial for the boundary with m_matcher, Line collects bytes up to each LF
 * for handleLine(), and CountedBody reads exactly Content-Length bytes. A complete counted body is
 * checked by takenAsAnnounced() and, if needed, by judgeFollowing() on the bytes after it; a part
 * with a wrong length goes through recut(), whose leftover bytes readAgain() puts in front of the
 * unread input. finishBody() emits each body and returns to Line; fail() stops all reading until
 * reset().
 */
#include "video/MultipartReader.h"

#include <cstring>

#include "net/Http.h"

namespace portvue::video {

// Splits at the first ": " so only the value after it reaches net::multipartBoundary; a line
// without that separator gives nullopt.
std::optional<QByteArray> boundaryFromContentType(QByteArrayView headerLine) {
    const qsizetype sep = headerLine.indexOf(": ");
    if (sep < 0) return std::nullopt;
    return net::multipartBoundary(headerLine.sliced(sep + 2));
}

MultipartReader::MultipartReader(QByteArray boundary, Events events) : m_events(std::move(events)) {
    reset(std::move(boundary));
}

void MultipartReader::reset(QByteArray boundary, bool skipPreamble) {
    // An empty boundary becomes "--", so the matcher pattern and the plen used in feed() always
    // have at least two bytes.
    if (boundary.isEmpty()) boundary = "--";
    m_boundary = boundary;
    m_matcher.setPattern(m_boundary);
    // With skipPreamble false the first bytes are read as part header lines instead of being
    // discarded through the first boundary.
    m_state = skipPreamble ? State::Preamble : State::Line;
    m_error = Error::None;
    m_partial.clear();
    m_searchFrom = 0;
    m_contentLength = 0;
    m_contentType.clear();
    m_following.clear();
    m_cutting = false;
}

void MultipartReader::fail(Error e) {
    m_error = e;
    m_state = State::Failed;
}

namespace {
constexpr int kMaxGapBeforeBoundary = 4;  // CR or LF bytes allowed between a body and the boundary

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
}  // namespace

void MultipartReader::finishBody(qsizetype bodyLen) {
    ++m_items;
    // Bytes after the boundary were appended too; the caller feeds them again from its input.
    m_partial.truncate(bodyLen);
    if (m_cutting) {
        // A re-cut part ends before the line end that leads to its boundary: not a byte that is
        // not the picture.
        if (m_partial.endsWith('\n')) m_partial.chop(1);
        if (m_partial.endsWith('\r')) m_partial.chop(1);
        if (m_partial.endsWith('\n')) m_partial.chop(1);
        m_cutting = false;
    }
    if (m_events.onBody) m_events.onBody(m_partial);
    // Length and type are cleared so the next part needs its own headers; without a new image/jpeg
    // type its blank line does not start a body.
    m_contentLength = 0;
    m_contentType.clear();
    m_state = State::Line;
}

bool MultipartReader::startsWithStartMarker() const {
    return m_partial.size() >= 2 && uchar(m_partial[0]) == 0xFF && uchar(m_partial[1]) == 0xD8;
}

bool MultipartReader::takenAsAnnounced() const {
    // Only what starts like a picture can be a picture cut short or running into the next part; other
    // bodies are handed on as announced (and fail as pictures where they are decoded).
    if (!startsWithStartMarker()) return true;
    // The JPEG end marker, possibly followed by the CR LF some servers count into the length. Within a
    // picture's coded data the byte pair cannot occur (0xFF is always escaped there).
    qsizetype end = m_partial.size();
    // Strips at most two trailing CR or LF bytes before looking for FF D9: "...FF D9 CR LF"
    // passes, while "...FF D9 LF LF LF" leaves an LF in the last two bytes and fails.
    for (int i = 0; i < 2 && end > 0 && isLineEnd(m_partial[end - 1]); ++i) --end;
    return end >= 2 && uchar(m_partial[end - 2]) == 0xFF && uchar(m_partial[end - 1]) == 0xD9;
}

// Skips up to kMaxGapBeforeBoundary line ends, then compares the rest with the boundary. E.g. with
// boundary "--b": "\r\n--" is still a prefix and gives NeedMore, "\r\n--b" gives Boundary, and
// "\r\nXY" gives Other.
MultipartReader::Follow MultipartReader::judgeFollowing() const {
    qsizetype k = 0;
    while (k < m_following.size() && k < kMaxGapBeforeBoundary && isLineEnd(m_following[k])) ++k;
    const QByteArrayView rest = QByteArrayView(m_following).sliced(k);
    if (rest.isEmpty()) return m_following.size() > kMaxGapBeforeBoundary ? Follow::Other : Follow::NeedMore;
    if (rest.size() >= m_boundary.size())
        return rest.startsWith(m_boundary) ? Follow::Boundary : Follow::Other;
    return QByteArrayView(m_boundary).startsWith(rest) ? Follow::NeedMore : Follow::Other;
}

// Marks the part as re-cut and cuts it at the first boundary: the bytes before it go out through
// finishBody(), which trims the line end because m_cutting is set. The boundary and everything
// after it are returned, so feed() reads them in Line state and the boundary line reaches onLine.
QByteArray MultipartReader::recut(QByteArray bytes) {
    ++m_recut;
    m_cutting = true;
    const qsizetype pos = m_matcher.indexIn(bytes, 0);
    if (pos >= 0) {
        m_partial = bytes.left(pos);
        finishBody(m_partial.size());
        m_partial.clear();
        return bytes.mid(pos);
    }
    if (bytes.size() > kMaxLength) {
        m_partial = bytes.left(kMaxLength);
        fail(Error::BodyTooLong);
        return {};
    }
    m_partial = std::move(bytes);
    // Without a boundary yet, the part becomes a BoundaryBody that is still searching. E.g. 10
    // bytes and a 3-byte boundary give m_searchFrom 8, because a boundary split across feeds can
    // only begin in the last 2 bytes.
    m_searchFrom = std::max<qsizetype>(0, m_partial.size() - m_boundary.size() + 1);
    m_state = State::BoundaryBody;
    return {};
}

void MultipartReader::handleLine(QByteArray& line) {
    ++m_items;
    // Every CR is removed, not only a trailing one, before the header name is compared.
    line.replace('\r', QByteArray());
    const qsizetype sep = line.indexOf(": ");
    if (sep >= 0) {
        const QByteArrayView name(line.constData(), sep + 2);
        if (name.compare("Content-Length: ", Qt::CaseInsensitive) == 0) {
            QByteArrayView v = QByteArrayView(line).sliced(sep + 2);
            while (!v.isEmpty() && (v.back() < '0' || v.back() > '9')) v.chop(1);
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (ok) m_contentLength = n;
        } else if (name.compare("Content-Type: ", Qt::CaseInsensitive) == 0) {
            QByteArrayView v = QByteArrayView(line).sliced(sep + 2);
            const qsizetype semi = v.indexOf(';');
            // "image/jpeg; q=1" keeps only "image/jpeg"; the value is not trimmed before the
            // comparison below.
            m_contentType = (semi < 0 ? v : v.first(semi)).toByteArray();
        }
    }
    // Only a blank line after the exact, case-sensitive type image/jpeg starts a body; any other
    // blank line goes to onLine like other lines.
    if (line.isEmpty() && m_contentType == "image/jpeg") {
        m_partial.clear();
        m_searchFrom = 0;
        if (m_contentLength > 0) {
            // The check runs before reserve(), which would allocate the whole announced length at
            // once.
            if (m_contentLength > kMaxCountedBody) {
                fail(Error::BodyTooLong);
                return;
            }
            m_partial.reserve(qsizetype(m_contentLength));
            m_state = State::CountedBody;
        } else {
            // Without a positive length the body runs to the next boundary, searched from offset
            // 0.
            m_state = State::BoundaryBody;
        }
        return;
    }
    if (m_events.onLine) m_events.onLine(line);
}

// Each case consumes bytes by advancing i and either breaks to run the loop again in its new state
// or returns once the input is used up or the reader has failed. readAgain copies the returned
// bytes plus the unread rest into again and points data and size at it, so that buffer lives for
// the rest of the call.
bool MultipartReader::feed(const char* data, qsizetype size) {
    QByteArray again;  // bytes a re-cut part handed back, read before the rest of the input
    qsizetype i = 0;
    auto readAgain = [&](QByteArray bytes) {
        if (bytes.isEmpty()) return;
        bytes.append(data + i, size - i);
        again = std::move(bytes);
        data = again.constData();
        size = again.size();
        i = 0;
    };
    const qsizetype plen = m_boundary.size();
    while (i < size) {
        switch (m_state) {
            case State::Failed:
                return false;
            case State::Preamble:
            case State::BoundaryBody: {
                // Append, then look for the boundary only where it can newly appear.
                const qsizetype oldSize = m_partial.size();
                m_partial.append(data + i, size - i);
                // The search restarts plen-1 bytes before the old end so that a boundary split
                // across two feed() calls is still found. E.g. old size 100 and plen 4 give at
                // most 97.
                const qsizetype from = std::max<qsizetype>(0, std::min(m_searchFrom, oldSize - plen + 1));
                const qsizetype pos = m_matcher.indexIn(m_partial, from);
                if (pos < 0) {
                    // The size limit applies here only when no boundary was found; a found
                    // boundary is checked against the same limit by its position below.
                    if (m_partial.size() > kMaxLength) {
                        m_partial.truncate(kMaxLength);
                        fail(m_state == State::Preamble ? Error::LineTooLong : Error::BodyTooLong);
                        return false;
                    }
                    m_searchFrom = std::max<qsizetype>(0, m_partial.size() - plen + 1);
                    return true;
                }
                if (pos > kMaxLength) {
                    m_partial.truncate(kMaxLength);
                    fail(m_state == State::Preamble ? Error::LineTooLong : Error::BodyTooLong);
                    return false;
                }
                // Bytes after the boundary go back into the loop.
                const qsizetype usedOfNew = pos + plen - oldSize;
                i += usedOfNew;
                // The preamble and the boundary are dropped and counted as one item; the rest of
                // the boundary line is then read in Line state and reported to onLine.
                if (m_state == State::Preamble) {
                    ++m_items;
                    m_partial.clear();
                    m_state = State::Line;
                } else {
                    // The body ends at pos, so it keeps the CR LF before the boundary unless it is
                    // a re-cut part.
                    finishBody(pos);
                    m_partial.clear();
                }
                m_searchFrom = 0;
                break;
            }
            case State::CountedBody: {
                const qint64 need = m_contentLength - m_partial.size();
                // Takes only what the count still needs; bytes past it stay in the input for the
                // next state.
                const qsizetype take = qsizetype(std::min<qint64>(need, size - i));
                m_partial.append(data + i, take);
                i += take;
                if (m_partial.size() < m_contentLength) break;
                if (takenAsAnnounced()) {
                    // A line end counted after the end marker is not part of the picture.
                    m_cutting = startsWithStartMarker();
                    finishBody(m_partial.size());
                    m_partial.clear();
                } else if (m_matcher.indexIn(m_partial, 0) >= 0) {
                    // Announced too long: the next part's delimiter is inside.
                    readAgain(recut(std::exchange(m_partial, QByteArray())));
                } else {
                    // The body ends in neither the end marker nor a boundary, so the bytes that
                    // follow it decide; m_partial is kept meanwhile.
                    m_following.clear();
                    m_state = State::AfterCountedBody;
                }
                break;
            }
            case State::AfterCountedBody: {
                // Takes only as many bytes as four line ends plus the boundary can fill, and at
                // least one, so little beyond the boundary is held back from the normal states.
                const qsizetype room = kMaxGapBeforeBoundary + plen - m_following.size();
                const qsizetype take = std::min<qsizetype>(std::max<qsizetype>(room, 1), size - i);
                m_following.append(data + i, take);
                i += take;
                const Follow f = judgeFollowing();
                if (f == Follow::NeedMore) break;
                QByteArray following = std::exchange(m_following, QByteArray());
                if (f == Follow::Boundary) {
                    finishBody(m_partial.size());
                    m_partial.clear();
                    // The judged bytes, boundary included, are read again in Line state, so the
                    // boundary line reaches onLine.
                    readAgain(std::move(following));
                } else {
                    // Announced too short: the picture goes on up to the boundary.
                    readAgain(recut(std::exchange(m_partial, QByteArray()) + following));
                }
                break;
            }
            case State::Line: {
                // A line without an LF in this input stays in m_partial until a later feed()
                // completes it.
                const void* lf = std::memchr(data + i, '\n', size_t(size - i));
                if (!lf) {
                    m_partial.append(data + i, size - i);
                    if (m_partial.size() > kMaxLength) {
                        m_partial.truncate(kMaxLength);
                        fail(Error::LineTooLong);
                        return false;
                    }
                    return true;
                }
                const qsizetype end = static_cast<const char*>(lf) - data;
                m_partial.append(data + i, end - i);
                // i moves past the LF, which is not part of the line.
                i = end + 1;
                if (m_partial.size() > kMaxLength) {
                    m_partial.truncate(kMaxLength);
                    fail(Error::LineTooLong);
                    return false;
                }
                QByteArray line = std::exchange(m_partial, QByteArray());
                handleLine(line);
                break;
            }
        }
    }
    return m_state != State::Failed;
}

}  // namespace portvue::video
