#pragma once
// The chime: a door call that rings at this workstation is heard, not only seen. It follows the call
// events hub and plays the ring through a SoundPlayer:
//
//  - a Ring starts the sound of its station (the device's own sound file, else the common one, else
//    the desktop sound theme's incoming-call sound) at the configured volume; a video-only picture
//    plays nothing, and neither does anything while "Do not disturb" is on;
//  - the sound repeats while the call rings (when so configured), for at most kMaxRingMs, so that a
//    station that never says it is idle cannot ring for ever;
//  - it stops as soon as the user acts in the door window (door opener, light, picture, closing it),
//    the call is answered at another workstation, or it ends. With several calls ringing, the newest
//    one is heard until each is answered or over.
//
// The chime never waits for the sound: the player works on a thread of its own.

#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "appmsg/CallEvents.h"

namespace portvue {

class CallSettings;

struct ChimeSound {
    QString themeId;  // a sound of the desktop's sound theme
    QString file;     // or a sound file (wins when set)
    int volume = 80;  // percent
    bool operator==(const ChimeSound&) const = default;
};

class SoundPlayer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Plays the sound once, replacing whatever plays. Returns at once.
    virtual void play(const ChimeSound& sound) = 0;
    // Stops what plays. Returns at once.
    virtual void stop() = 0;

  signals:
    // The sound last asked for played to its end (not after stop() or a newer play()).
    void finished();
};

class TChime : public QObject {
    Q_OBJECT
  public:
    static constexpr uint32_t kMaxRingMs = 120000;

    TChime(CallEvents& hub, CallSettings& settings, SoundPlayer& player, QObject* parent = nullptr);

    // The sound for a ring of the device `record` with the settings as they are now.
    ChimeSound soundFor(const QString& record) const;
    // Calls heard now.
    int ringingCount() const { return int(m_ringing.size()); }
    // Stops the sound of every ringing call ("Do not disturb" was switched on).
    void silence();

  private:
    struct Ringing {
        quint64 id;
        ChimeSound sound;
        uint32_t since;
    };
    void onEvent(const CallEvent& e);
    void forget(quint64 id);
    void playedToEnd();

    CallSettings& m_settings;
    SoundPlayer& m_player;
    std::vector<Ringing> m_ringing;  // oldest first; the last one is heard
};

}  // namespace portvue
