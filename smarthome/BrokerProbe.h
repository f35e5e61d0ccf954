#pragma once
// "Test connection": one connection attempt to a broker with the settings as they are typed, on a
// thread of its own, answered once: connected (and disconnected again at once), or why not. Nothing is
// published or subscribed. The answer comes on the thread that created the probe (through its Qt event
// loop); destroying the probe before the answer cancels it without waiting for the broker.

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "smarthome/MqttClient.h"

namespace portvue::smarthome {

struct TProbeResult {
    enum Kind {
        Connected,
        Refused,      // the broker refused the login (user name, password, client id)
        Unreachable,  // nothing answers at that address and port
        TlsFailed,    // the TLS handshake failed
        Timeout,      // no answer in time
        BadSettings,  // the settings cannot be used (no host, a missing file)
    } kind = Timeout;
    QString detail;  // libmosquitto's or the broker's words; never the password
};

// One blocking attempt; for the probe's thread and for tests. `cancel` ends it early (as Timeout).
TProbeResult probeBroker(const TBrokerSettings& settings, int timeoutMs,
                         const std::atomic<bool>* cancel = nullptr);

class TBrokerProbe : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTimeoutMs = 8000;

    explicit TBrokerProbe(QObject* parent = nullptr);
    ~TBrokerProbe() override;

    // Starts an attempt; false while one runs.
    bool start(const TBrokerSettings& settings, int timeoutMs = kTimeoutMs);
    bool busy() const { return m_busy; }

  signals:
    void finished(const portvue::smarthome::TProbeResult& result);

  private:
    void join();

    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_busy = false;
};

}  // namespace portvue::smarthome

Q_DECLARE_METATYPE(portvue::smarthome::TProbeResult)
