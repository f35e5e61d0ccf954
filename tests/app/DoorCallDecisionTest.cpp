// Which door view takes a call and when it ends, without windows: a station's telegrams, a camera's
// input and a video server's picture announcement against what the views show, as tables of the
// steps the main window then carries out.

#include <gtest/gtest.h>

#include "app/DoorCallDecision.h"

// Scenes name only what differs from an idle desk; the rest keeps its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace portvue {
namespace {

using enum DoorCallStep;
using T = DoorViewTarget;

// kStation is the address every event in these tables comes from. kOther stands for a different
// station that already holds a view or is the current call, so a scene can tell "this station's
// call" from "someone else's".
const QString kStation = QStringLiteral("127.0.0.5");
const QString kOther = QStringLiteral("127.0.0.6");

// What the views show, in a few words.
struct Scene {
    // Maps to allowMultiple: only with it set may a busy display lead to an additional window.
    bool multi = false;
    bool windowShows = false;  // the door window is visible
    bool windowVideoOnly = false;
    // snapshot also gives this station to the door frame, so one field names whose call the door
    // window and the frame both show.
    QString windowStation;  // whose call it shows
    bool frame = false;     // the surveillance window has a door frame
    bool frameShows = false;
    bool frameVideoOnly = false;
    bool showDoor = false;  // door calls go to the surveillance window
    bool surveillanceOn = false;
    // Only kStation ever gets an additional window, and it counts as visible only when the value
    // is 2.
    int extra = 0;  // 0: no additional window of the station, 1: hidden, 2: visible
    bool extraVideoOnly = false;
    // The station of the current call; an empty QString means no current call.
    QString actIP;
    // Puts kStation in openCalls, the unfinished calls that an "answered elsewhere" telegram can
    // close.
    bool callOpen = false;
};

// Turns a Scene into the DoorCallSnapshot that decideDoorCall reads. The door window always exists
// (its leading true), while the door frame exists only with frame. A surveillance window is
// assumed whenever there is a frame or surveillance is on. For example, {.frame = true,
// .surveillanceOn = true} yields hasSurveillance true and a present but idle door frame.
DoorCallSnapshot snapshot(const Scene& c) {
    DoorCallSnapshot s;
    s.allowMultiple = c.multi;
    s.showDoor = c.showDoor;
    s.surveillanceOn = c.surveillanceOn;
    s.hasSurveillance = c.frame || c.surveillanceOn;
    s.mainWindow = DoorViewState{true, c.windowShows, c.windowVideoOnly, c.windowStation};
    s.doorFrame = DoorViewState{c.frame, c.frameShows, c.frameVideoOnly, c.windowStation};
    if (c.extra) s.additional << AdditionalViewState{kStation, c.extra == 2, c.extraVideoOnly};
    s.actIP = c.actIP;
    if (c.callOpen) s.openCalls << kStation;
    return s;
}

// Renders an action list for failure messages, such as "StoreVideoOnly AnnounceRing ". A step with
// a target other than None gets "@" and the target's numeric value, so a wrong target shows even
// when the step is right.
std::string describe(const DoorCallActions& actions) {
    std::string out;
    for (const DoorCallAction& a : actions) {
        out += doorCallStepName(a.step);
        if (a.target != T::None) out += "@" + std::to_string(int(a.target));
        out += " ";
    }
    return out;
}

// Each row gives a scene, the telegram kind and whether it is for this workstation. EXPECT_EQ
// compares whole lists, so both the steps and their order must match the expected row exactly.
TEST(DoorCallDecision, StationTelegrams) {
    const struct {
        const char* what;
        Scene scene;
        StationCallEvent::Kind kind;
        bool ours;
        DoorCallActions expected;
    } table[] = {
        {"a call with the display free shows in it",
         {},
         StationCallEvent::Call,
         true,
         {{StoreVideoOnly}, {AnnounceRing}, {ShowInMainDisplay}}},
        {"busy display, one window only: nothing more",
         {.windowShows = true, .windowStation = kOther, .actIP = kOther},
         StationCallEvent::Call,
         true,
         {{StoreVideoOnly}, {AnnounceRing}}},
        {"busy display, several windows: an additional one",
         {.multi = true, .windowShows = true, .actIP = kOther},
         StationCallEvent::Call,
         true,
         {{StoreVideoOnly}, {AnnounceRing}, {OpenAdditional}}},
        {"a hidden window of an earlier call goes first",
         {.multi = true, .extra = 1, .actIP = kOther},
         StationCallEvent::Call,
         true,
         {{StoreVideoOnly}, {AnnounceRing}, {DropHiddenAdditional}, {OpenAdditional}}},
        {"a showing window of the station stays",
         {.multi = true, .extra = 2, .actIP = kOther},
         StationCallEvent::Call,
         true,
         {{StoreVideoOnly}, {AnnounceRing}}},
        {"the door frame in the surveillance window counts as the main display",
         {.frame = true, .frameShows = true, .showDoor = true, .actIP = kOther},
         StationCallEvent::Call,
         true,
         {{StoreVideoOnly}, {AnnounceRing}}},
        {"video-only again: another door time",
         {.windowShows = true, .windowVideoOnly = true, .windowStation = kStation, .actIP = kStation},
         StationCallEvent::VideoOnly,
         true,
         {{StoreVideoOnly}, {AnnounceRing}, {RefreshVideoOnly, T::MainWindow}}},
        {"video-only, then the call: a call",
         {.windowShows = true, .windowVideoOnly = true, .windowStation = kStation, .actIP = kStation},
         StationCallEvent::Call,
         true,
         {{StoreVideoOnly}, {AnnounceRing}, {EndVideoOnly, T::MainWindow}}},
        {"video-only in an additional window",
         {.multi = true, .windowShows = true, .extra = 2, .extraVideoOnly = true, .actIP = kStation},
         StationCallEvent::VideoOnly,
         true,
         {{StoreVideoOnly}, {AnnounceRing}, {RefreshVideoOnly, T::Additional}}},
        {"video-only in the door frame",
         {.frame = true, .frameShows = true, .frameVideoOnly = true, .showDoor = true, .actIP = kStation},
         StationCallEvent::VideoOnly,
         true,
         {{StoreVideoOnly}, {AnnounceRing}, {RefreshVideoOnly, T::DoorFrame}}},
        {"taken at another workstation",
         {.callOpen = true},
         StationCallEvent::Call,
         false,
         {{AnsweredElsewhere}}},
        {"taken elsewhere ends the video-only picture here",
         {.windowShows = true,
          .windowVideoOnly = true,
          .windowStation = kStation,
          .actIP = kStation,
          .callOpen = true},
         StationCallEvent::Call,
         false,
         {{AnsweredElsewhere}, {EndMainDisplay}}},
        {"taken elsewhere ends a video-only additional window",
         {.multi = true, .extra = 2, .extraVideoOnly = true},
         StationCallEvent::Call,
         false,
         {{CloseAdditional}}},
        {"taken elsewhere leaves a real call shown here",
         {.windowShows = true, .windowStation = kStation, .actIP = kStation},
         StationCallEvent::Call,
         false,
         {}},
        {"video-only for another workstation: nothing",
         {.callOpen = true},
         StationCallEvent::VideoOnly,
         false,
         {}},
        {"idle ends the shown call",
         {.windowShows = true, .windowStation = kStation, .actIP = kStation},
         StationCallEvent::Idle,
         true,
         {{EndCall}, {EndMainDisplay}, {ClearActIP}}},
        {"idle leaves a video-only picture to its timer",
         {.windowShows = true, .windowVideoOnly = true, .windowStation = kStation, .actIP = kStation},
         StationCallEvent::Idle,
         true,
         {{EndCall}}},
        {"idle ends the door frame's call",
         {.frame = true, .frameShows = true, .actIP = kStation},
         StationCallEvent::Idle,
         true,
         {{EndCall}, {EndMainDisplay}, {ClearActIP}}},
        {"idle closes the station's additional window",
         {.multi = true, .windowShows = true, .extra = 2, .actIP = kOther},
         StationCallEvent::Idle,
         true,
         {{EndCall}, {CloseAdditional}}},
        {"idle of a station not shown only ends its call",
         {.actIP = kOther},
         StationCallEvent::Idle,
         true,
         {{EndCall}}},
    };
    // Every event comes from kStation with number "12" and hasRecord true; only the kind and
    // forThisWorkstation vary per row.
    for (const auto& row : table) {
        StationCallEvent e;
        e.kind = row.kind;
        e.address = kStation;
        e.number = QStringLiteral("12");
        e.forThisWorkstation = row.ours;
        e.hasRecord = true;
        const DoorCallActions got = decideDoorCall(snapshot(row.scene), e);
        EXPECT_EQ(got, row.expected) << row.what << ": " << describe(got);
    }
    // A station without a record shows nothing and leaves the record alone.
    StationCallEvent unknownStation{StationCallEvent::Call, kStation, QStringLiteral("12"), true, false};
    // This is the same idle desk on which the first row shows a call, so the empty result comes
    // from hasRecord alone.
    EXPECT_TRUE(decideDoorCall(snapshot({}), unknownStation).isEmpty());
}

// Unlike station telegrams, camera inputs never produce StoreVideoOnly. A hidden additional window
// of the station (extra = 1) is kept rather than dropped and reopened, so only the ring is
// announced. ohneBT marks a camera without a door station; its input going off leaves everything
// as it is.
TEST(DoorCallDecision, CameraInputs) {
    const struct {
        const char* what;
        Scene scene;
        bool show, ohneBT;
        DoorCallActions expected;
    } table[] = {
        {"input on, display free", {}, true, false, {{AnnounceRing}, {ShowInMainDisplay}}},
        {"input on, busy, several windows",
         {.multi = true, .windowShows = true, .actIP = kOther},
         true,
         false,
         {{AnnounceRing}, {OpenAdditional}}},
        {"input on, its additional window is there",
         {.multi = true, .extra = 1, .actIP = kOther},
         true,
         false,
         {{AnnounceRing}}},
        {"input off ends the shown call",
         {.windowShows = true, .actIP = kStation},
         false,
         false,
         {{EndCall}, {EndMainDisplay}, {ClearActIP}}},
        {"input off closes its additional window",
         {.multi = true, .windowShows = true, .extra = 2, .actIP = kOther},
         false,
         false,
         {{EndCall}, {CloseAdditional}}},
        {"the door frame counts only when door calls go there",
         {.frame = true, .frameShows = true, .showDoor = false, .actIP = kStation},
         false,
         false,
         {{EndCall}}},
        {"a camera without door station keeps its picture",
         {.windowShows = true, .actIP = kStation},
         false,
         true,
         {}},
    };
    for (const auto& row : table) {
        const DoorCallActions got =
            decideDoorCall(snapshot(row.scene), CameraInputEvent{kStation, row.show, row.ohneBT});
        EXPECT_EQ(got, row.expected) << row.what << ": " << describe(got);
    }
}

// A picture announcement carries only the station address. With surveillance present the door
// frame decides: if it is busy nothing happens, even without multi. With several windows the
// additional window is of the kind that closes on a black picture.
TEST(DoorCallDecision, VideoServerPictureAnnouncements) {
    const struct {
        const char* what;
        Scene scene;
        DoorCallActions expected;
    } table[] = {
        {"without surveillance the door window takes it", {}, {{AnnounceRing}, {ShowInMainDisplay}}},
        {"with surveillance and its door frame free",
         {.frame = true, .surveillanceOn = true},
         {{AnnounceRing}, {ShowInMainDisplay}}},
        {"with the door frame busy: nothing, one window only",
         {.frame = true, .frameShows = true, .surveillanceOn = true, .actIP = kOther},
         {}},
        {"door window busy, several windows: one that closes on black",
         {.multi = true, .windowShows = true, .actIP = kOther},
         {{AnnounceRing}, {OpenAdditionalClosingOnBlack}}},
        {"its own window is there already",
         {.multi = true, .windowShows = true, .extra = 2, .actIP = kOther},
         {}},
        {"it is the call shown", {.multi = true, .windowShows = true, .actIP = kStation}, {}},
    };
    for (const auto& row : table) {
        // The same kStation announcement is decided against each scene in turn.
        const DoorCallActions got = decideDoorCall(snapshot(row.scene), ServerPictureEvent{kStation});
        EXPECT_EQ(got, row.expected) << row.what << ": " << describe(got);
    }
}

}  // namespace
}  // namespace portvue
