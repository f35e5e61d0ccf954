/*
 * Maps a snapshot of the door views plus one event to an ordered list of steps, appending
 * DoorCallAction values in the order the caller must carry them out. The three decideDoorCall
 * overloads read nothing but their two arguments, so the same snapshot and event always give the
 * same list. additionalOf and mainDisplayFree are the lookups all three share. doorCallStepName
 * turns a step back into text for logs.
 */
#include "app/DoorCallDecision.h"

namespace portvue {

// When `after` is given, every entry up to and including it is skipped. For example, with [X
// hidden, Y, X visible], additionalOf("X", &first) returns the third entry. If `after` is not in
// the list, the result is nullptr.
const AdditionalViewState* DoorCallSnapshot::additionalOf(const QString& address,
                                                          const AdditionalViewState* after) const {
    bool searching = after == nullptr;
    for (const AdditionalViewState& a : additional) {
        if (!searching) {
            searching = &a == after;
            continue;
        }
        if (a.address == address) return &a;
    }
    return nullptr;
}

bool DoorCallSnapshot::mainDisplayFree(const QString& address) const {
    if (mainWindow.visible) return false;
    // The door frame blocks the main display only when door calls go to the surveillance window.
    if (showDoor && doorFrameVisible()) return false;
    return additionalOf(address) == nullptr;
}

DoorCallActions decideDoorCall(const DoorCallSnapshot& s, const StationCallEvent& e) {
    using enum DoorCallStep;
    const QString& A = e.address;
    const AdditionalViewState* extra = s.additionalOf(A);
    DoorCallActions out;

    if (e.kind == StationCallEvent::Idle) {
        // An idle telegram always ends the call first, whatever the views then do.
        out << DoorCallAction{EndCall};
        // Unlike the camera overload, the door frame counts here even when showDoor is off.
        const bool mainVisible = s.mainWindow.visible || s.doorFrameVisible();
        if (A == s.actIP && mainVisible) {
            // A video-only picture outlives the idle telegram; it ends by its own timer.
            if ((s.mainWindow.visible && !s.mainWindow.videoOnly) ||
                (s.doorFrameVisible() && !s.doorFrame.videoOnly))
                out << DoorCallAction{EndMainDisplay} << DoorCallAction{ClearActIP};
            // The station's additional window is left alone once the main display had this
            // address, even if that picture stays.
            return out;
        }
        if (s.allowMultiple && extra && !extra->videoOnly) out << DoorCallAction{CloseAdditional};
        return out;
    }

    // Only Call telegrams matter here; a VideoOnly telegram aimed at another workstation yields no
    // steps.
    if (!e.forThisWorkstation) {
        // The station talks to another workstation: a call of it here was taken there, and a
        // video-only picture of it ends here.
        if (e.kind != StationCallEvent::Call) return out;
        if (s.openCalls.contains(A)) out << DoorCallAction{AnsweredElsewhere};
        // At most one view ends, checked in order: main window, then door frame, then additional
        // window.
        if (s.mainWindow.visible || extra) {
            if (s.mainWindow.exists && s.mainWindow.videoOnly && s.mainWindow.telefonIP == A)
                out << DoorCallAction{EndMainDisplay};
            else if (s.doorFrameVisible() && s.doorFrame.videoOnly && s.doorFrame.telefonIP == A)
                out << DoorCallAction{EndMainDisplay};
            else if (extra && extra->videoOnly)
                out << DoorCallAction{CloseAdditional};
        }
        return out;
    }
    // A station without a record neither rings nor shows.
    if (!e.hasRecord) return out;

    out << DoorCallAction{StoreVideoOnly} << DoorCallAction{AnnounceRing};
    if (s.mainDisplayFree(A)) {
        out << DoorCallAction{ShowInMainDisplay};
        return out;
    }
    // When the main display already shows this station, no second window opens; the code falls
    // through to the video-only handling.
    if (s.allowMultiple && s.actIP != A) {
        // A window of an earlier call of the station that was closed goes; a showing one stays.
        const AdditionalViewState* showing = extra;
        if (extra && !extra->visible) {
            out << DoorCallAction{DropHiddenAdditional};
            // This looks for a further window of the same station after the hidden one; if one is
            // showing, nothing new opens.
            showing = s.additionalOf(A, extra);
        }
        if (!showing) out << DoorCallAction{OpenAdditional};
        return out;
    }
    // The station calls again while its picture shows: a video-only view stays for another door
    // time, or becomes a call.
    const DoorCallStep again = e.kind == StationCallEvent::VideoOnly ? RefreshVideoOnly : EndVideoOnly;
    // Only the first video-only view found gets the step; if none is video-only, only
    // StoreVideoOnly and AnnounceRing remain.
    if (s.mainWindow.visible && s.mainWindow.videoOnly)
        out << DoorCallAction{again, DoorViewTarget::MainWindow};
    else if (s.allowMultiple && extra && extra->videoOnly)
        out << DoorCallAction{again, DoorViewTarget::Additional};
    else if (s.doorFrameVisible() && s.doorFrame.videoOnly)
        out << DoorCallAction{again, DoorViewTarget::DoorFrame};
    return out;
}

DoorCallActions decideDoorCall(const DoorCallSnapshot& s, const CameraInputEvent& e) {
    using enum DoorCallStep;
    const QString& A = e.address;
    DoorCallActions out;
    if (e.show) {
        out << DoorCallAction{AnnounceRing};
        // If neither the main display nor a new additional window can take it, the call only
        // rings.
        if (s.mainDisplayFree(A))
            out << DoorCallAction{ShowInMainDisplay};
        else if (s.allowMultiple && s.actIP != A && !s.additionalOf(A))
            out << DoorCallAction{OpenAdditional};
        return out;
    }
    // A camera without door station keeps its picture (and its call) until the user closes it.
    if (e.ohneBT) return out;
    out << DoorCallAction{EndCall};
    // Here the door frame counts only when door calls go to the surveillance window.
    const bool mainVisible = s.mainWindow.visible || (s.showDoor && s.doorFrameVisible());
    if (A == s.actIP && mainVisible)
        out << DoorCallAction{EndMainDisplay} << DoorCallAction{ClearActIP};
    else if (s.allowMultiple && s.additionalOf(A))
        out << DoorCallAction{CloseAdditional};
    return out;
}

DoorCallActions decideDoorCall(const DoorCallSnapshot& s, const ServerPictureEvent& e) {
    using enum DoorCallStep;
    const QString& A = e.address;
    DoorCallActions out;
    // These calls have no end of their own: they end when their picture does (the display says so).
    const bool surveillanceFree = s.surveillanceOn && s.hasSurveillance && !s.doorFrameVisible();
    // For example, with surveillance on but no surveillance window, both alternatives are false,
    // so only an additional window can take the call.
    if (!s.mainWindow.visible && (surveillanceFree || (!s.surveillanceOn && !s.additionalOf(A))))
        out << DoorCallAction{AnnounceRing} << DoorCallAction{ShowInMainDisplay};
    else if (s.allowMultiple && s.actIP != A && !s.additionalOf(A))
        out << DoorCallAction{AnnounceRing} << DoorCallAction{OpenAdditionalClosingOnBlack};
    return out;
}

const char* doorCallStepName(DoorCallStep step) {
    switch (step) {
        case DoorCallStep::AnsweredElsewhere:
            return "AnsweredElsewhere";
        case DoorCallStep::StoreVideoOnly:
            return "StoreVideoOnly";
        case DoorCallStep::AnnounceRing:
            return "AnnounceRing";
        case DoorCallStep::EndCall:
            return "EndCall";
        case DoorCallStep::ShowInMainDisplay:
            return "ShowInMainDisplay";
        case DoorCallStep::EndMainDisplay:
            return "EndMainDisplay";
        case DoorCallStep::ClearActIP:
            return "ClearActIP";
        case DoorCallStep::DropHiddenAdditional:
            return "DropHiddenAdditional";
        case DoorCallStep::OpenAdditional:
            return "OpenAdditional";
        case DoorCallStep::OpenAdditionalClosingOnBlack:
            return "OpenAdditionalClosingOnBlack";
        case DoorCallStep::CloseAdditional:
            return "CloseAdditional";
        case DoorCallStep::RefreshVideoOnly:
            return "RefreshVideoOnly";
        case DoorCallStep::EndVideoOnly:
            return "EndVideoOnly";
    }
    // This is reached only for a value outside the enum's named steps.
    return "?";
}

}  // namespace portvue
