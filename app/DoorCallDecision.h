#pragma once
// Which door view takes a door call, and when a shown call ends, as a pure decision: from a snapshot
// of what the views show now and one event (a station's telegram, a camera input, a video server's
// picture announcement) to the steps the main window then carries out in order. No widgets, no
// configuration object, no clock: the main window takes the snapshot and applies the steps.
//
// The call events hub hears of a call through the steps too (AnnounceRing, AnsweredElsewhere,
// EndCall), so whoever follows calls sees exactly what the dispatch decided.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace portvue {

// What one door view shows now.
struct DoorViewState {
    bool exists = false;
    bool visible = false;
    bool videoOnly = false;
    QString telefonIP;  // the station whose call it shows
};

struct AdditionalViewState {
    QString address;
    bool visible = false;
    bool videoOnly = false;
};

struct DoorCallSnapshot {
    bool allowMultiple = false;    // additional windows for further calls
    bool showDoor = false;         // door calls are shown in the surveillance window
    bool surveillanceOn = false;   // surveillance is switched on
    bool hasSurveillance = false;  // the surveillance window exists
    DoorViewState mainWindow;
    DoorViewState doorFrame;  // the surveillance window's door frame (exists when it has one)
    QList<AdditionalViewState> additional;
    QString actIP;          // the address whose call the main display shows
    QStringList openCalls;  // addresses with a call the call events hub knows as open

    // The first additional window of `address` (after `after`, when given).
    const AdditionalViewState* additionalOf(const QString& address,
                                            const AdditionalViewState* after = nullptr) const;
    bool doorFrameVisible() const { return doorFrame.exists && doorFrame.visible; }
    // Nothing showing in the door window or (shown there) the surveillance window's door frame, and
    // no additional window of `address`.
    bool mainDisplayFree(const QString& address) const;
};

// A door station's telegram about a call.
struct StationCallEvent {
    enum Kind { Call, VideoOnly, Idle };
    Kind kind = Call;
    QString address;                  // the station
    QString number;                   // the number it calls (Call, VideoOnly)
    bool forThisWorkstation = false;  // the number is one of this workstation's identifiers
    bool hasRecord = false;           // a configured record has the station's address
};

// A camera input that announces (show) or ends a call, for stations without an IP door station.
struct CameraInputEvent {
    QString address;
    bool show = false;
    bool ohneBT = false;  // a camera without door intercom: its picture stays until closed
};

// A video server's picture announcement for a configured device that has a picture.
struct ServerPictureEvent {
    QString address;
};

enum class DoorCallStep {
    AnsweredElsewhere,             // the call of this station was taken at another workstation
    StoreVideoOnly,                // the record remembers whether the call is video-only
    AnnounceRing,                  // the call rings
    EndCall,                       // the call ends
    ShowInMainDisplay,             // the main display takes the call (it becomes actIP)
    EndMainDisplay,                // the main display stops
    ClearActIP,                    // the main display shows no call any more
    DropHiddenAdditional,          // the hidden additional window of the station goes
    OpenAdditional,                // an additional window takes the call
    OpenAdditionalClosingOnBlack,  // ... and closes on a black picture
    CloseAdditional,               // the station's additional window closes
    RefreshVideoOnly,              // a video-only view stays for another door time
    EndVideoOnly,                  // a video-only view becomes a call
};

enum class DoorViewTarget { None, MainWindow, Additional, DoorFrame };

struct DoorCallAction {
    DoorCallStep step;
    DoorViewTarget target = DoorViewTarget::None;
    bool operator==(const DoorCallAction&) const = default;
};
using DoorCallActions = QList<DoorCallAction>;

DoorCallActions decideDoorCall(const DoorCallSnapshot& s, const StationCallEvent& e);
DoorCallActions decideDoorCall(const DoorCallSnapshot& s, const CameraInputEvent& e);
DoorCallActions decideDoorCall(const DoorCallSnapshot& s, const ServerPictureEvent& e);

// A readable name of a step, for logs and test messages.
const char* doorCallStepName(DoorCallStep step);

}  // namespace portvue
