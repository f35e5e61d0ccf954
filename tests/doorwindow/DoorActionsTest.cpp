// The wire texts of the door actions, the code entry filter, the call-button dialog and the window
// proportions: pure functions and small dialogs.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "config/cfgTypes.h"
#include "doorwindow/DoorActions.h"
#include "doorwindow/DoorOpener.h"
#include "doorwindow/HauptProgramm.h"
#include "doorwindow/analogRufTaste.h"
#include "doorwindow/codeFormular.h"
#include "l10n/sprachen.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

struct PadCase {
    const char* code;
    const char* padded;
};
class CodePadding : public ::testing::TestWithParam<PadCase> {};
// Codes of up to four characters are filled with F to four, codes of five to eight characters are
// filled to eight, and longer codes are kept as they are; for example, "12345" becomes "12345FFF".
TEST_P(CodePadding, FillsWithFToFourOrEight) {
    EXPECT_EQ(padDoorCode(QString::fromLatin1(GetParam().code)), QString::fromLatin1(GetParam().padded));
}
INSTANTIATE_TEST_SUITE_P(Codes, CodePadding,
                         ::testing::Values(PadCase{"", "FFFF"}, PadCase{"1", "1FFF"}, PadCase{"12", "12FF"},
                                           PadCase{"123", "123F"}, PadCase{"1234", "1234"},
                                           PadCase{"12345", "12345FFF"}, PadCase{"123456", "123456FF"},
                                           PadCase{"1234567", "1234567F"}, PadCase{"12345678", "12345678"},
                                           PadCase{"123456789", "123456789"}));

struct CommandCase {
    int duration;
    const char* code;
    const char* command;
};
class DoorCommand : public ::testing::TestWithParam<CommandCase> {};
// The command is "1", the door time as two digits, then the padded code: 5 seconds and "12" give
// "1" + "05" + "12FF" = "10512FF".
TEST_P(DoorCommand, IsOneThenTwoDigitTimeThenPaddedCode) {
    const auto& c = GetParam();
    EXPECT_EQ(doorOpenerCommand(c.duration, padDoorCode(QString::fromLatin1(c.code))),
              QString::fromLatin1(c.command));
}
INSTANTIATE_TEST_SUITE_P(Commands, DoorCommand,
                         ::testing::Values(CommandCase{12, "4711", "1124711"},
                                           CommandCase{5, "123456", "105123456FF"},
                                           CommandCase{5, "12", "10512FF"}, CommandCase{3, "", "103FFFF"},
                                           CommandCase{60, "99999999", "16099999999"}));

// The door opener of a record as the door window sends it, whoever asks (the button or the smart
// home): which path it takes and what goes out on it.
TEST(DoorOpenerPlan, EachKindOfDoorTakesItsPath) {
    // Later blocks set more fields on this same record, so each block shows which path wins over
    // the ones set before it.
    TSingleConfig r;
    r.Ip = "127.0.0.3";
    r.Port = "8080";
    r.UserName = "u";
    r.Passwort = "p";
    r.tuerCode = "12";
    r.tuerDauer = 5;
    using K = TDoorOpenerPlan::Kind;

    r.typ = VarnekServer;  // a video server on the serial bus: the gateway of the call gets US T K
    r.moxaIP = "127.0.0.9";
    // With only moxaIP set, the bus path is taken, and an entered code does not change the fixed
    // telegram.
    TDoorOpenerPlan p = planDoorOpener(TDoorOpenerSetup::fromRecord(r), QString("9999"));
    EXPECT_EQ(p.kind, K::BusTelegram);
    EXPECT_EQ(p.destination, "127.0.0.9");
    EXPECT_EQ(p.telegram, busDoorOpenerTelegram());

    r.telefonIP = "127.0.0.2";  // an IP door station: the Baudisch command with the stored code ...
    // telefonIP now outranks moxaIP, although typ is still VarnekServer.
    p = planDoorOpener(TDoorOpenerSetup::fromRecord(r));
    EXPECT_EQ(p.kind, K::Baudisch);
    EXPECT_EQ(p.destination, "127.0.0.2");
    EXPECT_EQ(p.command, "10512FF");
    p = planDoorOpener(TDoorOpenerSetup::fromRecord(r), QString("4711"));  // ... or the code entered
    EXPECT_EQ(p.command, "1054711");

    r.camAusgang = true;  // the camera's own output
    // camAusgang wins over telefonIP. The Axis type pulses output 3 and the Duro type output 4,
    // each for 5000 ms, and the host and the numeric port come from Ip and Port.
    for (const auto& [typ, path] :
         {std::pair{AxisCam, "/axis-cgi/io/port.cgi?action=3:/5000%5C"},
          std::pair{VarnekCam1000duro, "/axis-cgi/io/port.cgi?action=4:/5000%5C"}}) {
        r.typ = typ;
        p = planDoorOpener(TDoorOpenerSetup::fromRecord(r));
        EXPECT_EQ(p.kind, K::CameraRequest);
        EXPECT_EQ(p.request.kind, TDoorRequest::Kind::Get);
        EXPECT_EQ(p.request.payload, QByteArray(path));
        EXPECT_EQ(p.request.host, "127.0.0.3");
        EXPECT_EQ(p.request.port, 8080);
        EXPECT_EQ(p.request.user, "u");
    }
    // VarnekCam has no output path, so its request is the raw remote.cgi POST carrying the door
    // time.
    r.typ = VarnekCam;
    p = planDoorOpener(TDoorOpenerSetup::fromRecord(r));
    EXPECT_EQ(p.request.kind, TDoorRequest::Kind::RawPost);
    EXPECT_EQ(p.request.payload, remoteCgiPost("127.0.0.3", "u", "p", 5));

    // Only Axis cameras have a light.
    EXPECT_TRUE(lightRequest(TDoorOpenerSetup::fromRecord(r)) == std::nullopt);
    r.typ = AxisCam;
    const auto light = lightRequest(TDoorOpenerSetup::fromRecord(r));
    ASSERT_TRUE(light);
    EXPECT_EQ(light->payload, lightPath().toLatin1());
}

TEST(BusTelegram, DoorOpenerIsUsTkWithXorCheck) {
    const QByteArray t = busDoorOpenerTelegram();
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(uint8_t(t[0]), 0x1F);
    EXPECT_EQ(t[1], 'T');
    EXPECT_EQ(t[2], 'K');
    // The third byte is the XOR of the first two: 0x1F ^ 0x54 ('T') = 0x4B, which is 'K'.
    EXPECT_EQ(uint8_t(t[2]), uint8_t(t[0]) ^ uint8_t(t[1]));
}

struct PostCase {
    int duration;
    int contentLength;
};
class RemotePost : public ::testing::TestWithParam<PostCase> {};
// The body is 24 fixed characters plus the digits of the door time, so one-digit times give 25 and
// two-digit times give 26. The CRLF after the body is not counted in Content-Length.
TEST_P(RemotePost, ContentLengthCountsTheBody) {
    const QByteArray post = remoteCgiPost("10.1.2.3", "admin", "pw", GetParam().duration);
    const QByteArray body = "CAM_IOSET1=0&CAM_IOSET2=" + QByteArray::number(GetParam().duration);
    EXPECT_EQ(body.size(), GetParam().contentLength);
    EXPECT_EQ(post,
              "POST /remote.cgi HTTP/1.1\r\n"
              "Host: 10.1.2.3\r\n"
              "Authorization: Basic YWRtaW46cHc=\r\n"
              "Content-Length: " +
                  QByteArray::number(GetParam().contentLength) +
                  "\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n"
                  "\r\n" +
                  body + "\r\n");
}
INSTANTIATE_TEST_SUITE_P(DoorTimes, RemotePost,
                         ::testing::Values(PostCase{5, 25}, PostCase{1, 25}, PostCase{12, 26},
                                           PostCase{60, 26}));

TEST(CameraOutput, AxisPulsesOutputThreeDuroOutputFourForTheDoorTime) {
    // The door time goes into the path in milliseconds, so 12 seconds gives 12000.
    EXPECT_EQ(cameraOutputPath(AxisCam, 5), "/axis-cgi/io/port.cgi?action=3:/5000%5C");
    EXPECT_EQ(cameraOutputPath(VarnekCam1000duro, 12), "/axis-cgi/io/port.cgi?action=4:/12000%5C");
    EXPECT_TRUE(cameraOutputPath(VarnekCam, 5).isEmpty());
    EXPECT_EQ(lightPath(), "/axis-cgi/io/lightcontrol.cgi?action=L1:-100,w15000,-0");
}

struct PathCase {
    TVideoServerType type;
    bool appendResolution;
    const char* path;
};
class StreamPath : public ::testing::TestWithParam<PathCase> {};
TEST_P(StreamPath, DefaultPerType) {
    // Only AxisCam takes the resolution suffix, and only when appendResolution is set.
    // VarnekCam1000duro takes the last argument as appid. The other types ignore both, and unknown
    // gives an empty path.
    EXPECT_EQ(defaultStreamPath(GetParam().type, "?resolution=640x480", GetParam().appendResolution, "12345"),
              QString::fromLatin1(GetParam().path));
}
INSTANTIATE_TEST_SUITE_P(
    Types, StreamPath,
    ::testing::Values(
        PathCase{VarnekServer, true, "/GetData.cgi"},
        PathCase{VarnekServer2, true, "/cgi-bin/video.cgi?msubmenu=mjpg"},
        PathCase{BaudischCam, true, "/mjpg/video.mjpg"},
        PathCase{MobotixCam, true, "/control/faststream.jpg?stream=full&error=picture&fps=10&needlength"},
        PathCase{VarnekCam, true, "/ipcam/mjpeg.cgi"},
        PathCase{AxisCam, true, "/axis-cgi/mjpg/video.cgi?resolution=640x480"},
        PathCase{AxisCam, false, "/axis-cgi/mjpg/video.cgi"}, PathCase{ViperCam, true, "/?mjpg&key="},
        PathCase{VarnekCam1000duro, true, "/axis-cgi/mjpg/video.cgi?appid=12345"},
        PathCase{HikVision, true, "/ISAPI/streaming/channels/101/httppreview"}, PathCase{unknown, true, ""}));

TEST(VideoOnlyLifetime, DoorTimeInMillisecondsAndNoTimerWithoutOne) {
    const struct {
        int32_t tuerDauer;
        std::optional<int> ms;
    } cases[] = {
        {7, 7000}, {1, 1000}, {0, std::nullopt}, {-5, std::nullopt}, {2147483647, 2147483647},
    };
    // Seconds become milliseconds. Zero or a negative value gives no timer, and the largest int32
    // comes back unchanged instead of being multiplied by 1000.
    for (const auto& c : cases) EXPECT_EQ(videoOnlyLifetimeMs(c.tuerDauer), c.ms) << c.tuerDauer;
}

TEST(SnapshotName, DateTimeThenStation) {
    // The date and time are zero-padded and joined by underscores, followed by the station name.
    EXPECT_EQ(snapshotBaseName("Entrance", QDateTime(QDate(2024, 3, 7), QTime(9, 5, 1))),
              "2024-03-07_09-05-01_Entrance");
}

struct ProportionCase {
    QSize client;
    double aspect;
    QSize expected;
};
class Proportions : public ::testing::TestWithParam<ProportionCase> {};
TEST_P(Proportions, PictureAreaTakesThePictureShape) {
    const auto& c = GetParam();
    const QSize got = proportionedClientSize(c.client, c.aspect);
    EXPECT_EQ(got, c.expected);
    // Settled: asking again changes nothing.
    EXPECT_EQ(proportionedClientSize(got, c.aspect), got);
}
// Each expected size leaves a picture area of exactly the given aspect under a 45-pixel header:
// 405 - 45 = 360 = 640 / (16/9), 495 - 45 = 450 = 800 / (16/9), 645 - 45 = 600 = 800 / (4/3) and
// 795 - 45 = 750 = 1000 / (4/3).
INSTANTIATE_TEST_SUITE_P(
    Sizes, Proportions,
    ::testing::Values(
        // 16:9 in the 640 x 480 picture area: the height shrinks to 360 (+ 45 header).
        ProportionCase{{640, 525}, 16.0 / 9.0, {640, 405}},
        // The user makes it wider than 16:9: the width follows the height.
        ProportionCase{{1000, 405}, 16.0 / 9.0, {640, 405}},
        // ... and narrower: the height follows the width.
        ProportionCase{{800, 525}, 16.0 / 9.0, {800, 495}},
        // 4:3 in a tall area: the width follows the height; in a wide area the height follows.
        ProportionCase{{640, 645}, 4.0 / 3.0, {800, 645}},
        ProportionCase{{1000, 525}, 4.0 / 3.0, {1000, 795}},
        ProportionCase{{640, 525}, 4.0 / 3.0, {640, 525}}));

struct FilterCase {
    const char* before;
    int caret;
    const char* after;
    int caretAfter;
};
class CodeFilter : public ::testing::TestWithParam<FilterCase> {};
TEST_P(CodeFilter, KeepsOnlyDigitsStarAndHash) {
    ToeffnerForm form;
    form.codeEdit->setText(QString::fromLatin1(GetParam().before));
    form.codeEdit->setCursorPosition(GetParam().caret);
    // All cases fit a filter that checks the character left of the caret. If it is not a digit,
    // '*' or '#', it is removed and the caret steps back one, so "1a2" at caret 2 becomes "12" at
    // caret 1. At caret 0 nothing is checked, so "x" stays.
    form.codeEditChange();
    EXPECT_EQ(form.codeEdit->text(), QString::fromLatin1(GetParam().after));
    EXPECT_EQ(form.codeEdit->cursorPosition(), GetParam().caretAfter);
}
INSTANTIATE_TEST_SUITE_P(Typing, CodeFilter,
                         ::testing::Values(FilterCase{"12a", 3, "12", 2}, FilterCase{"1a2", 2, "12", 1},
                                           FilterCase{"12#", 3, "12#", 3}, FilterCase{"*", 1, "*", 1},
                                           FilterCase{"x", 0, "x", 0}, FilterCase{"9 ", 2, "9", 1}));

TEST(CodeDialog, MasksAndLimitsToFourCharacters) {
    ToeffnerForm form;
    EXPECT_EQ(form.codeEdit->maxLength(), 4);
    EXPECT_EQ(form.codeEdit->echoMode(), QLineEdit::Password);
    // openCodeForm() returns the form constructed in this test, so it finds the live instance.
    EXPECT_EQ(openCodeForm(), &form);
}

TEST(AnalogButtons, DialogRoundTripsTheRecord) {
    // English is set first so the title and captions can be compared with English text.
    setCurrentLanguage(lang_en);
    TSingleConfig rec;
    rec.analog_multi = true;
    rec.analog_zwei = true;
    rec.analog_neun = true;
    TanalogRT dlg;
    dlg.fillFrom(rec);
    EXPECT_EQ(dlg.windowTitle(), "Number of Buttons");
    // buttons is zero-based: buttons[1] carries "Button 2" and reflects analog_zwei.
    EXPECT_EQ(dlg.buttons[1]->text(), "Button 2");
    EXPECT_TRUE(dlg.mehrRTbtn->isChecked());
    EXPECT_FALSE(dlg.Panel2->isHidden());
    EXPECT_TRUE(dlg.buttons[1]->isChecked());
    EXPECT_FALSE(dlg.buttons[2]->isChecked());
    dlg.buttons[1]->setChecked(false);
    dlg.buttons[4]->setChecked(true);
    TSingleConfig out;
    // readInto writes the check boxes back: unchecking buttons[1] clears analog_zwei, and checking
    // buttons[4] sets analog_fuenf.
    dlg.readInto(out);
    EXPECT_TRUE(out.analog_multi);
    EXPECT_FALSE(out.analog_zwei);
    EXPECT_TRUE(out.analog_fuenf);
    EXPECT_TRUE(out.analog_neun);

    // One button: Panel2 hides and the check boxes are not read.
    dlg.einRTbtn->click();
    EXPECT_TRUE(dlg.Panel2->isHidden());
    TSingleConfig single;
    single.analog_drei = true;
    // With one button, analog_multi is cleared, while analog_drei keeps the record's value.
    // analog_fuenf stays false even though buttons[4] is still checked.
    dlg.readInto(single);
    EXPECT_FALSE(single.analog_multi);
    EXPECT_TRUE(single.analog_drei);
    EXPECT_FALSE(single.analog_fuenf);
}

}  // namespace
}  // namespace portvue
