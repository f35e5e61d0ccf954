// What a door call tells the call events hub, from telegrams of a simulated door station through the
// listener and the main window's dispatch to the door window and back: the ring, the call's recording
// and first picture, what the user does in the window, another workstation taking the call, and the
// end with its outcome.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "SimCamera.h"
#include "SimDevices.h"
#include "app/TaskbarStart.h"
#include "config/cfgUnit.h"
#include "discovery/ListenerTestSupport.h"
#include "discovery/suchThread.h"
#include "doorwindow/HauptProgramm.h"
#include "l10n/sprachen.h"
#include "support/CallEventRecorder.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

using K = CallEventKind;

class CallEventsFlow : public ::testing::Test {
  protected:
    // English texts, and first pictures and recordings stored in a temporary folder, so the
    // Recording and FirstPicture events point to files the tests can check.
    void SetUp() override {
        setCurrentLanguage(lang_en);
        config = std::make_unique<TVideoConfig>();
        setVideoConfig(config.get());
        config->schreibeID("12");
        config->schreibeFensterKoordinaten(TWindowSettings{100, 50, 405, 640});
        ASSERT_TRUE(pictures.isValid());
        config->schreibeFirstPictPath(pictures.path() + "/");
        config->schreibeStoreFirstPict(true);
        config->schreibeStoreVideo(true);
        sim::CameraBehaviour b;
        b.fps = 25;
        camera = std::make_unique<sim::SimCamera>("Cam", "127.0.0.3", test::freeTcpPort("127.0.0.3"), b,
                                                  [](const QString&) {});
        ASSERT_TRUE(camera->start());
        auto r = std::make_unique<TSingleConfig>();
        r->typ = AxisCam;  // with a light button
        r->Name = "EntranceCam";
        r->commonName = "Entrance";
        r->Ip = "127.0.0.3";
        r->Port = QString::number(camera->port());
        r->telefonIP = "127.0.0.2";
        r->tuerDauer = 5;
        config->addConfig(std::move(r));

        AppParts parts = defaultAppParts();
        parts.listener = nullptr;
        parts.gatewayLink.clear();
        // The main window is built without its own listener; a listener on loopback addresses is
        // attached below, so the telegrams of the simulated station go through the real receiving
        // path.
        main = std::make_unique<Tcopyright>(*config, std::move(parts));
        main->FormCreate();
        const ListenerOptions o = test::loopbackOptions();
        listener = std::make_unique<suchThread>(QPointer<QObject>(main.get()), test::directMode(), o);
        main->setListenerThread(listener.get());
        // The receivers only; the thread's periodic work plays no part here.
        ASSERT_TRUE(listener->activateIP());
        sim::SimDoorStation::Options so;
        // The station sends to the port the listener receives door-station telegrams on, from the
        // address the configuration names as telefonIP.
        so.targetPort = o.portDoorStation;
        so.commandPort = test::freeUdpPort("127.0.0.2");
        station = std::make_unique<sim::SimDoorStation>("Front", "127.0.0.2", so, [](const QString&) {});
        ASSERT_TRUE(station->start());
    }
    void TearDown() override {
        // The program is ended first, then freed before the listener it was handed and before the
        // simulated devices it talks to.
        if (main) main->Beenden1Click();
        main.reset();
        listener.reset();
        station.reset();
        camera.reset();
        setVideoConfig(nullptr);
    }
    TVideobild* door() const { return main->doorWindow(); }

    QTemporaryDir pictures;
    std::unique_ptr<TVideoConfig> config;
    std::unique_ptr<sim::SimCamera> camera;
    std::unique_ptr<sim::SimDoorStation> station;
    std::unique_ptr<Tcopyright> main;
    std::unique_ptr<suchThread> listener;
    test::CallEventRecorder events;
};

TEST_F(CallEventsFlow, ARingTheLightAndIdleTellTheWholeCall) {
    station->ring("12");
    ASSERT_TRUE(events.waitFor(K::FirstPicture));
    ASSERT_TRUE(door()->isVisible());
    // The light button answers the call: it yields Attended with the Light action and then
    // LightSwitched.
    door()->lichtBtn->click();
    station->idle();
    ASSERT_TRUE(events.waitFor(K::Ended));
    // Lets anything still queued after the end reach the recorder before the whole sequence is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(events.callKinds(),
              (QList<K>{K::Ring, K::Recording, K::FirstPicture, K::Attended, K::LightSwitched, K::Ended}));
    const CallEvent& ring = events.events.first();
    // The call's key is the station's address, record is the configuration record's Name and
    // camera is its commonName.
    EXPECT_EQ(ring.call.key, "127.0.0.2");
    EXPECT_EQ(ring.call.number, "12");
    EXPECT_EQ(ring.call.record, "EntranceCam");
    EXPECT_EQ(ring.call.camera, "Entrance");
    EXPECT_FALSE(ring.call.videoOnly);
    // Every event of the call carries the id the ring gave it.
    for (const CallEvent& e : events.events) EXPECT_EQ(e.call.id, ring.call.id);

    const CallEvent* rec = events.last(K::Recording);
    EXPECT_TRUE(rec->path.endsWith(".vvd")) << rec->path.toStdString();
    EXPECT_TRUE(rec->path.startsWith(pictures.path()));
    const CallEvent* first = events.last(K::FirstPicture);
    // A JPEG starts with the bytes FF D8, so the event holds the camera's own picture bytes rather
    // than a re-encoded image.
    EXPECT_TRUE(first->jpeg.startsWith("\xFF\xD8")) << "the picture as the camera sent it";
    EXPECT_TRUE(QFile::exists(first->path)) << first->path.toStdString();
    EXPECT_EQ(events.last(K::Attended)->action, CallAction::Light);
    CallOutcome want;
    want.attended = want.light = true;
    EXPECT_EQ(events.last(K::Ended)->outcome, want);
    // The end closes the call in the hub: no call is left open.
    EXPECT_EQ(callEvents().openCallCount(), 0);
}

TEST_F(CallEventsFlow, AVideoOnlyPictureThatCallsAndIsTakenAtAnotherWorkstation) {
    station->videoOnly("12");
    ASSERT_TRUE(events.waitFor(K::VideoOnly));
    EXPECT_TRUE(events.last(K::VideoOnly)->call.videoOnly);
    // The ring after the video-only picture belongs to the same call, so it is counted once and
    // carries the same id.
    station->ring("12");
    ASSERT_TRUE(events.waitFor(K::Ring));
    // A ring naming workstation 13 means the station now talks to another workstation; the hub
    // reports by whom.
    station->ring("13");  // the station now talks to workstation 13
    ASSERT_TRUE(events.waitFor(K::AnsweredElsewhere));
    EXPECT_EQ(events.last(K::AnsweredElsewhere)->by, "13");
    station->idle();
    ASSERT_TRUE(events.waitFor(K::Ended));
    EXPECT_EQ(events.count(K::Ring), 1);
    EXPECT_EQ(events.count(K::VideoOnly), 1);
    EXPECT_EQ(events.last(K::Ring)->call.id, events.last(K::VideoOnly)->call.id);
    EXPECT_TRUE(events.last(K::Ended)->outcome.answeredElsewhere);
    // Taken at another workstation is no answer here: attended stays false.
    EXPECT_FALSE(events.last(K::Ended)->outcome.attended);
}

TEST_F(CallEventsFlow, ClosingTheWindowIsAnAnswerAndEndsTheCallHereOnce) {
    station->ring("12");
    ASSERT_TRUE(events.waitFor(K::Recording));
    ASSERT_TRUE(door()->isVisible());
    door()->close();  // as the user does with the window's close box
    ASSERT_TRUE(events.waitFor(K::Ended));
    // The idle comes after the window was closed; the call already ended, so it must not end
    // again.
    station->idle();
    ASSERT_TRUE(events.waitUntil([&] { return !door()->isVisible(); }));
    // The idle that follows finds nothing open: one end only.
    QCoreApplication::processEvents();
    EXPECT_EQ(events.count(K::Ended), 1);
    ASSERT_NE(events.last(K::Attended), nullptr);
    EXPECT_EQ(events.last(K::Attended)->action, CallAction::Close);
    EXPECT_TRUE(events.last(K::Ended)->outcome.attended);
}

TEST_F(CallEventsFlow, AWindowThatClosesItselfEndsTheCallWithoutAnAnswer) {
    // A video-only picture lasts the door time; no idle comes, the picture's end is the call's end.
    config->changeInPlace(config->getConfigByName("EntranceCam"), [](TSingleConfig& c) { c.tuerDauer = 1; });
    station->videoOnly("12");
    ASSERT_TRUE(events.waitFor(K::FirstPicture));
    ASSERT_TRUE(events.waitFor(K::Ended));
    EXPECT_FALSE(door()->isVisible());
    // A window that closes itself records no action and the call ends unattended.
    EXPECT_EQ(events.count(K::Attended), 0);
    EXPECT_FALSE(events.last(K::Ended)->outcome.attended);
}

TEST_F(CallEventsFlow, TheProgramEndingEndsTheOpenCall) {
    station->ring("12");
    ASSERT_TRUE(events.waitFor(K::Ring));
    main->Beenden1Click();
    // Told before the event loop would end, without waiting for it.
    ASSERT_NE(events.last(K::Ended), nullptr);
    EXPECT_FALSE(events.last(K::Ended)->outcome.attended) << "the program's own close is no answer";
}

}  // namespace
}  // namespace portvue
