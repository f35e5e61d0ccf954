#pragma once
// The settings of what tells the user about door calls beside the door window: the chime, "Do not
// disturb" and the desktop notifications of missed calls. They live in the settings file under
// HKEY_CURRENT_USER\SOFTWARE\Varnek\Portvue\Calls (README, "Where things live", lists the values):
//
//   "chime"             dword   1  a ring plays a sound
//   "chimeVolume"       dword  80  0..100 (percent of the sound's own level)
//   "chimeRepeat"       dword   1  the sound repeats while the call rings
//   "chimeSound"        string  "" a sound file; empty: the desktop sound theme's incoming-call sound
//   "notifications"     dword   1  a desktop notification for each missed call
//   "doNotDisturb"      string  "" empty: off; "on": until switched off; else the local time it
//                                   ends at, "yyyy-MM-ddTHH:mm:ss"
//   Calls\Sounds: one string value per configured device (by its name): that station's sound file.
//
// Every setter writes at once, like the rest of the configuration.

#include <QDateTime>
#include <QString>
#include <optional>

#include "platform/Registry.h"

namespace portvue {

// The desktop sound theme's name of the incoming-call sound (freedesktop sound naming).
inline constexpr const char* kIncomingCallSound = "phone-incoming-call";

struct DoNotDisturb {
    enum class Kind { Off, UntilSwitchedOff, Until };
    Kind kind = Kind::Off;
    QDateTime until;  // Kind::Until

    // Whether it silences a call at `now` (an "until" that has passed is off).
    bool activeAt(const QDateTime& now) const;
    bool operator==(const DoNotDisturb&) const = default;

    static DoNotDisturb off() { return {}; }
    static DoNotDisturb untilSwitchedOff() { return {Kind::UntilSwitchedOff, {}}; }
    // For one hour from `now`.
    static DoNotDisturb forOneHour(const QDateTime& now);
    // Until 07:00 of the day after `now` (the night through, whenever it is switched on).
    static DoNotDisturb untilTomorrow(const QDateTime& now);

    // The stored text and back; unreadable text is off.
    QString toSetting() const;
    static DoNotDisturb fromSetting(const QString& text);
};

class CallSettings {
  public:
    static constexpr int kDefaultVolume = 80;

    // On the settings file of `registryFile` (empty: the default file).
    explicit CallSettings(const QString& registryFile = QString());

    bool chime() const;
    void setChime(bool on);
    int chimeVolume() const;  // 0..100
    void setChimeVolume(int percent);
    bool chimeRepeat() const;
    void setChimeRepeat(bool on);
    QString chimeSound() const;  // empty: the theme's sound
    void setChimeSound(const QString& file);
    // The sound file of one configured device; empty: the common sound.
    QString stationSound(const QString& deviceName) const;
    void setStationSound(const QString& deviceName, const QString& file);
    // Every device that has a sound of its own, with its file.
    QList<QPair<QString, QString>> stationSounds() const;

    bool notifications() const;
    void setNotifications(bool on);

    DoNotDisturb doNotDisturb() const;
    void setDoNotDisturb(const DoNotDisturb& d);

    QString registryFile() const { return m_registry.filePath(); }

  private:
    std::optional<qint32> readInt(const QString& name) const;
    void writeInt(const QString& name, qint32 value);
    QString readText(const QString& key, const QString& name) const;
    void writeText(const QString& key, const QString& name, const QString& value);

    Registry m_registry;
};

}  // namespace portvue
