/*
 * Builds a small banner dialog that asks for the codec: a word-wrapped question label above a
 * fixed list. The constructor only creates and lays out the two widgets. The texts, focus and
 * access keys are set each time the dialog is shown.
 */
#include "player/videoCodecWaehler.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/AccessKeys.h"

namespace portvue::player {

TvideoCodecChoose::TvideoCodecChoose(QWidget* parent)
    : BannerDialog(QSize(478, 255), QStringLiteral("seite"), parent) {
    setObjectName(QStringLiteral("videoCodecChoose"));
    adminpass = new QLabel(this);
    adminpass->setObjectName(QStringLiteral("adminpass"));
    adminpass->setWordWrap(true);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Not editable, so only an entry already in the list can be chosen.
    ComboBox1->setEditable(false);
    adminpass->setBuddy(ComboBox1);
    contentLayout()->addWidget(adminpass);
    contentLayout()->addWidget(ComboBox1);
    // The stretch keeps the question and the list at the top when the dialog is taller than they
    // need.
    contentLayout()->addStretch(1);
}

void TvideoCodecChoose::showEvent(QShowEvent* event) {
    // The texts are set on every showing, not once in the constructor.
    setWindowTitle(msg(txt::ChooseVideoCodec));
    setBannerText(QStringLiteral("  ") + msg(txt::ChooseVideoCodec));
    ComboBox1->setAccessibleName(msg(txt::ChooseVideoCodec));
    ComboBox1->setFocus();
    BannerDialog::showEvent(event);
    // The question leads to the list by its access key; the buttons have theirs.
    assignAccessKeys({AccessKeyControl{adminpass, labelText(msg(txt::ChooseExportCodec))},
                      AccessKeyControl{okButton(), msg(txt::Ok)},
                      AccessKeyControl{cancelButton(), msg(txt::Cancel)}});
}

}  // namespace portvue::player
