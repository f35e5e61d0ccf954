#pragma once
// The geometry of the surveillance window as pure functions: from a layout and the window's client
// size to the rectangles of the tiles, the separator lines between them, the record button and the
// caption label of every tile. The window only applies what these return.
//
// Each layout is a grid of C columns and R rows. In the layouts with a big tile (G = 1) the top-left
// (C - G) x (R - G) cells form tile 0, and the cells under it are skipped. Tiles are numbered row by
// row, left to right.

#include <QList>
#include <QRect>
#include <QSize>

#include "config/cfgTypes.h"

namespace portvue {

struct LayoutGrid {
    int columns = 2;  // C
    int rows = 2;     // R
    int big = 0;      // G: 1 when the top-left (C - G) x (R - G) cells form one big tile
    int tileCount() const;
};

LayoutGrid layoutGrid(TLayoutTyp layout);

struct SurveillanceGeometry {
    QList<QRect> tiles;       // by tile number
    QList<QRect> separators;  // the vertical lines (columns 1 .. C-1), then the horizontal ones
};

// Tiles and separators of `layout` in a client area of `client`.
SurveillanceGeometry surveillanceGeometry(TLayoutTyp layout, QSize client);

// The parts of one tile. A strip along the tile's top holds the caption and, at its right end, the
// record button (81 x 25) while the tile shows one; the camera's picture lies below the strip, so
// neither covers any of it. A tile too narrow for the button beside a caption of kMinCaptionWidth keeps
// the button over the picture's bottom right corner instead.
struct TileParts {
    QRect caption;
    QRect record;
    QRect picture;
};
inline constexpr int kMinCaptionWidth = 40;
TileParts tileParts(const QRect& tile, int stripHeight, bool recordShown);
// The strip's height for a caption font `textHeight` pixels high: at least 18, and as high as the
// record button, so that every tile of a window has its picture at the same place.
int tileStripHeight(int textHeight);

// The smallest client area the window accepts for `layout`: 150 pixels per column and per row.
QSize minimumClientSize(TLayoutTyp layout);

// The smallest client area within a screen whose free area is `available`, for a window whose frame
// (title bar, borders) adds `frame`: a small screen at a large scale factor has no room for 150 pixels
// per row, and a window larger than the screen has tiles nobody can reach.
QSize minimumWithin(QSize minimum, QSize available, QSize frame);

// Where the window goes: the stored rectangle, moved (and if need be shrunk, never below `minimum`)
// so that it lies within `available`, the free area of a screen.
QRect keepOnScreen(const QRect& stored, const QRect& available, QSize minimum);

}  // namespace portvue
