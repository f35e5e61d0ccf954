#pragma once
// The pictures the surveillance window draws itself: the cross shown in a tile whose camera fails,
// with the error number and text written over it, and the glyphs of the record button.

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

namespace portvue {

// The disturbance picture: a red cross on a light grey ground with a dark frame.
QImage crossPicture(QSize size = QSize(320, 240));

// A failing tile: the cross stretched over the whole tile, the error number at (10, 30) and the
// error's text from (10, 50) on, one line of the text below the other (the empty lines the text
// starts with are left out).
QImage disturbanceTile(QSize tile, const QImage& cross, int32_t errorNo, const QString& addInfo);

// The record button's four glyphs side by side, each 16 x 16: up, disabled, pressed, down.
QImage recordGlyphStrip();
// The button icon made from such a strip: the up glyph normally, the disabled one when the button
// is disabled, the down glyph while it is down.
QIcon recordButtonIcon(const QImage& strip);

}  // namespace portvue
