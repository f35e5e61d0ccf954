#pragma once
// The program's own icons and pictures (SVG, compiled in). Names are the resource names the windows
// use: "nvarnek" (tray, normal), "nvarnekPause" (tray, paused), "nvarnekWeiss" (window icon), "tick",
// "plus", "play", and the pictures "rotGelb", "gruen", "seite" (100 x 230 side pictures) and
// "varnekLogo".

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace portvue {

// Icon rendered from the named SVG at any size; a null icon for an unknown name.
QIcon resourceIcon(const QString& name);

// Picture rendered from the named SVG at `size` logical pixels (sharp on high-DPI screens);
// a null pixmap for an unknown name.
QPixmap resourcePicture(const QString& name, QSize size, qreal devicePixelRatio = 1.0);

// One of the side pictures ("rotGelb", "gruen", "seite") at any height: the background stretches, the
// emblem stays at the top and the waves at the bottom.
QPixmap resourceSidePicture(const QString& name, QSize size, qreal devicePixelRatio = 1.0);

// True when the named SVG exists and parses.
bool resourceExists(const QString& name);

}  // namespace portvue
