#include "video/MultipartReader.h"

#include <cstring>

namespace portvue::video {

std::optional<QByteArray> boundaryFromContentType(QByteArrayView headerLine) {
    const qsizetype sep = headerLine.indexOf(": ");
    const QByteArrayView value = sep < 0 ? QByteArrayView() : headerLine.sliced(sep + 2);
    const qsizetype semi = value.indexOf(';');
    if (semi < 0) return std::nullopt;
    if (value.first(semi) != QByteArrayView("multipart/x-mixed-replace")) return std::nullopt;
    QByteArray line = headerLine.toByteArray();
    line.replace('"', QByteArray());
    const QByteArray rest = line.mid(line.indexOf(';') + 1);
    const qsizetype eq = rest.indexOf('=');
    QByteArray boundary = rest.mid(eq + 1);  // no "=": the whole rest
    if (!boundary.startsWith("--")) boundary.prepend("--");
    return boundary;
}

MultipartReader::MultipartReader(QByteArray boundary, Events events) : m_events(std::move(events)) {
    reset(std::move(boundary));
}

void MultipartReader::reset(QByteArray boundary, bool skipPreamble) {
    if (boundary.isEmpty()) boundary = "--";
    m_boundary = boundary;
    m_matcher.setPattern(m_boundary);
    m_state = skipPreamble ? State::Preamble : State::Line;
    m_error = Error::None;
    m_partial.clear();
    m_searchFrom = 0;
    m_contentLength = 0;
    m_contentType.clear();
}

void MultipartReader::fail(Error e) {
    m_error = e;
    m_state = State::Failed;
}

void MultipartReader::finishBody(qsizetype bodyLen) {
    ++m_items;
    // Bytes after the boundary were appended too; the caller feeds them again from its input.
    m_partial.truncate(bodyLen);
    if (m_events.onBody) m_events.onBody(m_partial);
    m_contentLength = 0;
    m_contentType.clear();
    m_state = State::Line;
}

void MultipartReader::handleLine(QByteArray& line) {
    ++m_items;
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
            m_contentType = (semi < 0 ? v : v.first(semi)).toByteArray();
        }
    }
    if (line.isEmpty() && m_contentType == "image/jpeg") {
        m_partial.clear();
        m_searchFrom = 0;
        if (m_contentLength > 0) {
            if (m_contentLength > kMaxCountedBody) {
                fail(Error::BodyTooLong);
                return;
            }
            m_partial.reserve(qsizetype(m_contentLength));
            m_state = State::CountedBody;
        } else {
            m_state = State::BoundaryBody;
        }
        return;
    }
    if (m_events.onLine) m_events.onLine(line);
}

bool MultipartReader::feed(const char* data, qsizetype size) {
    qsizetype i = 0;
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
                const qsizetype from = std::max<qsizetype>(0, std::min(m_searchFrom, oldSize - plen + 1));
                const qsizetype pos = m_matcher.indexIn(m_partial, from);
                if (pos < 0) {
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
                if (m_state == State::Preamble) {
                    ++m_items;
                    m_partial.clear();
                    m_state = State::Line;
                } else {
                    finishBody(pos);
                    m_partial.clear();
                }
                m_searchFrom = 0;
                break;
            }
            case State::CountedBody: {
                const qint64 need = m_contentLength - m_partial.size();
                const qsizetype take = qsizetype(std::min<qint64>(need, size - i));
                m_partial.append(data + i, take);
                i += take;
                if (m_partial.size() == m_contentLength) {
                    finishBody(m_partial.size());
                    m_partial.clear();
                }
                break;
            }
            case State::Line: {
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
