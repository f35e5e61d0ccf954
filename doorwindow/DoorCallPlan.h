#pragma once
// What a door call shows and does, decided once for both door views: the popup door window and the
// door frame embedded in the surveillance window. planDoorCall() takes the station's record and the
// few facts around it (which view, preview or call, the global switches, whether the picture folder
// is usable) and returns a plan; the views only apply it. Where the two views differ, the plan says
// so here, and nowhere else.
//
// Pure: no widgets, no files, no clock. The current language is read for the captions.

#include <QString>
#include <optional>

#include "config/cfgTypes.h"
#include "video/MJPEGDecoderThread.h"

namespace portvue {

enum class DoorView {
    Window,  // the popup door window
    Frame,   // the door frame inside the surveillance window
};

// The facts around a call that are not in the station's record.
struct DoorCallInputs {
    DoorView view = DoorView::Window;
    bool preview = false;              // opened on demand, not by a call
    bool codeOpensDoor = false;        // door opening by code is configured for every station
    bool useCameraResolution = false;  // Axis cameras stream at their own resolution
    bool storeVideo = false;           // the global switch for recording
    bool storeFirstPicture = false;    // the global switch for storing first pictures
    bool pictureFolderUsable = true;   // the picture folder is empty (default) or exists
    QString appId;                     // the VarnekCam1000duro application id of the main stream
    QString secondaryAppId;            // ... and of the secondary stream (window only)
};

// How the door-opener panel in the picture's bottom-right corner is laid out.
enum class DoorPanelKind {
    Input,  // the station's input (picture or text), the door opener below it
    Axis,   // the light button, the door opener below it when there is one
    Plain,  // only the door opener
};

struct DoorCallPlan {
    // ---- naming ----
    QString name;   // the station's name as shown in the header and given to the stream
    QString title;  // the window caption ("- Preview" appended for previews)
    bool preview = false;

    // ---- the panel ----
    DoorPanelKind panel = DoorPanelKind::Plain;
    bool panelVisible = false;
    bool openerVisible = false;
    QString openerCaption;
    int openerTop = 0;  // inside the panel
    bool lightVisible = false;
    bool inputVisible = false;    // the input's label
    bool inputAsPicture = false;  // ... shown as a picture (an "on" picture is configured)
    int panelBottomOffset = 25;   // panel top = view height - this
    int panelHeight = 26;

    // ---- the door ----
    QString moxaIP;  // where door-opener commands go
    bool camAusgang = false;
    bool closeButton = false;  // the frame's close button (cameras without door intercom)

    // ---- timing ----
    std::optional<int> videoOnlyMs;  // closes a video-only call after this time; none: no limit
    bool closeOnStall = false;       // the picture watchdog closes the view (else it only says so)

    // ---- streams ----
    TServerAttributes main;                      // without its picture sink
    std::optional<TServerAttributes> secondary;  // without its picture sink
    bool storeFirstPictureAllowed = true;        // the first picture may be stored (folder usable)
    bool reportUnusablePictureFolder = false;    // say once that the picture folder is unusable
    bool wakeScreen = true;
};

DoorCallPlan planDoorCall(const TSingleConfig& record, const DoorCallInputs& inputs);

// The stream path the embedded frame requests from a station's video device. Every type with a path
// of its own uses it whatever the record says (Axis always with the record's resolution,
// VarnekCam1000duro with `appId`); other types use the record's `videoPath`. A VarnekServer2
// without one gets the path the door window uses for that type.
QString embeddedFrameStreamPath(const TSingleConfig& cfg, const QString& appId);

// The stream path the door window requests: the record's own path when it has one, else the type's
// default (Axis with the record's resolution unless the camera's own is used).
QString doorWindowStreamPath(const TSingleConfig& cfg, bool useCameraResolution, const QString& appId);

}  // namespace portvue
