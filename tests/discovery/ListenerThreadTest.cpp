/*
 * Runs the discovery listener end to end over loopback. Each test builds a suchThread with
 * loopback options and a MessageCollector as its window. It drives the listener either by calling
 * activateIP, periodicStep, slowStep or handleRelayLine on the test thread, or by starting the
 * thread and changing relay settings underneath it. It then checks the posted application
 * messages, the datagrams caught by PortInbox, or the calls recorded by RecordingHooks. PortInbox,
 * SwitchableSettings and RecordingHooks are used from another thread as well as the test thread,
 * so each keeps its state under a mutex.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "ListenerTestSupport.h"
#include "discovery/Telegrams.h"
#include "net/UdpSender.h"
#include "support/TcpPeer.h"

using namespace portvue;
using namespace portvue::test;
using telegram::buildDoorStationTelegram;

namespace {

// Datagrams arriving at one port, collected on the receive thread.
class PortInbox {
  public:
    // Receiving starts at construction. The callback runs on the receiver's thread, so every
    // access to m_items and m_marked on either side goes through m_mutex.
    explicit PortInbox(uint16_t port) : m_port(port) {
        m_receiver.activate("127.0.0.1", port, [this](const net::Datagram& d) {
            std::lock_guard lock(m_mutex);
            // The marker is kept out of m_items, so items() and itemsSentBeforeNow() only ever
            // return test traffic.
            if (d.data == kMarker)
                m_marked = true;
            else
                m_items.append(d);
            return std::chrono::milliseconds(0);
        });
    }
    // Everything sent to this port before now: a marker sent after it on loopback arrives after it.
    QList<net::Datagram> itemsSentBeforeNow() {
        // The marker goes to the same socket after everything already sent to it; on loopback that
        // keeps it behind earlier datagrams, which is what the wait below relies on.
        net::UdpSender marker;
        marker.open("127.0.0.1");
        marker.sendTo(kMarker, "127.0.0.1", m_port);
        QElapsedTimer t;
        t.start();
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                // After 5000 ms the list is returned even without the marker, so a lost marker
                // gives a possibly short list rather than a hang. The flag is reset so the next
                // call waits for its own marker.
                if (m_marked || t.elapsed() > 5000) {
                    m_marked = false;
                    return m_items;
                }
            }
            // The sleep is outside the lock so the receive callback can record the marker in the
            // meantime.
            QThread::msleep(2);
        }
    }
    QList<net::Datagram> items() {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    // Polls every 2 ms until at least n datagrams are held. For example, waitFor(3) with only two
    // arrivals returns false after about 5 s.
    bool waitFor(int n, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (items().size() < n) {
            if (t.elapsed() > ms) return false;
            QThread::msleep(2);
        }
        return true;
    }
    // Only the datagrams are dropped; the marker flag is left as it is.
    void clear() {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }

  private:
    static inline const QByteArray kMarker = QByteArrayLiteral("marker");
    uint16_t m_port;
    std::mutex m_mutex;
    QList<net::Datagram> m_items;
    bool m_marked = false;
    // Declared last, so it is destroyed before the mutex and the list that its callback uses.
    net::UdpReceiver m_receiver;
};

// Relay settings the test changes while the listener runs.
class SwitchableSettings {
  public:
    // The callable captures this, so the SwitchableSettings must outlive any listener holding it.
    // Each call copies the settings as they are at that moment, so a set() is seen at the
    // listener's next read.
    RelaySettingsProvider provider() {
        return [this] {
            std::lock_guard lock(m_mutex);
            return m_settings;
        };
    }
    void set(bool useServer, uint16_t port) {
        std::lock_guard lock(m_mutex);
        m_settings = RelaySettings{useServer, "127.0.0.1", port};
    }

  private:
    std::mutex m_mutex;
    // Until set() is called, this is the same value that directMode() returns.
    RelaySettings m_settings;
};

bool sendUdp(const QByteArray& data, const QString& from, uint16_t port) {
    net::UdpSender s;
    return s.open(from) && s.sendTo(data, "127.0.0.1", port);
}

// Whether a TCP connection to 127.0.0.1:`port` waits for its answer (SYN-SENT) in this network
// namespace, within `ms`.
bool waitForPendingConnection(uint16_t port, int ms) {
    const QByteArray remote = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QElapsedTimer t;
    t.start();
    do {
        // The table is reopened on every pass so each check reads the current connections.
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (table.open(QIODevice::ReadOnly))
            for (const QByteArray& line : table.readAll().split('\n')) {
                // simplified() drops leading blanks and collapses runs of spaces, so f[2] is the
                // remote address and f[3] the state. The header line's words never equal `remote`.
                const QList<QByteArray> f = line.simplified().split(' ');
                if (f.size() > 3 && f[2] == remote && f[3] == "02") return true;
            }
        QThread::msleep(2);
    } while (t.elapsed() < ms);
    return false;
}

// Returns the port the probe used once the probe has gone out of scope, so nothing of this test
// listens on it any more.
uint16_t closedTcpPort() {
    TcpPeer probe;
    return probe.port();
}

}  // namespace

// Three sender addresses and three query ports: one pass is expected to send each query once from
// each address, 3 × 3 = 9 datagrams.
TEST(ListenerBroadcasts, ThreeAddressesGiveNineDatagramsPerPeriodicStep) {
    MessageCollector window;
    ListenerOptions o = loopbackOptions();
    o.senderAddresses = QList<net::LocalIPv4>{{"lo", "127.0.0.1"}, {"lo", "127.0.0.2"}, {"lo", "127.0.0.3"}};
    PortInbox pcEdit(o.queryPortPcEdit), pcEditAlt(o.queryPortPcEditAlt), ipQuery(o.queryPortIpQuery);
    suchThread listener(&window, directMode(), o);
    ASSERT_TRUE(listener.activateIP());
    // With fewer than three pinned senders the expected counts no longer hold, so the test skips
    // instead of failing.
    if (listener.broadcastSenderCount() != 3) GTEST_SKIP() << "cannot pin senders to lo (needs CAP_NET_RAW)";
    listener.periodicStep();
    ASSERT_TRUE(pcEdit.waitFor(3));
    ASSERT_TRUE(pcEditAlt.waitFor(3));
    ASSERT_TRUE(ipQuery.waitFor(3));
    QStringList from;
    for (const auto& d : pcEdit.items()) {
        EXPECT_EQ(d.data, telegram::pcEditQuery());
        from << d.senderAddress;
    }
    // Sorting makes the check independent of the order in which the senders' datagrams arrive.
    from.sort();
    EXPECT_EQ(from, (QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
    for (const auto& d : pcEditAlt.items()) EXPECT_EQ(d.data, telegram::pcEditQuery());
    for (const auto& d : ipQuery.items()) EXPECT_EQ(d.data, "IPQUERY,0");
    const auto got = window.take();
    // The same step is also expected to report direct-mode status exactly once.
    EXPECT_EQ(countCode(got, WMTCPUPDATEEVENT, tcpNotUsed), 1);
    // Nothing more than the nine.
    EXPECT_EQ(pcEdit.itemsSentBeforeNow().size() + pcEditAlt.itemsSentBeforeNow().size() +
                  ipQuery.itemsSentBeforeNow().size(),
              9);
    listener.deactivateIP();
}

TEST(ListenerRelay, RelayLineIsHandledExactlyLikeTheSameUdpTelegram) {
    // The spaced digits " 4 7 1 1" are expected to come out as the number "4711", as checked
    // below.
    const QByteArray telegramBytes = buildDoorStationTelegram(0x31, 0x01, " 4 7 1 1");

    MessageCollector directWindow;
    ListenerOptions o = loopbackOptions();
    suchThread direct(&directWindow, directMode(), o);
    ASSERT_TRUE(direct.activateIP());
    ASSERT_TRUE(sendUdp(telegramBytes, "127.0.0.5", o.portDoorStation));
    // The direct path has finished before the relay path runs. The relayed listener below is never
    // activated, so handleRelayLine alone must produce its message.
    ASSERT_TRUE(directWindow.waitFor([](const auto& l) { return countCode(l, WMTELUPDATEEVENT) == 1; }));

    MessageCollector relayWindow;
    suchThread relayed(&relayWindow, directMode(), loopbackOptions());
    ASSERT_TRUE(relayed.handleRelayLine(telegram::buildRelayLine("IDP", "127.0.0.5", telegramBytes)));

    const auto a = directWindow.takeCode(WMTELUPDATEEVENT);
    const auto b = relayWindow.takeCode(WMTELUPDATEEVENT);
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(a[0].tel->status(), b[0].tel->status());
    EXPECT_EQ(a[0].tel->nummer(), "4711");
    EXPECT_EQ(a[0].tel->nummer(), b[0].tel->nummer());
    EXPECT_EQ(a[0].tel->adresse(), b[0].tel->adresse());
    EXPECT_EQ(a[0].tel->statusnummer, b[0].tel->statusnummer);
    EXPECT_EQ(a[0].tel->packet(), b[0].tel->packet());
    // Each path is expected to keep exactly one stored copy, with the same address.
    const auto sa = direct.telefonCopies(), sb = relayed.telefonCopies();
    ASSERT_EQ(sa.size(), 1);
    ASSERT_EQ(sb.size(), 1);
    EXPECT_EQ(sa[0].adresse(), sb[0].adresse());
    // The sequence is shared the same way: the repeat is dropped on both paths.
    EXPECT_TRUE(relayed.handleRelayLine(telegram::buildRelayLine("IDP", "127.0.0.5", telegramBytes)));
    EXPECT_TRUE(relayWindow.take().isEmpty());
    direct.deactivateIP();
}

// A stream of junk on the door-station port (1000 datagrams a second, far more than any station
// sends) must not make the listener deaf: a ring sent into the stream is handled.
TEST(ListenerFlood, RingInsideAJunkStreamIsHandled) {
    MessageCollector window;
    const ListenerOptions o = loopbackOptions();
    suchThread listener(&window, directMode(), o);
    ASSERT_TRUE(listener.activateIP());
    // Three malformed forms, one per kind of rejection, sent in turn as i % 3.
    const QByteArray junk[] = {
        buildDoorStationTelegram(0x40, 0x01, "1").replace(31, 1, "0"),  // checksum
        buildDoorStationTelegram(0x40, 0x01, "1").left(31),             // length
        QByteArray(32, 'Z'),                                            // not hex
    };
    // Set by the test thread once the wait ends, so the flood stops early instead of running its
    // full 20000 steps.
    std::atomic<bool> ringSeen{false};
    std::thread flood([&] {
        net::UdpSender out;
        ASSERT_TRUE(out.open("127.0.0.9"));
        auto next = std::chrono::steady_clock::now();
        // One second of junk before the ring, then junk until the ring is seen (at most 20 s).
        for (int i = 0; i < 20000 && !ringSeen.load(); ++i) {
            // At 1 ms per step, i == 1000 is one second into the stream; the ring goes out in
            // addition to that step's junk.
            if (i == 1000)
                out.sendTo(buildDoorStationTelegram(0x01, 0x01, "42"), "127.0.0.1", o.portDoorStation);
            out.sendTo(junk[i % 3], "127.0.0.1", o.portDoorStation);
            // Deadlines advance by a fixed 1 ms from the start, so a late wake-up is made up by
            // the following sends instead of slowing the whole stream.
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });
    const bool handled = window.waitFor(
        [](const QList<Message>& l) {
            for (const Message& m : l)
                if (m.code == WMTELUPDATEEVENT && m.tel && m.tel->nummer() == "42") return true;
            return false;
        },
        // The ring goes out after one second. Six more are generous for a loaded machine and well
        // short of the nine a receiver that paused after every dropped telegram would need.
        7000);
    ringSeen = true;
    // The flood thread refers to o and ringSeen by reference, so it is joined before they go out
    // of scope.
    flood.join();
    listener.deactivateIP();
    EXPECT_TRUE(handled);
}

TEST(ListenerRelay, StateChangeLineReachesTheStateHandler) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    // The sender address from the relay line, not any socket peer, is expected as the state's
    // address. The two flags are expected to arrive in order as status1 and status2.
    ASSERT_TRUE(listener.handleRelayLine(telegram::buildRelayLine(
        "STA", "10.2.2.2", telegram::buildStateChangeTelegram(0x40, "A1", false, true))));
    const auto got = window.takeCode(WMSTATECHANGEDEVENT);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].state->adresse(), "10.2.2.2");
    EXPECT_FALSE(got[0].state->status1());
    EXPECT_TRUE(got[0].state->status2());
}

namespace {
// Tags each call with the same three-letter kind that a relay line uses, so a test can compare
// calls directly with the kinds it sent.
class RecordingHooks : public DiscoveryHooks {
  public:
    void UDPEmpfaengerRead(const QByteArray& d, const QString& s) override { add("CAM", d, s); }
    void UDPEmpfaengerReadVarnek(const QByteArray& d, const QString& s) override { add("A90", d, s); }
    void ReadMobotix(const QByteArray& d, const QString& s) override { add("MOB", d, s); }
    void ReadAxis(const QByteArray& d, const QString& s) override { add("AXI", d, s); }
    void ReadVarnek(const QByteArray& d, const QString& s) override { add("VAR", d, s); }
    void ReadHik(const QByteArray& d, const QString& s) override { add("HIK", d, s); }
    void ReadViper(const QByteArray& d, const QString& s) override { add("VIP", d, s); }
    // The two start hooks record empty data and an empty sender.
    void startMulticastQueries(suchThread&) override { add("mdns", {}, {}); }
    void startManualConfigureThreads(suchThread&) override { add("manual", {}, {}); }

    struct Call {
        QString handler;
        QByteArray data;
        QString sender;
    };
    // Returns a copy under the lock, so callers can iterate while receiver threads keep adding
    // calls.
    QList<Call> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

  private:
    void add(const QString& h, const QByteArray& d, const QString& s) {
        std::lock_guard lock(m_mutex);
        m_calls.append({h, d, s});
    }
    std::mutex m_mutex;
    QList<Call> m_calls;
};
}  // namespace

TEST(ListenerRelay, DiscoveryKindsReachTheirHooks) {
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    auto hooks = std::make_shared<RecordingHooks>();
    listener.setDiscoveryHooks(hooks);
    // The hook calls are expected in the same order as these relay lines, one call per line.
    const char* kinds[] = {"CAM", "A90", "MOB", "AXI", "VAR", "HIK", "VIP"};
    for (const char* k : kinds)
        ASSERT_TRUE(listener.handleRelayLine(telegram::buildRelayLine(k, "10.3.3.3", "cam-hall")));
    const auto calls = hooks->calls();
    ASSERT_EQ(calls.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(calls[i].handler, kinds[i]);
        EXPECT_EQ(calls[i].sender, "10.3.3.3");
        // Kinds from index 2 on (MOB onward) are expected to get one trailing zero byte appended;
        // CAM and A90 get the bytes unchanged.
        const bool nameKind = i >= 2;
        EXPECT_EQ(calls[i].data,
                  nameKind ? QByteArray("cam-hall") + QByteArray(1, '\0') : QByteArray("cam-hall"));
    }
}

TEST(ListenerRelay, DirectReceiversHandDiscoveryRepliesToTheHooks) {
    MessageCollector window;
    ListenerOptions o = loopbackOptions();
    suchThread listener(&window, directMode(), o);
    auto hooks = std::make_shared<RecordingHooks>();
    listener.setDiscoveryHooks(hooks);
    ASSERT_TRUE(listener.activateIP());
    // Both PC-edit reply ports are expected to reach the CAM hook, and the IP reply port the A90
    // hook.
    ASSERT_TRUE(sendUdp("reply-a", "127.0.0.6", o.portPcEditReply));
    ASSERT_TRUE(sendUdp("reply-b", "127.0.0.6", o.portPcEditReplyAlt));
    ASSERT_TRUE(sendUdp("IPREPLY", "127.0.0.6", o.portIpReply));
    QElapsedTimer t;
    t.start();
    while (hooks->calls().size() < 3 && t.elapsed() < 5000) QThread::msleep(2);
    QStringList seen;
    for (const auto& c : hooks->calls()) seen << c.handler + ":" + QString::fromLatin1(c.data);
    // Each port has its own receiver, so arrival order is not fixed; sorting makes the comparison
    // independent of it.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"A90:IPREPLY", "CAM:reply-a", "CAM:reply-b"}));
    listener.deactivateIP();
}

TEST(ListenerSetup, PortHeldByAnotherProgramBlocksEveryReceiverUntilItIsFree) {
    MessageCollector window;
    ListenerOptions o = loopbackOptions();
    auto blocker = std::make_unique<net::UdpReceiver>();
    // Holding the door-station port first makes every activation attempt by the listener fail on
    // that port.
    ASSERT_TRUE(blocker->bind("0.0.0.0", o.portDoorStation));
    suchThread listener(&window, directMode(), o);
    // The owner hears of it once when it starts and once when it ends, not at every attempt.
    QList<std::pair<int, QString>> reports;
    // The context object is window, which lives on the test thread. Signals emitted from the
    // listener thread therefore arrive as queued calls, which is why posted events are delivered
    // before reports is read.
    QObject::connect(&listener, &suchThread::portProblemChanged, &window,
                     [&](int port, const QString& holder) {
                         reports.append({port, holder});
                     });
    listener.start();
    // Several attempts fail, and meanwhile nothing sent to the other ports is handled: a telegram
    // goes out before each further attempt.
    QElapsedTimer t;
    t.start();
    int sent = 0;
    // Each pass sends one state change and then waits for the attempt count to move, so every
    // later failed attempt had a telegram it could have picked up.
    while (listener.activationAttempts() < 5 && t.elapsed() < 10000) {
        const int attempts = listener.activationAttempts();
        // 0x60 + sent % 16 steps through sixteen values, 0x60, 0x61 … 0x6F and back to 0x60, so
        // neighbouring telegrams are never identical repeats.
        sendUdp(telegram::buildStateChangeTelegram(0x60 + sent % 16, "A1", true, true), "127.0.0.7",
                o.portStateChange);
        ++sent;
        while (listener.activationAttempts() == attempts && t.elapsed() < 10000) QThread::msleep(1);
    }
    ASSERT_GE(listener.activationAttempts(), 5);
    EXPECT_FALSE(listener.ipActivated());
    EXPECT_EQ(listener.blockedPort(), o.portDoorStation);
    // No state change handled shows that no receiver was open while the door-station port was
    // blocked.
    EXPECT_EQ(countCode(window.take(), WMSTATECHANGEDEVENT), 0);
    QCoreApplication::sendPostedEvents(&window);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].first, o.portDoorStation);
    // The holder is this very test program, and it is named.
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString self = QString::fromLocal8Bit(comm.readAll()).trimmed();
    // The holder is named as "name (pid)", e.g. a program called runner with pid 1234 gives
    // "runner (1234)".
    EXPECT_EQ(reports[0].second, QStringLiteral("%1 (%2)").arg(self).arg(QCoreApplication::applicationPid()));
    blocker.reset();
    ASSERT_TRUE(window.waitFor([&](const auto&) { return listener.ipActivated(); }));
    ASSERT_TRUE(window.waitFor([&](const auto&) { return reports.size() == 2; }));
    // The end of the problem is reported as port 0 with an empty holder.
    EXPECT_EQ(reports[1], std::make_pair(0, QString()));
    EXPECT_EQ(listener.blockedPort(), 0);
    ASSERT_TRUE(sendUdp(buildDoorStationTelegram(0x70, 0x01, "5"), "127.0.0.7", o.portDoorStation));
    EXPECT_TRUE(window.waitFor([](const auto& l) { return countCode(l, WMTELUPDATEEVENT) == 1; }));
    listener.stop();
    listener.wait();
}

TEST(ListenerModes, SwitchingBetweenDirectAndRelay) {
    MessageCollector window;
    SwitchableSettings settings;
    ListenerOptions o = loopbackOptions();
    PortInbox queries(o.queryPortPcEdit);
    suchThread listener(&window, settings.provider(), o);
    listener.start();

    // Direct mode: status 3 and broadcasts.
    ASSERT_TRUE(
        window.waitFor([](const auto& l) { return countCode(l, WMTCPUPDATEEVENT, tcpNotUsed) >= 1; }));
    if (listener.broadcastSenderCount() > 0) {
        ASSERT_TRUE(queries.waitFor(1));
    }

    // Relay mode with nobody listening: receivers released, no broadcasts, status 1.
    settings.set(true, closedTcpPort());
    listener.cfgUseServer();
    // Clearing drops the status messages from before the switch, so the wait below only sees
    // reports made after it.
    window.clear();
    ASSERT_TRUE(
        window.waitFor([](const auto& l) { return countCode(l, WMTCPUPDATEEVENT, tcpNotConnected) >= 1; }));
    EXPECT_EQ(countCode(window.seen(), WMTCPUPDATEEVENT, tcpNotUsed), 0);
    {
        net::UdpReceiver probe;  // the door-station port is free again
        // This bind only succeeds once the listener has let go of its receivers.
        EXPECT_TRUE(probe.bind("0.0.0.0", o.portDoorStation));
    }
    // Cleared so the emptiness check later covers relay mode only.
    queries.clear();

    // A relay server appears under changed settings: status 2 and its lines are handled.
    TcpPeer relay;
    // Only the settings change here, with no cfgUseServer call; the accept below shows the
    // listener reaching the new port on its own.
    settings.set(true, relay.port());
    ASSERT_TRUE(relay.accept(10000));
    window.clear();
    ASSERT_TRUE(
        window.waitFor([](const auto& l) { return countCode(l, WMTCPUPDATEEVENT, tcpConnected) >= 1; }));
    EXPECT_TRUE(listener.relayReaderRunning());
    // A junk line comes before the valid one. Only the valid line should give a message, carrying
    // the address inside the line.
    ASSERT_TRUE(relay.send(
        "not base64 at all\n" +
        telegram::buildRelayLine("IDP", "192.168.1.40", buildDoorStationTelegram(0x44, 0x01, "12")) + "\n"));
    ASSERT_TRUE(window.waitFor([](const auto& l) { return countCode(l, WMTELUPDATEEVENT) == 1; }));
    for (const auto& m : window.seen())
        if (m.code == WMTELUPDATEEVENT) {
            EXPECT_EQ(m.tel->adresse(), "192.168.1.40");
            EXPECT_EQ(m.tel->nummer(), "12");
        }
    EXPECT_TRUE(queries.items().isEmpty());

    // Back to direct mode: the relay connection ends, status 3, broadcasts again.
    settings.set(false, relay.port());
    listener.cfgUseServer();
    window.clear();
    ASSERT_TRUE(
        window.waitFor([](const auto& l) { return countCode(l, WMTCPUPDATEEVENT, tcpNotUsed) >= 1; }));
    EXPECT_TRUE(relay.clientClosed());
    if (listener.broadcastSenderCount() > 0) {
        EXPECT_TRUE(queries.waitFor(1));
    }

    listener.stop();
    listener.wait();
}

TEST(ListenerModes, RelayReaderEndsTheConnectionOnAnOverlongLineAndTheListenerReconnects) {
    MessageCollector window;
    SwitchableSettings settings;
    TcpPeer relay;
    settings.set(true, relay.port());
    suchThread listener(&window, settings.provider(), loopbackOptions());
    listener.start();
    ASSERT_TRUE(relay.accept(10000));
    // The line is kMaxRelayLineLength + 100 bytes long and has no newline, so it exceeds the limit
    // before it ends.
    ASSERT_TRUE(relay.send(QByteArray(telegram::kMaxRelayLineLength + 100, 'A')));
    EXPECT_TRUE(relay.clientClosed());
    // The next periodic step connects again.
    ASSERT_TRUE(relay.accept(10000));
    ASSERT_TRUE(relay.send(
        telegram::buildRelayLine("IDP", "10.9.9.9", buildDoorStationTelegram(0x45, 0x02, {})) + "\n"));
    EXPECT_TRUE(window.waitFor([](const auto& l) { return countCode(l, WMTELUPDATEEVENT) == 1; }));
    listener.stop();
    listener.wait();
}

TEST(ListenerModes, SlowStepQueriesMulticastOnlyInDirectMode) {
    MessageCollector window;
    SwitchableSettings settings;
    suchThread listener(&window, settings.provider(), loopbackOptions());
    auto hooks = std::make_shared<RecordingHooks>();
    listener.setDiscoveryHooks(hooks);
    // The thread is never started, so slowStep runs here on the test thread. In direct mode both
    // start hooks are expected; after the switch to relay, only "manual" is.
    listener.slowStep();
    settings.set(true, 1);
    listener.slowStep();
    QStringList calls;
    for (const auto& c : hooks->calls()) calls << c.handler;
    EXPECT_EQ(calls, (QStringList{"mdns", "manual", "manual"}));
}

TEST(ListenerLifecycle, StopsPromptlyDuringTheStartupDelay) {
    MessageCollector window;
    ListenerOptions o = loopbackOptions();
    // A one-hour delay, so a prompt end can only come from the stop request.
    o.startupDelayMs = 3600 * 1000;
    suchThread listener(&window, directMode(), o);
    listener.start();
    listener.stop();
    // wait returns true only if the thread finished within 10 s; ipActivated being false shows it
    // never got past the delay.
    EXPECT_TRUE(listener.wait(10000));
    EXPECT_FALSE(listener.ipActivated());
}

// The shell stops its workers with requestInterruption() and wait(); the listener must notice that
// promptly even in its long start-up delay.
TEST(ListenerLifecycle, PlainInterruptionRequestEndsTheThread) {
    MessageCollector window;
    ListenerOptions o = loopbackOptions();
    o.startupDelayMs = 3600 * 1000;
    suchThread listener(&window, directMode(), o);
    listener.start();
    // Only an interruption request is made here, with no stop() call.
    listener.requestInterruption();
    EXPECT_TRUE(listener.wait(10000));
}

// A relay server address that never answers a connection attempt must not hold up shutdown.
TEST(ListenerLifecycle, StopCutsShortARelayConnectionAttempt) {
    MessageCollector window;
    ListenerOptions o = loopbackOptions();
    // A one-hour connect timeout, so only the stop request can end the attempt.
    o.relayConnectTimeoutMs = 3600 * 1000;
    // A listening socket whose backlog is full leaves further connection attempts pending. Its queue
    // takes five; the attempts beyond that time out and go.
    TcpPeer busy;
    std::vector<std::unique_ptr<net::TcpClient>> fillers;
    // Eight attempts against a queue of five fill the backlog; the clients are kept in fillers so
    // their connections stay open for the whole test.
    for (int i = 0; i < 8; ++i) {
        auto c = std::make_unique<net::TcpClient>();
        c->setHost("127.0.0.1");
        c->setPort(busy.port());
        c->connectToHost(50);
        fillers.push_back(std::move(c));
    }
    const uint16_t port = busy.port();
    suchThread listener(
        &window,
        [port] {
            return RelaySettings{true, "127.0.0.1", port};
        },
        o);
    listener.start();
    // The listener's attempt is under way once its connection waits for the server's answer.
    ASSERT_TRUE(waitForPendingConnection(port, 10000));
    listener.stop();
    EXPECT_TRUE(listener.wait(10000));
}
