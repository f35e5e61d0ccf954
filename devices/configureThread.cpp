/*
 * Builds and posts server objects through ConfigurePool: submit() files each configureThread under
 * its deviceKey, either in the refresh queue (manual entries and devices that answered before) or
 * in the first-contact queue, replacing waiting work that has the same key. Worker threads are
 * started on demand up to m_maxWorkers and take refresh work first. They run the work outside
 * m_mutex, then record in m_devices whether the device answered, which decides the queue and
 * time-out of its next work. m_mutex guards the queues, the counters and m_devices.
 */
#include "devices/configureThread.h"

#include <pthread.h>

#include "appmsg/AppEvent.h"
#include "devices/serverObjekt.h"

namespace portvue {

configureThread::configureThread(const TManualConfig& manCfg, QPointer<QObject> handle)
    : myHandle(std::move(handle)), myIpAddr(manCfg.ipAddr), isManual(true) {
    // Assign copies the entry into the thread's own optional, so the caller's entry may change or
    // go away.
    myManCfg.emplace();
    myManCfg->Assign(&manCfg);
}

configureThread::configureThread(const paket& daten, const QString& ipAddr, QPointer<QObject> handle)
    : myHandle(std::move(handle)), myIpAddr(ipAddr), myDaten(daten) {}

configureThread::configureThread(const QString& name, const paket& daten, const QString& ipAddr,
                                 QPointer<QObject> handle)
    : myHandle(std::move(handle)), myIpAddr(ipAddr), myDaten(daten), myName(name) {}

configureThread::configureThread(int32_t reduktion, const QString& pfad, const QString& name,
                                 const paket& daten, const QString& ipAddr, QPointer<QObject> handle)
    : myHandle(std::move(handle)),
      myIpAddr(ipAddr),
      myDaten(daten),
      myName(name),
      myPfad(pfad),
      myReduktion(reduktion) {}

std::unique_ptr<serverObjekt> configureThread::buildObject() const {
    const int contact = m_firstContactTimeoutMs;
    // A manual entry comes first, then a named record (Viper with its reduction and path), then a
    // bare record; each gets the pool's first-contact time-out.
    if (isManual && myManCfg) return std::make_unique<serverObjekt>(*myManCfg, contact);
    if (!myName.isEmpty()) {
        if (getType(myDaten) == ViperCam)
            return std::make_unique<serverObjekt>(myIpAddr, myReduktion, myPfad, myName, myDaten, contact);
        return std::make_unique<serverObjekt>(myIpAddr, myName, myDaten, contact);
    }
    return std::make_unique<serverObjekt>(myIpAddr, myDaten, contact);
}

void configureThread::Execute() {
    // A pthread name holds at most 15 characters plus the NUL, and a longer one makes
    // pthread_setname_np fail, so it is cut.
    const QByteArray n = threadName().toLatin1().left(15);
    pthread_setname_np(pthread_self(), n.constData());
    std::unique_ptr<serverObjekt> o = buildObject();
    // Read before the post, which takes ownership of the object.
    noteDeviceAnswered(o->deviceAnswered);
    postAppMessage(myHandle, AppMessage::WMUPDATEEVENT, std::move(o));
}

QString configureThread::deviceKey() const {
    // Manual work is keyed by its configured address and port, discovered work by sender address,
    // kind and name, so a device announced twice gets the same key.
    if (isManual && myManCfg)
        return QStringLiteral("manual ") + myManCfg->ipAddr + QLatin1Char(':') +
               QString::number(myManCfg->port);
    const QString kind = fieldText(myDaten.geraet);
    return myIpAddr + QLatin1Char(' ') + kind + QLatin1Char(' ') +
           (myName.isEmpty() ? fieldText(myDaten.name) : myName);
}

// ---- the pool ---------------------------------------------------------------------------------------

ConfigurePool::ConfigurePool(int maxWorkers, int maxQueued, Runner runner)
    : m_maxWorkers(std::max(1, maxWorkers)),
      m_maxQueued(std::max(0, maxQueued)),
      m_runner(std::move(runner)) {
    if (!m_runner) m_runner = [](configureThread& t) { t.Execute(); };
}

ConfigurePool::~ConfigurePool() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_refresh.clear();
        m_first.clear();
    }
    m_cv.notify_all();
    // Work in progress may be waiting for a device that never answers (up to 15 s per step): its
    // fetches are ended so that shutdown does not wait for them.
    bool busy = false;
    {
        std::lock_guard lock(m_mutex);
        busy = m_running > 0;
    }
    // Fetches are aborted only while work runs; after every worker has joined, the call is made
    // again with false.
    if (busy) abortDeviceFetches(true);
    for (std::thread& t : m_workers) t.join();
    if (busy) abortDeviceFetches(false);
}

bool ConfigurePool::isKnown(const QString& key) const {
    const auto it = m_devices.constFind(key);
    return it != m_devices.cend() && it->answered;
}

void ConfigurePool::remember(const QString& key, bool answered) {
    Device& d = m_devices[key];
    // Answering sticks, so a later silent round does not make a known device unknown again.
    // lastSeen grows with every call, so the smallest value is the oldest.
    d.answered = d.answered || answered;
    d.lastSeen = ++m_seenCounter;
    if (m_devices.size() <= kMaxRememberedDevices) return;
    // Many addresses announced themselves (a flood of invented ones, perhaps): forget the one heard
    // of least recently.
    auto oldest = m_devices.begin();
    // A linear scan that runs only past 1024 keys; it never removes the key just touched, whose
    // lastSeen is the largest.
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
        if (it->lastSeen < oldest->lastSeen) oldest = it;
    m_devices.erase(oldest);
}

bool ConfigurePool::submit(std::unique_ptr<configureThread> work) {
    if (!work) return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return false;
        const QString key = work->deviceKey();
        // Newer work for a device replaces the waiting one: it carries the latest answer, and the
        // device is asked once rather than once per announcement.
        for (auto* queue : {&m_refresh, &m_first})
            for (auto& waiting : *queue)
                if (waiting->deviceKey() == key) {
                    // The new work takes the waiting one's slot, queue and time-out; its known
                    // state is not worked out again.
                    work->setFirstContactTimeoutMs(waiting->firstContactTimeoutMs());
                    waiting = std::move(work);
                    ++m_coalesced;
                    return true;
                }
        const bool known = work->manual() || isKnown(key);
        work->setFirstContactTimeoutMs(known
                                           ? serverObjekt::kFetchTimeoutMs
                                           : std::min(kFirstContactTimeoutMs, serverObjekt::kFetchTimeoutMs));
        // Work waits for a worker when all are busy; a worker is added while fewer than the maximum
        // exist; beyond the queue's bound the work is dropped, unless it is a refresh that can take
        // the place of the newest first contact.
        const int waiting = int(m_refresh.size() + m_first.size());
        // m_idleWorkers <= waiting means no idle worker is left for this work. Example: 2 idle, 3
        // waiting, 5 of 8 workers: a sixth worker starts, and the work is still queued for it to
        // take.
        if (m_idleWorkers <= waiting && int(m_workers.size()) < m_maxWorkers) {
            m_workers.emplace_back([this] { workerLoop(); });
        } else if (m_idleWorkers <= waiting && waiting >= m_maxQueued) {
            // Example with the default bound of 64 and every worker busy: a first contact is
            // dropped; a refresh removes the newest first contact, counts it as dropped, is queued
            // and returns true.
            if (!known || m_first.empty()) {
                ++m_dropped;
                return false;
            }
            m_first.pop_back();
            ++m_dropped;
        }
        (known ? m_refresh : m_first).push_back(std::move(work));
    }
    m_cv.notify_one();
    return true;
}

void ConfigurePool::workerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Counted as idle while waiting, so submit sees a free worker and does not start another
        // one.
        ++m_idleWorkers;
        m_cv.wait(lock, [this] { return m_stop || !m_refresh.empty() || !m_first.empty(); });
        --m_idleWorkers;
        if (m_stop) return;
        auto& queue = m_refresh.empty() ? m_first : m_refresh;
        std::unique_ptr<configureThread> work = std::move(queue.front());
        queue.pop_front();
        ++m_running;
        ++m_started;
        lock.unlock();
        // Runs without the lock, so submit and the other workers go on while a fetch takes up to
        // its time-out.
        m_runner(*work);
        const QString key = work->deviceKey();
        const bool answered = work->deviceAnswered();
        // The work is destroyed outside the lock; its key and answer are read first for
        // remember().
        work.reset();
        lock.lock();
        remember(key, answered);
        --m_running;
        if (m_running == 0 && m_refresh.empty() && m_first.empty()) m_idleCv.notify_all();
    }
}

// Each reader takes m_mutex, so it sees a value consistent with the workers' updates.
int ConfigurePool::running() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}
int ConfigurePool::queued() const {
    std::lock_guard lock(m_mutex);
    return int(m_refresh.size() + m_first.size());
}
int ConfigurePool::workerCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_workers.size());
}
uint64_t ConfigurePool::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}
uint64_t ConfigurePool::coalesced() const {
    std::lock_guard lock(m_mutex);
    return m_coalesced;
}
uint64_t ConfigurePool::started() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}
void ConfigurePool::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_idleCv.wait(lock, [this] { return m_running == 0 && m_refresh.empty() && m_first.empty(); });
}

}  // namespace portvue
