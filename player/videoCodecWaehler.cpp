#include "player/videoCodecWaehler.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue::player {

TvideoCodecChoose::TvideoCodecChoose(QWidget* parent)
    : BannerDialog(QSize(478, 255), QStringLiteral("seite"), parent) {
    setObjectName(QStringLiteral("videoCodecChoose"));
    adminpass = new QLabel(this);
    adminpass->setObjectName(QStringLiteral("adminpass"));
    adminpass->setWordWrap(true);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    adminpass->setBuddy(ComboBox1);
    contentLayout()->addWidget(adminpass);
    contentLayout()->addWidget(ComboBox1);
    contentLayout()->addStretch(1);
}

void TvideoCodecChoose::showEvent(QShowEvent* event) {
    setWindowTitle(msg(txt::ChooseVideoCodec));
    setBannerText(QStringLiteral("  ") + msg(txt::ChooseVideoCodec));
    adminpass->setText(labelText(msg(txt::ChooseExportCodec)));
    ComboBox1->setAccessibleName(msg(txt::ChooseVideoCodec));
    ComboBox1->setFocus();
    BannerDialog::showEvent(event);
}

}  // namespace portvue::player
