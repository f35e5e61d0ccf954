#pragma once
// Keeping windows on the screen. Every window the program places itself (door windows, their
// cascades, previews, the splash panel) must lie wholly inside the available area of a screen (the
// screen without panels and docks), title bar included; a stored size or position that no longer fits
// (another monitor, a lower resolution, a window that was maximised when it was saved) is corrected
// where it is used.
//
// The rules are pure functions from rectangles to rectangles; placeOnScreen() applies them to a
// widget with the screens Qt reports.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace portvue {

// The available area a window rectangle belongs to: the one it overlaps most; when it overlaps none,
// the one whose centre is nearest to the rectangle's centre. An empty list gives an empty rectangle.
QRect areaForRect(const QRect& rect, const QList<QRect>& areas);

// A window's frame rectangle fitted into `area`: first made no larger than the area (never smaller
// than `minimum`), then moved the least distance that puts it wholly inside. An empty area changes
// nothing.
QRect fitIntoArea(const QRect& frame, const QRect& area, QSize minimum = QSize(1, 1));

// The same for a window given by its client rectangle and the frame the window manager puts around
// it (title bar on top): the client rectangle whose frame lies wholly inside `area`.
QRect fitClientIntoArea(const QRect& client, const QMargins& frame, const QRect& area,
                        QSize minimumClient = QSize(1, 1));

// The k-th (0-based) additional window cascaded from the stored window rectangle `stored` (client
// coordinates): half a window lower and half a window further right per step. Where that step leaves
// the area, the cascade continues in small diagonal steps from the fitted stored position instead,
// wrapping inside the room the area leaves, so no window of the cascade hangs over the screen edge
// and consecutive windows never cover each other exactly.
QRect cascadeClientRect(const QRect& stored, int k, const QMargins& frame, const QRect& area);

// A client rectangle that does not cover `occupied` exactly: when `wanted` (already fitted) lies on
// the same place, it moves one diagonal step down and right (or up and left when there is no room),
// staying inside `area`.
QRect avoidExactOverlap(const QRect& wanted, const QRect& occupied, const QMargins& frame, const QRect& area);

// The diagonal step of the small cascade, about one title bar.
constexpr int kCascadeStep = 32;

// The frame the window manager puts around `w`: measured once the window has been shown, otherwise
// the frame of another decorated top-level window of the program, otherwise an estimate of a title
// bar and thin borders.
QMargins windowFrameMargins(const QWidget* w);

// The available areas of all screens, in the virtual desktop's coordinates.
QList<QRect> availableAreas();

// Places the top-level widget `w` with its client rectangle at `client`, fitted onto the screen it
// belongs to; returns the client rectangle used.
QRect placeOnScreen(QWidget* w, const QRect& client, QSize minimumClient = QSize(1, 1));

}  // namespace portvue
