// The smart-home bridge inside the program, against a mosquitto broker, a simulated door station
// (with the program's listener hearing its acknowledgements) and a simulated camera: an "Open door"
// command is carried out as the door window's button would, only with the right code; the tray and
// the door window say so; a flood of commands leaves door calls popping up.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSystemTrayIcon>
#include <atomic>
#include <thread>

#include "SimCamera.h"
#include "SimDevices.h"
#include "app/GatewayLink.h"
#include "app/SmartHomeLink.h"
#include "app/TaskbarStart.h"
#include "config/cfgUnit.h"
#include "discovery/suchThread.h"
#include "doorwindow/HauptProgramm.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "smarthome/SmartHomeSettings.h"
#include "support/BrokerSupport.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

using test::eventually;

// Topic prefix for the EntranceCam door; it begins with the prefix "pv/desk" saved in SetUp, and
// each test builds its topics by appending a leaf such as "ring", "open/set" or "command_result".
const QByteArray kDoor = "pv/desk/door/entrancecam/";

// Each test gets its own broker with a login, an MQTT peer standing for the smart home, a
// simulated camera and door station, and the program built from those settings; TearDown takes
// them down again.
class SmartHomeInTheProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        setCurrentLanguage(lang_en);
        ASSERT_TRUE(broker.start());
        ASSERT_TRUE(home.connect());
        // The peer subscribes to all of pv/# before the program exists, so it records every
        // message the bridge publishes from the first one on.
        ASSERT_TRUE(home.subscribe("pv/#"));

        config = std::make_unique<TVideoConfig>();
        // The config is registered globally here and unregistered with setVideoConfig(nullptr)
        // only after TearDown has destroyed the objects that use it.
        setVideoConfig(config.get());
        config->schreibeID("12");
        sim::CameraBehaviour b;
        b.fps = 15;
        camera = std::make_unique<sim::SimCamera>("EntranceCam", "127.0.0.3", test::freeTcpPort("127.0.0.3"),
                                                  b, [](const QString&) {});
        ASSERT_TRUE(camera->start());
        auto r = std::make_unique<TSingleConfig>();
        r->typ = AxisCam;
        r->Name = "EntranceCam";
        r->Ip = "127.0.0.3";
        r->Port = QString::number(camera->port());
        r->telefonIP = "127.0.0.2";
        r->tuerCode = "4711";
        r->tuerDauer = 5;
        config->addConfig(std::move(r));

        smarthome::TSmartHomeSettings s;
        s.enabled = true;
        s.broker.host = "127.0.0.1";
        s.broker.port = broker.port();
        s.broker.clientId = "portvue-desk";
        s.broker.user = "portvue";
        s.broker.password = "pw";
        s.prefix = "pv/desk";
        s.doors = {{"EntranceCam", true, true}};
        // Settings go to the config's registry file before Tcopyright is constructed below.
        ASSERT_TRUE(smarthome::saveSmartHomeSettings(s, config->registryFile()));

        AppParts parts = defaultAppParts();
        // The default parts get no listener; the test creates its own on free ports below and
        // hands it over with setListenerThread.
        parts.listener = nullptr;
        parts.gatewayLink.clear();
        main = std::make_unique<Tcopyright>(*config, std::move(parts));
        main->FormCreate();

        // The listener on free ports hears the station's acknowledgements and rings.
        const uint16_t doorPort = test::freeUdpPort();
        ListenerOptions o;
        o.bindAddress = "127.0.0.1";
        o.portDoorStation = doorPort;
        o.portStateChange = test::freeUdpPort();
        o.portPcEditReply = test::freeUdpPort();
        o.portPcEditReplyAlt = test::freeUdpPort();
        o.portIpReply = test::freeUdpPort();
        o.senderAddresses = QList<net::LocalIPv4>{};
        o.startupDelayMs = 0;
        o.passIntervalMs = 20;
        listener = std::make_unique<suchThread>(
            QPointer<QObject>(main.get()), [] { return RelaySettings{}; }, o);
        main->setListenerThread(listener.get());
        listener->start();
        // Waits until the listener reports its IP side active, so the station's acknowledgements
        // are not missed.
        ASSERT_TRUE(eventually([&] { return listener->ipActivated(); }));

        sim::SimDoorStation::Options so;
        // The station sends to the listener's door-station port and takes commands on commandPort;
        // the same commandPort goes into the gateway link's ports, so openers the program sends
        // reach the station.
        so.targetPort = doorPort;
        so.commandPort = test::freeUdpPort("127.0.0.2");
        station =
            std::make_unique<sim::SimDoorStation>("Entrance", "127.0.0.2", so, [this](const QString& line) {
                // The station's log callback may run on another thread, hence the mutex; simLog
                // takes the same lock to read.
                std::lock_guard l(m_logMutex);
                m_simLog << line;
            });
        ASSERT_TRUE(station->start());
        main->gatewayLink().setPorts({test::freeUdpPort("127.0.0.2"), so.commandPort});

        link = dynamic_cast<TSmartHomeLink*>(main->smartHome());
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(eventually([&] { return link->bridge().state() == smarthome::TBrokerState::Connected; }));
        // The command subscription is in place once a command comes back answered.
        ASSERT_TRUE(eventually([&] {
            home.publish(kDoor + "nothing/set", "x");
            return link->bridge().gate().count(smarthome::TCommandVerdict::Unknown) > 0;
        }));
    }
    void TearDown() override {
        // The program is shut down first, then the listener is stopped and joined before the
        // objects it posts to are destroyed.
        if (main) main->Beenden1Click();
        if (listener) {
            listener->stop();
            listener->wait();
        }
        main.reset();
        listener.reset();
        station.reset();
        camera.reset();
        setVideoConfig(nullptr);
    }
    QStringList simLog(const QString& containing) {
        std::lock_guard l(m_logMutex);
        return m_simLog.filter(containing);
    }
    QJsonObject lastJson(const QByteArray& topic) {
        // last() is dereferenced unchecked, so callers first wait for the topic's count.
        return QJsonDocument::fromJson(*home.last(topic)).object();
    }

    test::TestBroker broker{test::TestBroker::Options::login("portvue", "pw")};
    test::TestMqttPeer home{broker.port(), test::TestMqttPeer::Login::with("portvue", "pw")};
    // The fake clock never moves by itself; tests call advance to step past the command gate's
    // hold-off.
    FakeClock clock;
    std::unique_ptr<TVideoConfig> config;
    std::unique_ptr<sim::SimCamera> camera;
    std::unique_ptr<Tcopyright> main;
    std::unique_ptr<suchThread> listener;
    std::unique_ptr<sim::SimDoorStation> station;
    TSmartHomeLink* link = nullptr;
    std::mutex m_logMutex;
    QStringList m_simLog;
};

TEST_F(SmartHomeInTheProgram, ARingInTheSimulatorReachesTheBrokerWithItsPictureAndHowTheCallEnded) {
    // First call: ringing and going idle with no action ends with outcome "missed".
    station->ring("12");
    ASSERT_TRUE(home.waitForCount(kDoor + "ring", 1));
    EXPECT_EQ(lastJson(kDoor + "ring")["number"].toString(), "12");
    EXPECT_TRUE(home.waitFor(kDoor + "ringing", "ON"));
    // The call's first picture, as the camera sent it.
    ASSERT_TRUE(home.waitForCount(kDoor + "picture", 1));
    EXPECT_TRUE(home.last(kDoor + "picture")->startsWith("\xFF\xD8"));
    station->idle();
    EXPECT_TRUE(home.waitFor(kDoor + "ringing", "OFF"));
    ASSERT_TRUE(home.waitForCount(kDoor + "call_ended", 1));
    EXPECT_EQ(lastJson(kDoor + "call_ended")["outcome"].toString(), "missed");

    // A call opened from the smart home ends as opened.
    station->ring("12");
    ASSERT_TRUE(home.waitForCount(kDoor + "ring", 2));
    home.publish(kDoor + "open/set", R"({"code":"4711"})");
    ASSERT_TRUE(home.waitForCount(kDoor + "door_opened", 1));
    station->idle();
    ASSERT_TRUE(home.waitForCount(kDoor + "call_ended", 2));
    EXPECT_EQ(lastJson(kDoor + "call_ended")["outcome"].toString(), "opened");
    // The counts show that the open command added no ring of its own and exactly one door_opened.
    EXPECT_EQ(home.count(kDoor + "ring"), 2);
    EXPECT_EQ(home.count(kDoor + "door_opened"), 1);
}

TEST_F(SmartHomeInTheProgram, OpenDoorWithoutTheRightCodeIsRefusedWithItTheStationGetsOneOpener) {
    // The gateway link's uint8_t sequence counter is read before and after to count the telegrams
    // sent.
    const uint8_t sequenceBefore = main->gatewayLink().baudischSequence;
    home.publish(kDoor + "open/set", R"({"code":"1234"})");
    ASSERT_TRUE(home.waitForCount(kDoor + "command_result", 1));
    EXPECT_EQ(lastJson(kDoor + "command_result")["reason"].toString(), "code_wrong");
    // Advancing by kHoldOffMs after each refused command keeps the next one from being refused by
    // the hold-off rather than by its code.
    clock.advance(smarthome::TCommandGate::kHoldOffMs);
    // A plain payload with no JSON code is refused as code_missing.
    home.publish(kDoor + "open/set", "PRESS");
    ASSERT_TRUE(home.waitForCount(kDoor + "command_result", 2));
    EXPECT_EQ(lastJson(kDoor + "command_result")["reason"].toString(), "code_missing");
    EXPECT_TRUE(simLog("opener").isEmpty());
    EXPECT_EQ(main->gatewayLink().baudischSequence, sequenceBefore);

    clock.advance(smarthome::TCommandGate::kHoldOffMs);
    home.publish(kDoor + "open/set", R"({"code":"4711"})");
    ASSERT_TRUE(eventually([&] { return !simLog("door Entrance opener").isEmpty(); }));
    // The station acknowledges through the listener and the link stops repeating.
    EXPECT_TRUE(eventually([&] { return !main->gatewayLink().repeatBaudischTimer->isActive(); }));
    ASSERT_TRUE(home.waitForCount(kDoor + "command_result", 3));
    EXPECT_EQ(lastJson(kDoor + "command_result")["result"].toString(), "accepted");
    // One opener telegram, with the door time and the code, exactly as the door window sends it.
    EXPECT_EQ(uint8_t(main->gatewayLink().baudischSequence - sequenceBefore), 1);
    // The line may be logged more than once while the link repeats before the acknowledgement;
    // every copy must be identical.
    for (const QString& line : simLog("door Entrance opener"))
        EXPECT_EQ(line, "door Entrance opener 1054711");
    ASSERT_TRUE(home.waitForCount(kDoor + "door_opened", 1));
    EXPECT_EQ(lastJson(kDoor + "door_opened")["by"].toString(), "remote");
    // Nobody opens the door unnoticed: the tray says so.
    EXPECT_TRUE(main->trayIcon()->toolTip().contains("Door opened from the smart home: EntranceCam"))
        << main->trayIcon()->toolTip().toStdString();
}

TEST_F(SmartHomeInTheProgram, TheDoorWindowShowingTheCallFollowsTheRemoteOpening) {
    auto t = std::make_unique<telefonObjekt>();
    // A telefonObjekt for the station's address and number 12, posted as WMTELUPDATEEVENT, makes
    // the door window show the call.
    t->setStatus(Verbindung);
    t->setAdresse("127.0.0.2");
    t->setNummer("12");
    postAppMessage(QPointer<QObject>(main.get()), AppMessage::WMTELUPDATEEVENT, std::move(t));
    TVideobild* door = main->doorWindow();
    ASSERT_TRUE(eventually([&] { return door->isVisible(); }));
    // windowShowing must map the door's config to the door window for the remote opening to be
    // reported there.
    EXPECT_EQ(link->windowShowing(*config->getConfigByName("EntranceCam")), door);
    home.publish(kDoor + "open/set", R"({"code":"4711"})");
    // The notice label is the visible proof that the window followed the opening sent over MQTT.
    ASSERT_TRUE(eventually([&] { return door->noticeLabel()->text() == "Door opener confirmed"; }))
        << door->noticeLabel()->text().toStdString();
    EXPECT_EQ(simLog("door Entrance opener").first(), "door Entrance opener 1054711");
}

TEST_F(SmartHomeInTheProgram, AFloodOfCommandsLeavesDoorCallsPoppingUp) {
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        // About 10,000 a second: junk, wrong codes and right ones, for as long as the calls take.
        const QByteArray payloads[] = {"garbage", R"({"code":"0000"})", R"({"code":"4711"})",
                                       QByteArray(3000, 'x')};
        QElapsedTimer t;
        t.start();
        while (!stop) {
            // Payloads cycle by sent % 4; the last one is 3000 bytes of non-JSON.
            home.publish(kDoor + "open/set", payloads[sent % 4], false, 0);
            // Pacing: after every tenth message the thread sleeps until elapsed milliseconds reach
            // sent / 10, e.g. after 1000 messages it waits until 100 ms have passed, which gives
            // the rate of about 10,000 per second.
            if (++sent % 10 == 0)
                while (!stop && t.elapsed() < sent / 10)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    TVideobild* door = main->doorWindow();
    // Calls ring and end for as long as the flood takes to send 10,000 commands (three calls at least).
    for (int call = 0; call < 3 || sent < 10000; ++call) {
        station->ring("12");
        ASSERT_TRUE(
            eventually([&] { return door->isVisible() && door->Image1->framesPainted() >= 1; }, 15000))
            << "call " << call;
        station->idle();
        ASSERT_TRUE(eventually([&] { return !door->isVisible(); }, 15000)) << "call " << call;
    }
    stop = true;
    flood.join();
    // Confirms the flood really reached its count while calls kept working.
    EXPECT_GE(sent.load(), 10000);
    // The fake clock stands still: at most the first right code got through the hold-off.
    const QStringList openers = simLog("door Entrance opener");
    // A set of at most one distinct line allows no opener at all or one opener payload.
    EXPECT_LE(QSet<QString>(openers.begin(), openers.end()).size(), 1);
    EXPECT_LE(link->bridge().gate().count(smarthome::TCommandVerdict::Accepted), 1u);
    // Nothing may be left queued in the bridge's client once the flood has stopped.
    EXPECT_EQ(link->bridge().client().queued(), 0);
}

TEST_F(SmartHomeInTheProgram, AnOpeningThatMustBeLoggedNeedsTheDoorWindowsPicture) {
    // With schreibeProtTuerOffen(true) and no call on screen, the right code is still refused with
    // reason no_log_picture, and nothing is sent to the station.
    config->schreibeProtTuerOffen(true);
    home.publish(kDoor + "open/set", R"({"code":"4711"})");
    ASSERT_TRUE(home.waitForCount(kDoor + "command_result", 1));
    EXPECT_EQ(lastJson(kDoor + "command_result")["reason"].toString(), "no_log_picture");
    EXPECT_TRUE(simLog("opener").isEmpty());
}

}  // namespace
}  // namespace portvue
