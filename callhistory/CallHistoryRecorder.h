#pragma once
// Writes the door calls the call events hub tells of into the call history, as they happen: a row at
// the ring, the first picture (with a thumbnail made off the GUI thread) and the recording as they
// come, the outcome at the end. Decides at the end whether the call was missed, and says so.

#include <QHash>
#include <QObject>
#include <functional>

#include "appmsg/CallEvents.h"

namespace portvue {

class CallHistory;

class CallHistoryRecorder : public QObject {
    Q_OBJECT
  public:
    // `notAround` is asked at each ring: whether the user is away by their own word ("Do not
    // disturb") or by the screen's (locked).
    CallHistoryRecorder(CallEvents& hub, CallHistory& history, std::function<bool()> notAround,
                        QObject* parent = nullptr);

    // The row of a call of this run (0 when it was not recorded).
    qint64 rowOf(quint64 callId) const { return m_rows.value(callId); }

  signals:
    // A call ended unanswered; `row` is its entry in the history.
    void callMissed(qint64 row, const portvue::CallEvent& ended);
    // The history changed (a call was added, got its picture, ended).
    void changed();

  private:
    struct Pending {
        qint64 row = 0;
        bool notAround = false;
        QByteArray firstPicture;  // kept until the call ends, for its notification
    };
    void onEvent(const CallEvent& e);

    CallHistory& m_history;
    std::function<bool()> m_notAround;
    QHash<quint64, qint64> m_rows;      // call id -> row
    QHash<quint64, Pending> m_pending;  // calls still going on
};

}  // namespace portvue
