#include "doorwindow/PictureBox.h"

#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <utility>

#include "video/FrameScaling.h"

namespace portvue {

namespace {
// A plain widget reads as a "filler" to a screen reader, which skips it; the live picture is a
// picture.
QAccessibleInterface* pictureBoxAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TPictureBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}
}  // namespace

TPictureBox::TPictureBox(QWidget* parent)
    : QWidget(parent), m_sink(std::make_shared<video::TLatestFrameSink>()) {
    static const bool accessibleAsPicture = [] {
        QAccessible::installFactory(pictureBoxAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsPicture);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The stream client may hold the sink a little longer than this control lives; it is shared.
TPictureBox::~TPictureBox() = default;

void TPictureBox::fillWhite() {
    m_image = QImage();
    m_picturePart = QRect();
    m_caption.clear();
    update();
}

bool TPictureBox::takeFrame() {
    std::optional<video::TVideoFrame> f = m_sink->take();
    if (!f) return false;
    // A tile frame composed like the one shown (same size, picture place and caption) differs from it
    // only in the picture: the white margins are not copied to the screen again.
    const bool onlyPicture = f->composed && !f->picture.isEmpty() && f->picture == m_picturePart &&
                             f->image.size() == m_image.size() && f->image.size() == size() &&
                             f->caption == m_caption;
    m_picturePart = f->composed ? f->picture : QRect();
    // The picture shown until now goes back to the stream, which draws a later frame into it.
    m_sink->recycle(std::exchange(m_image, std::move(f->image)));
    m_caption = std::move(f->caption);
    ++m_painted;
    if (onlyPicture)
        update(m_picturePart);
    else
        update();
    emit framePainted();
    return true;
}

void TPictureBox::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (m_image.isNull()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    // The stream decodes at the power-of-two scale nearest above this control's size: a picture
    // within a few pixels of it is drawn 1:1, anything else with the painter's fast scaler. Smooth
    // rescaling of every frame here would cost the GUI thread more than the decode.
    const QRect target = video::fillRect(m_image.size(), size());
    if (!target.contains(rect())) {
        const QRegion margin = QRegion(rect()).subtracted(target);
        for (const QRect& r : margin) p.fillRect(r, Qt::white);
    }
    // One rectangle at a time: the region to paint is rarely a rectangle (the door window's button
    // panel covers a corner), and the painter copies pictures with a plain memory copy only under a
    // rectangular clip; under any other it goes span by span through a pool of helper threads.
    // A region of one rectangle is the painter's clip already.
    const QRegion& region = e->region();
    if (region.rectCount() == 1) {
        p.drawImage(target, m_image);
        return;
    }
    for (const QRect& r : region) {
        p.setClipRect(r);
        p.drawImage(target, m_image);
    }
}

void TPictureBox::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_sink->setTargetSize(size());
}

void TPictureBox::mouseDoubleClickEvent(QMouseEvent* e) {
    QWidget::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

}  // namespace portvue
