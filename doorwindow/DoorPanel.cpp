/*
 * Helpers shared by both door views. doorCallInputs copies the configuration's switches into the
 * plan's inputs, and applyDoorPanel sets the panel's captions, visibility and position from the
 * plan. showDoorInput switches the input display between its on and off forms, and
 * restartVideoOnly rearms the video-only timer. They hold no state of their own; the widgets
 * belong to the caller.
 */
#include "doorwindow/DoorPanel.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "config/cfgUnit.h"
#include "doorwindow/DoorActions.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {

DoorCallInputs doorCallInputs(const TVideoConfig& config, DoorView view, bool preview) {
    DoorCallInputs in;
    in.view = view;
    in.preview = preview;
    in.codeOpensDoor = config.codeTuerOffen();
    in.useCameraResolution = config.useCamRes();
    in.storeVideo = config.storeVideo();
    in.storeFirstPicture = config.storeFirstPict();
    return in;
}

void showDoorInput(const DoorPanelWidgets& w, bool on, const QString& pictOn, const QString& pictOff,
                   const QString& labelOn, const QString& labelOff) {
    // If neither is shown nothing changes; when the picture is visible only it is updated and the
    // label is left as it is.
    if (!w.inputLabel->isVisibleTo(w.panel) && !w.inputPicture->isVisibleTo(w.panel)) return;
    if (w.inputPicture->isVisibleTo(w.panel))
        w.inputPicture->setPixmap(QPixmap(on ? pictOn : pictOff));
    else
        w.inputLabel->setText(on ? labelOn : labelOff);
}

void restartVideoOnly(QTimer& timer, bool videoOnly, int32_t doorDuration) {
    if (!videoOnly) return;
    // When videoOnlyLifetimeMs gives no value, the timer is left as it is.
    if (const auto ms = videoOnlyLifetimeMs(doorDuration)) timer.start(*ms);
}

void applyDoorPanel(const DoorPanelWidgets& w, const DoorCallPlan& plan, int viewHeight,
                    const QString& offPicture, const QString& offText) {
    w.opener->setText(plan.openerCaption);
    w.opener->setVisible(plan.openerVisible);
    w.opener->move(1, plan.openerTop);
    w.inputLabel->setVisible(plan.inputVisible);
    // The label follows inputVisible alone; the picture also needs inputAsPicture.
    w.inputPicture->setVisible(plan.inputVisible && plan.inputAsPicture);
    if (plan.inputVisible) {
        if (plan.inputAsPicture)
            w.inputPicture->setPixmap(QPixmap(offPicture));
        else
            w.inputLabel->setText(offText);
    }
    w.light->setVisible(plan.lightVisible);
    if (plan.lightVisible) {
        w.light->move(1, 0);
        w.light->setText(msg(txt::Light));
    }
    // The panel keeps its x and its fixed width of 102 and is anchored to the view's bottom: a
    // viewHeight of 525 with a panelBottomOffset of 64 puts its top at 461.
    w.panel->setGeometry(w.panel->x(), viewHeight - plan.panelBottomOffset, 102, plan.panelHeight);
    w.panel->setVisible(plan.panelVisible);
}

}  // namespace portvue
