#pragma once
// Waking the screen before a door picture pops up: somebody at the door must not be answered by a
// dark monitor. The session decides how its screen is blanked, so every way it offers is asked:
//
//  - the screen saver services on the session bus (the freedesktop interface, which KDE, Xfce and
//    others implement, and the GNOME, MATE and Cinnamon interfaces) are told of user activity, GNOME's
//    shield is lowered and Mutter's display power saving is switched off;
//  - on X11 the server's own screen saver is reset and DPMS is forced back on.
//
// Nothing is waited for: a hanging service or an unreachable display must not delay the door window.
// Services that are not running are not started for this (no bus activation).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

class QDBusConnection;

namespace portvue {

// One message the wake sends on the session bus.
struct ScreenWakeCall {
    QString service;
    QString path;
    QString interface;
    QString method;
    QVariantList arguments;
};

// The messages, in the order they are sent (for the record and for tests).
const QList<ScreenWakeCall>& screenWakeCalls();

// Everything at once, on the session bus and the X display of the environment. A no-op where the
// session offers neither.
void wakeScreen();

// The session bus part: sends every message without waiting; false when the bus is not connected.
bool wakeScreenOverDBus(QDBusConnection& bus);

// The X11 part, on its own connection to `displayName` (empty: $DISPLAY), on a pool thread so that
// a slow display cannot block the caller. Returns false when there is no display to ask.
bool wakeX11Display(const QByteArray& displayName = QByteArray());

// The X11 part, blocking: resets the server's screen saver and forces DPMS on. False when the
// display cannot be opened. Used by wakeX11Display() and by tests.
bool wakeX11DisplayNow(const QByteArray& displayName);

}  // namespace portvue
