#pragma once
// One Portvue per login session: an exclusive flock on a lock file in the user's runtime folder.
// The lock is released by the kernel when the process ends, however it ends.

#include <QString>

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

    static QString defaultLockPath();

  private:
    QString m_path;
    int m_fd = -1;
};

}  // namespace portvue
