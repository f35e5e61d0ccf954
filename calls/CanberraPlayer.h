#pragma once
// The chime's sound through the desktop's sound server, with libcanberra (the freedesktop event
// sound library): theme sounds by name from the desktop's sound theme (freedesktop by default), or
// a sound file, at a volume. All of libcanberra's work runs on a thread of the player's own:
// connecting to the sound server, caching the ring sound, playing and cancelling. play() and stop()
// only post to it, so a sound server that hangs or is missing never holds up a door call.
//
// The connection is made when the player starts, and the incoming-call sound is cached then, so that
// a ring is heard at once. Without a sound server the player plays nothing and says so once in the
// log (category portvue.chime); it tries again at the next ring, since a session's sound server may
// start after the program.

#include <QString>
#include <QThread>
#include <atomic>

#include "calls/Chime.h"

namespace portvue {

class CanberraWorker;

class CanberraPlayer : public SoundPlayer {
    Q_OBJECT
  public:
    explicit CanberraPlayer(QObject* parent = nullptr);
    ~CanberraPlayer() override;

    void play(const ChimeSound& sound) override;
    void stop() override;

    // Whether the last attempt to reach a sound server worked (false until the first attempt ended).
    bool available() const { return m_available.load(); }
    // Waits until the first attempt to reach the sound server ended (tests and benchmarks).
    bool waitUntilOpened(int ms) const;

    // Decibels of the percent volume libcanberra expects (100 % = 0 dB).
    static double volumeDb(int percent);

  signals:
    // The sound server took the sound (on the player's thread's behalf, delivered on this one).
    void started();

  private:
    friend class CanberraWorker;
    QThread m_thread;
    CanberraWorker* m_worker = nullptr;
    std::atomic<bool> m_available{false};
    std::atomic<bool> m_opened{false};
    quint64 m_serial = 0;
};

}  // namespace portvue
