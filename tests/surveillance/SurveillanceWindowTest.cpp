// The surveillance window with simulated cameras: rebuilding for a smaller layout forgets the cameras
// of the tiles that go, a resize keeps every stream, drops assign cameras (duplicates refused), the
// close box waits for permission, and a door call shows over tile 0 while tile 0's stream goes on.

#include <QAbstractButton>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>

#include "appmsg/DeviceDrag.h"
#include "dialogs/videoZugangAbfrage.h"
#include "doorwindow/tuerVideo.h"
#include "surveillance/SurveillanceTestSupport.h"
#include "surveillance/TileGraphics.h"

namespace portvue {
namespace {

// Counts how often a widget is shown: a short tear-down may start and end between two looks.
class ShowCounter : public QObject {
  public:
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        return false;
    }
};

using test::waitUntil;

class SurveillanceWindow : public test::SurveillanceFixture {
  protected:
    // Drops a device list item with this caption on a tile, the way a drag from the dialog ends.
    void drop(int tile, const QString& caption) {
        TTilePicture* target = window->tilePicture(tile);
        ASSERT_NE(target, nullptr);
        const std::unique_ptr<QMimeData> data = deviceDragData(caption);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        // The drop is handled once the drag has finished.
        QCoreApplication::processEvents();
    }
};

TEST_F(SurveillanceWindow, SmallerLayoutForgetsTheCamerasOfTheTilesThatGo) {
    sim::SimCamera& yard = camera("Yard", "127.0.0.21");
    for (int tile : {0, 12, 13, 14, 15}) assign(tile, yard);
    TueberwachungForm& w = open(r4x4);
    EXPECT_EQ(w.separators().size(), 6);
    for (int tile : {0, 12, 13, 14, 15}) ASSERT_NE(w.camera(tile), nullptr) << tile;
    ASSERT_TRUE(framesFlow(15));

    ShowCounter progress;
    w.ProgressBar1->installEventFilter(&progress);
    config->schreibeLayout(r2x2);
    postAppMessage(QPointer<QObject>(&w), AppMessage::WMSURVEILLANCECFGCHANGE);
    // The tiles stop in parallel while a progress bar shows; the window goes on answering.
    ASSERT_TRUE(waitUntil([&] { return built(4); }));
    EXPECT_EQ(progress.shows, 1);
    EXPECT_FALSE(w.ProgressBar1->isVisible());
    EXPECT_EQ(w.separators().size(), 2);
    EXPECT_EQ(storedTiles(), QStringList{"0"});
    // Also in the settings file.
    TVideoConfig reread(config->registryFile());
    EXPECT_EQ(reread.copySurvList().size(), 1);
    EXPECT_EQ(reread.copySurvList().first().first, "0");
    // Tile 0 got its camera back in the new layout.
    ASSERT_NE(w.camera(0), nullptr);
    EXPECT_TRUE(framesFlow(0));
}

TEST_F(SurveillanceWindow, ResizeWithinTheLayoutMovesTheTilesAndKeepsEveryStream) {
    sim::SimCamera& a = camera("Drive", "127.0.0.22");
    sim::SimCamera& b = camera("Garden", "127.0.0.23");
    assign(0, a);
    assign(3, b);
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    ASSERT_TRUE(framesFlow(0));
    ASSERT_TRUE(framesFlow(3));
    TMJPEGDecoder* clientA = w.camera(0)->decoder();
    TMJPEGDecoder* clientB = w.camera(3)->decoder();
    const uint64_t connectionsA = a.connectionsAccepted();
    const uint64_t connectionsB = b.connectionsAccepted();

    w.resize(800, 600);
    EXPECT_EQ(w.tileRect(3), QRect(401, 301, 399, 299));
    // The picture lies below the caption, which covers none of it.
    const QRect picture = w.tilePicture(3)->geometry();
    EXPECT_EQ(picture.bottomRight(), QPoint(799, 599));
    EXPECT_EQ(picture.width(), 399);
    EXPECT_EQ(picture.top(), w.captionLabel(3)->geometry().bottom() + 1);
    EXPECT_EQ(w.separators().size(), 2);
    // The next pictures are composed at the new picture size.
    ASSERT_TRUE(waitUntil([&] { return w.tilePicture(3)->picture().size() == picture.size(); }));
    EXPECT_TRUE(framesFlow(0));
    EXPECT_EQ(w.camera(0)->decoder(), clientA);
    EXPECT_EQ(w.camera(3)->decoder(), clientB);
    EXPECT_EQ(a.connectionsAccepted(), connectionsA);
    EXPECT_EQ(b.connectionsAccepted(), connectionsB);
    EXPECT_FALSE(w.rebuilding());

    // Smaller than 150 pixels per column and row is not possible.
    w.resize(200, 200);
    EXPECT_EQ(w.size(), QSize(300, 300));
}

TEST_F(SurveillanceWindow, DroppedStationBecomesTheTilesCameraAndTheSameCameraTwiceIsRefused) {
    sim::SimCamera& cam = camera("Porch", "127.0.0.24");
    auto station = std::make_unique<TSingleConfig>();
    station->typ = BaudischCam;
    station->Name = "PorchCam";
    station->commonName = "Porch";
    station->Ip = cam.address();
    station->Port = QString::number(cam.port());
    config->addConfig(std::move(station));
    const QString key = cam.address() + ":" + QString::number(cam.port());
    test::AnsweringPrompts answers;
    ScopedPrompts scoped(answers);
    TueberwachungForm& w = open(r2x2, QSize(600, 450));

    drop(1, key + "\r\nPorchCam\r\nPorch");
    ASSERT_NE(w.camera(1), nullptr);
    EXPECT_EQ(w.camera(1)->cameraName(), "Porch");
    EXPECT_EQ(w.camera(1)->attributes().Path, "/mjpg/video.mjpg");
    EXPECT_EQ(w.camera(1)->rec(), 0);
    EXPECT_TRUE(framesFlow(1));
    EXPECT_EQ(storedTiles(), QStringList{"1"});
    EXPECT_EQ(config->survList().value("1")->ipAddr, cam.address());
    EXPECT_EQ(config->survList().value("1")->recording, 0);
    ASSERT_TRUE(waitUntil([&] { return dialog.accepted == 1; }));
    EXPECT_TRUE(answers.asked.isEmpty());

    drop(2, key + "\r\nPorchCam\r\nPorch");
    EXPECT_EQ(answers.asked, QStringList{"There is already a camera with the same name"});
    EXPECT_EQ(answers.kinds.value(0), Prompts::Kind::Critical);
    EXPECT_EQ(w.camera(2), nullptr);
    EXPECT_EQ(storedTiles(), QStringList{"1"});

    // An address nobody knows is ignored without a word.
    drop(3, QStringLiteral("127.0.0.99:80\r\nGhost"));
    EXPECT_EQ(w.camera(3), nullptr);
    EXPECT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(dialog.accepted, 1);
}

TEST_F(SurveillanceWindow, DroppedDeviceThatNeedsALoginAsksForItAndReplacesTheTilesCamera) {
    sim::SimCamera& old = camera("Shed", "127.0.0.25");
    sim::SimCamera& cam = camera("Axis", "127.0.0.26");
    cam.change([](sim::CameraBehaviour& b) {
        b.auth = sim::AuthMode::Basic;
        b.user = "viewer";
        b.password = "s3cret";
    });
    assign(0, old);
    serverObjekt device;
    device.FTyp = AxisCam;
    device.FName = "AXIS-0042";
    device.FcommonName = "Carport";
    device.FIpAdresse = cam.address();
    device.FPort = QString::number(cam.port());
    device.FresString = "?resolution=320x240";
    device.FAuthorization = true;
    const QString key = device.serverKey();
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    w.discoveredDevice = [&](const QString& k) -> std::optional<serverObjekt> {
        if (k == key) return device;
        return std::nullopt;
    };
    ASSERT_TRUE(framesFlow(0));
    const uint64_t oldClients = old.activeClients();
    ASSERT_EQ(oldClients, 1u);
    // What the tile shows is drawn into its picture; a screen reader reads it from the tile.
    EXPECT_EQ(w.tilePicture(0)->accessibleDescription(), "Shed");

    test::onModal<TZugangAbfrage>([](TZugangAbfrage* d) {
        d->userNameEdit()->setText("viewer");
        d->passwordEdit()->setText("s3cret");
        d->accept();
    });
    drop(0, key + "\r\nAXIS-0042\r\nCarport");
    ASSERT_TRUE(waitUntil([&] { return w.camera(0) && w.camera(0)->cameraName() == "Carport"; }));
    EXPECT_EQ(w.camera(0)->attributes().Path, "/axis-cgi/mjpg/video.cgi?resolution=320x240");
    EXPECT_EQ(w.camera(0)->attributes().UserName, "viewer");
    EXPECT_EQ(w.tilePicture(0)->accessibleDescription(), "Carport");
    EXPECT_TRUE(framesFlow(0));
    // The old camera of the tile was let go.
    EXPECT_TRUE(waitUntil([&] { return old.activeClients() == 0; }));
    const TSurveillanceConfig* stored = config->survList().value("0");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name, "Carport");
    EXPECT_EQ(stored->user, "viewer");
    EXPECT_EQ(stored->password, "s3cret");
}

TEST_F(SurveillanceWindow, ARefusingCameraShowsTheCrossWithItsErrorAndTheOthersGoOn) {
    sim::SimCamera& good = camera("Lobby", "127.0.0.27");
    assign(0, good);
    assign(1, "Cellar", "127.0.0.28", test::freeTcpPort("127.0.0.28"));  // nobody listens there
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    TTilePicture* failing = w.tilePicture(1);
    const QImage expected =
        disturbanceTile(failing->size(), w.Kreuz(), 7, QStringLiteral("\n\r") + msg(txt::CameraNotReachable));
    ASSERT_TRUE(waitUntil([&] { return failing->picture() == expected; }));
    // The caption names the camera without date and time.
    EXPECT_EQ(w.captionLabel(1)->text(), "Cellar");
    EXPECT_TRUE(w.captionLabel(1)->isVisible());
    EXPECT_TRUE(framesFlow(0));
    EXPECT_TRUE(w.captionLabel(0)->text().startsWith("Lobby  "));
}

TEST_F(SurveillanceWindow, TheCloseBoxWorksOnlyWhenClosingWasAllowed) {
    sim::SimCamera& cam = camera("Hall", "127.0.0.29");
    assign(0, cam);
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    ASSERT_TRUE(framesFlow(0));
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_NE(w.camera(0), nullptr);

    w.setProperty("mayClose", true);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.isDestroying);
    EXPECT_EQ(w.camera(0), nullptr);
    EXPECT_EQ(w.tileCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return cam.activeClients() == 0; }));
    // Messages that arrive after closing change nothing.
    auto change = std::make_unique<TSurvChange>();
    change->number = 0;
    change->delete_ = true;
    postAppMessage(QPointer<QObject>(&w), AppMessage::WMSURVEILLANCESINGLE, std::move(change));
    QCoreApplication::processEvents();
    EXPECT_EQ(storedTiles(), QStringList{"0"});
}

TEST_F(SurveillanceWindow, ALanguageChangeRelabelsTheWindowAndItsTilesAtOnce) {
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    setCurrentLanguage(lang_nl);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&w, &change);
    const QString title = catalogueText(txt::SurveillanceWindowTitle, lang_nl);
    ASSERT_NE(title, catalogueText(txt::SurveillanceWindowTitle, lang_en));
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_EQ(w.accessibleName(), title);
    EXPECT_EQ(w.ProgressBar1->accessibleName(), catalogueText(txt::InProgress, lang_nl));
    for (int tile = 0; tile < 4; ++tile) {
        EXPECT_EQ(w.tilePicture(tile)->accessibleName(),
                  catalogueText(txt::SurveillanceTile, lang_nl).arg(tile + 1));
        EXPECT_EQ(w.recordButton(tile)->accessibleName(),
                  catalogueText(txt::SurveillanceRecordTile, lang_nl).arg(tile + 1));
    }
}

TEST_F(SurveillanceWindow, DoorCallCoversTileZeroWhileItsStreamGoesOn) {
    sim::SimCamera& tileCam = camera("Courtyard", "127.0.0.30");
    sim::SimCamera& doorCam = camera("DoorCam", "127.0.0.31");
    assign(0, tileCam);
    TueberwachungForm& w = open(r3x3G, QSize(600, 450));
    int resets = 0;
    w.resetActIp = [&] { ++resets; };
    ASSERT_TRUE(framesFlow(0));

    TSingleConfig door;
    door.typ = BaudischCam;
    door.Name = "Front door";
    door.Ip = doorCam.address();
    door.Port = QString::number(doorCam.port());
    door.telefonIP = "127.0.0.2";
    w.startDoorVideo(door);
    EXPECT_TRUE(w.doorFrameVisible());
    EXPECT_EQ(w.doorFrameTelefonIP(), "127.0.0.2");
    EXPECT_EQ(w.doorPanel->geometry(), QRect(0, 0, 396, 296));
    EXPECT_FALSE(w.tilePicture(0)->isVisible());
    ASSERT_TRUE(waitUntil([&] { return w.mainVideoFrame1->videoImage->framesPainted() >= 3; }));
    // Underneath, tile 0 keeps receiving its pictures on the same connection.
    TMJPEGDecoder* tileClient = w.camera(0)->decoder();
    EXPECT_TRUE(framesFlow(0));
    EXPECT_EQ(w.camera(0)->decoder(), tileClient);
    EXPECT_EQ(tileCam.activeClients(), 1);

    // A second call while the frame shows is not started over it.
    w.startDoorVideo(door);
    EXPECT_EQ(doorCam.activeClients(), 1);

    w.stopDoorVideo();
    EXPECT_FALSE(w.doorFrameVisible());
    EXPECT_TRUE(w.tilePicture(0)->isVisible());
    EXPECT_EQ(resets, 0);  // ended by the main window, which knows
    EXPECT_TRUE(waitUntil([&] { return doorCam.activeClients() == 0; }));
}

TEST_F(SurveillanceWindow, ABlackPictureEndsTheDoorVideoAndShowsTileZeroAgain) {
    sim::SimCamera& tileCam = camera("Courtyard", "127.0.0.32");
    sim::SimCamera& doorCam = camera("Server", "127.0.0.33");
    assign(0, tileCam);
    TueberwachungForm& w = open(r2x2, QSize(600, 450));
    int resets = 0;
    w.resetActIp = [&] { ++resets; };
    TSingleConfig door;
    door.typ = VarnekServer;  // the maker's video server sends black when the call is over
    door.Name = "Gate";
    door.Ip = doorCam.address();
    door.Port = QString::number(doorCam.port());
    door.telefonIP = "127.0.0.2";
    w.startDoorVideo(door);
    ASSERT_TRUE(waitUntil([&] { return w.mainVideoFrame1->videoImage->framesPainted() >= 2; }));
    doorCam.change([](sim::CameraBehaviour& b) { b.black = true; });
    ASSERT_TRUE(waitUntil([&] { return !w.doorFrameVisible(); }, 10000));
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(w.tilePicture(0)->isVisible());
    EXPECT_FALSE(w.mainVideoFrame1->running());
    EXPECT_TRUE(framesFlow(0));
}

// Caption, record button and picture of a tile never cover each other; the caption makes room for the
// button while the tile shows one, and takes the whole strip when it does not.
TEST_F(SurveillanceWindow, CaptionAndRecordButtonStayClearOfThePicture) {
    sim::SimCamera& a = camera("Driveway", "127.0.0.25");
    assign(1, a, TVideoObjekt::RecByUser);
    TueberwachungForm& w = open(r3x3G, QSize(600, 450));
    ASSERT_TRUE(framesFlow(1));
    QLabel* caption = w.captionLabel(1);
    QAbstractButton* rec = w.recordButton(1);
    ASSERT_TRUE(rec->isVisible());
    const QRect picture = w.tilePicture(1)->geometry();
    EXPECT_FALSE(rec->geometry().intersects(picture));
    EXPECT_FALSE(caption->geometry().intersects(picture));
    EXPECT_FALSE(caption->geometry().intersects(rec->geometry()));
    EXPECT_TRUE(w.tileRect(1).contains(picture));
    // 198 pixels: the name and the time, not the date, and nothing cut at either side.
    ASSERT_TRUE(waitUntil([&] { return caption->text().startsWith("Driveway"); }));
    EXPECT_EQ(caption->accessibleName().count("  "), 2) << "the whole caption for a screen reader";
    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->contentsRect().width());

    auto change = std::make_unique<TSurvChange>();
    change->number = 1;
    change->recording = TVideoObjekt::RecNever;
    postAppMessage(QPointer<QObject>(&w), AppMessage::WMSURVEILLANCESINGLE, std::move(change));
    ASSERT_TRUE(waitUntil([&] { return !rec->isVisible(); }));
    EXPECT_EQ(caption->geometry().width(), w.tileRect(1).width()) << "the caption takes the whole strip";
}

// A device dropped while the tiles are being rebuilt waits and becomes the camera of that tile in the
// new layout.
TEST_F(SurveillanceWindow, ADropDuringARebuildIsServedByTheNewTiles) {
    sim::SimCamera& a = camera("Yard", "127.0.0.26");
    sim::SimCamera& b = camera("Lane", "127.0.0.27");
    assign(0, a);
    auto station = std::make_unique<TSingleConfig>();
    station->typ = BaudischCam;
    station->Name = "Lane";
    station->Ip = b.address();
    station->Port = QString::number(b.port());
    config->addConfig(std::move(station));
    TueberwachungForm& w = open(r2x2);
    ASSERT_TRUE(framesFlow(0));
    config->schreibeLayout(r3x3);
    w.setLayout(r3x3);
    ASSERT_TRUE(w.rebuilding());
    w.bildDragDrop(5, b.address() + ":" + QString::number(b.port()));
    ASSERT_TRUE(waitUntil([&] { return built(9); }));
    ASSERT_NE(w.camera(5), nullptr);
    EXPECT_EQ(w.camera(5)->cameraName(), "Lane");
    EXPECT_TRUE(storedTiles().contains("5"));
    EXPECT_TRUE(framesFlow(5));
}

}  // namespace
}  // namespace portvue
