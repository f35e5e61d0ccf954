/*
 * Builds the dialog in which an analogue door station is set to one call button or to several, and
 * for several, which of nine buttons bring up the picture. The constructor lays the controls out
 * and fixes the window to the size its layout needs. fillFrom must run before the dialog is shown:
 * it sets every caption from the message catalogue and the choices from a TSingleConfig record.
 * readInto writes the choice back after OK. radioClick shows the button list only while "several"
 * is checked.
 */
#include "doorwindow/analogRufTaste.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "config/cfgTypes.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/DialogFrame.h"

namespace portvue {

TanalogRT::TanalogRT(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("analogRT"));
    fixedDialogFrame(this);
    // Laid out rather than placed: the captions differ in length from language to language.
    auto* outer = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    auto* choice = new QVBoxLayout(Panel1);
    choice->setContentsMargins(0, 0, 0, 0);
    einRTbtn = new QRadioButton(Panel1);
    einRTbtn->setObjectName(QStringLiteral("einRTbtn"));
    mehrRTbtn = new QRadioButton(Panel1);
    mehrRTbtn->setObjectName(QStringLiteral("mehrRTbtn"));
    choice->addWidget(einRTbtn);
    choice->addWidget(mehrRTbtn);
    outer->addWidget(Panel1);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* buttonList = new QVBoxLayout(Panel2);
    // The 20-pixel left margin sets the check boxes in from the radio buttons above them.
    buttonList->setContentsMargins(20, 0, 0, 0);
    buttonList->setSpacing(2);
    reagiertLabel = new QLabel(Panel2);
    reagiertLabel->setWordWrap(true);
    buttonList->addWidget(reagiertLabel);
    // Index i names the box for button i + 1; these names, the loop bounds and the size of buttons
    // are all 9 and must stay equal.
    static const char* const kNames[9] = {"btnEins",  "btnZwei",   "btnDrei", "btnVier", "btnFuenf",
                                          "btnSechs", "btnSieben", "btnAcht", "btnNeun"};
    for (int i = 0; i < 9; ++i) {
        buttons[i] = new QCheckBox(Panel2);
        buttons[i]->setObjectName(QString::fromLatin1(kNames[i]));
        buttonList->addWidget(buttons[i]);
    }
    outer->addWidget(Panel2);
    // The stretch keeps the OK and Cancel row below the panels.
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    okBtn = new QPushButton(this);
    okBtn->setDefault(true);
    cancelBtn = new QPushButton(this);
    row->addWidget(okBtn);
    row->addWidget(cancelBtn);
    outer->addLayout(row);
    // The window takes the size its captions need in the language shown.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // clicked is emitted only by the user, not by setChecked, so fillFrom calls radioClick itself
    // once the record is applied.
    connect(einRTbtn, &QRadioButton::clicked, this, &TanalogRT::radioClick);
    connect(mehrRTbtn, &QRadioButton::clicked, this, &TanalogRT::radioClick);
}

void TanalogRT::radioClick() {
    // With the fixed size constraint, hiding the list also shrinks the window.
    Panel2->setVisible(mehrRTbtn->isChecked());
}

void TanalogRT::fillFrom(const TSingleConfig& record) {
    setWindowTitle(msg(txt::NumberOfButtons));
    // At least as wide as the title needs.
    const QMargins m = layout()->contentsMargins();
    // Example: a title needing 300 px with 11 px margins on each side gives Panel1 a minimum of
    // 278; a title narrower than the margins gives 0.
    Panel1->setMinimumWidth(std::max(0, widthForTitle(windowTitle()) - m.left() - m.right()));
    einRTbtn->setText(msg(txt::AnalogStationOneButton));
    mehrRTbtn->setText(msg(txt::AnalogStationSeveralButtons));
    reagiertLabel->setText(msg(txt::VideoShownWhenCallUses));
    // Relies on the ids of the nine button captions following txt::Button1 in order.
    for (int i = 0; i < 9; ++i) buttons[i]->setText(msg(txt::Button1 + i));
    okBtn->setText(msg(txt::Ok));
    cancelBtn->setText(msg(txt::Cancel));
    (record.analog_multi ? mehrRTbtn : einRTbtn)->setChecked(true);
    // The record counts buttons from 1, the boxes from 0.
    for (int i = 0; i < 9; ++i) buttons[i]->setChecked(record.analogButton(i + 1));
    radioClick();
    // The size the captions need, at once (not only when shown).
    layout()->activate();
    adjustSize();
}

void TanalogRT::readInto(TSingleConfig& record) const {
    record.analog_multi = mehrRTbtn->isChecked();
    // With a single button, the record's button choices stay as they were.
    if (!record.analog_multi) return;
    for (int i = 0; i < 9; ++i) record.setAnalogButton(i + 1, buttons[i]->isChecked());
}

}  // namespace portvue
