/*
 * Builds the general settings page, covering language, splash screen, workstation IDs, the
 * administrator password, picture storage, the relay server and black-level sensitivity, and moves
 * its values between the widgets and the form's TVideoConfig. load fills the widgets, and changed
 * compares them with the stored values. saveAlways applies the relay server settings, while save
 * applies the password, picture and general settings; each returns Refused or Stopped so the
 * caller can halt. The relay lamp Panel6 follows WMTCPUPDATEEVENT messages, and the last accepted
 * state is kept in m_lampState so a language change can redo its text.
 */
#include "configdialog/CommonPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/cfgHelpers.h"
#include "config/cfgUnit.h"
#include "configdialog/PageWidgets.h"
#include "configdialog/VideoServerCommands.h"
#include "configdialog/konfiguration.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {

// True only for text that toInt parses as a whole. For example, "42" and "-3" pass, while "", "4a"
// and numbers beyond int's range fail.
bool isInteger(const QString& text) {
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

}  // namespace

TCommonPage::TCommonPage(TkonfigForm& form) : KonfigPage(form) {
    setObjectName(QStringLiteral("AllgemeinTab"));
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // Language, splash, workstation IDs, several windows.
    m_generalGroup = new QGroupBox(this);
    auto* general = new QGridLayout(m_generalGroup);
    sprachBox = new QComboBox(m_generalGroup);
    sprachBox->setObjectName(QStringLiteral("sprachBox"));
    // Entries are added in enum order from 0, so a combo index equals its TSprachenTyp value. load
    // and sprachBoxSelect rely on that.
    for (int l = 0; l < kLanguageCount; ++l)
        sprachBox->addItem(catalogueText(txt::LanguageName, TSprachenTyp(l)));
    m_sprachLabel = buddyLabel(m_generalGroup, "sprachlabel", sprachBox);
    general->addWidget(m_sprachLabel, 0, 0);
    general->addWidget(sprachBox, 0, 1);
    showSplash = checkBox(m_generalGroup, "showSplash");
    general->addWidget(showSplash, 1, 0, 1, 2);
    idEdit = lineEdit(m_generalGroup, "idEdit", 100);
    m_idLabel = buddyLabel(m_generalGroup, "idLabel", idEdit);
    m_idLabel->setWordWrap(true);
    general->addWidget(m_idLabel, 2, 0, 1, 2);
    general->addWidget(idEdit, 3, 0, 1, 2);
    m_idHint = hintLabel(m_generalGroup, "idHint");
    general->addWidget(m_idHint, 4, 0, 1, 2);
    allowMultipleWindowsBox = checkBox(m_generalGroup, "allowMultipleWindowsBox");
    general->addWidget(allowMultipleWindowsBox, 5, 0, 1, 2);
    general->setColumnStretch(1, 1);
    left->addWidget(m_generalGroup);

    // The program's administrator password.
    m_passwordGroup = new QGroupBox(this);
    auto* pass = new QGridLayout(m_passwordGroup);
    AdminPassEdit = lineEdit(m_passwordGroup, "AdminPassEdit", 20, true);
    AdminPassConfirmEdit = lineEdit(m_passwordGroup, "AdminPassConfirmEdit", 20, true);
    m_adminPassLabel = buddyLabel(m_passwordGroup, "AdminPassLabel", AdminPassEdit);
    m_adminPassConfirmLabel = buddyLabel(m_passwordGroup, "AdminPassConfirmLabel", AdminPassConfirmEdit);
    pass->addWidget(m_adminPassLabel, 0, 0);
    pass->addWidget(AdminPassEdit, 0, 1);
    pass->addWidget(m_adminPassConfirmLabel, 1, 0);
    pass->addWidget(AdminPassConfirmEdit, 1, 1);
    delAdminPass = checkBox(m_passwordGroup, "delAdminPass");
    allowVideoView = checkBox(m_passwordGroup, "allowVideoView");
    pass->addWidget(delAdminPass, 2, 0, 1, 2);
    pass->addWidget(allowVideoView, 3, 0, 1, 2);
    pass->setColumnStretch(1, 1);
    left->addWidget(m_passwordGroup);
    left->addStretch(1);

    // Pictures and recordings.
    m_pictureGroup = new QGroupBox(this);
    auto* pictures = new QGridLayout(m_pictureGroup);
    allowCapture = checkBox(m_pictureGroup, "allowCapture");
    captureFirst = checkBox(m_pictureGroup, "captureFirst");
    storeVideo = checkBox(m_pictureGroup, "storeVideo");
    pictures->addWidget(allowCapture, 0, 0, 1, 3);
    m_captureHint = hintLabel(m_pictureGroup, "allowCaptureHint");
    pictures->addWidget(m_captureHint, 1, 0, 1, 3);
    pictures->addWidget(captureFirst, 2, 0, 1, 3);
    pictures->addWidget(storeVideo, 3, 0, 1, 3);
    storePathEdit = lineEdit(m_pictureGroup, "storePathEdit", 4096);
    m_pathLabel = buddyLabel(m_pictureGroup, "pathLabel", storePathEdit);
    selectDir = new QToolButton(m_pictureGroup);
    selectDir->setObjectName(QStringLiteral("selectDir"));
    selectDir->setText(QStringLiteral("..."));
    pictures->addWidget(m_pathLabel, 4, 0);
    pictures->addWidget(storePathEdit, 4, 1);
    pictures->addWidget(selectDir, 4, 2);
    pictures->setColumnStretch(1, 1);
    right->addWidget(m_pictureGroup);

    // The relay server.
    m_relayGroup = new QGroupBox(this);
    auto* relay = new QGridLayout(m_relayGroup);
    entServerEdit = lineEdit(m_relayGroup, "entServerEdit", 255);
    entPortEdit = lineEdit(m_relayGroup, "entPortEdit", 5);
    entPortEdit->setMaximumWidth(80);
    m_entServerPortLabel = buddyLabel(m_relayGroup, "entServerPortLabel", entServerEdit);
    useEntServerCheck = checkBox(m_relayGroup, "useEntServerCheck");
    // A small lamp whose background colour shows the relay connection state. The background is
    // filled from the palette's Window colour, which WMTCPUPDATEEVENT sets.
    Panel6 = new QFrame(m_relayGroup);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setFixedSize(16, 16);
    Panel6->setFrameShape(QFrame::Panel);
    Panel6->setFrameShadow(QFrame::Sunken);
    Panel6->setAutoFillBackground(true);
    relay->addWidget(m_entServerPortLabel, 0, 0, 1, 3);
    relay->addWidget(entServerEdit, 1, 0);
    relay->addWidget(entPortEdit, 1, 1);
    relay->addWidget(Panel6, 1, 2);
    relay->addWidget(useEntServerCheck, 2, 0, 1, 3);
    relay->setColumnStretch(0, 1);
    right->addWidget(m_relayGroup);

    // Black-picture sensitivity.
    Panel5 = new QGroupBox(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* sens = new QGridLayout(Panel5);
    TrackBar1 = new QSlider(Qt::Horizontal, Panel5);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // The value becomes all three RGB components of the sample grey in TrackBar1Change, so the 0
    // to 200 range always gives a valid colour.
    TrackBar1->setRange(0, 200);
    TrackBar1->setTickInterval(5);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setPageStep(5);
    m_empfindlichLabel = buddyLabel(Panel5, "empfindlichLabel", TrackBar1);
    // Shows the chosen grey level with its number written on it.
    Panel4 = new QLabel(Panel5);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedSize(44, 44);
    Panel4->setAlignment(Qt::AlignCenter);
    Panel4->setAutoFillBackground(true);
    Panel4->setFrameShape(QFrame::Panel);
    Panel4->setFrameShadow(QFrame::Sunken);
    sens->addWidget(m_empfindlichLabel, 0, 0, 1, 2);
    sens->addWidget(TrackBar1, 1, 0);
    sens->addWidget(Panel4, 1, 1);
    right->addWidget(Panel5);

    auto* buttons = new QHBoxLayout;
    installButton = new QPushButton(this);
    installButton->setObjectName(QStringLiteral("installButton"));
    konfigKplLoeschenBtn = new QPushButton(this);
    konfigKplLoeschenBtn->setObjectName(QStringLiteral("konfigKplLoeschenBtn"));
    // Neither acts on Enter pressed somewhere else on the page.
    installButton->setAutoDefault(false);
    konfigKplLoeschenBtn->setAutoDefault(false);
    buttons->addWidget(installButton);
    buttons->addWidget(konfigKplLoeschenBtn);
    buttons->addStretch(1);
    right->addLayout(buttons);
    right->addStretch(1);

    // activated fires only on a choice by the user, not on the setCurrentIndex in load.
    connect(sprachBox, &QComboBox::activated, this, &TCommonPage::sprachBoxSelect);
    connect(TrackBar1, &QSlider::valueChanged, this, &TCommonPage::TrackBar1Change);
    // textEdited fires only on typing, so the setText calls in entPortEditChange and load do not
    // start it again.
    connect(entPortEdit, &QLineEdit::textEdited, this, &TCommonPage::entPortEditChange);
    // textChanged also fires on setText. Any change to either password field marks the password as
    // changed until load resets the flag.
    connect(AdminPassEdit, &QLineEdit::textChanged, this, &TCommonPage::AdminPassEditChange);
    connect(AdminPassConfirmEdit, &QLineEdit::textChanged, this, &TCommonPage::AdminPassConfirmEditChange);
    connect(delAdminPass, &QCheckBox::toggled, this, &TCommonPage::delAdminPassClick);
    connect(selectDir, &QToolButton::clicked, this, &TCommonPage::selectDirClick);
    connect(installButton, &QPushButton::clicked, this, &TCommonPage::installButtonClick);
    connect(konfigKplLoeschenBtn, &QPushButton::clicked, this, &TCommonPage::konfigKplLoeschenBtnClick);

    // The tab order runs down the left column and then down the right one.
    setTabOrder(sprachBox, showSplash);
    setTabOrder(showSplash, idEdit);
    setTabOrder(idEdit, allowMultipleWindowsBox);
    setTabOrder(allowMultipleWindowsBox, AdminPassEdit);
    setTabOrder(AdminPassEdit, AdminPassConfirmEdit);
    setTabOrder(AdminPassConfirmEdit, delAdminPass);
    setTabOrder(delAdminPass, allowVideoView);
    setTabOrder(allowVideoView, allowCapture);
    setTabOrder(allowCapture, captureFirst);
    setTabOrder(captureFirst, storeVideo);
    setTabOrder(storeVideo, storePathEdit);
    setTabOrder(storePathEdit, selectDir);
    setTabOrder(selectDir, entServerEdit);
    setTabOrder(entServerEdit, entPortEdit);
    setTabOrder(entPortEdit, useEntServerCheck);
    setTabOrder(useEntServerCheck, TrackBar1);
    setTabOrder(TrackBar1, installButton);
    setTabOrder(installButton, konfigKplLoeschenBtn);
}

QString TCommonPage::caption() const {
    return form().text(txt::CommonSetup);
}

// The argument is not used; every text comes from form().text.
void TCommonPage::setSprache(TSprachenTyp) {
    const TkonfigForm& f = form();
    m_sprachLabel->setText(f.text(txt::LanguageLabel));
    sprachBox->setToolTip(f.text(txt::ChooseYourLanguageTitle));
    sprachBox->setAccessibleName(f.text(txt::LanguageLabel));
    showSplash->setText(f.text(txt::SplashScreen));
    m_idLabel->setText(f.text(txt::WorkstationId));
    m_idHint->setText(f.text(txt::WorkstationIdHint));
    m_captureHint->setText(f.text(txt::SavePictureHint).arg(f.text(txt::SavePicture)));
    allowMultipleWindowsBox->setText(f.text(txt::AllowMultipleVideoWindows));
    m_adminPassLabel->setText(f.text(txt::AdminPasswordLabel));
    m_adminPassConfirmLabel->setText(f.text(txt::ReenterAdminPassword));
    delAdminPass->setText(f.text(txt::DeletePassword));
    allowVideoView->setText(f.text(txt::EnterPasswordToShowVideo));
    allowCapture->setText(f.text(txt::AllowSavePicture));
    captureFirst->setText(f.text(txt::SaveFirstImage));
    storeVideo->setText(f.text(txt::StoreVideo));
    m_pathLabel->setText(f.text(txt::PathLabel));
    selectDir->setAccessibleName(f.text(txt::SelectFolder));
    selectDir->setToolTip(f.text(txt::SelectFolder));
    m_entServerPortLabel->setText(f.text(txt::RelayServerAddressAndPort));
    entPortEdit->setAccessibleName(f.text(txt::Port));
    useEntServerCheck->setText(f.text(txt::UseServer));
    m_empfindlichLabel->setText(f.text(txt::Sensitivity));
    Panel4->setAccessibleName(f.text(txt::BlackLevelSample));
    installButton->setText(f.text(txt::InstallInAutostart));
    konfigKplLoeschenBtn->setText(f.text(txt::DeleteCompleteConfiguration));
    // The lamp's texts are redone only once a state has been stored, that is, when m_lampState is
    // nonzero.
    if (m_lampState) WMTCPUPDATEEVENT(m_lampState);
}

void TCommonPage::load() {
    TVideoConfig& cfg = form().config();
    sprachBox->setCurrentIndex(int(currentLanguage()));
    form().lng = int(currentLanguage());
    // When an empty password authenticates, no password is set, and then neither deleting it nor
    // requiring it for video can be offered.
    const bool hasPassword = !cfg.authenticate(QString());
    delAdminPass->setEnabled(hasPassword);
    showSplash->setChecked(cfg.splashScreen());
    allowMultipleWindowsBox->setChecked(cfg.allowMultipleWindows());
    installButton->setVisible(cfg.liesAutostart());
    QStringList ids;
    cfg.liesID(ids);
    // The IDs are shown joined by ';'; for example, A and B become "A;B".
    idEdit->setText(ids.join(QLatin1Char(';')));
    TrackBar1->setValue(cfg.blackValue());
    // Called directly because setValue emits valueChanged only when the value changes, and the
    // sample would otherwise keep an old grey.
    TrackBar1Change(TrackBar1->value());
    allowCapture->setChecked(cfg.liesAllowConfig2());
    captureFirst->setChecked(cfg.storeFirstPict());
    storePathEdit->setText(cfg.firstPictpath());
    storeVideo->setChecked(cfg.storeVideo());
    useEntServerCheck->setChecked(cfg.useServer());
    // The server address and port fields stay empty while the relay server is not in use.
    entServerEdit->setText(cfg.useServer() ? cfg.serverIP() : QString());
    entPortEdit->setText(cfg.useServer() ? QString::number(cfg.serverPort()) : QString());
    allowVideoView->setEnabled(hasPassword);
    allowVideoView->setChecked(cfg.hasVideoPass());
    FPwdChanged = false;
}

// Compares only the values that save writes. The relay server fields and the language are not part
// of it.
bool TCommonPage::changed() const {
    TVideoConfig& cfg = form().config();
    QStringList ids;
    cfg.liesID(ids);
    // The IDs as they are read back: separators and blanks do not count.
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    // For example, "A; B ;;C" splits into A, B and C, which equals the stored list of the same
    // three and so counts as unchanged.
    return FPwdChanged || idEdit->text().split(separators, Qt::SkipEmptyParts) != ids ||
           showSplash->isChecked() != cfg.splashScreen() ||
           allowMultipleWindowsBox->isChecked() != cfg.allowMultipleWindows() ||
           allowVideoView->isChecked() != cfg.hasVideoPass() ||
           allowCapture->isChecked() != cfg.liesAllowConfig2() ||
           captureFirst->isChecked() != cfg.storeFirstPict() || storeVideo->isChecked() != cfg.storeVideo() ||
           storePathEdit->text() != cfg.firstPictpath() || TrackBar1->value() != cfg.blackValue();
}

void TCommonPage::setSensitivityVisible(bool visible) {
    Panel5->setVisible(visible);
}

void TCommonPage::sprachBoxSelect(int index) {
    // Only the index is recorded here; applying the language is left to the form.
    form().lng = index;
}

void TCommonPage::TrackBar1Change(int p) {
    QPalette pal = Panel4->palette();
    // For example, p = 100 gives the grey (100,100,100) with white text, and p = 200 gives a light
    // grey with black text.
    pal.setColor(QPalette::Window, QColor(p, p, p));
    // The number stays readable on dark and light greys.
    pal.setColor(QPalette::WindowText, p < 128 ? Qt::white : Qt::black);
    Panel4->setPalette(pal);
    Panel4->setText(QString::number(p));
}

void TCommonPage::entPortEditChange(const QString& text) {
    // Any text that is not an integer, including an empty field or "8a", becomes "0". "0" later
    // means the stored port is kept. The range check happens in saveAlways.
    if (!isInteger(text)) entPortEdit->setText(QStringLiteral("0"));
}

void TCommonPage::AdminPassEditChange() {
    FPwdChanged = true;
    // Typing a password offers the video-view option at once, before anything is stored.
    allowVideoView->setEnabled(true);
}

void TCommonPage::AdminPassConfirmEditChange() {
    FPwdChanged = true;
}

void TCommonPage::delAdminPassClick(bool checked) {
    // FPwdChanged follows the box: checking it sets the flag, and unchecking it clears the flag.
    FPwdChanged = checked;
}

// Unknown states give no colour, so the lamp keeps its last look. The not-used state takes the
// button colour so the lamp blends in.
std::optional<QColor> TCommonPage::lampColour(int state, const QPalette& palette) {
    switch (state) {
        case tcpNotConnected:
            return QColor(255, 0, 0);
        case tcpConnected:
            return QColor(0, 128, 0);
        case tcpNotUsed:
            return palette.color(QPalette::Button);
        default:
            return std::nullopt;
    }
}

void TCommonPage::WMTCPUPDATEEVENT(int state) {
    const std::optional<QColor> c = lampColour(state, palette());
    // An unknown state returns before m_lampState is touched, so the last accepted state stays.
    if (!c) return;
    m_lampState = state;
    QPalette pal = Panel6->palette();
    pal.setColor(QPalette::Window, *c);
    Panel6->setPalette(pal);
    // Because lampColour lets only three states through, anything other than not-connected or
    // connected here is the not-used state.
    const int text = state == tcpNotConnected ? txt::RelayNotConnected
                     : state == tcpConnected  ? txt::RelayConnected
                                              : txt::RelayNotUsed;
    Panel6->setAccessibleName(form().text(text));
    Panel6->setToolTip(form().text(text));
}

// Every other message is ignored.
void TCommonPage::appMessage(AppMessage message, int param) {
    if (message == AppMessage::WMTCPUPDATEEVENT) WMTCPUPDATEEVENT(param);
}

// Relative and empty paths give the home folder. Otherwise the path is walked up to the first
// folder that exists; for example, /data/pics/new/sub, where only /data/pics exists, gives
// /data/pics. The parent == dir test ends the walk at the top when not even the root exists.
QString TCommonPage::folderChooserStart(const QString& path) {
    // The folder in the field, or the nearest one of its parents that exists; else the home folder
    // (never the program's working folder).
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return QDir::homePath();
    QString dir = QDir::cleanPath(path);
    while (!QFileInfo(dir).isDir()) {
        const QString parent = QFileInfo(dir).path();
        if (parent == dir) return QDir::homePath();
        dir = parent;
    }
    return dir;
}

void TCommonPage::selectDirClick() {
    const QString chosen = prompts().chooseFolder(nullptr, form().text(txt::SelectFolder),
                                                  folderChooserStart(storePathEdit->text()));
    // A cancelled choice keeps the folder that was there.
    if (!chosen.isEmpty()) storePathEdit->setText(chosen);
}

void TCommonPage::installButtonClick() {
    form().host().installAutostart(&form());
}

void TCommonPage::konfigKplLoeschenBtnClick() {
    // No is the default answer. Only a clear Yes goes on.
    const QMessageBox::StandardButton answer = prompts().message(
        &form(), Prompts::Kind::Warning, QString(), form().text(txt::AskDeleteCompleteConfiguration),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // If deleting fails, an error is shown and the program keeps running; if it succeeds, the
    // program ends.
    if (!form().config().deleteAllConfig()) {
        prompts().critical(&form(), QString(), form().text(txt::ConfigurationNotDeleted));
        return;
    }
    form().host().endProgram();
}

SaveResult TCommonPage::saveAlways() {
    TVideoConfig& cfg = form().config();
    const bool use = useEntServerCheck->isChecked();
    const QString port = entPortEdit->text();
    // An empty port or "0" means the stored port is kept.
    const bool keepPort = port.isEmpty() || port == QLatin1String("0");
    // A port the relay server cannot have is refused like every other port, before anything is
    // switched: stored as typed it would later be cut to 16 bits and compared uncut.
    if (use && !keepPort && !parsePort(port)) {
        prompts().critical(&form(), QString(), form().text(txt::PortNumberRange));
        return SaveResult::Refused;
    }
    // The host is asked to switch only when the check box differs from the stored setting.
    if (use != cfg.useServer()) form().host().setUseServer(use);
    // This reads the setting again after the switch, so the address and port are written only
    // while the relay server is actually in use. An empty address keeps the stored one.
    if (cfg.useServer()) {
        if (!entServerEdit->text().isEmpty()) cfg.schreibeServerIP(entServerEdit->text());
        if (!keepPort) cfg.schreibeServerPort(*parsePort(port));
    }
    return SaveResult::Saved;
}

SaveResult TCommonPage::save() {
    TVideoConfig& cfg = form().config();
    if (FPwdChanged) {
        // Differing entries refuse the save before any password setting is written.
        if (AdminPassEdit->text() != AdminPassConfirmEdit->text()) {
            prompts().critical(&form(), QString(), form().text(txt::EnterSamePasswordTwice));
            return SaveResult::Refused;
        }
        // An empty password means deleting the password. Answering No stops the save, and the page
        // keeps its changes.
        if (AdminPassEdit->text().isEmpty()) {
            const QMessageBox::StandardButton answer = prompts().message(
                &form(), Prompts::Kind::Question, QString(), form().text(txt::AskDeletePassword),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) return SaveResult::Stopped;
            cfg.schreibeHasVideoPass(false);
        } else {
            cfg.schreibeHasVideoPass(allowVideoView->isChecked());
        }
        cfg.storePasswd(AdminPassEdit->text());
        // Stored: a second save does not ask again.
        FPwdChanged = false;
        // Checks again whether a password exists now. Without one, the delete and video-view boxes
        // are cleared and disabled, as they are in load.
        const bool hasPassword = !cfg.authenticate(QString());
        delAdminPass->setEnabled(hasPassword);
        if (!hasPassword) {
            delAdminPass->setChecked(false);
            allowVideoView->setChecked(false);
            allowVideoView->setEnabled(false);
            FPwdChanged = false;
        }
    } else {
        cfg.schreibeHasVideoPass(allowVideoView->isChecked());
    }

    QString path = storePathEdit->text();
    // A trailing slash is added and also written back into the field; for example, /data/pics
    // becomes /data/pics/. An empty path stays empty.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
        storePathEdit->setText(path);
    }
    // The password settings above are already stored when an invalid path refuses the save here.
    if (!generatePath(path)) {
        prompts().critical(&form(), QString(), form().text(txt::InvalidPicturePath) + path);
        return SaveResult::Refused;
    }
    // The raw text is stored; changed compares the split form of the same text with what liesID
    // reads back.
    cfg.schreibeID(idEdit->text());
    cfg.schreibBlackConfig(TrackBar1->value());
    cfg.schreibeAllowConfig(allowCapture->isChecked());
    cfg.schreibeStoreFirstPict(captureFirst->isChecked());
    cfg.schreibeFirstPictPath(path);
    cfg.schreibeSplashScreen(showSplash->isChecked());
    cfg.schreibeAllowMultipleWindows(allowMultipleWindowsBox->isChecked());
    cfg.schreibeStoreVideo(storeVideo->isChecked());
    return SaveResult::Saved;
}

}  // namespace portvue
