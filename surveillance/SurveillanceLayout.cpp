/*
 * Turns a layout's grid and the window's client size into the rectangles of tiles, separators and
 * tile parts, and fits the window's minimum size and position to a screen. surveillanceGeometry
 * reads the grid through layoutGrid. It places the separators at fractions of the client size,
 * while the tiles share equally what the separators leave. tileParts then splits each tile, using
 * the strip height from tileStripHeight. minimumClientSize feeds minimumWithin, whose result can
 * then serve as the minimum for keepOnScreen.
 */
#include "surveillance/SurveillanceLayout.h"

#include <algorithm>

namespace portvue {

namespace {
constexpr int kSeparator = 2;
constexpr int kMinimumCell = 150;
constexpr int kRecButtonWidth = 81;
constexpr int kRecButtonHeight = 25;
constexpr int kCaptionHeight = 18;

// Trunc(a / b * c) as the window computes it: in floating point, cut towards zero.
int truncScaled(int a, int b, int c) {
    return static_cast<int>(double(a) / double(b) * double(c));
}
}  // namespace

// Example: a 3 x 3 grid with G = 1 has 9 - 2 * 2 + 1 = 6 tiles.
int LayoutGrid::tileCount() const {
    if (big == 0) return columns * rows;
    // The big tile replaces (C - G) x (R - G) cells.
    return columns * rows - (columns - big) * (rows - big) + 1;
}

LayoutGrid layoutGrid(TLayoutTyp layout) {
    const TLayoutRow& row = layoutRow(layout);
    return {row.columns, row.rows, row.big};
}

SurveillanceGeometry surveillanceGeometry(TLayoutTyp layout, QSize client) {
    const LayoutGrid g = layoutGrid(layout);
    const int C = g.columns, R = g.rows, G = g.big;
    // Negative sizes count as 0, so no separator gets a negative length.
    const int CW = std::max(0, client.width()), CH = std::max(0, client.height());
    SurveillanceGeometry out;

    // Separators. Beside the big tile they only run along the cells outside it: the vertical ones
    // below it, the horizontal ones right of it.
    for (int c = 1; c < C; ++c) {
        // Example: C = R = 3, G = 1 at 600 x 450: the line at c = 1 starts at x 199 and, lying
        // within the big tile's width, runs only from y 299 for 150 pixels; the line at c = 2
        // starts at x 399 and runs the full height.
        const int left = truncScaled(CW, C, c) - 1;
        if (G > 0 && c < C - G)
            out.separators.append(
                QRect(left, truncScaled(CH, R, R - G) - 1, kSeparator, truncScaled(CH, R, G)));
        else
            out.separators.append(QRect(left, 0, kSeparator, CH));
    }
    for (int r = 1; r < R; ++r) {
        const int top = truncScaled(CH, R, r) - 1;
        if (G > 0 && r < R - G)
            out.separators.append(
                QRect(truncScaled(CW, C, C - G) - 1, top, truncScaled(CW, C, G), kSeparator));
        else
            out.separators.append(QRect(0, top, CW, kSeparator));
    }

    // Every tile gets the same size, which is what C - 1 separators of 2 pixels leave, divided and
    // cut down; 600 x 450 in a 3 x 3 grid gives 198 x 148.
    const int tileW = C == 1 ? CW : (CW - (C - 1) * kSeparator) / C;
    const int tileH = R == 1 ? CH : (CH - (R - 1) * kSeparator) / R;
    for (int j = 0; j < R; ++j) {
        int k = 0;
        // In the rows beside the big tile, the first row adds the big tile itself, (C - G) tile
        // widths by (R - G) tile heights without the separators between them, and each such row
        // then starts at column C - G.
        if (G > 0 && j < R - G) {
            if (j == 0) out.tiles.append(QRect(0, 0, (C - G) * tileW, (R - G) * tileH));
            k = C - G;
        }
        for (; k < C; ++k)
            out.tiles.append(QRect(k * (tileW + kSeparator), j * (tileH + kSeparator), tileW, tileH));
    }
    return out;
}

int tileStripHeight(int textHeight) {
    // The button keeps the strip at least 25 high; a 24-pixel font gives 28.
    return std::max({kCaptionHeight, textHeight + 4, kRecButtonHeight});
}

TileParts tileParts(const QRect& tile, int stripHeight, bool recordShown) {
    TileParts p;
    // The strip is never taller than the tile, so the picture's height never goes negative.
    const int strip = std::min(stripHeight, tile.height());
    p.picture = QRect(tile.left(), tile.top() + strip, tile.width(), tile.height() - strip);
    // A button beside a caption needs 81 + 40 = 121 pixels; a tile 100 pixels wide puts the button
    // in the corner.
    const bool inStrip = tile.width() >= kRecButtonWidth + kMinCaptionWidth;
    if (recordShown && inStrip) {
        // The button is centred vertically in the strip, with its right edge on the tile's; the
        // caption stops one pixel short of it.
        p.record = QRect(tile.right() + 1 - kRecButtonWidth, tile.top() + (strip - kRecButtonHeight) / 2,
                         kRecButtonWidth, kRecButtonHeight);
        p.caption = QRect(tile.left(), tile.top(), tile.width() - kRecButtonWidth - 1, strip);
    } else {
        p.caption = QRect(tile.left(), tile.top(), tile.width(), strip);
        // This rectangle is also set when recordShown is false; it sits 1 pixel in from the tile's
        // bottom right corner.
        p.record = QRect(tile.left() + tile.width() - 82, tile.top() + tile.height() - 26, kRecButtonWidth,
                         kRecButtonHeight);
    }
    return p;
}

QSize minimumClientSize(TLayoutTyp layout) {
    const LayoutGrid g = layoutGrid(layout);
    return QSize(g.columns * kMinimumCell, g.rows * kMinimumCell);
}

QSize minimumWithin(QSize minimum, QSize available, QSize frame) {
    // An empty available area leaves the minimum unchanged.
    if (available.isEmpty()) return minimum;
    // Example: minimum 450 x 450, available 800 x 400, frame 10 x 30: the room is 790 x 370, so
    // the result is 450 x 370; the 1 x 1 floor keeps the room from going empty when the frame is
    // larger than the screen.
    return minimum.boundedTo((available - frame).expandedTo(QSize(1, 1)));
}

QRect keepOnScreen(const QRect& stored, const QRect& available, QSize minimum) {
    if (available.isEmpty()) return stored;
    QSize size = stored.size().expandedTo(minimum);
    // The second expandedTo lets the minimum win over a screen smaller than it, and the window
    // then reaches past the right or bottom edge.
    size = size.boundedTo(available.size()).expandedTo(minimum);
    int left = stored.left(), top = stored.top();
    // Example: available 0,0 1920 x 1040, stored x 1800, width 400: left = max(0, min(1800, 1520))
    // = 1520; a window wider than the area gets the area's left edge.
    left = std::max(available.left(), std::min(left, available.right() + 1 - size.width()));
    top = std::max(available.top(), std::min(top, available.bottom() + 1 - size.height()));
    return QRect(QPoint(left, top), size);
}

}  // namespace portvue
