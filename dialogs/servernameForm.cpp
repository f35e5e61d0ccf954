#include "dialogs/servernameForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "l10n/sprachen.h"

namespace portvue {

TserverNameFormular::TserverNameFormular(QWidget* parent)
    : BannerDialog(QSize(478, 255), QStringLiteral("seite"), parent) {
    setObjectName(QStringLiteral("serverNameForm"));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("adminPassEdit"));
    contentLayout()->addWidget(m_text);
    contentLayout()->addWidget(m_edit);
    contentLayout()->addStretch(1);
}

void TserverNameFormular::showEvent(QShowEvent* event) {
    setWindowTitle(msg(75));
    setBannerText(QStringLiteral("  ") + msg(75) + QStringLiteral(": ") + station);
    m_text->setText(labelText(msg(isCamera ? 77 : 76)));
    m_edit->setFocus();
    BannerDialog::showEvent(event);
}

void TserverNameFormular::accept() {
    password = m_edit->text();
    BannerDialog::accept();
}

}  // namespace portvue
