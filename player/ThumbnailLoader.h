#pragma once
// Makes the thumbnails of a folder on a worker thread, one file after the other in the order given,
// and hands each to the window as it is done (queued), so a folder of hundreds of recordings opens
// at once and fills in. Starting on another folder drops what is left of the previous one; results
// carry the number of their request so late ones are recognised.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace portvue::player {

class TThumbnailLoader : public QObject {
    Q_OBJECT
  public:
    TThumbnailLoader(int side, QImage playSymbol, QObject* parent = nullptr);
    // Stops after the file in progress and waits for it.
    ~TThumbnailLoader() override;

    // Makes thumbnails of `paths` (in this order) for files found under camera `camName`. Returns the
    // request's number; every earlier request is dropped.
    quint64 load(const QStringList& paths, const QString& camName);
    // Drops the current request.
    void cancel();
    quint64 currentRequest() const;

  signals:
    // One file got its thumbnail (files without one are skipped silently).
    void thumbnailReady(quint64 request, const QString& path, const QString& camName,
                        const QImage& thumbnail);
    // Every file of the request has been looked at.
    void requestDone(quint64 request);

  private:
    void work();

    const int m_side;
    const QImage m_play;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    quint64 m_request = 0;
    QStringList m_paths;
    QString m_camName;
    bool m_pending = false;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace portvue::player
