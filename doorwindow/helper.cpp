/*
 * Runs the door actions off the window's thread. The factories build TDoorRequest values. submit
 * merges a request equal to one still waiting, bounds the queue and starts the workers with the
 * first request. Each TLichtThread runs workLoop, which takes a request, registers its connection,
 * performs it and reports the outcome to every ticket through tell. shutdown aborts the
 * connections in progress, drops what waits, joins the workers and leaves the queue able to start
 * again. doorRequests holds the one shared queue and shuts it down on a process state reset.
 */
#include "doorwindow/helper.h"

#include <QLoggingCategory>
#include <algorithm>

#include "net/Http.h"
#include "net/HttpConnection.h"
#include "platform/Logging.h"
#include "platform/ProcessState.h"

namespace portvue {

TDoorRequest TDoorRequest::get(int duration, const QString& getString, const QString& password,
                               const QString& user, const QString& port, const QString& ipAdresse) {
    TDoorRequest r;
    r.kind = Kind::Get;
    r.host = ipAdresse;
    r.port = uint16_t(port.toUInt());
    r.payload = getString.toLatin1();
    r.user = user;
    r.password = password;
    r.connectTimeoutMs = kGetConnectTimeoutMs;
    // Example: a 3000 ms door duration allows 8000 ms for reading the answer.
    r.readTimeoutMs = duration + 5000;
    return r;
}

TDoorRequest TDoorRequest::rawPost(const QString& host, int port, QByteArray request) {
    TDoorRequest r;
    r.kind = Kind::RawPost;
    r.host = host;
    r.port = uint16_t(port);
    r.payload = std::move(request);
    r.connectTimeoutMs = kPostConnectTimeoutMs;
    // For RawPost, readTimeoutMs is the time allowed for writing.
    r.readTimeoutMs = kPostConnectTimeoutMs;  // the write
    return r;
}

TLichtThread::TLichtThread(TDoorRequests& owner) : m_owner(owner) {
    // Qt names the system thread after the object when it starts.
    setObjectName(QStringLiteral("TLichtThread"));
}

void TLichtThread::run() {
    m_owner.workLoop();
}

TDoorRequests::TDoorRequests(int workers, int maxQueued)
    : m_workerCount(std::max(1, workers)), m_maxQueued(std::max(0, maxQueued)) {}

TDoorRequests::~TDoorRequests() {
    shutdown();
}

TDoorRequests::Submitted TDoorRequests::submit(TDoorRequest request, quint64* ticket) {
    // Set first so that every early return leaves 0, the mark of a dropped request.
    if (ticket) *ticket = 0;
    std::lock_guard lock(m_mutex);
    if (m_stopping) return Submitted::Dropped;
    // The defaulted == compares every field: host, port, payload, credentials and timeouts. Only
    // waiting requests are compared, not those already running.
    const auto same =
        std::find_if(m_queue.begin(), m_queue.end(), [&](const Waiting& w) { return w.request == request; });
    if (same != m_queue.end()) {
        // Sent once; its outcome is told to every submitter.
        same->tickets.push_back(++m_lastTicket);
        if (ticket) *ticket = m_lastTicket;
        return Submitted::Coalesced;
    }
    // Only waiting requests count: with 4 waiting, a fifth distinct one is dropped however many
    // are running.
    if (int(m_queue.size()) >= m_maxQueued) {
        qCWarning(lcDoorRequests) << "request to" << request.host << "dropped:" << m_queue.size()
                                  << "waiting";
        return Submitted::Dropped;
    }
    m_queue.push_back(Waiting{std::move(request), {++m_lastTicket}});
    if (ticket) *ticket = m_lastTicket;
    // m_workers is empty before the first request and after each shutdown, so the workers start
    // again on demand.
    if (m_workers.empty()) {
        for (int i = 0; i < m_workerCount; ++i) {
            m_workers.push_back(std::make_unique<TLichtThread>(*this));
            m_workers.back()->start();
        }
    }
    // One new request needs one worker.
    m_wake.notify_one();
    return Submitted::Queued;
}

void TDoorRequests::shutdown() {
    std::vector<std::unique_ptr<TLichtThread>> workers;
    std::vector<quint64> dropped;
    {
        std::lock_guard lock(m_mutex);
        // Never started or already shut down: nothing to stop, and m_stopping stays false.
        if (m_workers.empty()) return;
        m_stopping = true;
        // Tickets are collected under the lock and told after it is released.
        for (const Waiting& w : m_queue) dropped.insert(dropped.end(), w.tickets.begin(), w.tickets.end());
        m_queue.clear();
        // A worker that is connecting, writing or reading returns at once.
        for (net::HttpConnection* c : m_inProgress) c->abort();
        // The workers are moved out so they are joined without holding the mutex, which they need
        // to leave their wait and to deregister their connections.
        workers.swap(m_workers);
    }
    m_wake.notify_all();
    tell(dropped, {TActionResult::Dropped});
    // An aborted worker reports Dropped for its own tickets before its thread ends.
    for (auto& w : workers) w->wait();
    workers.clear();
    std::lock_guard lock(m_mutex);
    // Cleared only after every worker has ended, so that a later submit is accepted and starts new
    // workers.
    m_stopping = false;
}

int TDoorRequests::waiting() const {
    std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

int TDoorRequests::running() const {
    std::lock_guard lock(m_mutex);
    return int(m_inProgress.size());
}

void TDoorRequests::workLoop() {
    for (;;) {
        // The connection lives for one iteration; its address sits in m_inProgress exactly while
        // perform uses it.
        net::HttpConnection connection;
        Waiting w;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping wins over waiting work; shutdown has already cleared the queue and told its
            // tickets.
            if (m_stopping) return;
            w = std::move(m_queue.front());
            m_queue.pop_front();
            // Registered before it is used, so an abort from shutdown() cannot miss it.
            m_inProgress.push_back(&connection);
        }
        const TActionOutcome outcome = perform(w.request, connection);
        {
            std::lock_guard lock(m_mutex);
            m_inProgress.erase(std::find(m_inProgress.begin(), m_inProgress.end(), &connection));
        }
        // Told outside the lock, like the tickets dropped by shutdown.
        tell(w.tickets, outcome);
    }
}

void TDoorRequests::tell(const std::vector<quint64>& tickets, TActionOutcome outcome) {
    for (quint64 t : tickets) emit m_signals.finished(t, int(outcome.result), outcome.httpStatus);
}

TActionOutcome TDoorRequests::perform(const TDoorRequest& r, net::HttpConnection& c) {
    using Status = net::HttpConnection::Status;
    if (r.kind == TDoorRequest::Kind::RawPost) {
        // The form POST is never answered: written whole is all that can be known.
        Status s = c.connectTo(r.host, r.port, r.connectTimeoutMs);
        if (s == Status::Ok) s = c.write(r.payload, r.readTimeoutMs);
        c.close();
        // Aborted comes only from shutdown's abort; it counts as dropped and is not logged.
        if (s == Status::Aborted) return {TActionResult::Dropped};
        if (s != Status::Ok)
            qCInfo(lcDoorRequests) << "form POST to" << r.host << "not sent:" << c.errorString();
        // Sent rather than Confirmed: no reply is read.
        return {s == Status::Ok ? TActionResult::Sent : TActionResult::NoAnswer};
    }
    net::HttpRequest h;
    h.host = r.host;
    h.port = r.port;
    h.method = "GET";
    h.target = r.payload;
    h.userName = r.user;
    h.password = r.password;
    h.connectTimeoutMs = r.connectTimeoutMs;
    h.limits.timeoutMs = r.readTimeoutMs;
    const net::HttpResult answer = net::httpRequest(h, &c);
    if (answer.status == Status::Aborted) return {TActionResult::Dropped};
    // The status decides; a body cut short after it changes nothing.
    if (!answer.head.statusLineRead || answer.head.status.code == 0) {
        qCInfo(lcDoorRequests) << "no answer from" << r.host << answer.error;
        return {TActionResult::NoAnswer};
    }
    const int code = answer.head.status.code;
    // Example: 204 gives Confirmed; 401 gives Refused carrying 401.
    if (code >= 200 && code < 300) return {TActionResult::Confirmed};
    qCInfo(lcDoorRequests) << r.host << "answered" << answer.head.statusLineText;
    return {TActionResult::Refused, code};
}

TDoorRequests& doorRequests() {
    // Built on first use; the static bool makes the reset hook register only once.
    static TDoorRequests requests;
    // Between runs nothing is left in the queue: what is in progress is aborted, what waits dropped.
    [[maybe_unused]] static const bool registered = (registerProcessStateReset([] {
                                                         requests.shutdown();
                                                         return QString();
                                                     }),
                                                     true);
    return requests;
}

}  // namespace portvue
