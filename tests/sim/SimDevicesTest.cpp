// The simulated devices against the program's real receiving side: door-station telegrams reach the
// main window directly and through the relay server, station configuration round trips, and the
// serial gateway's acknowledgement and echo rules. Everything runs on 127.0.0.x with free ports.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include "RelayServer.h"
#include "SimScript.h"
#include "app/GatewayLink.h"
#include "appmsg/AppEvent.h"
#include "appmsg/AppPayloads.h"
#include "discovery/suchThread.h"
#include "discovery/telefonKonfig.h"
#include "net/UdpReceiver.h"
#include "net/UdpSender.h"
#include "support/TestSupport.h"

using namespace portvue;
using portvue::test::freeUdpPort;
using namespace std::chrono_literals;

namespace {

// Stands in for the main window: keeps what the listener posts.
class MainWindowProbe : public QObject {
  public:
    struct Seen {
        TTelefonStatus status;
        QString nummer, adresse, packet;
        int statusnummer;
    };
    QList<Seen> tel;
    QList<int> tcpStates;

    bool event(QEvent* e) override {
        AppEvent* ev = AppEvent::from(e);
        if (!ev) return QObject::event(e);
        if (ev->message() == AppMessage::WMTELUPDATEEVENT) {
            if (auto t = ev->takePayload<telefonObjekt>())
                tel.append({t->status(), t->nummer(), t->adresse(), t->packet(), t->statusnummer});
        } else if (ev->message() == AppMessage::WMTCPUPDATEEVENT) {
            tcpStates.append(ev->param());
        }
        return true;
    }
};

// Lets the event loop run until `done` or a generous limit; the limit only stops a broken test.
template <typename F>
bool waitFor(F done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

ListenerOptions loopbackListener(uint16_t doorPort) {
    ListenerOptions o;
    o.bindAddress = "127.0.0.1";
    o.portDoorStation = doorPort;
    o.portStateChange = freeUdpPort();
    o.portPcEditReply = freeUdpPort();
    o.portPcEditReplyAlt = freeUdpPort();
    o.portIpReply = freeUdpPort();
    o.senderAddresses = QList<net::LocalIPv4>{};  // no discovery broadcasts from this test
    o.startupDelayMs = 0;
    o.passIntervalMs = 20;
    o.relayReadTimeoutMs = 500;
    return o;
}

struct Sim {
    QStringList lines;
    sim::SimScript script;
    explicit Sim(sim::SimTargets t) : script(std::move(t), [this](const QString& l) { record(l); }) {}
    void record(const QString& l) {
        std::lock_guard g(m);
        lines << l;
    }
    bool saw(const QString& l) {
        std::lock_guard g(m);
        return lines.contains(l);
    }
    std::mutex m;
};

// A listener in direct mode on free loopback ports, and the simulator aimed at it.
struct DirectSetup {
    MainWindowProbe window;
    const uint16_t doorPort = freeUdpPort();
    suchThread listener{&window, [] { return RelaySettings{}; }, loopbackListener(doorPort)};
    uint16_t commandPort = 0;
    std::unique_ptr<Sim> sim;

    explicit DirectSetup(const char* stationAddress) : commandPort(freeUdpPort(stationAddress)) {
        listener.start();
        sim::SimTargets t;
        t.doorPort = doorPort;
        t.stationCommandPort = commandPort;
        sim = std::make_unique<Sim>(t);
    }
    bool ready() {
        return waitFor([&] { return listener.ipActivated(); });
    }
    ~DirectSetup() {
        listener.stop();
        listener.wait();
    }
};

// The program's side of a port the simulator sends to: keeps every datagram.
struct ProgramPort {
    ProgramPort() {
        active = receiver.activate("127.0.0.1", 0, [this](const net::Datagram& d) {
            std::lock_guard g(m);
            received << d.data;
            return 0ms;
        });
    }
    ~ProgramPort() { receiver.deactivate(); }
    uint16_t port() const { return receiver.localPort(); }
    qsizetype count() {
        std::lock_guard g(m);
        return received.size();
    }
    QByteArray at(qsizetype i) {
        std::lock_guard g(m);
        return received.value(i);
    }
    std::mutex m;
    QList<QByteArray> received;
    net::UdpReceiver receiver;
    bool active = false;
};

}  // namespace

TEST(SimDoorStation, RingAndIdleReachTheMainWindow) {
    DirectSetup d("127.0.0.2");
    ASSERT_TRUE(d.ready());
    ASSERT_TRUE(d.sim->script.run("door Entrance 127.0.0.2"));
    ASSERT_TRUE(d.sim->script.run("ring Entrance 12"));
    ASSERT_TRUE(waitFor([&] { return d.window.tel.size() == 1; }));
    ASSERT_TRUE(d.sim->script.run("idle Entrance"));
    ASSERT_TRUE(waitFor([&] { return d.window.tel.size() == 2; }));

    const auto& tel = d.window.tel;
    EXPECT_EQ(tel[0].status, Verbindung);
    EXPECT_EQ(tel[0].nummer, "12");
    EXPECT_EQ(tel[0].adresse, "127.0.0.2");
    EXPECT_EQ(tel[0].statusnummer, 1);
    EXPECT_EQ(tel[1].status, Idle);
    EXPECT_EQ(tel[1].adresse, "127.0.0.2");
    EXPECT_TRUE(d.sim->saw("door Entrance ring 12"));
}

TEST(SimDoorStation, RelayedTelegramIsHandledLikeTheDirectOne) {
    // Direct: the station's ring straight to the listener.
    QList<MainWindowProbe::Seen> direct;
    {
        DirectSetup d("127.0.0.2");
        ASSERT_TRUE(d.ready());
        ASSERT_TRUE(d.sim->script.run("door Entrance 127.0.0.2"));
        d.sim->script.run("ring Entrance 12");
        ASSERT_TRUE(waitFor([&] { return d.window.tel.size() == 1; }));
        direct = d.window.tel;
    }

    // Relayed: the same ring heard by the relay server and forwarded over TCP.
    relay::RelayOptions ro;
    ro.listenAddress = "127.0.0.1";
    ro.tcpAddress = "127.0.0.1";
    ro.tcpPort = 0;
    ro.searchIntervalMs = 0;
    ro.mdnsIntervalMs = 0;
    const uint16_t relayUdp = freeUdpPort();
    ro.ports = {{"IDP", relayUdp}};
    QStringList relayLog;
    std::mutex relayLogMutex;
    relay::RelayServer server(ro, [&](const QString& l) {
        std::lock_guard g(relayLogMutex);
        relayLog << l;
    });
    ASSERT_TRUE(server.start());

    MainWindowProbe relayed;
    RelaySettings rs{true, "127.0.0.1", server.tcpPort()};
    suchThread listener(
        &relayed, [rs] { return rs; }, loopbackListener(freeUdpPort()));
    listener.start();
    ASSERT_TRUE(waitFor([&] { return server.clientCount() == 1; }));
    sim::SimTargets t;
    t.doorPort = relayUdp;
    t.stationCommandPort = freeUdpPort("127.0.0.2");
    Sim sim(t);
    ASSERT_TRUE(sim.script.run("door Entrance 127.0.0.2"));
    sim.script.run("ring Entrance 12");
    ASSERT_TRUE(waitFor([&] { return relayed.tel.size() == 1; }));
    listener.stop();
    listener.wait();

    EXPECT_EQ(relayed.tel[0].status, direct[0].status);
    EXPECT_EQ(relayed.tel[0].nummer, direct[0].nummer);
    EXPECT_EQ(relayed.tel[0].adresse, "127.0.0.2");
    EXPECT_EQ(relayed.tel[0].statusnummer, direct[0].statusnummer);
    EXPECT_TRUE(relayed.tcpStates.contains(tcpConnected));
    EXPECT_EQ(server.forwarded(), 1u);
}

TEST(SimDoorStation, StationRegistersAreReadAndWrittenThroughConfigurationPackets) {
    DirectSetup d("127.0.0.7");
    ASSERT_TRUE(d.ready());
    Sim& sim = *d.sim;
    ASSERT_TRUE(sim.script.run("door Hall 127.0.0.7 code 37"));
    sim.script.run("register Hall 1538 17");

    telefonKonfig::Timing timing;
    timing.answerWaitMs = 500;
    timing.resetPauseMs = 0;
    auto konfig = telefonKonfig::create("127.0.0.7", "37", d.commandPort, timing);
    ASSERT_TRUE(konfig->isInit());
    EXPECT_EQ(konfig->leseAdresse(1538), "17");
    EXPECT_TRUE(konfig->schreibeDaten(1540, 5));
    EXPECT_EQ(sim.script.door("Hall")->registerValue(1540), "05");
    EXPECT_EQ(konfig->leseAdresse(1540), "05");
    EXPECT_TRUE(konfig->reset());
    EXPECT_TRUE(sim.saw("door Hall reset"));

    // A wrong access code is refused by the station: nothing is read.
    timing.maxRepeats = 0;
    timing.answerWaitMs = 100;
    auto wrong = telefonKonfig::create("127.0.0.7", "99", d.commandPort, timing);
    EXPECT_EQ(wrong->leseAdresse(1538), "");
    telefonKonfig::release();
}

// The door opener of a Baudisch station, sent by the program's own sender and acknowledged through
// the program's own listener: the acknowledged packet the listener reads must be the telegram sent,
// character for character, or the door window says "not confirmed" although the door opened. Both
// code lengths: a four-digit code fills a short acknowledgement, an eight-digit one a long one.
TEST(SimDoorStation, DoorOpenerIsAcknowledgedWithTheTelegramTheProgramSent) {
    for (const char* code : {"1234", "12345678"}) {
        SCOPED_TRACE(code);
        DirectSetup d("127.0.0.2");
        ASSERT_TRUE(d.ready());
        ASSERT_TRUE(d.sim->script.run("door Entrance 127.0.0.2"));

        TGatewayLink link;
        link.setPorts({net::kPortGatewayCommand, d.commandPort});
        QList<TActionResult> outcomes;
        link.sendeStringBaudisch(QStringLiteral("105") + QLatin1String(code), "127.0.0.2",
                                 [&](TActionOutcome o) { outcomes << o.result; });
        ASSERT_TRUE(waitFor([&] { return !d.window.tel.isEmpty(); }));
        const MainWindowProbe::Seen ack = d.window.tel.first();
        EXPECT_EQ(ack.status, ACK);
        EXPECT_EQ(ack.packet.toLatin1(), link.strToBaudischSend);
        link.baudischAcknowledged(ack.packet);  // what the main window does with it
        EXPECT_EQ(outcomes, QList<TActionResult>{TActionResult::Confirmed});
        EXPECT_FALSE(link.repeatBaudischTimer->isActive());
        EXPECT_TRUE(d.sim->saw(QStringLiteral("door Entrance opener 105") + QLatin1String(code)));
    }
}

TEST(SimGateway, AcknowledgementsAreNotEchoedCommandsAre) {
    ProgramPort program;
    ASSERT_TRUE(program.active);
    sim::SimTargets targets;
    targets.gatewayPort = program.port();
    targets.gatewayListenPort = freeUdpPort("127.0.0.5");
    Sim sim(targets);
    ASSERT_TRUE(sim.script.run("gateway Moxa1 127.0.0.5"));

    sim.script.run("call Moxa1 12");
    ASSERT_TRUE(waitFor([&] { return program.count() == 1; }));
    const QByteArray call = QByteArray(
        "\x04"
        "12"
        "\x05",
        4);
    EXPECT_EQ(program.at(0), sim::SimGateway::withCheck(call));
    EXPECT_EQ(program.at(0), QByteArray("\x04\x31\x32\x05\x02", 5));

    net::UdpSender pc;
    ASSERT_TRUE(pc.open("127.0.0.1"));
    pc.sendTo(program.at(0), "127.0.0.5", targets.gatewayListenPort);  // the program's acknowledgement
    ASSERT_TRUE(waitFor([&] { return sim.saw("gateway Moxa1 acknowledged"); }));
    const QByteArray opener(
        "\x1F"
        "TK",
        3);
    pc.sendTo(opener, "127.0.0.5", targets.gatewayListenPort);
    ASSERT_TRUE(waitFor([&] { return program.count() == 2; }));
    EXPECT_EQ(program.at(1), opener);  // the bus echo tells the program the command was delivered
    EXPECT_TRUE(sim.saw("gateway Moxa1 opener"));
}

// A video server that announces itself to a program on loopback: every 4 s, as often as the program
// asks, or as often as the scenario says; a word after "announce" that is no number is an option.
TEST(SimScript, AnnouncingVideoServerSendsItsRecordAsOftenAsAsked) {
    ProgramPort program;
    ASSERT_TRUE(program.active);
    sim::SimTargets targets;
    targets.pcEditPort = program.port();
    Sim sim(targets);
    const uint16_t http = portvue::test::freeTcpPort("127.0.0.31");
    ASSERT_TRUE(sim.script.run(QStringLiteral("videoserver Hof 127.0.0.31 %1 announce 0.1 black").arg(http)));
    // The default interval would take eight seconds for three.
    EXPECT_TRUE(waitFor([&] { return program.count() >= 3; }, 3000));
    EXPECT_TRUE(sim.script.videoServer("Hof")->camera().behaviour().black);
}

TEST(SimScript, CommandWordsAndErrors) {
    EXPECT_EQ(sim::splitCommand("name d1 \"Haus 1\"  x"), (QStringList{"name", "d1", "Haus 1", "x"}));
    EXPECT_EQ(sim::splitCommand("  "), QStringList{});
    Sim sim(sim::SimTargets{});
    EXPECT_TRUE(sim.script.run("# a comment"));
    EXPECT_FALSE(sim.script.run("ring nobody 12"));
    EXPECT_FALSE(sim.script.run("after soon ring x 1"));
    EXPECT_TRUE(sim.saw("error unknown command or door: ring nobody 12"));
}
