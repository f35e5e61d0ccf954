#include "video/FrameSink.h"

namespace portvue::video {

QSize TLatestFrameSink::targetSize() const {
    return QSize(m_targetW.load(), m_targetH.load());
}

void TLatestFrameSink::setTargetSize(QSize size) {
    m_targetW = size.width();
    m_targetH = size.height();
}

namespace {
// A picture on screen, one on its way and one being drawn circulate; two spares cover a GUI that
// falls behind (a frame it never took comes back while the one it shows is still out), so no picture
// is dropped and allocated again. More would only hoard memory.
constexpr size_t kMaxSpares = 2;
}  // namespace

void TLatestFrameSink::present(TVideoFrame frame) {
    std::lock_guard lock(m_mutex);
    std::optional<TVideoFrame> dropped = std::exchange(m_pending, std::move(frame));
    m_current = *m_pending;  // shares the picture
    ++m_presented;
    if (dropped) {
        ++m_replaced;
        // Never handed out (current() gives copies), so its memory can serve a later frame.
        keepSpare(std::move(dropped->image));
    }
}

void TLatestFrameSink::keepSpare(QImage&& image) {
    // Called with the lock held. Only a picture nobody else refers to may be drawn into again.
    if (image.isNull() || !image.isDetached() || m_spares.size() >= kMaxSpares) return;
    m_spares.push_back(std::move(image));
}

QImage TLatestFrameSink::buffer(QSize size) {
    {
        std::lock_guard lock(m_mutex);
        while (!m_spares.empty()) {
            QImage spare = std::move(m_spares.back());
            m_spares.pop_back();
            // Spares of an earlier size (the window was resized) are let go.
            if (spare.size() == size && spare.format() == QImage::Format_RGB32) return spare;
        }
    }
    return QImage(size, QImage::Format_RGB32);
}

void TLatestFrameSink::recycle(QImage image) {
    std::lock_guard lock(m_mutex);
    keepSpare(std::move(image));
}

std::optional<TVideoFrame> TLatestFrameSink::take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_pending, std::nullopt);
}

TVideoFrame TLatestFrameSink::current() const {
    TVideoFrame f;
    {
        std::lock_guard lock(m_mutex);
        f = m_current;
    }
    // A deep copy: the sink's memory goes back to the client, and a snapshot must not change under
    // its user.
    f.image = f.image.copy();
    return f;
}

}  // namespace portvue::video
