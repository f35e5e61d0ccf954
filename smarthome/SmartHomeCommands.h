#pragma once
// Commands from the broker, and the gate every one of them passes before anything happens at a door.
//
// A command is a message to P/door/D/open/set ("Open door") or P/door/D/light/set ("Light"). Its
// payload is empty, "PRESS", "OPEN" or "ON" (any case), or a JSON object {"code":"1234"}; a code is
// up to 16 characters of 0-9, A-F, "*" and "#". Anything else is malformed.
//
// The gate (one per bridge, used on the network thread) lets a command through only when
//  - the connection to the broker is authenticated (user and password, or a client certificate),
//  - the door is configured and the command is switched on for it (both are off by default),
//  - for "Open door": the command carries the door's release-buzzer code when the door has one (and
//    a code at all when the user must always enter one),
//  - no command of the same kind for the same door came in the last kHoldOffMs. Every attempt that
//    reaches the code check starts the hold-off, right or wrong, so codes cannot be tried quickly.
// Everything else is dropped and counted by reason; nothing is ever queued for later.

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace portvue::smarthome {

enum class TCommandKind { OpenDoor, Light };

enum class TCommandVerdict {
    Accepted,
    Oversized,         // longer than kMaxPayload
    Malformed,         // payload not understood
    Unknown,           // not a command topic, an unknown command or an unknown door
    NotAuthenticated,  // the connection to the broker is anonymous
    Disabled,          // the command is not switched on for the door
    CodeMissing,
    CodeWrong,
    TooSoon,  // within the hold-off of the last attempt
};
constexpr int kVerdictCount = int(TCommandVerdict::TooSoon) + 1;
// For the log and the command results: "accepted", "oversized", ..., "too_soon".
const char* verdictName(TCommandVerdict v);

struct TCommand {
    TCommandKind kind = TCommandKind::OpenDoor;
    QString door;  // the configured record's name
    QString code;  // as the command carried it (empty when none)
};

// What the gate knows of a door.
struct TDoorCommandRules {
    QString name;
    bool openDoor = false;
    bool light = false;
    QString code;             // the stored release-buzzer code; empty when none
    bool codeAlways = false;  // the user always enters the code (then one must come)
};

struct TParsedPayload {
    bool ok = false;
    QString code;
};
// Reads a command payload (pure).
TParsedPayload parseCommandPayload(const QByteArray& payload);

class TCommandGate {
  public:
    static constexpr uint32_t kHoldOffMs = 5000;
    static constexpr int kMaxPayload = 256;
    static constexpr int kMaxCodeLength = 16;

    // `prefix` is the topic prefix; `rules` the doors; thread-safe.
    void setRules(const QString& prefix, const QList<TDoorCommandRules>& rules, bool authenticated);

    struct Result {
        TCommandVerdict verdict = TCommandVerdict::Unknown;
        TCommand command;  // filled from Disabled on (the door and kind are known)
    };
    // Checks one message at tick `now` (platform Clock ticks) and counts the verdict.
    Result check(const QByteArray& topic, const QByteArray& payload, uint32_t now);

    quint64 count(TCommandVerdict v) const { return m_counts[size_t(v)].load(); }
    quint64 dropped() const;

  private:
    mutable std::mutex m_mutex;
    QByteArray m_prefix;
    std::map<QString, TDoorCommandRules> m_rules;  // by topic id
    bool m_authenticated = false;
    std::map<std::pair<QString, int>, uint32_t> m_lastAttempt;  // (door id, kind) -> tick
    std::array<std::atomic<quint64>, kVerdictCount> m_counts{};
};

}  // namespace portvue::smarthome
