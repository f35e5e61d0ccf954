#pragma once
// TMJPEGDecoder, the Motion-JPEG stream client behind every live picture: one worker thread per
// stream that connects to a camera, reads its multipart/x-mixed-replace answer part by part, decodes
// the JPEG frames, hands them to a frame sink, records them, watches for black pictures and reports
// disturbances. It reconnects by itself until it is told to stop.
//
// The client never waits for the GUI thread. Pictures go to a latest-frame sink; disturbance reports,
// the aspect ratio, the first-picture callback, the time label and the owner's watchdog timer are
// queued calls to the owner object's thread (when the attributes name no owner, they run on the client
// thread, which is what headless users and tests want). Queued calls keep their order: the aspect
// ratio arrives before the first frame is announced, the first-picture callback after it.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "config/cfgTypes.h"
#include "net/Http.h"
#include "net/HttpConnection.h"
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

class TMJPEGDecoder;

// What a disturbance report carries: the error as it was when it was reported. Owners read these
// instead of the client's fields, which a later error of the same attempt may already have changed.
struct TStoerung {
    int32_t ErrorNo = 0;
    QString AddInfo;
    QString CameraName;
};

using TStoerEvent = std::function<void(TMJPEGDecoder* sender, const TStoerung& report)>;
using TDecoderNotify = std::function<void(TMJPEGDecoder* sender)>;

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
    bool zeigeImmer = false;     // show every picture: no black-picture test
    QPointer<QTimer> timer;      // the owner's watchdog, restarted on every shown frame
    bool isMoxa = false;         // send the intercom-bus keep-alive datagram while streaming
    QString moxaIP;              // its destination; non-empty also switches the black test off
    bool ueberwachung = false;   // surveillance tile: letterbox, caption in the picture, decimation
    bool aufzeichnen = false;    // record every processed frame
    int32_t frameRate = 1;       // tiles process one frame in frameRate
    TStoerEvent stoerFunktion;   // disturbance callback
    TStoerEvent stoerFunktion2;  // carried for the owner; the client does not call it
    QString viperPath;           // carried; not read by the client
    int32_t viperCrop = 0;       // ViperCam: percent of the width cut away on each side
    // The object whose thread runs the callbacks (normally the owning window). Null: they run on
    // the client thread.
    QPointer<QObject> owner;
};

class TMJPEGDecoder : public QThread {
  public:
    static constexpr int kReadTimeoutMs = 6000;
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kBackoffStartMs = 200;
    static constexpr int kBackoffMaxMs = 5000;
    static constexpr int kBlackCountdown = 10;
    static constexpr uint16_t kMoxaPort = 4002;

    // The thread is never started by the constructor unless CreateSuspended is false. With
    // `aufzeichnen` the first recording file is opened here; failing to create it throws.
    TMJPEGDecoder(bool CreateSuspended, const TServerAttributes& attributes);
    // The same with explicit recording settings instead of the configuration's.
    TMJPEGDecoder(bool CreateSuspended, const TServerAttributes& attributes,
                  const video::TRecordingSettings& recording);
    // Stops the thread (closing the connection unblocks it), waits for it, then closes the recording.
    ~TMJPEGDecoder() override;

    // Asks the loop to end and unblocks a pending connect, read or back-off wait at once.
    void Terminate();

    // ---- properties set by the owner before the thread starts ----
    void setOnBlack(TDecoderNotify f) { FOnBlack = std::move(f); }  // runs on the client thread
    void setSaveFunc(std::function<void()> f) { FSavePict = std::move(f); }
    void setAspectFunc(std::function<void(double)> f) { FSetAspect = std::move(f); }
    void setTimeLabel(std::function<void(const QString&)> f) { FLabel = std::move(f); }
    void setOnStoerung(TStoerEvent f) { FStoerung = std::move(f); }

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
    void setBlackValue(int32_t v) { FBlackValue = v; }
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
    // A tile picture: white, the frame letterboxed into `tile` (centred, proportions kept), and the
    // caption at (5, 5) on white.
    static QImage composeTile(const QImage& frame, QSize tile, const QString& caption);

  protected:
    void run() override;

  private:
    void init(const TServerAttributes& a);
    void pass();
    void connectStream();
    bool sendRequestAndReadStatus(const QByteArray& authorization, QByteArray& statusLine);
    void readHeaders(QList<QByteArray>* wwwAuthenticate);
    void handleReadFailure(net::HttpConnection::Status s);
    void handleReaderError();
    void onBody(const QByteArray& body);
    void endOfPass();
    void processFrame(const QByteArray& body);
    void showFrame(const QImage& decoded, QSize fullSize);
    void recordingFailed();
    void setError(int32_t no);
    void setError(int32_t no, const QString& addInfo);
    void reportStoerung();
    void disconnectStream();
    void queue(std::function<void()> f);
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
    video::DisplayKeepAlive m_keepAlive;

    QByteArray boundary;
    TVideoServerType typ = VarnekServer;
    QPointer<QTimer> myTimer;
    bool show = false;
    TDecoderNotify FOnBlack;
    TStoerEvent FStoerung;
    bool moxa = false;
    QString moxaIP;
    bool firstPicture = true;
    std::function<void()> FSavePict;
    std::function<void(double)> FSetAspect;
    std::function<void(const QString&)> FLabel;
    mutable std::mutex m_errorMutex;
    int32_t FErrorNo = 0;
    QString FAddInfo;
    QString m_exceptStr;
    bool FUeberwachung = false;
    int32_t FFrameRate = 1;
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
    QPointer<QObject> m_owner;

    // Loop state.
    bool m_lastBlack = false;
    int m_blackCountdown = kBlackCountdown;
    int m_decimation = 0;
    bool m_processNext = true;
    int m_moxaCount = 0;
    int m_backoffMs = kBackoffStartMs;
    bool m_needBackoff = false;
    quint64 m_sequence = 0;

    uint16_t m_moxaPort = kMoxaPort;
    int m_readTimeoutMs = kReadTimeoutMs;
    int m_connectTimeoutMs = kConnectTimeoutMs;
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

}  // namespace portvue
