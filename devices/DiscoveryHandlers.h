#pragma once
// The device-discovery side of the listener: what happens with PCEdit replies, "IPREPLY" text
// replies, the relay server's device names and multicast DNS answers. Each accepted answer becomes
// one piece of configure work (a serverObjekt built and posted to the main window); the per-address
// hold-off keeps a device that answers every query from being processed more than once per period.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "devices/MDNSMessage.h"
#include "devices/Paket.h"
#include "devices/configureThread.h"
#include "discovery/suchThread.h"

namespace portvue {

class TMIdDNSResolver;

constexpr uint32_t kHoldOffPcEditMs = 5000;
constexpr uint32_t kHoldOffNamesMs = 10000;  // relay device names and multicast DNS answers

// The service types asked for by multicast DNS.
QStringList multicastServiceTypes();

struct MdnsOptions {
    QString group = QStringLiteral("224.0.0.251");
    uint16_t port = 5353;
};

class DeviceDiscovery : public DiscoveryHooks {
  public:
    // `holdOff` is the listener's table (it outlives this object); `useServer` says whether relay mode
    // is on; `pool` runs the configure work.
    DeviceDiscovery(QPointer<QObject> winHandle, HoldOffTable& holdOff, std::function<bool()> useServer,
                    std::shared_ptr<ConfigurePool> pool, MdnsOptions mdns = {});
    ~DeviceDiscovery() override;

    void listenerStarted(suchThread&) override;
    void listenerStopping(suchThread&) override;

    void UDPEmpfaengerRead(const QByteArray& data, const QString& sender) override;
    void UDPEmpfaengerReadVarnek(const QByteArray& data, const QString& sender) override;
    void ReadMobotix(const QByteArray& data, const QString& sender) override;
    void ReadAxis(const QByteArray& data, const QString& sender) override;
    void ReadVarnek(const QByteArray& data, const QString& sender) override;
    void ReadHik(const QByteArray& data, const QString& sender) override;
    void ReadViper(const QByteArray& data, const QString& sender) override;
    void startMulticastQueries(suchThread&) override;
    void startManualConfigureThreads(suchThread&) override;

    // GUI thread: one parsed multicast DNS answer (null for a query or an unusable message).
    void DNSResultRead(TMIdDNSResolver* resolver, const TMQueryResult* result);

    ConfigurePool& pool() { return *m_pool; }
    TMIdDNSResolver* resolver() const;

  private:
    void readName(const QByteArray& data, const QString& sender, const char (&geraet)[6]);
    void submit(std::unique_ptr<configureThread> work);

    QPointer<QObject> m_winHandle;
    HoldOffTable& m_holdOff;
    std::function<bool()> m_useServer;
    std::shared_ptr<ConfigurePool> m_pool;
    MdnsOptions m_mdns;
    mutable std::mutex m_resolverMutex;
    std::unique_ptr<TMIdDNSResolver> m_resolver;
};

// Plugs the device discovery into `listener` (before it starts): answers become configure work whose
// objects are posted to `winHandle`; relay mode is read from the process-wide configuration.
void installDeviceDiscovery(suchThread& listener, QPointer<QObject> winHandle);

}  // namespace portvue
