#pragma once
// One Portvue per login session: an exclusive flock on a lock file in the user's runtime folder.
// The lock is released by the kernel when the process ends, however it ends.
//
// A second start does not just end: it knocks at a socket beside the lock file, where the running
// instance listens, so that the user who started the program again sees it come forward. Only knocks
// from the same user count.

#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace portvue {

class SingleInstance {
  public:
    // lockPath empty: $XDG_RUNTIME_DIR/portvue.lock, or /tmp/portvue-<uid>.lock without a runtime dir.
    explicit SingleInstance(QString lockPath = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock (or already held it).
    bool tryAcquire();
    bool isHeld() const { return m_fd >= 0; }
    void release();
    QString lockPath() const { return m_path; }

    // The holder of the lock: listens for knocks; `onKnock` runs on this thread's event loop for each.
    // False when the socket cannot be made (the program then runs without it).
    bool listenForKnocks(std::function<void()> onKnock);
    // A start that found the lock held: knocks at the holder's socket. False when nobody listens there.
    bool knock() const;
    // The socket: the lock file's name with ".knock" appended.
    QString knockPath() const { return m_path + QStringLiteral(".knock"); }

    static QString defaultLockPath();

  private:
    void knocked();
    void stopListening();

    QString m_path;
    int m_fd = -1;
    int m_listenFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onKnock;
};

}  // namespace portvue
