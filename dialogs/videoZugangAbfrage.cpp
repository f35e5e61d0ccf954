/*
 * Builds the login prompt for a camera: two labelled plain-text edits in a form layout. Their
 * captions and the title are set when the dialog is shown.
 */
#include "dialogs/videoZugangAbfrage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/PlainText.h"

namespace portvue {

TZugangAbfrage::TZugangAbfrage(QWidget* parent)
    : BannerDialog(QSize(478, 255), QStringLiteral("seite"), parent) {
    setObjectName(QStringLiteral("zugangAbfrage"));
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    m_userLabel = new QLabel(this);
    m_passLabel = new QLabel(this);
    // Both in plain text: the user copies them from the camera's documentation.
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("userNameEdit"));
    m_pass = new QLineEdit(this);
    m_pass->setObjectName(QStringLiteral("passwordEdit"));
    form->addRow(m_userLabel, m_user);
    form->addRow(m_passLabel, m_pass);
    // The form is nested in the content layout, and the stretch below keeps the two rows at the
    // top.
    contentLayout()->addLayout(form);
    contentLayout()->addStretch(1);
}

void TZugangAbfrage::showEvent(QShowEvent* event) {
    // Built at show time from `videoName`, which the caller sets after construction. The same text
    // serves as window title and banner, without the leading spaces the other dialogs put before
    // their banner.
    const QString title = msg(txt::UserDataFor) + shownText(videoName);
    setWindowTitle(title);
    setBannerText(title);
    m_userLabel->setText(msg(txt::UserName));
    m_passLabel->setText(msg(txt::Password));
    m_user->setFocus();
    BannerDialog::showEvent(event);
}

}  // namespace portvue
