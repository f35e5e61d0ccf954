#pragma once
// suchThread: the application's ear on the network. One long-lived worker thread that owns the
// receivers for door stations, video servers and cameras (direct mode) or the connection to a relay
// server (relay mode), keeps the live tables of devices and door stations, sends the periodic
// discovery queries, and posts everything it learns to the main window.
//
// The device-discovery side (discovery replies, multicast DNS, configure threads for manual cameras)
// plugs in through DiscoveryHooks; the listener itself handles the event telegrams.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "appmsg/AppEvent.h"
#include "appmsg/AppPayloads.h"
#include "discovery/LiveTables.h"
#include "discovery/Telegrams.h"
#include "net/LocalAddresses.h"
#include "net/NetPorts.h"
#include "net/TcpClient.h"
#include "net/UdpReceiver.h"
#include "net/UdpSender.h"
#include "platform/SortedStringList.h"

namespace portvue {

class suchThread;
class tcpClientThread;

// The relay settings, read from the configuration at every use.
struct RelaySettings {
    bool useServer = false;
    QString serverIP;
    int serverPort = 0;
};
using RelaySettingsProvider = std::function<RelaySettings()>;
// Reads useServer/serverIP/serverPort of the process-wide configuration (direct mode when none).
RelaySettingsProvider configRelaySettings();

// Where the device-discovery side plugs in. Every method has a harmless default so the listener runs
// (and hears door stations) without it. Handlers run on receive threads or the relay reader and must
// return quickly.
class DiscoveryHooks {
  public:
    virtual ~DiscoveryHooks() = default;

    // Thread body start and end (on the listener thread): create and free the multicast DNS resolver.
    virtual void listenerStarted(suchThread&) {}
    virtual void listenerStopping(suchThread&) {}

    // Discovery replies: PCEdit replies (ports 4000/4005, relay "CAM"), text replies (port 9999, relay
    // "A90"), and the relay server's own device-name search results.
    virtual void UDPEmpfaengerRead(const QByteArray& data, const QString& sender) {}
    virtual void UDPEmpfaengerReadVarnek(const QByteArray& data, const QString& sender) {}
    virtual void ReadMobotix(const QByteArray& data, const QString& sender) {}
    virtual void ReadAxis(const QByteArray& data, const QString& sender) {}
    virtual void ReadVarnek(const QByteArray& data, const QString& sender) {}
    virtual void ReadHik(const QByteArray& data, const QString& sender) {}
    // A Viper camera the relay server found by multicast DNS (relay "VIP").
    virtual void ReadViper(const QByteArray& data, const QString& sender) {}

    // The slow step: multicast DNS queries (direct mode only) and one configure thread per manual
    // camera (both modes).
    virtual void startMulticastQueries(suchThread&) {}
    virtual void startManualConfigureThreads(suchThread&) {}
};

// Endpoints and timings. Defaults are the values of the real installation; tests use free ports on
// 127.0.0.1 and short intervals.
struct ListenerOptions {
    QString bindAddress = QString::fromLatin1(net::kAnyAddress);
    uint16_t portPcEditReply = net::kPortPcEditReply;
    uint16_t portPcEditReplyAlt = net::kPortPcEditReplyAlt;
    uint16_t portStateChange = net::kPortStateChange;
    uint16_t portIpReply = net::kPortIpReply;
    uint16_t portDoorStation = net::kPortDoorStation;

    QString broadcastAddress = QString::fromLatin1(net::kBroadcastAddress);
    uint16_t queryPortPcEdit = net::kPortPcEditReply;
    uint16_t queryPortPcEditAlt = net::kPortPcEditReplyAlt;
    uint16_t queryPortIpQuery = net::kPortIpQuery;
    // The local addresses to broadcast from; nothing means every local IPv4 address.
    std::optional<QList<net::LocalIPv4>> senderAddresses;

    int startupDelayMs = 5000;
    int passIntervalMs = 200;
    int activateRetryMs = 1000;
    int inactiveSleepMs = 100;
    int relayConnectTimeoutMs = net::TcpClient::kDefaultConnectTimeoutMs;
    int relayReadTimeoutMs = 11000;
    int maxDatagramSize = net::kUdpReceiveBufferSize;
    int kernelReceiveBufferBytes = 0;  // 0: the system default
};

class suchThread : public QThread {
    Q_OBJECT
  public:
    // More door stations than an installation has; a peer inventing addresses cannot grow the table
    // beyond it (further stations are still reported, only not kept).
    static constexpr int kMaxStations = 1024;
    static constexpr int kPassesPerPeriodicStep = 20;

    suchThread(QPointer<QObject> winHandle, RelaySettingsProvider settings = configRelaySettings(),
               ListenerOptions options = {});
    // Stops the thread if it runs, releases the sockets, the relay reader, the monitors and all table
    // entries.
    ~suchThread() override;

    // Before start().
    void setDiscoveryHooks(std::shared_ptr<DiscoveryHooks> hooks) { m_hooks = std::move(hooks); }
    DiscoveryHooks* discoveryHooks() const { return m_hooks.get(); }

    // Ends the thread body soon (wakes its sleeps, cuts short a relay connection attempt); follow
    // with wait().
    void stop();

    // The relay setting changed: the listener tears its sockets down at the start of its next pass and
    // sets up those of the new mode. Safe from any thread.
    void cfgUseServer();

    // ---- socket set-up (listener thread; public for tests) ----
    bool activateIP();
    void deactivateIP();
    void fillBroadcastIPList();
    bool ipActivated() const { return m_ipActivated.load(); }
    int activationAttempts() const { return m_activationAttempts.load(); }
    // Datagrams the current receivers have handled so far (diagnostics and benchmarks; call it from
    // the thread that sets the sockets up, or while that thread does not change them).
    uint64_t receivedDatagrams() const;
    int broadcastSenderCount() const;
    QStringList broadcastSenderAddresses() const;

    // ---- steps of a pass (listener thread; public for tests) ----
    void ageTables();
    void periodicStep();
    void slowStep();

    // ---- receive handlers (any receive thread or the relay reader) ----
    // True when the telegram was dropped. A dropped telegram costs no more than its checks: the
    // receive thread never pauses, so a stream of junk cannot hold back a ring queued behind it.
    bool UDPEmpfaengerReadTel(const QByteArray& data, const QString& sender);
    bool UDPEmpfaengerRead2(const QByteArray& data, const QString& sender);
    bool checkSequence(int number, const QString& sender) {
        return sequenceList.checkSequence(number, sender);
    }
    // One relay line (Base64, without LF): decoded and handed to the handler of its kind.
    // False when the line was ignored.
    bool handleRelayLine(const QByteArray& line);
    void dispatchRelayFrame(const telegram::RelayFrame& frame);

    // ---- tables ----
    // Guards servers and axisThreads. Take it for as long as entries are used.
    std::mutex kritischerAbschnitt;
    OwningSortedList<LiveServerEntry> servers{Duplicates::Ignore};
    OwningSortedList<LiveMonitor> axisThreads{Duplicates::Ignore};
    // Guards telefone.
    std::mutex kritischerAbschnittTelefon;
    OwningSortedList<telefonObjekt> telefone{Duplicates::Ignore};
    // Each with a lock of its own.
    SequenceTable sequenceList;
    HoldOffTable gefundeneIPs;

    // Copies of the live door stations, taken under their lock.
    QList<telefonObjekt> telefonCopies();

    QPointer<QObject> winHandle() const { return m_winHandle; }
    net::TcpClient& TCPEmpfaenger() { return m_tcp; }
    const ListenerOptions& options() const { return m_options; }
    RelaySettings relaySettings() const { return m_settings ? m_settings() : RelaySettings{}; }
    bool relayReaderRunning() const;

    const QByteArray puffer;   // the PCEdit query
    const QByteArray puffer2;  // "IPQUERY,0"

    // The UDP port that kept the receivers from being set up at the last attempt; 0 when they run
    // (or in relay mode).
    int blockedPort() const { return m_blockedPort.load(); }

  signals:
    // Emitted on the listener thread when the receivers cannot be set up because `port` is unusable
    // (usually held by another program, named in `holder` where it can be seen), and with port 0 once
    // they run again. The listener keeps retrying meanwhile; nobody hears door stations until then.
    void portProblemChanged(int port, const QString& holder);

  protected:
    void run() override;

  private:
    // Sleeps up to `ms`; returns early (false) when the thread is to stop.
    bool sleepFor(int ms);
    bool stopping() const { return isInterruptionRequested() || m_stop.load(); }
    void stopRelayReader();
    void clearSenders();
    void postTcpState(int state);

    QPointer<QObject> m_winHandle;
    RelaySettingsProvider m_settings;
    ListenerOptions m_options;
    std::shared_ptr<DiscoveryHooks> m_hooks;

    net::TcpClient m_tcp;
    // Guards the pointer to the relay reader and the sender list against readers on other threads;
    // only the listener thread changes them.
    mutable std::mutex m_stateMutex;
    std::unique_ptr<tcpClientThread> m_relayReader;

    std::unique_ptr<net::UdpReceiver> UDPEmpfaenger;        // PCEdit replies
    std::unique_ptr<net::UdpReceiver> UDPEmpfaenger1;       // PCEdit replies, second port
    std::unique_ptr<net::UdpReceiver> UDPEmpfaenger2;       // state changes
    std::unique_ptr<net::UdpReceiver> UDPEmpfaengerVarnek;  // text replies
    std::unique_ptr<net::UdpReceiver> UDPEmpfaengerTel;     // door stations
    std::vector<std::pair<QString, std::unique_ptr<net::UdpSender>>> m_senders;  // UDPSenderList

    std::atomic<bool> m_ipActivated{false};
    std::atomic<bool> m_reconfigure{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_activationAttempts{0};
    std::atomic<int> m_blockedPort{0};
    int m_reportedBlockedPort = 0;
    // Tells the owner when the blocked port changed since the last report.
    void reportPortProblem();
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCv;
    int m_pass = 0;
    int m_slow = 0;
};

}  // namespace portvue
