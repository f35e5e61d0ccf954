#include "dialogs/serverPathForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "l10n/sprachen.h"

namespace portvue {

TserverPathFormular::TserverPathFormular(QWidget* parent)
    : BannerDialog(QSize(478, 255), QStringLiteral("seite"), parent) {
    setObjectName(QStringLiteral("serverPathForm"));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("adminPassEdit"));
    contentLayout()->addWidget(m_text);
    contentLayout()->addWidget(m_edit);
    contentLayout()->addStretch(1);
}

void TserverPathFormular::showEvent(QShowEvent* event) {
    setWindowTitle(msg(230));
    setBannerText(QStringLiteral("  ") + msg(230) + QStringLiteral(": ") + station);
    m_text->setText(labelText(msg(isCamera ? 232 : 231)));
    m_edit->setFocus();
    BannerDialog::showEvent(event);
}

void TserverPathFormular::accept() {
    password = m_edit->text();
    BannerDialog::accept();
}

}  // namespace portvue
