#include "video/FrameSink.h"

namespace portvue::video {

QSize TLatestFrameSink::targetSize() const {
    return QSize(m_targetW.load(), m_targetH.load());
}

void TLatestFrameSink::setTargetSize(QSize size) {
    m_targetW = size.width();
    m_targetH = size.height();
}

void TLatestFrameSink::present(TVideoFrame frame) {
    std::lock_guard lock(m_mutex);
    if (m_pending) ++m_replaced;
    m_pending = frame;
    m_current = std::move(frame);
    ++m_presented;
}

std::optional<TVideoFrame> TLatestFrameSink::take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_pending, std::nullopt);
}

TVideoFrame TLatestFrameSink::current() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

}  // namespace portvue::video
