/*
 * Reference-counts requests to keep the display on. The first acquire() becomes an Inhibit call
 * and the last release() an UnInhibit call on the session bus's org.freedesktop.ScreenSaver
 * service. All state lives at file level under one mutex, which is also held during the bus calls.
 * The cookie from Inhibit is kept for UnInhibit, and a process-state reset hook clears the count
 * and reports any holders that were left.
 */
#include "video/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <mutex>

#include "platform/ProcessState.h"

namespace portvue::video {

namespace {
std::mutex g_mutex;
int g_holders = 0;
quint32 g_cookie = 0;
bool g_inhibited = false;
// Each holder releases what it acquired.
[[maybe_unused]] const bool g_resetScreenSaverInhibitor =
    (registerProcessStateReset([] {
         std::lock_guard lock(g_mutex);
         // Returns an empty text when no holder is left; otherwise it clears the count and flag
         // without sending UnInhibit and returns a message.
         if (g_holders == 0) return QString();
         g_holders = 0;
         g_inhibited = false;
         return QStringLiteral("the screen saver is still held");
     }),
     true);

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

bool serviceAvailable(QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    QDBusConnectionInterface* iface = bus.interface();
    return iface && iface->isServiceRegistered(kService).value();
}
}  // namespace

void ScreenSaverInhibitor::acquire() {
    std::lock_guard lock(g_mutex);
    // The count rises even when no bus or service is found, so each release() pairs with one
    // acquire().
    if (g_holders++ > 0) return;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!serviceAvailable(bus)) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    call << QStringLiteral("portvue") << QStringLiteral("Live door camera video");
    // Blocks for at most 2000 ms; an invalid reply leaves g_inhibited false, so release() then
    // sends nothing.
    const QDBusReply<quint32> reply = bus.call(call, QDBus::Block, 2000);
    if (reply.isValid()) {
        g_cookie = reply.value();
        g_inhibited = true;
    }
}

void ScreenSaverInhibitor::release() {
    std::lock_guard lock(g_mutex);
    // A release with no holders is ignored, so the count never goes below zero.
    if (g_holders == 0 || --g_holders > 0) return;
    if (!g_inhibited) return;
    g_inhibited = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    call << g_cookie;
    // NoBlock: the reply is not awaited.
    bus.call(call, QDBus::NoBlock);
}

int ScreenSaverInhibitor::holders() {
    std::lock_guard lock(g_mutex);
    return g_holders;
}

bool ScreenSaverInhibitor::inhibited() {
    std::lock_guard lock(g_mutex);
    return g_inhibited;
}

}  // namespace portvue::video
