#include "doorwindow/DoorPanel.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "doorwindow/DoorCallPlan.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {

void applyDoorPanel(const DoorPanelWidgets& w, const DoorCallPlan& plan, int viewHeight,
                    const QString& offPicture, const QString& offText) {
    w.opener->setText(plan.openerCaption);
    w.opener->setVisible(plan.openerVisible);
    w.opener->move(1, plan.openerTop);
    w.inputLabel->setVisible(plan.inputVisible);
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
    w.panel->setGeometry(w.panel->x(), viewHeight - plan.panelBottomOffset, 102, plan.panelHeight);
    w.panel->setVisible(plan.panelVisible);
}

}  // namespace portvue
