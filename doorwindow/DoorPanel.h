#pragma once
// The door-opener panel of both door views (input, light, door opener in the picture's bottom-right
// corner), laid out from a door call's plan.

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace portvue {

struct DoorCallPlan;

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

}  // namespace portvue
