// The recording browser: which files get thumbnails and in which order, damaged and unfinished files,
// the folder tree with its camera names, selection and closing rules, and the splitters.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "PlayerTestSupport.h"
#include "RecordingPrompts.h"
#include "l10n/Language.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "player/FolderScan.h"
#include "player/PictureView.h"
#include "player/ThumbnailLoader.h"
#include "player/Thumbnails.h"
#include "player/VideoViewer.h"
#include "player/export/FrameStamp.h"
#include "player/videoCodecWaehler.h"
#include "player/videoPlayerForm.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"
#include "ui/AccessKeys.h"

using namespace portvue;
using namespace portvue::player;
using namespace portvue::test;

namespace {

QImage playSymbol() {
    QImage s(20, 20, QImage::Format_ARGB32_Premultiplied);
    s.fill(Qt::red);
    return s;
}

void writeJpeg(const QString& path, int frame = 1) {
    ASSERT_TRUE(writeFileBytes(path, numberedJpeg(frame, {64, 48})));
}

// A recording whose first frame is no picture (JPEG markers around noise).
void writeUndecodableRecording(const QString& path) {
    FakeClock clock;
    TMJPEGFile w(path, TMJPEGFile::WriteAccess);
    QByteArray noise(500, '\x5a');
    noise[0] = char(0xFF);
    noise[1] = char(0xD8);
    w.writeFrame(noise);
    w.writeFrame(numberedJpeg(1, {64, 48}));
}

TEST(Thumbnails, WhichFilesGetOne) {
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    writeJpeg(d + "Door.jpg");
    writeJpeg(d + "Door.JPG");  // the extension is compared exactly
    writeJpeg(d + "Door.jpeg");
    writeJpeg(d + ".hidden.jpg");
    writeTestRecording(d + "good.vvd", {.frames = 3});
    writeUndecodableRecording(d + "undecodable.vvd");
    ASSERT_TRUE(writeFileBytes(d + "text.vvd", "not a recording at all"));
    ASSERT_TRUE(writeFileBytes(d + "header-only.vvd", QByteArray("PVREC\x01", 6) + QByteArray(8, '\0')));
    ASSERT_TRUE(writeFileBytes(d + "version2.vvd", QByteArray("PVREC\x02", 6) + QByteArray(8, '\0')));
    ASSERT_TRUE(writeFileBytes(d + "empty.vvd", QByteArray()));
    ASSERT_TRUE(writeFileBytes(d + "broken.jpg", QByteArray("\xFF\xD8 nothing else", 16)));
    // A torn last record: cut into the last frame's data.
    writeTestRecording(d + "torn.vvd", {.frames = 4});
    QByteArray torn = readFileBytes(d + "torn.vvd");
    ASSERT_TRUE(writeFileBytes(d + "torn.vvd", torn.left(torn.size() - 40)));
    QDir().mkpath(d + "folder.jpg");

    const QStringList candidates = previewCandidates(d);
    EXPECT_FALSE(candidates.contains(d + ".hidden.jpg"));
    EXPECT_FALSE(candidates.contains(d + "folder.jpg"));
    QStringList withThumbnail;
    for (const QString& path : candidates) {
        const QImage t = makeThumbnail(path, 128, playSymbol());
        if (t.isNull()) continue;
        EXPECT_EQ(t.size(), QSize(128, 128));
        withThumbnail << QFileInfo(path).fileName();
    }
    EXPECT_EQ(withThumbnail, QStringList({"Door.jpg", "good.vvd", "torn.vvd"}));
}

TEST(Thumbnails, RecordingsCarryThePlaySymbol) {
    QTemporaryDir dir;
    writeTestRecording(dir.filePath("a.vvd"), {.frames = 2, .size = {64, 48}});
    writeJpeg(dir.filePath("a.jpg"));
    const QImage rec = makeThumbnail(dir.filePath("a.vvd"), 128, playSymbol());
    const QImage pic = makeThumbnail(dir.filePath("a.jpg"), 128, playSymbol());
    // The picture fills 128 x 96 from the top; the symbol is centred on it: (54, 38) .. (74, 58).
    EXPECT_EQ(rec.pixelColor(64, 48), QColor(Qt::red));
    EXPECT_NE(pic.pixelColor(64, 48), QColor(Qt::red));
    EXPECT_EQ(rec.pixelColor(64, 120).alpha(), 0) << "below the picture the square stays empty";
    // The list shows the picture part only, so that the name stands right below its picture.
    const QImage part = thumbnailPicturePart(rec);
    EXPECT_EQ(part.size(), QSize(128, 96));
    EXPECT_EQ(part, rec.copy(0, 0, 128, 96));
    QImage full(128, 128, QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::blue);
    EXPECT_EQ(thumbnailPicturePart(full).size(), QSize(128, 128));
    full.fill(Qt::transparent);
    EXPECT_EQ(thumbnailPicturePart(full).size(), QSize(128, 128)) << "nothing drawn: left as it is";
}

TEST(Thumbnails, ARecordingStillBeingWrittenShowsWhatIsThere) {
    QTemporaryDir dir;
    const QString path = dir.filePath("live.vvd");
    FakeClock clock;
    TMJPEGFile writer(path, TMJPEGFile::WriteAccess);
    writer.writeFrame(numberedJpeg(0, {64, 48}));
    writer.writeFrame(numberedJpeg(1, {64, 48}));
    EXPECT_FALSE(makeThumbnail(path, 128, playSymbol()).isNull());
    // The recorder goes on and finishes its file as if nobody had looked.
    writer.writeFrame(numberedJpeg(2, {64, 48}));
    writer.close();
    TMJPEGFile reader(path, TMJPEGFile::ReadAccess);
    EXPECT_EQ(reader.VideoFrames(), 3);
}

TEST(Thumbnails, OrderKeepsSecondRecordingsOfTheSameSecondAfterTheFirst) {
    const QStringList sorted = [] {
        QStringList names = {"2024-03-07_18-05-10_Entrance.vvd",   "2024-03-07_18-05-09_Entrance-10.vvd",
                             "2024-03-07_18-05-09_Entrance-2.vvd", "2024-03-07_18-05-09_Entrance.vvd",
                             "2024-03-07_18-05-09_Entrance.jpg",   "2024-03-07_09-00-00_Entrance.vvd"};
        std::sort(names.begin(), names.end(), previewNameLess);
        return names;
    }();
    EXPECT_EQ(sorted,
              QStringList({"2024-03-07_09-00-00_Entrance.vvd", "2024-03-07_18-05-09_Entrance.jpg",
                           "2024-03-07_18-05-09_Entrance.vvd", "2024-03-07_18-05-09_Entrance-2.vvd",
                           "2024-03-07_18-05-09_Entrance-10.vvd", "2024-03-07_18-05-10_Entrance.vvd"}));
}

// Special files where pictures and recordings are expected: FIFOs (which block an open or a read for
// ever), links to them, and devices (/dev/zero reports size 0 and never ends). None of them is ever
// opened, so none can hold up the thumbnails or fill the memory.
void makeHostileFiles(const QString& d) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "fifo.jpg").constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "fifo.vvd").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(d + "fifo.jpg", d + "link-to-fifo.jpg"));
    ASSERT_TRUE(QFile::link(d + "fifo.vvd", d + "link-to-fifo.vvd"));
    ASSERT_TRUE(QFile::link("/dev/zero", d + "zero.jpg"));
    ASSERT_TRUE(QFile::link("/dev/urandom", d + "urandom.vvd"));
    ASSERT_TRUE(QFile::link("/dev/zero", d + "zero.vvd"));
}

TEST(Thumbnails, SpecialFilesAreNeverOpened) {
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    makeHostileFiles(d);
    // A picture larger than any camera's: not read either.
    {
        QFile big(d + "big.jpg");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(65LL << 20));
    }
    writeJpeg(d + "good.jpg");
    EXPECT_EQ(previewCandidates(d), QStringList({d + "big.jpg", d + "good.jpg"}));
    for (const char* name : {"fifo.jpg", "fifo.vvd", "link-to-fifo.jpg", "link-to-fifo.vvd", "zero.jpg",
                             "urandom.vvd", "zero.vvd", "big.jpg"}) {
        EXPECT_TRUE(makeThumbnail(d + name, 128, playSymbol()).isNull()) << name;
        EXPECT_TRUE(loadPreviewPicture(d + name).isNull()) << name;
    }
    for (const char* name : {"fifo.vvd", "link-to-fifo.vvd", "urandom.vvd"}) {
        try {
            TMJPEGFile f(d + name, TMJPEGFile::ReadAccess);
            ADD_FAILURE() << name << " was opened";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString(e.what()).startsWith("not a regular file")) << e.what();
        }
    }
}

// The folder tree below the picture folder, with links that point back up the tree, to the root of
// the file system, to each other and elsewhere, and special files among the folders.
TEST(FolderTree, LinksAreFollowedOnlyWhereTheyCannotLoop) {
    QTemporaryDir rootDir, outsideDir;
    const QString root = rootDir.path() + "/";
    const QString outside = outsideDir.path() + "/";
    for (const char* f : {"Entrance/2024/03 - March/07 - Thursday", "Yard", "A", "B", ".hidden"})
        QDir().mkpath(root + f);
    QDir().mkpath(outside + "Cam/2024");
    const struct {
        QString target, link;
    } links[] = {
        {"/", root + "Entrance/2024/root"},                            // the whole file system
        {QFileInfo(rootDir.path()).absolutePath(), root + "Yard/up"},  // a folder that contains it
        {root, root + "Yard/loop"},                                    // back to the picture folder
        {root + "B", root + "A/toB"},  // two folders holding links to each other
        {root + "A", root + "B/toA"},
        {outside + "Cam", root + "Elsewhere"},         // a camera's folder on another disk
        {root, outside + "Cam/back"},                  // ... that links back
        {outside + "Cam", outside + "Cam/2024/self"},  // ... and to itself
        {"/dev/zero", root + "Entrance/zero"},         // no folders at all
    };
    for (const auto& l : links) ASSERT_TRUE(QFile::link(l.target, l.link)) << l.link.toStdString();
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "Entrance/fifo").constData(), 0600), 0);

    const FolderScan scan = scanFolderTree(root);
    QStringList paths;
    const std::function<void(const std::vector<FolderNode>&, const QString&)> flatten =
        [&](const std::vector<FolderNode>& nodes, const QString& prefix) {
            for (const FolderNode& n : nodes) {
                paths << prefix + n.name;
                flatten(n.children, prefix + n.name + "/");
            }
        };
    flatten(scan.top, "");
    EXPECT_EQ(paths,
              QStringList({"A", "B", "Elsewhere", "Elsewhere/2024", "Entrance", "Entrance/2024",
                           "Entrance/2024/03 - March", "Entrance/2024/03 - March/07 - Thursday", "Yard"}));
    EXPECT_FALSE(scan.truncated);
    EXPECT_EQ(scan.folders, 9);

    // An empty name is no folder (and never the working directory).
    EXPECT_TRUE(scanFolderTree(QString()).top.empty());
}

TEST(FolderTree, StopsAtItsLimits) {
    QTemporaryDir rootDir;
    const QString root = rootDir.path() + "/";
    for (int i = 0; i < 30; ++i) QDir().mkpath(root + QString("Many/%1").arg(i, 2, 10, QChar('0')));
    QDir().mkpath(root + "Deep/1/2/3/4/5/6");
    FolderScanLimits limits;
    limits.maxFolders = 10;
    FolderScan scan = scanFolderTree(root, limits);
    EXPECT_TRUE(scan.truncated);
    EXPECT_EQ(scan.folders, 10);
    limits = {};
    limits.maxDepth = 4;
    scan = scanFolderTree(root, limits);
    EXPECT_TRUE(scan.truncated);
    ASSERT_EQ(scan.top.size(), 2u);
    EXPECT_EQ(scan.top[0].name, "Deep");
    EXPECT_EQ(scan.top[0].children[0].children[0].children[0].name, "3");
    EXPECT_TRUE(scan.top[0].children[0].children[0].children[0].children.empty());
}

// Closing the window must never wait for a thumbnail whose file hangs (a hung network share).
TEST(ThumbnailLoaderTest, GoingAwayNeverWaitsForAFileInProgress) {
    QTemporaryDir dir;
    writeJpeg(dir.filePath("a.jpg"));
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, released = false, left = false;
    };
    auto gate = std::make_shared<Gate>();
    auto loader = std::make_unique<TThumbnailLoader>(
        128, playSymbol(), nullptr, [gate](const QString&, int, const QImage&, TPreviewFacts*) {
            std::unique_lock l(gate->m);
            gate->entered = true;
            gate->cv.notify_all();
            gate->cv.wait(l, [&] { return gate->released; });
            gate->left = true;
            gate->cv.notify_all();
            return QImage(8, 8, QImage::Format_RGB32);
        });
    QSignalSpy ready(loader.get(), &TThumbnailLoader::thumbnailReady);
    loader->load(dir.path() + "/", "Cam");
    {
        std::unique_lock l(gate->m);
        ASSERT_TRUE(gate->cv.wait_for(l, std::chrono::seconds(10), [&] { return gate->entered; }));
    }
    loader.reset();  // the file is still "being read"
    {
        std::unique_lock l(gate->m);
        gate->released = true;
        gate->cv.notify_all();
        ASSERT_TRUE(gate->cv.wait_for(l, std::chrono::seconds(10), [&] { return gate->left; }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 0) << "nothing is delivered to a loader that is gone";
}

// The browser window on a picture folder with two cameras.
class Browser : public ::testing::Test {
  protected:
    QTemporaryDir root;
    QString day;
    RecordingPrompts answers;
    std::unique_ptr<ScopedPrompts> scoped;

    void SetUp() override {
        setCurrentLanguage(lang_en);
        scoped = std::make_unique<ScopedPrompts>(answers);
        day = root.path() + "/Entrance/2024/03 - March/07 - Thursday/";
        QDir().mkpath(day);
        QDir().mkpath(root.path() + "/Yard/2024");
        QDir().mkpath(root.path() + "/Backdoor");
        writeTestRecording(day + "2024-03-07_14-05-09_Entrance.vvd", {.frames = 50});
        writeTestRecording(day + "2024-03-07_14-05-09_Entrance-2.vvd", {.frames = 20});
        writeJpeg(day + "2024-03-07_14-06-00_Entrance.jpg");
        writeJpeg(day + "Door.JPG");
        writeUndecodableRecording(day + "2024-03-07_15-00-00_Entrance.vvd");
    }

    // The player window on the picture folder, once its tree is there.
    std::unique_ptr<TplayerForm> openPlayer(const QString& folder = {}) {
        auto form = std::make_unique<TplayerForm>(folder.isEmpty() ? root.path() + "/" : folder);
        EXPECT_TRUE(waitUntil([&] { return !form->treePending(); }, 10000));
        return form;
    }

    QTreeWidgetItem* node(TplayerForm& form, const QStringList& path) {
        QTreeWidgetItem* item = nullptr;
        for (const QString& name : path) {
            QTreeWidgetItem* next = nullptr;
            const int n = item ? item->childCount() : form.DirTree->topLevelItemCount();
            for (int i = 0; i < n; ++i) {
                QTreeWidgetItem* c = item ? item->child(i) : form.DirTree->topLevelItem(i);
                if (c->text(0) == name) next = c;
            }
            if (!next) return nullptr;
            item = next;
        }
        return item;
    }

    QStringList shownFiles(TplayerForm& form) {
        QStringList out;
        for (int i = 0; i < form.FileList->count(); ++i)
            out << QFileInfo(TplayerForm::previewOf(form.FileList->item(i)).dir).fileName();
        return out;
    }

    void selectFolder(TplayerForm& form, const QStringList& path) {
        QTreeWidgetItem* n = node(form, path);
        ASSERT_NE(n, nullptr);
        form.DirTree->setCurrentItem(n);
        ASSERT_TRUE(waitUntil([&] { return !form.thumbnailsPending(); }, 10000));
    }

    void selectFile(TplayerForm& form, const QString& name) {
        for (int i = 0; i < form.FileList->count(); ++i)
            if (QFileInfo(TplayerForm::previewOf(form.FileList->item(i)).dir).fileName() == name) {
                form.FileList->item(i)->setSelected(true);
                return;
            }
        ADD_FAILURE() << "no thumbnail " << name.toStdString();
    }
};

TEST_F(Browser, TreeShowsCamerasWithTheirNameOnEveryNodeBelow) {
    auto player = openPlayer();
    TplayerForm& form = *player;
    ASSERT_EQ(form.DirTree->topLevelItemCount(), 3);
    EXPECT_EQ(form.DirTree->topLevelItem(0)->text(0), "Backdoor");
    EXPECT_EQ(form.DirTree->topLevelItem(1)->text(0), "Entrance");
    EXPECT_EQ(form.DirTree->topLevelItem(2)->text(0), "Yard");
    const QStringList path = {"Entrance", "2024", "03 - March", "07 - Thursday"};
    for (int depth = 1; depth <= path.size(); ++depth) {
        const TDirectory d = TplayerForm::directoryOf(node(form, path.mid(0, depth)));
        EXPECT_EQ(d.camName, "Entrance");
        EXPECT_EQ(d.dir, root.path() + "/" + path.mid(0, depth).join('/') + "/");
    }
    EXPECT_EQ(TplayerForm::directoryOf(node(form, {"Yard", "2024"})).camName, "Yard");
}

TEST_F(Browser, ThumbnailsInOrderWithoutTheFilesThatHaveNone) {
    auto player = openPlayer();
    TplayerForm& form = *player;
    selectFolder(form, {"Entrance", "2024", "03 - March", "07 - Thursday"});
    EXPECT_EQ(shownFiles(form),
              QStringList({"2024-03-07_14-05-09_Entrance.vvd", "2024-03-07_14-05-09_Entrance-2.vvd",
                           "2024-03-07_14-06-00_Entrance.jpg"}));
    const TPreviewItem p = TplayerForm::previewOf(form.FileList->item(0));
    EXPECT_TRUE(p.isVideo);
    EXPECT_EQ(p.camName, "Entrance");
    EXPECT_FALSE(TplayerForm::previewOf(form.FileList->item(2)).isVideo);
    // A 4:3 picture is 128 x 96 in the list: its name follows right below it.
    EXPECT_EQ(form.FileList->item(0)->icon().availableSizes(), QList<QSize>{QSize(128, 96)});
    // Another folder replaces the list.
    selectFolder(form, {"Yard"});
    EXPECT_TRUE(shownFiles(form).isEmpty());
}

TEST_F(Browser, SelectingFilesOpensClosesAndShows) {
    auto player = openPlayer();
    TplayerForm& form = *player;
    form.show();
    selectFolder(form, {"Entrance", "2024", "03 - March", "07 - Thursday"});
    TVideoViewerFrame& viewer = *form.VideoViewerFrame1;
    selectFile(form, "2024-03-07_14-05-09_Entrance.vvd");
    ASSERT_TRUE(viewer.isOpen());
    EXPECT_EQ(viewer.cameraName, "Entrance");
    EXPECT_EQ(viewer.FrameLabel->text(), "1 / 50");
    // Playing, then a picture is selected: the recording is stopped and closed first.
    viewer.StartButton->click();
    ASSERT_FALSE(viewer.player()->isHalted());
    selectFile(form, "2024-03-07_14-06-00_Entrance.jpg");
    EXPECT_FALSE(viewer.isOpen());
    EXPECT_FALSE(viewer.StartButton->isEnabled());
    EXPECT_TRUE(viewer.Image1->hasPicture());
    EXPECT_EQ(viewer.FrameLabel->text(), "");
    // Entering the tree clears the picture and the selection.
    selectFile(form, "2024-03-07_14-05-09_Entrance-2.vvd");
    ASSERT_TRUE(viewer.isOpen());
    QFocusEvent enter(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(form.DirTree, &enter);
    EXPECT_FALSE(viewer.isOpen());
    EXPECT_TRUE(viewer.cameraName.isEmpty());
    EXPECT_TRUE(form.FileList->selectedItems().isEmpty());
    EXPECT_TRUE(answers.messages.isEmpty());
}

TEST_F(Browser, ARecordingOpenedFromOutsideShowsWithItsFolderAndThumbnail) {
    // Asked for before the folder tree is read (the call history opens the player at a call).
    auto form = std::make_unique<TplayerForm>(root.path() + "/");
    const QString file = day + "2024-03-07_14-05-09_Entrance-2.vvd";
    EXPECT_TRUE(form->openRecording(file));
    TVideoViewerFrame& viewer = *form->VideoViewerFrame1;
    ASSERT_TRUE(waitUntil([&] { return viewer.isOpen(); }, 10000));
    EXPECT_EQ(viewer.FrameLabel->text(), "1 / 20") << "at its start";
    EXPECT_EQ(viewer.cameraName, "Entrance");
    EXPECT_EQ(TplayerForm::directoryOf(form->DirTree->currentItem()).dir, day);
    ASSERT_TRUE(waitUntil([&] { return !form->thumbnailsPending(); }, 10000));
    ASSERT_NE(form->FileList->currentItem(), nullptr);
    EXPECT_EQ(TplayerForm::previewOf(form->FileList->currentItem()).dir, file);
    EXPECT_TRUE(viewer.isOpen()) << "marking its thumbnail does not open it again";
    EXPECT_TRUE(answers.messages.isEmpty());
}

TEST_F(Browser, ARecordingDamagedAfterItsThumbnailGivesAnErrorBox) {
    auto player = openPlayer();
    TplayerForm& form = *player;
    selectFolder(form, {"Entrance", "2024", "03 - March", "07 - Thursday"});
    ASSERT_TRUE(writeFileBytes(day + "2024-03-07_14-05-09_Entrance-2.vvd", "overwritten"));
    selectFile(form, "2024-03-07_14-05-09_Entrance-2.vvd");
    EXPECT_FALSE(form.VideoViewerFrame1->isOpen());
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(answers.messages[0].kind, Prompts::Kind::Critical);
    EXPECT_TRUE(answers.messages[0].text.contains("Wrong FileFormat"));
}

TEST_F(Browser, ClosingWhilePlayingEndsPlayback) {
    auto form = openPlayer();
    form->show();
    selectFolder(*form, {"Entrance", "2024", "03 - March", "07 - Thursday"});
    selectFile(*form, "2024-03-07_14-05-09_Entrance.vvd");
    form->VideoViewerFrame1->StartButton->click();
    QPointer<TPlayerThread> player = form->VideoViewerFrame1->player();
    form->close();
    EXPECT_FALSE(form->VideoViewerFrame1->isOpen());
    EXPECT_TRUE(player.isNull());
    form.reset();
}

TEST_F(Browser, SplittersRefuseColumnsUnderTwentyPixels) {
    auto player = openPlayer();
    TplayerForm& form = *player;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QSplitter* s = form.splitter();
    for (int handle : {1, 2}) {
        QSplitterHandle* h = s->handle(handle);
        const QPoint start = h->rect().center();
        QTest::mousePress(h, Qt::LeftButton, {}, start);
        // Drag far to the left, past the column's left edge.
        QTest::mouseMove(h, start - QPoint(1000, 0));
        QTest::mouseRelease(h, Qt::LeftButton, {}, start - QPoint(1000, 0));
        for (int w : s->sizes()) EXPECT_GE(w, TplayerForm::kMinColumnWidth) << "handle " << handle;
    }
    EXPECT_EQ(s->sizes()[0], TplayerForm::kMinColumnWidth);
}

// A day folder with FIFOs, links to devices and a link to "/" beside the camera folders: the window
// opens, shows the tree and the day's real files, and closes, without ever waiting for them.
TEST_F(Browser, HostileEntriesNeitherFreezeNorFillTheWindow) {
    makeHostileFiles(day);
    ASSERT_TRUE(QFile::link("/", root.path() + "/Entrance/root"));
    ASSERT_TRUE(QFile::link(root.path(), root.path() + "/Yard/2024/up"));
    auto player = openPlayer();
    TplayerForm& form = *player;
    EXPECT_EQ(form.DirTree->topLevelItemCount(), 3);
    EXPECT_EQ(node(form, {"Entrance", "root"}), nullptr);
    EXPECT_EQ(node(form, {"Yard", "2024", "up"}), nullptr);
    selectFolder(form, {"Entrance", "2024", "03 - March", "07 - Thursday"});
    EXPECT_EQ(shownFiles(form),
              QStringList({"2024-03-07_14-05-09_Entrance.vvd", "2024-03-07_14-05-09_Entrance-2.vvd",
                           "2024-03-07_14-06-00_Entrance.jpg"}));
    EXPECT_FALSE(form.treeNote->isVisibleTo(&form));
    player.reset();
}

// A fresh installation has no picture folder: the window says so, reads nothing (certainly not the
// working directory) and offers to choose one, which the owner is told about.
TEST_F(Browser, WithoutAPictureFolderItSaysSoAndOffersToChooseOne) {
    TplayerForm form(QString{});
    form.show();
    EXPECT_FALSE(form.treePending());
    EXPECT_EQ(form.DirTree->topLevelItemCount(), 0);
    EXPECT_TRUE(form.noFolderLabel->isVisible());
    EXPECT_EQ(form.noFolderLabel->text(), msg(txt::PlayerNoPictureFolder));
    ASSERT_TRUE(form.chooseFolderButton->isVisible());
    QSignalSpy chosen(&form, &TplayerForm::pictureRootChosen);
    answers.folderAnswer = root.path();
    form.chooseFolderButton->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), root.path() + "/");
    ASSERT_TRUE(waitUntil([&] { return !form.treePending(); }, 10000));
    EXPECT_EQ(form.DirTree->topLevelItemCount(), 3);
    EXPECT_FALSE(form.noFolderLabel->isVisible());
    EXPECT_FALSE(form.chooseFolderButton->isVisible());
}

// Each recording tells its start time and its length; pictures their name.
TEST_F(Browser, RecordingsShowTheirStartAndLength) {
    auto player = openPlayer();
    selectFolder(*player, {"Entrance", "2024", "03 - March", "07 - Thursday"});
    const QLocale locale = languageLocale();
    // 50 frames 200 ms apart: 9.8 s.
    const QString start =
        timeText(vvd::timeStampFromDateTime(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9))), locale);
    EXPECT_EQ(player->FileList->item(0)->text(),
              "2024-03-07_14-05-09_Entrance.vvd\n" + msg(txt::PlayerStartAndLength).arg(start, "0:09"));
    EXPECT_EQ(player->FileList->item(2)->text(), "2024-03-07_14-06-00_Entrance.jpg");
    // A screen reader reads the name, and the start and length as the description.
    EXPECT_EQ(player->FileList->item(0)->data(Qt::AccessibleTextRole).toString(),
              "2024-03-07_14-05-09_Entrance.vvd");
    EXPECT_EQ(player->FileList->item(0)->data(Qt::AccessibleDescriptionRole).toString(),
              msg(txt::PlayerStartAndLength).arg(start, "0:09"));
}

// Cancelling a video export keeps the recording open where it was, selected in the list, whatever
// control the keyboard was on.
TEST_F(Browser, CancellingAnExportKeepsTheRecordingOpenWhereItWas) {
    writeTestRecording(day + "2024-03-07_16-00-00_Entrance.vvd",
                       {.frames = 400, .size = {320, 240}, .stepMs = 40, .distinct = 20});
    auto player = openPlayer();
    TplayerForm& form = *player;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    selectFolder(form, {"Entrance", "2024", "03 - March", "07 - Thursday"});
    selectFile(form, "2024-03-07_16-00-00_Entrance.vvd");
    TVideoViewerFrame& viewer = *form.VideoViewerFrame1;
    ASSERT_TRUE(viewer.isOpen());
    viewer.TrackBar1->setValue(120);
    viewer.StartButton->click();  // playing when the export starts
    answers.saveAnswer = root.path() + "/cancelled.avi";
    onModal<TvideoCodecChoose>([&](TvideoCodecChoose* d) {
        d->ComboBox1->setCurrentIndex(d->ComboBox1->findText("FFmpeg video codec #1"));
        d->accept();
    });
    QSignalSpy finished(&viewer, &TVideoViewerFrame::exportFinished);
    viewer.ExportVideoButtonClick();
    ASSERT_TRUE(viewer.isExporting());
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    viewer.CancelBtn->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(viewer.CancelBtn->hasFocus());
    QTest::keyClick(viewer.CancelBtn, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(finished[0][0].value<TExportResult>().cancelled);
    EXPECT_TRUE(viewer.isOpen());
    // Where it was: paused at the frame playback had reached, not back at the start.
    EXPECT_GE(viewer.shownFrame(), 120);
    EXPECT_EQ(viewer.TrackBar1->value(), viewer.shownFrame());
    EXPECT_TRUE(viewer.Image1->hasPicture());
    ASSERT_EQ(form.FileList->selectedItems().size(), 1);
    EXPECT_EQ(QFileInfo(TplayerForm::previewOf(form.FileList->selectedItems()[0]).dir).fileName(),
              "2024-03-07_16-00-00_Entrance.vvd");
    EXPECT_FALSE(form.DirTree->hasFocus());
    const auto result = finished[0][0].value<TExportResult>();
    EXPECT_EQ(viewer.NoticeLabel->text(), result.kept ? msg(txt::PlayerExportCancelledKept)
                                                            .arg(root.path() + "/cancelled.avi",
                                                                 QString::number(result.framesWritten), "400")
                                                      : msg(txt::PlayerExportCancelledNothing));
    EXPECT_TRUE(answers.messages.isEmpty());
}

// Every label and button of the window has an access key of its own, in each of the four languages, and
// a language change relabels the open window.
TEST_F(Browser, AccessKeysAreUniqueInEveryLanguage) {
    auto player = openPlayer();
    TplayerForm& form = *player;
    for (TSprachenTyp lang : {lang_de, lang_en, lang_fr, lang_nl}) {
        setCurrentLanguage(lang);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&form, &change);
        EXPECT_EQ(form.windowTitle(), msg(txt::RecordingsTitle));
        // The tree's hidden header is read with its folders by a screen reader: the column's name, not "1".
        EXPECT_EQ(form.DirTree->headerItem()->text(0), msg(txt::Cameras));
        QMap<QChar, QString> keys;
        const auto take = [&](const QString& owner, QChar key) {
            EXPECT_FALSE(key.isNull())
                << owner.toStdString() << " has no access key in language " << int(lang);
            if (key.isNull()) return;
            EXPECT_FALSE(keys.contains(key))
                << owner.toStdString() << " and " << keys.value(key).toStdString() << " share Alt+"
                << QString(key).toStdString();
            keys.insert(key, owner);
        };
        for (QLabel* l : {form.Label1, form.Label2}) take(l->objectName(), accessKeyOf(l->text()));
        TVideoViewerFrame& v = *form.VideoViewerFrame1;
        for (QAbstractButton* b :
             std::initializer_list<QAbstractButton*>{form.chooseFolderButton, v.ExportVideoButton,
                                                     v.ExportFrameButton, v.OpenFolderButton, v.CancelBtn})
            take(b->objectName(), accessKeyOf(b->text()));
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{v.StartButton, v.StopButton}) {
            const QString shortcut = b->shortcut().toString();
            EXPECT_TRUE(shortcut.startsWith("Alt+")) << b->objectName().toStdString();
            take(b->objectName(), shortcut.mid(4).toLower().front());
        }
    }
    setCurrentLanguage(lang_en);
}

}  // namespace
