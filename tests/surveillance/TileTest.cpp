// Camera tiles: the record button in its three modes, the files that switching the recording makes,
// mode changes sent by the configuration dialog, the display rate handed to running clients, and the
// disturbance picture.

#include <QAbstractButton>
#include <QApplication>
#include <QDirIterator>
#include <QFontMetrics>
#include <QLabel>

#include "platform/Clock.h"
#include "recording/VvdVerify.h"
#include "support/CallEventRecorder.h"
#include "surveillance/SurveillanceTestSupport.h"
#include "surveillance/TileCaption.h"
#include "surveillance/TileGraphics.h"

namespace portvue {
namespace {

using test::waitUntil;

class Tile : public test::SurveillanceFixture {
  protected:
    QStringList recordings() const {
        QStringList out;
        QDirIterator it(pictures.path(), {QStringLiteral("*.vvd")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        out.sort();
        return out;
    }
    bool recorded(int tile, quint64 frames) {
        return waitUntil([&] {
            TVideoObjekt* t = window->camera(tile);
            return t && t->decoder() && t->decoder()->framesRecorded() >= frames;
        });
    }
    void sendChange(int tile, bool remove, int recording) {
        auto change = std::make_unique<TSurvChange>();
        change->number = tile;
        change->delete_ = remove;
        change->recording = recording;
        postAppMessage(QPointer<QObject>(window.get()), AppMessage::WMSURVEILLANCESINGLE, std::move(change));
        QCoreApplication::processEvents();
    }
    QColor buttonText(int tile) const {
        return window->recordButton(tile)->palette().color(QPalette::Disabled, QPalette::ButtonText);
    }

    FakeClock clock;  // recordings are named by the second they begin in
};

TEST_F(Tile, RecordButtonTwiceMakesTwoFilesAndAnEmptyOneIsNotKept) {
    sim::SimCamera& cam = camera("Terrace", "127.0.0.41");
    assign(0, cam, TVideoObjekt::RecByUser);
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    QAbstractButton* rec = w.recordButton(0);
    ASSERT_TRUE(rec->isVisible());
    EXPECT_TRUE(rec->isEnabled());
    EXPECT_FALSE(rec->isChecked());
    EXPECT_FALSE(w.camera(0)->isRecording);
    EXPECT_EQ(buttonText(0), QColor(140, 0, 0));
    ASSERT_TRUE(framesFlow(0));
    EXPECT_TRUE(recordings().isEmpty());

    rec->click();  // down: a new client records into a new file at once
    EXPECT_TRUE(rec->isChecked());
    EXPECT_TRUE(w.camera(0)->isRecording);
    EXPECT_EQ(buttonText(0), QColor(255, 0, 0));
    ASSERT_EQ(recordings().size(), 1);
    ASSERT_TRUE(recorded(0, 5));
    clock.advance(2000);

    rec->click();  // up: the file is finished
    EXPECT_FALSE(w.camera(0)->isRecording);
    EXPECT_EQ(buttonText(0), QColor(140, 0, 0));
    const QStringList first = recordings();
    ASSERT_EQ(first.size(), 1);
    const VvdVerifyResult check = verifyRecording(first.first());
    EXPECT_TRUE(check.sound()) << check.error.toStdString();
    EXPECT_GE(check.headerFrames, 5);

    // The camera goes silent; a recording switched on and off again gets no frame and is not kept.
    cam.setRefusing(true);
    clock.advance(2000);
    rec->click();
    ASSERT_EQ(recordings().size(), 2);
    rec->click();
    EXPECT_EQ(recordings(), first);
    EXPECT_EQ(w.camera(0)->clientsStarted(), 5);
}

TEST_F(Tile, ATileTellsWhetherItsCameraIsOnlineDisturbedAndRecording) {
    using K = CallEventKind;
    test::CallEventRecorder events;
    sim::SimCamera& cam = camera("Gate", "127.0.0.43");
    assign(0, cam, TVideoObjekt::RecByUser);
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    ASSERT_TRUE(events.waitFor(K::CameraOnline));
    const CallEvent* online = events.last(K::CameraOnline);
    EXPECT_EQ(online->camera, "Gate");
    EXPECT_EQ(online->cameraAddress, QStringLiteral("127.0.0.43:%1").arg(cam.port()));
    ASSERT_NE(events.last(K::CameraRecording), nullptr);
    EXPECT_FALSE(events.last(K::CameraRecording)->on);
    w.recordButton(0)->click();
    ASSERT_TRUE(events.waitUntil([&] { return events.last(K::CameraRecording)->on; }));
    cam.setRefusing(true);
    cam.change([](sim::CameraBehaviour& b) { b.dropAfter = 1; });  // the running stream ends as well
    // The stream breaks (a read failure), then the camera cannot be reached.
    ASSERT_TRUE(events.waitUntil([&] {
        const CallEvent* d = events.last(K::CameraDisturbance);
        return d && d->errorNo == StreamError::ConnectFailed;
    }));
    EXPECT_FALSE(events.last(K::CameraDisturbance)->text.isEmpty());
    cam.change([](sim::CameraBehaviour& b) { b.dropAfter = 0; });
    cam.setRefusing(false);
    ASSERT_TRUE(events.waitUntil([&] { return events.count(K::CameraOnline) == 2; }));
    // Told on changes only: off at the start, on with the button.
    EXPECT_EQ(events.count(K::CameraRecording), 2);
}

TEST_F(Tile, ModeChangesFromTheDialogSwitchRecordingAndTheButton) {
    sim::SimCamera& cam = camera("Stairs", "127.0.0.42");
    assign(2, cam, TVideoObjekt::RecAlways);
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    QAbstractButton* rec = w.recordButton(2);
    // Always: pressed and disabled; the tile records and cannot be stopped here.
    EXPECT_TRUE(rec->isVisible());
    EXPECT_TRUE(rec->isChecked());
    EXPECT_FALSE(rec->isEnabled());
    EXPECT_TRUE(w.camera(2)->isRecording);
    EXPECT_EQ(buttonText(2), QColor(255, 0, 0));
    ASSERT_TRUE(recorded(2, 3));
    EXPECT_FALSE(w.recordButton(0)->isVisible());  // a tile without a camera has no button

    sendChange(2, false, TVideoObjekt::RecByUser);
    EXPECT_TRUE(rec->isVisible());
    EXPECT_TRUE(rec->isEnabled());
    EXPECT_FALSE(rec->isChecked());
    EXPECT_FALSE(w.camera(2)->isRecording);
    EXPECT_EQ(config->survList().value("2")->recording, TVideoObjekt::RecByUser);
    EXPECT_EQ(dialog.accepted, 0);  // posted, not yet delivered
    ASSERT_TRUE(waitUntil([&] { return dialog.accepted == 1; }));
    ASSERT_EQ(recordings().size(), 1);
    EXPECT_TRUE(verifyRecording(recordings().first()).sound());

    clock.advance(2000);
    rec->click();
    ASSERT_TRUE(recorded(2, 3));
    // From "user starts recording" with the button down to "no recording": the file is finished
    // and the button goes.
    sendChange(2, false, TVideoObjekt::RecNever);
    EXPECT_FALSE(rec->isVisible());
    EXPECT_FALSE(w.camera(2)->isRecording);
    EXPECT_EQ(w.camera(2)->rec(), TVideoObjekt::RecNever);
    const QStringList files = recordings();
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files) EXPECT_TRUE(verifyRecording(f).sound()) << f.toStdString();
    EXPECT_TRUE(framesFlow(2));
    EXPECT_FALSE(w.camera(2)->decoder()->recorder());

    // Removing the camera frees the tile and forgets it.
    sendChange(2, true, 0);
    EXPECT_EQ(w.camera(2), nullptr);
    EXPECT_FALSE(w.captionLabel(2)->isVisible());
    EXPECT_TRUE(storedTiles().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return cam.activeClients() == 0 && dialog.accepted == 3; }));
}

TEST_F(Tile, DisplayRateReachesRunningClientsWithoutANewConnection) {
    sim::SimCamera& cam = camera("Gate", "127.0.0.43");
    assign(0, cam);
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    ASSERT_TRUE(framesFlow(0));
    TMJPEGDecoder* client = w.camera(0)->decoder();
    const uint64_t connections = cam.connectionsAccepted();

    config->schreibeFrameRate(4);
    postAppMessage(QPointer<QObject>(&w), AppMessage::WMSURVEILLANCECFGCHANGE);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.rebuilding());
    EXPECT_EQ(w.camera(0)->attributes().frameRate, 4);
    const quint64 received = client->framesReceived(), shownBefore = client->framesShown();
    ASSERT_TRUE(waitUntil([&] { return client->framesReceived() >= received + 20; }));
    const quint64 newlyShown = client->framesShown() - shownBefore;
    EXPECT_LE(newlyShown, 7u);
    EXPECT_GE(newlyShown, 4u);
    EXPECT_EQ(w.camera(0)->decoder(), client);
    EXPECT_EQ(cam.connectionsAccepted(), connections);
}

TEST_F(Tile, AClientThatEndsByItselfIsReplacedButAStoppedTileStaysStopped) {
    sim::SimCamera& cam = camera("Pool", "127.0.0.44");
    assign(1, cam);
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    ASSERT_TRUE(framesFlow(1));
    TVideoObjekt* tile = w.camera(1);
    tile->decoder()->Terminate();  // nobody at the tile asked for it
    ASSERT_TRUE(waitUntil([&] { return tile->clientsStarted() == 2; }));
    EXPECT_TRUE(framesFlow(1));

    tile->beginTearDown();
    tile->decoder()->Terminate();
    tile->decoder()->wait();
    QCoreApplication::processEvents();
    EXPECT_EQ(tile->clientsStarted(), 2);
}

TEST(TileGraphics, DisturbancePictureCarriesTheErrorOverTheCross) {
    const QImage cross = crossPicture();
    const QImage plain = disturbanceTile({300, 200}, cross, 7, QString());
    const QImage withText =
        disturbanceTile({300, 200}, cross, 7, QStringLiteral("\n\rThe camera is not reachable."));
    ASSERT_EQ(plain.size(), QSize(300, 200));
    // The cross shows in the middle.
    EXPECT_GT(qRed(plain.pixel(150, 100)), 150);
    EXPECT_LT(qGreen(plain.pixel(150, 100)), 100);
    // The text starts on the line at y 50: the leading line break leaves no empty line.
    const auto differs = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 10; x < 200; ++x)
                if (plain.pixel(x, y) != withText.pixel(x, y)) return true;
        return false;
    };
    EXPECT_FALSE(differs(0, 50));
    EXPECT_TRUE(differs(50, 66));
    // The error number is written at (10, 30).
    EXPECT_NE(plain, disturbanceTile({300, 200}, cross, 12, QString()));
    // In a narrow tile the text wraps instead of running off the right edge: something is written on
    // the line below the first.
    const QImage narrowPlain = disturbanceTile({120, 200}, cross, 7, QString());
    const QImage narrow =
        disturbanceTile({120, 200}, cross, 7, QStringLiteral("\n\rThe camera is not reachable."));
    int changedBelow = 0;
    for (int y = 50 + QFontMetrics(QFont()).height() + 4; y < 100; ++y)
        for (int x = 10; x < 110; ++x)
            if (narrow.pixel(x, y) != narrowPlain.pixel(x, y)) ++changedBelow;
    EXPECT_GT(changedBelow, 20);
}

TEST(TileGraphics, RecordGlyphStripHasFourGlyphs) {
    const QImage strip = recordGlyphStrip();
    EXPECT_EQ(strip.size(), QSize(64, 16));
    const QIcon icon = recordButtonIcon(strip);
    const QImage up = icon.pixmap(16, 16, QIcon::Normal, QIcon::Off).toImage();
    const QImage down = icon.pixmap(16, 16, QIcon::Normal, QIcon::On).toImage();
    EXPECT_NE(up, down);
}

}  // namespace
// A caption too wide for its tile gives up the date first, then the time; the name stays and is
// shortened only when it alone does not fit.
TEST(TileCaption, ShortensDateAndTimeBeforeTheName) {
    const QFontMetrics fm(QApplication::font());
    const QString name = "Driveway";
    const QString full = name + "  07.03.2024  14:05:09";
    const QString nameAndTime = name + "  14:05:09";
    const struct {
        int width;
        QString shown;
    } cases[] = {
        {fm.horizontalAdvance(full), full},
        {fm.horizontalAdvance(full) - 1, nameAndTime},
        {fm.horizontalAdvance(nameAndTime), nameAndTime},
        {fm.horizontalAdvance(nameAndTime) - 1, name},
        {fm.horizontalAdvance(name), name},
    };
    for (const auto& c : cases) EXPECT_EQ(fitTileCaption(full, name, fm, c.width), c.shown) << c.width;
    const QString cut = fitTileCaption(full, name, fm, fm.horizontalAdvance(name) - 1);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith("Dri")) << "the name's beginning stays";
    // A disturbance shows the name alone; anything else is only cut at its end.
    EXPECT_EQ(fitTileCaption(name, name, fm, 1000), name);
    EXPECT_TRUE(fitTileCaption("something else entirely", name, fm, 40).endsWith(QChar(0x2026)));

    TTileCaption label;
    label.resize(fm.horizontalAdvance(nameAndTime) + 20, 25);
    label.show();
    label.setCaption(full, name);
    EXPECT_EQ(label.text(), nameAndTime);
    EXPECT_EQ(label.toolTip(), full);
    EXPECT_EQ(label.accessibleName(), full) << "a screen reader reads the whole caption";
    label.resize(fm.horizontalAdvance(full) + 40, 25);
    EXPECT_EQ(label.text(), full) << "refitted when the tile grows";
}

}  // namespace portvue
