#pragma once
// How a worker thread hands results to an object on the GUI thread that may go away before the worker
// is done (a window closed while a slow folder is still being read). The object detaches the link
// before it goes; whatever the worker posts afterwards is dropped. The owner therefore never has to
// wait for the worker, which may be stuck in a read of a slow or hung file system.

#include <QMetaObject>
#include <QObject>
#include <memory>
#include <mutex>
#include <utility>

namespace portvue::player {

class TOwnerLink {
  public:
    explicit TOwnerLink(QObject* owner) : m_owner(owner) {}

    // GUI thread, before the owner goes: nothing is delivered from now on.
    void detach() {
        std::lock_guard l(m_mutex);
        m_owner = nullptr;
    }
    bool detached() const {
        std::lock_guard l(m_mutex);
        return m_owner == nullptr;
    }
    // Any thread: runs `f` on the owner's thread, unless the owner has detached (then false). A call
    // queued before the owner went is dropped by Qt with the owner.
    template <class F>
    bool post(F&& f) {
        std::lock_guard l(m_mutex);
        if (!m_owner) return false;
        QMetaObject::invokeMethod(m_owner, std::forward<F>(f), Qt::QueuedConnection);
        return true;
    }

  private:
    mutable std::mutex m_mutex;
    QObject* m_owner;
};

}  // namespace portvue::player
