/*
 * Implements the dialog that asks for the door code. The controls sit at fixed places inside
 * m_body; the captions are set at each show, and the window widens for a long title with the body
 * centred. Each keystroke is checked by codeEditChange. The file-level QPointer remembers the most
 * recently built form, so openCodeForm can reach it and returns null once that form is deleted.
 */
#include "doorwindow/codeFormular.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/DialogFrame.h"

namespace portvue {

namespace {
// Each new form replaces the one held here.
QPointer<ToeffnerForm> g_codeForm;
constexpr QSize kCodeFormSize(239, 167);
}  // namespace

ToeffnerForm* openCodeForm() {
    return g_codeForm.data();
}

ToeffnerForm::ToeffnerForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("oeffnerForm"));
    fixedDialogFrame(this);
    setFixedSize(kCodeFormSize);
    m_body = new QWidget(this);
    m_body->setFixedSize(kCodeFormSize);
    codeLabel = new QLabel(m_body);
    codeLabel->setObjectName(QStringLiteral("codeLabel"));
    codeLabel->setGeometry(0, 32, 241, 33);
    codeLabel->setAlignment(Qt::AlignCenter);
    codeEdit = new QLineEdit(m_body);
    codeEdit->setObjectName(QStringLiteral("codeEdit"));
    codeEdit->setGeometry(64, 72, 121, 21);
    // At most four characters.
    codeEdit->setMaxLength(4);
    codeEdit->setEchoMode(QLineEdit::Password);
    okBtn = new QPushButton(QStringLiteral("OK"), m_body);
    okBtn->setObjectName(QStringLiteral("okBtn"));
    okBtn->setGeometry(8, 136, 90, 25);
    okBtn->setDefault(true);
    cancelBtn = new QPushButton(QStringLiteral("Cancel"), m_body);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    cancelBtn->setGeometry(144, 136, 90, 25);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited is emitted only for user edits, not for the setText in codeEditChange, so the
    // filter does not call itself.
    connect(codeEdit, &QLineEdit::textEdited, this, [this] { codeEditChange(); });
    g_codeForm = this;
}

void ToeffnerForm::codeEditChange() {
    const int caret = codeEdit->cursorPosition();
    // With the caret at the start there is no typed character before it to check.
    if (caret <= 0) return;
    QString text = codeEdit->text();
    const QChar c = text.at(caret - 1);
    const bool ok =
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#');
    if (ok) return;
    // Example: "12a" with the caret at 3 loses index 2, giving "12" with the caret at 2.
    text.remove(caret - 1, 1);
    codeEdit->setText(text);
    codeEdit->setCursorPosition(caret - 1);
}

void ToeffnerForm::showEvent(QShowEvent* e) {
    // Captions are set at each show so the language chosen at that moment is used.
    setWindowTitle(msg(txt::EnterReleaseBuzzerCodeTitle));
    codeLabel->setText(msg(txt::EnterReleaseBuzzerCodePrompt));
    okBtn->setText(msg(txt::Ok));
    cancelBtn->setText(msg(txt::Cancel));
    const int w = std::max(kCodeFormSize.width(), widthForTitle(windowTitle()));
    setFixedSize(w, kCodeFormSize.height());
    // Example: a title needing 300 px gives w = 300 and moves the body right by (300 - 239) / 2 =
    // 30.
    m_body->move((w - kCodeFormSize.width()) / 2, 0);
    QDialog::showEvent(e);
}

}  // namespace portvue
