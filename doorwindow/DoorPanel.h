#pragma once
// What both door views do alike when they apply a door call's plan: gather the plan's inputs from
// the configuration, lay out the door-opener panel (input, light, door opener in the picture's
// bottom-right corner), show the input's state, and run the video-only time.

#include <QString>

#include "doorwindow/DoorCallPlan.h"

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace portvue {

class TVideoConfig;

// The plan's inputs that come from the configuration, for `view`. The caller adds what only it knows
// (the application ids, whether the picture folder is usable).
DoorCallInputs doorCallInputs(const TVideoConfig& config, DoorView view, bool preview);

struct DoorPanelWidgets {
    QWidget* panel = nullptr;
    QLabel* inputLabel = nullptr;
    QLabel* inputPicture = nullptr;
    QPushButton* opener = nullptr;
    QPushButton* light = nullptr;
};

// Shows, captions and places the panel's controls as `plan` says, for a view `viewHeight` high. The
// input starts as "off": `offPicture` or `offText`.
void applyDoorPanel(const DoorPanelWidgets& w, const DoorCallPlan& plan, int viewHeight,
                    const QString& offPicture, const QString& offText);

// The station's input changed: its picture or its text, whichever the panel shows.
void showDoorInput(const DoorPanelWidgets& w, bool on, const QString& pictOn, const QString& pictOff,
                   const QString& labelOn, const QString& labelOff);

// The station called again while its video-only picture shows: another door time, when it has one (a
// door time of 0 means no limit, so nothing is restarted).
void restartVideoOnly(QTimer& timer, bool videoOnly, int32_t doorDuration);

}  // namespace portvue
