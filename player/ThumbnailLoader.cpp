/*
 * Runs one detached worker thread per loader that waits for a request, lists the folder's
 * candidates and makes each thumbnail with the maker, posting every result back through the link.
 * The loader and its worker share a State held by shared_ptr, so the state outlives whichever of
 * them lets go first. load and cancel bump the request counter under the mutex. The worker
 * compares its own copy before each file and leaves the folder as soon as it no longer matches.
 * requestDone is posted only for a folder that ran to its end.
 */
#include "player/ThumbnailLoader.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "player/OwnerLink.h"

namespace portvue::player {

struct TThumbnailLoader::State {
    State(TThumbnailLoader* owner, int side, QImage play, Maker maker)
        : owner(owner), link(owner), side(side), play(std::move(play)), maker(std::move(maker)) {}
    // Only used on the owner's thread, by what the link delivers while the owner lives.
    TThumbnailLoader* const owner;
    TOwnerLink link;
    const int side;
    const QImage play;
    const Maker maker;
    std::mutex mutex;
    std::condition_variable cv;
    // Bumped by load and cancel; a worker copy that differs from it marks that worker's job as
    // stale.
    quint64 request = 0;
    QString folder;
    QString camName;
    // Set by load, cleared by the worker when it takes the job and by cancel, so a cancelled
    // request that was not yet taken is never started.
    bool pending = false;
    bool stop = false;
};

TThumbnailLoader::TThumbnailLoader(int side, QImage playSymbol, QObject* parent, Maker maker)
    : QObject(parent) {
    // Without a maker given, the real makeThumbnail is used.
    if (!maker)
        maker = [](const QString& path, int s, const QImage& play, TPreviewFacts* facts) {
            return makeThumbnail(path, s, play, facts);
        };
    m_state = std::make_shared<State>(this, side, std::move(playSymbol), std::move(maker));
    // The thread holds its own copy of the shared_ptr, so State lives until both loader and worker
    // have let it go; being detached, it is never joined.
    std::thread([state = m_state] { work(state); }).detach();
}

TThumbnailLoader::~TThumbnailLoader() {
    // The link is detached before stop is set, so anything the worker still posts is dropped
    // rather than reaching the loader being destroyed.
    m_state->link.detach();
    std::lock_guard l(m_state->mutex);
    m_state->stop = true;
    m_state->cv.notify_all();
}

quint64 TThumbnailLoader::load(const QString& folder, const QString& camName) {
    std::lock_guard l(m_state->mutex);
    // E.g. with request 4 running, load makes it 5; the worker's next check for 4 fails, and it
    // leaves the folder without requestDone.
    ++m_state->request;
    m_state->folder = folder;
    m_state->camName = camName;
    m_state->pending = true;
    m_state->cv.notify_all();
    return m_state->request;
}

void TThumbnailLoader::cancel() {
    std::lock_guard l(m_state->mutex);
    // No notify is needed: pending is false, so a waiting worker keeps sleeping, and a busy one
    // notices the new number at its next check.
    ++m_state->request;
    m_state->folder.clear();
    m_state->pending = false;
}

quint64 TThumbnailLoader::currentRequest() const {
    std::lock_guard l(m_state->mutex);
    return m_state->request;
}

void TThumbnailLoader::work(std::shared_ptr<State> state) {
    const auto current = [&state](quint64 request) {
        std::lock_guard l(state->mutex);
        return !state->stop && state->request == request;
    };
    for (;;) {
        quint64 request;
        QString folder, camName;
        {
            std::unique_lock l(state->mutex);
            // The predicate guards against spurious wake-ups and against a notify sent before the
            // worker began waiting.
            state->cv.wait(l, [&] { return state->stop || state->pending; });
            if (state->stop) return;
            request = state->request;
            folder = state->folder;
            camName = state->camName;
            // The job is copied out and pending cleared under the lock; a load arriving while this
            // job runs sets pending again and is taken next.
            state->pending = false;
        }
        int left = 0;
        // Listing runs outside the lock, so load and cancel never wait on a slow directory.
        const QStringList paths = previewCandidates(folder, kMaxThumbnails, &left);
        bool dropped = false;
        for (const QString& path : paths) {
            // Checked before each file: a thumbnail already being made is still posted after a
            // newer request, and receivers tell it apart by its request number.
            if (!current(request)) {
                dropped = true;
                break;
            }
            TPreviewFacts facts;
            const QImage thumb = state->maker(path, state->side, state->play, &facts);
            if (thumb.isNull()) continue;
            TThumbnailLoader* owner = state->owner;
            // Everything is captured by value; owner is only dereferenced when the posted call
            // runs on the owner's thread.
            state->link.post([owner, request, path, camName, thumb, facts] {
                emit owner->thumbnailReady(request, path, camName, thumb, facts);
            });
        }
        // A folder with no candidates still gets requestDone, with left being 0.
        if (!dropped) {
            TThumbnailLoader* owner = state->owner;
            state->link.post([owner, request, left] { emit owner->requestDone(request, left); });
        }
    }
}

}  // namespace portvue::player
