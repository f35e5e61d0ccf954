/*
 * Builds and runs the special-settings dialog for a door station. Free functions convert between
 * the station's register values and SonderSettings, the dialog's picture of its controls. Reading
 * runs kSonderRegisters through telefonKonfig::leseAdresse in a Job and merges each value into the
 * controls as it arrives. Writing takes every register value from the controls on the GUI thread,
 * then the job stores them and resets the station. geaendert marks unwritten edits, and mayClose
 * asks about them before closing. FormShow runs on the first show only, and FormClose runs once,
 * whether it is reached through closeEvent, reject or the destructor.
 */
#include "configdialog/telKonfig.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"
#include "ui/ScreenFit.h"

namespace portvue {

// ---- the registers -------------------------------------------------------------------------------------

QStringList selectorItems() {
    // Twelve items: "-" first, then the digits 0 to 9, then "F". The combo boxes are set and read
    // by text, so this order only affects what the user sees.
    QStringList items{QStringLiteral("-")};
    for (int d = 0; d <= 9; ++d) items << QString::number(d);
    items << QStringLiteral("F");
    return items;
}

// Only the first two characters count, in base 16: "1Fxyz" gives 0x1F = 31. An answer of fewer
// than two characters, one that is not hexadecimal, or a negative result such as "-1" gives
// nothing.
std::optional<int> registerValueFromAnswer(const QString& answer) {
    if (answer.size() < 2) return std::nullopt;
    bool ok = false;
    const int v = answer.left(2).toInt(&ok, 16);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

// Not the exact inverse of selectorFromValue. A read value that is neither 0..9 nor 70 shows as
// "-", and the next write stores 255 for it.
int selectorToValue(const QString& item) {
    if (item == QLatin1String("F")) return 70;
    bool ok = false;
    const int digit = item.toInt(&ok);
    return ok && digit >= 0 && digit <= 9 ? digit : 255;
}

QString selectorFromValue(int value) {
    if (value >= 0 && value <= 9) return QString::number(value);
    if (value == 70) return QStringLiteral("F");
    return QStringLiteral("-");
}

// Merges one register into s and leaves every other field as it is. Unknown registers are ignored.
// For 0x604 only the low four bits count: 5 sets rufAbbr and relais1 and clears the other two. For
// 0x606 only exactly 1 turns display on, while 0x603, 0x605 and 0x61C accept any positive value.
void applyRegister(SonderSettings& s, int reg, int value) {
    switch (reg) {
        case 0x602:
            // A value outside 0..3 becomes -1, and showSettings then leaves every call-logic
            // choice unchecked.
            s.callLogic = value >= 0 && value <= 3 ? value : -1;
            break;
        case 0x603:
            s.sendCode = value > 0;
            break;
        case 0x604:
            s.rufAbbr = value & 1;
            s.verbEnd = value & 2;
            s.relais1 = value & 4;
            s.relais2 = value & 8;
            break;
        case 0x605:
            s.relayDtmf = value > 0;
            break;
        case 0x606:
            s.display = value == 1;
            break;
        case 0x617:
        case 0x618:
        case 0x619:
        case 0x61A:
            // 0x617..0x61A give the indexes 0..3 of the four selectors. 0x61B has no case here, so
            // the index stays in range.
            s.selectors[size_t(reg - 0x617)] = selectorFromValue(value);
            break;
        case 0x61C:
            s.waehl = value > 0;
            break;
        default:
            break;
    }
}

// The value written for one register. With no call-logic choice checked (-1), qMax writes 0, which
// is the first choice. Example for 0x604: verbEnd and relais2 give 2 | 8 = 10.
int registerValue(const SonderSettings& s, int reg) {
    switch (reg) {
        case 0x602:
            return qMax(0, s.callLogic);
        case 0x603:
            return s.sendCode ? 1 : 0;
        case 0x604:
            return (s.rufAbbr ? 1 : 0) | (s.verbEnd ? 2 : 0) | (s.relais1 ? 4 : 0) | (s.relais2 ? 8 : 0);
        case 0x605:
            return s.relayDtmf ? 1 : 0;
        case 0x606:
            return s.display ? 1 : 0;
        case 0x617:
        case 0x618:
        case 0x619:
        case 0x61A:
            return selectorToValue(s.selectors[size_t(reg - 0x617)]);
        case 0x61C:
            // Written as 17. On the next read any positive value checks the box again.
            return s.waehl ? 17 : 0;
        default:
            return 0;
    }
}

// ---- the dialog -------------------------------------------------------------------------------------------

namespace {

// Sunken status field. autoFillBackground makes the label paint its palette's Window colour, which
// paint() sets.
QLabel* panel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAutoFillBackground(true);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(140);
    return l;
}

// Picks the text colour by HSL lightness. The busy yellow (255,255,0) has lightness (255+0)/2 =
// 127, so its text is white. A light button colour such as (240,240,240) gets black text.
void paint(QLabel* l, const QColor& background, const QString& text) {
    QPalette p = l->palette();
    p.setColor(QPalette::Window, background);
    // Readable on every one of the panel colours.
    p.setColor(QPalette::WindowText, background.lightness() > 140 ? Qt::black : Qt::white);
    l->setPalette(p);
    l->setText(text);
}

}  // namespace

int TsonderKonfig::open(QWidget* parent, const QString& address, const QString& code) {
    // On the heap: the parent may go while the dialog is shown (the program quits) and takes its
    // children with it.
    QPointer<TsonderKonfig> dialog = new TsonderKonfig(parent, address, code);
    // exec runs its own event loop. If the parent destroys the dialog meanwhile, the QPointer
    // turns null and the delete below does nothing, so the dialog is not deleted twice.
    const int result = dialog->exec();
    delete dialog.data();
    return result;
}

TsonderKonfig::TsonderKonfig(QWidget* parent, const QString& address, const QString& code_,
                             uint16_t stationPort, StationConfigTiming timing)
    : QDialog(parent), ipAddr(address), code(code_), m_port(stationPort), m_timing(timing) {
    setObjectName(QStringLiteral("sonderKonfig"));
    setWindowIcon(applicationWindowIcon());
    // Removes the title-bar help button; the dialog has no context help.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    // The settings scroll where the screen is too small for them (large fonts, strong scaling); the
    // buttons stay in view.
    auto* dialogLayout = new QVBoxLayout(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sonderKonfigScroll"));
    // Lets the content widget follow the viewport's width, so the scroll bars appear only when the
    // settings do not fit.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab moves between the controls and never stops on the scroll area itself.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(m_scroll);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(content);
    dialogLayout->addWidget(m_scroll, 1);

    auto* head = new QGridLayout;
    ipaddrLabel = new QLabel(this);
    ipaddrLabel->setObjectName(QStringLiteral("ipaddrLabel"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeEdit = new QLineEdit(this);
    codeEdit->setObjectName(QStringLiteral("codeEdit"));
    codeEdit->setMaxLength(4);
    codeEdit->setMaximumWidth(80);
    tueroeffnerCodeLabel = new QLabel(this);
    tueroeffnerCodeLabel->setObjectName(QStringLiteral("tueroeffnerCodeLabel"));
    tueroeffnerCodeLabel->setBuddy(codeEdit);
    head->addWidget(ipaddrLabel, 0, 0);
    head->addWidget(Label1, 0, 1);
    head->addWidget(tueroeffnerCodeLabel, 1, 0);
    head->addWidget(codeEdit, 1, 1, Qt::AlignLeft);
    head->setColumnStretch(1, 1);
    outer->addLayout(head);

    sendCodeBox = new QCheckBox(this);
    sendCodeBox->setObjectName(QStringLiteral("sendCodeBox"));
    outer->addWidget(sendCodeBox);

    furLogikGruppe = new QGroupBox(this);
    furLogikGruppe->setObjectName(QStringLiteral("furLogikGruppe"));
    auto* logic = new QVBoxLayout(furLogikGruppe);
    // Every call-logic choice marks the settings as changed. The four buttons share one group box
    // and are auto-exclusive, so at most one is checked.
    for (size_t i = 0; i < RadioButton.size(); ++i) {
        RadioButton[i] = new QRadioButton(furLogikGruppe);
        RadioButton[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        logic->addWidget(RadioButton[i]);
        connect(RadioButton[i], &QRadioButton::clicked, this, &TsonderKonfig::sendCodeBoxClick);
    }
    outer->addWidget(furLogikGruppe);

    rufAbbrechenGruppe = new QGroupBox(this);
    rufAbbrechenGruppe->setObjectName(QStringLiteral("rufAbbrechenGruppe"));
    auto* abort = new QGridLayout(rufAbbrechenGruppe);
    rufAbbrBox = new QCheckBox(rufAbbrechenGruppe);
    rufAbbrBox->setObjectName(QStringLiteral("rufAbbrBox"));
    verbEndBox = new QCheckBox(rufAbbrechenGruppe);
    verbEndBox->setObjectName(QStringLiteral("verbEndBox"));
    relais1Box = new QCheckBox(rufAbbrechenGruppe);
    relais1Box->setObjectName(QStringLiteral("relais1Box"));
    relais2Box = new QCheckBox(rufAbbrechenGruppe);
    relais2Box->setObjectName(QStringLiteral("relais2Box"));
    abort->addWidget(rufAbbrBox, 0, 0);
    abort->addWidget(verbEndBox, 1, 0);
    abort->addWidget(relais1Box, 0, 1);
    abort->addWidget(relais2Box, 1, 1);
    outer->addWidget(rufAbbrechenGruppe);

    m_dtmfGroup = new QGroupBox(this);
    auto* dtmf = new QHBoxLayout(m_dtmfGroup);
    relayDTMFBox = new QCheckBox(m_dtmfGroup);
    relayDTMFBox->setObjectName(QStringLiteral("relayDTMFBox"));
    dtmf->addWidget(relayDTMFBox, 1);
    for (size_t i = 0; i < ComboBox.size(); ++i) {
        ComboBox[i] = new QComboBox(m_dtmfGroup);
        ComboBox[i]->setObjectName(QStringLiteral("ComboBox%1").arg(i + 1));
        ComboBox[i]->addItems(selectorItems());
        dtmf->addWidget(ComboBox[i]);
        // activated fires only on a user's choice, not on setCurrentText in showSettings, so
        // values shown by a read never count as changes.
        connect(ComboBox[i], &QComboBox::activated, this, [this] { geaendert = true; });
    }
    outer->addWidget(m_dtmfGroup);

    displayCheck = new QCheckBox(this);
    displayCheck->setObjectName(QStringLiteral("displayCheck"));
    waehlBox = new QCheckBox(this);
    waehlBox->setObjectName(QStringLiteral("waehlBox"));
    outer->addWidget(displayCheck);
    outer->addWidget(waehlBox);

    auto* state = new QGridLayout;
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    vorgangLabel = new QLabel(this);
    vorgangLabel->setObjectName(QStringLiteral("vorgangLabel"));
    statusPanel = panel(this, "statusPanel");
    vorgangPanel = panel(this, "vorgangPanel");
    statusLabel->setBuddy(statusPanel);
    vorgangLabel->setBuddy(vorgangPanel);
    state->addWidget(statusLabel, 0, 0);
    state->addWidget(statusPanel, 0, 1);
    state->addWidget(vorgangLabel, 1, 0);
    state->addWidget(vorgangPanel, 1, 1);
    state->setColumnStretch(2, 1);
    outer->addLayout(state);

    waitBar = new QProgressBar(this);
    waitBar->setObjectName(QStringLiteral("waitBar"));
    // A range of 0..0 turns the bar into a moving busy indicator with no value.
    waitBar->setRange(0, 0);
    waitBar->setTextVisible(false);
    waitBar->setMaximumHeight(12);
    m_rebootNote = new QLabel(this);
    m_rebootNote->setObjectName(QStringLiteral("rebootNote"));
    // Both keep their space while hidden, so the layout does not jump when the restart note
    // appears.
    for (QWidget* w : {static_cast<QWidget*>(waitBar), static_cast<QWidget*>(m_rebootNote)}) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
        w->hide();
    }
    outer->addWidget(m_rebootNote);
    outer->addWidget(waitBar);
    outer->addStretch(1);

    auto* buttons = new QHBoxLayout;
    lesenButton = new QPushButton(this);
    lesenButton->setObjectName(QStringLiteral("lesenButton"));
    schreibenButton = new QPushButton(this);
    schreibenButton->setObjectName(QStringLiteral("schreibenButton"));
    // Stays disabled until a read succeeds; finishRun enables it.
    schreibenButton->setEnabled(false);
    schliessenButton = new QPushButton(this);
    schliessenButton->setObjectName(QStringLiteral("schliessenButton"));
    for (QPushButton* b : {lesenButton, schreibenButton, schliessenButton}) {
        // A key press meant for an edit never reads or writes the station.
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }
    buttons->addWidget(lesenButton);
    buttons->addWidget(schreibenButton);
    buttons->addStretch(1);
    buttons->addWidget(schliessenButton);
    dialogLayout->addLayout(buttons);

    connect(lesenButton, &QPushButton::clicked, this, &TsonderKonfig::lesenButtonClick);
    connect(schreibenButton, &QPushButton::clicked, this, &TsonderKonfig::schreibenButtonClick);
    connect(schliessenButton, &QPushButton::clicked, this, &TsonderKonfig::schliessenButtonClick);
    // textChanged also fires on setText, so FormShow blocks it while putting in the initial code.
    connect(codeEdit, &QLineEdit::textChanged, this, &TsonderKonfig::codeEditChange);
    connect(rufAbbrBox, &QCheckBox::clicked, this, &TsonderKonfig::rufAbbrBoxClick);
    connect(verbEndBox, &QCheckBox::clicked, this, &TsonderKonfig::rufAbbrBoxClick);
    // clicked fires only on user input, not on setChecked, so showing read values leaves geaendert
    // alone.
    for (QCheckBox* b : {sendCodeBox, relayDTMFBox, relais1Box, relais2Box, displayCheck, waehlBox})
        connect(b, &QCheckBox::clicked, this, &TsonderKonfig::sendCodeBoxClick);

    setSprache();
    // Both hang-up boxes start unchecked, so the relay boxes start disabled.
    updateRelayBoxes();
}

TsonderKonfig::~TsonderKonfig() {
    // Covers a dialog that is deleted without being closed, as open() does after exec. The
    // m_closed guard keeps a second call from doing anything.
    FormClose();
}

void TsonderKonfig::setSprache() {
    setWindowTitle(msg(txt::SpecialConfigurationTitle));
    ipaddrLabel->setText(msg(txt::DoorIntercomAddressLabel));
    tueroeffnerCodeLabel->setText(msg(txt::ReleaseBuzzerCodeLabel));
    lesenButton->setText(msg(txt::Read));
    schreibenButton->setText(msg(txt::Write));
    schliessenButton->setText(msg(txt::CloseButton));
    statusLabel->setText(msg(txt::State));
    vorgangLabel->setText(msg(txt::Process));
    sendCodeBox->setText(msg(txt::SendCodeByUpButton));
    furLogikGruppe->setTitle(msg(txt::CallLogic));
    // Index i is both the radio button's position and its callLogic value.
    const int logic[] = {txt::HangUpAnyKey, txt::HangUpAnyKeyDisabled, txt::HangUpOtherKey,
                         txt::HangUpOtherKeyCallAssigned};
    for (size_t i = 0; i < RadioButton.size(); ++i) RadioButton[i]->setText(msg(logic[i]));
    rufAbbrechenGruppe->setTitle(msg(txt::HangUpAfterOpeningDoor));
    rufAbbrBox->setText(msg(txt::CancelCallEstablishment));
    verbEndBox->setText(msg(txt::HangUp));
    relais1Box->setText(msg(txt::AlwaysIfRelay1));
    relais2Box->setText(msg(txt::AlwaysIfRelay2));
    relayDTMFBox->setText(msg(txt::RelayViaDtmfAllowed));
    for (size_t i = 0; i < ComboBox.size(); ++i)
        ComboBox[i]->setAccessibleName(msg(txt::RelayViaDtmfAllowed) + QStringLiteral(" %1").arg(i + 1));
    displayCheck->setText(msg(txt::DoorIntercomWithDisplay));
    waehlBox->setText(msg(txt::ContinuousDialTone));
    m_rebootNote->setText(msg(txt::StationRestarting));
    waitBar->setAccessibleName(msg(txt::StationRestarting));
}

void TsonderKonfig::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        // As large as the settings want, as far as the screen allows.
        const QSize wanted = m_scroll->widget()->sizeHint() + QSize(40, 80);
        placeOnScreen(this, QRect(geometry().topLeft(), wanted.expandedTo(size())), QSize(200, 150));
        // Runs after the window is placed, so a read started by FormShow begins with the window on
        // screen.
        FormShow();
    }
}

void TsonderKonfig::FormShow() {
    setSprache();
    // Every show gets a fresh station object for this address, code, port and timing; FormClose
    // releases it.
    m_konfig = telefonKonfig::create(ipAddr, code, m_port, m_timing);
    {
        // Blocked so codeEditChange neither passes the code on again nor clears a code that is not
        // numeric.
        const QSignalBlocker quiet(codeEdit);
        codeEdit->setText(code);
    }
    Label1->setText(ipAddr);
    paint(statusPanel, QColor(0, 128, 0), msg(txt::Ready));
    paint(vorgangPanel, palette().color(QPalette::Button), QString());
    // With a code, the read starts at once. It runs in the background, and its results arrive
    // through showSettings, which does not touch geaendert.
    if (!code.isEmpty()) lesenButtonClick();
    // Filling in the controls must not count as an unwritten change.
    geaendert = false;
}

void TsonderKonfig::FormClose() {
    // Later calls return at once, so closeEvent, reject and the destructor can all call this.
    if (m_closed) return;
    m_closed = true;
    stopWorker();
    // Releases the shared station object only when it is still the one this dialog created. The
    // worker's copy of the shared pointer keeps the object alive until the job ends.
    if (m_konfig && telefonKonfig::current() == m_konfig) telefonKonfig::release();
    m_konfig.reset();
}

void TsonderKonfig::stopWorker() {
    // The step in progress gives up at once (the job's interrupt cancels the station's exchange) and
    // nothing further is sent.
    m_job.reset();
}

// ---- the controls
// -------------------------------------------------------------------------------------------

SonderSettings TsonderKonfig::settings() const {
    // -1 when no button is checked.
    SonderSettings s;
    s.callLogic = -1;
    for (size_t i = 0; i < RadioButton.size(); ++i)
        if (RadioButton[i]->isChecked()) s.callLogic = int(i);
    s.sendCode = sendCodeBox->isChecked();
    s.rufAbbr = rufAbbrBox->isChecked();
    s.verbEnd = verbEndBox->isChecked();
    s.relais1 = relais1Box->isChecked();
    s.relais2 = relais2Box->isChecked();
    s.relayDtmf = relayDTMFBox->isChecked();
    s.display = displayCheck->isChecked();
    for (size_t i = 0; i < ComboBox.size(); ++i) s.selectors[i] = ComboBox[i]->currentText();
    s.waehl = waehlBox->isChecked();
    return s;
}

void TsonderKonfig::showSettings(const SonderSettings& s) {
    for (size_t i = 0; i < RadioButton.size(); ++i) {
        // An auto-exclusive button that is checked cannot be unchecked by setChecked(false).
        // Switching exclusivity off for a moment lets callLogic -1 clear all four buttons.
        RadioButton[i]->setAutoExclusive(false);
        RadioButton[i]->setChecked(int(i) == s.callLogic);
        RadioButton[i]->setAutoExclusive(true);
    }
    sendCodeBox->setChecked(s.sendCode);
    rufAbbrBox->setChecked(s.rufAbbr);
    verbEndBox->setChecked(s.verbEnd);
    relais1Box->setChecked(s.relais1);
    relais2Box->setChecked(s.relais2);
    relayDTMFBox->setChecked(s.relayDtmf);
    displayCheck->setChecked(s.display);
    // Every text stored by selectorFromValue is an item of the list, so the non-editable box
    // always finds a match.
    for (size_t i = 0; i < ComboBox.size(); ++i) ComboBox[i]->setCurrentText(s.selectors[i]);
    waehlBox->setChecked(s.waehl);
    // setChecked emits no clicked, so the relay boxes' enabled state is updated here. A read 0x604
    // value of 4 shows relais1 checked but disabled, since nothing here clears it.
    updateRelayBoxes();
}

void TsonderKonfig::updateRelayBoxes() {
    // The relay boxes take effect only together with a hang-up rule.
    const bool on = rufAbbrBox->isChecked() || verbEndBox->isChecked();
    relais1Box->setEnabled(on);
    relais2Box->setEnabled(on);
}

void TsonderKonfig::rufAbbrBoxClick() {
    geaendert = true;
    updateRelayBoxes();
    // Clearing both hang-up boxes also clears the relays. rufAbbr off, verbEnd off and relais1 on
    // then writes 0 instead of 4 to 0x604.
    if (!rufAbbrBox->isChecked() && !verbEndBox->isChecked()) {
        relais1Box->setChecked(false);
        relais2Box->setChecked(false);
    }
}

void TsonderKonfig::sendCodeBoxClick() {
    geaendert = true;
}

void TsonderKonfig::codeEditChange(const QString& text) {
    bool ok = false;
    text.toInt(&ok);
    // Anything that is not a whole number clears the entire field, not only the last key: typing
    // "12a" leaves it empty. Blocking signals keeps clear() from calling this method again.
    if (!ok) {
        const QSignalBlocker quiet(codeEdit);
        codeEdit->clear();
        return;
    }
    // The new code goes to the station object only; the dialog's code member keeps the value it
    // was opened with.
    if (m_konfig) m_konfig->setCode(text);
}

// ---- reading and writing
// ------------------------------------------------------------------------------------

void TsonderKonfig::setPanels(Panel process, bool running) {
    // While a job runs the status field is red and empty; otherwise it is green with "Ready".
    if (running)
        paint(statusPanel, QColor(128, 0, 0), QString());
    else
        paint(statusPanel, QColor(0, 128, 0), msg(txt::Ready));
    switch (process) {
        case Panel::Busy:
            paint(vorgangPanel, QColor(255, 255, 0), msg(txt::InProgress));
            break;
        case Panel::Success:
            paint(vorgangPanel, QColor(0, 128, 0), msg(txt::Success));
            break;
        case Panel::Failed:
            paint(vorgangPanel, QColor(255, 0, 0), msg(txt::Failed));
            break;
        case Panel::Reboot:
            paint(vorgangPanel, QColor(128, 128, 128), msg(txt::RebootCaption));
            break;
        case Panel::Ready:
            paint(vorgangPanel, palette().color(QPalette::Button), QString());
            break;
    }
    // Only the restart step shows the moving bar and the note. Every other state, including the
    // end of a run, hides them.
    const bool rebooting = process == Panel::Reboot;
    waitBar->setVisible(rebooting);
    m_rebootNote->setVisible(rebooting);
}

// Disables both buttons and paints the busy state, then starts work on a new Job. The old job is
// released and handed to deleteLater, so a job whose finished handler starts this run is not
// destroyed inside its own signal.
void TsonderKonfig::run(std::function<bool(telefonKonfig&, JobContext&)> work,
                        std::function<void(bool ok)> done) {
    lesenButton->setEnabled(false);
    schreibenButton->setEnabled(false);
    setPanels(Panel::Busy, true);
    // The last job has finished; it may be the one whose end started this one.
    if (m_job) m_job.release()->deleteLater();
    // Shared by the worker's lambda and the finished handler, because both outlive this call; done
    // receives the worker's result through it.
    auto ok = std::make_shared<bool>(false);
    m_job = std::make_unique<Job>(QStringLiteral("station registers"));
    // Connected with this as context, so the handler is dropped once the dialog is gone.
    connect(m_job.get(), &Job::finished, this, [ok, done = std::move(done)] { done(*ok); });
    // k holds its own reference to the station object, so the worker can still use it after
    // FormClose resets m_konfig.
    m_job->start([k = m_konfig, ok, work = std::move(work)](JobContext& ctx) {
        // When the job is interrupted, as stopWorker does by destroying it, the station exchange
        // in progress is cancelled.
        ctx.onCancel([k] { k->cancel(); });
        *ok = work(*k, ctx);
    });
}

void TsonderKonfig::lesenButtonClick() {
    if (busy() || m_closed || !m_konfig) return;
    // run disables the write button. After a failed read it gets back the state it had before, so
    // it stays disabled until the first successful read.
    const bool wasWritable = schreibenButton->isEnabled();
    run(
        [this](telefonKonfig& k, JobContext& ctx) {
            for (const int reg : kSonderRegisters) {
                const std::optional<int> v = registerValueFromAnswer(k.leseAdresse(reg));
                // A silent station fails every further read the same way: no need to wait for each.
                if (!v) return false;
                // Merges only this register into the controls' current state: settings(), then
                // applyRegister, then showSettings. Registers already shown stay, so reading 0x604
                // = 6 checks verbEnd and relais1 and changes nothing else.
                ctx.progress([this, reg, value = *v] {
                    SonderSettings s = settings();
                    applyRegister(s, reg, value);
                    showSettings(s);
                });
            }
            return true;
        },
        [this, wasWritable](bool ok) {
            finishRun(ok, true);
            if (!ok) schreibenButton->setEnabled(wasWritable);
        });
}

void TsonderKonfig::schreibenButtonClick() {
    if (busy() || m_closed || !m_konfig) return;
    const SonderSettings s = settings();
    std::vector<std::pair<int, int>> writes;
    // Values are taken from the controls here, before the job starts, so the worker reads no
    // widgets. With default controls the list is 0x602=0, 0x603..0x606=0, 0x617..0x61A=255 and
    // 0x61C=0.
    for (const int reg : kSonderRegisters) writes.emplace_back(reg, registerValue(s, reg));
    run(
        [this, writes](telefonKonfig& k, JobContext& ctx) {
            // Stops at the first failed write. The remaining registers are not written and the
            // station is not reset.
            for (const auto& [reg, value] : writes)
                if (!k.schreibeDaten(reg, value)) return false;
            // The restart panel and moving bar appear before the reset, which takes the longest
            // step.
            ctx.progress([this] { setPanels(Panel::Reboot, true); });
            return k.reset();
        },
        [this](bool ok) { finishRun(ok, false); });
}

void TsonderKonfig::finishRun(bool success, bool wasRead) {
    // The dialog is closing; its controls are left as they are.
    if (m_closed) return;
    setPanels(success ? Panel::Success : Panel::Failed, false);
    lesenButton->setEnabled(true);
    if (success) {
        // After a successful read the controls match the station, and after a successful write the
        // station matches the controls, so neither counts as unwritten.
        geaendert = false;
        schreibenButton->setEnabled(true);
    } else if (!wasRead) {
        // A failed write leaves the station as it was read: writing again is allowed.
        schreibenButton->setEnabled(true);
    }
    emit operationFinished(success);
}

// ---- closing
// --------------------------------------------------------------------------------------------------

bool TsonderKonfig::mayClose() {
    // Asks only when something is unwritten. The default answer is No, which keeps the window
    // open.
    if (!geaendert) return true;
    return prompts().message(this, Prompts::Kind::Warning, windowTitle(), msg(txt::AskCloseUnwrittenChanges),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TsonderKonfig::schliessenButtonClick() {
    close();
}

void TsonderKonfig::closeEvent(QCloseEvent* e) {
    // Once FormClose has run, closing no longer asks. An ignored close leaves the window open and
    // any running job goes on.
    if (!m_closed && !mayClose()) {
        e->ignore();
        return;
    }
    FormClose();
    // QDialog::closeEvent calls reject(). m_closed is already set by then, so reject neither asks
    // a second time nor repeats FormClose.
    QDialog::closeEvent(e);
}

void TsonderKonfig::reject() {
    // Escape and the window's close button ask like "Close" does.
    if (!m_closed && !mayClose()) return;
    // Stops the worker before the dialog ends its exec loop.
    FormClose();
    QDialog::reject();
}

}  // namespace portvue
