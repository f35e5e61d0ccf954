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

// The record button sits in the tile's bottom-right corner, 81 x 25.
QRect recordButtonRect(const QRect& tile);
// The caption label runs along the tile's top edge, 18 pixels high.
QRect captionLabelRect(const QRect& tile);

// The smallest client area the window accepts for `layout`: 150 pixels per column and per row.
QSize minimumClientSize(TLayoutTyp layout);

// Where the window goes: the stored rectangle, moved (and if need be shrunk, never below `minimum`)
// so that it lies within `available`, the free area of a screen.
QRect keepOnScreen(const QRect& stored, const QRect& available, QSize minimum);

}  // namespace portvue
