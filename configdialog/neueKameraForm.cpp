/*
 * A dialog for entering a camera by hand: a name, an IP address, a port, a type from a fixed list
 * and, for the user-defined type only, a stream path. Captions and the type list are set when the
 * dialog is shown. OK goes through refusal(), which yields the first rule the fields break; a
 * non-empty text is shown and the dialog stays open. Once it passes, record() builds a
 * TManualConfig from the fields, using address() to normalise the address and typeOfIndex() to map
 * the list index. The cancel field ends false after a passing OK and true after reject.
 */
#include "configdialog/neueKameraForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/cfgTypes.h"
#include "configdialog/PageWidgets.h"
#include "configdialog/VideoServerCommands.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {

// The type list, in the order the window offers it.
constexpr int kTypeTexts[] = {txt::VarnekVideoserver, txt::VarnekIpCamera,      txt::MobotixCamera,
                              txt::VarnekHdCamera,    txt::AxisCamera,          txt::VarnekVideoserver2,
                              txt::VarnekSmartCamera, txt::VarnekStationCamera, txt::UserDefined};

}  // namespace

// Keeps every character except those of Qt's Other_Control category, in order. Tabs and line feeds
// pasted into a field are dropped, and input made only of such characters comes back empty.
QString withoutControlCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control) out += c;
    return out;
}

// refusal() asks m_known whether the key "address:port" is already taken; an empty function skips
// that check.
TneueKamera::TneueKamera(std::function<bool(const QString& key)> known, QWidget* parent)
    : BannerDialog(QSize(478, 330), QStringLiteral("seite"), parent), m_known(std::move(known)) {
    setObjectName(QStringLiteral("neueKamera"));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    contentLayout()->addWidget(m_text);

    auto* grid = new QGridLayout;
    kameraNameEdit = lineEdit(this, "kameraNameEdit", 18);
    KameraIPEdit = lineEdit(this, "KameraIPEdit", 15);
    KameraPortEdit = lineEdit(this, "KameraPortEdit", 5);
    KameraPortEdit->setText(QStringLiteral("80"));
    m_nameLabel = buddyLabel(this, "nameLabel", kameraNameEdit);
    m_ipLabel = buddyLabel(this, "ipLabel", KameraIPEdit);
    m_portLabel = buddyLabel(this, "portLabel", KameraPortEdit);
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(kameraNameEdit, 0, 1);
    grid->addWidget(m_ipLabel, 1, 0);
    grid->addWidget(KameraIPEdit, 1, 1);
    grid->addWidget(m_portLabel, 2, 0);
    grid->addWidget(KameraPortEdit, 2, 1);
    grid->setColumnStretch(1, 1);
    contentLayout()->addLayout(grid);

    kameraTypBox = new QComboBox(this);
    kameraTypBox->setObjectName(QStringLiteral("kameraTypBox"));
    m_typeLabel = buddyLabel(this, "typeLabel", kameraTypBox);
    m_typeLabel->setWordWrap(true);
    contentLayout()->addWidget(m_typeLabel);
    contentLayout()->addWidget(kameraTypBox);

    pathEdit = lineEdit(this, "pathEdit", 100);
    pathEdit->setPlaceholderText(QStringLiteral("/mjpg/video.mjpg"));
    pathLabel = buddyLabel(this, "pathLabel", pathEdit);
    // The rows keep their room while hidden, so the window need not grow when they appear.
    for (QWidget* w : {static_cast<QWidget*>(pathLabel), static_cast<QWidget*>(pathEdit)}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
        w->setVisible(false);
    }
    contentLayout()->addWidget(pathLabel);
    contentLayout()->addWidget(pathEdit);
    contentLayout()->addStretch(1);

    connect(kameraTypBox, &QComboBox::currentIndexChanged, this, &TneueKamera::kameraTypBoxChange);
}

void TneueKamera::showEvent(QShowEvent* event) {
    setWindowTitle(msg(txt::AddCamera));
    setBannerText(QStringLiteral("  ") + msg(txt::AddCamera));
    m_text->setText(labelText(msg(txt::EnterNewCameraData)));
    m_nameLabel->setText(msg(txt::NameLabel));
    m_ipLabel->setText(msg(txt::IpAddressLabel));
    m_portLabel->setText(msg(txt::PortLabel));
    m_typeLabel->setText(msg(txt::ChooseCameraType));
    pathLabel->setText(msg(txt::StreamPath));
    // The list is filled only on the first show, so showing the dialog again keeps the chosen
    // type. Its order is the index order that typeOfIndex and kUserDefinedIndex rely on.
    if (kameraTypBox->count() == 0) {
        for (int id : kTypeTexts) kameraTypBox->addItem(msg(id));
        kameraTypBox->setCurrentIndex(0);
    }
    kameraNameEdit->setFocus();
    BannerDialog::showEvent(event);
}

// Any index outside 0 to kUserDefinedIndex falls back to VarnekServer. Indexes 0 to 6 keep their
// number, and any index above 6 is raised by one, so index 7 becomes type value 8.
TVideoServerType TneueKamera::typeOfIndex(int index) {
    if (index < 0 || index > kUserDefinedIndex) return VarnekServer;
    return videoServerTypeFromInt(index <= 6 ? index : index + 1);
}

void TneueKamera::kameraTypBoxChange(int index) {
    const bool userDefined = index == kUserDefinedIndex;
    pathLabel->setVisible(userDefined);
    pathEdit->setVisible(userDefined);
}

// Text that isValidIP rejects comes back trimmed, as typed. Otherwise each of the first four
// dot-separated parts goes through toInt, which drops leading zeros: parts "001" and "010" become
// "1" and "10".
QString TneueKamera::address() const {
    const QString typed = KameraIPEdit->text().trimmed();
    if (!isValidIP(typed)) return typed;
    QStringList parts = typed.split(QLatin1Char('.')).mid(0, 4);
    for (QString& p : parts) p = QString::number(p.toInt());
    return parts.join(QLatin1Char('.'));
}

// Returns an empty string when the fields are acceptable. Otherwise the checks run in order and
// the first failing one supplies the text, so an empty name is reported before a bad address.
QString TneueKamera::refusal() const {
    if (withoutControlCharacters(kameraNameEdit->text()).trimmed().isEmpty())
        return msg(txt::CameraNameRequired);
    if (!isValidIP(KameraIPEdit->text().trimmed())) return msg(txt::InvalidIpAddress);
    bool ok = false;
    const int port = KameraPortEdit->text().trimmed().toInt(&ok);
    // The port must parse as a whole number from 1 to 65535; "0", "70000" and "8o" are all
    // refused.
    if (!ok || port < 1 || port > 65535) return msg(txt::PortNumberRange);
    // Without a path nothing is known about where a user-defined camera sends its pictures.
    if (kameraTypBox->currentIndex() == kUserDefinedIndex &&
        withoutControlCharacters(pathEdit->text()).trimmed().isEmpty())
        return msg(txt::UserDefinedNeedsPath);
    // The key is built from the normalised address, so two spellings of the same address that
    // differ only in leading zeros count as the same camera.
    if (m_known && m_known(address() + QLatin1Char(':') + QString::number(port)))
        return msg(txt::CameraAddressExists);
    return {};
}

std::unique_ptr<TManualConfig> TneueKamera::record() const {
    auto r = std::make_unique<TManualConfig>();
    r->name = withoutControlCharacters(kameraNameEdit->text()).trimmed();
    r->ipAddr = address();
    // This is read again here rather than taken from refusal(), so record() gives a usable port
    // only after refusal() has passed.
    r->port = KameraPortEdit->text().trimmed().toInt();
    r->typ = typeOfIndex(kameraTypBox->currentIndex());
    // Only a user-defined camera has a path of its own; the others use their type's.
    if (kameraTypBox->currentIndex() == kUserDefinedIndex)
        r->path = withoutControlCharacters(pathEdit->text());
    return r;
}

void TneueKamera::accept() {
    const QString refused = refusal();
    if (!refused.isEmpty()) {
        prompts().critical(this, msg(txt::AddCamera), refused);
        return;
    }
    cancel = false;
    BannerDialog::accept();
}

void TneueKamera::reject() {
    cancel = true;
    BannerDialog::reject();
}

}  // namespace portvue
