#pragma once
// TAxisThread: the input monitor of an Axis camera (or the maker's door camera of type
// VarnekCam1000duro) whose bell push is wired to a digital input. It keeps the camera's input-port
// monitor open over HTTP and posts a stateChangeObjekt (WMSTATECHANGEDEVENT) for every reported
// level of the watched input.
//
// Between failed connection attempts (refused, unreachable, wrong status) it waits with a growing
// pause instead of retrying in a tight loop; stopping it wakes that pause and any blocking read, and
// stays in force, so a stop that comes just before a new connection attempt is not lost.
//
// The response head is read by the HTTP module's head parser. A camera that answers 401 with a Digest
// challenge is remembered and answered with Digest from the next attempt on (never with Basic again).

#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "config/cfgTypes.h"
#include "discovery/LiveTables.h"
#include "net/HttpConnection.h"

namespace portvue {

class stateChangeObjekt;

// The pause before connection attempt number `failures` of a series (1: the first): the first attempt
// and the first retry go at once (a camera that just restarted, or a refused log-in, is tried again
// immediately), then 1 s, 2 s, 4 s ... up to 30 s between attempts.
uint32_t axisRetryDelayMs(int failures);

// What a monitor stream line means for a monitor of `type`.
struct AxisMonitorSpec {
    QByteArray target;  // the request target
    QByteArray high;    // "1I:H" / "0I:H"
    QByteArray low;
};
AxisMonitorSpec axisMonitorSpec(TVideoServerType type);

// The monitor's line reader as a pure state machine: feed it the lines of the stream after the
// status line; it says when a line reports a level. `level` gets true for high, false for low.
class AxisLineReader {
  public:
    explicit AxisLineReader(TVideoServerType type) : m_type(type), m_spec(axisMonitorSpec(type)) {}
    // Axis: a part body is read only after the empty line that ends a "text/plain" part's headers.
    // The door camera: every line counts.
    bool feed(const QByteArray& line, bool& level);
    // Axis: true when the next line is a part body to be read.
    bool expectsBody() const { return m_bodyNext; }

  private:
    TVideoServerType m_type;
    AxisMonitorSpec m_spec;
    QByteArray m_mediaType;
    bool m_bodyNext = false;
};

// The request the monitor sends (each line ended by CR LF, then an empty line). The Authorization line
// is Basic unless `authorization` gives its value (a Digest answer).
QByteArray axisMonitorRequest(TVideoServerType type, const QString& host, const QString& user,
                              const QString& pass, const QByteArray& authorization = {});

class TAxisThread : public QThread, public LiveMonitor {
    Q_OBJECT
  public:
    static constexpr int kReadTimeoutMs = 20000;
    static constexpr int kConnectTimeoutMs = 8000;
    static constexpr int kMaxLine = 128000;

    TAxisThread(TVideoServerType type, const QString& password, const QString& userName, const QString& port,
                const QString& host, const QString& cameraName);
    // Stops the monitor and waits for it.
    ~TAxisThread() override;

    void setWinHandle(QPointer<QObject> h) { FWindowHandle = std::move(h); }
    // LiveMonitor: ends the monitor soon (wakes its pause and its read) without waiting.
    void requestStop() override;

    TVideoServerType type() const { return FType; }
    QString cameraName() const { return FName; }
    int connectAttempts() const { return m_attempts.load(); }
    int postedChanges() const { return m_posted.load(); }
    // The pause waited between attempts (tests shorten it); scale 0 means no pause.
    void setRetryScale(double s) { m_retryScale = s; }

  protected:
    void run() override;

  private:
    void post(bool high);
    // Waits `ms` unless stopped; false when stopped.
    bool pause(uint32_t ms);
    // Connects, sends the request and reads the response head; true for a 200 answer.
    bool open(AxisLineReader& reader);

    net::HttpConnection httpClient;
    QString m_host;
    uint16_t m_port = 0;
    QPointer<QObject> FWindowHandle;
    QString FUser;
    QString FPass;
    QString FName;
    TVideoServerType FType;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<int> m_attempts{0};
    std::atomic<int> m_posted{0};
    double m_retryScale = 1.0;
};

}  // namespace portvue
