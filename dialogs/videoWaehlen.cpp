/*
 * Builds the server-choice dialog: an explanatory label over a non-editable combo box. Its title
 * and texts are set from the catalogue each time it is shown.
 */
#include "dialogs/videoWaehlen.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {

TvideoWaehl::TvideoWaehl(QWidget* parent) : BannerDialog(QSize(478, 255), QStringLiteral("seite"), parent) {
    setObjectName(QStringLiteral("videoWaehl"));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_box = new QComboBox(this);  // a list to choose from, no free text
    m_box->setObjectName(QStringLiteral("serverBox"));
    m_box->setEditable(false);
    contentLayout()->addWidget(m_text);
    contentLayout()->addWidget(m_box);
    contentLayout()->addStretch(1);
}

void TvideoWaehl::showEvent(QShowEvent* event) {
    setWindowTitle(msg(txt::ChooseVideoServer));
    setBannerText(QStringLiteral("  ") + msg(txt::ChooseVideoServer));
    m_text->setText(labelText(msg(txt::ChooseVideoServerToShow)));
    // Focus goes to the combo box, so the arrow keys change the choice straight away.
    m_box->setFocus();
    BannerDialog::showEvent(event);
}

}  // namespace portvue
