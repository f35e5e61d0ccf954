#pragma once
// Where things go in the player, as pure functions from sizes to rectangles: the letterboxed picture,
// the thumbnails, the viewer's controls and the export progress. The widgets only apply them.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace portvue::player {

// The picture drawn as large as fits into `area` with its proportions kept, centred along the
// direction with room to spare. Empty when either size is empty.
QRect letterboxRect(QSize area, QSize picture);

// The window's size when it opens: 870 x 640, but never so large that it and the frame the window
// manager puts around it (`frame`) leave the screen's `available` area (a small screen, a large scale
// factor: the title bar would push the position bar off the bottom edge).
QSize playerWindowSize(QSize available, QMargins frame);

// Thumbnails are `side` x `side`: the picture over the full width with its proportions kept,
// top-aligned. Its height there:
int thumbnailPictureHeight(QSize picture, int side);
// Where the play symbol of a recording goes: centred across, and centred on the picture's height.
QPoint playSymbolPosition(int side, int pictureHeight, QSize symbol);

// Sizes of the viewer's controls as the style makes them.
struct ViewerMetrics {
    int sliderHeight = 0;
    int speedBarHeight = 0;
    int exportBarHeight = 0;
    QSize startButton;
    int stopButtonWidth = 0;
    int labelHeight = 0;
    int startLabelWidth = 0;
    int endLabelWidth = 0;
    int timeLabelWidth = 0;
    int frameLabelWidth = 0;
    int noticeHeight = 0;  // the notice under the export toolbar; 0 while there is none
};

struct ViewerLayout {
    QRect exportBar;
    QRect notice;  // empty while there is none
    QRect picture;
    QRect startLabel, endLabel;
    QRect timeLabel, frameLabel;
    QRect startButton, stopButton;
    QRect speedBar;
    QRect slider;
};

// The viewer of `frame` size: the export toolbar on top, the notice (what an export did) below it, the
// picture below that, then the current time
// and frame labels, the start and stop buttons in the middle between the start and end times, the
// speed toolbar and at the bottom the slider.
ViewerLayout viewerLayout(QSize frame, const ViewerMetrics& m);

// The export's progress bar and its cancel button, centred over the picture (`picture` is the
// picture's rectangle, `barHeight` and `buttonHeight` the controls' heights).
struct ProgressLayout {
    QRect bar;
    QRect cancel;
};
ProgressLayout exportProgressLayout(QRect picture, int exportBarHeight, int barHeight, int buttonHeight);

}  // namespace portvue::player
