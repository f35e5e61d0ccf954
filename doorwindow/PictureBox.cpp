#include "doorwindow/PictureBox.h"

#include <QPainter>

namespace portvue {

TPictureBox::TPictureBox(QWidget* parent)
    : QWidget(parent), m_sink(std::make_shared<video::TLatestFrameSink>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The stream client may hold the sink a little longer than this control lives; it is shared.
TPictureBox::~TPictureBox() = default;

void TPictureBox::fillWhite() {
    m_image = QImage();
    m_caption.clear();
    m_composed = false;
    update();
}

bool TPictureBox::takeFrame() {
    std::optional<video::TVideoFrame> f = m_sink->take();
    if (!f) return false;
    m_image = std::move(f->image);
    m_caption = std::move(f->caption);
    m_composed = f->composed;
    ++m_painted;
    update();
    emit framePainted();
    return true;
}

void TPictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_image.isNull()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    if (m_composed && m_image.size() == size()) {
        p.drawImage(0, 0, m_image);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(rect(), m_image);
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
