/*
 * Lists the video servers among the known devices, edits the name, login and network settings of
 * the selected one, and writes them to that device. Selecting a server copies its device record
 * from the form's listener into m_actObject and fills the edits from it. Those values are kept in
 * m_loaded, which changed() compares against. save() checks the login and the name, then hands a
 * copy of the device and the page's values to TVideoServerWriter inside a device run of the form.
 * selectedIP and forceReselect decide whether a selection reloads the edits, and delConfigBtn
 * removes the stored configuration record of the selected server.
 */
#include "configdialog/VideoServerPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "config/cfgUnit.h"
#include "configdialog/DeviceList.h"
#include "configdialog/PageWidgets.h"
#include "configdialog/konfiguration.h"
#include "devices/serverObjekt.h"
#include "l10n/MessageIds.h"
#include "ui/Prompts.h"

namespace portvue {

// Builds two columns: the device list takes three parts of the width and the edits take two.
TVideoServerPage::TVideoServerPage(TkonfigForm& form) : KonfigPage(form) {
    setObjectName(QStringLiteral("ServerTab"));
    auto* columns = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    ListView1 = new TDeviceListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    m_listLabel = buddyLabel(this, "serverListLabel", ListView1);
    left->addWidget(m_listLabel);
    left->addWidget(ListView1, 1);
    columns->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    m_hint = hintLabel(this, "serverPageHint");
    right->addWidget(m_hint);
    auto* nameRow = new QGridLayout;
    serverNameEdit = lineEdit(this, "serverNameEdit", 18);
    // The device keeps its name in single bytes: only characters it can store are taken.
    serverNameEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\x{20}-\\x{FF}]*")), serverNameEdit));
    m_serverNameLabel = buddyLabel(this, "serverNameLabel", serverNameEdit);
    nameRow->addWidget(m_serverNameLabel, 0, 0);
    nameRow->addWidget(serverNameEdit, 0, 1);
    nameRow->setColumnStretch(1, 1);
    right->addLayout(nameRow);

    m_userConfig = new QGroupBox(this);
    m_userConfig->setObjectName(QStringLiteral("userConfig"));
    auto* user = new QGridLayout(m_userConfig);
    useUserName = new QCheckBox(m_userConfig);
    useUserName->setObjectName(QStringLiteral("useUserName"));
    nameEdit = lineEdit(m_userConfig, "nameEdit", 20);
    passEdit = lineEdit(m_userConfig, "passEdit", 20, true);
    passConfirmEdit = lineEdit(m_userConfig, "passConfirmEdit", 20, true);
    m_userNameLabel = buddyLabel(m_userConfig, "userNameLabel", nameEdit);
    m_serverPassLabel = buddyLabel(m_userConfig, "serverPassLabel", passEdit);
    m_serverPassConfirmLabel = buddyLabel(m_userConfig, "serverPassConfirmLabel", passConfirmEdit);
    user->addWidget(useUserName, 0, 0, 1, 2);
    user->addWidget(m_userNameLabel, 1, 0);
    user->addWidget(nameEdit, 1, 1);
    user->addWidget(m_serverPassLabel, 2, 0);
    user->addWidget(passEdit, 2, 1);
    user->addWidget(m_serverPassConfirmLabel, 3, 0);
    user->addWidget(passConfirmEdit, 3, 1);
    user->setColumnStretch(1, 1);
    right->addWidget(m_userConfig);

    m_netConfig = new QGroupBox(this);
    m_netConfig->setObjectName(QStringLiteral("netConfig"));
    auto* net = new QGridLayout(m_netConfig);
    serverPortEdit = lineEdit(m_netConfig, "serverPortEdit", 5);
    serverIsDHCP = new QCheckBox(m_netConfig);
    serverIsDHCP->setObjectName(QStringLiteral("serverIsDHCP"));
    serverIPEdit = lineEdit(m_netConfig, "serverIPEdit", 15);
    gatewayEdit = lineEdit(m_netConfig, "gatewayEdit", 15);
    subnetEdit = lineEdit(m_netConfig, "subnetEdit", 15);
    m_serverPortLabel = buddyLabel(m_netConfig, "serverPortLabel", serverPortEdit);
    m_serverIPLabel = buddyLabel(m_netConfig, "serverIPLabel", serverIPEdit);
    m_serverGateway = buddyLabel(m_netConfig, "serverGateway", gatewayEdit);
    m_serverSubnet = buddyLabel(m_netConfig, "serverSubnet", subnetEdit);
    net->addWidget(m_serverPortLabel, 0, 0);
    net->addWidget(serverPortEdit, 0, 1);
    net->addWidget(serverIsDHCP, 1, 0, 1, 2);
    net->addWidget(m_serverIPLabel, 2, 0);
    net->addWidget(serverIPEdit, 2, 1);
    net->addWidget(m_serverSubnet, 3, 0);
    net->addWidget(subnetEdit, 3, 1);
    net->addWidget(m_serverGateway, 4, 0);
    net->addWidget(gatewayEdit, 4, 1);
    net->setColumnStretch(1, 1);
    right->addWidget(m_netConfig);

    // Delete stays off until a selected server has a stored record; autoDefault is off so the
    // button never becomes the dialog's default button.
    delConfigBtn = new QPushButton(this);
    delConfigBtn->setObjectName(QStringLiteral("delConfigBtn"));
    delConfigBtn->setAutoDefault(false);
    delConfigBtn->setEnabled(false);
    auto* del = new QHBoxLayout;
    del->addStretch(1);
    del->addWidget(delConfigBtn);
    right->addLayout(del);
    right->addStretch(1);
    columns->addLayout(right, 2);

    // The disabled states at start: no login, fixed address edits off until a server is loaded.
    for (QWidget* w : {static_cast<QWidget*>(nameEdit), static_cast<QWidget*>(passEdit),
                       static_cast<QWidget*>(passConfirmEdit), static_cast<QWidget*>(m_userNameLabel),
                       static_cast<QWidget*>(m_serverPassLabel),
                       static_cast<QWidget*>(m_serverPassConfirmLabel), static_cast<QWidget*>(serverIPEdit),
                       static_cast<QWidget*>(gatewayEdit), static_cast<QWidget*>(subnetEdit)})
        w->setEnabled(false);

    // Checkbox toggles reach their handlers only when the state changes, which is why
    // fillFromDevice also calls them directly.
    connect(ListView1, &TDeviceListView::deviceSelected, this, &TVideoServerPage::ListView1SelectItem);
    connect(useUserName, &QCheckBox::toggled, this, &TVideoServerPage::useUserNameClick);
    connect(serverIsDHCP, &QCheckBox::toggled, this, &TVideoServerPage::serverIsDHCPClick);
    connect(serverNameEdit, &QLineEdit::textChanged, this, &TVideoServerPage::serverNameEditChange);
    connect(delConfigBtn, &QPushButton::clicked, this, &TVideoServerPage::delConfigBtnClick);

    // The tab order follows the visual order: the list, the name, the login group, the network
    // group, then the delete button.
    setTabOrder(ListView1, serverNameEdit);
    setTabOrder(serverNameEdit, useUserName);
    setTabOrder(useUserName, nameEdit);
    setTabOrder(nameEdit, passEdit);
    setTabOrder(passEdit, passConfirmEdit);
    setTabOrder(passConfirmEdit, serverPortEdit);
    setTabOrder(serverPortEdit, serverIsDHCP);
    setTabOrder(serverIsDHCP, serverIPEdit);
    setTabOrder(serverIPEdit, subnetEdit);
    setTabOrder(subnetEdit, gatewayEdit);
    setTabOrder(gatewayEdit, delConfigBtn);
}

TVideoServerPage::~TVideoServerPage() = default;

QString TVideoServerPage::caption() const {
    return form().text(txt::VideoServerSetup);
}

void TVideoServerPage::setSprache(TSprachenTyp) {
    const TkonfigForm& f = form();
    m_listLabel->setText(f.text(txt::VideoServerList));
    ListView1->setAccessibleName(f.text(txt::VideoServerList));
    m_serverNameLabel->setText(f.label(txt::VideoServerName));
    m_userConfig->setTitle(f.text(txt::CameraConfiguration));
    useUserName->setText(f.text(txt::UsePassword));
    m_userNameLabel->setText(f.label(txt::UserName));
    m_serverPassLabel->setText(f.label(txt::Password));
    m_serverPassConfirmLabel->setText(f.label(txt::ReenterPassword));
    m_netConfig->setTitle(f.text(txt::IpConfiguration));
    m_serverPortLabel->setText(f.label(txt::Port));
    serverIsDHCP->setText(f.text(txt::IpConfigurationByDhcp));
    m_serverIPLabel->setText(f.label(txt::IpAddress));
    m_serverGateway->setText(f.label(txt::StandardGateway));
    m_serverSubnet->setText(f.label(txt::SubnetMask));
    delConfigBtn->setText(f.text(txt::DeleteConfiguration));
    // The hint names the "Save configuration" button by putting that caption into the hint text's
    // placeholder.
    m_hint->setText(f.text(txt::VideoServerPageHint).arg(f.text(txt::SaveConfiguration)));
}

// Forgetting the key and the device makes the next selection reload the edits, even for the server
// that was selected before.
void TVideoServerPage::load() {
    selectedIP.clear();
    m_actObject.reset();
}

// Only entries of type VarnekServer are listed. m_rebuilding is set around the rebuild so that a
// selection reported during it carries the flag in videoServerSelected.
void TVideoServerPage::devicesChanged(const DeviceSnapshot& devices) {
    QList<DeviceEntry> servers;
    for (const DeviceEntry& e : devices.entries)
        if (e.type == VarnekServer) servers.append(e);
    m_rebuilding = true;
    ListView1->rebuild(servers);
    m_rebuilding = false;
}

bool TVideoServerPage::hasSelection() const {
    return !ListView1->selectedKey().isEmpty();
}

// The password edits are never filled from the device: with a login they keep what they held, and
// without one they are cleared. m_loaded is taken last, so changed() compares against exactly
// these values.
void TVideoServerPage::fillFromDevice(const serverObjekt& o) {
    serverNameEdit->setText(o.FName);
    serverPortEdit->setText(o.FPort);
    serverIsDHCP->setChecked(o.FDhcp);
    serverIPEdit->setText(o.FIpAdresse);
    gatewayEdit->setText(o.FGateway);
    subnetEdit->setText(o.FSubnet);
    // setChecked signals only on a change, so the enabled states are set here even when the box
    // already had this state.
    serverIsDHCPClick(serverIsDHCP->isChecked());
    if (o.FAuthorization) {
        useUserName->setChecked(true);
        nameEdit->setText(o.FUserName);
    } else {
        useUserName->setChecked(false);
        nameEdit->clear();
        passEdit->clear();
        passConfirmEdit->clear();
    }
    useUserNameClick(useUserName->isChecked());
    m_loaded = values();
}

// Returns false with no device or no selection, so a page with nothing chosen never counts as
// changed.
bool TVideoServerPage::changed() const {
    return m_actObject && hasSelection() && values() != m_loaded;
}

// The edits are reloaded only for a new key or after a delete has set forceReselect. Clicking the
// selected server again keeps what was typed, but the server is still announced.
void TVideoServerPage::ListView1SelectItem(const QString& key) {
    if (key != selectedIP || forceReselect.load()) {
        selectedIP = key;
        m_actObject = copyListedDevice(form().host().listener(), key);
        if (m_actObject) fillFromDevice(*m_actObject);
        // Delete is offered only when the configuration holds a record under the device's name.
        delConfigBtn->setEnabled(m_actObject && form().config().getConfigByName(m_actObject->FName));
        forceReselect = false;
    }
    // A device without a name is not announced.
    if (m_actObject && !m_actObject->FName.isEmpty())
        emit videoServerSelected(m_actObject->FName, m_rebuilding);
}

void TVideoServerPage::useUserNameClick(bool checked) {
    for (QWidget* w :
         {static_cast<QWidget*>(nameEdit), static_cast<QWidget*>(passEdit),
          static_cast<QWidget*>(passConfirmEdit), static_cast<QWidget*>(m_userNameLabel),
          static_cast<QWidget*>(m_serverPassLabel), static_cast<QWidget*>(m_serverPassConfirmLabel)})
        w->setEnabled(checked);
}

void TVideoServerPage::serverIsDHCPClick(bool checked) {
    for (QWidget* w : {static_cast<QWidget*>(serverIPEdit), static_cast<QWidget*>(gatewayEdit),
                       static_cast<QWidget*>(subnetEdit)})
        w->setEnabled(!checked);
}

// Normalising can lengthen the text, as "ß" becomes "ss", so the result is cut to the edit's
// maximum length and the caret is kept inside it. The early return ends the cycle once the text is
// already normal.
void TVideoServerPage::serverNameEditChange(const QString& text) {
    const NormalisedName n = normaliseServerName(text, serverNameEdit->cursorPosition());
    if (n.text == text) return;
    // Blocking signals keeps setText from calling this handler again.
    const QSignalBlocker block(serverNameEdit);
    serverNameEdit->setText(n.text.left(serverNameEdit->maxLength()));
    serverNameEdit->setCursorPosition(qMin(n.caret, int(serverNameEdit->text().size())));
}

// Ignored while the form is busy. After the record is removed, forceReselect makes a later
// selection of the same server reload it and check the delete button again.
void TVideoServerPage::delConfigBtnClick() {
    if (form().busy() || !m_actObject) return;
    ListView1->clearSelection();
    TVideoConfig& cfg = form().config();
    if (TSingleConfig* record = cfg.getConfigByName(m_actObject->FName)) cfg.deleteConfig(record);
    delConfigBtn->setEnabled(false);
    forceReselect = true;
}

// The name is the second line of the item's caption. The first match wins, and an item that is
// already selected is left alone so no second selection is reported.
void TVideoServerPage::selectServerNamed(const QString& name) {
    for (int i = 0; i < ListView1->count(); ++i) {
        QListWidgetItem* item = ListView1->item(i);
        if (TDeviceListView::itemCaption(item).section(QStringLiteral("\r\n"), 1, 1) != name) continue;
        if (item->isSelected()) return;
        ListView1->clearSelection();
        item->setSelected(true);
        ListView1->scrollToItem(item);
        return;
    }
}

// Works like selectServerNamed, but finds the item by its list key.
void TVideoServerPage::selectServerKey(const QString& key) {
    QListWidgetItem* item = ListView1->itemForKey(key);
    if (!item || item->isSelected()) return;
    ListView1->clearSelection();
    item->setSelected(true);
    ListView1->scrollToItem(item);
}

ServerPageValues TVideoServerPage::values() const {
    ServerPageValues v;
    v.name = serverNameEdit->text();
    v.useLogin = useUserName->isChecked();
    v.user = nameEdit->text();
    v.password = passEdit->text();
    v.passwordConfirm = passConfirmEdit->text();
    v.port = serverPortEdit->text();
    v.dhcp = serverIsDHCP->isChecked();
    v.ip = serverIPEdit->text();
    v.gateway = gatewayEdit->text();
    v.subnet = subnetEdit->text();
    return v;
}

// With no device selected, nothing is written and the page counts as saved. Otherwise the checks
// run in order: equal passwords, then a user name (both only with login on), then a unique,
// non-empty device name. Each failure shows a message and refuses before the device is touched.
SaveResult TVideoServerPage::save() {
    TkonfigForm& f = form();
    if (!m_actObject) return SaveResult::Saved;
    if (useUserName->isChecked()) {
        if (passEdit->text() != passConfirmEdit->text()) {
            prompts().critical(&f, QString(), f.text(txt::EnterSamePasswordTwice));
            return SaveResult::Refused;
        }
        if (nameEdit->text().isEmpty()) {
            prompts().critical(&f, QString(), f.text(txt::UserNameRequiredForLogin));
            return SaveResult::Refused;
        }
    }
    bool duplicate = false;
    for (const auto& [name, address] : listedDeviceNames(f.host().listener()))
        if (name == serverNameEdit->text() && address != m_actObject->FIpAdresse) {
            serverNameEdit->clear();
            duplicate = true;
        }
    if (serverNameEdit->text().isEmpty()) {
        prompts().critical(&f, QString(),
                           f.text(duplicate ? txt::DuplicateVideoServerName : txt::VideoServerNameRequired));
        return SaveResult::Refused;
    }

    // If the form gives no run, the write is reported as stopped.
    std::unique_ptr<KonfigRun> run = f.beginDeviceRun();
    if (!run) return SaveResult::Stopped;
    // The device as selected: a rebuild meanwhile does not change what is written.
    auto device = std::make_unique<serverObjekt>();
    device->Copy(*m_actObject);
    TVideoServerWriter writer(f, *run, *device, values(), gatewaySteps);
    writer.schreibeKonfiguration();
    // The writer's final port, user and password go back into the edits unless the dialog is
    // closing.
    const ServerPageValues after = writer.values();
    if (!f.closing()) {
        serverPortEdit->setText(after.port);
        nameEdit->setText(after.user);
        passEdit->setText(after.password);
    }
    // Clearing the key makes the next selection reload the edits from the device.
    selectedIP.clear();
    if (writer.recordStored()) {
        // Stored: the gateway page's edits went with the record. A refused or stopped write keeps
        // them, so the next gateway search round does not reload the page over them.
        f.modified = false;
        m_loaded = values();
        delConfigBtn->setEnabled(true);
    }
    // A write the writer stopped is reported as refused; any other outcome counts as saved.
    return writer.stopped() ? SaveResult::Refused : SaveResult::Saved;
}

// Empties the list and forgets the device, so no selection of this page outlives the release.
void TVideoServerPage::release() {
    selectedIP.clear();
    ListView1->clearSelection();
    ListView1->clear();
    m_actObject.reset();
}

}  // namespace portvue
