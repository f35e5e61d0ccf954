#pragma once
// configureThread: turns one discovery result or one manual camera entry into a serverObjekt and
// posts it to the main window (WMUPDATEEVENT). Building an object may take many seconds (picture
// fetches with 15 s time-outs), so the work runs in parallel; but a flood of discovery answers from
// many addresses must not create a thread per answer. ConfigurePool runs the work on a bounded set
// of worker threads with a bounded queue; work beyond the queue is dropped (the device answers the
// next discovery round again).

#include <QPointer>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "config/cfgTypes.h"
#include "devices/Paket.h"

namespace portvue {

class serverObjekt;

class configureThread {
  public:
    // 1: from a manual entry. The thread keeps its own copy, so the entry may change or go away in the
    // configuration dialog while the object is being built.
    configureThread(const TManualConfig& manCfg, QPointer<QObject> handle);
    // 2: from a record and the sender address.
    configureThread(const paket& daten, const QString& ipAddr, QPointer<QObject> handle);
    // 3: with the device name.
    configureThread(const QString& name, const paket& daten, const QString& ipAddr, QPointer<QObject> handle);
    // 4: for Viper devices, with their width reduction and stream path.
    configureThread(int32_t reduktion, const QString& pfad, const QString& name, const paket& daten,
                    const QString& ipAddr, QPointer<QObject> handle);

    // Builds the object (constructor chosen as the result requires).
    std::unique_ptr<serverObjekt> buildObject() const;
    // buildObject, then post WMUPDATEEVENT with it.
    void Execute();

    QString threadName() const { return QStringLiteral("configureThread ") + myIpAddr; }
    const QString& ipAddr() const { return myIpAddr; }
    const QString& name() const { return myName; }
    const paket& daten() const { return myDaten; }
    bool manual() const { return isManual; }

  private:
    QPointer<QObject> myHandle;
    QString myIpAddr;
    paket myDaten{};
    bool isManual = false;
    QString myName;
    std::optional<TManualConfig> myManCfg;
    QString myPfad;
    int32_t myReduktion = 0;
};

class ConfigurePool {
  public:
    static constexpr int kDefaultWorkers = 8;
    static constexpr int kDefaultQueue = 64;
    using Runner = std::function<void(configureThread&)>;

    // `runner` does the work (default: Execute); tests replace it to observe what would be built.
    explicit ConfigurePool(int maxWorkers = kDefaultWorkers, int maxQueued = kDefaultQueue,
                           Runner runner = {});
    // Ends the work in progress (its device fetches are cut short) and waits for it; queued work is
    // dropped.
    ~ConfigurePool();
    ConfigurePool(const ConfigurePool&) = delete;
    ConfigurePool& operator=(const ConfigurePool&) = delete;

    // False when the queue is full and the work was dropped.
    bool submit(std::unique_ptr<configureThread> work);
    int running() const;
    int queued() const;
    int workerCount() const;
    uint64_t dropped() const;
    uint64_t started() const;
    // Blocks until no work is queued or running (tests).
    void waitIdle();

  private:
    void workerLoop();

    const int m_maxWorkers;
    const int m_maxQueued;
    Runner m_runner;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_idleCv;
    std::deque<std::unique_ptr<configureThread>> m_queue;
    std::vector<std::thread> m_workers;
    int m_running = 0;
    int m_idleWorkers = 0;
    bool m_stop = false;
    uint64_t m_dropped = 0;
    uint64_t m_started = 0;
};

}  // namespace portvue
