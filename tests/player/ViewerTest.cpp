// The viewer: labels and slider of an open recording, the slider while paused and while playing, the
// end of a recording, the exported frame (its name, its stamp, its size) and the video export driven
// through the codec dialog, including closing the viewer while an export runs.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include "PlayerTestSupport.h"
#include "RecordingPrompts.h"
#include "l10n/Language.h"
#include "player/PictureView.h"
#include "player/VideoViewer.h"
#include "player/export/FrameStamp.h"
#include "player/videoCodecWaehler.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"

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
              dateTimeText(vvd::timeStampFromDateTime(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)))));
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
    // The file ends properly: its index names the frames it holds.
    QByteArray avi = readFileBytes(out);
    EXPECT_TRUE(avi.startsWith("RIFF"));
    EXPECT_TRUE(avi.contains("idx1"));
}

}  // namespace

namespace {

TEST_F(Viewer, KeyboardGoesThroughTheControlsInReadingOrder) {
    QStringList order;
    QWidget* w = viewer->TrackBar1;
    for (int i = 0; i < 13; ++i) {
        order << w->objectName();
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(viewer.get()) || !w->isEnabled());
    }
    EXPECT_EQ(order,
              QStringList({"TrackBar1", "StartButton", "StopButton", "eighth", "quarter", "half", "full",
                           "twice", "four", "eight", "ExportVideoButton", "ExportFrameButton", "TrackBar1"}));
}

}  // namespace
