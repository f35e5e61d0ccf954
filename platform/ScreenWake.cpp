#include "platform/ScreenWake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QThreadPool>

#include "platform/Logging.h"

// Xlib's macros (None, Status, Bool, ...) clash with Qt's names: after every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace portvue {

namespace {

ScreenWakeCall activity(const char* service, const char* path) {
    return {QString::fromLatin1(service),
            QString::fromLatin1(path),
            QString::fromLatin1(service),
            QStringLiteral("SimulateUserActivity"),
            {}};
}

}  // namespace

const QList<ScreenWakeCall>& screenWakeCalls() {
    static const QList<ScreenWakeCall> calls = {
        activity("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"),
        // GNOME Shell: lowering the shield wakes the monitor (a locked session stays locked).
        {QStringLiteral("org.gnome.ScreenSaver"),
         QStringLiteral("/org/gnome/ScreenSaver"),
         QStringLiteral("org.gnome.ScreenSaver"),
         QStringLiteral("SetActive"),
         {QVariant(false)}},
        // Older gnome-screensaver and its MATE and Cinnamon descendants.
        activity("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"),
        activity("org.mate.ScreenSaver", "/org/mate/ScreenSaver"),
        activity("org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"),
        // Mutter switches the outputs off by itself (also on Wayland, where X11 cannot help).
        {QStringLiteral("org.gnome.Mutter.DisplayConfig"),
         QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
         QStringLiteral("org.freedesktop.DBus.Properties"),
         QStringLiteral("Set"),
         {QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("PowerSaveMode"),
          QVariant::fromValue(QDBusVariant(0))}},
    };
    return calls;
}

bool wakeScreenOverDBus(QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    for (const ScreenWakeCall& c : screenWakeCalls()) {
        QDBusMessage m = QDBusMessage::createMethodCall(c.service, c.path, c.interface, c.method);
        m.setArguments(c.arguments);
        // A service that is not running stays so; its error reply is simply not read.
        m.setAutoStartService(false);
        bus.send(m);
    }
    return true;
}

bool wakeX11DisplayNow(const QByteArray& displayName) {
    Display* dpy = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!dpy) return false;
    // Resetting the server's screen saver ends it; DPMS is forced on as well, because servers differ in
    // whether the reset alone powers a sleeping monitor up.
    XResetScreenSaver(dpy);
    int eventBase = 0, errorBase = 0;
    if (DPMSQueryExtension(dpy, &eventBase, &errorBase) && DPMSCapable(dpy)) DPMSForceLevel(dpy, DPMSModeOn);
    XFlush(dpy);
    XCloseDisplay(dpy);
    return true;
}

bool wakeX11Display(const QByteArray& displayName) {
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
    if (name.isEmpty()) return false;
    QThreadPool::globalInstance()->start([name] {
        if (!wakeX11DisplayNow(name)) qCDebug(lcWake) << "display" << name << "not reachable";
    });
    return true;
}

void wakeScreen() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        wakeScreenOverDBus(bus);
    }
    wakeX11Display();
}

}  // namespace portvue
