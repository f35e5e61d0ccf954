// The bridge against a real mosquitto broker that the test starts: what a ring publishes, the
// availability with its last will, a broker restarted mid-run, the queue while the broker is away,
// TLS with a CA made for the test, the connection test, and commands (codes, hold-off, a flood).

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSignalSpy>

#include "platform/Clock.h"
#include "smarthome/BrokerProbe.h"
#include "smarthome/SmartHome.h"
#include "support/BrokerSupport.h"

namespace portvue::smarthome {
namespace {

using test::eventually;
using test::TestBroker;
using test::TestMqttPeer;

const QByteArray kStatus = "pv/desk/status";
const QByteArray kDoor = "pv/desk/door/entrancecam/";

// Builds broker settings for the loopback address with the given port and client id; user and
// password stay empty unless passed, which is how the connection tests reach an anonymous login.
TBrokerSettings brokerAt(uint16_t port, const QString& id, const QString& user = {},
                         const QString& pass = {}) {
    TBrokerSettings b;
    b.host = "127.0.0.1";
    b.port = port;
    b.clientId = id;
    b.user = user;
    b.password = pass;
    return b;
}

// Settings for an enabled bridge on the loopback broker with client id portvue-desk and prefix
// pv/desk; discovery topics later in this file use the node level portvue_desk, and every state
// topic lies under pv/desk.
TSmartHomeSettings settingsFor(uint16_t port) {
    TSmartHomeSettings s;
    s.enabled = true;
    s.broker.host = "127.0.0.1";
    s.broker.port = port;
    s.broker.clientId = "portvue-desk";
    s.prefix = "pv/desk";
    return s;
}

// One door whose name EntranceCam gives the topic level entrancecam in kDoor, shown as Entrance,
// with an optional code (empty by default), plus one camera Drive whose topics use the level
// drive.
TSmartHomeInventory entranceOnly(const QString& code = QString()) {
    TSmartHomeInventory inv;
    inv.doors.append(TDoorDefinition{"EntranceCam", "Entrance", code, false, true});
    inv.cameras.append(TCameraInfo{"Drive", "Drive"});
    return inv;
}

// Polls the bridge's state until it reports Connected or ms milliseconds pass; the 10 s default
// covers the first connect, while reconnects in these tests get separate, longer waits on the peer
// side.
bool connected(const TSmartHome& h, int ms = 10000) {
    return eventually([&] { return h.state() == TBrokerState::Connected; }, ms);
}

TEST(SmartHomeBroker, ARingPublishesTheEventTheStateAndThePicture) {
    TestBroker broker;
    ASSERT_TRUE(broker.start());
    // The watching peer subscribes before the bridge is configured so that it also sees
    // non-retained messages such as the ring event, not only what the broker keeps.
    TestMqttPeer home(broker.port());
    ASSERT_TRUE(home.connect());
    ASSERT_TRUE(home.subscribe("pv/#"));
    ASSERT_TRUE(home.subscribe("homeassistant/#"));

    TSmartHome bridge;
    bridge.configure(settingsFor(broker.port()), entranceOnly());
    ASSERT_TRUE(connected(bridge));
    EXPECT_TRUE(home.waitFor(kStatus, "online"));
    // The version topic carries the build's PORTVUE_VERSION, so this check passes only against the
    // version the test itself was built with.
    EXPECT_TRUE(home.waitFor("pv/desk/version", PORTVUE_VERSION));
    EXPECT_TRUE(home.waitForCount("homeassistant/image/portvue_desk/entrancecam_visitor/config", 1));

    // The ring event is a JSON object whose number field is the second argument passed here, "12",
    // as the next lines read back.
    bridge.ringing("EntranceCam", "12");
    ASSERT_TRUE(home.waitForCount(kDoor + "ring", 1));
    const QJsonObject ring = QJsonDocument::fromJson(*home.last(kDoor + "ring")).object();
    EXPECT_EQ(ring["event_type"].toString(), "ring");
    EXPECT_EQ(ring["number"].toString(), "12");
    EXPECT_TRUE(home.waitFor(kDoor + "ringing", "ON"));
    EXPECT_TRUE(home.waitForCount(kDoor + "last_ring", 1));

    // The picture payload is 4 + 40,000 + 2 = 40,006 bytes of binary data, large enough to show
    // that a large retained message reaches the subscriber unchanged.
    QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);
    jpeg += QByteArray(40000, '\x55') + QByteArray("\xFF\xD9", 2);
    bridge.firstPicture("EntranceCam", jpeg);
    EXPECT_TRUE(home.waitFor(kDoor + "picture", jpeg));
    bridge.cameraDisturbance("Drive", 7, "The camera is not reachable.");
    bridge.cameraRecording("Drive", true);
    EXPECT_TRUE(home.waitFor("pv/desk/camera/drive/state", "disturbance"));
    EXPECT_TRUE(home.waitFor("pv/desk/camera/drive/recording", "ON"));

    // Someone who looks later finds the state, the picture and the availability kept by the broker.
    TestMqttPeer later(broker.port());
    // A second peer connecting only now gets nothing but what the broker retained, which tells the
    // retained state topics apart from the one-off event topic.
    ASSERT_TRUE(later.connect());
    ASSERT_TRUE(later.subscribe("pv/#"));
    EXPECT_TRUE(later.waitFor(kDoor + "picture", jpeg));
    EXPECT_TRUE(later.waitFor(kDoor + "ringing", "ON"));
    EXPECT_TRUE(later.waitFor(kStatus, "online"));
    EXPECT_TRUE(later.messages(kDoor + "picture").front().retain);
    // ... but not the event.
    EXPECT_EQ(later.count(kDoor + "ring"), 0);

    // Ending the call turns ringing back to OFF and publishes a call_ended event with the outcome;
    // the ring count staying at 1 shows that ending a call does not repeat the ring.
    bridge.callEnded("EntranceCam", "missed");
    EXPECT_TRUE(home.waitFor(kDoor + "ringing", "OFF"));
    ASSERT_TRUE(home.waitForCount(kDoor + "call_ended", 1));
    EXPECT_EQ(QJsonDocument::fromJson(*home.last(kDoor + "call_ended")).object()["outcome"].toString(),
              "missed");
    EXPECT_EQ(home.count(kDoor + "ring"), 1);

    // Switched off: the goodbye says "offline".
    TSmartHomeSettings off = settingsFor(broker.port());
    // Reconfiguring with enabled false is a clean shutdown, so the broker sends no will; the
    // offline seen next must come from the bridge itself before it stops.
    off.enabled = false;
    bridge.configure(off, entranceOnly());
    EXPECT_TRUE(home.waitFor(kStatus, "offline"));
    EXPECT_EQ(bridge.state(), TBrokerState::Stopped);
}

TEST(SmartHomeBroker, TheLastWillSaysOfflineWhenTheConnectionIsLostAndItComesBack) {
    TestBroker broker;
    ASSERT_TRUE(broker.start());
    // The relay sits between the bridge and the broker, while the watching peer connects to the
    // broker directly, so cutting the relay drops only the bridge's connection and the peer stays
    // to receive the will.
    test::TcpRelay network(broker.port());
    TestMqttPeer home(broker.port());
    ASSERT_TRUE(home.connect());
    ASSERT_TRUE(home.subscribe(kStatus));

    TSmartHome bridge;
    bridge.configure(settingsFor(network.port()), entranceOnly());
    ASSERT_TRUE(home.waitFor(kStatus, "online"));
    // Closing the relay before the cut keeps the bridge from reconnecting at once; otherwise a
    // quick reconnect could publish online again before the offline will is observed.
    network.setOpen(false);
    network.cut();
    // The broker sees the connection go without a DISCONNECT and publishes the will.
    EXPECT_TRUE(home.waitFor(kStatus, "offline"));
    network.setOpen(true);
    // After the relay reopens, the bridge must reconnect by itself and publish online again; the
    // 15 s wait allows for its retry delay.
    EXPECT_TRUE(home.waitFor(kStatus, "online", 15000));
    EXPECT_TRUE(connected(bridge));
}

TEST(SmartHomeBroker, ABrokerRestartedMidRunGetsTheAvailabilityBackAndEveryRingOnce) {
    TestBroker broker;
    ASSERT_TRUE(broker.start());
    test::TcpRelay network(broker.port());
    TSmartHome bridge;
    bridge.configure(settingsFor(network.port()), entranceOnly());
    {
        // This peer lives only inside the block, so it has disconnected before the broker is
        // stopped and takes no part in what follows.
        TestMqttPeer before(broker.port());
        ASSERT_TRUE(before.connect());
        ASSERT_TRUE(before.subscribe("pv/#"));
        ASSERT_TRUE(before.waitFor(kStatus, "online"));
        bridge.ringing("EntranceCam", "1");
        ASSERT_TRUE(before.waitForCount(kDoor + "ring", 1));
    }
    // The broker goes down; a ring meanwhile waits in the bridge's queue.
    network.setOpen(false);
    // Stopping the broker while the relay is closed means the restarted broker is only reachable
    // once the test opens the relay again, so the peer below can subscribe first.
    broker.stop();
    // Waiting until the bridge no longer reports Connected ensures that ring 2 goes into the queue
    // and is not sent over a connection that is already dead.
    EXPECT_TRUE(eventually([&] { return bridge.state() != TBrokerState::Connected; }));
    bridge.ringing("EntranceCam", "2");
    ASSERT_TRUE(broker.start());  // a fresh broker: nothing retained, nobody subscribed
    // The fresh broker keeps nothing retained, so this peer must subscribe before the relay opens
    // in order to see what the bridge sends on reconnecting.
    TestMqttPeer after(broker.port());
    ASSERT_TRUE(after.connect());
    ASSERT_TRUE(after.subscribe("pv/#"));
    network.setOpen(true);

    EXPECT_TRUE(after.waitFor(kStatus, "online", 15000));
    ASSERT_TRUE(connected(bridge));
    // The first ring after the reconnect is ring 2 from the queue; ring 3 is sent live, bringing
    // the count to 2.
    ASSERT_TRUE(after.waitForCount(kDoor + "ring", 1));
    bridge.ringing("EntranceCam", "3");
    ASSERT_TRUE(after.waitForCount(kDoor + "ring", 2));
    // Let anything stray arrive, then count: ring 1 is not repeated, ring 2 and 3 came once each.
    after.publish("pv/desk/marker", "x");
    // The peer's own marker returning gives any stray or repeated ring time to arrive before the
    // payloads are counted.
    ASSERT_TRUE(after.waitForCount("pv/desk/marker", 1));
    QStringList numbers;
    for (const auto& m : after.messages(kDoor + "ring"))
        numbers << QJsonDocument::fromJson(m.payload).object()["number"].toString();
    EXPECT_EQ(numbers, QStringList({"2", "3"}));
    // The state came back with the availability.
    EXPECT_TRUE(after.waitFor(kDoor + "ringing", "ON"));
    EXPECT_TRUE(after.waitFor("pv/desk/version", PORTVUE_VERSION));
    // At least two connects, the first before the restart and one or more after it.
    EXPECT_GE(bridge.client().connects(), 2u);
}

TEST(SmartHomeBroker, WhileTheBrokerIsAwayTheNewestEventsWaitAndTheOldestAreDroppedAndCounted) {
    TestBroker broker;
    ASSERT_TRUE(broker.start());
    test::TcpRelay network(broker.port());
    network.setOpen(false);
    // The client is used here without the bridge, with a queue of 5; the relay is closed, so start
    // returns true although no connection is possible yet, and every publish is queued.
    TMqttClient::Options o;
    o.queueLimit = 5;
    TMqttClient client(o);
    ASSERT_TRUE(client.start(brokerAt(network.port(), "queue-test"), {}, {}, {}, {}));
    // Twelve publishes into a queue of 5: the oldest are dropped, leaving payloads 7 to 11, and 12
    // − 5 = 7 drops are counted.
    for (int i = 0; i < 12; ++i) client.publish(TMqttMessage{"q/events", QByteArray::number(i), false, 1});
    EXPECT_EQ(client.queued(), 5);
    EXPECT_EQ(client.droppedOutgoing(), 7u);

    TestMqttPeer home(broker.port());
    ASSERT_TRUE(home.connect());
    ASSERT_TRUE(home.subscribe("q/#"));
    network.setOpen(true);
    ASSERT_TRUE(home.waitForCount("q/events", 5, 15000));
    QList<QByteArray> got;
    for (const auto& m : home.messages("q/events")) got << m.payload;
    // The queued messages arrive in their original order, which shows the queue keeps the newest
    // messages and not the first five.
    EXPECT_EQ(got, QList<QByteArray>({"7", "8", "9", "10", "11"}));
    client.stop();
}

TEST(SmartHomeBroker, TlsWithTheTestCaAndAClientCertificate) {
    // The broker requires the login anna/pw and has its own test CA; the peer connects with that
    // CA so it can watch what the bridge publishes.
    TestBroker broker(TestBroker::Options::login("anna", "pw", true));
    ASSERT_TRUE(broker.start());
    const test::TestCertificates& certs = broker.certificates();
    TestMqttPeer home(broker.port(), TestMqttPeer::Login::with("anna", "pw", certs.ca));
    ASSERT_TRUE(home.connect());
    ASSERT_TRUE(home.subscribe("pv/#"));

    TSmartHomeSettings s = settingsFor(broker.port());
    s.broker.user = "anna";
    s.broker.password = "pw";
    s.broker.tls = true;
    // Trusting only the test CA, the bridge reaches the broker and a ring goes out, which shows
    // that the certificate check and the login both pass.
    s.broker.caFile = certs.ca;
    TSmartHome bridge;
    bridge.configure(s, entranceOnly());
    ASSERT_TRUE(connected(bridge));
    bridge.ringing("EntranceCam", "12");
    EXPECT_TRUE(home.waitForCount(kDoor + "ring", 1));

    // A broker whose certificate another CA signed is not talked to.
    s.broker.caFile = certs.otherCa;
    // Switching the trusted CA to one that did not sign the broker's certificate must end in
    // TlsFailed, both for the running bridge and for a one-off probe with the same settings.
    bridge.configure(s, entranceOnly());
    EXPECT_TRUE(eventually([&] { return bridge.state() == TBrokerState::TlsFailed; }));
    EXPECT_EQ(probeBroker(s.broker, 5000).kind, TProbeResult::TlsFailed);

    // A broker that wants client certificates: with one the bridge gets in, and the certificate
    // counts as a login (commands become possible); without one it does not get in.
    TestBroker strict(TestBroker::Options::certificates());
    // This broker asks for client certificates and no user or password; the probe without certFile
    // and keyFile must fail to connect, and with them it must succeed.
    ASSERT_TRUE(strict.start());
    const test::TestCertificates& sc = strict.certificates();
    TSmartHomeSettings c = settingsFor(strict.port());
    c.broker.tls = true;
    c.broker.caFile = sc.ca;
    EXPECT_NE(probeBroker(c.broker, 5000).kind, TProbeResult::Connected);
    c.broker.certFile = sc.client;
    c.broker.keyFile = sc.clientKey;
    EXPECT_EQ(probeBroker(c.broker, 5000).kind, TProbeResult::Connected);
    TSmartHome certified;
    certified.configure(c, entranceOnly());
    EXPECT_TRUE(connected(certified));
    // Commands need an authenticated connection; here the client certificate alone is enough, with
    // user and password left empty.
    EXPECT_TRUE(certified.commandsPossible());
}

TEST(SmartHomeBroker, TheConnectionTestSaysWhatHappened) {
    TestBroker broker(TestBroker::Options::login("anna", "right"));
    ASSERT_TRUE(broker.start());
    // Each probe below changes one setting and checks the outcome: the right login connects, a
    // wrong password or no user is Refused, a free port with no listener is Unreachable, and a
    // missing CA file is BadSettings.
    TBrokerSettings s = brokerAt(broker.port(), "probe", "anna", "right");
    EXPECT_EQ(probeBroker(s, 5000).kind, TProbeResult::Connected);
    s.password = "wrong";
    const TProbeResult refused = probeBroker(s, 5000);
    EXPECT_EQ(refused.kind, TProbeResult::Refused);
    // The detail text of a refusal must not echo the password that was sent.
    EXPECT_FALSE(refused.detail.contains("wrong"));
    s.user.clear();
    EXPECT_EQ(probeBroker(s, 5000).kind, TProbeResult::Refused);
    s.port = test::freeTcpPort();
    EXPECT_EQ(probeBroker(s, 5000).kind, TProbeResult::Unreachable);
    s.tls = true;
    s.caFile = "/nonexistent/ca.pem";
    EXPECT_EQ(probeBroker(s, 5000).kind, TProbeResult::BadSettings);

    // The same through the object the configuration page uses: the answer comes on this thread.
    TBrokerProbe probe;
    // The spy records the finished signal, and waiting on it runs the event loop, so the probe's
    // answer is delivered on this thread.
    QSignalSpy answered(&probe, &TBrokerProbe::finished);
    ASSERT_TRUE(probe.start(brokerAt(broker.port(), "probe", "anna", "right")));
    // A second start while a probe is still running is turned down with false, even with empty
    // settings; the probe in flight is unaffected and answers Connected.
    EXPECT_FALSE(probe.start(TBrokerSettings{}));
    ASSERT_TRUE(answered.wait(10000));
    EXPECT_EQ(answered.first().first().value<TProbeResult>().kind, TProbeResult::Connected);
    // Once the answer has come, the probe is no longer busy and could be started again.
    EXPECT_FALSE(probe.busy());
}

class SmartHomeCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(broker.start());
        ASSERT_TRUE(home.connect());
        // The '+' wildcard subscribes to the command results of every door under pv/desk.
        ASSERT_TRUE(home.subscribe("pv/desk/door/+/command_result"));
        TSmartHomeSettings s = settingsFor(broker.port());
        s.broker.user = "portvue";
        s.broker.password = "pw";
        // The door switches enable both commands for EntranceCam, and the inventory gives the door
        // the code 4711, so opening needs that code.
        s.doors = {{"EntranceCam", true, true}};
        bridge.configure(s, entranceOnly("4711"));
        ASSERT_TRUE(connected(bridge));
        // The command subscription is in place once a command of ours comes back refused.
        ASSERT_TRUE(eventually([&] {
            home.publish(kDoor + "nothing/set", "x");
            return bridge.gate().count(TCommandVerdict::Unknown) > 0;
        }));
    }
    // The broker requires the login portvue/pw; it is declared before the peer because the peer's
    // initializer reads broker.port(), and members are built in declaration order.
    TestBroker broker{TestBroker::Options::login("portvue", "pw")};
    TestMqttPeer home{broker.port(), TestMqttPeer::Login::with("portvue", "pw")};
    FakeClock clock;
    TSmartHome bridge;
};

TEST_F(SmartHomeCommands, OpenDoorNeedsTheRightCodeAndComesThroughOnce) {
    QSignalSpy accepted(&bridge, &TSmartHome::commandAccepted);
    // The wrong code is answered on the command_result topic with reason code_wrong and starts the
    // door's hold-off, which is why the clock is moved on before the next attempt.
    home.publish(kDoor + "open/set", R"({"code":"1111"})");
    ASSERT_TRUE(home.waitForCount(kDoor + "command_result", 1));
    EXPECT_EQ(QJsonDocument::fromJson(*home.last(kDoor + "command_result")).object()["reason"].toString(),
              "code_wrong");
    clock.advance(TCommandGate::kHoldOffMs);
    // A bare PRESS carries no code, so for this door it is refused as code_missing.
    home.publish(kDoor + "open/set", "PRESS");
    ASSERT_TRUE(home.waitForCount(kDoor + "command_result", 2));
    EXPECT_EQ(QJsonDocument::fromJson(*home.last(kDoor + "command_result")).object()["reason"].toString(),
              "code_missing");
    clock.advance(TCommandGate::kHoldOffMs);
    home.publish(kDoor + "open/set", R"({"code":"4711"})");
    // Two right codes back to back: the first is accepted and starts the hold-off; the second
    // arrives while the fake clock has not moved and is counted TooSoon.
    home.publish(kDoor + "open/set", R"({"code":"4711"})");  // within the hold-off: dropped
    ASSERT_TRUE(accepted.wait(10000));
    ASSERT_TRUE(eventually([&] { return bridge.gate().count(TCommandVerdict::TooSoon) == 1; }));
    // Lets any queued commandAccepted signal be delivered before the count, so a second acceptance
    // would show up as size 2.
    QCoreApplication::processEvents();
    ASSERT_EQ(accepted.size(), 1);
    const TCommand c = accepted.first().first().value<TCommand>();
    EXPECT_EQ(c.door, "EntranceCam");
    EXPECT_EQ(c.kind, TCommandKind::OpenDoor);
    EXPECT_EQ(c.code, "4711");
}

TEST_F(SmartHomeCommands, AFloodOfCommandsIsCountedAndDroppedWithoutPilingUp) {
    QSignalSpy accepted(&bridge, &TSmartHome::commandAccepted);
    const QByteArray big(2000, 'x');
    const int total = 10000;
    // 10,000 messages in about a second: junk, unknown doors, oversized, wrong codes and right ones.
    // At QoS 1, so that the broker delivers every one (it may drop QoS 0 messages for a client that
    // lags) and each is counted below.
    const QByteArray payloads[] = {"garbage", "PRESS", big, R"({"code":"0000"})", R"({"code":"4711"})"};
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < total; ++i) {
        const QByteArray topic = i % 5 == 1   ? "pv/desk/door/nowhere/open/set"
                                 : i % 5 == 2 ? kDoor + "light/set"
                                              : kDoor + "open/set";
        // A false return means the peer cannot take the message right now; it retries every 100 µs
        // so no message of the 10,000 is skipped.
        while (!home.publish(topic, payloads[i % 5], false, 1))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // After every tenth message the loop waits until (i + 1) / 10 ms have passed, for example
        // 100 ms after message 999, which sets the pace at 10 messages per millisecond, about one
        // second for all of them.
        if (i % 10 == 9)
            while (t.elapsed() < (i + 1) / 10) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const TCommandGate& gate = bridge.gate();
    // Opener attempts with a code end as Accepted, CodeWrong or TooSoon; the 2000 wrong and 2000
    // right codes add up to 2 × 10,000 / 5 = 4000.
    const auto openAttempts = [&] {
        return gate.count(TCommandVerdict::Accepted) + gate.count(TCommandVerdict::CodeWrong) +
               gate.count(TCommandVerdict::TooSoon);
    };
    // Waits up to 30 s until all of them have been handled: 2000 malformed, 2000 oversized and
    // 4000 opener attempts.
    EXPECT_TRUE(eventually(
        [&] {
            return gate.count(TCommandVerdict::Malformed) >= quint64(total / 5) &&
                   bridge.client().droppedIncomingOversized() >= quint64(total / 5) &&
                   openAttempts() >= quint64(2 * total / 5);
        },
        30000));
    QCoreApplication::processEvents();
    // One opener attempt got through the hold-off (the fake clock stands still); everything else was
    // dropped on the network thread, and nothing waits anywhere.
    EXPECT_LE(accepted.size(), 1);
    // Each accepted command raised exactly one signal, and at most one got through because the
    // clock does not move, so the first wrong or right code starts a hold-off that lasts the whole
    // run.
    EXPECT_EQ(gate.count(TCommandVerdict::Accepted), quint64(accepted.size()));
    EXPECT_EQ(openAttempts(), quint64(2 * total / 5));
    EXPECT_EQ(bridge.client().droppedIncomingOversized(), quint64(total / 5));
    EXPECT_EQ(gate.count(TCommandVerdict::Malformed), quint64(total / 5));
    // At least and not exactly 2000 Unknown, because the probing in SetUp adds Unknown verdicts of
    // its own.
    EXPECT_GE(gate.count(TCommandVerdict::Unknown), quint64(total / 5));
    // Nothing is left in the outgoing queue after the flood.
    EXPECT_EQ(bridge.client().queued(), 0);
    // The bridge still answers: a ring goes out.
    ASSERT_TRUE(home.subscribe(kDoor + "ring"));
    // A ring going out after the flood shows the bridge is still running and publishing.
    bridge.ringing("EntranceCam", "12");
    EXPECT_TRUE(home.waitForCount(kDoor + "ring", 1));
}

TEST(SmartHomeBroker, AnAnonymousConnectionDoesNotListenForCommands) {
    TestBroker broker;
    ASSERT_TRUE(broker.start());
    TestMqttPeer home(broker.port());
    ASSERT_TRUE(home.connect());
    ASSERT_TRUE(home.subscribe("homeassistant/#"));
    TSmartHomeSettings s = settingsFor(broker.port());
    // Commands are switched on for the door, but the broker accepts anonymous clients and the
    // bridge logs in without a user, so commands must stay impossible anyway.
    s.doors = {{"EntranceCam", true, true}};
    TSmartHome bridge;
    bridge.configure(s, entranceOnly());
    ASSERT_TRUE(connected(bridge));
    EXPECT_FALSE(bridge.commandsPossible());
    // Its discovery offers no command either: the button is removed.
    ASSERT_TRUE(home.waitForCount("homeassistant/button/portvue_desk/entrancecam_open/config", 1));
    EXPECT_TRUE(home.last("homeassistant/button/portvue_desk/entrancecam_open/config")->isEmpty());
    // A command, then a marker after it: once the marker is back, the command has been delivered to
    // whoever subscribed to it, and the bridge did not.
    ASSERT_TRUE(home.subscribe("pv/desk/marker"));
    // The command and the marker come from the same peer; once the marker has come back, the
    // command has been delivered as well, so a count of zero cannot mean it was still on its way.
    home.publish(kDoor + "open/set", "PRESS");
    home.publish("pv/desk/marker", "x");
    ASSERT_TRUE(home.waitForCount("pv/desk/marker", 1));
    // No Accepted and no dropped verdict means the gate never saw the message, because the bridge
    // did not subscribe to commands.
    EXPECT_EQ(bridge.gate().count(TCommandVerdict::Accepted) + bridge.gate().dropped(), 0u);
}

TEST(SmartHomeBroker, ThePasswordIsNeverLogged) {
    TestBroker broker(TestBroker::Options::login("anna", "Pa55-very-secret"));
    ASSERT_TRUE(broker.start());
    // Static because the handler below is a lambda without captures, turned into a plain function
    // pointer, and can only reach storage that is not local.
    static QStringList lines;
    lines.clear();
    // Enables every portvue category, debug messages included, so that any log line able to carry
    // the password is actually produced and captured.
    QLoggingCategory::setFilterRules("portvue.*=true");
    const QtMessageHandler old =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { lines << m; });
    {
        TSmartHomeSettings s = settingsFor(broker.port());
        s.broker.user = "anna";
        s.broker.password = "Pa55-very-secret";
        TSmartHome bridge;
        bridge.configure(s, entranceOnly());
        EXPECT_TRUE(connected(bridge));
        // The second configure logs in with a wrong password that shares a fragment with the right
        // one, so a logged password of either configure is caught by the same check.
        s.broker.password = "wrong-Pa55";
        bridge.configure(s, entranceOnly());
        EXPECT_TRUE(eventually([&] { return bridge.state() == TBrokerState::Refused; }));
    }
    qInstallMessageHandler(old);
    QLoggingCategory::setFilterRules(QString());
    // Requiring some captured lines keeps the check below from passing just because nothing was
    // logged.
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& l : lines) {
        // Every captured line is checked for the fragment the two passwords share.
        EXPECT_FALSE(l.contains("Pa55")) << l.toStdString();
    }
}

}  // namespace
}  // namespace portvue::smarthome
