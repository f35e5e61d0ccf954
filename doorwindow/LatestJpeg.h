#pragma once

#include <QByteArray>
#include <mutex>

namespace portvue {

// The newest JPEG a stream received (written on the stream's thread, read on the GUI thread).
class LatestJpeg {
  public:
    void set(const QByteArray& jpeg) {
        std::lock_guard lock(m_mutex);
        m_jpeg = jpeg;
    }
    QByteArray get() const {
        std::lock_guard lock(m_mutex);
        return m_jpeg;
    }

  private:
    mutable std::mutex m_mutex;
    QByteArray m_jpeg;
};

}  // namespace portvue
