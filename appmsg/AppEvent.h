#pragma once
// Application messages: how worker threads and windows tell the main window (and each other) that
// something happened. Each message is one AppEvent posted with QCoreApplication::postEvent, so the
// sender never waits for the GUI. A message carries either nothing (look again) or one heap object,
// the payload, whose ownership travels with the event: the handler takes it, and whatever nobody
// takes — the receiver was already gone, the program is shutting down, the handler ignored it — is
// freed together with the event.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <memory>
#include <typeindex>

namespace portvue {

// QEvent::User + n, numbered like the WM_USER + n codes of the original message plan so traces and
// documentation line up. 3 and 14 are not used.
enum class AppMessage : int {
    WMTASKBAREVENT = 1,
    WMUPDATEEVENT = 2,
    WMMOXAEVENT = 4,
    WMTELUPDATEEVENT = 5,
    WMENDPROGRAM = 6,
    WMTCPUPDATEEVENT = 7,
    WMSTATECHANGEDEVENT = 8,
    WMSURVEILLANCECFGCHANGE = 10,
    WMSURVEILLANCESINGLE = 11,
    WMSURVEILLANCESINGLEACCEPTED = 12,
    WMTUERCLOSE = 13,
    WMSECVIDEOCLOSE = 15,
};

constexpr QEvent::Type appEventType(AppMessage m) {
    return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(m));
}

// Relay connection states carried by WMTCPUPDATEEVENT.
enum TcpState : int { tcpNotConnected = 1, tcpConnected = 2, tcpNotUsed = 3 };

class AppEvent : public QEvent {
  public:
    explicit AppEvent(AppMessage message, int param = 0);
    template <typename T>
    AppEvent(AppMessage message, std::unique_ptr<T> payload, int param = 0) : AppEvent(message, param) {
        setPayload(std::move(payload));
    }
    ~AppEvent() override;

    AppMessage message() const { return m_message; }
    // The word that travels beside the payload: the mouse message of a tray event, the relay state.
    int param() const { return m_param; }

    bool hasPayload() const { return m_payload != nullptr; }
    template <typename T>
    bool holds() const {
        return m_payload && m_type == std::type_index(typeid(T));
    }
    // Takes the payload when it is a T; otherwise nothing is taken and null is returned.
    template <typename T>
    std::unique_ptr<T> takePayload() {
        if (!holds<T>()) return nullptr;
        T* p = static_cast<T*>(m_payload);
        m_payload = nullptr;
        return std::unique_ptr<T>(p);
    }
    // Frees the payload now (a handler that only needs the notification).
    void releasePayload();

    static bool isAppEvent(const QEvent* e);
    static AppEvent* from(QEvent* e) { return isAppEvent(e) ? static_cast<AppEvent*>(e) : nullptr; }

  private:
    template <typename T>
    void setPayload(std::unique_ptr<T> payload) {
        m_payload = payload.release();
        m_type = std::type_index(typeid(T));
        m_deleter = [](void* p) { delete static_cast<T*>(p); };
    }

    AppMessage m_message;
    int m_param = 0;
    void* m_payload = nullptr;
    std::type_index m_type{typeid(void)};
    void (*m_deleter)(void*) = nullptr;
};

// Posts a message without waiting. Safe from any thread. When the receiver is gone (or goes before
// the event is delivered) the payload is freed.
void postAppMessage(const QPointer<QObject>& receiver, AppMessage message, int param = 0);
// Posts a ready event (takes it; deletes it when there is no receiver).
void postAppEvent(QObject* receiver, AppEvent* event);
template <typename T>
void postAppMessage(const QPointer<QObject>& receiver, AppMessage message, std::unique_ptr<T> payload,
                    int param = 0) {
    postAppEvent(receiver.data(), new AppEvent(message, std::move(payload), param));
}

}  // namespace portvue
