/*
 * Builds the smart home settings page, fills it from the stored settings and writes them back.
 * load() reads the settings into m_loaded and the controls, and builds one row of door switches
 * per named device of the configuration; current() lays the controls over a copy of m_loaded;
 * changed() compares the two; saveAlways() checks the topic prefixes and the host before storing
 * and telling the host. updateEnabled() runs on every switch toggle and on edits of the login
 * fields, so enabled states and door switches follow what is typed. The test button hands
 * current().broker to a TBrokerProbe whose finished signal lands in showTestResult, which keeps
 * the answer so setSprache can word it again.
 */
#include "configdialog/SmartHomePage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/cfgUnit.h"
#include "configdialog/PageWidgets.h"
#include "configdialog/konfiguration.h"
#include "l10n/MessageIds.h"
#include "smarthome/BrokerProbe.h"
#include "ui/Prompts.h"

namespace portvue {

using smarthome::TProbeResult;
using smarthome::TSmartHomeSettings;

namespace {
// Makes the "…" button beside a file path edit; its tooltip and accessible name are set later by
// setSprache, as no text but the ellipsis is known here.
QToolButton* fileButton(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("…"));
    return b;
}
}  // namespace

// Creates every control, lays them out and connects them; no caption is set here (setSprache does
// that) and no stored value (load does that).
TSmartHomePage::TSmartHomePage(TkonfigForm& form) : KonfigPage(form) {
    setObjectName(QStringLiteral("smartHomePage"));
    auto* outer = new QVBoxLayout(this);

    enabledBox = checkBox(this, "smartHomeEnabled");
    outer->addWidget(enabledBox);

    connectionGroup = new QGroupBox(this);
    connectionGroup->setObjectName(QStringLiteral("smartHomeConnection"));
    auto* grid = new QGridLayout(connectionGroup);
    hostEdit = lineEdit(connectionGroup, "smartHomeHost", 253);
    hostLabel = buddyLabel(connectionGroup, "smartHomeHostLabel", hostEdit);
    portEdit = new QSpinBox(connectionGroup);
    portEdit->setObjectName(QStringLiteral("smartHomePort"));
    // 1..65535 is the range of a TCP port; 1883, the usual MQTT port, stays shown until load()
    // puts in the stored one.
    portEdit->setRange(1, 65535);
    portEdit->setValue(1883);
    portLabel = buddyLabel(connectionGroup, "smartHomePortLabel", portEdit);
    clientIdEdit = lineEdit(connectionGroup, "smartHomeClientId", 128);
    clientIdLabel = buddyLabel(connectionGroup, "smartHomeClientIdLabel", clientIdEdit);
    userEdit = lineEdit(connectionGroup, "smartHomeUser", 128);
    userLabel = buddyLabel(connectionGroup, "smartHomeUserLabel", userEdit);
    passwordEdit = lineEdit(connectionGroup, "smartHomePassword", 128, true);
    passwordLabel = buddyLabel(connectionGroup, "smartHomePasswordLabel", passwordEdit);
    tlsBox = checkBox(connectionGroup, "smartHomeTls");
    caEdit = lineEdit(connectionGroup, "smartHomeCaFile", 0);
    caLabel = buddyLabel(connectionGroup, "smartHomeCaLabel", caEdit);
    caButton = fileButton(connectionGroup, "smartHomeCaChoose");
    certEdit = lineEdit(connectionGroup, "smartHomeCertFile", 0);
    certLabel = buddyLabel(connectionGroup, "smartHomeCertLabel", certEdit);
    certButton = fileButton(connectionGroup, "smartHomeCertChoose");
    keyEdit = lineEdit(connectionGroup, "smartHomeKeyFile", 0);
    keyLabel = buddyLabel(connectionGroup, "smartHomeKeyLabel", keyEdit);
    keyButton = fileButton(connectionGroup, "smartHomeKeyChoose");
    testButton = new QPushButton(connectionGroup);
    testButton->setObjectName(QStringLiteral("smartHomeTest"));
    testResult = new QLabel(connectionGroup);
    testResult->setObjectName(QStringLiteral("smartHomeTestResult"));
    testResult->setWordWrap(true);
    // Plain text so a broker's error detail put into the message is never read as markup;
    // selectable so the user can copy it.
    testResult->setTextFormat(Qt::PlainText);
    testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The grid has four columns (label, edit, label, edit); the row counter moves down as each
    // line is placed, so lines can be inserted without renumbering.
    int row = 0;
    grid->addWidget(hostLabel, row, 0);
    grid->addWidget(hostEdit, row, 1);
    grid->addWidget(portLabel, row, 2);
    grid->addWidget(portEdit, row, 3);
    ++row;
    grid->addWidget(clientIdLabel, row, 0);
    grid->addWidget(clientIdEdit, row, 1, 1, 3);
    ++row;
    grid->addWidget(userLabel, row, 0);
    grid->addWidget(userEdit, row, 1);
    grid->addWidget(passwordLabel, row, 2);
    grid->addWidget(passwordEdit, row, 3);
    ++row;
    grid->addWidget(tlsBox, row, 0, 1, 4);
    // The three TLS file lines share one form: label in column 0, and the edit (taking all spare
    // width) with its "…" button spanning columns 1 to 3.
    for (auto [label, edit, button] :
         {std::tuple{caLabel, caEdit, caButton}, std::tuple{certLabel, certEdit, certButton},
          std::tuple{keyLabel, keyEdit, keyButton}}) {
        ++row;
        auto* line = new QHBoxLayout;
        line->addWidget(edit, 1);
        line->addWidget(button);
        grid->addWidget(label, row, 0);
        grid->addLayout(line, row, 1, 1, 3);
    }
    ++row;
    auto* testLine = new QHBoxLayout;
    testLine->addWidget(testButton);
    testLine->addWidget(testResult, 1);
    grid->addLayout(testLine, row, 0, 1, 4);
    // Columns 1 and 3 hold edits; host, client id and user get three times the spare width of port
    // and password.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    outer->addWidget(connectionGroup);

    // These controls sit outside any group, so updateEnabled switches each of them on its own
    // instead of through a group.
    auto* topics = new QGridLayout;
    prefixEdit = lineEdit(this, "smartHomePrefix", 200);
    prefixLabel = buddyLabel(this, "smartHomePrefixLabel", prefixEdit);
    discoveryBox = checkBox(this, "smartHomeDiscovery");
    discoveryPrefixEdit = lineEdit(this, "smartHomeDiscoveryPrefix", 200);
    discoveryPrefixLabel = buddyLabel(this, "smartHomeDiscoveryPrefixLabel", discoveryPrefixEdit);
    topics->addWidget(prefixLabel, 0, 0);
    topics->addWidget(prefixEdit, 0, 1, 1, 3);
    topics->addWidget(discoveryBox, 1, 0, 1, 2);
    topics->addWidget(discoveryPrefixLabel, 1, 2);
    topics->addWidget(discoveryPrefixEdit, 1, 3);
    topics->setColumnStretch(1, 1);
    topics->setColumnStretch(3, 1);
    outer->addLayout(topics);

    commandsGroup = new QGroupBox(this);
    commandsGroup->setObjectName(QStringLiteral("smartHomeCommands"));
    auto* commands = new QVBoxLayout(commandsGroup);
    commandsLabel = new QLabel(commandsGroup);
    commandsLabel->setObjectName(QStringLiteral("smartHomeCommandsLabel"));
    loginHint = new QLabel(commandsGroup);
    loginHint->setObjectName(QStringLiteral("smartHomeLoginHint"));
    loginHint->setWordWrap(true);
    codeHint = new QLabel(commandsGroup);
    codeHint->setObjectName(QStringLiteral("smartHomeCodeHint"));
    codeHint->setWordWrap(true);
    noDoorsLabel = new QLabel(commandsGroup);
    noDoorsLabel->setObjectName(QStringLiteral("smartHomeNoDoors"));
    // Left empty here; buildDoorRows fills it on every load. Column 0, the door names, takes the
    // spare width.
    m_doorGrid = new QGridLayout;
    m_doorGrid->setColumnStretch(0, 1);
    commands->addWidget(commandsLabel);
    commands->addWidget(loginHint);
    commands->addLayout(m_doorGrid);
    commands->addWidget(noDoorsLabel);
    commands->addWidget(codeHint);
    outer->addWidget(commandsGroup);
    outer->addStretch(1);

    // Parented to the page, so it goes with it; release() swaps it for a fresh one and must
    // connect it the same way.
    m_probe = new smarthome::TBrokerProbe(this);
    connect(m_probe, &smarthome::TBrokerProbe::finished, this, &TSmartHomePage::showTestResult);
    connect(testButton, &QPushButton::clicked, this, &TSmartHomePage::testButtonClick);
    connect(enabledBox, &QCheckBox::toggled, this, &TSmartHomePage::updateEnabled);
    connect(tlsBox, &QCheckBox::toggled, this, &TSmartHomePage::updateEnabled);
    connect(discoveryBox, &QCheckBox::toggled, this, &TSmartHomePage::updateEnabled);
    // User, password, certificate and key decide whether the connection has a login, which enables
    // the door switches; the host edit is not connected because it changes no enabled state.
    for (QLineEdit* e : {userEdit, passwordEdit, certEdit, keyEdit})
        connect(e, &QLineEdit::textChanged, this, &TSmartHomePage::updateEnabled);
    connect(caButton, &QToolButton::clicked, this, [this] { chooseFile(caEdit, txt::SmartHomeChooseCa); });
    connect(certButton, &QToolButton::clicked, this,
            [this] { chooseFile(certEdit, txt::SmartHomeChooseCert); });
    connect(keyButton, &QToolButton::clicked, this, [this] { chooseFile(keyEdit, txt::SmartHomeChooseKey); });
    // Brings the enabled states in line with the still unchecked boxes before any load().
    updateEnabled();
}

TSmartHomePage::~TSmartHomePage() = default;

QString TSmartHomePage::caption() const {
    return form().text(txt::SmartHomeUser);
}

// The language argument is not used; every text comes from form().text for the dialog's current
// language.
void TSmartHomePage::setSprache(TSprachenTyp) {
    auto t = [this](int id) { return form().text(id); };
    enabledBox->setText(t(txt::SmartHomeEnable));
    connectionGroup->setTitle(t(txt::SmartHomeConnection));
    hostLabel->setText(t(txt::SmartHomeBroker));
    portLabel->setText(t(txt::SmartHomePort));
    clientIdLabel->setText(t(txt::SmartHomeClientId));
    userLabel->setText(t(txt::SmartHomeUserName));
    passwordLabel->setText(t(txt::SmartHomePassword));
    tlsBox->setText(t(txt::SmartHomeTls));
    caLabel->setText(t(txt::SmartHomeCaFile));
    certLabel->setText(t(txt::SmartHomeCertFile));
    keyLabel->setText(t(txt::SmartHomeKeyFile));
    caButton->setAccessibleName(t(txt::SmartHomeChooseCa));
    certButton->setAccessibleName(t(txt::SmartHomeChooseCert));
    keyButton->setAccessibleName(t(txt::SmartHomeChooseKey));
    caButton->setToolTip(t(txt::SmartHomeChooseCa));
    certButton->setToolTip(t(txt::SmartHomeChooseCert));
    keyButton->setToolTip(t(txt::SmartHomeChooseKey));
    testButton->setText(t(txt::SmartHomeTest));
    // The result can be selected (and so focused); a screen reader names it after the button.
    testResult->setAccessibleName(t(txt::SmartHomeTest));
    prefixLabel->setText(t(txt::SmartHomePrefix));
    discoveryBox->setText(t(txt::SmartHomeDiscovery));
    discoveryPrefixLabel->setText(t(txt::SmartHomeDiscoveryPrefix));
    // The heading and its access key are carried by commandsLabel, so the group frame shows no
    // title.
    commandsGroup->setTitle(QString());
    commandsLabel->setText(t(txt::SmartHomeCommands));
    loginHint->setText(t(txt::SmartHomeCommandsNeedLogin));
    codeHint->setText(t(txt::SmartHomeCodeHint));
    noDoorsLabel->setText(t(txt::SmartHomeNoDoors));
    // Labels that show a value or a hint read as they are; the grid of switches has a name of its own.
    QString commandsName = t(txt::SmartHomeCommands).remove(QLatin1Char('&'));
    while (commandsName.endsWith(QLatin1Char(':')) || commandsName.endsWith(QLatin1Char(' ')))
        commandsName.chop(1);
    commandsGroup->setAccessibleName(commandsName);
    retranslateDoorRows();
    // A result already shown is rebuilt from its stored kind and detail, so it changes language
    // too.
    if (m_hasResult) showTestResult(TProbeResult{TProbeResult::Kind(m_resultKind), m_resultDetail});
}

// Deletes the widgets of the previous rows first (deleting them also takes them out of the grid),
// then adds one row per configured device, numbering object names by row. The label shows
// commonName when set, else Name; only AxisCam devices get a usable light switch.
void TSmartHomePage::buildDoorRows() {
    for (DoorRow& r : doorRows) {
        delete r.label;
        delete r.openDoor;
        delete r.light;
    }
    doorRows.clear();
    int row = 0;
    for (const TSingleConfig& rec : form().config().copyAllConfigs()) {
        // Devices without a name get no row; their stored switches survive through current(),
        // which keeps doors that have no row.
        if (rec.Name.isEmpty()) continue;
        DoorRow r;
        r.name = rec.Name;
        r.hasLight = rec.typ == AxisCam;
        r.label = new QLabel(rec.commonName.isEmpty() ? rec.Name : rec.commonName, commandsGroup);
        r.label->setTextFormat(Qt::PlainText);
        r.openDoor = new QCheckBox(commandsGroup);
        r.openDoor->setObjectName(QStringLiteral("smartHomeOpenDoor_") + QString::number(row));
        r.light = new QCheckBox(commandsGroup);
        r.light->setObjectName(QStringLiteral("smartHomeLight_") + QString::number(row));
        m_doorGrid->addWidget(r.label, row, 0);
        m_doorGrid->addWidget(r.openDoor, row, 1);
        m_doorGrid->addWidget(r.light, row, 2);
        doorRows.append(r);
        ++row;
    }
    // The first switch takes the focus from the "Remote commands" access key.
    if (!doorRows.isEmpty()) commandsLabel->setBuddy(doorRows.first().openDoor);
    retranslateDoorRows();
}

// Each switch's accessible name is SmartHomeDoorCommand with the door's label as %1 and the
// command as %2, so it tells which door it acts on.
void TSmartHomePage::retranslateDoorRows() {
    for (DoorRow& r : doorRows) {
        r.openDoor->setText(form().text(txt::SmartHomeOpenDoor));
        r.light->setText(form().text(txt::SmartHomeLight));
        // A screen reader hears which door a switch belongs to.
        r.openDoor->setAccessibleName(
            form().text(txt::SmartHomeDoorCommand).arg(r.label->text(), form().text(txt::SmartHomeOpenDoor)));
        r.light->setAccessibleName(
            form().text(txt::SmartHomeDoorCommand).arg(r.label->text(), form().text(txt::SmartHomeLight)));
    }
}

void TSmartHomePage::load() {
    // m_loaded keeps the whole stored state, including doors that get no row; current() starts
    // from it.
    m_loaded = smarthome::loadSmartHomeSettings(form().config().registryFile());
    const TSmartHomeSettings& s = m_loaded;
    enabledBox->setChecked(s.enabled);
    hostEdit->setText(s.broker.host);
    portEdit->setValue(s.broker.port);
    clientIdEdit->setText(s.broker.clientId);
    userEdit->setText(s.broker.user);
    passwordEdit->setText(s.broker.password);
    tlsBox->setChecked(s.broker.tls);
    caEdit->setText(s.broker.caFile);
    certEdit->setText(s.broker.certFile);
    keyEdit->setText(s.broker.keyFile);
    prefixEdit->setText(s.prefix);
    discoveryBox->setChecked(s.discovery);
    discoveryPrefixEdit->setText(s.discoveryPrefix);
    buildDoorRows();
    for (DoorRow& r : doorRows) {
        const smarthome::TDoorCommandSwitches sw = s.switchesOf(r.name);
        r.openDoor->setChecked(sw.openDoor);
        // A light switch stored as on for a door without light shows unchecked, and so is stored
        // off at the next save.
        r.light->setChecked(sw.light && r.hasLight);
    }
    // Drops the previous test answer: setSprache no longer re-shows it and testResultText()
    // returns empty.
    m_hasResult = false;
    testResult->clear();
    // Needed after buildDoorRows: the toggles above ran updateEnabled before the new rows existed.
    updateEnabled();
}

// Starts from m_loaded so stored fields without a control keep their value. Text fields are
// trimmed, except user and password, which are taken exactly as typed.
TSmartHomeSettings TSmartHomePage::current() const {
    TSmartHomeSettings s = m_loaded;
    s.enabled = enabledBox->isChecked();
    s.broker.host = hostEdit->text().trimmed();
    s.broker.port = portEdit->value();
    s.broker.clientId = clientIdEdit->text().trimmed();
    s.broker.user = userEdit->text();
    s.broker.password = passwordEdit->text();
    s.broker.tls = tlsBox->isChecked();
    s.broker.caFile = caEdit->text().trimmed();
    s.broker.certFile = certEdit->text().trimmed();
    s.broker.keyFile = keyEdit->text().trimmed();
    s.prefix = prefixEdit->text().trimmed();
    s.discovery = discoveryBox->isChecked();
    s.discoveryPrefix = discoveryPrefixEdit->text().trimmed();
    // Doors of the configuration as the switches say; switches of doors that are gone are kept.
    QList<smarthome::TDoorCommandSwitches> doors;
    // Doors with a row come first, in row order; a light switch counts only where the door has a
    // light.
    for (const DoorRow& r : doorRows)
        doors.append({r.name, r.openDoor->isChecked(), r.light->isChecked() && r.hasLight});
    // Stored doors that have no row now are appended unchanged after the shown ones.
    for (const smarthome::TDoorCommandSwitches& d : m_loaded.doors) {
        bool shown = false;
        for (const DoorRow& r : doorRows) shown |= r.name == d.name;
        if (!shown) doors.append(d);
    }
    // Only doors with at least one command on are kept; a door with both switches off drops out of
    // the list.
    s.doors.clear();
    for (const auto& d : doors)
        if (d.openDoor || d.light) s.doors.append(d);
    return s;
}

// current() drops doors with both switches off, so the same is done to the loaded copy; otherwise
// stored entries with both off would make the page look changed right after load().
bool TSmartHomePage::changed() const {
    TSmartHomeSettings loaded = m_loaded;
    QList<smarthome::TDoorCommandSwitches> on;
    for (const auto& d : loaded.doors)
        if (d.openDoor || d.light) on.append(d);
    loaded.doors = on;
    return !(current() == loaded);
}

// Unchanged settings are neither checked nor written. The checks run in order (prefix, then the
// discovery prefix only when discovery is on, then the host only when the page is enabled); the
// first failure is shown, its field focused, and Refused returned.
SaveResult TSmartHomePage::saveAlways() {
    if (!changed()) return SaveResult::Saved;
    const TSmartHomeSettings s = current();
    QString problem;
    QWidget* focus = nullptr;
    if (!smarthome::validTopicPrefix(s.prefix)) {
        problem = form().text(txt::SmartHomeBadPrefix);
        focus = prefixEdit;
    } else if (s.discovery && !smarthome::validTopicPrefix(s.discoveryPrefix)) {
        problem = form().text(txt::SmartHomeBadPrefix);
        focus = discoveryPrefixEdit;
    } else if (s.enabled && s.broker.host.isEmpty()) {
        problem = form().text(txt::SmartHomeNoHost);
        focus = hostEdit;
    }
    if (!problem.isEmpty()) {
        // Said on this page, wherever the user pressed the button.
        form().showPage(KonfigTab::SmartHome);
        prompts().critical(&form(), form().text(txt::SmartHomeUser), problem);
        if (focus) focus->setFocus();
        return SaveResult::Refused;
    }
    // A failed write is reported and Refused, leaving m_loaded as it was so the page still counts
    // as changed.
    if (!smarthome::saveSmartHomeSettings(s, form().config().registryFile())) {
        prompts().critical(&form(), form().text(txt::SmartHomeUser), form().text(txt::SmartHomeNotSaved));
        return SaveResult::Refused;
    }
    // From here changed() is false until the controls move again; then the host is told the
    // settings changed.
    m_loaded = s;
    form().host().smartHomeChanged();
    return SaveResult::Saved;
}

// Deleting the probe also drops its connection, so a late answer never reaches the page; the new
// probe is connected the same way so testing works on the next showing.
void TSmartHomePage::release() {
    // An attempt still running is forgotten; its answer goes with the probe.
    delete m_probe;
    m_probe = new smarthome::TBrokerProbe(this);
    connect(m_probe, &smarthome::TBrokerProbe::finished, this, &TSmartHomePage::showTestResult);
}

// The connection group follows the enable box; the TLS file controls also need the TLS box, the
// discovery prefix the discovery box, and the test button an idle probe.
void TSmartHomePage::updateEnabled() {
    const bool on = enabledBox->isChecked();
    connectionGroup->setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(prefixLabel), static_cast<QWidget*>(prefixEdit),
                       static_cast<QWidget*>(discoveryBox), static_cast<QWidget*>(commandsGroup)})
        w->setEnabled(on);
    for (QWidget* w :
         {static_cast<QWidget*>(caLabel), static_cast<QWidget*>(caEdit), static_cast<QWidget*>(caButton),
          static_cast<QWidget*>(certLabel), static_cast<QWidget*>(certEdit),
          static_cast<QWidget*>(certButton), static_cast<QWidget*>(keyLabel), static_cast<QWidget*>(keyEdit),
          static_cast<QWidget*>(keyButton)})
        w->setEnabled(on && tlsBox->isChecked());
    discoveryPrefixLabel->setEnabled(on && discoveryBox->isChecked());
    discoveryPrefixEdit->setEnabled(on && discoveryBox->isChecked());
    testButton->setEnabled(on && !m_probe->busy());
    // Commands need a connection the broker can tell apart from anybody's.
    smarthome::TBrokerSettings b;
    b.user = userEdit->text();
    b.password = passwordEdit->text();
    b.tls = tlsBox->isChecked();
    b.certFile = certEdit->text().trimmed();
    b.keyFile = keyEdit->text().trimmed();
    const bool commands = on && b.authenticated();
    // The hint is shown whenever there is no login, even while the page is switched off.
    loginHint->setVisible(!b.authenticated());
    noDoorsLabel->setVisible(doorRows.isEmpty());
    for (DoorRow& r : doorRows) {
        r.openDoor->setEnabled(commands);
        r.light->setEnabled(commands && r.hasLight);
    }
}

// The file dialog opens in the folder of the path already typed, or with no start folder when the
// edit is empty; a cancelled dialog returns an empty string and leaves the edit as it was.
void TSmartHomePage::chooseFile(QLineEdit* edit, int titleId) {
    const QString start = edit->text().isEmpty() ? QString() : QFileInfo(edit->text()).absolutePath();
    const QString chosen =
        prompts().chooseOpenFile(&form(), form().text(titleId), start, form().text(txt::SmartHomeFileFilter));
    if (!chosen.isEmpty()) edit->setText(chosen);
}

// A click while a test runs is ignored. m_hasResult is cleared so a language change does not bring
// back the old answer while the new one is awaited.
void TSmartHomePage::testButtonClick() {
    if (m_probe->busy()) return;
    m_hasResult = false;
    testResult->setText(form().text(txt::SmartHomeTesting));
    // The button is disabled only when start() returns true; showTestResult enables it again.
    if (m_probe->start(current().broker)) testButton->setEnabled(false);
}

// Keeps kind and detail so setSprache can word the answer anew. Refused, Unreachable and
// BadSettings put the detail into the message as %1; the other kinds have fixed texts.
void TSmartHomePage::showTestResult(const TProbeResult& r) {
    m_hasResult = true;
    m_resultKind = int(r.kind);
    m_resultDetail = r.detail;
    QString text;
    switch (r.kind) {
        case TProbeResult::Connected:
            text = form().text(txt::SmartHomeTestConnected);
            break;
        case TProbeResult::Refused:
            text = form().text(txt::SmartHomeTestRefused).arg(r.detail);
            break;
        case TProbeResult::Unreachable:
            text = form().text(txt::SmartHomeTestUnreachable).arg(r.detail);
            break;
        case TProbeResult::TlsFailed:
            text = form().text(txt::SmartHomeTestTls);
            break;
        case TProbeResult::Timeout:
            text = form().text(txt::SmartHomeTestTimeout);
            break;
        case TProbeResult::BadSettings:
            text = form().text(txt::SmartHomeTestBadSettings).arg(r.detail);
            break;
    }
    testResult->setText(text);
    // The button comes back only if the page is still enabled.
    testButton->setEnabled(enabledBox->isChecked());
}

// Empty until an answer came, even while "testing" is displayed in the label.
QString TSmartHomePage::testResultText() const {
    return m_hasResult ? testResult->text() : QString();
}

}  // namespace portvue
