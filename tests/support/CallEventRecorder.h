#pragma once
// Keeps every event the call events hub delivers, for tests that check what a door call told its
// followers (and in which order).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <functional>
#include <iterator>
#include <ostream>

#include "appmsg/CallEvents.h"

namespace portvue::test {

class CallEventRecorder : public QObject {
  public:
    explicit CallEventRecorder(CallEvents& hub = callEvents()) {
        connect(&hub, &CallEvents::event, this, [this](const CallEvent& e) { events << e; });
    }

    QList<CallEventKind> kinds() const {
        QList<CallEventKind> out;
        for (const CallEvent& e : events) out << e.kind;
        return out;
    }
    // Call events only (camera events left out).
    QList<CallEventKind> callKinds() const {
        QList<CallEventKind> out;
        for (const CallEvent& e : events)
            if (e.kind < CallEventKind::CameraOnline) out << e.kind;
        return out;
    }
    const CallEvent* last(CallEventKind kind) const {
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }
    int count(CallEventKind kind) const {
        int n = 0;
        for (const CallEvent& e : events) n += e.kind == kind;
        return n;
    }
    // Lets the event loop run until an event of `kind` arrived (or the generous limit passed).
    bool waitFor(CallEventKind kind, int limitMs = 8000) {
        return waitUntil([&] { return last(kind) != nullptr; }, limitMs);
    }
    bool waitUntil(const std::function<bool()>& done, int limitMs = 8000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    QList<CallEvent> events;
};

}  // namespace portvue::test

// Readable kinds in GoogleTest failure messages.
namespace portvue {
inline void PrintTo(CallEventKind k, std::ostream* os) {
    static const char* names[] = {
        "Ring",         "VideoOnly",         "Recording",      "FirstPicture",      "Attended",
        "DoorOpened",   "LightSwitched",     "PictureSaved",   "AnsweredElsewhere", "Ended",
        "CameraOnline", "CameraDisturbance", "CameraRecording"};
    const int i = int(k);
    *os << (i >= 0 && i < int(std::size(names)) ? names[i] : "?");
}
}  // namespace portvue
