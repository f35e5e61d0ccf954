/*
 * Pure layout arithmetic: each function maps sizes to rectangles or points, rounding with qRound,
 * and keeps no state, so the widgets can call them again on every resize.
 */
#include "player/PlayerGeometry.h"

#include <QtMath>

namespace portvue::player {

QRect letterboxRect(QSize area, QSize picture) {
    const int W = area.width(), H = area.height();
    if (W <= 0 || H <= 0 || picture.isEmpty()) return {};
    const double pw = picture.width(), ph = picture.height();
    // An area wider than the picture gets the full height with bars left and right: area 800x400
    // and picture 640x480 give 2.0 ≥ 1.33, a width of round(400*640/480) = 533 and x =
    // round(133.5) = 134.
    if (double(W) / H >= pw / ph) {
        const int w = qRound(H * pw / ph);
        return {qRound((W - w) / 2.0), 0, w, H};
    }
    const int h = qRound(W * ph / pw);
    return {0, qRound((H - h) / 2.0), W, h};
}

QSize playerWindowSize(QSize available, QMargins frame) {
    // boundedTo caps width and height separately, so a short but wide screen only shrinks the
    // height.
    return QSize(870, 640).boundedTo(available.shrunkBy(frame));
}

int thumbnailPictureHeight(QSize picture, int side) {
    if (picture.isEmpty() || side <= 0) return 0;
    // Picture 640x480 at side 160 is scaled by 640/160 = 4, which gives a height of 120.
    return qRound(picture.height() / (double(picture.width()) / side));
}

QPoint playSymbolPosition(int side, int pictureHeight, QSize symbol) {
    return {qRound((side - symbol.width()) / 2.0), qRound((pictureHeight - symbol.height()) / 2.0)};
}

ViewerLayout viewerLayout(QSize frame, const ViewerMetrics& m) {
    const int W = frame.width(), H = frame.height();
    const int a = m.sliderHeight + m.speedBarHeight;
    const int b = a + m.startButton.height();
    const int middle = qRound(W / 2.0);
    // Too narrow for the start and end times with the buttons between them (a small window, a large
    // scale factor, a long date format): the buttons get a row of their own above the times.
    const int buttons = m.startButton.width() + 1 + m.stopButtonWidth;
    // When the two times, the buttons and 8 pixels of margin do not fit across, the buttons and
    // the current-time row move up by one label height plus 2.
    const int extra = m.startLabelWidth + m.endLabelWidth + buttons + 8 > W ? m.labelHeight + 2 : 0;
    ViewerLayout l;
    l.exportBar = QRect(0, 0, W, m.exportBarHeight);
    l.slider = QRect(0, H - m.sliderHeight, W, m.sliderHeight);
    l.speedBar = QRect(0, H - a, W, m.speedBarHeight);
    const int buttonsTop = H - b - 1 - extra;
    l.startButton =
        QRect(middle - m.startButton.width(), buttonsTop, m.startButton.width(), m.startButton.height());
    // The start button ends at the middle and the stop button begins one pixel to the right of it.
    l.stopButton = QRect(middle + 1, buttonsTop, m.stopButtonWidth, m.startButton.height());
    const int timesTop = H - (a + m.labelHeight) - 1;
    l.startLabel = QRect(0, timesTop, m.startLabelWidth, m.labelHeight);
    l.endLabel = QRect(W - m.endLabelWidth - 1, timesTop, m.endLabelWidth, m.labelHeight);
    const int currentTop = H - (b + m.labelHeight) - 2 - extra;
    // Around the middle, moved left where the frame counter would run off the right edge.
    const int timeLeft =
        qMax(0, qMin(middle - m.timeLabelWidth, W - m.timeLabelWidth - m.frameLabelWidth - 1));
    l.timeLabel = QRect(timeLeft, currentTop, m.timeLabelWidth, m.labelHeight);
    l.frameLabel = QRect(timeLeft + m.timeLabelWidth + 1, currentTop, m.frameLabelWidth, m.labelHeight);
    const int notice = m.noticeHeight > 0 ? m.noticeHeight + 1 : 0;
    if (notice > 0) l.notice = QRect(0, m.exportBarHeight + 1, W, m.noticeHeight);
    // Everything above and below the picture, plus four one-pixel gaps, is taken off; a window too
    // small for the controls gets a picture of height 0.
    const int pictureHeight = H - (b + m.labelHeight + m.exportBarHeight + notice + extra) - 4;
    l.picture = QRect(0, m.exportBarHeight + notice + 1, W, qMax(0, pictureHeight));
    return l;
}

ProgressLayout exportProgressLayout(QRect picture, int exportBarHeight, int barHeight, int buttonHeight) {
    // The bar starts a quarter of the width in and is half the width wide; its top is half the
    // picture's height, offset by the export bar above the picture.
    const int left = qRound(picture.width() / 4.0);
    const int width = qRound(picture.width() / 2.0);
    const int top = qRound(picture.height() / 2.0) + exportBarHeight;
    ProgressLayout l;
    l.bar = QRect(left, top, width, barHeight);
    l.cancel = QRect(left + 1, top + barHeight, width, buttonHeight);
    return l;
}

}  // namespace portvue::player
