#pragma once
// The call events hub: one place where the program says what happens at a door call and to the
// cameras, for everything that wants to follow along without being part of the door call itself
// (the chime, the call history, the missed-call count, the smart-home bridge).
//
// Publishers are few and fixed: the main window's dispatch (a call rings, is answered at another
// workstation, ends), the door window and the embedded door frame (the call's recording and first
// picture, what the user does there, the display ending by itself) and the surveillance tiles (camera
// online, disturbance, recording). Subscribers connect to `event`:
//
//     connect(&callEvents(), &CallEvents::event, this, [this](const CallEvent& e) { ... });
//
// Rules that make this safe beside a door call:
// - Publishing never waits and never runs a subscriber: the event is queued, and the hub delivers
//   the queue on the GUI thread once the code that published has returned to the event loop. A slow
//   or failing subscriber can delay the next event, never the door window.
// - Events reach every subscriber in the order they were published. An event published while
//   subscribers run is delivered after the current batch.
// - Publishing is allowed from any thread; delivery is always on the thread the hub lives on (the GUI
//   thread). A subscriber that works on a thread of its own (the smart-home bridge) takes a copy there
//   with a queued connection; CallEvent is a registered meta type.
//
// A call is known by its key: the address of what rang (the door station, the serial gateway, or
// the camera whose input or announcement started it), the same address the dispatch files the call
// under (see doorCallKey). The hub keeps the calls that are open, gives each an id that is unique in
// this run, fills the call's details into every event published for its key, and collects the call's
// outcome, which the Ended event carries. Events for a key without an open call (an action in a
// window opened on demand) carry the key and an id of 0.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace portvue {

class TSingleConfig;

enum class CallEventKind : int {
    // ---- door calls (call is set) ----
    Ring,               // a door call rings at this workstation (also: a video-only picture became a call)
    VideoOnly,          // a station shows its picture without calling this workstation: no chime
    Recording,          // the door display records the call: path = the recording file
    FirstPicture,       // the call's first picture: jpeg = as received, path = stored file (may be empty)
    Attended,           // the user turned to the call in the door display: action says how
    DoorOpened,         // the door opener was sent: by = empty for this workstation, else who opened
    LightSwitched,      // the light was switched from the door display
    PictureSaved,       // a picture was saved from the door display: path
    AnsweredElsewhere,  // the station connected to another workstation: by = that workstation's number
    Ended,              // the call is over: outcome
    // ---- cameras (camera and cameraAddress are set) ----
    CameraOnline,       // pictures arrive (at start and again after a disturbance)
    CameraDisturbance,  // errorNo and text (the failure as the tile shows it)
    CameraRecording,    // on: recording switched on or off
};

// What the user did in the door display.
enum class CallAction : int { None, Opener, Light, Picture, Close };

// What became of a call; collected by the hub from the events of the call.
struct CallOutcome {
    bool attended = false;  // the user acted in the door display (opener, light, picture, closing)
    bool doorOpened = false;
    QString openedBy;  // empty: this workstation
    bool light = false;
    bool pictureSaved = false;
    bool answeredElsewhere = false;
    QString answeredBy;  // the number of the workstation that took it
    bool operator==(const CallOutcome&) const = default;
};

struct CallInfo {
    quint64 id = 0;   // unique in this run; 0: no open call
    QString key;      // the address the call is known by (doorCallKey)
    QString station;  // the name the door station gives itself (IP door stations; may be empty)
    QString number;   // the number called (door stations and serial gateways)
    QString record;   // the configured record's name
    QString camera;   // the camera shown for the call (the record's display name)
    QDateTime time;   // when it rang
    bool videoOnly = false;
};

struct CallEvent {
    CallEventKind kind = CallEventKind::Ring;
    QDateTime time;  // when it happened (filled in by the hub when empty)
    CallInfo call;   // door-call events
    // Per kind, see CallEventKind.
    CallAction action = CallAction::None;
    QString by;
    QString path;
    QByteArray jpeg;
    CallOutcome outcome;
    QString camera;         // camera events: the camera's name
    QString cameraAddress;  // camera events: "address:port"
    int errorNo = 0;
    QString text;
    bool on = false;

    // An event of a call known by `key`.
    static CallEvent forCall(CallEventKind kind, const QString& key);
    // An event of a camera.
    static CallEvent forCamera(CallEventKind kind, const QString& camera, const QString& address);
};

// The address the dispatch and the door displays both know a call of record `r` by: its door station,
// else its serial gateway, else the camera itself.
QString doorCallKey(const TSingleConfig& r);

class CallEvents : public QObject {
    Q_OBJECT
  public:
    explicit CallEvents(QObject* parent = nullptr);
    ~CallEvents() override;

    // A call rings (or, with info.videoOnly, a station shows its picture). Opens a call under info.key
    // and publishes Ring or VideoOnly; returns its id. A key with an open call keeps that call: a
    // video-only call that now rings for real publishes Ring, anything else publishes nothing.
    // info.id and an empty info.time are filled in.
    quint64 ring(CallInfo info);
    // Publishes an event. For a call event the open call of e.call.key (if any) is filled in and its
    // outcome updated; Ended closes the call and carries the outcome (an Ended without an open call
    // is dropped, so several parts may end the same call).
    void publish(CallEvent e);
    // Ends the open call of `key`, if any.
    void end(const QString& key);
    // Ends every open call (the program shuts down).
    void endAll();

    std::optional<CallInfo> openCall(const QString& key) const;
    int openCallCount() const;

    // Delivers what is queued now, on the calling (GUI) thread: for the shutdown, whose last events
    // must reach the subscribers before the event loop ends.
    void flush();

    // Drops every open call and every event not yet delivered, and numbers calls from 1 again: the
    // hub as it was when the process started (see platform/ProcessState.h).
    void forgetAll();

  signals:
    void event(const portvue::CallEvent& e);

  private:
    struct Open {
        CallInfo info;
        CallOutcome outcome;
    };
    void enqueue(CallEvent e);  // m_mutex held
    void deliver();

    mutable std::mutex m_mutex;
    QHash<QString, Open> m_open;
    quint64 m_nextId = 1;
    std::vector<CallEvent> m_queue;
    bool m_deliveryPosted = false;
};

// The process-wide hub (created on first use, on the GUI thread; goes with the application object).
CallEvents& callEvents();

}  // namespace portvue

Q_DECLARE_METATYPE(portvue::CallEvent)
