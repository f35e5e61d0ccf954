/*
 * Listens to the hub's event signal and follows each call by its id. A ring or video-only event
 * adds a row and a Pending entry, later events find the row through m_rows, and the end event
 * finishes the row, drops the Pending entry and may emit callMissed. m_rows outlives the call, so
 * a recording reported after the end still finds its row, while m_pending holds only calls in
 * progress. Thumbnails are made on the global thread pool and written back on the application's
 * thread.
 */
#include "callhistory/CallHistoryRecorder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "callhistory/CallHistory.h"

namespace portvue {

CallHistoryRecorder::CallHistoryRecorder(CallEvents& hub, CallHistory& history,
                                         std::function<bool()> notAround, QObject* parent)
    : QObject(parent), m_history(history), m_notAround(std::move(notAround)) {
    connect(&hub, &CallEvents::event, this, &CallHistoryRecorder::onEvent);
}

void CallHistoryRecorder::onEvent(const CallEvent& e) {
    // Events without a call id, and kinds from CameraOnline onward in the enum's order, do not
    // touch the history.
    if (e.call.id == 0 || e.kind >= CallEventKind::CameraOnline) return;
    const quint64 id = e.call.id;
    switch (e.kind) {
        case CallEventKind::Ring:
        case CallEventKind::VideoOnly: {
            // A second ring-like event for a call already recorded turns its row into a ringing
            // call instead of adding a row; notAround may become true here but is never cleared.
            if (m_pending.contains(id)) {
                // A video-only picture that now calls.
                m_history.setVideoOnly(m_pending[id].row, false);
                if (m_notAround && m_notAround()) m_pending[id].notAround = true;
                emit changed();
                return;
            }
            Pending p;
            p.row = m_history.addCall(e.call);
            // A video-only start never counts the user as away; only a ring asks.
            p.notAround = e.kind == CallEventKind::Ring && m_notAround && m_notAround();
            // When the row could not be added, nothing is kept, so every later event of this call
            // is ignored.
            if (p.row == 0) return;
            m_pending.insert(id, p);
            m_rows.insert(id, p.row);
            emit changed();
            return;
        }
        case CallEventKind::Recording:
            if (const qint64 row = m_rows.value(id)) m_history.setRecording(row, e.path);
            return;
        case CallEventKind::FirstPicture: {
            const qint64 row = m_rows.value(id);
            if (!row) return;
            if (m_pending.contains(id)) m_pending[id].firstPicture = e.jpeg;
            // Decoding and scaling take a few milliseconds: not on the GUI thread, beside a door call.
            QPointer<CallHistoryRecorder> self(this);
            const QString path = e.path;
            const QByteArray jpeg = e.jpeg;
            QThreadPool::globalInstance()->start([self, row, path, jpeg] {
                const QByteArray thumb = CallHistory::makeThumbnail(jpeg);
                // Queued on the application object, so setPicture runs on that object's thread
                // rather than on the pool thread.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, row, path, thumb] {
                        if (!self) return;
                        self->m_history.setPicture(row, path, thumb);
                        emit self->changed();
                    },
                    Qt::QueuedConnection);
            });
            return;
        }
        case CallEventKind::Ended: {
            const auto it = m_pending.find(id);
            // Ends of calls that were never recorded, or were already ended, are ignored.
            if (it == m_pending.end()) return;
            const Pending p = *it;
            m_pending.erase(it);
            const bool missed = isMissedCall(e.outcome, e.call.videoOnly, p.notAround);
            m_history.finish(p.row, e.time, e.outcome, missed);
            emit changed();
            if (missed) {
                // The copy carries the kept first picture for the notification.
                CallEvent told = e;
                told.jpeg = p.firstPicture;
                emit callMissed(p.row, told);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace portvue
