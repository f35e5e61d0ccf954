/*
 * Runs the camera input monitor: run() loops on one HTTP connection, using open() to connect, send
 * axisMonitorRequest and read the head, then feeding each stream line to an AxisLineReader and
 * posting every reported level. Reconnects are paced by axisRetryDelayMs through pause(), which
 * waits on m_cv until m_stop is set. requestStop() sets m_stop and aborts the connection, ending
 * both a pause and a blocking read; the destructor calls it before wait().
 */
#include "devices/TAxisThread.h"

#include <QLoggingCategory>

#include "appmsg/AppEvent.h"
#include "appmsg/AppPayloads.h"
#include "net/Http.h"
#include "net/HttpAuth.h"
#include "platform/Logging.h"

namespace portvue {

namespace {
std::atomic<int> monitorCounter{0};
}

// Example: failures 1 and 2 give 0, 3 gives 1000, 5 gives 4000, and 8 gives 32000, which is cut to
// 30000. Capping the shift at 5 keeps it bounded however large failures grows.
uint32_t axisRetryDelayMs(int failures) {
    if (failures <= 2) return 0;
    const int shift = std::min(failures - 3, 5);
    return std::min<uint32_t>(1000u << shift, 30000u);
}

AxisMonitorSpec axisMonitorSpec(TVideoServerType type) {
    if (type == VarnekCam1000duro) return {"/axis-cgi/io/port.cgi?monitor=0", "0I:H", "0I:L"};
    return {"/axis-cgi/io/port.cgi?monitor=1", "1I:H", "1I:L"};
}

QByteArray axisMonitorRequest(TVideoServerType type, const QString& host, const QString& user,
                              const QString& pass, const QByteArray& authorization) {
    // The Authorization line is always sent, also with empty credentials.
    return "GET " + axisMonitorSpec(type).target + " HTTP/1.1\r\nHost: " + host.toLatin1() +
           "\r\nAuthorization: " +
           (authorization.isEmpty() ? net::basicAuthorization(user, pass) : authorization) + "\r\n\r\n";
}

bool AxisLineReader::feed(const QByteArray& line, bool& level) {
    // Axis: only the one line right after the headers of a text/plain part is compared; after it,
    // lines are read as headers again.
    if (m_type == AxisCam && m_bodyNext) {
        m_bodyNext = false;
        m_mediaType.clear();
        if (line == m_spec.high || line == m_spec.low) {
            level = line == m_spec.high;
            return true;
        }
        return false;
    }
    const qsizetype sep = line.indexOf(": ");
    // left(sep + 1) keeps the colon, so the name compares case-insensitively with "Content-Type:";
    // parameters after ';' are cut, so "text/plain; charset=x" gives "text/plain".
    if (sep >= 0 && line.left(sep + 1).compare("Content-Type:", Qt::CaseInsensitive) == 0) {
        const QByteArray rest = line.mid(sep + 2);
        const qsizetype semi = rest.indexOf(';');
        m_mediaType = semi < 0 ? rest : rest.left(semi);
    }
    if (m_type == AxisCam) {
        if (!line.isEmpty()) return false;
        if (m_mediaType == "text/plain")
            m_bodyNext = true;
        else
            m_mediaType.clear();
        return false;
    }
    m_mediaType.clear();
    if (line == m_spec.high || line == m_spec.low) {
        level = line == m_spec.high;
        return true;
    }
    return false;
}

TAxisThread::TAxisThread(TVideoServerType type, const QString& password, const QString& userName,
                         const QString& port, const QString& host, const QString& cameraName)
    : m_host(host),
      m_port(uint16_t(port.toUInt())),
      FUser(userName),
      FPass(password),
      FName(cameraName),
      FType(type) {}

// requestStop must come first, or wait() could block until the current pause or read ends.
TAxisThread::~TAxisThread() {
    requestStop();
    wait();
}

void TAxisThread::requestStop() {
    requestInterruption();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    httpClient.abort();
}

bool TAxisThread::pause(uint32_t ms) {
    // Example: 4000 ms at scale 0.5 waits 2000 ms; at scale 0 the call returns at once.
    const auto scaled = std::chrono::milliseconds(int64_t(double(ms) * m_retryScale));
    std::unique_lock lock(m_mutex);
    return !m_cv.wait_for(lock, scaled, [this] { return m_stop.load(); });
}

void TAxisThread::post(bool high) {
    auto o = std::make_unique<stateChangeObjekt>();
    o->setName(FName);
    o->setAdresse(m_host);
    o->setPort(QString::number(m_port));
    o->setStatus1(high);
    o->setStatus2(false);
    ++m_posted;
    postAppMessage(FWindowHandle, AppMessage::WMSTATECHANGEDEVENT, std::move(o));
}

bool TAxisThread::open(AxisLineReader& reader) {
    using St = net::HttpConnection::Status;
    if (httpClient.connectTo(m_host, m_port, kConnectTimeoutMs) != St::Ok) return false;
    // While no 401 challenge is remembered for this host and port, this value is empty and the
    // request carries Basic.
    const QByteArray request = axisMonitorRequest(
        FType, m_host, FUser, FPass,
        net::digestMemory::authorization(m_host, m_port, "GET", axisMonitorSpec(FType).target, FUser, FPass));
    if (httpClient.write(request, kReadTimeoutMs) != St::Ok) return false;
    net::HttpReadLimits limits;
    limits.timeoutMs = kReadTimeoutMs;
    limits.maxLine = kMaxLine;
    limits.headDeadlineMs = kReadTimeoutMs;
    limits.maxHeaders = 64;
    limits.maxHeadBytes = 64 * 1024;
    // The door camera reports its input on any line, also among the response's header lines.
    QList<QByteArray> headLines;
    net::HttpResponseHead head;
    const St s = net::readResponseHead(httpClient, head, limits,
                                       [&](QByteArrayView line) { headLines.append(line.toByteArray()); });
    // Only these two exact status lines count as success; any other makes the caller close and
    // retry.
    if (head.statusLineText != "HTTP/1.0 200 OK" && head.statusLineText != "HTTP/1.1 200 OK") {
        qCDebug(lcAxis) << FName << "monitor answered" << head.statusLineText;
        if (head.status.code == 401) {
            if (const auto challenge = net::chooseDigestChallenge(head.headerValues("WWW-Authenticate")))
                net::digestMemory::remember(m_host, m_port, *challenge);
        }
        return false;
    }
    // A fresh reader for each connection, so part state left over from a broken stream does not
    // carry into the new one.
    reader = AxisLineReader(FType);
    if (FType == VarnekCam1000duro) {
        for (const QByteArray& line : headLines) {
            bool level = false;
            if (reader.feed(line, level)) post(level);
        }
    }
    return s == St::Ok;
}

void TAxisThread::run() {
    setObjectName(QStringLiteral("TAxisThread %1").arg(monitorCounter.load()));
    ++monitorCounter;
    using St = net::HttpConnection::Status;
    int failures = 0;
    AxisLineReader reader(FType);
    while (!m_stop.load() && !isInterruptionRequested()) {
        if (!httpClient.isConnected()) {
            // Raised before the pause, so the first attempt waits axisRetryDelayMs(1), which is
            // none; it is reset after a successful open.
            ++failures;
            if (!pause(axisRetryDelayMs(failures))) break;
            ++m_attempts;
            if (!open(reader)) {
                httpClient.close();
                continue;
            }
            failures = 0;
            continue;
        }
        QByteArray line;
        // A read error or 20 s of silence ends the connection; the next turn reconnects at once.
        if (httpClient.readUntil(line, "\n", kMaxLine, kReadTimeoutMs) != St::Ok) {
            httpClient.close();
            continue;
        }
        // Dropping the CR of a CR LF ending makes lines equal to the level texts and makes a blank
        // line empty, as the reader expects.
        if (line.endsWith('\r')) line.chop(1);
        bool level = false;
        if (reader.feed(line, level)) post(level);
    }
    httpClient.close();
}

}  // namespace portvue
