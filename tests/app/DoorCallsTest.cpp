// The main window's door-call decisions, driven with posted application messages as the listener
// would post them, against simulated cameras on 127.0.0.x: ring and idle, one or several windows,
// video-only calls, the analogue call-button pulses, video server announcements, "Show video", and
// the serial gateway link with its queue, acknowledgements and repetition.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <atomic>
#include <memory>
#include <optional>

#include "SimCamera.h"
#include "SimDiscovery.h"
#include "app/GatewayLink.h"
#include "app/TaskbarStart.h"
#include "app/analogPulse.h"
#include "appmsg/AppPayloads.h"
#include "config/cfgUnit.h"
#include "devices/GatewayLibrary.h"
#include "devices/moxaGWSuche.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"
#include "doorwindow/DoorDisplay.h"
#include "doorwindow/DoorTestSupport.h"
#include "doorwindow/HauptProgramm.h"
#include "doorwindow/codeFormular.h"
#include "doorwindow/helper.h"
#include "l10n/sprachen.h"
#include "net/UdpSender.h"
#include "platform/Clock.h"
#include "support/LoopbackHttpServer.h"
#include "support/ModalDriver.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"
#include "ui/ScreenFit.h"

namespace portvue {
namespace {

using test::waitFor;

// Builds a phone telegram as the listener would post it. The default number "12" is the ID SetUp
// stores, so such calls are for this workstation; other numbers, such as "13" or "77", belong to
// another workstation.
std::unique_ptr<telefonObjekt> tel(TTelefonStatus s, const QString& address, const QString& number = "12") {
    auto t = std::make_unique<telefonObjekt>();
    t->setStatus(s);
    t->setAdresse(address);
    t->setNummer(number);
    return t;
}

// Encodes a single-colour 320 x 240 picture as JPEG. The announcement tests use black against a
// colour to tell "nothing to show" from a real picture.
QByteArray jpeg(QColor c) {
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return out;
}

class DoorCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        setCurrentLanguage(lang_en);
        config = std::make_unique<TVideoConfig>();
        setVideoConfig(config.get());
        config->schreibeID("12");
        // The cascade test reads these stored coordinates as a window at 50,100 of 640 x 405.
        config->schreibeFensterKoordinaten(TWindowSettings{100, 50, 405, 640});
        sim::CameraBehaviour b;
        b.fps = 25;
        camera = std::make_unique<sim::SimCamera>("Cam", "127.0.0.3", test::freeTcpPort("127.0.0.3"), b,
                                                  [](const QString&) {});
        // An assert in SetUp ends the test here, so no test runs without a live camera.
        ASSERT_TRUE(camera->start());
    }
    // The main window quits and is destroyed before the listener whose raw pointer it may hold,
    // and before the camera it streams from. The global configuration pointer is cleared while the
    // config object still exists.
    void TearDown() override {
        if (main) main->Beenden1Click();
        main.reset();
        listener.reset();
        camera.reset();
        setVideoConfig(nullptr);
    }
    // A door station at `phone` whose camera is the simulated one.
    TSingleConfig* addStation(const QString& name, const QString& phone, TVideoServerType typ = AxisCam) {
        // All stations share the simulated camera's address and port; phone is the door station
        // address their telegrams come from. The returned pointer is owned by config, and tests
        // change fields through it after adding (ohneBT, Ip, analog flags). An empty phone is used
        // for stations driven by camera inputs or gateways.
        auto r = std::make_unique<TSingleConfig>();
        r->typ = typ;
        r->Name = name;
        r->Ip = "127.0.0.3";
        r->Port = QString::number(camera->port());
        r->telefonIP = phone;
        r->tuerDauer = 5;
        config->addConfig(std::move(r));
        return config->getConfigByName(name);
    }
    Tcopyright& start(std::optional<bool> trayAvailable = std::nullopt) {
        // With no listener and no gateway link, only the messages a test posts or calls directly
        // reach the main window. trayAvailable, when given, replaces the tray detection. Any
        // earlier main window is replaced, so a test that starts twice quits and resets the first
        // one itself.
        AppParts parts = defaultAppParts();
        parts.listener = nullptr;
        parts.gatewayLink.clear();
        if (trayAvailable) parts.trayAvailable = [t = *trayAvailable] { return t; };
        main = std::make_unique<Tcopyright>(*config, std::move(parts));
        main->FormCreate();
        return *main;
    }
    void post(std::unique_ptr<telefonObjekt> t) {
        // The message goes through the same posting path the listener uses, aimed at the main
        // window through a QPointer. processEvents then delivers it, so its effects can be checked
        // as soon as post returns.
        postAppMessage(QPointer<QObject>(main.get()), AppMessage::WMTELUPDATEEVENT, std::move(t));
        QCoreApplication::processEvents();
    }
    void input(const QString& address, bool on) {
        // A camera input change, identified by the camera's address and port; status1 carries the
        // input state.
        auto s = std::make_unique<stateChangeObjekt>();
        s->setAdresse(address);
        s->setPort(QString::number(camera->port()));
        s->setStatus1(on);
        postAppMessage(QPointer<QObject>(main.get()), AppMessage::WMSTATECHANGEDEVENT, std::move(s));
        QCoreApplication::processEvents();
    }
    // Null when the main window has no door window; the first test asserts that it exists.
    TVideobild* door() const { return main->doorWindow(); }

    // Declared so that config outlives the camera, listener and main window, even if TearDown did
    // not reset them.
    std::unique_ptr<TVideoConfig> config;
    std::unique_ptr<sim::SimCamera> camera;
    std::unique_ptr<suchThread> listener;
    std::unique_ptr<Tcopyright> main;
};

TEST_F(DoorCalls, RingShowsTheWindowWithLiveVideoAndIdleClosesIt) {
    addStation("EntranceCam", "127.0.0.2");
    Tcopyright& w = start();
    ASSERT_NE(door(), nullptr);
    EXPECT_FALSE(door()->isVisible());
    post(tel(Verbindung, "127.0.0.2"));
    // The ring makes this station the current call, keyed by its phone address.
    EXPECT_TRUE(door()->isVisible());
    EXPECT_EQ(w.actIP, "127.0.0.2");
    EXPECT_TRUE(test::waitUntil([&] { return door()->isActiveWindow(); }));
    ASSERT_NE(door()->anzeigeThread(), nullptr);
    // Two painted frames show that live video is running, not a single still picture.
    ASSERT_TRUE(waitFor([&] { return door()->Image1->framesPainted() >= 2; }));
    post(tel(Idle, "127.0.0.2"));
    EXPECT_FALSE(door()->isVisible());
    // Idle stops the display thread as well as hiding the window.
    EXPECT_EQ(door()->anzeigeThread(), nullptr);
    EXPECT_TRUE(w.actIP.isEmpty());
}

TEST_F(DoorCalls, DoorCallsPopUpWithAndWithoutATray) {
    addStation("EntranceCam", "127.0.0.2");
    // The main window is started once with a tray and once without. Each round quits and destroys
    // it before the next start() builds a new one.
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        Tcopyright& w = start(tray);
        EXPECT_EQ(w.trayStandIn() != nullptr, !tray);
        post(tel(Verbindung, "127.0.0.2"));
        EXPECT_TRUE(door()->isVisible());
        post(tel(Idle, "127.0.0.2"));
        main->Beenden1Click();
        main.reset();
    }
}

TEST_F(DoorCalls, CallsForOtherNumbersOrUnknownStationsShowNothing) {
    addStation("EntranceCam", "127.0.0.2");
    Tcopyright& w = start();
    post(tel(Verbindung, "127.0.0.2", "13"));
    post(tel(Verbindung, "127.0.0.9"));
    EXPECT_FALSE(door()->isVisible());
    EXPECT_TRUE(w.actIP.isEmpty());
}

TEST_F(DoorCalls, SuspendKeepsTheBookkeepingButShowsNothing) {
    addStation("EntranceCam", "127.0.0.2");
    Tcopyright& w = start();
    // Suspends the program; the call is still recorded as current (actIP) but no window appears.
    w.Pause1->trigger();
    post(tel(Verbindung, "127.0.0.2"));
    EXPECT_FALSE(door()->isVisible());
    EXPECT_EQ(w.actIP, "127.0.0.2");
    // The ring leaves a trace: the tray counts it.
    EXPECT_EQ(w.trayStatus().missedRings, 1);
    EXPECT_TRUE(w.trayIcon()->toolTip().contains("Rings while suspended: 1"));
}

TEST_F(DoorCalls, OneWindowOnlyASecondStationDoesNotInterrupt) {
    addStation("A", "127.0.0.2");
    addStation("B", "127.0.0.5");
    Tcopyright& w = start();
    post(tel(Verbindung, "127.0.0.2"));
    // Without allowMultipleWindows, B's ring opens no additional window and A stays the current
    // call and the window's title.
    post(tel(Verbindung, "127.0.0.5"));
    EXPECT_EQ(w.additionalWindowCount(), 0);
    EXPECT_EQ(w.actIP, "127.0.0.2");
    EXPECT_EQ(door()->windowTitle(), "A");
    EXPECT_TRUE(door()->running());
}

TEST_F(DoorCalls, MultipleWindowsCascadeOnTheScreen) {
    config->schreibeAllowMultipleWindows(true);
    addStation("A", "127.0.0.2");
    addStation("B", "127.0.0.5");
    addStation("C", "127.0.0.6");
    Tcopyright& w = start();
    post(tel(Verbindung, "127.0.0.2"));
    post(tel(Verbindung, "127.0.0.5"));
    post(tel(Verbindung, "127.0.0.6"));
    // A takes the door window, so only B and C get additional windows.
    ASSERT_EQ(w.additionalWindowCount(), 2);
    TVideobild* b = w.additionalWindow("127.0.0.5");
    TVideobild* c = w.additionalWindow("127.0.0.6");
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->windowTitle(), "B");
    // Half a window further each (the stored window is at 50,100, 640 x 405) would put C's buttons
    // below the edge of this 800 x 600 screen: every window stays wholly on it, none on another.
    const QRect area = areaForRect(door()->geometry(), availableAreas());
    for (QWidget* x : {static_cast<QWidget*>(door()), static_cast<QWidget*>(b), static_cast<QWidget*>(c)})
        EXPECT_TRUE(area.contains(x->geometry().marginsAdded(windowFrameMargins(x))))
            << x->windowTitle().toStdString() << " leaves the screen";
    EXPECT_NE(b->pos(), door()->pos());
    EXPECT_NE(c->pos(), b->pos());
    EXPECT_NE(c->pos(), door()->pos());
    // Additional windows keep the stored width of 640 instead of shrinking to fit.
    EXPECT_EQ(b->width(), 640);
    // B's idle closes B only.
    post(tel(Idle, "127.0.0.5"));
    EXPECT_EQ(w.additionalWindow("127.0.0.5"), nullptr);
    EXPECT_NE(w.additionalWindow("127.0.0.6"), nullptr);
    EXPECT_TRUE(door()->isVisible());
}

TEST_F(DoorCalls, CallEndingWhileTheCodeIsAskedFreesTheAdditionalWindowSafely) {
    // With a code required for the door opener and B a Baudisch station, opening B's door first
    // asks for the code in a modal ToeffnerForm.
    config->schreibeAllowMultipleWindows(true);
    config->schreibeCodeTuerOffen(true);
    addStation("A", "127.0.0.2");
    addStation("B", "127.0.0.5", BaudischCam);
    Tcopyright& w = start();
    post(tel(Verbindung, "127.0.0.2"));
    post(tel(Verbindung, "127.0.0.5"));
    QPointer<TVideobild> b = w.additionalWindow("127.0.0.5");
    ASSERT_TRUE(b);
    int sent = 0;
    // Counts door-opener telegrams, so the test can see that none is sent once the window is gone.
    b->sendFunctionBaudisch = [&](const QString&, const QString&, TActionReport) { ++sent; };
    // Runs while the code form is modal: it enters a code and hands B's idle straight to the
    // handler, not through the event queue, so B's window ends its call from inside its own
    // tuerOeffnerClick.
    test::onModal<ToeffnerForm>([&](ToeffnerForm* f) {
        f->codeEdit->setText("1234");
        w.WMTELUPDATEEVENT(tel(Idle, "127.0.0.5"));
    });
    b->tuerOeffnerClick();
    // The QPointer turns null once the window is deleted; the click must then return without using
    // it or sending a telegram.
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(w.additionalWindowCount(), 0);
}

TEST_F(DoorCalls, VideoOnlyWindowClosesWhenTheStationConnectsElsewhere) {
    addStation("A", "127.0.0.2");
    Tcopyright& w = start();
    // A Video telegram opens a video-only picture.
    post(tel(Video, "127.0.0.2"));
    ASSERT_TRUE(door()->isVisible());
    EXPECT_TRUE(door()->videoOnly());
    // Idle leaves a video-only picture to its own timer.
    post(tel(Idle, "127.0.0.2"));
    EXPECT_TRUE(door()->isVisible());
    // Number 77 means the station connected to another workstation, which ends the video-only
    // picture here.
    post(tel(Verbindung, "127.0.0.2", "77"));
    EXPECT_FALSE(door()->isVisible());
    (void)w;
}

TEST_F(DoorCalls, ConnectingToThisWorkstationTurnsVideoOnlyIntoACall) {
    addStation("A", "127.0.0.2");
    start();
    post(tel(Video, "127.0.0.2"));
    // The timer runs while the picture is video-only.
    ASSERT_TRUE(door()->videoOnlyTimer->isActive());
    // Connecting to this workstation stops that timer and makes a real call, so the following idle
    // closes the window.
    post(tel(Verbindung, "127.0.0.2"));
    EXPECT_FALSE(door()->videoOnly());
    EXPECT_FALSE(door()->videoOnlyTimer->isActive());
    post(tel(Idle, "127.0.0.2"));
    EXPECT_FALSE(door()->isVisible());
}

TEST_F(DoorCalls, AcknowledgementStopsTheBaudischRepetition) {
    Tcopyright& w = start();
    test::UdpPeer station("127.0.0.8");
    w.gatewayLink().setPorts({test::freeUdpPort("127.0.0.8"), station.port()});
    w.sendeStringBaudisch("105FFFF", "127.0.0.8");
    ASSERT_TRUE(w.gatewayLink().repeatBaudischTimer->isActive());
    auto ack = tel(ACK, "127.0.0.8", "");
    // The acknowledgement carries exactly the telegram that is waiting. This is what stops the
    // repetition and lets the link handle gateway telegrams again.
    ack->setPacket(QString::fromLatin1(w.gatewayLink().strToBaudischSend));
    post(std::move(ack));
    EXPECT_FALSE(w.gatewayLink().repeatBaudischTimer->isActive());
    // After the acknowledgement gateway telegrams are handled again.
    EXPECT_FALSE(w.gatewayLink().strSent);
}

// The door window of a Baudisch station says whether the station acknowledged its door opener: the
// acknowledgement arrives through the listener; without one the telegram is repeated ten times and
// then the window says so.
TEST_F(DoorCalls, BaudischDoorOpenerShowsTheAcknowledgementOrItsAbsence) {
    addStation("Gate", "127.0.0.8", BaudischCam);
    Tcopyright& w = start();
    test::UdpPeer station("127.0.0.8");
    w.gatewayLink().setPorts({test::freeUdpPort("127.0.0.8"), station.port()});
    post(tel(Verbindung, "127.0.0.8"));
    ASSERT_TRUE(door()->isVisible());
    // Both rounds use the same door window. The second round starts only after the first has ended
    // with a confirmation.
    for (const bool acknowledged : {true, false}) {
        SCOPED_TRACE(acknowledged ? "acknowledged" : "never acknowledged");
        door()->tuerOeffnerClick();
        EXPECT_EQ(door()->noticeLabel()->text(), "Opening the door…");
        TGatewayLink& link = w.gatewayLink();
        // The repetition is driven here, step by step, instead of by its timer.
        link.repeatBaudischTimer->stop();
        if (acknowledged) {
            link.repeatBaudischTimerTimer();
            auto ack = tel(ACK, "127.0.0.8", "");
            ack->setPacket(QString::fromLatin1(link.strToBaudischSend));
            post(std::move(ack));
            EXPECT_EQ(door()->noticeLabel()->text(), "Door opener confirmed");
        } else {
            // kMaxRepeats steps still leave the opener waiting; the next step gives up and reports
            // no answer.
            for (int i = 0; i < TGatewayLink::kMaxRepeats; ++i) link.repeatBaudischTimerTimer();
            EXPECT_EQ(door()->noticeLabel()->text(), "Opening the door…");  // still repeating
            link.repeatBaudischTimerTimer();
            EXPECT_EQ(door()->noticeLabel()->text(), "Door opener not confirmed: no answer from 127.0.0.8");
            // A lower bound: the count also includes the sends of the acknowledged round.
            ASSERT_TRUE(waitFor([&] { return station.count() >= 11; }));
        }
        EXPECT_TRUE(door()->noticeLabel()->isVisible());
    }
}

TEST_F(DoorCalls, QuittingCutsShortALightRequestTheCameraNeverAnswers) {
    // Counts how often the light request's connection is closed from the client side. The server
    // itself waits up to a day, so a close within the test can only come from the program.
    std::atomic<int> lightClosedByUs{0};
    test::LoopbackHttpServer silent([&](test::LoopbackHttpServer::Conn& c) {
        const bool light = c.request.startsWith("GET /axis-cgi/io/lightcontrol.cgi");
        if (c.waitClosed(24 * 3600 * 1000) && light) ++lightClosedByUs;
    });
    TSingleConfig* r = addStation("Dark", "127.0.0.2", AxisCam);
    // The station's camera is redirected to the silent server, so the light request gets no
    // answer.
    r->Ip = "127.0.0.1";
    r->Port = QString::number(silent.port());
    Tcopyright& w = start();
    post(tel(Verbindung, "127.0.0.2"));
    ASSERT_TRUE(door()->isVisible());
    door()->lichtBtn->click();
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray& q : silent.requests())
            if (q.startsWith("GET /axis-cgi/io/lightcontrol.cgi")) return true;
        return false;
    }));
    // The light request is the one door request in flight.
    EXPECT_EQ(doorRequests().running(), 1);
    w.Beenden1Click();
    // Left alone, the request would wait 25 s for an answer.
    EXPECT_EQ(doorRequests().running(), 0);
    EXPECT_TRUE(waitFor([&] { return lightClosedByUs == 1; }));
}

// A surveillance window with a door frame, as the main window sees it.
class FakeSurveillance : public QWidget, public TDoorDisplay {
  public:
    // Every call into the door frame is logged, so tests can check the order of starts, stops and
    // flag changes. The other fields answer the frame's query methods.
    QStringList log;
    bool visible = false;
    bool videoOnly = false;
    QString phone;
    void startDoorVideo(const TSingleConfig& cfg) override {
        log << "start " + cfg.Name;
        visible = true;
        // The video-only state and phone address are taken from the station record at start, so
        // they describe the call the frame shows.
        videoOnly = cfg.videoOnly;
        phone = cfg.telefonIP;
    }
    void stopDoorVideo() override {
        log << "stop";
        visible = false;
    }
    bool doorFrameVisible() const override { return visible; }
    bool doorFrameVideoOnly() const override { return videoOnly; }
    QString doorFrameTelefonIP() const override { return phone; }
    void doorFrameRefreshVideoOnly() override { log << "refresh"; }
    void doorFrameSetVideoOnly(bool flag) override {
        log << QStringLiteral("videoOnly %1").arg(flag);
        videoOnly = flag;
    }
};

TEST_F(DoorCalls, DoorVideoGoesToTheSurveillanceWindowsFrameWhenSoConfigured) {
    config->schreibeSurveillance(true);
    config->schreibeDoor(true);
    addStation("A", "127.0.0.2");
    addStation("B", "127.0.0.5");
    AppParts parts = defaultAppParts();
    parts.listener = nullptr;
    parts.gatewayLink.clear();
    FakeSurveillance* surveillance = nullptr;
    // The factory records the window it creates, so the test can read that window's log.
    parts.surveillanceWindow = [&](Tcopyright&) -> QWidget* { return surveillance = new FakeSurveillance; };
    main = std::make_unique<Tcopyright>(*config, std::move(parts));
    main->FormCreate();
    ASSERT_NE(surveillance, nullptr);
    post(tel(Video, "127.0.0.2"));
    // With surveillance and door calls both on, the frame takes the call and the door window stays
    // hidden.
    EXPECT_FALSE(door()->isVisible());
    EXPECT_EQ(surveillance->log, QStringList{"start A"});
    // The frame is busy: B's call is not shown (one window only).
    post(tel(Verbindung, "127.0.0.5"));
    // B's call adds only one entry, the cleared video-only flag, and no "start B".
    EXPECT_EQ(surveillance->log.size(), 2);
    EXPECT_EQ(surveillance->log.last(), "videoOnly 0");
    post(tel(Idle, "127.0.0.2"));
    EXPECT_EQ(surveillance->log.last(), "stop");
    // A's idle stops the frame and clears the current call.
    EXPECT_TRUE(main->actIP.isEmpty());
    main->Beenden1Click();
    main.reset();
}

// ---- analogue call buttons ----

struct PulseCase {
    // d is the pulse length handed to classifyPulse; button 0 means the length matches no button.
    uint32_t d;
    int button;
};
class PulseTable : public ::testing::TestWithParam<PulseCase> {};
TEST_P(PulseTable, LengthGivesTheButton) {
    EXPECT_EQ(classifyPulse(GetParam().d), GetParam().button);
}
// The values probe the edges: 149/150 and 449/450/451 around button 1, 749/750 after button 2,
// then one length per button at steps of 300 up to 2400. 2550 falls between 8 and 9 and gives 0,
// and 2849/2850 end button 9.
INSTANTIATE_TEST_SUITE_P(Lengths, PulseTable,
                         ::testing::Values(PulseCase{149, 0}, PulseCase{150, 1}, PulseCase{449, 1},
                                           PulseCase{450, 0}, PulseCase{451, 2}, PulseCase{600, 2},
                                           PulseCase{749, 2}, PulseCase{750, 0}, PulseCase{900, 3},
                                           PulseCase{1200, 4}, PulseCase{1500, 5}, PulseCase{1800, 6},
                                           PulseCase{2100, 7}, PulseCase{2400, 8}, PulseCase{2550, 0},
                                           PulseCase{2700, 9}, PulseCase{2849, 9}, PulseCase{2850, 0},
                                           PulseCase{5000, 0}));

struct GapCase {
    // A pulse of length pulse, then a gap before the input turns on again; shown says whether that
    // sequence opens the door window.
    const char* name;
    uint32_t pulse;
    uint32_t gap;
    bool shown;
};
class AnalogCall : public DoorCalls, public ::testing::WithParamInterface<GapCase> {};
TEST_P(AnalogCall, ButtonTwoShowsOnlyWithTheRightGap) {
    const GapCase& c = GetParam();
    // The fake clock starts at 5000, and the decoder measures pulse and gap lengths by advancing
    // it.
    FakeClock clock(5000);
    TSingleConfig* r = addStation("Gate", "", AxisCam);
    r->analog_multi = true;
    // Decoding of several buttons is on, but only button two is enabled.
    r->analog_zwei = true;
    Tcopyright& w = start();
    input("127.0.0.3", true);
    clock.advance(c.pulse);
    input("127.0.0.3", false);
    // The end of a pulse alone shows nothing; the decision comes when the input turns on again.
    EXPECT_FALSE(door()->isVisible());
    clock.advance(c.gap);
    input("127.0.0.3", true);
    // A 600 pulse is button 2 and shows only after a gap of 120, not 40 or 500. A 900 pulse is
    // button 3, which is not enabled.
    EXPECT_EQ(door()->isVisible(), c.shown);
    if (!c.shown) {
        // The decoder's state is discarded.
        EXPECT_EQ(w.analogObjektListe.count(), 0);
        return;
    }
    // A station without a phone address is keyed by its camera address.
    EXPECT_EQ(w.actIP, "127.0.0.3");
    input("127.0.0.3", false);
    EXPECT_FALSE(door()->isVisible());
    EXPECT_TRUE(w.actIP.isEmpty());
}
INSTANTIATE_TEST_SUITE_P(Gaps, AnalogCall,
                         ::testing::Values(GapCase{"Button2Gap120", 600, 120, true},
                                           GapCase{"Button2Gap40", 600, 40, false},
                                           GapCase{"Button2Gap500", 600, 500, false},
                                           GapCase{"Button3NotEnabled", 900, 120, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoorCalls, SingleButtonCameraFollowsItsInputUnlessItHasNoDoorStation) {
    TSingleConfig* r = addStation("Gate", "", AxisCam);
    Tcopyright& w = start();
    input("127.0.0.3", true);
    EXPECT_TRUE(door()->isVisible());
    input("127.0.0.3", false);
    EXPECT_FALSE(door()->isVisible());
    // With ohneBT the input going off no longer closes the picture, so the window stays visible
    // after the second pulse.
    r->ohneBT = true;
    input("127.0.0.3", true);
    input("127.0.0.3", false);
    EXPECT_TRUE(door()->isVisible());
    (void)w;
}

// ---- video server announcements ----

TEST_F(DoorCalls, BlackAnnouncementPopsNothingButReplacesTheEntryAndUnlocks) {
    // A video server station with no phone address, announced through the listener's server list.
    addStation("Server", "", VarnekServer2);
    Tcopyright& w = start();
    // A real listener provides the servers list that announcements update; the main window holds a
    // raw pointer to it.
    listener = std::make_unique<suchThread>(QPointer<QObject>(&w));
    w.setListenerThread(listener.get());
    // Set beforehand to see that an announcement resets it.
    w.showVideoRefused = true;
    auto announce = [&](QColor colour) {
        auto o = std::make_unique<serverObjekt>();
        o->FName = "Server";
        o->FIpAdresse = "127.0.0.3";
        o->FPort = QString::number(camera->port());
        o->FTyp = VarnekServer2;
        o->strom = jpeg(colour);
        o->success = true;
        postAppMessage(QPointer<QObject>(&w), AppMessage::WMUPDATEEVENT, std::move(o));
        QCoreApplication::processEvents();
    };
    // A black picture shows nothing but still stores the server's entry.
    announce(Qt::black);
    EXPECT_FALSE(door()->isVisible());
    EXPECT_FALSE(w.showVideoRefused);
    {
        // servers is guarded by kritischerAbschnitt. The lock is scoped so it is released before
        // the next announcement.
        std::lock_guard l(listener->kritischerAbschnitt);
        EXPECT_EQ(listener->servers.count(), 1);
    }
    // The same server with a coloured picture now opens the door window and becomes the current
    // call.
    announce(QColor(200, 120, 40));
    EXPECT_TRUE(door()->isVisible());
    EXPECT_EQ(w.actIP, "127.0.0.3");
    std::lock_guard l(listener->kritischerAbschnitt);
    EXPECT_EQ(listener->servers.count(), 1);  // replaced, not added
}

TEST_F(DoorCalls, BlackPictureClosesAnAdditionalVideoServerWindow) {
    config->schreibeAllowMultipleWindows(true);
    addStation("A", "127.0.0.2");
    sim::CameraBehaviour b;
    b.fps = 25;
    // A second simulated camera plays the video server, so it can turn black while the door camera
    // keeps streaming.
    sim::SimCamera serverCam("ServerCam", "127.0.0.4", test::freeTcpPort("127.0.0.4"), b,
                             [](const QString&) {});
    ASSERT_TRUE(serverCam.start());
    auto rec = std::make_unique<TSingleConfig>();
    rec->typ = VarnekServer2;
    rec->Name = "Server";
    rec->Ip = "127.0.0.4";
    rec->Port = QString::number(serverCam.port());
    config->addConfig(std::move(rec));
    Tcopyright& w = start();
    listener = std::make_unique<suchThread>(QPointer<QObject>(&w));
    w.setListenerThread(listener.get());
    post(tel(Verbindung, "127.0.0.2"));
    ASSERT_TRUE(door()->isVisible());

    auto o = std::make_unique<serverObjekt>();
    o->FName = "Server";
    o->FIpAdresse = "127.0.0.4";
    o->FPort = QString::number(serverCam.port());
    o->FTyp = VarnekServer2;
    o->strom = jpeg(QColor(200, 120, 40));
    o->success = true;
    // The coloured announcement arrives while A's call holds the door window. With several windows
    // allowed, the server gets an additional window that closes on a black picture.
    postAppMessage(QPointer<QObject>(&w), AppMessage::WMUPDATEEVENT, std::move(o));
    QCoreApplication::processEvents();
    QPointer<TVideobild> extra = w.additionalWindow("127.0.0.4");
    ASSERT_TRUE(extra);
    ASSERT_TRUE(waitFor([&] { return extra->Image1->framesPainted() >= 1; }));
    // Turning the server's picture black closes and deletes its window.
    serverCam.change([](sim::CameraBehaviour& cb) { cb.black = true; });
    ASSERT_TRUE(waitFor([&] { return extra.isNull(); }));
    EXPECT_EQ(w.additionalWindowCount(), 0);
    EXPECT_TRUE(door()->isVisible());  // the door call goes on
}

TEST_F(DoorCalls, ShowVideoWithOneUnconfiguredDeviceOffersTheConfiguration) {
    Tcopyright& w = start();
    listener = std::make_unique<suchThread>(QPointer<QObject>(&w));
    w.setListenerThread(listener.get());
    {
        auto o = std::make_unique<serverObjekt>();
        o->FName = "Stranger";
        o->FIpAdresse = "127.0.0.9";
        o->FPort = "80";
        std::lock_guard l(listener->kritischerAbschnitt);
        // The device is put straight into the listener's list, under its lock, with no matching
        // station.
        listener->servers.add("127.0.0.9:80", std::move(o));
    }
    QString asked;
    // Registered before the click so the modal question is answered; No declines the offer.
    test::onModal<QMessageBox>([&](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    w.Videoanzeigen1Click();
    // The question asked is the one offering the configuration.
    EXPECT_EQ(asked, msg(12));
    EXPECT_EQ(w.additionalWindowCount(), 0);
}

TEST_F(DoorCalls, ShowVideoWithOneConfiguredDeviceOpensAPreviewThatReleasesItself) {
    addStation("Server", "", VarnekServer2);
    Tcopyright& w = start();
    listener = std::make_unique<suchThread>(QPointer<QObject>(&w));
    w.setListenerThread(listener.get());
    {
        auto o = std::make_unique<serverObjekt>();
        o->FName = "Server";
        o->FIpAdresse = "127.0.0.3";
        o->FPort = QString::number(camera->port());
        // The entry is stored under the key the program itself derives, so the "Show video" lookup
        // finds the configured station.
        const QString key = o->serverKey();
        std::lock_guard l(listener->kritischerAbschnitt);
        listener->servers.add(key, std::move(o));
    }
    w.Videoanzeigen1Click();
    ASSERT_EQ(w.additionalWindows().size(), 1);
    TVideobild* preview = w.additionalWindows().first();
    EXPECT_TRUE(preview->isPreview());
    EXPECT_EQ(preview->windowTitle(), "Server - Preview");
    ASSERT_TRUE(waitFor([&] { return preview->Image1->framesPainted() >= 1; }));
    QPointer<TVideobild> guard(preview);
    // Closing removes the preview from the additional windows at once. The object is deleted
    // later, which the QPointer shows by turning null.
    preview->close();
    EXPECT_EQ(w.additionalWindowCount(), 0);
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }));
}

// ---- serial gateway link ----

TEST(GatewayTelegrams, BaudischTelegramForTheDocumentedExample) {
    // The telegram is "BSREM", the own address in hex, the sequence in hex, the payload, and two
    // hex digits of the byte sum of all that before them, modulo 256.
    EXPECT_EQ(buildBaudischTelegram("C0A8010A", 0x2A, "105FFFF"), QByteArray("BSREMC0A8010A2A105FFFF58"));
    // Without an own address the digits are left out and the sum covers what is there (522 % 256).
    EXPECT_EQ(buildBaudischTelegram("", 0x00, "1"), QByteArray("BSREM0010A"));
}

// checkOk is what gatewayCheckOk must say; the other fields are checked only for telegrams that
// pass.
struct ParseCase {
    const char* name;
    QByteArray bytes;
    bool checkOk;
    GatewayTelegram::Kind kind;
    const char* number;
    bool inputOn;
};
class GatewayParse : public ::testing::TestWithParam<ParseCase> {};
TEST_P(GatewayParse, CheckByteAndMeaning) {
    const ParseCase& c = GetParam();
    // The check byte is the XOR of all bytes before it. For example, 0x04 ^ '1' ^ '2' ^ 0x05 =
    // 0x02 for a call to 12, and 0x04 ^ 0x05 = 0x01 for an end of call with no number. Empty input
    // fails.
    EXPECT_EQ(gatewayCheckOk(c.bytes), c.checkOk);
    if (!c.checkOk) return;
    const GatewayTelegram t = parseGatewayTelegram(c.bytes);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.number, QString::fromLatin1(c.number));
    EXPECT_EQ(t.inputOn, c.inputOn);
}
INSTANTIATE_TEST_SUITE_P(
    Telegrams, GatewayParse,
    ::testing::Values(ParseCase{"Call12",
                                QByteArray("\x04"
                                           "12\x05\x02"),
                                true, GatewayTelegram::Call, "12", false},
                      ParseCase{"Call12WrongCheck",
                                QByteArray("\x04"
                                           "12\x05\x03"),
                                false, GatewayTelegram::Other, "", false},
                      ParseCase{"EndOfCall", QByteArray("\x04\x05\x01"), true, GatewayTelegram::Call, "",
                                false},
                      ParseCase{"InputOn",
                                QByteArray("\x1F"
                                           "D2") +
                                    char(0x1F ^ 'D' ^ '2'),
                                true, GatewayTelegram::Input, "", true},
                      ParseCase{"InputOff",
                                QByteArray("\x1F"
                                           "D0") +
                                    char(0x1F ^ 'D' ^ '0'),
                                true, GatewayTelegram::Input, "", false},
                      ParseCase{"Other", QByteArray("\x1FTK"), true, GatewayTelegram::Other, "", false},
                      ParseCase{"Empty", QByteArray(), false, GatewayTelegram::Other, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

class GatewayLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gateway = std::make_unique<test::UdpPeer>("127.0.0.5");
        ASSERT_TRUE(link.activate("127.0.0.1", test::freeUdpPort()));
        link.setPorts({gateway->port(), test::freeUdpPort("127.0.0.5")});
        link.onTelegram = [this](const GatewayTelegram& t, const QString& s) { seen << t.number + "@" + s; };
        sender.open("127.0.0.5");
    }
    // Sends bytes to the link's own port, as the gateway would.
    void fromGateway(const QByteArray& bytes) { sender.sendTo(bytes, "127.0.0.1", link.localPort()); }
    TGatewayLink link;
    std::unique_ptr<test::UdpPeer> gateway;
    net::UdpSender sender;
    QStringList seen;
};

// A valid call is reported once and echoed back to the gateway as its acknowledgement.
TEST_F(GatewayLinkTest, ValidCallIsAcknowledgedAndWrongCheckByteIgnored) {
    const QByteArray call(
        "\x04"
        "12\x05\x02");
    fromGateway(call);
    ASSERT_TRUE(waitFor([&] { return gateway->count() == 1 && seen.size() == 1; }));
    EXPECT_EQ(gateway->got().first(), call);
    EXPECT_EQ(seen.first(), "12@127.0.0.5");
    fromGateway(
        QByteArray("\x04"
                   "12\x05\x03"));
    // Datagrams here arrive in order, so once this second valid call is seen, the bad one has
    // already been handled: neither reported nor acknowledged.
    fromGateway(call);  // the marker that the bad one went by
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2 && gateway->count() == 2; }));
    EXPECT_EQ(gateway->got()[1], call);  // the bad one was not acknowledged in between
}

TEST_F(GatewayLinkTest, EchoStopsTheRepetitionAndIsNotAcknowledged) {
    // The last byte is the XOR check: 0x1F ^ 'T' gives 'K'.
    const QByteArray opener = QByteArray("\x1FTK");
    link.sendeString(opener, "127.0.0.5");
    ASSERT_TRUE(waitFor([&] { return gateway->count() >= 3; }));  // first send and two repetitions
    // The gateway echoing the waiting telegram stops the repetition.
    fromGateway(opener);
    ASSERT_TRUE(waitFor([&] { return !link.strSent; }));
    EXPECT_FALSE(link.repeatTimer->isActive());
    const int sends = int(link.sentCount());
    QCoreApplication::processEvents();
    EXPECT_EQ(int(link.sentCount()), sends);
    // The echo is neither reported as a telegram nor acknowledged.
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(GatewayLinkTest, UnansweredTelegramIsSentElevenTimesThenGivenUp) {
    link.sendeString(QByteArray("\x1FV\x01") + char(0x1F ^ 'V' ^ 0x01), "127.0.0.5");
    ASSERT_TRUE(waitFor([&] { return !link.strSent; }));
    ASSERT_TRUE(waitFor([&] { return gateway->count() == 11; }));
    // Giving up resets the trial count, so the next send starts from zero.
    EXPECT_EQ(link.trials, 0);
}

// Whoever sent a telegram hears once how it ended: the gateway's echo, silence after the last
// repetition, or a different telegram taking its place. The same telegram sent again while it waits
// shares the outcome. The repetition is stepped here instead of by its timer.
TEST_F(GatewayLinkTest, SenderIsToldWhetherTheGatewayEchoed) {
    const QByteArray opener("\x1FTK");
    // Its last byte is the XOR of the three bytes before it.
    const QByteArray video = QByteArray("\x1FV\x01") + char(0x1F ^ 'V' ^ 0x01);
    std::vector<std::pair<QString, TActionResult>> told;
    // Builds a callback that records who was told and the result.
    auto report = [&](const QString& who) {
        return [&told, who](TActionOutcome o) { told.push_back({who, o.result}); };
    };

    link.sendeString(opener, "127.0.0.5", report("first"));
    // The same telegram sent again while the first waits is not queued separately; both senders
    // share the one outcome.
    link.sendeString(opener, "127.0.0.5", report("again"));
    link.repeatTimer->stop();
    // With the timer stopped, one repetition is stepped by hand; it tells no sender anything.
    link.repeatTimerTimer();
    EXPECT_TRUE(told.empty());
    fromGateway(opener);
    ASSERT_TRUE(waitFor([&] { return told.size() == 2; }));
    EXPECT_EQ(told, (std::vector<std::pair<QString, TActionResult>>{{"first", TActionResult::Confirmed},
                                                                    {"again", TActionResult::Confirmed}}));

    told.clear();
    link.sendeString(opener, "127.0.0.5", report("replaced"));
    // A different telegram takes the waiting one's place, and the displaced sender is told Dropped
    // at once.
    link.sendeString(video, "127.0.0.5", report("unanswered"));
    EXPECT_EQ(told, (std::vector<std::pair<QString, TActionResult>>{{"replaced", TActionResult::Dropped}}));
    link.repeatTimer->stop();
    for (int i = 0; i < TGatewayLink::kMaxRepeats; ++i) link.repeatTimerTimer();
    EXPECT_EQ(told.size(), 1u);
    link.repeatTimerTimer();
    // Only the step after kMaxRepeats ends the wait, and that sender is told NoAnswer.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], std::make_pair(QString("unanswered"), TActionResult::NoAnswer));
    EXPECT_FALSE(link.strSent);
    ASSERT_TRUE(waitFor([&] { return gateway->count() == 2 + 1 + 1 + 1 + 10; }));
}

TEST_F(GatewayLinkTest, WhileABaudischSendWaitsGatewayCallsAreIgnored) {
    link.setOwnAddressHex([](const QString&) { return QStringLiteral("C0A8010A"); });
    // setBaudischSequence stores the last sequence used; each send increases it first, so this
    // telegram carries 0x2A.
    link.setBaudischSequence(0x29);
    link.sendeStringBaudisch("105FFFF", "127.0.0.5");
    EXPECT_EQ(link.strToBaudischSend, QByteArray("BSREMC0A8010A2A105FFFF58"));
    fromGateway(
        QByteArray("\x04"
                   "12\x05\x02"));
    QCoreApplication::processEvents();
    // Waits 100 with a condition that never holds, giving the call datagram time to arrive; the
    // result is ignored.
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(GatewayLinkTest, SequenceWrapsFrom255To0) {
    link.setOwnAddressHex([](const QString&) { return QString(); });
    link.setBaudischSequence(254);
    link.sendeStringBaudisch("1", "127.0.0.5");
    // The sequence sits at characters 5 and 6, right after "BSREM", because this send has no
    // address digits.
    EXPECT_EQ(link.strToBaudischSend.mid(5, 2), "FF");
    link.sendeStringBaudisch("1", "127.0.0.5");
    EXPECT_EQ(link.strToBaudischSend.mid(5, 2), "00");
}

// The station answers to the address in the telegram, so it must be the one this workstation has
// towards the station: with a second network beside loopback, each station gets the address of its
// own network, found without any name look-up.
TEST(BaudischTelegram, CarriesTheAddressOfTheInterfaceTowardsTheStation) {
    test::ThreadNetNamespace ns("baud", {{"addr", "add", "10.231.7.1/24", "dev", "lo"}});
    if (!ns.ok()) GTEST_SKIP() << ns.error().toStdString();
    TGatewayLink link;
    link.setBaudischSequence(0x29);
    const std::pair<const char*, const char*> cases[] = {
        {"10.231.7.20", "BSREM0AE707012A"},
        {"127.0.0.5", "BSREM7F0000012B"},
        {"not an address", "BSREM2C"},
    };
    for (const auto& [station, start] : cases) {
        SCOPED_TRACE(station);
        link.sendeStringBaudisch("105FFFF", station);
        EXPECT_TRUE(link.strToBaudischSend.startsWith(start)) << link.strToBaudischSend.toStdString();
        EXPECT_TRUE(link.strToBaudischSend.contains("105FFFF"));
    }
    link.deactivate();
}

// Two serial gateways, found by the program's own gateway search (against the simulator's gateway
// configuration service), each named like the video server whose picture it shows.
class GatewayCalls : public DoorCalls {
  protected:
    // Two VarnekServer stations are marked for serial gateways. A simulated gateway configuration
    // service lists two gateways named like them. The main window is built here rather than by
    // start(), keeping a gateway-search part pointed at the simulator, and setup waits until that
    // search has found both gateways.
    void SetUp() override {
        DoorCalls::SetUp();
        for (const char* name : {"GwCamA", "GwCamB"}) {
            TSingleConfig* r = addStation(QString::fromLatin1(name), "", VarnekServer);
            r->moxa = true;
        }
        gateways = std::make_unique<sim::SimGatewayConfig>("127.0.0.1", 0, [](const QString&) {});
        ASSERT_TRUE(gateways->start());
        int id = 1;
        // The ids start at 1 and increase per gateway.
        for (const auto& [ip, name] : {std::pair{"127.0.0.5", "GwCamA"}, {"127.0.0.6", "GwCamB"}}) {
            sim::SimGatewayConfig::Gateway g;
            g.id = id++;
            g.ip = QString::fromLatin1(ip);
            g.name = QString::fromLatin1(name);
            gateways->add(g);
        }
        AppParts parts = defaultAppParts();
        parts.listener = nullptr;
        const uint16_t service = gateways->port();
        parts.gatewayLink = {gatewaySearchPart(
            [service] { return std::make_unique<SimGatewayLibrary>("127.0.0.1", service); })};
        main = std::make_unique<Tcopyright>(*config, std::move(parts));
        main->FormCreate();
        ASSERT_TRUE(waitFor([&] {
            size_t found = 0;
            main->withGateways([&](TGatewayList& list) { found = list.size(); });
            return found == 2;
        }));
    }
    void TearDown() override {
        DoorCalls::TearDown();
        gateways.reset();
    }
    void call(const QString& from, const QString& number) {
        // Builds a call telegram: 0x04, the number, 0x05, then the check byte. It is handed
        // straight to the link's receive handler as if it came from `from`. An empty number ends
        // the call.
        QByteArray t("\x04");
        t += number.toLatin1();
        t += '\x05';
        t += char(gatewayChecksum(t));
        main->gatewayLink().moxaRecvSrvrUDPRead(t, from);
    }
    std::unique_ptr<sim::SimGatewayConfig> gateways;
};

TEST_F(GatewayCalls, SecondCallIsQueuedAndShownWhenTheFirstEnds) {
    Tcopyright& w = *main;
    call("127.0.0.5", "12");
    ASSERT_TRUE(door()->isVisible());
    EXPECT_EQ(door()->windowTitle(), "GwCamA");
    EXPECT_EQ(door()->moxaIPAddress(), "127.0.0.5");
    EXPECT_EQ(w.actIP, "127.0.0.5");
    call("127.0.0.6", "12");
    // The call from the second gateway waits in ipListe while the first keeps the door window.
    EXPECT_EQ(w.ipListe, QStringList{"127.0.0.6"});
    EXPECT_EQ(door()->windowTitle(), "GwCamA");
    // The waiting call shows in the tray.
    EXPECT_EQ(w.trayStatus().waitingCalls, 1);
    EXPECT_TRUE(w.trayIcon()->toolTip().contains("Calls waiting: 1"));
    call("127.0.0.5", "");
    // Ending the current call moves on to the waiting one and empties the queue.
    EXPECT_EQ(w.actIP, "127.0.0.6");
    EXPECT_TRUE(w.ipListe.isEmpty());
    EXPECT_EQ(w.trayStatus().waitingCalls, 0);
    EXPECT_TRUE(door()->isVisible());
    EXPECT_EQ(door()->windowTitle(), "GwCamB");
    call("127.0.0.6", "");
    EXPECT_FALSE(door()->isVisible());
    EXPECT_TRUE(w.actIP.isEmpty());
}

TEST_F(GatewayCalls, EndOfAQueuedCallRemovesOnlyItsFirstEntry) {
    Tcopyright& w = *main;
    call("127.0.0.5", "12");
    call("127.0.0.6", "12");
    // A repeated call from the same gateway is queued again.
    call("127.0.0.6", "12");
    EXPECT_EQ(w.ipListe.size(), 2);
    // An end of call from a queued gateway removes only its first entry and leaves the current
    // call alone.
    call("127.0.0.6", "");
    EXPECT_EQ(w.ipListe, QStringList{"127.0.0.6"});
    EXPECT_EQ(w.actIP, "127.0.0.5");
    // A call for another number changes nothing in the queue.
    call("127.0.0.5", "99");  // not for this workstation
    EXPECT_EQ(w.ipListe, QStringList{"127.0.0.6"});
}

TEST_F(GatewayCalls, InputStateReachesTheShownWindow) {
    TSingleConfig* r = config->getConfigByName("GwCamA");
    r->eingang = true;
    r->eingangSchriftEin = "open";
    r->eingangSchriftAus = "shut";
    call("127.0.0.5", "12");
    ASSERT_TRUE(door()->Label1->isVisible());
    // An input telegram with state 2 and its XOR check byte, which parses as input on.
    const QByteArray on = QByteArray(
                              "\x1F"
                              "D2") +
                          char(0x1F ^ 'D' ^ '2');
    main->gatewayLink().moxaRecvSrvrUDPRead(on, "127.0.0.5");
    // The input state of the shown gateway reaches its window as the configured "on" text.
    EXPECT_EQ(door()->Label1->text(), "open");
}

}  // namespace
}  // namespace portvue
