/*
 * One tile's picture box: it keeps its tile number for the signal it sends, remembers which tile
 * object last named its camera so that a clear from an older object is ignored, and takes a drag
 * only when the mime data is a device drag. A drop turns the mime data into a device key and emits
 * deviceDropped with the tile number.
 */
#include "surveillance/TilePicture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "appmsg/DeviceDrag.h"

namespace portvue {

TTilePicture::TTilePicture(int number, QWidget* parent) : TPictureBox(parent), m_number(number) {
    setAcceptDrops(true);
}

void TTilePicture::showStill(const QImage& picture) {
    // Replaces the image the box paints and asks for a repaint.
    this->picture() = picture;
    update();
}

void TTilePicture::setCamera(const QObject* tile, const QString& name) {
    m_cameraTile = tile;
    setAccessibleDescription(name);
}

void TTilePicture::clearCamera(const QObject* tile) {
    if (tile != m_cameraTile) return;
    m_cameraTile = nullptr;
    setAccessibleDescription(QString());
}

void TTilePicture::dragEnterEvent(QDragEnterEvent* e) {
    if (isDeviceDrag(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TTilePicture::dragMoveEvent(QDragMoveEvent* e) {
    if (isDeviceDrag(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TTilePicture::dropEvent(QDropEvent* e) {
    const QString key = deviceDragKey(e->mimeData());
    // Mime data without a device key refuses the drop, so no signal is sent.
    if (key.isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    emit deviceDropped(m_number, key);
}

}  // namespace portvue
