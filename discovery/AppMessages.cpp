/*
 * Posts application events and copies door-station and input-change records. postAppMessage reads
 * the guarded pointer once, then hands a new event to postAppEvent. Each Assign takes only a
 * source of its own class and ignores self-assignment.
 */
#include "discovery/AppMessages.h"

#include <QCoreApplication>

#include "platform/Clock.h"

namespace portvue {

void postAppEvent(QObject* receiver, AppEvent* event) {
    // postEvent takes ownership; Qt deletes events still queued for a receiver that is destroyed,
    // and with them their payloads.
    QCoreApplication::postEvent(receiver, event);
}

bool postAppMessage(const QPointer<QObject>& receiver, int code, qintptr wParam, qintptr lParam) {
    QObject* target = receiver.data();
    // A receiver already destroyed leaves the guarded pointer null; then nothing is allocated or
    // posted.
    if (!target) return false;
    postAppEvent(target, new AppEvent(code, wParam, lParam));
    return true;
}

telefonObjekt::telefonObjekt() : FMilliseconds(Clock::ticks()) {}

void telefonObjekt::Assign(const TPersistentRecord* source) {
    // A null source, or one of another class, fails the cast and leaves this object unchanged.
    const auto* s = dynamic_cast<const telefonObjekt*>(source);
    if (!s || s == this) return;
    FStatus = s->FStatus;
    FNummer = s->FNummer;
    FIpAdresse = s->FIpAdresse;
    statusnummer = s->statusnummer;
    FPacket = s->FPacket;
}

void stateChangeObjekt::Assign(const TPersistentRecord* source) {
    const auto* s = dynamic_cast<const stateChangeObjekt*>(source);
    if (!s || s == this) return;
    FStatus1 = s->FStatus1;
    FStatus2 = s->FStatus2;
    FIpAdresse = s->FIpAdresse;
    FPort = s->FPort;
}

}  // namespace portvue
