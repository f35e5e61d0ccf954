/*
 * Keeps windows inside a screen's available area with rectangle arithmetic on client rectangles
 * and frame margins. placeOnScreen() gets the frame from windowFrameMargins(), picks the area the
 * framed rectangle belongs to with areaForRect(), and fits it with fitClientIntoArea(), which adds
 * the frame, clamps size and position through fitIntoArea() and clampStart(), then removes the
 * frame. cascadeClientRect() and avoidExactOverlap() reuse that fitting to place further windows
 * beside a stored one, with kCascadeStep as their small diagonal offset.
 */
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace portvue {

namespace {

// How far apart two rectangles' centres are (squared; only compared).
qint64 centreDistance(const QRect& a, const QRect& b) {
    const QPoint d = a.center() - b.center();
    // Widened to 64 bits before squaring: a difference of 50000 squared already exceeds int.
    return qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
}

qint64 overlapArea(const QRect& a, const QRect& b) {
    const QRect i = a.intersected(b);
    // Zero when the rectangles do not meet; the 64-bit product holds any int width times height.
    return i.isEmpty() ? 0 : qint64(i.width()) * i.height();
}

// Where a window of `length` starts so that it lies inside [lo, lo + room + length): `pos` moved the
// least distance.
int clampStart(int pos, int length, int areaStart, int areaLength) {
    // The far edge is checked first, so a window longer than the area ends at areaStart: pos 1800,
    // length 400, area 0..1920 gives 1520; length 2000 gives -80, then 0.
    if (pos + length > areaStart + areaLength) pos = areaStart + areaLength - length;
    if (pos < areaStart) pos = areaStart;
    return pos;
}

bool decorated(const QWidget* w) {
    // Before the window manager frames a window, frame and client rectangles are equal, which
    // would give zero margins.
    return w && w->isWindow() && w->testAttribute(Qt::WA_WState_Created) &&
           w->frameGeometry() != w->geometry();
}

QMargins marginsOf(const QWidget* w) {
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    // Right and bottom use QRect's inclusive edges: a frame 0..999 around a client 5..994 gives 5
    // on each side.
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

}  // namespace

QRect areaForRect(const QRect& rect, const QList<QRect>& areas) {
    if (areas.isEmpty()) return QRect();
    QRect best = areas.first();
    // Starting at -1 lets the first area win even with zero overlap; ties keep the earlier area.
    qint64 bestOverlap = -1;
    for (const QRect& a : areas) {
        const qint64 o = overlapArea(rect, a);
        if (o > bestOverlap) {
            bestOverlap = o;
            best = a;
        }
    }
    // With no positive overlap every area tied at zero, so the nearest centre decides instead.
    if (bestOverlap > 0) return best;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const QRect& a : areas) {
        const qint64 d = centreDistance(rect, a);
        if (d < nearest) {
            nearest = d;
            best = a;
        }
    }
    return best;
}

QRect fitIntoArea(const QRect& frame, const QRect& area, QSize minimum) {
    if (area.isEmpty()) return frame;
    // The area caps the size first and the minimum raises it after, so the minimum wins: area
    // 0..800, frame 1000, minimum 900 gives width 900 placed at 0.
    const int w = std::max(std::min(frame.width(), area.width()), minimum.width());
    const int h = std::max(std::min(frame.height(), area.height()), minimum.height());
    return QRect(clampStart(frame.x(), w, area.x(), area.width()),
                 clampStart(frame.y(), h, area.y(), area.height()), w, h);
}

QRect fitClientIntoArea(const QRect& client, const QMargins& frame, const QRect& area, QSize minimumClient) {
    // The client minimum becomes a frame minimum, so the fitted client never drops below
    // minimumClient.
    const QSize minimumFrame(minimumClient.width() + frame.left() + frame.right(),
                             minimumClient.height() + frame.top() + frame.bottom());
    return fitIntoArea(client.marginsAdded(frame), area, minimumFrame).marginsRemoved(frame);
}

QRect cascadeClientRect(const QRect& stored, int k, const QMargins& frame, const QRect& area) {
    const QRect base = fitClientIntoArea(stored, frame, area);
    const int steps = k + 1;
    // The first extra window (k = 0) already moves one step: a fitted 800x600 window at 100,100
    // goes to 500,400, and to 900,700 for k = 1.
    const QRect wide(base.topLeft() + QPoint(steps * (base.width() / 2), steps * (base.height() / 2)),
                     base.size());
    if (area.isEmpty() || area.contains(wide.marginsAdded(frame))) return wide;

    // The half-window steps leave the screen: small diagonal steps, wrapping inside the room left.
    const QRect baseFrame = base.marginsAdded(frame);
    // The offset from the area's origin wraps modulo room + 1, keeping the frame inside: room 200,
    // base at the area's left, k = 6 gives 224, wrapped to 23. No room keeps the area's edge.
    const int roomX = std::max(0, area.width() - baseFrame.width());
    const int roomY = std::max(0, area.height() - baseFrame.height());
    const int offX = baseFrame.x() - area.x() + steps * kCascadeStep;
    const int offY = baseFrame.y() - area.y() + steps * kCascadeStep;
    const QRect small(QPoint(area.x() + (roomX > 0 ? offX % (roomX + 1) : 0),
                             area.y() + (roomY > 0 ? offY % (roomY + 1) : 0)),
                      baseFrame.size());
    return small.marginsRemoved(frame);
}

QRect avoidExactOverlap(const QRect& wanted, const QRect& occupied, const QMargins& frame,
                        const QRect& area) {
    // Only an identical top-left counts; partial overlaps are left alone.
    if (wanted.topLeft() != occupied.topLeft()) return wanted;
    for (int step : {kCascadeStep, -kCascadeStep}) {
        const QRect moved = wanted.translated(step, step);
        if (area.isEmpty() || area.contains(moved.marginsAdded(frame))) return moved;
    }
    // No room for a whole step either way (a window as large as the screen): one step smaller.
    const QRect smaller(wanted.topLeft() + QPoint(kCascadeStep, kCascadeStep),
                        wanted.size() - QSize(kCascadeStep, kCascadeStep));
    // Fitted again, since the shrunken frame may still leave the area.
    return fitClientIntoArea(smaller, frame, area);
}

QMargins windowFrameMargins(const QWidget* w) {
    if (decorated(w)) return marginsOf(w);
    // Otherwise another visible framed top-level window of the program lends its margins.
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != w && other->isVisible() && decorated(other)) return marginsOf(other);
    // Never shown, nothing to measure: a title bar and thin borders, so that a window placed now
    // does not lose its title bar above the screen.
    const int title = std::max(24, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) + 6);
    // A style title-bar height of 20 gives max(24, 26) = 26 on top.
    return QMargins(4, title, 4, 4);
}

QList<QRect> availableAreas() {
    QList<QRect> out;
    // In QGuiApplication::screens() order, which breaks ties in areaForRect().
    for (const QScreen* s : QGuiApplication::screens()) out << s->availableGeometry();
    return out;
}

QRect placeOnScreen(QWidget* w, const QRect& client, QSize minimumClient) {
    const QMargins frame = windowFrameMargins(w);
    // The area is chosen by the framed rectangle, so a title bar counts toward its screen.
    const QRect area = areaForRect(client.marginsAdded(frame), availableAreas());
    // Merging in the widget's own minimumSize() keeps the fitted size one the widget accepts.
    const QRect fitted = fitClientIntoArea(client, frame, area, minimumClient.expandedTo(w->minimumSize()));
    w->setGeometry(fitted);
    return fitted;
}

}  // namespace portvue
