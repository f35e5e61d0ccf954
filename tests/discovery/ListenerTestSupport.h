#pragma once
// Helpers for listener tests: a window stand-in that records every application message it gets, free
// UDP ports on loopback, and listener options that keep everything on 127.0.0.1.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QThread>
#include <optional>

#include "appmsg/AppEvent.h"
#include "appmsg/AppPayloads.h"
#include "discovery/suchThread.h"
#include "net/UdpReceiver.h"

#include "support/TestSupport.h"

namespace portvue::test {

using enum AppMessage;

struct Message {
    AppMessage code = AppMessage::WMTASKBAREVENT;
    int wParam = 0;
    bool hasPayload = false;
    std::optional<telefonObjekt> tel;
    std::optional<stateChangeObjekt> state;
};

class MessageCollector : public QObject {
  public:
    bool event(QEvent* e) override {
        AppEvent* a = AppEvent::from(e);
        if (!a) return QObject::event(e);
        Message m;
        m.code = a->message();
        m.wParam = a->param();
        m.hasPayload = a->hasPayload();
        if (auto t = a->takePayload<telefonObjekt>()) m.tel = *t;
        if (auto s = a->takePayload<stateChangeObjekt>()) m.state = *s;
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
    QList<Message> takeCode(AppMessage code) {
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

inline int countCode(const QList<Message>& list, AppMessage code, std::optional<int> wParam = std::nullopt) {
    int n = 0;
    for (const Message& m : list)
        if (m.code == code && (!wParam || m.wParam == *wParam)) ++n;
    return n;
}

// Options with every receiver on its own free port, broadcasts sent to 127.0.0.1 from 127.0.0.1 only,
// and short intervals.
inline ListenerOptions loopbackOptions() {
    ListenerOptions o;
    o.bindAddress = "0.0.0.0";
    o.portPcEditReply = freeUdpPort("0.0.0.0");
    o.portPcEditReplyAlt = freeUdpPort("0.0.0.0");
    o.portStateChange = freeUdpPort("0.0.0.0");
    o.portIpReply = freeUdpPort("0.0.0.0");
    o.portDoorStation = freeUdpPort("0.0.0.0");
    o.broadcastAddress = "127.0.0.1";
    o.queryPortPcEdit = freeUdpPort("0.0.0.0");
    o.queryPortPcEditAlt = freeUdpPort("0.0.0.0");
    o.queryPortIpQuery = freeUdpPort("0.0.0.0");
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
