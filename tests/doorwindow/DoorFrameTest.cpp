// The door video frame that the surveillance window shows over its first tile: the stream path it
// asks for per device type, where the picture goes inside it, its door code padding, its close
// button, and which close requests end a call.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "SimCamera.h"
#include "appmsg/AppEvent.h"
#include "config/cfgUnit.h"
#include "doorwindow/DoorActions.h"
#include "doorwindow/DoorTestSupport.h"
#include "doorwindow/tuerVideo.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

using test::waitFor;

TEST(EmbeddedFrame, StreamPathPerDeviceType) {
    const struct {
        TVideoServerType type;
        QString videoPath;
        QString expected;
    } table[] = {
        // Types with a path of their own ignore the configured one.
        {VarnekServer, "/own", "/GetData.cgi"},
        {BaudischCam, "/own", "/mjpg/video.mjpg"},
        {MobotixCam, "", "/control/faststream.jpg?stream=full&error=picture&fps=10&needlength"},
        {VarnekCam, "/own", "/ipcam/mjpeg.cgi"},
        {AxisCam, "/own", "/axis-cgi/mjpg/video.cgi?resolution=640x480"},
        {ViperCam, "", "/?mjpg&key="},
        {VarnekCam1000duro, "/own", "/axis-cgi/mjpg/video.cgi?appid=54321"},
        {HikVision, "", "/ISAPI/streaming/channels/101/httppreview"},
        // The others take the configured path; VarnekServer2 without one asks for its usual stream.
        {VarnekServer2, "/own", "/own"},
        {VarnekServer2, "", "/cgi-bin/video.cgi?msubmenu=mjpg"},
        {unknown, "/own", "/own"},
    };
    for (const auto& row : table) {
        TSingleConfig cfg;
        cfg.typ = row.type;
        cfg.videoPath = row.videoPath;
        cfg.resString = "?resolution=640x480";
        EXPECT_EQ(embeddedFrameStreamPath(cfg, "54321"), row.expected)
            << int(row.type) << " " << row.videoPath.toStdString();
    }
}

TEST(EmbeddedFrame, PictureKeepsItsProportionsInsideTheFrame) {
    const struct {
        QSize frame;
        double aspect;
        QRect expected;
    } table[] = {
        {{564, 430}, 4.0 / 3.0, {15, 30, 533, 400}},  // wider area: centred across
        {{564, 430}, 16.0 / 9.0, {0, 71, 564, 317}},  // higher area: centred down
        {{400, 330}, 4.0 / 3.0, {0, 30, 400, 300}},   // exactly fitting
        {{564, 430}, 0.0, {282, 30, 0, 400}},         // no picture yet: no width
        {{564, 30}, 4.0 / 3.0, {0, 30, 0, 0}},        // no room below the header
    };
    for (const auto& row : table)
        EXPECT_EQ(embeddedPictureRect(row.frame, TmainVideoFrame::kPanelHeight, row.aspect), row.expected)
            << row.frame.width() << "x" << row.frame.height() << " " << row.aspect;
}

TEST(EmbeddedFrame, CodesArePaddedToFourCharactersOnly) {
    const struct {
        QString code, frame, window;
    } table[] = {
        {"", "FFFF", "FFFF"},
        {"12", "12FF", "12FF"},
        {"1234", "1234", "1234"},
        {"123456", "123456", "123456FF"},
        {"123456789", "123456789", "123456789"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(padDoorCodeTo4(row.code), row.frame) << row.code.toStdString();
        EXPECT_EQ(padDoorCode(row.code), row.window) << row.code.toStdString();
    }
}

class DoorFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        setCurrentLanguage(lang_en);
        config = std::make_unique<TVideoConfig>();
        setVideoConfig(config.get());
        config->schreibeFirstPictPath(pictures.path() + QStringLiteral("/"));
        // The user has decided about "Save picture" (off): the frame does not remind of it.
        config->schreibeAllowConfig(false);
        sim::CameraBehaviour b;
        b.fps = 25;
        camera = std::make_unique<sim::SimCamera>("Cam", "127.0.0.3", test::freeTcpPort("127.0.0.3"), b,
                                                  [](const QString&) {});
        ASSERT_TRUE(camera->start());
        frame = std::make_unique<TmainVideoFrame>(*config);
        frame->FAppID = "12345";
        frame->callEnd = [this](TmainVideoFrame*) { ++ended; };
    }
    void TearDown() override {
        frame.reset();
        camera.reset();
        setVideoConfig(nullptr);
    }
    TSingleConfig station(TVideoServerType typ) const {
        TSingleConfig r;
        r.typ = typ;
        r.Name = "Gate";
        r.commonName = "Front gate";
        r.Ip = "127.0.0.3";
        r.Port = QString::number(camera->port());
        r.telefonIP = "127.0.0.2";
        r.tuerDauer = 5;
        return r;
    }

    QTemporaryDir pictures;
    std::unique_ptr<TVideoConfig> config;
    std::unique_ptr<sim::SimCamera> camera;
    std::unique_ptr<TmainVideoFrame> frame;
    int ended = 0;
};

TEST_F(DoorFrame, ShowsTheStationByItsNameAndSendsASixDigitCodeUnpadded) {
    QStringList sent;
    frame->sendFunctionBaudisch = [&sent](const QString& c, const QString&, TActionReport) { sent << c; };
    TSingleConfig r = station(BaudischCam);
    r.tuerCode = "123456";
    frame->startVideo(r, false);
    EXPECT_EQ(frame->namePanel->text(), "  Gate");  // the record's name, not its common name
    EXPECT_EQ(frame->mainAttributes().Path, "/mjpg/video.mjpg");
    ASSERT_TRUE(waitFor([&] { return frame->videoImage->framesPainted() >= 2; }));
    EXPECT_NEAR(frame->aspectRatio(), 4.0 / 3.0, 1e-9);
    EXPECT_EQ(frame->videoImage->geometry(), embeddedPictureRect(frame->size(), 30, 4.0 / 3.0));
    EXPECT_TRUE(frame->tuerOeffner->isVisibleTo(frame.get()));
    EXPECT_FALSE(frame->BitBtn1->isVisibleTo(frame.get()));
    frame->tuerOeffner->click();
    EXPECT_EQ(sent, QStringList{"105123456"});
    EXPECT_EQ(frame->doorCodeNow(), "123456");
}

// The door frame over the surveillance tile says, like the door window, whether the station
// acknowledged the door opener; an answer that arrives after its call ended says nothing.
TEST_F(DoorFrame, DoorOpenerSaysWhetherTheStationAcknowledged) {
    std::vector<TActionReport> reports;
    frame->sendFunctionBaudisch = [&](const QString&, const QString&, TActionReport r) {
        reports.push_back(r);
    };
    TSingleConfig r = station(BaudischCam);
    r.tuerCode = "1234";
    frame->show();
    frame->startVideo(r, false);
    for (const auto& [result, shown] :
         {std::pair{TActionResult::Confirmed, QString("Door opener confirmed")},
          std::pair{TActionResult::NoAnswer,
                    QString("Door opener not confirmed: no answer from 127.0.0.2")}}) {
        frame->tuerOeffner->click();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(frame->noticeLabel()->text(), "Opening the door…");
        EXPECT_TRUE(frame->noticeLabel()->isVisible());
        reports.back()({result});
        EXPECT_EQ(frame->noticeLabel()->text(), shown);
        EXPECT_TRUE(frame->noticeLabel()->isVisible());
    }
    frame->tuerOeffner->click();
    frame->stopVideo();
    frame->startVideo(r, false);
    reports.back()({TActionResult::Confirmed});
    EXPECT_FALSE(frame->noticeLabel()->isVisible());
}

TEST_F(DoorFrame, CloseButtonOnlyForCamerasWithoutDoorIntercomAndItEndsTheCall) {
    TSingleConfig r = station(AxisCam);
    r.ohneBT = true;
    frame->resize(600, 400);
    frame->startVideo(r, false);
    ASSERT_TRUE(frame->BitBtn1->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->BitBtn1->geometry(), QRect(570, 0, 30, 30));
    // Room for the close button beside date and time.
    EXPECT_EQ(frame->namePanel->width(), 390);
    EXPECT_EQ(frame->dateTimePanel->x(), 390);
    frame->BitBtn1->click();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(frame->running());
    EXPECT_EQ(frame->anzeigeThread(), nullptr);

    r.ohneBT = false;
    frame->startVideo(r, false);
    EXPECT_FALSE(frame->BitBtn1->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->namePanel->width(), 420);
}

// Over a small tile (a four by four layout, a large scale factor) the header keeps the station's name
// whole and gives up the date, then the time; a name that alone does not fit ends in an ellipsis.
TEST_F(DoorFrame, ANarrowHeaderKeepsTheNameBeforeDateAndTime) {
    TSingleConfig r = station(AxisCam);
    r.Name = "Entrance";
    const QString date = languageLocale().toString(Clock::now().date(), QLocale::ShortFormat);
    const auto clockFits = [&] {
        return QFontMetrics(frame->dateTimePanel->font()).horizontalAdvance(frame->dateTimePanel->text()) <=
               frame->dateTimePanel->width();
    };
    frame->resize(564, 430);
    frame->startVideo(r, false);
    EXPECT_EQ(frame->namePanel->text(), "  Entrance");
    EXPECT_TRUE(frame->dateTimePanel->text().startsWith(date)) << frame->dateTimePanel->text().toStdString();
    for (const int width : {250, 200, 160}) {
        frame->resize(width, 200);
        SCOPED_TRACE(width);
        EXPECT_EQ(frame->namePanel->text(), "  Entrance");
        EXPECT_GE(frame->namePanel->width(),
                  QFontMetrics(frame->namePanel->font()).horizontalAdvance(frame->namePanel->text()));
        EXPECT_EQ(frame->dateTimePanel->x(), frame->namePanel->width()) << "the clock is right of the name";
        EXPECT_TRUE(clockFits());
    }
    EXPECT_FALSE(frame->dateTimePanel->text().contains(date)) << "160 pixels leave no room for the date";
    frame->resize(60, 200);
    EXPECT_TRUE(frame->namePanel->text().endsWith(QChar(0x2026))) << frame->namePanel->text().toStdString();
    EXPECT_EQ(frame->namePanel->accessibleName(), "Entrance");
    EXPECT_TRUE(frame->dateTimePanel->text().isEmpty());
    frame->resize(564, 430);
    EXPECT_EQ(frame->namePanel->text(), "  Entrance");
    EXPECT_TRUE(frame->dateTimePanel->text().startsWith(date));
}

TEST_F(DoorFrame, ACloseRequestOfAnEarlierCallDoesNotEndTheNextOne) {
    frame->startVideo(station(BaudischCam), false);
    // The first call's picture turned black just before it was stopped and the next call started.
    frame->stopVideo();
    frame->startVideo(station(BaudischCam), false);
    postAppMessage(QPointer<QObject>(frame.get()), AppMessage::WMTUERCLOSE, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->running());
    EXPECT_EQ(ended, 0);
}

TEST_F(DoorFrame, VideoOnlyCallEndsWhenItsTimeIsUp) {
    TSingleConfig r = station(BaudischCam);
    r.videoOnly = true;
    r.tuerDauer = 7;
    frame->startVideo(r, false);
    ASSERT_TRUE(frame->videoOnlyTimer->isActive());
    EXPECT_EQ(frame->videoOnlyTimer->interval(), 7000);
    frame->refreshVideoOnly();  // the station called again: the time starts anew
    EXPECT_TRUE(frame->videoOnlyTimer->isActive());
    EXPECT_EQ(frame->videoOnlyTimer->interval(), 7000);
    QMetaObject::invokeMethod(frame->videoOnlyTimer, "timeout");
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    EXPECT_FALSE(frame->running());
    EXPECT_FALSE(frame->isVisible());

    // "Connected" turns the call into a normal one: no time limit any more.
    frame->startVideo(r, false);
    frame->setVideoOnly(false);
    EXPECT_FALSE(frame->videoOnlyTimer->isActive());
}

// Door time 0 means the video-only call has no time limit, also when the station calls again.
TEST_F(DoorFrame, VideoOnlyCallWithoutDoorTimeOutlivesTheStationsSecondCall) {
    TSingleConfig r = station(BaudischCam);
    r.videoOnly = true;
    r.tuerDauer = 0;
    frame->startVideo(r, false);
    EXPECT_FALSE(frame->videoOnlyTimer->isActive());
    frame->refreshVideoOnly();
    EXPECT_FALSE(frame->videoOnlyTimer->isActive());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->running());
    EXPECT_EQ(ended, 0);
    frame->stopVideo();
}

TEST_F(DoorFrame, DisturbanceShowsTheErrorInPlaceOfThePicture) {
    TSingleConfig r = station(BaudischCam);
    r.Port = QString::number(test::freeTcpPort("127.0.0.3"));  // nobody listens there
    frame->startVideo(r, false);
    ASSERT_TRUE(waitFor([&] { return frame->stoerLabel->isVisibleTo(frame.get()); }));
    EXPECT_EQ(frame->stoerLabel->text(), "failure 7\n\r" + msg(txt::CameraNotReachable));
    EXPECT_FALSE(frame->videoImage->isVisibleTo(frame.get()));
    EXPECT_FALSE(frame->moxaPanel->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->running());
    // Over a small tile the text is wrapped inside the frame rather than running off its side.
    frame->resize(260, 200);
    EXPECT_TRUE(frame->stoerLabel->wordWrap());
    EXPECT_LE(frame->stoerLabel->geometry().right(), frame->width() - 1);
    EXPECT_GE(frame->stoerLabel->height(), frame->stoerLabel->heightForWidth(frame->stoerLabel->width()));
}

}  // namespace
}  // namespace portvue
