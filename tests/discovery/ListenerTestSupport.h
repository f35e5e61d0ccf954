#pragma once
// Helpers for listener tests: a window stand-in that records every application message it gets, free
// UDP ports on loopback, and listener options that keep everything on 127.0.0.1.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QThread>
#include <optional>

#include "discovery/AppMessages.h"
#include "discovery/suchThread.h"
#include "net/UdpReceiver.h"

namespace portvue::test {

struct Message {
    int code = 0;
    qintptr wParam = 0;
    bool hasPayload = false;
    std::optional<telefonObjekt> tel;
    std::optional<stateChangeObjekt> state;
};

class MessageCollector : public QObject {
public:
    bool event(QEvent* e) override {
        if (!AppEvent::isAppMessage(e)) return QObject::event(e);
        auto* a = static_cast<AppEvent*>(e);
        Message m;
        m.code = a->code();
        m.wParam = a->wParam();
        m.hasPayload = a->hasPayload();
        if (auto* t = a->payload<telefonObjekt>()) m.tel = *t;
        if (auto* s = a->payload<stateChangeObjekt>()) m.state = *s;
        m_messages.append(m);
        return true;
    }
    // Delivers what was posted so far and hands it over.
    QList<Message> take() {
        QCoreApplication::sendPostedEvents(this);
        QList<Message> out;
        out.swap(m_messages);
        return out;
    }
    QList<Message> takeCode(int code) {
        QList<Message> out;
        for (const Message& m : take())
            if (m.code == code) out << m;
        return out;
    }
    // Delivers posted messages until `pred` holds for the collected list or `ms` pass.
    template <typename Pred>
    bool waitFor(Pred pred, int ms = 10000) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            QCoreApplication::sendPostedEvents(this);
            if (pred(m_messages)) return true;
            if (timer.elapsed() > ms) return false;
            QThread::msleep(5);
        }
    }
    const QList<Message>& seen() const { return m_messages; }
    void clear() {
        QCoreApplication::sendPostedEvents(this);
        m_messages.clear();
    }

private:
    QList<Message> m_messages;
};

inline int countCode(const QList<Message>& list, int code, std::optional<qintptr> wParam = std::nullopt) {
    int n = 0;
    for (const Message& m : list)
        if (m.code == code && (!wParam || m.wParam == *wParam)) ++n;
    return n;
}

// A UDP port on 0.0.0.0 that was free a moment ago.
inline uint16_t freeUdpPort() {
    net::UdpReceiver probe;
    probe.bind("0.0.0.0", 0);
    return probe.localPort();
}

// Options with every receiver on its own free port, broadcasts sent to 127.0.0.1 from 127.0.0.1 only,
// and short intervals.
inline ListenerOptions loopbackOptions() {
    ListenerOptions o;
    o.bindAddress = "0.0.0.0";
    o.portPcEditReply = freeUdpPort();
    o.portPcEditReplyAlt = freeUdpPort();
    o.portStateChange = freeUdpPort();
    o.portIpReply = freeUdpPort();
    o.portDoorStation = freeUdpPort();
    o.broadcastAddress = "127.0.0.1";
    o.queryPortPcEdit = freeUdpPort();
    o.queryPortPcEditAlt = freeUdpPort();
    o.queryPortIpQuery = freeUdpPort();
    o.senderAddresses = QList<net::LocalIPv4>{{"lo", "127.0.0.1"}};
    o.startupDelayMs = 0;
    o.passIntervalMs = 5;
    o.activateRetryMs = 20;
    o.inactiveSleepMs = 5;
    o.relayConnectTimeoutMs = 1000;
    o.relayReadTimeoutMs = 500;
    return o;
}

inline RelaySettingsProvider directMode() {
    return [] { return RelaySettings{}; };
}

}  // namespace portvue::test
