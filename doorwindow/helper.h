#pragma once
// Door actions that talk HTTP or TCP to a camera (light, door output, the door form POST) run on a
// small set of worker threads owned by one queue, so the door window never waits for a camera that
// is slow or gone. Each request is done once; how it ended (the camera's answer, no answer, dropped)
// is told through the queue's signals to whoever submitted it, so the window can say so.
//
// The queue is bounded: at most kWorkers requests run at a time and at most kMaxQueued wait; a
// request identical to one that still waits is not queued twice, anything beyond the bound is
// dropped. Shutdown aborts the requests in progress (a camera that never answers cannot hold the
// program's end for the read timeout), drops the waiting ones and waits for the workers.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "doorwindow/DoorFeedback.h"

namespace portvue {

namespace net {
class HttpConnection;
}

// One request of the door actions.
struct TDoorRequest {
    static constexpr int kGetConnectTimeoutMs = 5000;
    static constexpr int kPostConnectTimeoutMs = 10000;

    enum class Kind { Get, RawPost };
    Kind kind = Kind::Get;
    QString host;
    uint16_t port = 80;
    // Get: the request path and query. RawPost: the complete request as it goes on the wire.
    QByteArray payload;
    QString user;      // Get: Basic authentication
    QString password;  // Get: Basic authentication
    int connectTimeoutMs = kGetConnectTimeoutMs;
    int readTimeoutMs = 0;  // Get: what reading the answer may take; RawPost: what sending may take

    // The light or door output request: a GET with Basic authentication whose answer may take
    // `duration` ms on the device plus 5000 ms. The port comes as its decimal text.
    static TDoorRequest get(int duration, const QString& getString, const QString& password,
                            const QString& user, const QString& port, const QString& ipAdresse);
    // The form POST of the maker's cameras: connect (10 s at most), send `request`, close without
    // reading an answer.
    static TDoorRequest rawPost(const QString& host, int port, QByteArray request);

    bool operator==(const TDoorRequest&) const = default;
};

class TDoorRequests;

// The queue's voice: emitted on a worker thread, received wherever the listener lives (queued).
class TDoorRequestSignals : public QObject {
    Q_OBJECT
  signals:
    // `result` is a TActionResult; `httpStatus` the camera's status for Refused.
    void finished(quint64 ticket, int result, int httpStatus);
};

// One worker of the queue: takes requests until the queue shuts down.
class TLichtThread : public QThread {
    Q_OBJECT
  public:
    explicit TLichtThread(TDoorRequests& owner);

  protected:
    void run() override;

  private:
    TDoorRequests& m_owner;
};

class TDoorRequests {
  public:
    static constexpr int kWorkers = 2;
    static constexpr int kMaxQueued = 4;

    enum class Submitted { Queued, Coalesced, Dropped };

    explicit TDoorRequests(int workers = kWorkers, int maxQueued = kMaxQueued);
    // Shuts down.
    ~TDoorRequests();
    TDoorRequests(const TDoorRequests&) = delete;
    TDoorRequests& operator=(const TDoorRequests&) = delete;

    // Any thread. The workers start with the first request. A queued or coalesced request gets a
    // `ticket` (never 0) under which finished() tells its outcome exactly once; a dropped one gets 0.
    Submitted submit(TDoorRequest request, quint64* ticket = nullptr);
    const TDoorRequestSignals* notifier() const { return &m_signals; }
    // Aborts the requests in progress, drops the waiting ones and returns when every worker has
    // ended. A later submit starts the workers again.
    void shutdown();

    int waiting() const;
    int running() const;

  private:
    friend class TLichtThread;
    struct Waiting {
        TDoorRequest request;
        std::vector<quint64> tickets;  // every submitter of this request
    };
    void workLoop();
    TActionOutcome perform(const TDoorRequest& r, net::HttpConnection& connection);
    void tell(const std::vector<quint64>& tickets, TActionOutcome outcome);

    const int m_workerCount;
    const int m_maxQueued;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Waiting> m_queue;
    quint64 m_lastTicket = 0;
    TDoorRequestSignals m_signals;
    std::vector<net::HttpConnection*> m_inProgress;
    std::vector<std::unique_ptr<TLichtThread>> m_workers;
    bool m_stopping = false;
};

// The queue every door window and door frame sends its requests through; the main window shuts it
// down when the program ends.
TDoorRequests& doorRequests();

}  // namespace portvue
