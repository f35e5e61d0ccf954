#include "doorwindow/PictureBox.h"

#include <QPainter>

namespace portvue {

TPictureBox::TPictureBox(QWidget* parent)
    : QWidget(parent), m_sink(std::make_shared<video::TLatestFrameSink>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_sink->moveToThread(thread());
    m_sink->setNotify([this] { takeFrame(); });
}

TPictureBox::~TPictureBox() {
    // The stream client may hold the sink a little longer than this control lives.
    m_sink->setNotify({});
}

void TPictureBox::fillWhite() {
    m_image = QImage();
    m_composed = false;
    update();
}

void TPictureBox::takeFrame() {
    std::optional<video::TVideoFrame> f = m_sink->take();
    if (!f) return;
    m_image = std::move(f->image);
    m_composed = f->composed;
    ++m_painted;
    update();
    emit framePainted();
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
