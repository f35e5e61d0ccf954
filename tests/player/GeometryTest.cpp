// Where the player puts things: letterboxing, thumbnails, the viewer's controls and the export
// progress, as tables of sizes.

#include <gtest/gtest.h>

#include "player/PlayerGeometry.h"

using namespace portvue::player;

namespace {

TEST(PlayerGeometry, Letterbox) {
    const struct {
        QSize area, picture;
        QRect expected;
    } cases[] = {
        {{400, 300}, {640, 480}, {0, 0, 400, 300}},    // same proportions
        {{400, 300}, {1280, 720}, {0, 38, 400, 225}},  // wider: full width, centred vertically
        {{400, 300}, {480, 640}, {88, 0, 225, 300}},   // taller: full height, centred across
        {{401, 300}, {400, 300}, {1, 0, 400, 300}},    // left rnd(0.5)
        {{100, 100}, {3, 1}, {0, 34, 100, 33}},        // top rnd(33.5)
        {{0, 300}, {640, 480}, {}},
        {{400, 300}, {0, 0}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(letterboxRect(c.area, c.picture), c.expected) << c.area.width() << "x" << c.area.height();
}

// The window opens at its designed size where the screen has room for it with its frame, and no
// larger than the screen less the frame where it has not (a 1280 x 800 screen at scale factor 2).
TEST(PlayerGeometry, WindowSizeWithItsFrameOnTheScreen) {
    const QMargins frame(4, 24, 4, 4);
    EXPECT_EQ(playerWindowSize({1920, 1080}, frame), QSize(870, 640));
    EXPECT_EQ(playerWindowSize({878, 668}, frame), QSize(870, 640));
    EXPECT_EQ(playerWindowSize({640, 400}, frame), QSize(632, 372));
    EXPECT_EQ(playerWindowSize({1280, 660}, frame), QSize(870, 632));
}

TEST(PlayerGeometry, Thumbnail) {
    EXPECT_EQ(thumbnailPictureHeight({1280, 720}, 128), 72);
    EXPECT_EQ(thumbnailPictureHeight({640, 480}, 128), 96);
    EXPECT_EQ(thumbnailPictureHeight({480, 640}, 128), 171);  // taller than the square: cut at the bottom
    EXPECT_EQ(thumbnailPictureHeight({0, 480}, 128), 0);
    EXPECT_EQ(playSymbolPosition(128, 72, {40, 40}), QPoint(44, 16));
    EXPECT_EQ(playSymbolPosition(128, 96, {41, 41}), QPoint(44, 28));  // rnd(43.5), rnd(27.5)
}

TEST(PlayerGeometry, ViewerLayout) {
    ViewerMetrics m;
    m.sliderHeight = 30;
    m.speedBarHeight = 26;
    m.exportBarHeight = 28;
    m.startButton = {24, 22};
    m.stopButtonWidth = 24;
    m.labelHeight = 16;
    m.startLabelWidth = 120;
    m.endLabelWidth = 110;
    m.timeLabelWidth = 100;
    m.frameLabelWidth = 60;
    const ViewerLayout l = viewerLayout({551, 600}, m);
    // a = 56, b = 78, the middle at rnd(275.5) = 276.
    EXPECT_EQ(l.slider, QRect(0, 570, 551, 30));
    EXPECT_EQ(l.speedBar, QRect(0, 544, 551, 26));
    EXPECT_EQ(l.startButton, QRect(252, 521, 24, 22));
    EXPECT_EQ(l.stopButton, QRect(277, 521, 24, 22));
    EXPECT_EQ(l.startLabel, QRect(0, 527, 120, 16));
    EXPECT_EQ(l.endLabel, QRect(440, 527, 110, 16));
    EXPECT_EQ(l.timeLabel, QRect(176, 504, 100, 16));
    EXPECT_EQ(l.frameLabel, QRect(277, 504, 60, 16));
    EXPECT_EQ(l.exportBar, QRect(0, 0, 551, 28));
    EXPECT_EQ(l.picture, QRect(0, 29, 551, 474));  // 600 - (78 + 16 + 28) - 4
    // Nothing overlaps the picture.
    for (const QRect& r : {l.timeLabel, l.frameLabel, l.startButton, l.startLabel, l.speedBar, l.slider})
        EXPECT_FALSE(r.intersects(l.picture));
    EXPECT_TRUE(l.notice.isEmpty());
    // A notice under the export toolbar takes its height (and a line) from the picture.
    m.noticeHeight = 40;
    const ViewerLayout n = viewerLayout({551, 600}, m);
    EXPECT_EQ(n.notice, QRect(0, 29, 551, 40));
    EXPECT_EQ(n.picture, QRect(0, 70, 551, 433));
    m.noticeHeight = 0;
    // Too narrow for the times and the buttons side by side: the buttons go above the times, and
    // nothing covers anything.
    const ViewerLayout narrow = viewerLayout({250, 600}, m);
    EXPECT_EQ(narrow.startLabel, QRect(0, 527, 120, 16));
    EXPECT_EQ(narrow.endLabel, QRect(139, 527, 110, 16));
    EXPECT_EQ(narrow.startButton, QRect(101, 503, 24, 22));
    EXPECT_EQ(narrow.timeLabel, QRect(25, 486, 100, 16));
    EXPECT_EQ(narrow.frameLabel, QRect(126, 486, 60, 16));
    EXPECT_EQ(narrow.picture, QRect(0, 29, 250, 456));
    const QRect parts[] = {narrow.picture,     narrow.timeLabel,  narrow.frameLabel,
                           narrow.startButton, narrow.stopButton, narrow.startLabel,
                           narrow.endLabel,    narrow.speedBar,   narrow.slider};
    for (const QRect& r : parts)
        for (const QRect& o : parts)
            if (&r != &o) EXPECT_FALSE(r.intersects(o)) << "parts of the narrow viewer overlap";
    // A long current time neither runs off the left edge nor pushes the frame counter off the right.
    m.timeLabelWidth = 200;
    const ViewerLayout wideTime = viewerLayout({300, 600}, m);
    EXPECT_EQ(wideTime.timeLabel, QRect(0, 504, 200, 16));
    EXPECT_EQ(wideTime.frameLabel, QRect(201, 504, 60, 16));
    m.timeLabelWidth = 100;
    m.frameLabelWidth = 250;
    const ViewerLayout wideFrame = viewerLayout({400, 600}, m);
    EXPECT_EQ(wideFrame.timeLabel.left(), 49) << "moved left so that the counter stays inside";
    EXPECT_EQ(wideFrame.frameLabel.right(), 399);
    m.frameLabelWidth = 60;
    m.timeLabelWidth = 100;
    // Too small a frame leaves no room for the picture rather than a negative height.
    EXPECT_EQ(viewerLayout({100, 50}, m).picture.height(), 0);
}

TEST(PlayerGeometry, ExportProgressOverThePicture) {
    const ProgressLayout p = exportProgressLayout(QRect(0, 29, 551, 474), 28, 20, 26);
    EXPECT_EQ(p.bar, QRect(138, 265, 276, 20));  // left rnd(137.75), top rnd(237) + 28, width rnd(275.5)
    EXPECT_EQ(p.cancel, QRect(139, 285, 276, 26));
}

}  // namespace
