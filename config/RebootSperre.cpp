/*
 * Keeps a count of workers inside a guarded section and a flag that refuses new entries, both
 * under kritSec. One instance is published through an atomic global pointer. isBlocked() enters
 * when the flag is not set, and each entry is matched by leaveBlock(). blockVideo() sets the flag
 * and then waits until the count is zero.
 */
#include "config/RebootSperre.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <atomic>

#include "platform/Logging.h"

namespace portvue {

namespace {
std::atomic<TRebootSperre*> g_lock{nullptr};
}

TRebootSperre* rebootSperre() {
    return g_lock.load();
}
void setRebootSperre(TRebootSperre* lock) {
    g_lock.store(lock);
}

TRebootSperre::TRebootSperre() : m_started(true) {}

TRebootSperre::~TRebootSperre() {
    m_started = false;
    unblockVideo();
}

bool TRebootSperre::isBlocked(const QString& caller) {
    QMutexLocker l(&kritSec);
    // Only an admitted caller is counted; a return value of true means the caller was refused.
    if (!blocked) ++m_count;
    qCDebug(lcReboot) << caller << (blocked ? "refused" : "entered") << m_count;
    return blocked;
}

void TRebootSperre::leaveBlock(const QString& caller) {
    QMutexLocker l(&kritSec);
    if (m_count > 0) --m_count;  // an unmatched leave must not let the counter go negative
    qCDebug(lcReboot) << caller << "left" << m_count;
    m_left.wakeAll();
}

void TRebootSperre::blockVideo() {
    QMutexLocker l(&kritSec);
    blocked = true;
    while (m_count > 0) {
        l.unlock();
        // Workers inside may need the GUI thread to finish; keep it running.
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
        l.relock();
        // Waits at most 100 ms per round, so events are processed again even when no leave wakes
        // it.
        if (m_count > 0) m_left.wait(&kritSec, 100);
    }
}

void TRebootSperre::unblockVideo() {
    QMutexLocker l(&kritSec);
    blocked = false;
}

bool TRebootSperre::bblocked() const {
    QMutexLocker l(&kritSec);
    return blocked;
}

int TRebootSperre::count() const {
    QMutexLocker l(&kritSec);
    return m_count;
}

}  // namespace portvue
