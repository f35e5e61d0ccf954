#include "doorwindow/helper.h"

#include <QLoggingCategory>
#include <algorithm>

#include "net/Http.h"
#include "net/HttpConnection.h"

Q_LOGGING_CATEGORY(lcDoorRequests, "portvue.door.requests", QtWarningMsg)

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

TDoorRequests::Submitted TDoorRequests::submit(TDoorRequest request) {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return Submitted::Dropped;
    if (std::find(m_queue.begin(), m_queue.end(), request) != m_queue.end()) return Submitted::Coalesced;
    if (int(m_queue.size()) >= m_maxQueued) {
        qCWarning(lcDoorRequests) << "request to" << request.host << "dropped:" << m_queue.size()
                                  << "waiting";
        return Submitted::Dropped;
    }
    m_queue.push_back(std::move(request));
    if (m_workers.empty()) {
        for (int i = 0; i < m_workerCount; ++i) {
            m_workers.push_back(std::make_unique<TLichtThread>(*this));
            m_workers.back()->start();
        }
    }
    m_wake.notify_one();
    return Submitted::Queued;
}

void TDoorRequests::shutdown() {
    std::vector<std::unique_ptr<TLichtThread>> workers;
    {
        std::lock_guard lock(m_mutex);
        if (m_workers.empty()) return;
        m_stopping = true;
        m_queue.clear();
        // A worker that is connecting, writing or reading returns at once.
        for (net::HttpConnection* c : m_inProgress) c->abort();
        workers.swap(m_workers);
    }
    m_wake.notify_all();
    for (auto& w : workers) w->wait();
    workers.clear();
    std::lock_guard lock(m_mutex);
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
        net::HttpConnection connection;
        TDoorRequest r;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            r = std::move(m_queue.front());
            m_queue.pop_front();
            // Registered before it is used, so an abort from shutdown() cannot miss it.
            m_inProgress.push_back(&connection);
        }
        perform(r, connection);
        std::lock_guard lock(m_mutex);
        m_inProgress.erase(std::find(m_inProgress.begin(), m_inProgress.end(), &connection));
    }
}

void TDoorRequests::perform(const TDoorRequest& r, net::HttpConnection& c) {
    if (r.kind == TDoorRequest::Kind::RawPost) {
        if (c.connectTo(r.host, r.port, r.connectTimeoutMs) != net::HttpConnection::Status::Ok) return;
        (void)c.write(r.payload, r.readTimeoutMs);
        c.close();
        return;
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
    // The answer does not matter, and a failure is not reported.
    (void)net::httpRequest(h, &c);
}

TDoorRequests& doorRequests() {
    static TDoorRequests requests;
    return requests;
}

}  // namespace portvue
