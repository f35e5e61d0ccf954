/*
 * Runs the listener thread behind device discovery. After a startup delay it either binds five UDP
 * receivers or uses a relay TCP server, then loops: age out stale camera servers and stations,
 * broadcast discovery queries, start slower hook tasks, and sleep. Door-station and state-change
 * telegrams, whether they come from UDP or from relay lines, go through one pair of handlers that
 * check sequence numbers and post application messages to m_winHandle. Camera tables are guarded
 * by kritischerAbschnitt, stations by kritischerAbschnittTelefon, and senders and the relay reader
 * by m_stateMutex. stop() and cfgUseServer() may be called from other threads and only set flags
 * and wake the sleep; the thread body does all teardown and rebuilding.
 */
#include "discovery/suchThread.h"

#include <QLoggingCategory>
#include <memory>
#include <vector>

#include "config/cfgUnit.h"
#include "discovery/ProcessFlags.h"
#include "discovery/tcpClientThread.h"
#include "discovery/telefonKonfig.h"
#include "net/PortHolder.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

namespace portvue {

using telegram::RelayKind;

// The returned function reads the configuration on each call, so changed relay settings take
// effect at the next pass; without a video configuration, the RelaySettings defaults are used.
RelaySettingsProvider configRelaySettings() {
    return [] {
        RelaySettings s;
        if (TVideoConfig* cfg = videoConfig()) {
            s.useServer = cfg->useServer();
            s.serverIP = cfg->serverIP();
            s.serverPort = cfg->serverPort();
        }
        return s;
    };
}

suchThread::suchThread(QPointer<QObject> winHandle, RelaySettingsProvider settings, ListenerOptions options)
    : puffer(telegram::pcEditQuery()),
      puffer2(telegram::ipQuery()),
      m_winHandle(std::move(winHandle)),
      m_settings(std::move(settings)),
      m_options(std::move(options)) {
    // The read timeout is set once here; connectToHost later reuses the same client.
    m_tcp.setReadTimeout(m_options.relayReadTimeoutMs);
    setObjectName(QStringLiteral("serverSucher"));
    // Clearing the process-wide flag means a dialog state left from an earlier listener does not
    // make new servers fetch previews.
    configDialogOpen = false;
}

suchThread::~suchThread() {
    // stop() and wait() come first so that the thread body has finished before the sockets and
    // tables it uses are freed.
    stop();
    wait();
    // Normally the thread body has done this already; a listener that never ran has not.
    deactivateIP();
    stopRelayReader();
    std::vector<std::unique_ptr<LiveMonitor>> monitors;
    {
        std::lock_guard lock(kritischerAbschnitt);
        // Every monitor is asked to stop first, then all are freed (which waits for each) once the
        // lock is released.
        axisThreads.forEach([](const QString&, LiveMonitor* m) { m->requestStop(); });
        while (axisThreads.count() > 0) monitors.push_back(axisThreads.takeAt(0));
        // Servers are cleared under the same lock that ageTables uses.
        servers.clear();
    }
    monitors.clear();
    {
        std::lock_guard lock(kritischerAbschnittTelefon);
        telefone.clear();
    }
    gefundeneIPs.clear();
    // These tables lock themselves, so no listener lock is needed here.
    sequenceList.clear();
}

void suchThread::stop() {
    m_stop = true;
    requestInterruption();
    // Cuts short a relay connection attempt (and ends the relay connection, which is going anyway).
    // The abort stays in force, so an attempt the thread is just about to start is refused too.
    m_tcp.abort();
    // Notifying under the sleep mutex means a sleeper that has just checked stopping() cannot miss
    // the wake-up, because it checks the flag under the same mutex before waiting.
    std::lock_guard lock(m_sleepMutex);
    m_sleepCv.notify_all();
}

void suchThread::cfgUseServer() {
    // Only a flag is set here; run() performs the switch on its own thread, and sleepFor ends
    // early once it sees the flag.
    m_reconfigure = true;
    std::lock_guard lock(m_sleepMutex);
    m_sleepCv.notify_all();
}

bool suchThread::sleepFor(int ms) {
    // stop() and cfgUseServer() wake the sleep at once; a bare requestInterruption() (which cannot
    // notify) is noticed within one slice.
    constexpr auto kSlice = std::chrono::milliseconds(50);
    // Negative durations are treated as zero. A 120 ms sleep waits in slices of 50, 50 and 20 ms
    // unless a flag ends it sooner.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, ms));
    std::unique_lock lock(m_sleepMutex);
    while (!stopping() && !m_reconfigure.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        m_sleepCv.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kSlice, deadline - now));
    }
    // The result is false only for a stop; a reconfigure request also ends the sleep but returns
    // true.
    return !stopping();
}

uint64_t suchThread::receivedDatagrams() const {
    uint64_t n = 0;
    for (const auto* r :
         {&UDPEmpfaenger, &UDPEmpfaenger1, &UDPEmpfaenger2, &UDPEmpfaengerVarnek, &UDPEmpfaengerTel})
        if (*r) n += (*r)->handledCount();
    return n;
}

bool suchThread::relayReaderRunning() const {
    std::lock_guard lock(m_stateMutex);
    return m_relayReader && m_relayReader->isRunning();
}

int suchThread::broadcastSenderCount() const {
    std::lock_guard lock(m_stateMutex);
    return int(m_senders.size());
}

QStringList suchThread::broadcastSenderAddresses() const {
    std::lock_guard lock(m_stateMutex);
    QStringList list;
    for (const auto& [address, sender] : m_senders) list << address;
    return list;
}
// Copies are made under the station lock so that callers get snapshots independent of later
// changes; null entries are skipped.
QList<telefonObjekt> suchThread::telefonCopies() {
    QList<telefonObjekt> copies;
    std::lock_guard lock(kritischerAbschnittTelefon);
    telefone.forEach([&](const QString&, telefonObjekt* t) {
        if (t) copies.append(*t);
    });
    return copies;
}

// ---- sockets -------------------------------------------------------------------------------------

void suchThread::fillBroadcastIPList() {
    // Any earlier senders are closed first, so calling this again rebuilds the list instead of
    // adding to it.
    clearSenders();
    const QList<net::LocalIPv4> addresses =
        m_options.senderAddresses ? *m_options.senderAddresses : net::localIPv4Addresses();
    // Where the environment limits the interfaces, every sender is pinned to its interface so a
    // broadcast cannot take the default route out of the machine.
    const bool pin = net::allowedInterfaces().has_value();
    for (const net::LocalIPv4& local : addresses) {
        auto sender = std::make_unique<net::UdpSender>();
        const QString address = local.address.trimmed();
        // An address whose sender cannot be opened is skipped, and the remaining addresses still
        // get senders.
        if (!sender->open(address, 0, true, pin ? local.interfaceName : QString())) {
            qCDebug(lcListener) << "no broadcast sender for" << address << sender->errorString();
            continue;
        }
        // The lock is held only for the insertion, so broadcastSenderCount and
        // broadcastSenderAddresses never see a half-added entry.
        std::lock_guard lock(m_stateMutex);
        m_senders.emplace_back(address, std::move(sender));
    }
}

bool suchThread::activateIP() {
    // The attempt is counted, and the port that blocked it published, once its outcome is known: one
    // who sees the count go up also sees that attempt's blocked port, never a value from in between.
    int blocked = 0;
    // The destructor runs on every return path below, so each attempt is counted exactly once,
    // with the blocked port it ended with.
    struct Publish {
        suchThread& self;
        int& blocked;
        ~Publish() {
            self.m_blockedPort = blocked;
            self.m_activationAttempts.fetch_add(1);
        }
    } publish{*this, blocked};
    const RelaySettings s = relaySettings();
    // Receivers are created anew in both modes; in relay mode they are never bound or started.
    UDPEmpfaenger = std::make_unique<net::UdpReceiver>();
    UDPEmpfaenger1 = std::make_unique<net::UdpReceiver>();
    UDPEmpfaenger2 = std::make_unique<net::UdpReceiver>();
    UDPEmpfaengerVarnek = std::make_unique<net::UdpReceiver>();
    UDPEmpfaengerTel = std::make_unique<net::UdpReceiver>();
    if (s.useServer) {
        m_tcp.setHost(s.serverIP);
        m_tcp.setPort(uint16_t(s.serverPort));
        // Relay mode counts as active at once; the connection itself is made later by
        // periodicStep.
        m_ipActivated = true;
        qCInfo(lcListener) << "listening through the relay server" << s.serverIP << s.serverPort;
        return true;
    }
    fillBroadcastIPList();
    const ListenerOptions& o = m_options;
    // Adapts a DiscoveryHooks member function into a receive callback. Datagrams are dropped while
    // no hooks are set.
    auto discovery = [this](void (DiscoveryHooks::*handler)(const QByteArray&, const QString&)) {
        return [this, handler](const net::Datagram& d) {
            if (m_hooks) ((*m_hooks).*handler)(d.data, d.senderAddress);
            return std::chrono::milliseconds(0);
        };
    };
    const auto bind = [&](net::UdpReceiver& r, uint16_t port) {
        if (r.bind(o.bindAddress, port, o.maxDatagramSize, o.kernelReceiveBufferBytes)) return true;
        qCDebug(lcListener) << "cannot bind port" << port << r.errorString();
        // The && chain stops at the first failure, so `blocked` names exactly the port that
        // failed.
        blocked = port;
        return false;
    };
    // All five are bound before any of them hands a datagram to a handler: a set-up that fails on the
    // last port (say, one held by another program) then has received nothing on the others either.
    if (!(bind(*UDPEmpfaenger1, o.portPcEditReplyAlt) && bind(*UDPEmpfaenger2, o.portStateChange) &&
          bind(*UDPEmpfaenger, o.portPcEditReply) && bind(*UDPEmpfaengerVarnek, o.portIpReply) &&
          bind(*UDPEmpfaengerTel, o.portDoorStation)))
        return false;
    const bool ok = UDPEmpfaenger1->start(discovery(&DiscoveryHooks::UDPEmpfaengerRead)) &&
                    UDPEmpfaenger2->start([this](const net::Datagram& d) {
                        UDPEmpfaengerRead2(d.data, d.senderAddress);
                        return std::chrono::milliseconds(0);
                    }) &&
                    UDPEmpfaenger->start(discovery(&DiscoveryHooks::UDPEmpfaengerRead)) &&
                    UDPEmpfaengerVarnek->start(discovery(&DiscoveryHooks::UDPEmpfaengerReadVarnek)) &&
                    UDPEmpfaengerTel->start([this](const net::Datagram& d) {
                        UDPEmpfaengerReadTel(d.data, d.senderAddress);
                        return std::chrono::milliseconds(0);
                    });
    // On failure run() calls deactivateIP, which stops any receivers already started.
    if (!ok) return false;
    m_ipActivated = true;
    qCInfo(lcListener) << "listening for door stations on UDP port" << o.portDoorStation;
    return true;
}

void suchThread::reportPortProblem() {
    // While listening, 0 is reported, which clears an earlier problem.
    const int port = m_ipActivated.load() ? 0 : m_blockedPort.load();
    // A signal is emitted only on change: port 8112 blocked on two attempts gives one signal, and
    // the later success gives one more, with 0.
    if (port == m_reportedBlockedPort) return;
    m_reportedBlockedPort = port;
    QString holder;
    if (port != 0) {
        holder = net::describePortHolders(net::udpPortHolders(uint16_t(port)));
        // The processes holding the port are looked up only when there is a problem to report.
        qCWarning(lcListener) << "UDP port" << port << "is not available" << holder << "- retrying";
    }
    emit portProblemChanged(port, holder);
}

void suchThread::deactivateIP() {
    // The flag is cleared first, so run() treats the listener as inactive while it is being torn
    // down.
    m_ipActivated = false;
    clearSenders();
    for (auto* r :
         {&UDPEmpfaenger, &UDPEmpfaenger1, &UDPEmpfaenger2, &UDPEmpfaengerVarnek, &UDPEmpfaengerTel})
        if (*r) (*r)->deactivate();
    m_tcp.disconnect();
    UDPEmpfaenger.reset();
    UDPEmpfaenger1.reset();
    UDPEmpfaenger2.reset();
    UDPEmpfaengerVarnek.reset();
    UDPEmpfaengerTel.reset();
}

void suchThread::clearSenders() {
    std::lock_guard lock(m_stateMutex);
    // Senders are closed in reverse order of opening.
    for (auto it = m_senders.rbegin(); it != m_senders.rend(); ++it) it->second->close();
    m_senders.clear();
}

void suchThread::stopRelayReader() {
    std::unique_ptr<tcpClientThread> reader;
    {
        std::lock_guard lock(m_stateMutex);
        // The reader is taken out under the lock, but the wait happens after the lock is released,
        // so callers of relayReaderRunning are not blocked for the whole wait.
        reader = std::move(m_relayReader);
    }
    if (!reader) return;
    // The reader may be blocked in a read: ending the connection wakes it at once.
    m_tcp.disconnect();
    reader->requestInterruption();
    reader->wait();
}

// ---- the thread body -----------------------------------------------------------------------------

void suchThread::run() {
    // A stop during the startup delay ends the thread before any hook is told that the listener
    // started.
    if (!sleepFor(m_options.startupDelayMs)) {
        deactivateIP();
        return;
    }
    if (m_hooks) m_hooks->listenerStarted(*this);
    while (!stopping() && !m_ipActivated.load()) {
        // The flag is cleared before each attempt, so a request left over from before does not cut
        // every retry sleep short.
        m_reconfigure = false;
        if (!activateIP()) deactivateIP();
        reportPortProblem();
        if (!m_ipActivated.load()) sleepFor(m_options.activateRetryMs);
    }
    m_pass = 0;
    m_slow = 0;
    for (;;) {
        if (stopping()) {
            // Hooks are told before the sockets go away, and the relay reader is collected before
            // the thread ends.
            if (m_hooks) m_hooks->listenerStopping(*this);
            deactivateIP();
            stopRelayReader();
            m_tcp.disconnect();
            return;
        }
        // A mode switch is carried out here, on this thread, never under a broadcast in progress.
        if (m_reconfigure.exchange(false)) deactivateIP();
        // After a failed activation, the shorter or longer inactive sleep comes before the regular
        // pass sleep.
        if (!m_ipActivated.load()) {
            if (!activateIP()) deactivateIP();
            reportPortProblem();
            sleepFor(m_options.inactiveSleepMs);
        }
        if (m_ipActivated.load()) {
            ageTables();
            // periodicStep runs every kPassesPerPeriodicStep-th pass, and slowStep runs on every
            // second of those.
            if (m_pass == 0) {
                periodicStep();
                if (m_slow == 0) slowStep();
                m_slow = (m_slow + 1) % 2;
            }
        }
        sleepFor(m_options.passIntervalMs);
        m_pass = (m_pass + 1) % kPassesPerPeriodicStep;
    }
}

void suchThread::ageTables() {
    const uint32_t now = Clock::ticks();
    int removedServers = 0;
    // Monitors of aged-out cameras are freed after the lock is released: freeing one waits for its
    // thread, and neither this thread nor the GUI may wait for that under the table lock.
    std::vector<std::unique_ptr<LiveMonitor>> stoppedMonitors;
    {
        std::lock_guard lock(kritischerAbschnitt);
        // Walking backwards keeps the indices of unvisited entries valid across removeAt; null
        // entries are removed as well.
        for (int i = servers.count() - 1; i >= 0; --i) {
            LiveServerEntry* entry = servers.at(i);
            if (entry && !entryExpired(now, entry->timing())) continue;
            if (entry) {
                const TVideoServerType t = entry->serverTyp();
                // Only these camera types have a monitor, which is found by the camera's address.
                if (t == AxisCam || t == VarnekCam1000duro || t == ViperCam) {
                    const int m = axisThreads.indexOf(entry->adresse());
                    if (m >= 0) {
                        if (LiveMonitor* monitor = axisThreads.at(m)) monitor->requestStop();
                        stoppedMonitors.push_back(axisThreads.takeAt(m));
                    }
                }
            }
            servers.removeAt(i);
            ++removedServers;
        }
    }
    stoppedMonitors.clear();
    // One update message is posted per removed server, after the lock is released.
    for (int i = 0; i < removedServers; ++i) postAppMessage(m_winHandle, AppMessage::WMUPDATEEVENT);

    int removedStations = 0;
    {
        std::lock_guard lock(kritischerAbschnittTelefon);
        for (int i = telefone.count() - 1; i >= 0; --i) {
            telefonObjekt* t = telefone.at(i);
            // The same rule applies to stations: an entry is removed when it is null, older than
            // the maximum age, or stamped in the future.
            if (t && !entryExpired(now, t->timing())) continue;
            telefone.removeAt(i);
            ++removedStations;
        }
    }
    for (int i = 0; i < removedStations; ++i) postAppMessage(m_winHandle, AppMessage::WMTELUPDATEEVENT);
}

void suchThread::postTcpState(int state) {
    postAppMessage(m_winHandle, AppMessage::WMTCPUPDATEEVENT, state);
}

void suchThread::periodicStep() {
    const RelaySettings s = relaySettings();
    if (s.useServer) {
        // When the settings change while connected, the connection is only dropped here; the next
        // periodic pass finds it closed and connects with the new host and port.
        if (m_tcp.isConnected() && (m_tcp.host() != s.serverIP || m_tcp.port() != s.serverPort)) {
            qCDebug(lcListener) << "relay settings changed; disconnecting";
            stopRelayReader();
        } else if (!m_tcp.isConnected()) {
            // A reader whose connection dropped has ended by itself; collect it first.
            stopRelayReader();
            m_tcp.setHost(s.serverIP);
            m_tcp.setPort(uint16_t(s.serverPort));
            // This blocks for up to the connect timeout; stop() aborts the attempt, which ends the
            // wait early.
            const auto status = m_tcp.connectToHost(m_options.relayConnectTimeoutMs);
            if (status == net::TcpClient::Status::Ok) {
                std::lock_guard lock(m_stateMutex);
                m_relayReader = std::make_unique<tcpClientThread>(*this);
                m_relayReader->start();
            } else {
                qCDebug(lcListener) << "relay" << s.serverIP << s.serverPort
                                    << net::TcpClient::statusName(status);
            }
        }
        // The relay state is posted on every periodic pass, so the window follows reconnects.
        postTcpState(m_tcp.isConnected() ? tcpConnected : tcpNotConnected);
        return;
    }
    // In broadcast mode a relay reader left from relay mode is collected.
    stopRelayReader();
    postTcpState(tcpNotUsed);
    const ListenerOptions& o = m_options;
    for (auto& [address, sender] : m_senders) {
        // A stop or a mode switch ends the round between senders; queries that were not sent
        // simply wait for the next round.
        if (stopping() || m_reconfigure.load()) break;
        sender->sendTo(puffer, o.broadcastAddress, o.queryPortPcEdit);
        // Each sender sends the PCEdit query to both ports and then the IP query, with 1 ms
        // between datagrams.
        QThread::msleep(1);
        sender->sendTo(puffer, o.broadcastAddress, o.queryPortPcEditAlt);
        QThread::msleep(1);
        sender->sendTo(puffer2, o.broadcastAddress, o.queryPortIpQuery);
        QThread::msleep(1);
    }
}

void suchThread::slowStep() {
    if (!m_hooks) return;
    // Multicast queries are started only in broadcast mode; the manual-configure threads start in
    // either mode.
    if (!relaySettings().useServer) m_hooks->startMulticastQueries(*this);
    m_hooks->startManualConfigureThreads(*this);
}

// ---- receive handlers ----------------------------------------------------------------------------

bool suchThread::UDPEmpfaengerReadTel(const QByteArray& data, const QString& sender) {
    const qsizetype n = data.size();
    if ((n != telegram::kDoorTelegramShort && n != telegram::kDoorTelegramLong) ||
        sender == QLatin1String(net::kAnyAddress))
        return true;
    const auto t = telegram::parseDoorStationTelegram(data);
    if (!t) return true;
    // The sequence is recorded even when the code turns out to produce no report, so a repeated
    // configuration answer is dropped as well.
    if (!checkSequence(t->sequence, sender)) return true;

    if (const auto report = telegram::interpretDoorStationTelegram(*t)) {
        auto fresh = std::make_unique<telefonObjekt>();
        fresh->statusnummer = report->code;
        fresh->setAdresse(sender);
        fresh->setStatus(report->status);
        fresh->setTyp(report->typ);
        fresh->setNummer(report->nummer);
        fresh->setName(report->name);
        fresh->setPacket(report->packet);

        auto copy = std::make_unique<telefonObjekt>();
        {
            std::lock_guard lock(kritischerAbschnittTelefon);
            const int i = telefone.indexOf(sender);
            if (telefonObjekt* stored = telefone.at(i)) {
                stored->statusnummer = fresh->statusnummer;
                stored->setPacket(fresh->packet());
                // The stored station takes the fresh object's timing, which is what ageTables
                // measures, so a station that keeps sending stays in the table.
                stored->setTiming(fresh->timing());
                stored->setStatus(fresh->status());
                stored->setNummer(fresh->nummer());
                if (fresh->status() == NameSt) stored->setName(fresh->name());
                if (fresh->status() == TelTyp) {
                    stored->setTyp(fresh->typ());
                    // A type report only updates the type; both the stored station and the posted
                    // copy then show Idle.
                    stored->setStatus(Idle);
                    fresh->setStatus(Idle);
                }
                copy->Assign(*fresh);
            } else {
                if (i >= 0) telefone.removeAt(i);
                // The copy is taken while the lock still protects the stored object.
                copy->Assign(*fresh);
                // Beyond kMaxStations a new station is not stored, but its copy is still posted.
                if (telefone.count() < kMaxStations) telefone.add(sender, std::move(fresh));
            }
        }
        postAppMessage(m_winHandle, AppMessage::WMTELUPDATEEVENT, std::move(copy));
    }

    if (telegram::isConfigurationAnswer(t->code)) {
        // Codes 0x1E and 0x32 reach the configuration object with the whole raw telegram, even
        // though 0x32 produces no report.
        if (auto konfig = telefonKonfig::current()) konfig->checkPacket(t->raw);
    }
    return false;
}

bool suchThread::UDPEmpfaengerRead2(const QByteArray& data, const QString& sender) {
    if (data.size() != telegram::kStateTelegramLength || sender == QLatin1String(net::kAnyAddress))
        return true;
    const auto t = telegram::parseStateChangeTelegram(data);
    if (!t) return true;
    if (!checkSequence(t->sequence, sender)) return true;
    // The sequence is recorded before the command is checked, so a repeated unknown command is
    // also dropped.
    if (!telegram::isKnownStateCommand(t->command)) return true;
    auto change = std::make_unique<stateChangeObjekt>();
    change->setAdresse(sender);
    change->setPort(QStringLiteral("80"));
    change->setStatus1(t->input1);
    change->setStatus2(t->input2);
    postAppMessage(m_winHandle, AppMessage::WMSTATECHANGEDEVENT, std::move(change));
    return false;
}

bool suchThread::handleRelayLine(const QByteArray& line) {
    const auto frame = telegram::parseRelayLine(line);
    // False only when the line cannot be parsed; what the handler then does with the frame does
    // not change the result.
    if (!frame) return false;
    dispatchRelayFrame(*frame);
    return true;
}

void suchThread::dispatchRelayFrame(const telegram::RelayFrame& frame) {
    const QByteArray bytes = telegram::handlerBytes(frame);
    const QString& sender = frame.address;
    switch (frame.kind) {
        // Door-station and state-change frames are handled here even when no hooks are set; every
        // other kind needs the hooks.
        case RelayKind::IDP:
            UDPEmpfaengerReadTel(bytes, sender);
            return;
        case RelayKind::STA:
            UDPEmpfaengerRead2(bytes, sender);
            return;
        default:
            break;
    }
    if (!m_hooks) return;
    switch (frame.kind) {
        case RelayKind::CAM:
            m_hooks->UDPEmpfaengerRead(bytes, sender);
            break;
        case RelayKind::A90:
            m_hooks->UDPEmpfaengerReadVarnek(bytes, sender);
            break;
        case RelayKind::MOB:
            m_hooks->ReadMobotix(bytes, sender);
            break;
        case RelayKind::AXI:
            m_hooks->ReadAxis(bytes, sender);
            break;
        case RelayKind::VAR:
            m_hooks->ReadVarnek(bytes, sender);
            break;
        case RelayKind::HIK:
            m_hooks->ReadHik(bytes, sender);
            break;
        case RelayKind::VIP:
            m_hooks->ReadViper(bytes, sender);
            break;
        default:
            break;
    }
}

}  // namespace portvue
