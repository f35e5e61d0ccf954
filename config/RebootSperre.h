#pragma once
// The reboot lock keeps the program away from devices while the configuration dialog reboots them.
// Device accesses (discovery answers, picture fetches) enter with isBlocked() and leave with
// leaveBlock(); blockVideo() sets the block and waits until every access inside has left, while the
// GUI keeps running.

#include <QMutex>
#include <QString>
#include <QWaitCondition>

namespace portvue {

class TRebootSperre {
  public:
    TRebootSperre();
    ~TRebootSperre();
    TRebootSperre(const TRebootSperre&) = delete;
    TRebootSperre& operator=(const TRebootSperre&) = delete;

    // False: the caller is now inside and must call leaveBlock() when done. True: skip the access.
    bool isBlocked(const QString& caller);
    void leaveBlock(const QString& caller);
    // Blocks new accesses and returns once none is inside; pending GUI events keep being processed.
    void blockVideo();
    void unblockVideo();

    bool bblocked() const;
    bool started() const { return m_started; }
    int count() const;

  private:
    mutable QMutex kritSec;
    QWaitCondition m_left;
    bool blocked = false;
    bool m_started = false;
    int m_count = 0;
};

// The process-wide reboot lock (nullptr before start-up and after shutdown).
TRebootSperre* rebootSperre();
void setRebootSperre(TRebootSperre* lock);

}  // namespace portvue
