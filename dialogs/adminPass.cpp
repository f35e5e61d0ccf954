#include "dialogs/adminPass.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "l10n/sprachen.h"

namespace portvue {

TadminPassForm::TadminPassForm(QWidget* parent)
    : BannerDialog(QSize(478, 255), QStringLiteral("seite"), parent) {
    setObjectName(QStringLiteral("adminPassForm"));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("adminPassEdit"));
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));  // '#'
    contentLayout()->addWidget(m_text);
    contentLayout()->addWidget(m_edit);
    contentLayout()->addStretch(1);
}

void TadminPassForm::showEvent(QShowEvent* event) {
    const QString title = msg(28) + station;
    setWindowTitle(title);
    setBannerText(QStringLiteral("  ") + title);
    m_text->setText(labelText(msg(video ? 27 : 26)));
    m_edit->setFocus();
    BannerDialog::showEvent(event);
}

void TadminPassForm::accept() {
    password = m_edit->text();
    BannerDialog::accept();
}

}  // namespace portvue
