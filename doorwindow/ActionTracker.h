#pragma once
// Follows the door opener and light sends of one door window or door frame and says, through `show`,
// what the person in front of it should read: "on its way" at once, then how it ended. Answers that
// belong to an earlier call say nothing in the call shown now; a send given up for a newer one takes
// its "on its way" with it.

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

#include "doorwindow/DoorFeedback.h"
#include "doorwindow/helper.h"

namespace portvue {

class TActionTracker : public QObject {
    Q_OBJECT
  public:
    explicit TActionTracker(QObject* parent = nullptr);

    // Pending: show until told otherwise. Done, Problem: show for a while. Nothing: the "on its way"
    // shown for a send that was given up goes.
    std::function<void(const TActionFeedback&)> show;
    // Told when a send starts, whatever becomes of it.
    std::function<void(TDoorAction)> sent;

    // A new call: answers to earlier sends are not shown any more.
    void newCall();
    // The window shows something else now; a send given up later leaves it alone.
    void noticeReplaced() { m_pendingOf = 0; }

    // Shows "on its way" and returns the report for the intercom link's send.
    TActionReport started(TDoorAction action, const QString& device);
    // The same for a request to a camera, which goes through the door request queue.
    void submit(TDoorAction action, TDoorRequest request);

  private:
    struct Ticket {
        TDoorAction action;
        quint64 send;
        QString device;
    };
    void ended(TDoorAction action, quint64 send, TActionOutcome outcome, const QString& device);

    quint64 m_call = 0;
    quint64 m_sends = 0;
    quint64 m_pendingOf = 0;  // the send whose "on its way" is shown
    QHash<quint64, Ticket> m_tickets;
};

}  // namespace portvue
