/*
 * Plays the chime through libcanberra on a thread of its own: CanberraPlayer, on the caller's
 * thread, only posts queued calls to a CanberraWorker that lives on that thread and owns the
 * ca_context. Each play() carries a serial, and the worker keeps the latest one. libcanberra's
 * completion callback is routed back to the worker's thread, where finished() is sent only if that
 * serial is still current. The connection state reaches the caller's thread through the player's
 * atomic flags.
 */
#include "calls/CanberraPlayer.h"

#include "calls/CallSettings.h"

#include <canberra.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcChime)

namespace portvue {

namespace {
// One id for every ring, so cancelling it stops whatever ring plays, and a new play() replaces the
// old one.
constexpr uint32_t kSoundId = 1;
}

// Lives on the player's thread; owns the libcanberra context.
class CanberraWorker : public QObject {
  public:
    explicit CanberraWorker(CanberraPlayer* owner) : m_owner(owner) {}
    ~CanberraWorker() override { close(); }

    void open() {
        // Does nothing while a context exists; after a failure m_ctx stays null, so the next
        // play() tries again.
        if (m_ctx) return;
        int r = ca_context_create(&m_ctx);
        if (r == CA_SUCCESS)
            r = ca_context_change_props(m_ctx, CA_PROP_APPLICATION_NAME, "Portvue", CA_PROP_APPLICATION_ID,
                                        "portvue", CA_PROP_APPLICATION_ICON_NAME, "portvue", nullptr);
        if (r == CA_SUCCESS) r = ca_context_open(m_ctx);
        if (r != CA_SUCCESS) {
            // The warning is logged once per outage; a later success resets the flag and logs the
            // recovery.
            if (!m_toldUnavailable)
                qCWarning(lcChime) << "no sound for door calls: the sound server cannot be reached ("
                                   << ca_strerror(r) << ")";
            m_toldUnavailable = true;
            close();
        } else {
            // The ring sound is ready before the first ring.
            ca_context_cache(m_ctx, CA_PROP_EVENT_ID, kIncomingCallSound, nullptr);
            if (m_toldUnavailable) qCInfo(lcChime) << "the sound server can be reached again";
            m_toldUnavailable = false;
        }
        // Written on the worker's thread and read on the owner's by available() and
        // waitUntilOpened(), hence the atomics.
        m_owner->m_available = m_ctx != nullptr;
        m_owner->m_opened = true;
    }

    void close() {
        if (!m_ctx) return;
        ca_context_destroy(m_ctx);  // finishes the callbacks of what still played
        m_ctx = nullptr;
    }

    void play(const ChimeSound& sound, quint64 serial) {
        if (!m_ctx) open();
        if (!m_ctx) return;
        ca_context_cancel(m_ctx, kSoundId);
        // Remembered so that done() can tell whether its sound is still the one last asked for.
        m_serial = serial;
        ca_proplist* p = nullptr;
        ca_proplist_create(&p);
        if (!sound.file.isEmpty())
            ca_proplist_sets(p, CA_PROP_MEDIA_FILENAME, QFile::encodeName(sound.file).constData());
        else
            ca_proplist_sets(p, CA_PROP_EVENT_ID, sound.themeId.toUtf8().constData());
        ca_proplist_sets(p, CA_PROP_EVENT_DESCRIPTION, "Door call");
        ca_proplist_sets(p, CA_PROP_MEDIA_ROLE, "event");
        ca_proplist_sets(p, CA_PROP_CANBERRA_CACHE_CONTROL, "permanent");
        // For example, 80 % gives 20*log10(0.8), about -1.94, which is sent as the text "-1.94".
        ca_proplist_sets(p, CA_PROP_CANBERRA_VOLUME,
                         QByteArray::number(CanberraPlayer::volumeDb(sound.volume), 'f', 2).constData());
        // The callback deletes it; it is deleted here instead when no play was accepted.
        auto* target = new Target{this, serial};
        int r = ca_context_play_full(m_ctx, kSoundId, p, &CanberraWorker::done, target);
        if (r != CA_SUCCESS && !sound.file.isEmpty()) {
            // A file the server cannot play: the theme's sound rings instead.
            qCWarning(lcChime) << "sound file" << sound.file << "cannot be played (" << ca_strerror(r) << ")";
            ca_proplist_sets(p, CA_PROP_MEDIA_FILENAME, "");
            ca_proplist_sets(p, CA_PROP_EVENT_ID, kIncomingCallSound);
            r = ca_context_play_full(m_ctx, kSoundId, p, &CanberraWorker::done, target);
        }
        ca_proplist_destroy(p);
        if (r != CA_SUCCESS) {
            delete target;
            qCWarning(lcChime) << "the ring sound cannot be played (" << ca_strerror(r) << ")";
            if (r == CA_ERROR_DISCONNECTED || r == CA_ERROR_STATE) close();  // reconnect at the next ring
            return;
        }
        QMetaObject::invokeMethod(m_owner, &CanberraPlayer::started, Qt::QueuedConnection);
    }

    void stop() {
        // Serials start at 1, so 0 never matches, and a callback still pending finds that its
        // sound is no longer current.
        m_serial = 0;
        if (m_ctx) ca_context_cancel(m_ctx, kSoundId);
    }

  private:
    struct Target {
        CanberraWorker* worker;
        quint64 serial;
    };
    // On libcanberra's thread, once per sound that started; the context (and so this worker) is still
    // there, since destroying the context finishes the callbacks first.
    static void done(ca_context*, uint32_t, int error, void* userdata) {
        auto* t = static_cast<Target*>(userdata);
        CanberraWorker* w = t->worker;
        const quint64 serial = t->serial;
        delete t;
        if (error != CA_SUCCESS) return;  // cancelled, replaced, or the server went away
        QMetaObject::invokeMethod(
            w,
            [w, serial] {
                if (serial == w->m_serial)
                    QMetaObject::invokeMethod(w->m_owner, &SoundPlayer::finished, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    CanberraPlayer* m_owner;
    ca_context* m_ctx = nullptr;
    quint64 m_serial = 0;
    bool m_toldUnavailable = false;
};

CanberraPlayer::CanberraPlayer(QObject* parent) : SoundPlayer(parent) {
    m_thread.setObjectName(QStringLiteral("chime"));
    m_worker = new CanberraWorker(this);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // Opening is queued, so connecting to the sound server does not hold up the constructor's
    // thread.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->open(); }, Qt::QueuedConnection);
}

CanberraPlayer::~CanberraPlayer() {
    m_thread.quit();
    m_thread.wait();
    // The worker (and its libcanberra context) goes once its thread has ended.
    delete m_worker;
}

void CanberraPlayer::play(const ChimeSound& sound) {
    // The lambda holds its own copy of the sound, so the caller's object may go at once.
    const quint64 serial = ++m_serial;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, sound, serial] { w->play(sound, serial); }, Qt::QueuedConnection);
}

void CanberraPlayer::stop() {
    ++m_serial;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->stop(); }, Qt::QueuedConnection);
}

bool CanberraPlayer::waitUntilOpened(int ms) const {
    QElapsedTimer t;
    t.start();
    while (!m_opened.load() && t.elapsed() < ms) QThread::msleep(2);
    return m_opened.load();
}

double CanberraPlayer::volumeDb(int percent) {
    // Clamping to 1 keeps log10 finite: 0 % gives -40 dB, 50 % about -6.02 dB and 100 % 0 dB.
    const int p = std::clamp(percent, 1, 100);
    return 20.0 * std::log10(p / 100.0);
}

}  // namespace portvue
