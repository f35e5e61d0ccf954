// The viewer: labels and slider of an open recording, the slider while paused and while playing, the
// end of a recording, the exported frame (its name, its stamp, its size) and the video export driven
// through the codec dialog, including closing the viewer while an export runs.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "PlayerTestSupport.h"
#include "RecordingPrompts.h"
#include "l10n/Language.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "player/PictureView.h"
#include "player/VideoViewer.h"
#include "player/export/FrameStamp.h"
#include "player/videoCodecWaehler.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"
#include "ui/AccessKeys.h"

using namespace portvue;
using namespace portvue::player;
using namespace portvue::test;

namespace {

class Viewer : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString rec;
    RecordingPrompts answers;
    std::unique_ptr<ScopedPrompts> scoped;
    std::unique_ptr<TVideoViewerFrame> viewer;

    void SetUp() override {
        setCurrentLanguage(lang_en);
        scoped = std::make_unique<ScopedPrompts>(answers);
        rec = dir.filePath("2024-03-07_14-05-09_Entrance.vvd");
        writeTestRecording(rec, {.frames = 250, .size = {160, 120}, .stepMs = 200});
        viewer = std::make_unique<TVideoViewerFrame>();
        viewer->resize(600, 500);
        viewer->show();
        QString error;
        ASSERT_TRUE(viewer->openVideo(rec, &error)) << error.toStdString();
        viewer->cameraName = "Entrance";
    }
    void TearDown() override { viewer.reset(); }

    QString frameLabel() const { return viewer->FrameLabel->text(); }
};

TEST_F(Viewer, OpenShowsTheFirstFrameWithTimesAndSlider) {
    EXPECT_EQ(frameLabel(), "1 / 250");
    EXPECT_EQ(viewer->TrackBar1->maximum(), 249);
    EXPECT_EQ(viewer->TrackBar1->tickInterval(), 13);  // rnd(250 / 20)
    EXPECT_EQ(viewer->StartTimeLabel->text(),
              dateTimeText(vvd::timeStampFromDateTime(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9))),
                           languageLocale()));
    EXPECT_FALSE(viewer->EndTimeLabel->text().isEmpty());
    EXPECT_TRUE(viewer->Image1->hasPicture());
    EXPECT_TRUE(viewer->StartButton->isEnabled());
    for (QToolButton* b : viewer->speedButtons) EXPECT_TRUE(b->isEnabled());
    viewer->closeVideo();
    EXPECT_EQ(frameLabel(), "");
    EXPECT_EQ(viewer->StartTimeLabel->text(), "");
    EXPECT_FALSE(viewer->TrackBar1->isEnabled());
    EXPECT_FALSE(viewer->ExportVideoButton->isEnabled());
    EXPECT_EQ(viewer->TrackBar1->value(), 0);
}

TEST_F(Viewer, DecodesAtTheSizeItShows) {
    // 160 x 120 shown in a picture area narrower than 80 pixels decodes at half size or less.
    viewer->resize(70, 400);
    viewer->TrackBar1->setValue(3);
    EXPECT_LE(viewer->Image1->picture().width(), 80);
    viewer->resize(600, 500);
    viewer->TrackBar1->setValue(4);
    EXPECT_EQ(viewer->Image1->picture().size(), QSize(160, 120));
}

TEST_F(Viewer, SliderWhilePausedShowsTheFrameUnderIt) {
    viewer->TrackBar1->setValue(100);
    EXPECT_EQ(frameLabel(), "101 / 250");
    EXPECT_EQ(viewer->shownFrame(), 100);
    EXPECT_TRUE(viewer->player()->isHalted());
}

TEST_F(Viewer, SliderPressedWhilePlayingPausesAndReleaseResumes) {
    viewer->StartButton->click();
    ASSERT_FALSE(viewer->player()->isHalted());
    emit viewer->TrackBar1->sliderPressed();
    EXPECT_TRUE(viewer->player()->isHalted());
    viewer->TrackBar1->setValue(120);
    EXPECT_EQ(frameLabel(), "121 / 250");
    emit viewer->TrackBar1->sliderReleased();
    EXPECT_FALSE(viewer->player()->isHalted());
    // Pressed while paused, released: stays paused.
    viewer->StopButton->click();
    emit viewer->TrackBar1->sliderPressed();
    emit viewer->TrackBar1->sliderReleased();
    EXPECT_TRUE(viewer->player()->isHalted());
    EXPECT_FALSE(viewer->StartButton->isChecked());
}

TEST_F(Viewer, SliderAtItsLastPositionWhilePlayingPausesWithoutJumping) {
    viewer->TrackBar1->setValue(10);
    viewer->StartButton->click();
    viewer->TrackBar1->setValue(249);
    EXPECT_TRUE(viewer->player()->isHalted());
    EXPECT_FALSE(viewer->StartButton->isChecked());
    QCoreApplication::processEvents();
    EXPECT_NE(viewer->shownFrame(), 249);
}

TEST_F(Viewer, EndOfRecordingPausesOnTheFirstFrame) {
    viewer->speedButtons[6]->click();  // x 8
    viewer->TrackBar1->setValue(240);
    viewer->StartButton->click();
    ASSERT_TRUE(waitUntil([&] { return viewer->player()->isHalted() && frameLabel() == "1 / 250"; }, 10000))
        << frameLabel().toStdString();
    EXPECT_FALSE(viewer->StartButton->isChecked());
    EXPECT_EQ(viewer->TrackBar1->value(), 0);
    EXPECT_EQ(viewer->player()->multiplier(), (TBruch{8, 1}));
}

TEST_F(Viewer, ExportedFrameCarriesTheShownFramesTimeInNameAndStamp) {
    viewer->TrackBar1->setValue(5);  // 1 s after the start: 14:05:10
    const QString out = dir.filePath("frame.jpg");
    answers.saveAnswer = out;
    viewer->ExportFrameButtonClick();
    ASSERT_EQ(answers.suggested.size(), 1);
    EXPECT_TRUE(answers.suggested[0].endsWith("/2024-03-07_14-05-10_ Entrance.jpg"))
        << answers.suggested[0].toStdString();
    EXPECT_EQ(answers.filters[0], "Picture files (*.jpg)");
    video::JpegDecoder decoder;
    const QImage saved = decoder.decode(readFileBytes(out));
    ASSERT_EQ(saved.size(), QSize(160, 120)) << "saved at the recording's size, not the shown one";
    const QImage plain = numberedPicture(5, {160, 120});
    // The stamp's light box starts at (5, 5); outside it the frame is unchanged.
    EXPECT_GT(qGray(saved.pixel(6, 6)), 200);
    EXPECT_LT(qGray(plain.pixel(6, 6)), 180);
    EXPECT_LT(std::abs(qGray(saved.pixel(150, 110)) - qGray(plain.pixel(150, 110))), 24);
    EXPECT_TRUE(answers.messages.isEmpty());
}

TEST_F(Viewer, FrameExportWhilePlayingPausesAndCancelWritesNothing) {
    viewer->StartButton->click();
    viewer->ExportFrameButtonClick();  // the chooser is cancelled
    EXPECT_TRUE(viewer->player()->isHalted());
    EXPECT_FALSE(viewer->StartButton->isChecked());
    EXPECT_EQ(QDir(dir.path()).entryList({"*.jpg"}, QDir::Files).size(), 0);
}

TEST_F(Viewer, VideoExportThroughTheCodecDialog) {
    const QString out = dir.filePath("video.avi");
    answers.saveAnswer = out;
    QStringList offered;
    onModal<TvideoCodecChoose>([&](TvideoCodecChoose* d) {
        for (int i = 0; i < d->ComboBox1->count(); ++i) offered << d->ComboBox1->itemText(i);
        EXPECT_EQ(d->ComboBox1->currentIndex(), 0);
        EXPECT_EQ(d->windowTitle(), "Choose Video-codec");
        // The question leads to the list; it and the buttons have access keys of their own.
        const QChar keys[] = {accessKeyOf(d->adminpass->text()), accessKeyOf(d->okButton()->text()),
                              accessKeyOf(d->cancelButton()->text())};
        for (QChar k : keys) EXPECT_FALSE(k.isNull());
        EXPECT_TRUE(keys[0] != keys[1] && keys[0] != keys[2] && keys[1] != keys[2]);
        d->ComboBox1->setCurrentIndex(d->ComboBox1->findText("MPEG-4 part 2"));
        d->accept();
    });
    QSignalSpy finished(viewer.get(), &TVideoViewerFrame::exportFinished);
    viewer->StartButton->click();
    viewer->ExportVideoButtonClick();
    ASSERT_GE(offered.size(), 4);
    EXPECT_EQ(offered[0], "MJPEG (Motion JPEG)");
    EXPECT_TRUE(offered.contains("FFmpeg video codec #1"));
    EXPECT_TRUE(offered.contains("Huffyuv / HuffYUV"));
    // The export stops playback (back to frame 0), proposes the recording's start and shows progress.
    EXPECT_TRUE(viewer->player()->isHalted());
    ASSERT_EQ(answers.suggested.size(), 1);
    EXPECT_TRUE(answers.suggested[0].endsWith("/2024-03-07_14-05-09_ Entrance.avi"));
    EXPECT_EQ(answers.filters[0], "Video files (*.avi)");
    EXPECT_TRUE(viewer->ProgressBar1->isVisible());
    EXPECT_TRUE(viewer->CancelBtn->isVisible());
    EXPECT_FALSE(viewer->ExportVideoButton->isEnabled()) << "no second export of the same viewer";
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 60000));
    const auto result = finished[0][0].value<TExportResult>();
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.framesWritten, 250);
    EXPECT_FALSE(viewer->ProgressBar1->isVisible());
    EXPECT_TRUE(viewer->ExportVideoButton->isEnabled());
    EXPECT_TRUE(answers.messages.isEmpty());
    EXPECT_GT(QFileInfo(out).size(), 0);
}

TEST_F(Viewer, CodecDialogCancelledExportsNothing) {
    onModal<TvideoCodecChoose>([&](TvideoCodecChoose* d) { d->reject(); });
    viewer->ExportVideoButtonClick();
    EXPECT_TRUE(answers.suggested.isEmpty());
    EXPECT_FALSE(viewer->isExporting());
}

TEST_F(Viewer, ClosingDuringAnExportEndsItWithAFinishedFile) {
    const QString out = dir.filePath("closing.avi");
    answers.saveAnswer = out;
    onModal<TvideoCodecChoose>([&](TvideoCodecChoose* d) { d->accept(); });
    QSignalSpy finished(viewer.get(), &TVideoViewerFrame::exportFinished);
    viewer->ExportVideoButtonClick();
    ASSERT_TRUE(viewer->isExporting());
    viewer->closeVideo();
    EXPECT_FALSE(viewer->isExporting());
    ASSERT_EQ(finished.count(), 1);
    const auto result = finished[0][0].value<TExportResult>();
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_LE(result.framesWritten, 250);
    EXPECT_TRUE(answers.messages.isEmpty()) << "closing is no error";
    // Either the file ends properly (its index names the frames it holds) or there is none at all.
    if (result.kept) {
        QByteArray avi = readFileBytes(out);
        EXPECT_TRUE(avi.startsWith("RIFF"));
        EXPECT_TRUE(avi.contains("idx1"));
    } else {
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("closing").size(),
              result.kept ? 1 : 0)
        << "no temporary file is left";
}

}  // namespace

namespace {

TEST_F(Viewer, KeyboardGoesThroughTheControlsInReadingOrder) {
    QStringList order;
    QWidget* w = viewer->ExportVideoButton;
    for (int i = 0; i < 13; ++i) {
        order << w->objectName();
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(viewer.get()) || !w->isEnabled());
    }
    // Top to bottom as they are laid out: the exports, start and stop, the speeds, the position bar.
    EXPECT_EQ(order, QStringList({"ExportVideoButton", "ExportFrameButton", "StartButton", "StopButton",
                                  "eighth", "quarter", "half", "full", "twice", "four", "eight", "TrackBar1",
                                  "ExportVideoButton"}));
}

// A recording whose stamps are broken: the labels say there is no valid time, and the exports are
// proposed under the recording's own name instead of a name made of a broken date.
TEST_F(Viewer, BrokenStampsGiveSaneLabelsAndNames) {
    const QString broken = dir.filePath("2024-03-07_14-05-09_Yard.vvd");
    writeTestRecording(broken, {.frames = 5, .size = {64, 48}});
    rewriteStamps(broken, [](int) { return TTimeStamp{-1, 0}; });
    ASSERT_TRUE(viewer->openVideo(broken));
    viewer->cameraName = "Yard";
    for (QLabel* l : {viewer->StartTimeLabel, viewer->EndTimeLabel, viewer->TimeLabel})
        EXPECT_EQ(l->text(), msg(txt::PlayerNoValidTime)) << l->objectName().toStdString();
    viewer->ExportFrameButtonClick();
    ASSERT_EQ(answers.suggested.size(), 1);
    EXPECT_EQ(QFileInfo(answers.suggested[0]).fileName(), "2024-03-07_14-05-09_Yard.jpg");
    EXPECT_EQ(proposedExportName(TTimeStamp{-1, 0}, "Yard"), "Yard");
    EXPECT_EQ(proposedExportName(TTimeStamp{0, 9999999}, "Yard", "fallback"), "fallback")
        << "year beyond 9999";
}

// Saving an export over the recording it is made from (or a link to it) is refused with a message;
// the recording stays as it was.
TEST_F(Viewer, AnExportOverTheRecordingIsRefused) {
    const QByteArray before = readFileBytes(rec);
    ASSERT_TRUE(QFile::link(rec, dir.filePath("link.jpg")));
    answers.saveAnswer = dir.filePath("link.jpg");
    viewer->ExportFrameButtonClick();
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages[0].text.startsWith(msg(txt::PlayerExportOverRecording).section('\n', 0, 0)));
    onModal<TvideoCodecChoose>([&](TvideoCodecChoose* d) { d->accept(); });
    answers.saveAnswer = rec;
    viewer->ExportVideoButtonClick();
    EXPECT_FALSE(viewer->isExporting());
    EXPECT_EQ(answers.messages.size(), 2);
    EXPECT_EQ(readFileBytes(rec), before);
    EXPECT_TRUE(viewer->isOpen());
}

// After an export the viewer says where the file went and shows its folder on request; the save
// choosers start in the picture folder.
TEST_F(Viewer, ExportsSayWhereTheirFileWent) {
    QTemporaryDir pictures;
    viewer->setPictureRoot(pictures.path() + "/");
    EXPECT_FALSE(viewer->NoticeBar->isVisible());
    answers.saveAnswer = dir.filePath("frame.jpg");
    viewer->ExportFrameButtonClick();
    EXPECT_EQ(answers.suggested.value(0), pictures.path() + "/2024-03-07_14-05-09_ Entrance.jpg");
    ASSERT_TRUE(viewer->NoticeBar->isVisible());
    EXPECT_EQ(viewer->NoticeLabel->text(), msg(txt::PictureSaved).arg(dir.filePath("frame.jpg")));
    viewer->OpenFolderButton->click();
    EXPECT_EQ(answers.openedFolders, QStringList{QFileInfo(dir.path()).absoluteFilePath()});
    // The picture moved down for the notice and stays clear of it.
    EXPECT_FALSE(viewer->NoticeBar->geometry().intersects(viewer->Image1->geometry()));

    const QString out = dir.filePath("video.avi");
    answers.saveAnswer = out;
    onModal<TvideoCodecChoose>([&](TvideoCodecChoose* d) { d->accept(); });
    QSignalSpy finished(viewer.get(), &TVideoViewerFrame::exportFinished);
    viewer->ExportVideoButtonClick();
    EXPECT_EQ(QFileInfo(answers.suggested.value(1)).absolutePath(), QFileInfo(dir.path()).absoluteFilePath())
        << "the next chooser starts where the last file went";
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 60000));
    EXPECT_EQ(viewer->NoticeLabel->text(), msg(txt::PlayerVideoSaved).arg(out, "250"));
    EXPECT_TRUE(viewer->OpenFolderButton->isVisible());
    EXPECT_TRUE(answers.messages.isEmpty());
}

// A click on the position bar goes to the frame under the pointer, not one page towards it.
TEST_F(Viewer, AClickOnThePositionBarGoesToTheClickedFrame) {
    QSlider* bar = viewer->TrackBar1;
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->value();
    const QRect groove =
        bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar);
    const QPoint at(groove.left() + groove.width() * 3 / 4, groove.center().y());
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    EXPECT_NEAR(bar->value(), 187, 8);
    EXPECT_EQ(viewer->shownFrame(), bar->value());
    EXPECT_TRUE(viewer->player()->isHalted());
}

// Space plays and pauses, the arrow keys step one frame (pausing), Home and End go to the first and
// the last frame.
TEST_F(Viewer, TheKeyboardPlaysStepsAndJumps) {
    QSlider* bar = viewer->TrackBar1;
    viewer->activateWindow();
    bar->setFocus();
    bar->setValue(10);
    QTest::keyClick(bar, Qt::Key_Space);
    EXPECT_FALSE(viewer->player()->isHalted());
    EXPECT_TRUE(viewer->StartButton->isChecked());
    QTest::keyClick(bar, Qt::Key_Space);
    EXPECT_TRUE(viewer->player()->isHalted());
    viewer->StartButton->click();
    const int at = bar->value();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_TRUE(viewer->player()->isHalted()) << "stepping pauses";
    EXPECT_FALSE(viewer->StartButton->isChecked());
    EXPECT_EQ(bar->value(), at + 1);
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(frameLabel(), "250 / 250") << "the last frame is shown";
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_EQ(frameLabel(), "1 / 250");
    // The picture takes the keys too.
    viewer->Image1->setFocus();
    QTest::keyClick(viewer->Image1, Qt::Key_Right);
    EXPECT_EQ(frameLabel(), "2 / 250");
}

// What a screen reader gets: the value labels read as their values, and the Toggle action of the Play
// and speed buttons does what a click does.
TEST_F(Viewer, ScreenReadersReadTheValuesAndTheirToggleActs) {
    for (QLabel* l : {viewer->FrameLabel, viewer->StartTimeLabel, viewer->EndTimeLabel, viewer->TimeLabel}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(l);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), l->text()) << l->objectName().toStdString();
        EXPECT_FALSE(a->text(QAccessible::Description).isEmpty());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(viewer->StartTimeLabel)->text(QAccessible::Description),
              msg(txt::PlayerStartTime));
    const auto toggle = [](QWidget* w) {
        QAccessibleActionInterface* action = QAccessible::queryAccessibleInterface(w)->actionInterface();
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        action->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle(viewer->StartButton);
    EXPECT_FALSE(viewer->player()->isHalted());
    toggle(viewer->StartButton);
    EXPECT_TRUE(viewer->player()->isHalted());
    toggle(viewer->speedButtons[6]);
    EXPECT_EQ(viewer->player()->multiplier(), (TBruch{8, 1}));
    EXPECT_TRUE(viewer->speedButtons[6]->isChecked());
    // Toggling the chosen speed again leaves it chosen.
    toggle(viewer->speedButtons[6]);
    EXPECT_TRUE(viewer->speedButtons[6]->isChecked());
    EXPECT_EQ(viewer->player()->multiplier(), (TBruch{8, 1}));
}

// Dates follow the program's language, not the machine's.
TEST_F(Viewer, DatesFollowTheProgramsLanguage) {
    const TTimeStamp start = vvd::timeStampFromDateTime(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
    for (TSprachenTyp lang : {lang_de, lang_en, lang_fr, lang_nl}) {
        setCurrentLanguage(lang);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(viewer.get(), &change);
        EXPECT_EQ(viewer->StartTimeLabel->text(), dateTimeText(start, languageLocale(lang))) << int(lang);
        EXPECT_EQ(viewer->ExportVideoButton->text().remove('&'), msg(txt::ExportVideo)) << int(lang);
    }
    setCurrentLanguage(lang_nl);
    EXPECT_FALSE(viewer->StartTimeLabel->text().contains("Mar"))
        << viewer->StartTimeLabel->text().toStdString();
    setCurrentLanguage(lang_en);
}

}  // namespace
