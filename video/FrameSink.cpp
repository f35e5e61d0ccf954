#include "video/FrameSink.h"

#include <QMetaObject>

namespace portvue::video {

QSize TLatestFrameSink::targetSize() const {
    return QSize(m_targetW.load(), m_targetH.load());
}

void TLatestFrameSink::setTargetSize(QSize size) {
    m_targetW = size.width();
    m_targetH = size.height();
}

void TLatestFrameSink::setNotify(std::function<void()> notify) {
    std::lock_guard lock(m_mutex);
    m_notify = std::move(notify);
}

void TLatestFrameSink::present(TVideoFrame frame) {
    bool queue = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending) ++m_replaced;
        m_pending = frame;
        m_current = std::move(frame);
        ++m_presented;
        if (!m_notifyQueued) {
            m_notifyQueued = true;
            queue = true;
        }
    }
    if (queue)
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
}

void TLatestFrameSink::deliver() {
    std::function<void()> notify;
    {
        std::lock_guard lock(m_mutex);
        m_notifyQueued = false;
        notify = m_notify;
    }
    if (notify) notify();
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
