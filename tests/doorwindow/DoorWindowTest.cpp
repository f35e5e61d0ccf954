// The door video window against simulated cameras on 127.0.0.x: the layout of its controls for each
// kind of station, the stream it starts, the proportions it takes from the picture, disturbances,
// stopping, and the door actions with what they send.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <set>

#include "SimCamera.h"
#include "config/cfgUnit.h"
#include "doorwindow/DoorActions.h"
#include "doorwindow/DoorTestSupport.h"
#include "doorwindow/HauptProgramm.h"
#include "doorwindow/analogRufTaste.h"
#include "doorwindow/codeFormular.h"
#include "doorwindow/helper.h"
#include "doorwindow/kommentarFormular.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "support/LoopbackHttpServer.h"
#include "support/ModalDriver.h"
#include "support/RecordingPrompts.h"
#include "support/TestSupport.h"
#include "ui/DialogFrame.h"
#include "ui/ScreenFit.h"

namespace portvue {
namespace {

using test::waitFor;

class DoorWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        setCurrentLanguage(lang_en);
        config = std::make_unique<TVideoConfig>();
        setVideoConfig(config.get());
        config->schreibeFirstPictPath(pictures.path() + QStringLiteral("/"));
        // The user has decided about "Save picture" (off): the window does not remind of it.
        config->schreibeAllowConfig(false);
    }
    void TearDown() override {
        window.reset();
        camera.reset();
        setVideoConfig(nullptr);
    }
    // A simulated camera on 127.0.0.3 with the given picture size.
    void startCamera(int w = 640, int h = 480, int fps = 25) {
        sim::CameraBehaviour b;
        b.width = w;
        b.height = h;
        b.fps = fps;
        camera = std::make_unique<sim::SimCamera>("Cam", "127.0.0.3", test::freeTcpPort("127.0.0.3"), b,
                                                  [](const QString&) {});
        ASSERT_TRUE(camera->start());
    }
    TSingleConfig station(TVideoServerType typ = AxisCam) const {
        TSingleConfig r;
        r.typ = typ;
        r.Name = "EntranceCam";
        r.commonName = "Entrance";
        r.Ip = "127.0.0.3";
        r.Port = camera ? QString::number(camera->port()) : QStringLiteral("1");
        r.telefonIP = "127.0.0.2";
        r.tuerDauer = 5;
        return r;
    }
    TVideobild& make() {
        window = std::make_unique<TVideobild>(*config);
        window->resize(640, 525);
        return *window;
    }
    // A Baudisch station whose door opener asks for the code; the commands it sends land in `sent`.
    TVideobild& codedBaudischDoor(QStringList& sent, int tuerDauer = 5) {
        config->schreibeCodeTuerOffen(true);
        TVideobild& w = make();
        w.sendFunctionBaudisch = [&sent](const QString& c, const QString&, TActionReport) { sent << c; };
        TSingleConfig r = station(BaudischCam);
        r.tuerDauer = tuerDauer;
        w.startVideo(r, false);
        return w;
    }

    QTemporaryDir pictures;
    std::unique_ptr<TVideoConfig> config;
    std::unique_ptr<sim::SimCamera> camera;
    std::unique_ptr<TVideobild> window;
};

TEST_F(DoorWindow, RingShowsLiveVideoAndTakesTheProportionsOfA169Picture) {
    startCamera(1280, 720);
    TVideobild& w = make();
    w.startVideo(station(), false);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Entrance");
    EXPECT_EQ(w.namePanel->text(), "  Entrance");
    ASSERT_NE(w.anzeigeThread(), nullptr);
    EXPECT_EQ(w.mainAttributes().Path, "/axis-cgi/mjpg/video.cgi");
    ASSERT_TRUE(waitFor([&] { return w.Image1->framesPainted() >= 3; }));
    EXPECT_NEAR(w.aspectRatio(), 16.0 / 9.0, 1e-9);
    ASSERT_TRUE(waitFor([&] { return w.height() == 405; })) << w.width() << "x" << w.height();
    EXPECT_EQ(w.width(), 640);
    EXPECT_EQ(w.Image1->geometry(), QRect(0, 45, 640, 360));
    // The watchdog runs while pictures come.
    EXPECT_TRUE(w.Timer2->isActive());
    // A user resize keeps the picture's shape.
    w.resize(700, 700);
    EXPECT_EQ(w.size(), QSize(700, 439));
    EXPECT_EQ(w.moxaPanel->x(), 700 - 101);
    // Date and time sit at the right, at least 100 wide and as wide as their texts need ("12:59:59
    // PM" does not fit 100); the station name takes the rest.
    EXPECT_EQ(w.timePanel->geometry().right(), 700 - 1);
    EXPECT_EQ(w.datePanel->geometry().right() + 3, w.timePanel->x());
    EXPECT_EQ(w.namePanel->geometry().right() + 4, w.datePanel->x());
    for (QLabel* panel : {w.datePanel, w.timePanel}) {
        EXPECT_GE(panel->width(), 100);
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->width());
    }
    // Larger than this 800 x 600 screen it does not grow: the largest 16:9 window that fits instead.
    w.resize(1600, 1300);
    const QMargins frame = windowFrameMargins(&w);
    const QRect area = areaForRect(w.frameGeometry(), availableAreas());
    EXPECT_LE(w.width() + frame.left() + frame.right(), area.width());
    EXPECT_LE(w.height() + frame.top() + frame.bottom(), area.height());
    EXPECT_NEAR(double(w.Image1->width()) / w.Image1->height(), 16.0 / 9.0, 0.02);

    w.stopVideo();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.running());
    EXPECT_EQ(w.anzeigeThread(), nullptr);
    EXPECT_FALSE(w.Timer1->isActive());
    w.stopVideo();  // idempotent
}

TEST_F(DoorWindow, LivePictureReusesItsMemoryAndComesAtTheAreaSize) {
    startCamera(640, 480, 50);
    TVideobild& w = make();
    w.resize(636, 477 + TVideobild::kHeaderHeight);  // the usual area: 4 pixels short of the camera
    w.startVideo(station(), false);
    std::set<const uchar*> memory;
    QObject::connect(w.Image1, &TPictureBox::framePainted,
                     [&] { memory.insert(w.Image1->picture().constBits()); });
    ASSERT_TRUE(waitFor([&] { return w.Image1->framesPainted() >= 30; }));
    // Decoded at full size (no slow 7/8 scale), drawn 1:1, and the same few pictures go round.
    EXPECT_EQ(w.Image1->picture().size(), QSize(640, 480));
    EXPECT_LE(memory.size(), 5u);
    w.stopVideo();
}

// When the picture stops: a call that is going on (its end is told by the station, the gateway or
// the camera input) keeps its window and door opener and says so; a picture that ends by stopping
// (a video server's announcement, a preview) closes.
TEST_F(DoorWindow, StoppedPictureKeepsTheWindowOfACallThatGoesOn) {
    struct Case {
        const char* what;
        TVideoServerType typ;
        const char* telefonIP;
        bool moxa;
        bool preview;
        bool closes;
    };
    const Case cases[] = {
        {"IP door station call", AxisCam, "127.0.0.2", false, false, false},
        {"camera input call", AxisCam, "", false, false, false},
        {"serial gateway call", VarnekServer, "", true, false, false},
        {"video server announcement", VarnekServer2, "", false, false, true},
        {"preview", AxisCam, "127.0.0.2", false, true, true},
    };
    startCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera->change([](sim::CameraBehaviour& b) { b.stall = false; });
        TVideobild& w = make();
        QPointer<TVideobild> alive(&w);
        TSingleConfig r = station(c.typ);
        r.telefonIP = c.telefonIP;
        r.moxa = c.moxa;
        r.tuerCode = "12";  // a door opener on every kind
        w.startVideo(r, c.preview);
        ASSERT_TRUE(waitFor([&] { return w.Image1->framesPainted() >= 1; }));
        camera->change([](sim::CameraBehaviour& b) { b.stall = true; });
        // Let the watchdog run out at once instead of after 3 s.
        w.Timer2->setInterval(1);
        w.Timer2->start();
        if (c.closes) {
            ASSERT_TRUE(waitFor([&] { return !alive || !alive->isVisible(); }));
            if (c.preview) window.release();  // a preview frees itself
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return w.pictureStalled(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.running());
        EXPECT_TRUE(w.noticeLabel()->isVisible());
        EXPECT_EQ(w.noticeLabel()->text(), msg(txt::PictureStopped));
        EXPECT_TRUE(w.tuerOeffner->isVisible());
        // Pictures again: the notice goes by itself.
        camera->change([](sim::CameraBehaviour& b) { b.stall = false; });
        w.Timer2->setInterval(TVideobild::kWatchdogMs);
        ASSERT_TRUE(waitFor([&] { return !w.pictureStalled(); }, 20000));
        EXPECT_FALSE(w.noticeLabel()->isVisible());
        w.stopVideo();
    }
}

TEST_F(DoorWindow, WatchdogRestartQueuedBeforeStopDoesNotCloseAnything) {
    TVideobild& w = make();
    int ended = 0;
    w.callEnd = [&](TVideobild*) { ++ended; };
    w.startVideo(station(), false);
    w.stopVideo();
    // A frame's watchdog restart that was already queued when the client stopped.
    w.Timer2->setInterval(1);
    w.Timer2->start();
    ASSERT_TRUE(waitFor([&] { return !w.Timer2->isActive(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 0);
    // And a new call does not inherit a running watchdog.
    w.Timer2->start();
    w.startVideo(station(), false);
    EXPECT_FALSE(w.Timer2->isActive());
    w.stopVideo();
}

struct LayoutCase {
    const char* name;
    TVideoServerType typ;
    bool eingang, ausgang, camAusgang;
    const char* code;
    bool panel, opener, light, label;
    int panelHeight;
    const char* openerCaption;
};
class DoorWindowLayout : public DoorWindow, public ::testing::WithParamInterface<LayoutCase> {};
TEST_P(DoorWindowLayout, ControlsFollowWhatTheStationHas) {
    const LayoutCase& c = GetParam();
    TVideobild& w = make();
    TSingleConfig r = station(c.typ);
    r.eingang = c.eingang;
    r.ausgang = c.ausgang;
    r.ausgangSchrift = "Gate";
    r.camAusgang = c.camAusgang;
    r.camAusgangSchrift = "Door";
    r.tuerCode = QString::fromLatin1(c.code);
    r.eingangSchriftAus = "closed";
    w.startVideo(r, false);
    EXPECT_EQ(w.moxaPanel->isVisible(), c.panel);
    EXPECT_EQ(w.tuerOeffner->isVisibleTo(w.moxaPanel), c.opener);
    EXPECT_EQ(w.lichtBtn->isVisibleTo(w.moxaPanel), c.light);
    EXPECT_EQ(w.Label1->isVisibleTo(w.moxaPanel), c.label);
    if (c.panel) {
        EXPECT_EQ(w.moxaPanel->height(), c.panelHeight);
        EXPECT_EQ(w.moxaPanel->y(), w.height() - (c.panelHeight == 26 ? 25 : c.panelHeight));
        EXPECT_EQ(w.moxaPanel->x(), w.width() - 101);
    }
    if (c.opener) {
        EXPECT_EQ(w.tuerOeffner->text(), QString::fromUtf8(c.openerCaption));
    }
    if (c.light) {
        EXPECT_EQ(w.lichtBtn->text(), "Light");
    }
    w.stopVideo();
}
INSTANTIATE_TEST_SUITE_P(Stations, DoorWindowLayout,
                         ::testing::Values(LayoutCase{"CodeOnly", VarnekServer2, false, false, false, "12",
                                                      true, true, false, false, 26, "release-buzzer"},
                                           LayoutCase{"AxisWithoutIo", AxisCam, false, false, false, "", true,
                                                      false, true, false, 25, ""},
                                           LayoutCase{"AxisWithOutput", AxisCam, false, false, true, "", true,
                                                      true, true, false, 52, "Door"},
                                           LayoutCase{"ServerWithInputAndOpener", VarnekServer, true, true,
                                                      false, "", true, true, false, true, 65, "Gate"},
                                           LayoutCase{"Nothing", VarnekServer2, false, false, false, "",
                                                      false, false, false, false, 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A camera that fails (unreachable, refusing the login, overloaded) takes the picture and "Save
// picture" away, not the door opener: opening the door does not need the camera. Once pictures come
// again the failure display goes and everything is back.
TEST_F(DoorWindow, FailureKeepsTheDoorOpenerAndClearsWhenPicturesReturn) {
    config->schreibeAllowConfig(true);  // "Save picture" offered
    struct Case {
        const char* what;
        bool refuse;
        int status;
        const char* text;  // the failure display
    };
    const Case cases[] = {
        {"refused", true, 200, "failure 7\nThe camera is not reachable."},
        {"401", false, 401, "failure 11\nfalse or missing authorization data"},
        {"503", false, 503, "failure 12\nPlease check the camera\nHTTP 503"},
    };
    startCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera->setRefusing(c.refuse);
        camera->change([&](sim::CameraBehaviour& b) { b.status = c.status; });
        TVideobild& w = make();
        QStringList sent;
        w.sendFunctionBaudisch = [&](const QString& cmd, const QString&, TActionReport) { sent << cmd; };
        TSingleConfig r = station(BaudischCam);
        r.tuerCode = "1234";
        w.startVideo(r, false);
        ASSERT_TRUE(waitFor([&] { return w.stoerungLbl->isVisible(); }));
        EXPECT_EQ(w.stoerungLbl->text(), c.text);
        EXPECT_FALSE(w.Image1->isVisible());
        EXPECT_FALSE(w.saver->isVisible());
        EXPECT_TRUE(w.moxaPanel->isVisible());
        ASSERT_TRUE(w.tuerOeffner->isVisible());
        w.tuerOeffner->click();
        EXPECT_EQ(sent, QStringList{"1051234"});
        // The camera recovers.
        camera->setRefusing(false);
        camera->change([](sim::CameraBehaviour& b) { b.status = 200; });
        ASSERT_TRUE(waitFor([&] { return w.Image1->isVisible(); }, 20000));
        EXPECT_FALSE(w.stoerungLbl->isVisible());
        EXPECT_TRUE(w.saver->isVisible());
        EXPECT_TRUE(w.moxaPanel->isVisible());
        w.stopVideo();
    }
}

// In a window too narrow for the failure text's longest line (a small screen, a large scale factor),
// the text is wrapped inside the window instead of running off its right edge; back in a wide
// window its lines are as they were.
TEST_F(DoorWindow, FailureTextStaysInsideANarrowWindow) {
    startCamera();
    camera->change([](sim::CameraBehaviour& b) { b.status = 401; });
    TVideobild& w = make();
    w.startVideo(station(BaudischCam), false);
    ASSERT_TRUE(waitFor([&] { return w.stoerungLbl->isVisible(); }));
    QLabel* l = w.stoerungLbl;
    const int natural = l->width();
    EXPECT_FALSE(l->wordWrap());
    EXPECT_LE(l->geometry().right(), w.width());

    // The window keeps the picture's shape: narrower means lower too.
    const int narrow = l->x() + natural / 2;
    w.resize(narrow, narrow * 3 / 4 + 45);
    ASSERT_LT(w.width(), l->x() + natural);
    EXPECT_TRUE(l->wordWrap());
    EXPECT_LE(l->geometry().right(), w.width() - 1);
    EXPECT_GE(l->height(), l->heightForWidth(l->width()));
    EXPECT_EQ(l->text(), "failure 11\nfalse or missing authorization data");

    w.resize(640, 525);
    EXPECT_FALSE(l->wordWrap());
    EXPECT_EQ(l->width(), natural);
    w.stopVideo();
}

TEST_F(DoorWindow, SecondaryCameraShowsSmallAndSwapsOnDoubleClick) {
    startCamera();
    sim::CameraBehaviour b2;
    b2.width = 320;
    b2.height = 240;
    auto second = std::make_unique<sim::SimCamera>("Yard", "127.0.0.4", test::freeTcpPort("127.0.0.4"), b2,
                                                   [](const QString&) {});
    ASSERT_TRUE(second->start());
    TVideobild& w = make();
    TSingleConfig r = station(AxisCam);
    r.secondaryIp = "127.0.0.4";
    r.secondaryPort = QString::number(second->port());
    r.secondaryType = VarnekServer2;
    r.secondaryName = "Yard";
    w.startVideo(r, false);
    ASSERT_NE(w.secAnzeigeThread(), nullptr);
    EXPECT_EQ(w.secAttribute().Path, "/cgi-bin/video.cgi?msubmenu=mjpg");
    EXPECT_TRUE(w.secAttribute().ueberwachung);
    EXPECT_TRUE(w.Panel2->isVisible());
    const int iw = w.width(), ih = w.height() - 45;
    EXPECT_EQ(w.Panel2->geometry(), QRect(int(iw / 3.0 * 2), 55, int(iw / 3.0) - 10, int(ih / 3.0) - 10));
    ASSERT_TRUE(waitFor([&] { return w.Image3->framesPainted() >= 1 && w.Image1->framesPainted() >= 1; }));
    // Composed tiles carry the letterbox: the small picture's frame has the small picture's size.
    EXPECT_EQ(w.Image3->picture().size(), w.Image3->size());
    w.swapPictures();
    const quint64 before = w.Image1->framesPainted();
    ASSERT_TRUE(waitFor([&] { return w.Image1->framesPainted() > before + 2; }));
    ASSERT_TRUE(waitFor([&] { return w.Image1->picture().size() == w.Image1->size(); }));
    w.stopVideo();
    EXPECT_EQ(w.secAnzeigeThread(), nullptr);
}

TEST_F(DoorWindow, VideoOnlyTimerRunsForTheDoorTimeOnlyWhenThereIsOne) {
    TVideobild& w = make();
    TSingleConfig r = station(AxisCam);
    r.videoOnly = true;
    r.tuerDauer = 7;
    w.startVideo(r, false);
    EXPECT_TRUE(w.videoOnlyTimer->isActive());
    EXPECT_EQ(w.videoOnlyTimer->interval(), 7000);
    w.setVideoOnly(false);
    EXPECT_FALSE(w.videoOnlyTimer->isActive());
    w.stopVideo();
    r.tuerDauer = 0;
    w.startVideo(r, false);
    EXPECT_TRUE(w.videoOnly());
    EXPECT_FALSE(w.videoOnlyTimer->isActive());
    // The station calls again: still no time limit, the window stays.
    w.refreshVideoOnly();
    EXPECT_FALSE(w.videoOnlyTimer->isActive());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.running());
    w.stopVideo();
}

TEST_F(DoorWindow, StoppingEndsAVideoOnlyTimerSoItCannotCloseTheNextCall) {
    TVideobild& w = make();
    TSingleConfig r = station(AxisCam);
    r.videoOnly = true;
    w.startVideo(r, false);
    ASSERT_TRUE(w.videoOnlyTimer->isActive());
    w.stopVideo();
    EXPECT_FALSE(w.videoOnlyTimer->isActive());
}

TEST_F(DoorWindow, PreviewCaptionAndSelfRelease) {
    auto* w = new TVideobild(*config);
    QPointer<TVideobild> guard(w);
    bool ended = false;
    w->callEnd = [&](TVideobild* x) { ended = x == w; };
    w->startVideo(station(AxisCam), true);
    EXPECT_EQ(w->windowTitle(), "Entrance - Preview");
    EXPECT_TRUE(w->mainAttributes().zeigeImmer);
    w->close();
    EXPECT_TRUE(ended);
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }));
}

// ---- door actions ----

TEST_F(DoorWindow, BaudischStationGetsPaddedCodeCommandForItsPhoneAddress) {
    TVideobild& w = make();
    QStringList sent;
    w.sendFunctionBaudisch = [&](const QString& c, const QString& d, TActionReport) { sent << c + "@" + d; };
    w.sendFunction = [&](const QByteArray&, const QString&, TActionReport) {
        ADD_FAILURE() << "no bus telegram expected";
    };
    TSingleConfig r = station(BaudischCam);
    r.tuerCode = "123456";
    r.tuerDauer = 5;
    w.startVideo(r, false);
    w.tuerOeffnerClick();
    EXPECT_EQ(sent, QStringList{"105123456FF@127.0.0.2"});
    EXPECT_EQ(w.doorCodeNow(), "123456FF");  // padded for the rest of the window's life
    w.stopVideo();
}

TEST_F(DoorWindow, SerialBusStationSendsTheBusTelegramEvenWhenACodeIsAsked) {
    config->schreibeCodeTuerOffen(true);
    TVideobild& w = make();
    QList<QPair<QByteArray, QString>> sent;
    w.sendFunction = [&](const QByteArray& t, const QString& d, TActionReport) { sent.append({t, d}); };
    test::NoModalExpected noCodeQuestion;
    TSingleConfig r = station(VarnekServer);
    r.telefonIP.clear();
    r.moxa = true;
    r.moxaIP = "127.0.0.7";
    w.startVideo(r, false);
    w.tuerOeffnerClick();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].first, QByteArray("\x1FTK"));
    EXPECT_EQ(sent[0].second, "127.0.0.7");
    w.stopVideo();
}

TEST_F(DoorWindow, AskedCodeIsUsedAndCancelSendsNothing) {
    QStringList sent;
    TVideobild& w = codedBaudischDoor(sent, 12);
    test::onModal<ToeffnerForm>([](ToeffnerForm* f) {
        f->codeEdit->setText("4711");
        f->okBtn->click();
    });
    w.tuerOeffnerClick();
    test::onModal<ToeffnerForm>([](ToeffnerForm* f) {
        f->codeEdit->setText("1234");
        f->cancelBtn->click();
    });
    w.tuerOeffnerClick();
    EXPECT_EQ(sent, QStringList{"1124711"});
    w.stopVideo();
}

TEST_F(DoorWindow, CodeDialogAsksWithItsCaptionsAndTheTypedCodeOpens) {
    QStringList sent;
    TVideobild& w = codedBaudischDoor(sent, 12);
    QString caption, label;
    test::onModal<ToeffnerForm>([&](ToeffnerForm* f) {
        caption = f->windowTitle();
        label = f->codeLabel->text();
        f->codeEdit->setText("4711");
        f->okBtn->click();
    });
    w.tuerOeffnerClick();
    EXPECT_EQ(caption, "Enter release-buzzer code");
    EXPECT_EQ(label, "Please enter release-buzzer code\r\nto open the door");
    EXPECT_EQ(sent, QStringList{"1124711"});
    w.stopVideo();
}

TEST_F(DoorWindow, EndOfCallCancelsAnOpenCodeDialog) {
    QStringList sent;
    TVideobild& w = codedBaudischDoor(sent);
    test::onModal<ToeffnerForm>([&](ToeffnerForm* f) {
        f->codeEdit->setText("1234");
        w.stopVideo();  // the station went idle while the user was typing
    });
    w.tuerOeffnerClick();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(DoorWindow, OpeningLogPictureCarriesUserAndCommentAndCancelKeepsTheDoorShut) {
    config->schreibeProtTuerOffen(true);
    config->schreibeKommentarTuerOffen(true);
    config->schreibeStoreFirstPict(true);
    startCamera();
    TVideobild& w = make();
    QStringList sent;
    w.sendFunctionBaudisch = [&](const QString& c, const QString&, TActionReport) { sent << c; };
    w.startVideo(station(BaudischCam), false);
    ASSERT_TRUE(waitFor([&] { return w.Image1->framesPainted() >= 1; }));
    test::onModal<TkommentarFrame>([](TkommentarFrame* f) {
        f->kommentarEdit->setText("not now");
        f->BitBtn2->click();
    });
    w.tuerOeffnerClick();
    EXPECT_TRUE(sent.isEmpty());
    QString caption;
    test::onModal<TkommentarFrame>([&](TkommentarFrame* f) {
        caption = f->windowTitle();
        f->kommentarEdit->setText("parcel");
        f->BitBtn1->click();
    });
    w.tuerOeffnerClick();
    EXPECT_EQ(caption, "Enter comment");
    EXPECT_EQ(sent.size(), 1);
    const QString folder = config->getSavePath("Entrance");
    const QStringList logs = QDir(folder).entryList({"*_Entrance.jpg"}, QDir::Files);
    ASSERT_FALSE(logs.isEmpty()) << folder.toStdString();
    QImageReader reader(folder + logs.last());
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(640, 480));
    w.stopVideo();
}

TEST_F(DoorWindow, AxisOutputPulseRunsOnAWorkerAndClosesACameraWithoutIntercom) {
    test::CapturePeer peer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK");
    TVideobild& w = make();
    TSingleConfig r = station(AxisCam);
    r.Port = QString::number(peer.port());
    r.Ip = "127.0.0.1";
    r.UserName = "root";
    r.Passwort = "pass";
    r.camAusgang = true;
    r.ohneBT = true;
    r.tuerDauer = 5;
    w.startVideo(r, false);
    w.tuerOeffnerClick();
    EXPECT_FALSE(w.isVisible());  // a camera without door intercom closes after opening
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray& q : peer.requests())
            if (q.startsWith("GET /axis-cgi/io/port.cgi")) return true;
        return false;
    }));
    QByteArray get;
    for (const QByteArray& q : peer.requests())
        if (q.startsWith("GET /axis-cgi/io/port.cgi")) get = q;
    EXPECT_TRUE(get.startsWith("GET /axis-cgi/io/port.cgi?action=3:/5000%5C HTTP/1."));
    EXPECT_TRUE(get.contains("Authorization: Basic cm9vdDpwYXNz\r\n"));
}

TEST_F(DoorWindow, PreviewStaysOpenAfterAnOutputPulse) {
    test::CapturePeer peer("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto* w = new TVideobild(*config);
    TSingleConfig r = station(VarnekCam1000duro);
    r.Ip = "127.0.0.1";
    r.Port = QString::number(peer.port());
    r.camAusgang = true;
    r.ohneBT = true;
    w->startVideo(r, true);
    w->tuerOeffnerClick();
    EXPECT_TRUE(w->isVisible());
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray& q : peer.requests())
            if (q.startsWith("GET /axis-cgi/io/port.cgi?action=4:/5000%5C HTTP/1.")) return true;
        return false;
    }));
    w->close();
}

TEST_F(DoorWindow, CameraFormPostIsSentFromAWorkerWithoutBlockingTheWindow) {
    test::CapturePeer peer;
    TVideobild& w = make();
    TSingleConfig r = station(VarnekCam);
    r.Ip = "127.0.0.1";
    r.Port = QString::number(peer.port());
    r.UserName = "admin";
    r.Passwort = "pw";
    r.camAusgang = true;
    r.tuerDauer = 12;
    w.startVideo(r, false);
    w.tuerOeffnerClick();
    // Nothing has been sent by the time the click returns unless a worker did it: wait in the event loop.
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray& q : peer.requests())
            if (q.startsWith("POST")) return true;
        return false;
    }));
    QByteArray post;
    for (const QByteArray& q : peer.requests())
        if (q.startsWith("POST")) post = q;
    EXPECT_EQ(post, remoteCgiPost("127.0.0.1", "admin", "pw", 12));
    w.stopVideo();
}

TEST_F(DoorWindow, LightRequestGoesToTheLightControl) {
    test::CapturePeer peer("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    TVideobild& w = make();
    TSingleConfig r = station(AxisCam);
    r.Ip = "127.0.0.1";
    r.Port = QString::number(peer.port());
    w.startVideo(r, false);
    ASSERT_TRUE(w.lichtBtn->isVisibleTo(w.moxaPanel));
    w.lichtBtn->click();
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray& q : peer.requests())
            if (q.startsWith("GET /axis-cgi/io/lightcontrol.cgi?action=L1:-100,w15000,-0 HTTP/1."))
                return true;
        return false;
    }));
    w.stopVideo();
}

// The door opener's code and comment dialogs keep their design size unless their title needs more,
// in every language; then their controls stay centred. They have no maximise button. So does the
// analogue call-button dialog.
TEST(DoorDialogs, WholeTitleCentredControlsNoMaximiseButton) {
    const TSprachenTyp before = currentLanguage();
    for (TSprachenTyp lang : {lang_de, lang_en, lang_fr, lang_nl}) {
        setCurrentLanguage(lang);
        ToeffnerForm code;
        TkommentarFrame comment;
        const std::pair<QDialog*, QWidget*> dialogs[] = {{&code, code.codeEdit},
                                                         {&comment, comment.kommentarEdit}};
        for (auto [d, edit] : dialogs) {
            SCOPED_TRACE(d->objectName().toStdString() + " " + std::to_string(lang));
            d->show();
            EXPECT_GE(d->width(), std::max(239, widthForTitle(d->windowTitle())));
            EXPECT_EQ(d->height(), 167);
            EXPECT_NEAR(edit->mapTo(d, edit->rect().center()).x(), d->width() / 2, 6);
            EXPECT_FALSE(d->windowFlags() & Qt::WindowMaximizeButtonHint);
            d->hide();
        }
        // The analogue call-button dialog of the configuration, the same way; it is laid out, and
        // no caption is cut, with one button or with several.
        for (bool several : {false, true}) {
            TanalogRT buttons;
            TSingleConfig record;
            record.analog_multi = several;
            buttons.fillFrom(record);
            EXPECT_GE(buttons.width(), std::max(202, widthForTitle(buttons.windowTitle())));
            EXPECT_NEAR(buttons.Panel1->geometry().center().x(), buttons.width() / 2, 3);
            EXPECT_FALSE(buttons.windowFlags() & Qt::WindowMaximizeButtonHint);
            buttons.show();
            QCoreApplication::processEvents();
            const QList<QWidget*> captions = {buttons.einRTbtn, buttons.mehrRTbtn, buttons.okBtn,
                                              buttons.cancelBtn, buttons.buttons[8]};
            for (QWidget* w : captions)
                if (w->isVisibleTo(&buttons))
                    EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
            if (several)
                EXPECT_GE(buttons.reagiertLabel->height(),
                          buttons.reagiertLabel->heightForWidth(buttons.reagiertLabel->width()));
        }
    }
    setCurrentLanguage(before);
}

// The person at the door window sees the door opener on its way and then whether the station (or the
// gateway) acknowledged it; a send given up for a newer one leaves no "on its way" behind; an answer
// that arrives after the call ended says nothing in the next call.
TEST_F(DoorWindow, DoorOpenerSaysWhetherTheStationAcknowledged) {
    struct Case {
        const char* name;
        TVideoServerType typ;
        bool bus;  // serial bus through a gateway, else a Baudisch station
        TActionResult result;
        QString shown;  // empty: the notice goes
    };
    const Case cases[] = {
        {"Baudisch acknowledged", BaudischCam, false, TActionResult::Confirmed, "Door opener confirmed"},
        {"Baudisch never acknowledged", BaudischCam, false, TActionResult::NoAnswer,
         "Door opener not confirmed: no answer from 127.0.0.2"},
        {"gateway echoed", VarnekServer, true, TActionResult::Confirmed, "Door opener confirmed"},
        {"gateway never echoed", VarnekServer, true, TActionResult::NoAnswer,
         "Door opener not confirmed: no answer from 127.0.0.7"},
        {"replaced by a newer send", BaudischCam, false, TActionResult::Dropped, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVideobild& w = make();
        std::vector<TActionReport> reports;
        w.sendFunctionBaudisch = [&](const QString&, const QString&, TActionReport r) {
            reports.push_back(r);
        };
        w.sendFunction = [&](const QByteArray&, const QString&, TActionReport r) { reports.push_back(r); };
        TSingleConfig r = station(c.typ);
        r.tuerCode = "1234";
        if (c.bus) {
            r.telefonIP.clear();
            r.moxa = true;
            r.moxaIP = "127.0.0.7";
            r.ausgang = true;
        }
        w.startVideo(r, false);
        w.show();
        w.tuerOeffnerClick();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(w.noticeLabel()->isVisible());
        EXPECT_EQ(w.noticeLabel()->text(), "Opening the door…");
        reports[0]({c.result});
        EXPECT_EQ(w.noticeLabel()->isVisible(), !c.shown.isEmpty());
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(w.noticeLabel()->text(), c.shown);
        }
        // The next call in the same window hears nothing of this one.
        w.tuerOeffnerClick();
        w.stopVideo();
        w.startVideo(r, false);
        w.show();
        reports[1]({TActionResult::NoAnswer});
        EXPECT_FALSE(w.noticeLabel()->isVisible());
        w.stopVideo();
        window.reset();
    }
}

// A door without a way to open it, and "Save picture" never switched on, are said in the notice line
// at the call, with the page where they are set up; a door with an opener and a user who decided
// about "Save picture" see no notice.
TEST_F(DoorWindow, CallSaysWhatTheDoorLacksAndWhereItIsSetUp) {
    const QString noOpener = msg(txt::DoorNoOpener).arg(msg(txt::IpDoorIntercoms));
    const QString noPicture =
        msg(txt::DoorSavePictureOff)
            .arg(msg(txt::SavePicture), msg(txt::AllowSavePicture), msg(txt::CommonSetup));
    struct Case {
        const char* name;
        QString code;
        bool output;
        std::optional<bool> allowCapture;  // nothing: never stored
        QStringList said;
    };
    const Case cases[] = {
        {"no opener, picture decided", "", false, false, {noOpener}},
        {"no opener, picture never decided", "", false, std::nullopt, {noOpener, noPicture}},
        {"code, picture never decided", "1234", false, std::nullopt, {noPicture}},
        {"output, picture on", "", true, true, {}},
        {"code, picture decided off", "1234", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.allowCapture) {
            config->schreibeAllowConfig(*c.allowCapture);
        } else {
            Registry reg;
            ASSERT_TRUE(reg.openKey(kRootKey, false));
            reg.deleteValue(QStringLiteral("allowCapture"));
        }
        TVideobild& w = make();
        TSingleConfig r = station(BaudischCam);
        r.tuerCode = c.code;
        r.camAusgang = c.output;
        w.startVideo(r, false);
        w.show();
        EXPECT_EQ(w.noticeLabel()->isVisible(), !c.said.isEmpty());
        if (!c.said.isEmpty()) {
            EXPECT_EQ(w.noticeLabel()->text(), c.said.join(QLatin1Char('\n')));
        }
        w.stopVideo();
        window.reset();
    }
}

// The light asks an Axis camera over HTTP: its answer, its refusal and its silence each show.
TEST_F(DoorWindow, LightSaysWhatTheCameraAnswered) {
    struct Case {
        QByteArray answer;  // empty: nobody listens
        QString shown;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", "Light switched on"},
        {"HTTP/1.0 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", "Light refused by 127.0.0.1 (HTTP 401)"},
        {"", "Light not confirmed: no answer from 127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        std::unique_ptr<test::CapturePeer> peer;
        if (!c.answer.isEmpty()) peer = std::make_unique<test::CapturePeer>(c.answer);
        TVideobild& w = make();
        TSingleConfig r = station(AxisCam);
        r.Ip = "127.0.0.1";
        r.Port = QString::number(peer ? peer->port() : test::refusedPort());
        w.startVideo(r, false);
        w.show();
        w.lichtBtn->click();
        EXPECT_EQ(w.noticeLabel()->text(), "Switching the light on…");
        ASSERT_TRUE(waitFor([&] { return w.noticeLabel()->text() == c.shown; }))
            << w.noticeLabel()->text().toStdString();
        EXPECT_TRUE(w.noticeLabel()->isVisible());
        w.stopVideo();
        window.reset();
    }
}

TEST_F(DoorWindow, UnwritableLogPictureKeepsTheDoorShutAndSaysWhere) {
    test::RecordingPrompts asked;
    ScopedPrompts use(asked);
    // The picture folder exists, but the camera's folder in it cannot be made (a plain file is there).
    ASSERT_TRUE(test::writeFileBytes(pictures.path() + "/Entrance", "x"));
    config->schreibeProtTuerOffen(true);
    config->schreibeStoreFirstPict(true);
    TVideobild& w = make();
    QStringList sent;
    w.sendFunctionBaudisch = [&](const QString& c, const QString&, TActionReport) { sent << c; };
    w.startVideo(station(BaudischCam), false);
    EXPECT_TRUE(asked.messages.empty());
    w.tuerOeffnerClick();
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_EQ(asked.messages.size(), 1u);
    EXPECT_EQ(asked.messages[0].kind, Prompts::Kind::Critical);
    EXPECT_EQ(asked.messages[0].parent, &w);
    EXPECT_EQ(asked.messages[0].title, "Varnek Portvue");
    EXPECT_TRUE(
        asked.messages[0].text.startsWith(msg(txt::InvalidPicturePath) + pictures.path() + "/Entrance"))
        << asked.messages[0].text.toStdString();
    w.stopVideo();
}

// A picture folder that does not exist (an unplugged disk) is said once, inside the window, without a
// box in front of the door opener; nothing is created there, and the door still opens (its log
// picture goes to the current folder).
TEST_F(DoorWindow, MissingPictureFolderIsSaidOnceAndNeverCreated) {
    test::RecordingPrompts asked;
    ScopedPrompts use(asked);
    const QString missing = pictures.path() + "/unplugged/Pictures/";
    config->schreibeFirstPictPath(missing);
    config->schreibeProtTuerOffen(true);
    config->schreibeStoreFirstPict(true);
    config->schreibeStoreVideo(true);
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    startCamera();
    TVideobild& w = make();
    QStringList sent;
    w.sendFunctionBaudisch = [&](const QString& c, const QString&, TActionReport) { sent << c; };
    TSingleConfig door = station(BaudischCam);
    door.tuerCode = "1234";
    for (int call = 0; call < 2; ++call) {
        w.startVideo(door, false);
        EXPECT_TRUE(asked.messages.empty());
        EXPECT_EQ(w.noticeLabel()->isVisible(), call == 0) << call;  // only the first call says it
        if (call == 0) {
            EXPECT_TRUE(w.noticeLabel()->text().contains(missing));
        }
        ASSERT_TRUE(waitFor([&] { return w.Image1->framesPainted() >= 1; }));
        w.tuerOeffnerClick();
        w.stopVideo();
    }
    EXPECT_EQ(sent.size(), 2);
    EXPECT_TRUE(asked.messages.empty());
    EXPECT_FALSE(QDir(pictures.path() + "/unplugged").exists());
    EXPECT_FALSE(QDir(cwd.path()).entryList({"*_Entrance.jpg"}, QDir::Files).isEmpty());
    QDir::setCurrent(before);
}

// The keyboard never opens the door by accident: a call that reuses the window after a click starts
// with no button armed, and Space, Enter and Return reach no action button.
TEST_F(DoorWindow, NoKeyPressOpensTheDoorUnlessMeantForIt) {
    config->schreibeAllowConfig(true);
    TVideobild& w = make();
    QStringList sent;
    w.sendFunctionBaudisch = [&](const QString& c, const QString&, TActionReport) { sent << c; };
    TSingleConfig r = station(BaudischCam);
    r.tuerCode = "1234";
    w.startVideo(r, false);
    w.tuerOeffner->click();  // the user opens the door with the mouse
    ASSERT_EQ(sent.size(), 1);
    w.stopVideo();
    w.startVideo(r, false);  // the next call reuses the window
    for (QWidget* b : {static_cast<QWidget*>(w.tuerOeffner), static_cast<QWidget*>(w.lichtBtn)})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(w.focusWidget(), w.tuerOeffner);
    EXPECT_NE(w.focusWidget(), w.saver);
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
        QWidget* target = w.focusWidget() ? w.focusWidget() : &w;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(target, &down);
        QApplication::sendEvent(target, &up);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(sent.size(), 1);
    // "Save picture" is reached only on purpose (Tab), never by clicking it once.
    EXPECT_EQ(w.saver->focusPolicy(), Qt::TabFocus);
    // The opener tells its deliberate shortcut.
    EXPECT_TRUE(w.tuerOeffner->toolTip().contains("Shift")) << w.tuerOeffner->toolTip().toStdString();
    w.stopVideo();
}

TEST_F(DoorWindow, SnapshotGoesWhereTheUserChoseAndCancelSavesNothing) {
    test::RecordingPrompts asked;
    ScopedPrompts use(asked);
    startCamera();
    TVideobild& w = make();
    w.startVideo(station(), false);
    ASSERT_TRUE(waitFor([&] { return w.Image1->framesPainted() >= 1; }));
    const QString target = pictures.path() + "/chosen.jpg";
    asked.chosen.push_back(target);
    w.saverClick();
    w.saverClick();  // cancelled
    ASSERT_EQ(asked.choosers.size(), 2u);
    const auto& c = asked.choosers[0];
    EXPECT_EQ(c.which, test::RecordingPrompts::Chooser::SaveFile);
    EXPECT_EQ(c.parent, &w);
    EXPECT_EQ(c.filter, "Picture files (*.jpg)");  // in the program's language
    // Suggested: the camera's save folder and a name from the time and the station.
    EXPECT_EQ(QFileInfo(c.start).absolutePath(), QDir(config->getSavePath("Entrance")).absolutePath());
    EXPECT_TRUE(QFileInfo(c.start).fileName().endsWith("_Entrance")) << c.start.toStdString();
    QImageReader reader(target);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(640, 480));
    EXPECT_EQ(QDir(pictures.path()).entryList({"*.jpg"}, QDir::Files), QStringList{"chosen.jpg"});
    w.stopVideo();
}

TEST_F(DoorWindow, SnapshotNamedWithoutExtensionIsSavedAsJpg) {
    TVideobild& w = make();
    w.startVideo(station(), false);
    const QString typed = pictures.path() + "/door";
    test::onModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(typed);
        static_cast<QDialog*>(d)->accept();  // as the Save button does
    });
    w.saverClick();
    EXPECT_EQ(QImageReader(typed + ".jpg").format(), "jpeg");
    w.stopVideo();
}

// The user takes a while in the save dialog: the clock moves on meanwhile.
class SlowChooser : public test::RecordingPrompts {
  public:
    FakeClock* clock = nullptr;
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                           const QString& filter) override {
        if (clock) clock->advance(6000);
        return RecordingPrompts::chooseSaveFile(parent, title, suggestedPath, filter);
    }
};

// Pictures are taken when the button is pressed, at the camera's own size, and named and filed by the
// camera the big picture shows.
TEST_F(DoorWindow, PicturesAreTakenAtThePressAtTheCamerasSizeAndFiledByTheirCamera) {
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 7), QTime(22, 48, 14)));
    SlowChooser asked;
    asked.clock = &clock;
    ScopedPrompts use(asked);
    config->schreibeProtTuerOffen(true);
    config->schreibeKommentarTuerOffen(true);
    config->schreibeStoreFirstPict(true);
    startCamera(1280, 720);
    sim::CameraBehaviour b2;
    b2.width = 320;
    b2.height = 240;
    auto second = std::make_unique<sim::SimCamera>("Yard", "127.0.0.4", test::freeTcpPort("127.0.0.4"), b2,
                                                   [](const QString&) {});
    ASSERT_TRUE(second->start());
    TVideobild& w = make();
    QStringList sent;
    w.sendFunctionBaudisch = [&](const QString& c, const QString&, TActionReport) { sent << c; };
    TSingleConfig r = station(BaudischCam);
    r.secondaryIp = "127.0.0.4";
    r.secondaryPort = QString::number(second->port());
    r.secondaryType = VarnekServer2;
    r.secondaryName = "Yard";
    w.startVideo(r, false);
    ASSERT_TRUE(waitFor([&] { return w.Image1->framesPainted() >= 2 && w.Image3->framesPainted() >= 1; }));
    // Shown smaller than the camera sends it, once the decoder has learnt the size shown (a frame
    // decoded before the window's layout settled may still have the camera's size).
    ASSERT_TRUE(waitFor([&] { return w.Image1->picture().width() < 1280; })) << w.Image1->picture().width();

    // "Save picture": named after the press, not after the dialog.
    asked.chosen.push_back(pictures.path() + "/snap.jpg");
    w.saverClick();
    ASSERT_EQ(asked.choosers.size(), 1u);
    EXPECT_TRUE(asked.choosers[0].start.endsWith("2024-03-07_22-48-14_Entrance"))
        << asked.choosers[0].start.toStdString();
    EXPECT_EQ(QImageReader(pictures.path() + "/snap.jpg").size(), QSize(1280, 720));
    EXPECT_TRUE(w.noticeLabel()->isVisible());  // "Picture saved: ..."

    // Opening the door: the log picture is of the press, however long the comment takes.
    test::onModal<TkommentarFrame>([&](TkommentarFrame* f) {
        clock.advance(8000);
        f->kommentarEdit->setText("parcel");
        f->BitBtn1->click();
    });
    const QDateTime pressed = Clock::now();
    w.tuerOeffnerClick();
    ASSERT_EQ(sent.size(), 1);
    const QString entranceFolder = config->getSavePath("Entrance");
    const QString log = entranceFolder + snapshotBaseName("Entrance", pressed) + ".jpg";
    EXPECT_EQ(QImageReader(log).size(), QSize(1280, 720)) << log.toStdString();

    // After swapping, the big picture is the yard's: named and filed as the yard's, at its size.
    w.swapPictures();
    ASSERT_TRUE(waitFor([&] { return w.Image1->framesPainted() >= 4; }));
    asked.chosen.push_back(pictures.path() + "/yard.jpg");
    w.saverClick();
    ASSERT_EQ(asked.choosers.size(), 2u);
    EXPECT_EQ(QFileInfo(asked.choosers[1].start).absolutePath(),
              QDir(config->getSavePath("Yard")).absolutePath());
    EXPECT_TRUE(asked.choosers[1].start.endsWith("_Yard")) << asked.choosers[1].start.toStdString();
    EXPECT_EQ(QImageReader(pictures.path() + "/yard.jpg").size(), QSize(320, 240));
    w.stopVideo();
}

TEST(DoorWindowProportions, AWindowNeverGrowsBeyondItsScreenToKeepThePictureShape) {
    struct Case {
        const char* what;
        QSize asked;
        double aspect;
        QSize screen;  // the largest client size the screen allows
        QSize expected;
    };
    const Case cases[] = {
        {"4:3 fits", QSize(640, 525), 4.0 / 3.0, QSize(1272, 768), QSize(640, 525)},
        {"16:9 fits", QSize(640, 525), 16.0 / 9.0, QSize(1272, 768), QSize(640, 405)},
        {"maximised 4:3 on an 800-pixel screen", QSize(1280, 768), 4.0 / 3.0, QSize(1272, 768),
         QSize(964, 768)},
        {"wide picture, tall request on a small screen", QSize(800, 2000), 16.0 / 9.0, QSize(792, 544),
         QSize(792, 491)},
        {"4:3 on a 1024x768 screen, asked huge", QSize(3000, 3000), 4.0 / 3.0, QSize(1016, 736),
         QSize(921, 736)},
        {"portrait picture on a wide screen", QSize(640, 1200), 9.0 / 16.0, QSize(1912, 1040),
         QSize(560, 1040)},
        {"no screen known: unlimited", QSize(640, 525), 16.0 / 9.0, QSize(), QSize(640, 405)},
    };
    for (const Case& c : cases) {
        const QSize got = proportionedClientSize(c.asked, c.aspect, c.screen);
        EXPECT_EQ(got, c.expected) << c.what << ": " << got.width() << "x" << got.height();
        if (!c.screen.isEmpty()) {
            EXPECT_LE(got.width(), c.screen.width()) << c.what;
            EXPECT_LE(got.height(), c.screen.height()) << c.what;
        }
    }
}

TEST(LichtThread, ReadTimeoutIsDurationPlusFiveSeconds) {
    const TDoorRequest r = TDoorRequest::get(20000, "/x", "p", "u", "80", "127.0.0.1");
    EXPECT_EQ(r.readTimeoutMs, 25000);
    EXPECT_EQ(r.connectTimeoutMs, 5000);
    EXPECT_EQ(r.payload, "/x");
    EXPECT_EQ(r.port, 80);
    EXPECT_EQ(r.user, "u");
    EXPECT_EQ(r.password, "p");
}

}  // namespace
}  // namespace portvue
