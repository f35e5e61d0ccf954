/*
 * Holds one image and paints it scaled into the widget through letterboxRect, or the palette's
 * window colour while it holds none.
 */
#include "player/PictureView.h"

#include <QPainter>

#include "player/PlayerGeometry.h"

namespace portvue::player {

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills every pixel in both cases, so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPictureView::showPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void TPictureView::clearPicture() {
    m_picture = QImage();
    update();
}

void TPictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_picture.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(letterboxRect(size(), m_picture.size()), m_picture);
}

}  // namespace portvue::player
