#pragma once
// What the tray icon says about the program's state, worked out from the state alone (tested as a
// table): whether door calls are suspended and how many rang meanwhile, whether the listener could not
// open its ports (then no door call arrives at all), and how many serial gateway calls wait behind the
// one shown. The same text heads the window that stands in for the tray on desktops without one.

#include <QDateTime>
#include <QIcon>
#include <QString>

namespace portvue {

struct TrayStatus {
    bool paused = false;
    int missedRings = 0;   // calls that arrived while suspended
    int blockedPort = 0;   // a listener port that could not be opened; 0 when all are open
    QString portHolder;    // the program holding it, where it could be seen
    int waitingCalls = 0;  // gateway calls queued behind the one shown
    int missedCalls = 0;   // missed calls not yet seen in the call history
    bool doNotDisturb = false;
    QDateTime doNotDisturbUntil;  // invalid: until switched off
    QString remoteOpening;        // the last door opened from outside (the smart home), as said
    bool operator==(const TrayStatus&) const = default;
};

enum class TrayIconKind { Normal, Paused, Problem };

// A listener problem outweighs a suspension: calls are lost either way, but only the problem is
// news to the user.
TrayIconKind trayIconKind(const TrayStatus& s);

// The icon resource of the state, and the icon itself (the problem icon is the normal one with a red
// mark, so that it reads as "something is wrong with this program" and not as a new program).
QString trayIconResource(TrayIconKind kind);
// With missed calls the icon carries their count in a badge.
QIcon trayIconPicture(TrayIconKind kind, int missedCalls = 0);

// The tooltip: the application title, then one line per thing the user should know, in the current
// language.
QString trayToolTip(const TrayStatus& s);

}  // namespace portvue
