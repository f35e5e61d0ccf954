/*
 * Implements the dialog that asks for a comment before the door opens. It is built like the code
 * dialog: the controls sit at fixed places inside m_body, the captions are set at each show, and
 * the window widens for a long title with the body centred. The file-level QPointer keeps the most
 * recently built form for openKommentarForm and becomes null when that form is deleted.
 */
#include "doorwindow/kommentarFormular.h"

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
QPointer<TkommentarFrame> g_kommentarForm;
constexpr QSize kCommentFormSize(239, 167);
}  // namespace

TkommentarFrame* openKommentarForm() {
    return g_kommentarForm.data();
}

TkommentarFrame::TkommentarFrame(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("kommentarFrame"));
    fixedDialogFrame(this);
    setFixedSize(kCommentFormSize);
    m_body = new QWidget(this);
    m_body->setFixedSize(kCommentFormSize);
    kommentarLabel = new QLabel(m_body);
    kommentarLabel->setObjectName(QStringLiteral("kommentarLabel"));
    kommentarLabel->setGeometry(0, 32, 241, 33);
    kommentarLabel->setAlignment(Qt::AlignCenter);
    kommentarEdit = new QLineEdit(m_body);
    kommentarEdit->setObjectName(QStringLiteral("kommentarEdit"));
    kommentarEdit->setGeometry(8, 72, 225, 21);
    // At most 100 characters.
    kommentarEdit->setMaxLength(100);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), m_body);
    BitBtn1->setGeometry(8, 136, 90, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), m_body);
    BitBtn2->setGeometry(144, 136, 90, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    g_kommentarForm = this;
}

void TkommentarFrame::showEvent(QShowEvent* e) {
    setWindowTitle(msg(txt::EnterComment));
    kommentarLabel->setText(msg(txt::DoorOpensEnterComment));
    BitBtn1->setText(msg(txt::Ok));
    BitBtn2->setText(msg(txt::Cancel));
    // Example: a title needing 280 px gives w = 280 and moves the body (280 - 239) / 2 = 20 px to
    // the right.
    const int w = std::max(kCommentFormSize.width(), widthForTitle(windowTitle()));
    setFixedSize(w, kCommentFormSize.height());
    m_body->move((w - kCommentFormSize.width()) / 2, 0);
    QDialog::showEvent(e);
}

}  // namespace portvue
