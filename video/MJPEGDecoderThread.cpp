#include "video/MJPEGDecoderThread.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QMetaObject>
#include <algorithm>
#include <stdexcept>

#include "config/cfgHelpers.h"
#include "config/cfgUnit.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "net/HttpAuth.h"
#include "net/UdpSender.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

namespace portvue {

namespace {
using Status = net::HttpConnection::Status;
const QString kLfCr = QStringLiteral("\n\r");
constexpr qsizetype kMaxLine = video::MultipartReader::kMaxLength;
// Partial data quoted in an error text is cut short: the text is shown to people, and a body can be
// half a megabyte of binary.
constexpr qsizetype kMaxQuoted = 200;
// How many composed tile pictures a client remembers (more than ever circulate per stream).
constexpr size_t kComposedKept = 8;

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString quoted(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.left(kMaxQuoted));
}

bool isVarnekServer(TVideoServerType t) {
    return t == VarnekServer || t == VarnekServer2;
}

// The locale's long time format without a time-zone part.
QString longTime(const QTime& t) {
    QString fmt = languageLocale().timeFormat(QLocale::LongFormat);
    fmt.remove(QLatin1Char('t'));
    return languageLocale().toString(t, fmt.trimmed());
}
}  // namespace

TStreamSettings TStreamSettings::fromConfig(const TVideoConfig* config) {
    TStreamSettings s;
    s.recording = video::TRecordingSettings::fromConfig(config);
    if (config) s.blackValue = config->blackValue();
    return s;
}

TMJPEGDecoder::TMJPEGDecoder(bool CreateSuspended, const TServerAttributes& a,
                             const TStreamSettings& settings, QObject* parent)
    : QThread(parent) {
    static const int registered = qRegisterMetaType<TStoerung>();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("MJPEG Decoder"));  // the thread's name for debuggers
    init(a);
    // The black level is taken once; later changes of the setting do not reach a running stream.
    FBlackValue = settings.blackValue;
    if (FRecordVideo) FVideoFile = std::make_unique<video::TStreamRecorder>(FCameraName, settings.recording);
    if (!CreateSuspended) start();
}

void TMJPEGDecoder::init(const TServerAttributes& a) {
    FCameraName = a.CameraName;
    FServerPath = a.Path;
    FServerIP = a.IP;
    FServerPort = a.Port;
    typ = a.ServerTyp;
    toUpdate = a.Bild;
    FServerUserName = a.UserName;
    FServerPassword = a.Password;
    show = a.zeigeImmer;
    moxa = a.isMoxa;
    moxaIP = a.moxaIP;
    FUeberwachung = a.ueberwachung;
    FRecordVideo = a.aufzeichnen;
    FFrameRate = a.frameRate;
    FViperReduction = a.viperCrop;
    firstPicture = true;
    // The Viper key is the password, appended to a path that ends in "key=".
    if (typ == ViperCam && !FServerPassword.isEmpty()) FServerPath += EncodeURIComponent(FServerPassword);
    m_reader.setEvents(
        {[this](const QByteArray&) { endOfPass(); }, [this](const QByteArray& body) { onBody(body); }});
}

TMJPEGDecoder::~TMJPEGDecoder() {
    Terminate();
    wait();
    if (FVideoFile) FVideoFile->close();
}

void TMJPEGDecoder::Terminate() {
    requestInterruption();
    {
        std::lock_guard lock(m_sleepMutex);
        m_stop = true;
    }
    m_sleepCv.notify_all();
    httpClient.abort();
}

int32_t TMJPEGDecoder::ErrorNo() const {
    std::lock_guard lock(m_errorMutex);
    return FErrorNo;
}

QString TMJPEGDecoder::AddInfo() const {
    std::lock_guard lock(m_errorMutex);
    return FAddInfo;
}

QString TMJPEGDecoder::exceptStr() const {
    std::lock_guard lock(m_errorMutex);
    return m_exceptStr;
}

// ---- pure helpers ----

QByteArray TMJPEGDecoder::buildStreamRequest(const QString& path, const QString& host, const QString& user,
                                             const QString& password, const QByteArray& authorization) {
    QList<QByteArray> lines;
    lines.append("Host: " + host.toUtf8());
    lines.append("Accept: image/webp,*/*");
    if (!authorization.isEmpty())
        lines.append("Authorization: " + authorization);
    else if (!user.isEmpty() || !password.isEmpty())
        lines.append("Authorization: " + net::basicAuthorization(user, password));
    lines.append("Connection: keep-alive");
    return net::buildRequest("GET " + path.toUtf8() + " HTTP/1.1", lines);
}

bool TMJPEGDecoder::isBlackPicture(const QImage& image, int32_t blackValue, QSize fullSize) {
    if (image.isNull()) return false;
    if (!fullSize.isValid() || fullSize.isEmpty()) fullSize = image.size();
    const int W = fullSize.width(), H = fullSize.height();
    const int w = image.width(), h = image.height();
    int notBlack = 0;
    for (int x = 0; x < W - 1; x += 11) {
        const int sx = int(qint64(x) * w / W);
        for (int y = 0; y < H - 1; y += 11) {
            const int sy = int(qint64(y) * h / H);
            const QRgb p = image.pixel(sx, sy);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const bool black =
                (r < blackValue && g < blackValue && b < blackValue) || (r + g + b < 2 * blackValue);
            if (!black && ++notBlack >= 16) return false;
        }
    }
    return true;
}

QString TMJPEGDecoder::timeLabelText(const QString& cameraName, const QDateTime& now) {
    return cameraName + QStringLiteral("  ") + languageLocale().toString(now.date(), QLocale::ShortFormat) +
           QStringLiteral("  ") + longTime(now.time());
}

// ---- reporting ----

void TMJPEGDecoder::relay(std::function<void()> emitSignal) {
    // Posted to this object, not to a receiver: the event dies with the client, so nothing of an old
    // client reaches an owner that has moved on to the next one.
    QMetaObject::invokeMethod(this, std::move(emitSignal), Qt::QueuedConnection);
}

void TMJPEGDecoder::setError(int32_t no) {
    std::lock_guard lock(m_errorMutex);
    FErrorNo = no;
}

void TMJPEGDecoder::setError(int32_t no, const QString& addInfo) {
    std::lock_guard lock(m_errorMutex);
    FErrorNo = no;
    FAddInfo = addInfo;
}

void TMJPEGDecoder::reportStoerung() {
    if (FIsStoerung) return;
    FIsStoerung = true;
    TStoerung report;
    {
        std::lock_guard lock(m_errorMutex);
        report = {FErrorNo, FAddInfo, FCameraName};
    }
    qCInfo(lcStream) << FCameraName << "disturbance" << report.ErrorNo << report.AddInfo.simplified();
    relay([this, report] { emit disturbance(report); });
}

void TMJPEGDecoder::disconnectStream() {
    httpClient.close();
    m_keepAlive.disengage();
    m_needBackoff = true;
}

bool TMJPEGDecoder::backoffSleep(int ms) {
    if (m_sleeper) return m_sleeper(ms) && !isInterruptionRequested();
    std::unique_lock lock(m_sleepMutex);
    m_sleepCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
    return !m_stop.load();
}

void TMJPEGDecoder::moxaTick() {
    if (!moxa || !udpClient) return;
    if (++m_moxaCount >= 2) {
        m_moxaCount = 0;
        static const QByteArray kTelegram("\x1F\x44\x5B", 3);
        udpClient->sendTo(kTelegram, moxaIP, m_moxaPort);
    }
}

// ---- the run loop ----

void TMJPEGDecoder::run() {
    m_lastBlack = false;
    m_blackCountdown = kBlackCountdown;
    m_decimation = 0;
    m_processNext = true;
    // Without a destination the keep-alive would go to this workstation itself; it is only sent when
    // a gateway address is known.
    if (moxa && !moxaIP.isEmpty()) {
        udpClient = std::make_unique<net::UdpSender>();
        if (!udpClient->open(QString())) udpClient.reset();
    }
    // Retention runs here rather than in the constructor: a large recording tree must not stall the
    // thread that creates the client.
    if (FVideoFile) FVideoFile->runRetention();
    FIsStoerung = false;
    while (!isInterruptionRequested()) {
        try {
            pass();
        } catch (const std::exception& e) {
            setError(StreamError::PassFailed, kLfCr + QString::fromLocal8Bit(e.what()));
            disconnectStream();
            reportStoerung();
        }
    }
    httpClient.close();
    m_keepAlive.disengage();
    udpClient.reset();
}

void TMJPEGDecoder::pass() {
    if (!httpClient.isConnected()) {
        if (m_needBackoff) {
            // A failed attempt is not repeated at once: a refusing or crashing camera would otherwise
            // be hammered in a tight loop. The wait doubles up to its limit and starts small again
            // once a picture has been shown.
            if (!backoffSleep(m_backoffMs)) return;
            m_backoffMs = std::min(m_backoffMs * 2, kBackoffMaxMs);
            m_needBackoff = false;
        }
        connectStream();
    }
    if (isInterruptionRequested()) return;
    if (!httpClient.isConnected()) {
        setError(StreamError::NotConnected);
        disconnectStream();
        reportStoerung();
        return;
    }
    QByteArray raw;
    // The time-out counts from the last byte received: a camera that sends slowly but steadily is
    // not cut off in the middle of a large frame. Once a part has begun, it must also be complete
    // within the part deadline: a camera that trickles a byte a second is reported, not waited for.
    int waitMs = m_readTimeoutMs;
    if (m_inPart) waitMs = std::min(waitMs, m_partDeadline.remainingMs());
    const Status s = waitMs > 0 ? httpClient.readSome(raw, waitMs) : Status::Timeout;
    if (s != Status::Ok) {
        handleReadFailure(s);
        return;
    }
    const quint64 bodiesBefore = m_bodies;
    const QByteArray* input = &raw;
    if (m_chunked) {
        m_plain.clear();
        const auto r = m_dechunk.feed(raw, m_plain);
        input = &m_plain;
        if (r == net::ChunkedDecoder::Result::Error) {
            setError(StreamError::ReadFailed, kLfCr + QStringLiteral("Invalid chunked transfer coding") +
                                                  kLfCr + quoted(m_reader.partial()));
            disconnectStream();
            reportStoerung();
            return;
        }
        if (r == net::ChunkedDecoder::Result::Done) {
            m_reader.feed(*input);
            handleReadFailure(Status::Closed);
            return;
        }
    }
    if (!m_reader.feed(*input)) {
        handleReaderError();
        return;
    }
    trackPart(bodiesBefore, !input->isEmpty());
}

void TMJPEGDecoder::trackPart(quint64 bodiesBefore, bool gotBytes) {
    using State = video::MultipartReader::State;
    if (m_bodies != bodiesBefore) {
        // A picture was completed; what follows it in the same read may already be the next part.
        const State st = m_reader.state();
        m_inPart = m_reader.partialSize() > 0 || st == State::CountedBody || st == State::BoundaryBody ||
                   st == State::AfterCountedBody;
        if (m_inPart) m_partDeadline = net::detail::Deadline::after(m_partDeadlineMs);
    } else if (!m_inPart && gotBytes) {
        m_inPart = true;
        m_partDeadline = net::detail::Deadline::after(m_partDeadlineMs);
    }
}

void TMJPEGDecoder::handleReadFailure(Status s) {
    using State = video::MultipartReader::State;
    if (s == Status::Aborted) {
        httpClient.close();
        return;
    }
    State st = m_reader.state();
    // Waiting for the boundary after a counted body is still part of reading that body.
    if (st == State::AfterCountedBody) st = State::CountedBody;
    const QString message = httpClient.errorString().isEmpty()
                                ? QString::fromLatin1(net::HttpConnection::statusName(s))
                                : httpClient.errorString();
    if (s == Status::Timeout) {
        if (st == State::BoundaryBody)
            setError(StreamError::BodyTimeout);
        else if (st == State::CountedBody)
            setError(StreamError::ReadFailed,
                     kLfCr + QStringLiteral("Read timed out.") + kLfCr + QStringLiteral("Stream"));
        else
            setError(StreamError::HeaderLineTimeout);
    } else if ((st == State::CountedBody || st == State::BoundaryBody) && m_reader.partialSize() == 0) {
        setError(StreamError::ClosedBeforeBody);
    } else if (st == State::CountedBody) {
        setError(StreamError::ReadFailed, kLfCr + message + kLfCr + QStringLiteral("Stream"));
    } else {
        setError(StreamError::ReadFailed, kLfCr + message + kLfCr + quoted(m_reader.partial()));
    }
    disconnectStream();
    reportStoerung();
}

void TMJPEGDecoder::handleReaderError() {
    using E = video::MultipartReader::Error;
    const bool counted = m_reader.error() == E::BodyTooLong && m_reader.contentLength() > 0;
    const QString message = m_reader.error() == E::LineTooLong ? QStringLiteral("Max line length exceeded.")
                                                               : QStringLiteral("Frame too large.");
    setError(StreamError::ReadFailed,
             kLfCr + message + kLfCr + (counted ? QStringLiteral("Stream") : quoted(m_reader.partial())));
    disconnectStream();
    reportStoerung();
}

void TMJPEGDecoder::endOfPass() {
    moxaTick();
    if (m_lastBlack) {
        if (m_blackCountdown == 0) {
            relay([this] { emit blackPicture(); });
        } else {
            --m_blackCountdown;
        }
    }
}

void TMJPEGDecoder::onBody(const QByteArray& body) {
    ++m_bodies;
    // Several parts may have come in one read; once a stop is requested none of them is decoded.
    if (m_stop.load()) return;
    ++m_framesReceived;
    if (m_frameTap) m_frameTap(body);
    if (FUeberwachung) {
        m_processNext = m_decimation == 0;
        // A rate of 0 or less (never stored by the dialog) would divide by zero; it shows every frame.
        m_decimation = (m_decimation + 1) % std::max<int32_t>(1, FFrameRate);
    }
    if (m_processNext) {
        processFrame(body);
        // From the maker's video servers a door window shows every second frame only.
        if (!FUeberwachung && isVarnekServer(typ)) m_processNext = false;
    } else {
        m_processNext = true;
    }
    endOfPass();
}

void TMJPEGDecoder::recordingFailed() {
    qCWarning(lcStream) << FCameraName << "recording stopped:" << FVideoFile->lastError();
    // Recording stops, streaming goes on: the owner learns why (disk full, folder removed) once.
    setError(StreamError::PassFailed, kLfCr + FVideoFile->lastError());
    reportStoerung();
}

void TMJPEGDecoder::processFrame(const QByteArray& body) {
    if (FRecordVideo && FVideoFile && FVideoFile->isOpen()) {
        if (!FVideoFile->checkRecRestart()) {
            recordingFailed();
        } else if (FVideoFile->writeFrame(body)) {
            ++m_framesRecorded;
        } else {
            recordingFailed();
        }
    }
    QSize full;
    if (!data.readSize(body, full)) throw std::runtime_error(data.lastError().toStdString());
    const int crop =
        (typ == ViperCam && FViperReduction > 0) ? int(qint64(full.width()) * FViperReduction / 100) : 0;
    const QSize source(std::max(1, full.width() - 2 * crop), full.height());
    // The size the picture is drawn at, then the smallest fast DCT scale that still covers it.
    const QSize area = toUpdate ? toUpdate->targetSize() : QSize();
    QSize need;
    if (!area.isEmpty()) {
        // Letterboxed tiles only need pixels for the fitted rectangle.
        need = FUeberwachung ? video::letterboxRect(source, area).size() : area;
        if (crop > 0) need.setWidth(int(qint64(need.width()) * full.width() / source.width()) + 1);
    }
    const video::JpegScale scale = video::JpegDecoder::chooseScale(full, need);
    // A door picture without cropping is decoded straight into the memory that is handed on; the
    // others are decoded into the stream's own buffer and then cut or composed.
    const bool blackTest = isVarnekServer(typ) && moxaIP.isEmpty() && !show;
    if (FUeberwachung && !blackTest) {
        // A tile whose picture is not tested for black is decoded a few rows at a time straight into
        // the tile picture: no picture-sized decode buffer (1.2 MB for a 640x480 camera, for each
        // stream decoding at that moment), no second pass over one.
        showFrame(nullptr, &body, scale, full, crop);
        return;
    }
    const bool direct = !FUeberwachung && crop == 0;
    video::TScratchImage scratch;
    QImage& decoded = direct ? m_frameBuffer : scratch.borrow(scale.apply(full));
    if (direct && m_frameBuffer.isNull() && toUpdate) m_frameBuffer = toUpdate->buffer(scale.apply(full));
    if (!data.decodeInto(body, scale, decoded)) throw std::runtime_error(data.lastError().toStdString());

    if (isVarnekServer(typ) && moxaIP.isEmpty()) {
        const bool black = !show && isBlackPicture(decoded, FBlackValue, full);
        m_lastBlack = black;
        if (!black) {
            showFrame(&decoded, nullptr, scale, full, crop);
            m_blackCountdown = kBlackCountdown;
        }
    } else {
        showFrame(&decoded, nullptr, scale, full, crop);
    }
}

void TMJPEGDecoder::showFrame(QImage* decoded, const QByteArray* jpeg, video::JpegScale scale, QSize full,
                              int crop) {
    const QSize source(std::max(1, full.width() - 2 * crop), full.height());
    const QSize decodedSize = decoded ? decoded->size() : scale.apply(full);
    // The cut in decoded pixels.
    const int cs = int(qint64(crop) * decodedSize.width() / full.width());
    const QRect visible(cs, 0, std::max(1, decodedSize.width() - 2 * cs), decodedSize.height());
    // The caption changes once a second; formatting a date in the locale's format for each of 25
    // frames would cost more than drawing the caption.
    // Asking for the local time costs a time-zone look-up; the second is found without one.
    const qint64 ms = Clock::nowMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != m_captionSecond || m_captionText.isEmpty()) {
        const QDateTime now = Clock::now();
        m_captionSecond = now.toSecsSinceEpoch();
        m_captionText = timeLabelText(FCameraName, now);
    }
    const QString& caption = m_captionText;
    video::TVideoFrame frame;
    frame.sourceSize = source;
    frame.caption = caption;
    frame.sequence = ++m_sequence;
    const auto buffer = [this](QSize size) {
        return toUpdate ? toUpdate->buffer(size) : QImage(size, QImage::Format_RGB32);
    };
    if (FUeberwachung) {
        // White, the picture letterboxed into the tile. The caption is the tile's label above the
        // picture, so the picture carries none: nothing of the camera's own overlay is covered, and a
        // scaled display shows one caption, not a second one drawn at the picture's pixel size.
        QSize tile = toUpdate ? toUpdate->targetSize() : QSize();
        if (tile.isEmpty()) tile = visible.size();
        frame.image = buffer(tile);
        const QRect fit = video::letterboxRect(visible.size(), tile);
        if (tile != m_composedTile || fit != m_composedFit) {
            m_composed.clear();
            m_composedTile = tile;
            m_composedFit = fit;
        }
        const qint64 serial = frame.image.cacheKey() >> 32;
        auto known = std::find_if(m_composed.begin(), m_composed.end(),
                                  [serial](const ComposedTile& c) { return c.serial == serial; });
        if (known == m_composed.end())
            video::fillOutside(frame.image, fit);
        else
            video::fillOutside(frame.image, fit, known->caption.top(), known->caption.bottom());
        if (decoded) {
            video::scaleNearest(*decoded, visible, frame.image, fit);
        } else {
            video::TRowScaler rows(frame.image, visible, decodedSize.height(), fit);
            // A failure throws like a failed whole decode; the half-drawn picture is freed with `frame`.
            if (!data.decodeRows(*jpeg, scale, [&rows](int y, const quint32* line) { rows.feed(y, line); }))
                throw std::runtime_error(data.lastError().toStdString());
        }
        const QRect drawn;  // no caption: recycled pictures need no rows whitened again
        if (known != m_composed.end()) {
            known->caption = drawn;
        } else {
            // A picture, one on its way, one shown and the sink's spares circulate; older serials
            // belong to pictures that are gone.
            if (m_composed.size() >= kComposedKept) m_composed.erase(m_composed.begin());
            m_composed.push_back({serial, drawn});
        }
        frame.composed = true;
        frame.picture = fit;
    } else if (crop > 0) {
        frame.image = buffer(visible.size());
        video::scaleNearest(*decoded, visible, frame.image, frame.image.rect());
    } else {
        frame.image = std::move(*decoded);  // the sink's memory, handed back
    }
    // Video flows: keep the display on (released when the connection ends).
    m_keepAlive.engage();
    if (firstPicture) {
        const double W = full.width(), H = full.height();
        const double ratio = crop > 0 ? (W - 2.0 * W * FViperReduction / 100.0) / H : W / H;
        relay([this, ratio] { emit aspectRatio(ratio); });
    }
    if (toUpdate) toUpdate->present(std::move(frame));
    // One notice per batch: the flag drops just before the owner takes the newest frame, so a frame
    // presented after that gets a notice of its own and none is lost.
    if (!m_frameNoticeQueued.exchange(true))
        relay([this] {
            m_frameNoticeQueued = false;
            emit frameShown();
        });
    if (m_framesShown.fetch_add(1) == 0) m_firstFrameNs = steadyNs();
    m_backoffMs = kBackoffStartMs;
    if (firstPicture) {
        firstPicture = false;
        relay([this] { emit firstPictureShown(); });
    }
}

// ---- connecting ----

namespace {
bool isUnauthorized(const QByteArray& status) {
    return status == "HTTP/1.0 401 Unauthorized" || status == "HTTP/1.1 401 Unauthorized";
}
}  // namespace

bool TMJPEGDecoder::requestStream(net::HttpResponseHead& head) {
    ++m_connectAttempts;
    // Never the credentials: only where the request goes.
    qCInfo(lcStream) << FCameraName << "connecting to" << FServerIP << FServerPort
                     << (typ == ViperCam ? QStringLiteral("(viper path)") : FServerPath);
    if (m_firstConnectNs.load() == 0) m_firstConnectNs = steadyNs();
    const uint16_t port = uint16_t(std::clamp(FServerPort, 0, 65535));
    Status s = httpClient.connectTo(FServerIP, port, m_connectTimeoutMs);
    if (s == Status::Ok) {
        // A camera that asked for Digest before is answered with Digest at once, never with Basic.
        QByteArray authorization;
        if ((!FServerUserName.isEmpty() || !FServerPassword.isEmpty()) &&
            net::digestMemory::wantsDigest(FServerIP, port))
            authorization = net::digestMemory::authorization(FServerIP, port, "GET", FServerPath.toUtf8(),
                                                             FServerUserName, FServerPassword);
        s = httpClient.write(
            buildStreamRequest(FServerPath, FServerIP, FServerUserName, FServerPassword, authorization),
            m_readTimeoutMs);
    }
    if (s == Status::Aborted || isInterruptionRequested()) {
        httpClient.close();
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    if (s == Status::Ok) {
        net::HttpReadLimits limits;
        limits.timeoutMs = m_readTimeoutMs;
        limits.maxLine = kMaxLine;
        limits.headDeadlineMs = m_headDeadlineMs;
        s = net::readResponseHead(httpClient, head, limits);
    }
    if (s == Status::Aborted) {
        httpClient.close();
        return false;
    }
    const bool deadlinePassed =
        std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(m_headDeadlineMs);
    if (!head.statusLineRead) {
        if (s == Status::Timeout) {
            httpClient.close();
            setError(StreamError::StatusLineTimeout);
            reportStoerung();
            return false;
        }
        {
            std::lock_guard lock(m_errorMutex);
            m_exceptStr = httpClient.errorString();
        }
        setError(StreamError::ConnectFailed, kLfCr + msg(txt::CameraNotReachable));
        httpClient.close();
        reportStoerung();
        return false;
    }
    // Any answer but 200 is judged by its status line alone; its header lines matter only for a
    // Digest challenge, and what was kept of them is bounded.
    if (head.statusLineText != "HTTP/1.0 200 OK" && head.statusLineText != "HTTP/1.1 200 OK") return true;
    if (s == Status::Timeout) {
        httpClient.close();
        // Header lines that never end are reported like a status line that never comes; a single
        // silent gap ends the connection, which the next pass reports.
        if (deadlinePassed) {
            setError(StreamError::StatusLineTimeout);
            reportStoerung();
        }
        return false;
    }
    if (s == Status::TooLong) throw std::runtime_error("Response head too large.");
    if (s != Status::Ok) throw std::runtime_error(httpClient.errorString().toStdString());
    return true;
}

bool TMJPEGDecoder::acceptHeaders(const net::HttpResponseHead& head) {
    for (const net::HttpHeader& h : head.headers) {
        if (h.name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            const auto b = net::multipartBoundary(h.value);
            if (!b) {
                httpClient.close();
                setError(StreamError::NotMultipart);
                reportStoerung();
                return false;
            }
            boundary = *b;
        } else if (h.name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            m_chunked = h.value.toLower().endsWith("chunked");
        }
    }
    return true;
}

void TMJPEGDecoder::connectStream() {
    FIsStoerung = false;
    m_chunked = false;
    m_inPart = false;
    net::HttpResponseHead head;
    if (!requestStream(head)) return;
    const uint16_t port = uint16_t(std::clamp(FServerPort, 0, 65535));
    if (isUnauthorized(head.statusLineText) && (!FServerUserName.isEmpty() || !FServerPassword.isEmpty())) {
        // A camera that wants Digest says so in its challenge (also when the nonce we used has gone
        // stale); answer it once on a new connection, and from now on answer it with Digest directly.
        if (const auto challenge = net::chooseDigestChallenge(head.headerValues("WWW-Authenticate"))) {
            net::digestMemory::remember(FServerIP, port, *challenge);
            httpClient.close();
            head = net::HttpResponseHead();
            if (!requestStream(head)) return;
        }
    }
    const QByteArray& status = head.statusLineText;
    if (status != "HTTP/1.0 200 OK" && status != "HTTP/1.1 200 OK") {
        httpClient.close();
        if (isUnauthorized(status)) {
            setError(StreamError::Unauthorized, kLfCr + msg(txt::WrongAuthorization));
        } else if (status == "HTTP/1.1 509 ") {
            setError(StreamError::BadStatus, kLfCr + msg(txt::TooManyConnections));
        } else {
            setError(StreamError::BadStatus,
                     kLfCr + msg(txt::PleaseCheckCamera) + kLfCr + QString::fromLatin1(status));
        }
        reportStoerung();
        return;
    }
    if (!acceptHeaders(head) || !httpClient.isConnected()) return;
    // The boundary of an earlier answer stays in force when this one names none.
    m_reader.reset(boundary, !boundary.isEmpty());
    m_dechunk.reset();
}

std::unique_ptr<TMJPEGDecoder> createStreamClient(TServerAttributes& a, const TStreamSettings& settings) {
    try {
        return std::make_unique<TMJPEGDecoder>(true, a, settings);
    } catch (const std::exception& ex) {
        qCWarning(lcStream) << a.CameraName << "recording not possible:" << ex.what();
        a.aufzeichnen = false;
        return std::make_unique<TMJPEGDecoder>(true, a, settings);
    }
}

}  // namespace portvue
