#include "player/ThumbnailLoader.h"

#include "player/Thumbnails.h"

namespace portvue::player {

TThumbnailLoader::TThumbnailLoader(int side, QImage playSymbol, QObject* parent)
    : QObject(parent), m_side(side), m_play(std::move(playSymbol)) {
    m_thread = std::thread([this] { work(); });
}

TThumbnailLoader::~TThumbnailLoader() {
    {
        std::lock_guard l(m_mutex);
        m_stop = true;
        m_cv.notify_all();
    }
    m_thread.join();
}

quint64 TThumbnailLoader::load(const QStringList& paths, const QString& camName) {
    std::lock_guard l(m_mutex);
    ++m_request;
    m_paths = paths;
    m_camName = camName;
    m_pending = true;
    m_cv.notify_all();
    return m_request;
}

void TThumbnailLoader::cancel() {
    std::lock_guard l(m_mutex);
    ++m_request;
    m_paths.clear();
    m_pending = false;
}

quint64 TThumbnailLoader::currentRequest() const {
    std::lock_guard l(m_mutex);
    return m_request;
}

void TThumbnailLoader::work() {
    for (;;) {
        quint64 request;
        QStringList paths;
        QString camName;
        {
            std::unique_lock l(m_mutex);
            m_cv.wait(l, [&] { return m_stop || m_pending; });
            if (m_stop) return;
            request = m_request;
            paths = m_paths;
            camName = m_camName;
            m_pending = false;
        }
        bool dropped = false;
        for (const QString& path : paths) {
            {
                std::lock_guard l(m_mutex);
                if (m_stop) return;
                if (m_request != request) {
                    dropped = true;
                    break;
                }
            }
            const QImage thumb = makeThumbnail(path, m_side, m_play);
            if (!thumb.isNull()) emit thumbnailReady(request, path, camName, thumb);
        }
        if (!dropped) emit requestDone(request);
    }
}

}  // namespace portvue::player
