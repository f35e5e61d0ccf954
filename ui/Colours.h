#pragma once
// Colours the program sets itself come in pairs. A panel that keeps its own light background while
// its text follows the desktop's palette turns unreadable under a dark theme (white on light blue);
// so wherever a background is fixed, the text colours on it are fixed too.

#include <QColor>

class QWidget;

namespace portvue {

// Fixes `w`'s background and the colours of text drawn on it (labels, buttons' text, links), for
// the widget and the children that inherit its palette.
void setPanelColours(QWidget* w, const QColor& background, const QColor& text);

// The light panels of the program: the header strip (light blue with dark blue text) and white areas
// with black text and dark blue links.
inline QColor headerBackground() {
    return QColor(0xE5, 0xEE, 0xF5);
}
inline QColor headerText() {
    return QColor(0x00, 0x50, 0x9C);
}

}  // namespace portvue
