#pragma once
// Lists a folder and makes the thumbnails of its pictures and recordings on a worker thread, one file
// after the other in the browser's order, and hands each to the window as it is done, so a folder of
// hundreds of recordings opens at once and fills in. Starting on another folder drops what is left of
// the previous one; results carry the number of their request so late ones are recognised.
//
// The window never waits for the worker: destroying the loader only tells the worker to stop and
// drops what it still delivers, so a file on a hung network share cannot freeze the program.

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "player/Thumbnails.h"

namespace portvue::player {

class TThumbnailLoader : public QObject {
    Q_OBJECT
  public:
    // How a thumbnail is made; makeThumbnail unless a test gives another.
    using Maker =
        std::function<QImage(const QString& path, int side, const QImage& playSymbol, TPreviewFacts*)>;

    // At most this many thumbnails per folder (each is kept as a picture by the list).
    static constexpr int kMaxThumbnails = 2000;

    TThumbnailLoader(int side, QImage playSymbol, QObject* parent = nullptr, Maker maker = {});
    // Stops the worker after the file in progress without waiting for it.
    ~TThumbnailLoader() override;

    // Makes the thumbnails of the files of `folder` (see previewCandidates) found under camera
    // `camName`. Returns the request's number; every earlier request is dropped.
    quint64 load(const QString& folder, const QString& camName);
    // Drops the current request.
    void cancel();
    quint64 currentRequest() const;

  signals:
    // One file got its thumbnail (files without one are skipped silently). Delivered on the loader's
    // thread.
    void thumbnailReady(quint64 request, const QString& path, const QString& camName, const QImage& thumbnail,
                        const portvue::player::TPreviewFacts& facts);
    // Every file of the request has been looked at; `left` files were left out for the limit.
    void requestDone(quint64 request, int left);

  private:
    struct State;
    static void work(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

}  // namespace portvue::player
