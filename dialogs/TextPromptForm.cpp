/*
 * Builds the shared one-edit prompt, asks the subclass for its texts when it is shown, and keeps
 * the typed text on OK.
 */
#include "dialogs/TextPromptForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace portvue {

TextPromptForm::TextPromptForm(const QString& objectName, bool hideInput, QWidget* parent)
    : BannerDialog(QSize(478, 255), QStringLiteral("seite"), parent) {
    setObjectName(objectName);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("adminPassEdit"));
    // Hidden the way every other password of the desktop is, not with "#".
    if (hideInput) m_edit->setEchoMode(QLineEdit::Password);
    contentLayout()->addWidget(m_text);
    contentLayout()->addWidget(m_edit);
    contentLayout()->addStretch(1);
}

void TextPromptForm::showEvent(QShowEvent* event) {
    // Asked here rather than in the constructor, where the virtual calls could not reach the
    // subclass and a `station` set later would be missed.
    setWindowTitle(promptTitle());
    setBannerText(QStringLiteral("  ") + promptBanner());
    m_text->setText(labelText(promptText()));
    m_edit->setFocus();
    BannerDialog::showEvent(event);
}

void TextPromptForm::accept() {
    // Cancel never reaches this, so `password` keeps its previous value then.
    password = m_edit->text();
    BannerDialog::accept();
}

}  // namespace portvue
