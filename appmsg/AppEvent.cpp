/*
 * Carries out the event life cycle declared in the header: the event type comes from the message
 * number, a payload nobody took is freed in the destructor, and posting either hands the event to
 * Qt or deletes it.
 */
#include "appmsg/AppEvent.h"

#include <QCoreApplication>

namespace portvue {

AppEvent::AppEvent(AppMessage message, int param)
    : QEvent(appEventType(message)), m_message(message), m_param(param) {}

AppEvent::~AppEvent() {
    releasePayload();
}

void AppEvent::releasePayload() {
    if (m_payload && m_deleter) m_deleter(m_payload);
    // Cleared even without a deleter, so the destructor never frees the same payload twice.
    m_payload = nullptr;
}

bool AppEvent::isAppEvent(const QEvent* e) {
    if (!e) return false;
    const int t = static_cast<int>(e->type());
    // The type range alone is not enough, since other events may use the same QEvent::User
    // numbers; the cast confirms that it is an AppEvent.
    return t > QEvent::User && t <= QEvent::User + static_cast<int>(AppMessage::WMSECVIDEOCLOSE) &&
           dynamic_cast<const AppEvent*>(e) != nullptr;
}

void postAppEvent(QObject* receiver, AppEvent* event) {
    if (!receiver) {
        // Deleting the event here frees its payload through the destructor.
        delete event;
        return;
    }
    // Qt deletes events still queued for an object that is destroyed, and with them their payloads.
    QCoreApplication::postEvent(receiver, event);
}

void postAppMessage(const QPointer<QObject>& receiver, AppMessage message, int param) {
    postAppEvent(receiver.data(), new AppEvent(message, param));
}

}  // namespace portvue
