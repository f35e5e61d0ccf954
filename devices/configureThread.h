#pragma once
// configureThread: turns one discovery result or one manual camera entry into a serverObjekt and
// posts it to the main window (WMUPDATEEVENT). Building an object may take many seconds (picture
// fetches with 15 s time-outs), so the work runs in parallel; but a flood of discovery answers from
// many addresses must not create a thread per answer. ConfigurePool runs the work on a bounded set
// of worker threads with a bounded queue; work beyond the queue is dropped (the device answers the
// next discovery round again).
//
// Devices that never answer must not crowd out the ones that do: the pool keeps one piece of work per
// device (a newer answer replaces the one still waiting), runs the refresh work of known devices
// (manual cameras and devices that answered before) ahead of first contacts, and gives a device that
// never answered only a short time to answer its first request. A camera that answers thus stays in
// the live table, however many silent servers keep announcing themselves.

#include <QHash>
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
#include "devices/serverObjekt.h"

namespace portvue {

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
    // buildObject, then post WMUPDATEEVENT with it; notes whether the device answered.
    void Execute();

    QString threadName() const { return QStringLiteral("configureThread ") + myIpAddr; }
    const QString& ipAddr() const { return myIpAddr; }
    const QString& name() const { return myName; }
    const paket& daten() const { return myDaten; }
    bool manual() const { return isManual; }

    // The device this work is about: a newer piece of work with the same key replaces an older one
    // that still waits.
    QString deviceKey() const;
    // How long the device may take to accept the connection and start its answer (the pool shortens
    // it for devices that never answered).
    int firstContactTimeoutMs() const { return m_firstContactTimeoutMs; }
    void setFirstContactTimeoutMs(int ms) { m_firstContactTimeoutMs = ms; }
    // Whether the device answered (or did not need to be asked). Set by Execute, or by any other
    // runner of the pool that knows.
    bool deviceAnswered() const { return m_answered; }
    void noteDeviceAnswered(bool answered) { m_answered = answered; }

  private:
    QPointer<QObject> myHandle;
    QString myIpAddr;
    paket myDaten{};
    bool isManual = false;
    QString myName;
    std::optional<TManualConfig> myManCfg;
    QString myPfad;
    int32_t myReduktion = 0;
    int m_firstContactTimeoutMs = serverObjekt::kFetchTimeoutMs;
    bool m_answered = false;
};

class ConfigurePool {
  public:
    static constexpr int kDefaultWorkers = 8;
    static constexpr int kDefaultQueue = 64;
    // A device that never answered gets this long to accept the connection and start its answer,
    // instead of the full fetch time-out: a camera on the local network answers within milliseconds.
    static constexpr int kFirstContactTimeoutMs = 3000;
    // Devices whose answering is remembered; the least recently seen is forgotten beyond this.
    static constexpr int kMaxRememberedDevices = 1024;
    using Runner = std::function<void(configureThread&)>;

    // `runner` does the work (default: Execute) and reports through noteDeviceAnswered(); tests
    // replace it to observe what would be built.
    explicit ConfigurePool(int maxWorkers = kDefaultWorkers, int maxQueued = kDefaultQueue,
                           Runner runner = {});
    // Ends the work in progress (its device fetches are cut short) and waits for it; queued work is
    // dropped.
    ~ConfigurePool();
    ConfigurePool(const ConfigurePool&) = delete;
    ConfigurePool& operator=(const ConfigurePool&) = delete;

    // Queues the work: in place of waiting work for the same device, or behind the other waiting
    // work of its kind (refresh of a known device, or first contact). False when the queue is full
    // and the work was dropped; a refresh then takes the place of the newest first contact.
    bool submit(std::unique_ptr<configureThread> work);
    int running() const;
    int queued() const;
    int workerCount() const;
    uint64_t dropped() const;
    uint64_t started() const;
    // Pieces of waiting work replaced by newer work for the same device.
    uint64_t coalesced() const;
    // Blocks until no work is queued or running (tests).
    void waitIdle();

  private:
    void workerLoop();
    bool isKnown(const QString& key) const;
    void remember(const QString& key, bool answered);

    const int m_maxWorkers;
    const int m_maxQueued;
    Runner m_runner;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_idleCv;
    std::deque<std::unique_ptr<configureThread>> m_refresh;  // known devices
    std::deque<std::unique_ptr<configureThread>> m_first;    // devices that never answered
    struct Device {
        bool answered = false;
        uint64_t lastSeen = 0;
    };
    QHash<QString, Device> m_devices;
    uint64_t m_seenCounter = 0;
    std::vector<std::thread> m_workers;
    int m_running = 0;
    int m_idleWorkers = 0;
    bool m_stop = false;
    uint64_t m_dropped = 0;
    uint64_t m_started = 0;
    uint64_t m_coalesced = 0;
};

}  // namespace portvue
