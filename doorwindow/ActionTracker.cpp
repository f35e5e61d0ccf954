/*
 * Turns each door opener or light send into feedback through `show`. started shows the pending
 * text and returns a report callback; submit does the same for queued camera requests and keeps a
 * ticket until the queue's finished signal answers it. newCall bumps m_call, so older reports and
 * tickets fall silent.
 */
#include "doorwindow/ActionTracker.h"

#include <QPointer>

namespace portvue {

TActionTracker::TActionTracker(QObject* parent) : QObject(parent) {
    connect(doorRequests().notifier(), &TDoorRequestSignals::finished, this,
            [this](quint64 ticket, int result, int httpStatus) {
                // Tickets from before newCall were cleared, so answers to them find nothing here
                // and are ignored.
                const auto it = m_tickets.constFind(ticket);
                if (it == m_tickets.cend()) return;
                const Ticket t = *it;
                m_tickets.erase(it);
                ended(t.action, t.send, {TActionResult(result), httpStatus}, t.device);
            });
}

void TActionTracker::newCall() {
    ++m_call;
    m_pendingOf = 0;
    m_tickets.clear();
}

TActionReport TActionTracker::started(TDoorAction action, const QString& device) {
    const quint64 send = ++m_sends;
    if (sent) sent(action);
    if (show) show(actionPendingFeedback(action));
    m_pendingOf = send;
    QPointer<TActionTracker> self(this);
    return [self, call = m_call, send, action, device](TActionOutcome outcome) {
        if (self && self->m_call == call) self->ended(action, send, outcome, device);
    };
}

void TActionTracker::submit(TDoorAction action, TDoorRequest request) {
    const QString device = request.host;
    const TActionReport report = started(action, device);
    quint64 ticket = 0;
    if (doorRequests().submit(std::move(request), &ticket) == TDoorRequests::Submitted::Dropped) {
        report({TActionResult::NotSent});
        return;
    }
    m_tickets.insert(ticket, Ticket{action, m_sends, device});
}

void TActionTracker::ended(TDoorAction action, quint64 send, TActionOutcome outcome, const QString& device) {
    const TActionFeedback f = actionFeedback(action, outcome, device);
    // A dropped send stays silent unless it is still the shown one. With send 3 pending, a dropped
    // send 2 returns here, while a dropped send 3 goes on and clears the pending text.
    if (f.kind == TActionFeedback::Nothing && m_pendingOf != send) return;
    m_pendingOf = 0;
    if (show) show(f);
}

}  // namespace portvue
