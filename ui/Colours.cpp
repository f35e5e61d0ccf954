#include "ui/Colours.h"

#include <QPalette>
#include <QWidget>

namespace portvue {

void setPanelColours(QWidget* w, const QColor& background, const QColor& text) {
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, background);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::ButtonText, text);
        // Links stay a readable blue on a light background, whatever the theme's link colour is.
        p.setColor(g, QPalette::Link,
                   background.lightness() > 128 ? QColor(0x00, 0x50, 0x9C) : QColor(0x9C, 0xC8, 0xFF));
        p.setColor(g, QPalette::LinkVisited, p.color(g, QPalette::Link));
    }
    // Disabled text: the theme's dimmed colour would be chosen for its own background; a mix of the
    // two fixed colours stays readable on this one.
    const QColor dim((text.red() + background.red()) / 2, (text.green() + background.green()) / 2,
                     (text.blue() + background.blue()) / 2);
    p.setColor(QPalette::Disabled, QPalette::Window, background);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dim);
    p.setColor(QPalette::Disabled, QPalette::Text, dim);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
    w->setPalette(p);
}

}  // namespace portvue
