// The recording browser: which files get thumbnails and in which order, damaged and unfinished files,
// the folder tree with its camera names, selection and closing rules, and the splitters.

#include <gtest/gtest.h>

#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "PlayerTestSupport.h"
#include "RecordingPrompts.h"
#include "l10n/Language.h"
#include "player/PictureView.h"
#include "player/Thumbnails.h"
#include "player/VideoViewer.h"
#include "player/videoPlayerForm.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"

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
        for (int i = 0; i < form.FileList->count(); ++i) out << form.FileList->item(i)->text();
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
            if (form.FileList->item(i)->text() == name) {
                form.FileList->item(i)->setSelected(true);
                return;
            }
        ADD_FAILURE() << "no thumbnail " << name.toStdString();
    }
};

TEST_F(Browser, TreeShowsCamerasWithTheirNameOnEveryNodeBelow) {
    TplayerForm form(root.path() + "/");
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
    TplayerForm form(root.path() + "/");
    selectFolder(form, {"Entrance", "2024", "03 - March", "07 - Thursday"});
    EXPECT_EQ(shownFiles(form),
              QStringList({"2024-03-07_14-05-09_Entrance.vvd", "2024-03-07_14-05-09_Entrance-2.vvd",
                           "2024-03-07_14-06-00_Entrance.jpg"}));
    const TPreviewItem p = TplayerForm::previewOf(form.FileList->item(0));
    EXPECT_TRUE(p.isVideo);
    EXPECT_EQ(p.camName, "Entrance");
    EXPECT_FALSE(TplayerForm::previewOf(form.FileList->item(2)).isVideo);
    // Another folder replaces the list.
    selectFolder(form, {"Yard"});
    EXPECT_TRUE(shownFiles(form).isEmpty());
}

TEST_F(Browser, SelectingFilesOpensClosesAndShows) {
    TplayerForm form(root.path() + "/");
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

TEST_F(Browser, ARecordingDamagedAfterItsThumbnailGivesAnErrorBox) {
    TplayerForm form(root.path() + "/");
    selectFolder(form, {"Entrance", "2024", "03 - March", "07 - Thursday"});
    ASSERT_TRUE(writeFileBytes(day + "2024-03-07_14-05-09_Entrance-2.vvd", "overwritten"));
    selectFile(form, "2024-03-07_14-05-09_Entrance-2.vvd");
    EXPECT_FALSE(form.VideoViewerFrame1->isOpen());
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(answers.messages[0].kind, Prompts::Kind::Critical);
    EXPECT_TRUE(answers.messages[0].text.contains("Wrong FileFormat"));
}

TEST_F(Browser, ClosingWhilePlayingEndsPlayback) {
    auto form = std::make_unique<TplayerForm>(root.path() + "/");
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
    TplayerForm form(root.path() + "/");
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

}  // namespace
