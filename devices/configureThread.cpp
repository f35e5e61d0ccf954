#include "devices/configureThread.h"

#include <pthread.h>

#include "appmsg/AppEvent.h"
#include "devices/serverObjekt.h"

namespace portvue {

configureThread::configureThread(const TManualConfig& manCfg, QPointer<QObject> handle)
    : myHandle(std::move(handle)), myIpAddr(manCfg.ipAddr), isManual(true) {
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
    if (isManual && myManCfg) return std::make_unique<serverObjekt>(*myManCfg);
    if (!myName.isEmpty()) {
        if (getType(myDaten) == ViperCam)
            return std::make_unique<serverObjekt>(myIpAddr, myReduktion, myPfad, myName, myDaten);
        return std::make_unique<serverObjekt>(myIpAddr, myName, myDaten);
    }
    return std::make_unique<serverObjekt>(myIpAddr, myDaten);
}

void configureThread::Execute() {
    const QByteArray n = threadName().toLatin1().left(15);
    pthread_setname_np(pthread_self(), n.constData());
    postAppMessage(myHandle, AppMessage::WMUPDATEEVENT, buildObject());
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
        m_queue.clear();
    }
    m_cv.notify_all();
    // Work in progress may be waiting for a device that never answers (up to 15 s per step): its
    // fetches are ended so that shutdown does not wait for them.
    bool busy = false;
    {
        std::lock_guard lock(m_mutex);
        busy = m_running > 0;
    }
    if (busy) abortDeviceFetches(true);
    for (std::thread& t : m_workers) t.join();
    if (busy) abortDeviceFetches(false);
}

bool ConfigurePool::submit(std::unique_ptr<configureThread> work) {
    if (!work) return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return false;
        // Work waits for a worker when all are busy; a worker is added while fewer than the maximum
        // exist; beyond the queue's bound the work is dropped.
        const int waiting = int(m_queue.size());
        if (m_idleWorkers <= waiting && int(m_workers.size()) < m_maxWorkers) {
            m_workers.emplace_back([this] { workerLoop(); });
        } else if (m_idleWorkers <= waiting && waiting >= m_maxQueued) {
            ++m_dropped;
            return false;
        }
        m_queue.push_back(std::move(work));
    }
    m_cv.notify_one();
    return true;
}

void ConfigurePool::workerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        --m_idleWorkers;
        if (m_stop) return;
        std::unique_ptr<configureThread> work = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        ++m_started;
        lock.unlock();
        m_runner(*work);
        work.reset();
        lock.lock();
        --m_running;
        if (m_running == 0 && m_queue.empty()) m_idleCv.notify_all();
    }
}

int ConfigurePool::running() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}
int ConfigurePool::queued() const {
    std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}
int ConfigurePool::workerCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_workers.size());
}
uint64_t ConfigurePool::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}
uint64_t ConfigurePool::started() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}
void ConfigurePool::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_idleCv.wait(lock, [this] { return m_running == 0 && m_queue.empty(); });
}

}  // namespace portvue
