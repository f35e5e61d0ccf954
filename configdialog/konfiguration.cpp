#include "configdialog/konfiguration.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "config/cfgUnit.h"
#include "configdialog/CommonPage.h"
#include "configdialog/KonfigPages.h"
#include "configdialog/VideoServerPage.h"
#include "discovery/ProcessFlags.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/ProcessState.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {
// The flags the dialog shares with the listener and the device lists start cleared.
[[maybe_unused]] const bool g_resetKonfiguration = (registerProcessStateReset([] {
                                                        configDialogOpen = false;
                                                        forceReselect = false;
                                                        return QString();
                                                    }),
                                                    true);
}  // namespace

// ---- run guard ----------------------------------------------------------------------------------------

KonfigRun::~KonfigRun() {
    m_form.endRun();
}

void KonfigRun::cancel() {
    if (m_cancelled) return;
    m_cancelled = true;
    emit cancelRequested();
}

// ---- the shell ----------------------------------------------------------------------------------------

TkonfigForm::TkonfigForm(KonfigHost& host, KonfigTimings timings, QWidget* parent)
    : QDialog(parent), m_host(host), m_timings(timings), m_sprache(currentLanguage()) {
    setObjectName(QStringLiteral("konfigForm"));
    setWindowIcon(applicationWindowIcon());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->setSpacing(6);
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("konfigFormPanel"));
    m_banner->setAutoFillBackground(true);
    m_banner->setMinimumHeight(32);
    m_banner->setContentsMargins(4, 0, 8, 0);
    QPalette pal = m_banner->palette();
    pal.setColor(QPalette::Window, QColor(0xE5, 0xEE, 0xF5));
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x50, 0x9C));
    m_banner->setPalette(pal);
    QFont bannerFont = m_banner->font();
    bannerFont.setPointSize(12);
    bannerFont.setBold(true);
    m_banner->setFont(bannerFont);
    outer->addWidget(m_banner);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_tabs->setDocumentMode(false);
    auto* tabArea = new QVBoxLayout;
    tabArea->setContentsMargins(8, 0, 8, 0);
    tabArea->addWidget(m_tabs, 1);
    outer->addLayout(tabArea, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch(1);
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("abbruchButton"));
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("uebernehmenBtn"));
    for (QPushButton* b : {m_ok, m_cancel, m_save}) {
        b->setMinimumWidth(100);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TkonfigForm::okButtonClick);
    connect(m_cancel, &QPushButton::clicked, this, &TkonfigForm::abbruchButtonClick);
    connect(m_save, &QPushButton::clicked, this, &TkonfigForm::uebernehmenBtnClick);

    for (KonfigPage* p : createKonfigPages(*this)) addPage(p);
    setSprache(m_sprache);
    resize(900, 640);
}

TkonfigForm::~TkonfigForm() {
    FormClose();
    // A run object that outlives the dialog must not call back into it.
    if (m_run) m_run = nullptr;
}

TVideoConfig& TkonfigForm::config() const {
    return m_host.config();
}

QString TkonfigForm::text(int id) const {
    return catalogueText(id, m_sprache);
}

int konfigTabIndex(const std::vector<KonfigTab>& taken, KonfigTab slot) {
    int index = 0;
    for (KonfigTab t : taken) {
        if (t == slot) return -1;
        if (t < slot) ++index;
    }
    return index;
}

KonfigPage* TkonfigForm::page(KonfigTab tab) const {
    for (KonfigPage* p : m_pages)
        if (p->tab() == tab) return p;
    return nullptr;
}

void TkonfigForm::addPage(KonfigPage* page) {
    std::vector<KonfigTab> taken;
    for (KonfigPage* p : m_pages) taken.push_back(p->tab());
    const int index = konfigTabIndex(taken, page->tab());
    if (index < 0)
        qFatal("configuration pages %s and %s both claim tab slot %d",
               qPrintable(this->page(page->tab())->objectName()), qPrintable(page->objectName()),
               int(page->tab()));
    m_pages.insert(m_pages.begin() + index, page);
    if (auto* c = qobject_cast<TCommonPage*>(page)) m_common = c;
    if (auto* s = qobject_cast<TVideoServerPage*>(page)) m_server = s;
    auto* holder = new QScrollArea(m_tabs);
    holder->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    holder->setWidgetResizable(true);
    holder->setFrameShape(QFrame::NoFrame);
    // Tab moves between the page's controls; the area follows the focus.
    holder->setFocusPolicy(Qt::NoFocus);
    holder->setWidget(page);
    m_holders.insert(m_holders.begin() + index, holder);
    setTabShown(page, true);
    connect(page, &KonfigPage::visibilityChanged, this, &TkonfigForm::updateTabVisibility);
}

void TkonfigForm::setSprache(TSprachenTyp language) {
    m_sprache = language;
    setWindowTitle(text(txt::ConfigurationTitle));
    m_banner->setText(QStringLiteral("  ") + text(txt::ConfigurationTitle));
    m_ok->setText(text(txt::Ok));
    m_cancel->setText(text(txt::Cancel));
    m_save->setText(text(txt::SaveConfiguration));
    for (KonfigPage* p : m_pages) {
        if (!p) continue;
        p->setSprache(language);
        if (const int index = tabIndex(p); index >= 0) m_tabs->setTabText(index, p->caption());
    }
}

void TkonfigForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
        fitOnScreen();
    }
}

void TkonfigForm::fitOnScreen() {
    QScreen* s = screen();
    if (!s) return;
    // Everything on screen: shrunk to the desktop where needed (the pages then scroll), and moved
    // inside it.
    const QRect avail = s->availableGeometry();
    // Before the window manager has framed the window its frame is not known; leave room for one.
    const bool framed = frameGeometry() != geometry();
    const int maxW = avail.width() - (framed ? frameGeometry().width() - width() : 8);
    const int maxH = avail.height() - (framed ? frameGeometry().height() - height() : 36);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (minimumWidth() > maxW || minimumHeight() > maxH)
        setMinimumSize(qMin(minimumWidth(), maxW), qMin(minimumHeight(), maxH));
    resize(qMin(width(), maxW), qMin(height(), maxH));
    const QRect g = frameGeometry();
    move(qBound(avail.left(), g.left(), qMax(avail.left(), avail.right() + 1 - g.width())),
         qBound(avail.top(), g.top(), qMax(avail.top(), avail.bottom() + 1 - g.height())));
}

QWidget* TkonfigForm::holder(const KonfigPage* page) const {
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == page) return m_holders[i];
    return nullptr;
}

int TkonfigForm::tabIndex(const KonfigPage* page) const {
    QWidget* h = holder(page);
    return h ? m_tabs->indexOf(h) : -1;
}

KonfigPage* TkonfigForm::currentPage() const {
    for (KonfigPage* p : m_pages)
        if (p && m_tabs->currentIndex() == tabIndex(p)) return p;
    return nullptr;
}

void TkonfigForm::showPage(KonfigTab tab) {
    if (const int index = tabIndex(page(tab)); index >= 0) m_tabs->setCurrentIndex(index);
}

bool TkonfigForm::tabShown(KonfigTab tab) const {
    return tabIndex(page(tab)) >= 0;
}

void TkonfigForm::setTabShown(const KonfigPage* page, bool shown) {
    const int index = tabIndex(page);
    if (shown == (index >= 0)) return;
    // A page that is not shown has no tab at all: a tab merely hidden is still offered to screen
    // readers, and pressing it there shows the page with no tab selected.
    if (!shown) {
        m_tabs->removeTab(index);
        return;
    }
    // Tabs stay in slot order whatever order the pages come in and go: the pages are kept in slot
    // order, so the tab goes behind the shown tabs of the pages before it.
    std::vector<KonfigTab> shownSlots;
    for (KonfigPage* p : m_pages)
        if (p != page && tabIndex(p) >= 0) shownSlots.push_back(p->tab());
    m_tabs->insertTab(konfigTabIndex(shownSlots, page->tab()), holder(page), page->caption());
}

void TkonfigForm::FormShow() {
    configDialogOpen = true;
    m_throttle.reset();
    modified = false;
    FErrorFlag = false;
    lng = int(currentLanguage());
    setSprache(currentLanguage());
    for (KonfigPage* p : m_pages)
        if (p) p->load();
    m_tabs->setCurrentIndex(m_common ? tabIndex(m_common) : 0);
    // The lists show what the listener knows already; later events refresh them.
    rebuildDeviceLists();
    qCDebug(lcKonfig) << "shown";
}

void TkonfigForm::FormClose() {
    if (m_closed) return;
    m_closed = true;
    configDialogOpen = false;
    for (KonfigPage* p : m_pages)
        if (p) p->release();
}

bool TkonfigForm::serverPageVisible() const {
    if (m_devices.videoServerFound) return true;
    for (KonfigPage* p : m_pages)
        if (p && p->holdsServerPageOpen()) return true;
    return false;
}

void TkonfigForm::updateTabVisibility() {
    for (KonfigPage* p : m_pages) {
        if (!p) continue;
        bool visible = p->tabVisible();
        if (p == m_server) visible = serverPageVisible();
        setTabShown(p, visible);
    }
    if (m_common) m_common->setSensitivityVisible(serverPageVisible());
}

void TkonfigForm::WMUPDATEEVENT() {
    if (m_closed || !m_throttle.accept(Clock::ticks())) return;
    m_devices = takeDeviceSnapshot(m_host.listener(), &config());
    hasIPCam = m_devices.cameraFound;
    for (KonfigPage* p : m_pages)
        if (p) p->devicesChanged(m_devices);
    updateTabVisibility();
}

void TkonfigForm::rebuildDeviceLists() {
    m_throttle.reset();
    WMUPDATEEVENT();
}

bool TkonfigForm::event(QEvent* e) {
    if (AppEvent* ae = AppEvent::from(e)) {
        // Notifications only; the state is read from the listener's tables.
        if (!m_closed) {
            if (ae->message() == AppMessage::WMUPDATEEVENT)
                WMUPDATEEVENT();
            else
                for (KonfigPage* p : m_pages)
                    if (p) p->appMessage(ae->message(), ae->param());
        }
        return true;
    }
    return QDialog::event(e);
}

// ---- saving ---------------------------------------------------------------------------------------------

void TkonfigForm::okButtonClick() {
    if (busy() || m_closeRequested) return;
    FErrorFlag = false;
    uebernehmenBtnClick();
    if (FErrorFlag || m_closeRequested) return;
    if (!saveOtherPages() || FErrorFlag || m_closeRequested) return;
    accept();
}

bool TkonfigForm::saveOtherPages() {
    // The pages that store only when they are shown. The common settings are not among them: they are
    // stored by every save.
    const KonfigPage* shown = currentPage();
    // "Common setup", "Videoserver setup" and "Gateways" are saved together, by the adoption.
    const bool adoptionRan = !shown || !shown->savesOnItsOwn();
    for (KonfigTab tab : {KonfigTab::VideoServer, KonfigTab::DoorIntercoms, KonfigTab::Surveillance}) {
        KonfigPage* p = page(tab);
        if (!p || !tabShown(tab) || p == shown) continue;  // the page shown has just been saved
        if (tab == KonfigTab::VideoServer && adoptionRan) continue;
        // The gateway page's settings are stored with the adoption of its video server.
        KonfigPage* gateways = page(KonfigTab::Gateways);
        const bool gatewayEdits = tab == KonfigTab::VideoServer && gateways && gateways->changed();
        if (!p->changed() && !gatewayEdits) continue;
        const KonfigPage* named = p->changed() ? p : gateways;
        const QMessageBox::StandardButton answer = prompts().message(
            this, Prompts::Kind::Question, QString(), text(txt::UnsavedPage).arg(named->caption()),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::No) continue;
        if (answer != QMessageBox::Yes) return false;  // Cancel, or the box closed: the dialog stays
        showPage(named->tab());
        if (tab == KonfigTab::VideoServer)
            varnekUebernehmen();
        else if (p->save() == SaveResult::Refused)
            FErrorFlag = true;
        if (FErrorFlag || m_closeRequested) return false;
    }
    return true;
}

void TkonfigForm::abbruchButtonClick() {
    if (busy()) return;
    reject();
}

void TkonfigForm::uebernehmenBtnClick() {
    if (busy() || m_closeRequested) return;
    for (KonfigPage* p : m_pages)
        if (p && p->saveAlways() == SaveResult::Refused) FErrorFlag = true;
    KonfigPage* shown = currentPage();
    if (shown && shown->savesOnItsOwn()) {
        // The common settings are the program's own: edited and then left for another page, they are
        // stored with whatever page is saved.
        if (m_common && m_common->changed() && m_common->save() == SaveResult::Refused) FErrorFlag = true;
        applyLanguage();
        if (shown->save() == SaveResult::Refused) FErrorFlag = true;
        return;
    }
    varnekUebernehmen();
}

void TkonfigForm::applyLanguage() {
    const TSprachenTyp chosen = languageFromInt(lng);
    if (chosen == m_sprache) return;
    // Saved like every other setting: this dialog and every other open window speak it at once.
    setSprache(chosen);
    m_host.setLanguage(chosen);
}

void TkonfigForm::varnekUebernehmen() {
    if (!m_common) return;
    const SaveResult common = m_common->save();
    if (common != SaveResult::Saved) {
        if (common == SaveResult::Refused) FErrorFlag = true;
        return;
    }
    applyLanguage();
    if (!m_server || !m_server->hasSelection()) {
        // Gateway settings are stored only with their video server: said when they were edited and
        // saved from their own page; they stay on the page meanwhile.
        KonfigPage* gateways = page(KonfigTab::Gateways);
        if (modified && gateways && (currentPage() == gateways || currentPage() == m_server)) {
            prompts().critical(this, QString(),
                               text(txt::GatewayNeedsServer).arg(m_server ? m_server->caption() : QString()));
            FErrorFlag = true;
        }
        return;
    }
    if (m_server->save() == SaveResult::Refused) FErrorFlag = true;
}

// ---- closing ---------------------------------------------------------------------------------------------

void TkonfigForm::accept() {
    if (busy()) return;
    QDialog::accept();
    FormClose();
}

void TkonfigForm::reject() {
    if (m_run) {
        // Closing while a device operation runs: it is cancelled at the step in progress and the
        // dialog closes once it has unwound (endRun).
        m_closeRequested = true;
        m_run->cancel();
        return;
    }
    discardPages();
    QDialog::reject();
    FormClose();
}

void TkonfigForm::discardPages() {
    if (m_closed) return;
    for (KonfigPage* p : m_pages)
        if (p) p->discard();
}

void TkonfigForm::closeEvent(QCloseEvent* e) {
    if (m_run) {
        e->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(e);
}

void TkonfigForm::keyPressEvent(QKeyEvent* e) {
    // Escape stands for the Cancel button, which is disabled while a device operation runs.
    if (e->key() == Qt::Key_Escape && busy()) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- long device operations -----------------------------------------------------------------------------

std::unique_ptr<KonfigRun> TkonfigForm::beginDeviceRun() {
    if (m_run || m_closeRequested || m_closed) return nullptr;
    std::unique_ptr<KonfigRun> run(new KonfigRun(*this));
    m_run = run.get();
    for (QPushButton* b : {m_ok, m_cancel, m_save}) b->setEnabled(false);
    m_tabs->setEnabled(false);
    return run;
}

void TkonfigForm::endRun() {
    if (!m_run) return;
    m_run = nullptr;
    for (QPushButton* b : {m_ok, m_cancel, m_save}) b->setEnabled(true);
    m_tabs->setEnabled(true);
    if (m_closeRequested) {
        // Let the stack of the run unwind first.
        QTimer::singleShot(0, this, [this] {
            discardPages();
            QDialog::reject();
            FormClose();
        });
    }
}

bool TkonfigForm::waitResponsive(int ms) {
    KonfigRun* run = m_run;
    if (run && run->cancelled()) return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QMetaObject::Connection c;
    if (run) c = connect(run, &KonfigRun::cancelRequested, &loop, &QEventLoop::quit);
    loop.exec();
    if (c) disconnect(c);
    return !(m_run && m_run->cancelled()) && !m_closeRequested;
}

bool TkonfigForm::nonBlockingSleep(int n) {
    return waitResponsive(4 * n * 210);
}

}  // namespace portvue
