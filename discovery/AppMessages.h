#pragma once
// Application messages: how worker threads and windows tell the main window (and each other) that
// something happened. A message is a posted QEvent whose type is the message code; it carries either
// nothing (look again), a number (wParam/lParam), or one payload object whose ownership travels with
// the event. Posting never blocks, so a worker never waits for the user interface. A receiver that is
// gone (or goes before the event is delivered) frees the payload with the event.
//
// The payload classes of the event-reception side (door stations, input changes) live here too, so
// that the listener can post them without depending on the application shell.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "config/cfgTypes.h"

namespace portvue {

// Message codes: the same offsets above QEvent::User as the original window messages above WM_USER.
enum AppMessageCode : int {
    WMTASKBAREVENT = QEvent::User + 1,
    WMUPDATEEVENT = QEvent::User + 2,
    WMMOXAEVENT = QEvent::User + 4,
    WMTELUPDATEEVENT = QEvent::User + 5,
    WMENDPROGRAM = QEvent::User + 6,
    WMTCPUPDATEEVENT = QEvent::User + 7,
    WMSTATECHANGEDEVENT = QEvent::User + 8,
    WMSURVEILLANCECFGCHANGE = QEvent::User + 10,
    WMSURVEILLANCESINGLE = QEvent::User + 11,
    WMSURVEILLANCESINGLEACCEPTED = QEvent::User + 12,
    WMTUERCLOSE = QEvent::User + 13,
    WMSECVIDEOCLOSE = QEvent::User + 15,
};

// Relay status carried in wParam of WMTCPUPDATEEVENT.
enum TcpUpdateState : int { TcpNotConnected = 1, TcpConnected = 2, TcpDirectMode = 3 };

namespace detail {
struct PayloadBase {
    virtual ~PayloadBase() = default;
};
template <typename T>
struct PayloadBox final : PayloadBase {
    explicit PayloadBox(std::unique_ptr<T> p) : object(std::move(p)) {}
    std::unique_ptr<T> object;
};
}  // namespace detail

class AppEvent final : public QEvent {
public:
    AppEvent(int code, qintptr wParam = 0, qintptr lParam = 0)
        : QEvent(static_cast<QEvent::Type>(code)), m_wParam(wParam), m_lParam(lParam) {}

    template <typename T>
    AppEvent(int code, std::unique_ptr<T> payload, qintptr lParam = 0)
        : QEvent(static_cast<QEvent::Type>(code)), m_lParam(lParam) {
        if (payload) m_payload = std::make_unique<detail::PayloadBox<T>>(std::move(payload));
    }

    int code() const { return int(type()); }
    qintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }
    bool hasPayload() const { return m_payload != nullptr; }

    // The payload if it is a T (exact type), else nullptr. The event keeps ownership.
    template <typename T>
    T* payload() const {
        auto* box = dynamic_cast<detail::PayloadBox<T>*>(m_payload.get());
        return box ? box->object.get() : nullptr;
    }
    // Takes the payload out of the event (nullptr when it is not a T; the event then keeps it).
    template <typename T>
    std::unique_ptr<T> takePayload() {
        auto* box = dynamic_cast<detail::PayloadBox<T>*>(m_payload.get());
        if (!box) return nullptr;
        std::unique_ptr<T> out = std::move(box->object);
        m_payload.reset();
        return out;
    }

    static bool isAppMessage(const QEvent* e) {
        return e->type() > QEvent::User && e->type() <= QEvent::User + 15;
    }

private:
    qintptr m_wParam = 0;
    qintptr m_lParam = 0;
    std::unique_ptr<detail::PayloadBase> m_payload;
};

// Low-level: posts an already built event (the event queue takes ownership).
void postAppEvent(QObject* receiver, AppEvent* event);

// Posts a message without payload. False (and nothing posted) when the receiver is gone.
bool postAppMessage(const QPointer<QObject>& receiver, int code, qintptr wParam = 0, qintptr lParam = 0);

// Posts a message with a payload; the payload belongs to the receiver from now on. When the receiver
// is gone the payload is freed here and false is returned.
template <typename T>
bool postAppMessage(const QPointer<QObject>& receiver, int code, std::unique_ptr<T> payload,
                    qintptr lParam = 0) {
    QObject* target = receiver.data();
    if (!target) return false;
    postAppEvent(target, new AppEvent(code, std::move(payload), lParam));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Payloads of the event reception.

// What a door station reported.
enum TTelefonStatus : int32_t { Idle = 0, Verbindung = 1, ACK = 2, NameSt = 3, TelTyp = 4, Video = 5 };

// The state of one IP door station: the live station table keeps one per station, and every accepted
// telegram posts a copy to the main window.
class telefonObjekt : public TPersistentRecord {
public:
    // Stamped with the current tick count.
    telefonObjekt();

    TTelefonStatus status() const { return FStatus; }
    void setStatus(TTelefonStatus s) { FStatus = s; }
    TTelefonTyp typ() const { return FTyp; }
    void setTyp(TTelefonTyp t) { FTyp = t; }
    QString nummer() const { return FNummer; }
    void setNummer(const QString& n) { FNummer = n; }
    QString adresse() const { return FIpAdresse; }
    void setAdresse(const QString& a) { FIpAdresse = a; }
    QString name() const { return FName; }
    void setName(const QString& n) { FName = n; }
    uint32_t timing() const { return FMilliseconds; }
    void setTiming(uint32_t t) { FMilliseconds = t; }
    QString packet() const { return FPacket; }
    void setPacket(const QString& p) { FPacket = p; }

    int32_t statusnummer = 0;

    // Copies status, number, address, status code and packet; type, name and time stamp stay.
    void Assign(const TPersistentRecord* source) override;

private:
    TTelefonStatus FStatus = Idle;
    TTelefonTyp FTyp = telUnknown;
    QString FNummer;
    QString FIpAdresse;
    QString FName;
    uint32_t FMilliseconds = 0;
    QString FPacket;
};

// One input change of a camera or video server.
class stateChangeObjekt : public TPersistentRecord {
public:
    bool status1() const { return FStatus1; }
    void setStatus1(bool on) { FStatus1 = on; }
    bool status2() const { return FStatus2; }
    void setStatus2(bool on) { FStatus2 = on; }
    QString adresse() const { return FIpAdresse; }
    void setAdresse(const QString& a) { FIpAdresse = a; }
    QString port() const { return FPort; }
    void setPort(const QString& p) { FPort = p; }
    QString name() const { return FName; }
    void setName(const QString& n) { FName = n; }

    // Copies everything except the name.
    void Assign(const TPersistentRecord* source) override;

private:
    bool FStatus1 = false;
    bool FStatus2 = false;
    QString FIpAdresse;
    QString FPort;
    QString FName;
};

}  // namespace portvue
