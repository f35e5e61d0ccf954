#include "doorwindow/analogRufTaste.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "config/cfgTypes.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/DialogFrame.h"

namespace portvue {

TanalogRT::TanalogRT(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("analogRT"));
    fixedDialogFrame(this);
    setFixedSize(202, 358);
    Panel1 = new QWidget(this);
    Panel1->setGeometry(8, 8, 185, 90);
    einRTbtn = new QRadioButton(Panel1);
    einRTbtn->setObjectName(QStringLiteral("einRTbtn"));
    einRTbtn->setGeometry(0, 0, 177, 41);
    mehrRTbtn = new QRadioButton(Panel1);
    mehrRTbtn->setObjectName(QStringLiteral("mehrRTbtn"));
    mehrRTbtn->setGeometry(0, 48, 177, 41);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(8, 103, 185, 202);
    reagiertLabel = new QLabel(Panel2);
    reagiertLabel->setGeometry(8, 8, 169, 41);
    reagiertLabel->setWordWrap(true);
    static const int kTops[9] = {48, 64, 80, 97, 113, 129, 145, 161, 177};
    static const char* const kNames[9] = {"btnEins",  "btnZwei",   "btnDrei", "btnVier", "btnFuenf",
                                          "btnSechs", "btnSieben", "btnAcht", "btnNeun"};
    for (int i = 0; i < 9; ++i) {
        buttons[i] = new QCheckBox(Panel2);
        buttons[i]->setObjectName(QString::fromLatin1(kNames[i]));
        buttons[i]->setGeometry(8, kTops[i], 150, 17);
    }
    okBtn = new QPushButton(QStringLiteral("OK"), this);
    okBtn->setGeometry(8, 320, 90, 25);
    cancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn->setGeometry(102, 320, 90, 25);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(einRTbtn, &QRadioButton::clicked, this, &TanalogRT::radioClick);
    connect(mehrRTbtn, &QRadioButton::clicked, this, &TanalogRT::radioClick);
}

void TanalogRT::radioClick() {
    Panel2->setVisible(mehrRTbtn->isChecked());
}

void TanalogRT::fillFrom(const TSingleConfig& record) {
    setWindowTitle(msg(txt::NumberOfButtons));
    // As wide as the title needs, the controls centred at their design places.
    const int w = std::max(202, widthForTitle(windowTitle())), dx = (w - 202) / 2;
    setFixedSize(w, 358);
    Panel1->move(8 + dx, 8);
    Panel2->move(8 + dx, 103);
    okBtn->move(8 + dx, 320);
    cancelBtn->move(102 + dx, 320);
    einRTbtn->setText(msg(txt::AnalogStationOneButton));
    mehrRTbtn->setText(msg(txt::AnalogStationSeveralButtons));
    reagiertLabel->setText(msg(txt::VideoShownWhenCallUses));
    for (int i = 0; i < 9; ++i) buttons[i]->setText(msg(txt::Button1 + i));
    (record.analog_multi ? mehrRTbtn : einRTbtn)->setChecked(true);
    for (int i = 0; i < 9; ++i) buttons[i]->setChecked(record.analogButton(i + 1));
    radioClick();
}

void TanalogRT::readInto(TSingleConfig& record) const {
    record.analog_multi = mehrRTbtn->isChecked();
    if (!record.analog_multi) return;
    for (int i = 0; i < 9; ++i) record.setAnalogButton(i + 1, buttons[i]->isChecked());
}

}  // namespace portvue
