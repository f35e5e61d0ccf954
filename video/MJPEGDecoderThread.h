#pragma once
// TMJPEGDecoder, the Motion-JPEG stream client behind every live picture: one worker thread per
// stream that connects to a camera, reads its multipart/x-mixed-replace answer part by part, decodes
// the JPEG frames, hands them to a frame sink, records them, watches for black pictures and reports
// disturbances. It reconnects by itself until it is told to stop.
//
// How an owner (a door window, a surveillance tile) uses it:
//
//     TServerAttributes a;                 // where the stream is, how it is shown
//     a.Bild = pictureBox->sink();         // frames go here (a TLatestFrameSink)
//     auto client = std::make_unique<TMJPEGDecoder>(true, a, TStreamSettings::fromConfig(config));
//     connect(client.get(), &TMJPEGDecoder::frameShown, pictureBox, &TPictureBox::takeFrame);
//     connect(client.get(), &TMJPEGDecoder::disturbance, this, &Owner::showFailure);
//     client->start();
//     ...
//     client.reset();                      // stops the thread (at once) and closes the recording
//
// The client never waits for its owner. Pictures go to the sink, which keeps only the newest one.
// Everything else reaches the owner as Qt signals, and the client emits them itself on the thread
// its object belongs to (the thread that created it, normally the GUI thread), never on the stream
// thread: slots run there without locking, the signals keep their order (aspectRatio before the first
// frameShown, firstPicture after it, one disturbance per connection attempt), and no signal arrives
// after the client was destroyed, so a report of an old client can never reach a new call. Create,
// connect and destroy a client on one thread; a thread without an event loop simply gets no signals
// (headless users count frames in their sink).
//
// The client reads nothing from the global configuration: the owner hands in the recording settings
// and the black level (TStreamSettings); later changes do not reach a running client.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "config/cfgTypes.h"
#include "net/Http.h"
#include "net/HttpConnection.h"
#include "video/FrameScaling.h"
#include "video/FrameSink.h"
#include "video/JpegCodec.h"
#include "video/MultipartReader.h"
#include "video/ScreenSaverInhibitor.h"
#include "video/StreamErrors.h"
#include "video/StreamRecorder.h"

namespace portvue::net {
class UdpSender;
}

namespace portvue {

class TVideoConfig;

// What a disturbance report carries: the error as it was when it was reported. Owners read these
// instead of the client's fields, which a later error of the same attempt may already have changed.
struct TStoerung {
    int32_t ErrorNo = 0;
    QString AddInfo;
    QString CameraName;
};

// The description of one stream, copied into the client at construction.
struct TServerAttributes {
    QString CameraName;
    QString Path;
    QString IP;
    int32_t Port = 80;
    TVideoServerType ServerTyp = VarnekServer;
    std::shared_ptr<video::IFrameSink> Bild;  // where frames are shown
    QString UserName;
    QString Password;
    bool zeigeImmer = false;    // show every picture: no black-picture test
    bool isMoxa = false;        // send the intercom-bus keep-alive datagram while streaming
    QString moxaIP;             // its destination; non-empty also switches the black test off
    bool ueberwachung = false;  // surveillance tile: letterbox, decimation (the caption is the tile's label)
    bool aufzeichnen = false;   // record every processed frame
    int32_t frameRate = 1;      // tiles process one frame in frameRate
    QString viperPath;          // carried; not read by the client
    int32_t viperCrop = 0;      // ViperCam: percent of the width cut away on each side
};

// What the client needs of the configuration, read once by the owner when it creates the client.
struct TStreamSettings {
    video::TRecordingSettings recording;  // picture root, file length, retention
    int32_t blackValue = 45;              // a pixel darker than this in every channel counts as black

    // From the configuration object (the defaults when there is none).
    static TStreamSettings fromConfig(const TVideoConfig* config);
    static TStreamSettings fromConfig(const TVideoConfig& config) { return fromConfig(&config); }
};

class TMJPEGDecoder : public QThread {
    Q_OBJECT
  public:
    static constexpr int kReadTimeoutMs = 6000;
    static constexpr int kConnectTimeoutMs = 10000;
    // A response head, and one part of the stream (from its first byte to the end of its picture),
    // must arrive within these times, however steadily the camera trickles bytes or header lines.
    static constexpr int kHeadDeadlineMs = 10000;
    static constexpr int kPartDeadlineMs = 10000;
    static constexpr int kBackoffStartMs = 200;
    static constexpr int kBackoffMaxMs = 5000;
    static constexpr int kBlackCountdown = 10;
    static constexpr uint16_t kMoxaPort = 4002;

    // The thread is never started by the constructor unless CreateSuspended is false (owners pass
    // true, connect, then start()). With `aufzeichnen` the first recording file is opened here, in
    // settings.recording's picture root; failing to create it throws.
    TMJPEGDecoder(bool CreateSuspended, const TServerAttributes& attributes, const TStreamSettings& settings,
                  QObject* parent = nullptr);
    // Stops the thread (closing the connection unblocks it), waits for it, then closes the recording.
    // Signals not yet delivered are dropped.
    ~TMJPEGDecoder() override;

    // Asks the loop to end and unblocks a pending connect, read or back-off wait at once. It does not
    // wait: owners that stop many streams terminate them all first, then destroy them.
    void Terminate();
    // The display rate divisor of a surveillance tile (one frame in frameRate is processed); it may
    // change while the stream runs.
    void setFrameRate(int32_t frameRate) { FFrameRate = frameRate; }

  signals:
    // All of them are emitted on the thread this object belongs to (see the top of this file).

    // New frames lie in the sink (Bild): take the newest. Coalesced: while one notification is on its
    // way, further frames only replace the sink's pending one, so each shown frame wakes the owner's
    // thread at most once and a busy owner drops frames instead of queueing them. The frame's
    // caption (camera name, date, time) is the time label's text. Owners restart their picture
    // watchdog here.
    void frameShown();
    // Width / height of the first shown frame (after Viper cropping); before its frameShown.
    void aspectRatio(double ratio);
    // Once, after the first frame's frameShown (door windows store the first picture here).
    void firstPictureShown();
    // At most once per connection attempt, when an error was recorded. A time label shows the camera
    // name alone from now on.
    void disturbance(const portvue::TStoerung& report);
    // On every pass while the newest tested picture of the maker's video servers is black and the
    // black countdown has run out. Door windows close on it.
    void blackPicture();

  public:
    // ---- read after a disturbance report ----
    int32_t ErrorNo() const;
    QString AddInfo() const;
    QString CameraName() const { return FCameraName; }
    QString exceptStr() const;

    // ---- counters (any thread) ----
    quint64 framesReceived() const { return m_framesReceived.load(); }
    quint64 framesShown() const { return m_framesShown.load(); }
    quint64 framesRecorded() const { return m_framesRecorded.load(); }
    quint64 connectAttempts() const { return m_connectAttempts.load(); }
    // Steady-clock time of the first connect and of the first shown frame (0 until then).
    qint64 firstConnectNs() const { return m_firstConnectNs.load(); }
    qint64 firstFrameNs() const { return m_firstFrameNs.load(); }

    // ---- for tests ----
    // Replaces the wait between reconnection attempts. It gets the delay and returns false when the
    // client should stop waiting because it is being terminated.
    void setSleeper(std::function<bool(int ms)> sleeper) { m_sleeper = std::move(sleeper); }
    void setTimeouts(int readMs, int connectMs) {
        m_readTimeoutMs = readMs;
        m_connectTimeoutMs = connectMs;
    }
    void setDeadlines(int headMs, int partMs) {
        m_headDeadlineMs = headMs;
        m_partDeadlineMs = partMs;
    }
    void setMoxaPort(uint16_t port) { m_moxaPort = port; }
    // Sees every received body, before decimation (client thread).
    void setFrameTap(std::function<void(const QByteArray&)> tap) { m_frameTap = std::move(tap); }
    video::TStreamRecorder* recorder() const { return FVideoFile.get(); }
    QString requestPath() const { return FServerPath; }

    // ---- pure helpers ----
    // The request head: GET line, Host, Accept, Authorization (given, or Basic when a user name or
    // password is set), Connection, empty line.
    static QByteArray buildStreamRequest(const QString& path, const QString& host, const QString& user,
                                         const QString& password, const QByteArray& authorization = {});
    // Samples every 11th pixel of the full-size picture in both directions (on `image`, which may be
    // a DCT-scaled decode of a picture of `fullSize`); black when at most 15 samples are not black.
    static bool isBlackPicture(const QImage& image, int32_t blackValue, QSize fullSize = {});
    // Camera name, two blanks, the short date, two blanks, the long time.
    static QString timeLabelText(const QString& cameraName, const QDateTime& now);

  protected:
    void run() override;

  private:
    void init(const TServerAttributes& a);
    void pass();
    void connectStream();
    // Connects, sends the request and reads the response head. False when the attempt ended (the
    // error, if any, is reported); true with a head whose status line arrived.
    bool requestStream(net::HttpResponseHead& head);
    bool acceptHeaders(const net::HttpResponseHead& head);
    void trackPart(quint64 bodiesBefore, bool gotBytes);
    void handleReadFailure(net::HttpConnection::Status s);
    void handleReaderError();
    void onBody(const QByteArray& body);
    void endOfPass();
    void processFrame(const QByteArray& body);
    // `decoded` is the picture at its DCT scale `scale`, or null for a tile that decodes `jpeg` at
    // that scale row by row into its picture (a failure then throws); `crop` the columns cut away on
    // each side, in full-size pixels. A door picture's memory is handed on (moved out of `decoded`).
    void showFrame(QImage* decoded, const QByteArray* jpeg, video::JpegScale scale, QSize fullSize, int crop);
    void recordingFailed();
    void setError(int32_t no);
    void setError(int32_t no, const QString& addInfo);
    void reportStoerung();
    void disconnectStream();
    // Runs `emitSignal` on this object's thread, unless the client is destroyed first.
    void relay(std::function<void()> emitSignal);
    bool backoffSleep(int ms);
    void moxaTick();

    // Connection and parsing (client thread only).
    net::HttpConnection httpClient;
    video::MultipartReader m_reader;
    net::ChunkedDecoder m_dechunk;
    bool m_chunked = false;
    QByteArray m_plain;
    std::unique_ptr<net::UdpSender> udpClient;
    video::JpegDecoder data;
    QImage m_frameBuffer;  // the sink's memory a door picture is decoded into (kept while not shown)
    // Tile pictures this client composed before, which come back from the sink as they were: white
    // outside the letterboxed picture (but for a caption drawn there, whose rows would need whitening
    // again; tile pictures carry none now). Known by the picture's serial number (QImage::cacheKey's upper
    // half, which stays while the memory is written in place); valid for one tile size and picture place.
    struct ComposedTile {
        qint64 serial = 0;
        QRect caption;
    };
    std::vector<ComposedTile> m_composed;
    QSize m_composedTile;
    QRect m_composedFit;
    QString m_captionText;  // camera name, date and time of the second m_captionSecond
    qint64 m_captionSecond = -1;
    video::DisplayKeepAlive m_keepAlive;

    QByteArray boundary;
    TVideoServerType typ = VarnekServer;
    bool show = false;
    bool moxa = false;
    QString moxaIP;
    bool firstPicture = true;
    mutable std::mutex m_errorMutex;
    int32_t FErrorNo = 0;
    QString FAddInfo;
    QString m_exceptStr;
    bool FUeberwachung = false;
    std::atomic<int32_t> FFrameRate{1};
    int32_t FBlackValue = 45;
    QString FServerIP;
    int32_t FServerPort = 80;
    QString FServerUserName;
    QString FServerPassword;
    QString FServerPath;
    QString FCameraName;
    bool FRecordVideo = false;
    std::unique_ptr<video::TStreamRecorder> FVideoFile;
    bool FIsStoerung = false;
    int32_t FViperReduction = 0;
    std::shared_ptr<video::IFrameSink> toUpdate;
    // Set while a frameShown is on its way to the owner's thread.
    std::atomic<bool> m_frameNoticeQueued{false};

    // Loop state.
    bool m_lastBlack = false;
    int m_blackCountdown = kBlackCountdown;
    int m_decimation = 0;
    bool m_processNext = true;
    int m_moxaCount = 0;
    int m_backoffMs = kBackoffStartMs;
    bool m_needBackoff = false;
    quint64 m_sequence = 0;
    quint64 m_bodies = 0;   // parts whose body was complete
    bool m_inPart = false;  // bytes of a part have arrived, its picture not yet
    net::detail::Deadline m_partDeadline;

    uint16_t m_moxaPort = kMoxaPort;
    int m_readTimeoutMs = kReadTimeoutMs;
    int m_connectTimeoutMs = kConnectTimeoutMs;
    int m_headDeadlineMs = kHeadDeadlineMs;
    int m_partDeadlineMs = kPartDeadlineMs;
    std::function<bool(int)> m_sleeper;
    std::function<void(const QByteArray&)> m_frameTap;
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCv;
    std::atomic<bool> m_stop{false};

    std::atomic<quint64> m_framesReceived{0};
    std::atomic<quint64> m_framesShown{0};
    std::atomic<quint64> m_framesRecorded{0};
    std::atomic<quint64> m_connectAttempts{0};
    std::atomic<qint64> m_firstConnectNs{0};
    std::atomic<qint64> m_firstFrameNs{0};
};

// A suspended client for `a`. When its recording file cannot be created (folder gone, disk full) the
// client shows the picture without recording: `a.aufzeichnen` is cleared and the reason logged.
std::unique_ptr<TMJPEGDecoder> createStreamClient(TServerAttributes& a, const TStreamSettings& settings);

}  // namespace portvue

Q_DECLARE_METATYPE(portvue::TStoerung)
