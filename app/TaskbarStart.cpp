#include "app/TaskbarStart.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "app/CallAlerts.h"
#include "app/GatewayLink.h"
#include "app/NoticeWindow.h"
#include "app/TrayStandIn.h"
#include "appmsg/CallEvents.h"
#include "config/cfgUnit.h"
#include "dialogs/adminPass.h"
#include "discovery/suchThread.h"
#include "doorwindow/HauptProgramm.h"
#include "doorwindow/helper.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "platform/Logging.h"
#include "player/videoPlayerForm.h"
#include "resources/PortvueResources.h"
#include "ui/Colours.h"
#include "ui/Prompts.h"
#include "ui/ScreenFit.h"

namespace portvue {

namespace {

constexpr int kPanelWidth = 476;
constexpr int kPanelHeight = 253;
constexpr int kTitleHeight = 25;
const QColor kTitleBackground(0xE5, 0xEE, 0xF5);
const QColor kTitleText(0x00, 0x50, 0x9C);

// The two links of the about panel. They are not among the catalogue's numbered messages, so their
// four languages live here.
QString noticesLinkText() {
    static const char* const kText[] = {"Hinweise zu verwendeter Software", "Third-party notices",
                                        "Mentions des logiciels tiers", "Kennisgevingen van derden"};
    return QString::fromUtf8(kText[languageFromInt(currentLanguage())]);
}

}  // namespace

TWindowSettings correctWindowPlacement(TWindowSettings w, QSize desktop) {
    if (w.left - 10 > desktop.width())
        w.left = desktop.width() - 50;
    else if (w.left < 0)
        w.left = 0;
    if (w.top - 10 > desktop.height())
        w.top = desktop.height() - 50;
    else if (w.top < 0)
        w.top = 0;
    return w;
}

QString formatProgramVersion(const QString& version) {
    const QStringList parts = version.trimmed().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("-");
    if (parts.size() >= 4) return parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[3];
    return parts.join(QLatin1Char('.'));
}

QString getProgramVersion() {
#ifdef PORTVUE_VERSION
    return formatProgramVersion(QStringLiteral(PORTVUE_VERSION));
#else
    return QStringLiteral("-");
#endif
}

Tcopyright::Tcopyright(TVideoConfig& config, AppParts parts, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_config(config),
      m_parts(std::move(parts)) {
    setObjectName(QStringLiteral("copyright"));
    m_splashTimer = new QTimer(this);
    m_splashTimer->setInterval(kSplashMs);
    connect(m_splashTimer, &QTimer::timeout, this, &Tcopyright::splashTimerTimer);

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    auto add = [this](const char* name, void (Tcopyright::*slot)()) {
        QAction* a = m_trayMenu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    Info1 = add("Info1", &Tcopyright::Info1Click);
    Info1->setText(QStringLiteral("Info"));  // the same in every language
    m_trayMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
    Pause1 = add("Pause1", &Tcopyright::Pause1Click);
    Pause1->setCheckable(true);
    VideoPlayer1 = add("VideoPlayer1", &Tcopyright::VideoPlayer1Click);
    Videoanzeigen1 = add("Videoanzeigen1", &Tcopyright::Videoanzeigen1Click);
    Konfiguration1 = add("Konfiguration1", &Tcopyright::Konfiguration1Click);
    m_trayMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    // "Close" sits right under "Configure": one slip would end door calls, so it asks first.
    Beenden1 = add("Beenden1", &Tcopyright::Beenden1MenuClick);
    // Until the window is created, nothing in the menu that needs the program's parts is offered.
    Pause1->setEnabled(false);
    VideoPlayer1->setEnabled(false);
    Videoanzeigen1->setEnabled(false);

    buildPanel();

    m_link = new TGatewayLink(this);
    m_link->onTelegram = [this](const GatewayTelegram& t, const QString& sender) {
        gatewayTelegram(t, sender);
    };
}

Tcopyright::~Tcopyright() {
    // Normally everything was taken down in order by FormClose; this only guards against a window
    // destroyed without it (tests, a failed start).
    if (!isDestroying && m_created) {
        mayClose = true;
        FormClose();
    }
}

void Tcopyright::buildPanel() {
    setFixedSize(kPanelWidth, kPanelHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_panel1 = new QLabel(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFixedHeight(kTitleHeight);
    m_panel1->setAutoFillBackground(true);
    QPalette pal = m_panel1->palette();
    pal.setColor(QPalette::Window, kTitleBackground);
    pal.setColor(QPalette::WindowText, kTitleText);
    m_panel1->setPalette(pal);
    QFont titleFont = m_panel1->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    m_panel1->setFont(titleFont);
    outer->addWidget(m_panel1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    const QSize side(100, kPanelHeight - kTitleHeight);
    m_rotGelb = new QLabel(this);
    m_rotGelb->setObjectName(QStringLiteral("rotGelbImg"));
    m_rotGelb->setFixedSize(side);
    m_rotGelb->setPixmap(resourceSidePicture(QStringLiteral("rotGelb"), side, devicePixelRatioF()));
    m_gruen = new QLabel(this);
    m_gruen->setObjectName(QStringLiteral("gruenImg"));
    m_gruen->setFixedSize(side);
    m_gruen->setPixmap(resourceSidePicture(QStringLiteral("gruen"), side, devicePixelRatioF()));
    m_gruen->hide();
    body->addWidget(m_rotGelb);
    body->addWidget(m_gruen);

    auto* white = new QWidget(this);
    white->setAutoFillBackground(true);
    setPanelColours(white, Qt::white, Qt::black);
    auto* right = new QVBoxLayout(white);
    right->setContentsMargins(24, 22, 20, 14);
    auto* logo = new QLabel(white);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setPixmap(resourcePicture(QStringLiteral("varnekLogo"), QSize(300, 90), devicePixelRatioF()));
    right->addWidget(logo, 0, Qt::AlignLeft | Qt::AlignTop);
    right->addStretch(1);
    m_links = new QLabel(white);
    m_links->setObjectName(QStringLiteral("links"));
    m_links->setTextFormat(Qt::RichText);
    m_links->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_links, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == QLatin1String("notices"))
            showNoticeWindow();
        else if (link == QLatin1String("help"))
            showHelpWindow();
    });
    right->addWidget(m_links, 0, Qt::AlignLeft);
    body->addWidget(white, 1);
    outer->addLayout(body, 1);
}

void Tcopyright::FormCreate() {
    if (m_created) return;
    m_created = true;
    showVideoRefused = false;
    mayClose = false;
    started = false;
    isDestroying = false;

    if (m_parts.callAlerts) m_callAlerts = m_parts.callAlerts(*this);
    if (m_callAlerts) {
        m_callAlerts->installInMenu(m_trayMenu, VideoPlayer1, Pause1);
        m_callAlerts->playRecording = [this](const QString& file) { showRecording(file); };
        connect(m_callAlerts.get(), &CallAlerts::stateChanged, this, &Tcopyright::updateTrayState);
    }
    TaskBarAddIcon();
    cfgSprache();
    // A desktop without a notification area gets a window in its place; the tray may also come or go
    // while the program runs (a panel restarted, a session without one).
    m_trayProbe = new QTimer(this);
    m_trayProbe->setInterval(kTrayProbeMs);
    connect(m_trayProbe, &QTimer::timeout, this, &Tcopyright::checkTrayAvailable);
    m_trayProbe->start();
    checkTrayAvailable();

    const QString title = applicationTitle();
    setWindowTitle(title + QStringLiteral(" V ") + getProgramVersion());
    m_panel1->setText(QStringLiteral("  ") + title);
    setWindowIcon(resourceIcon(QStringLiteral("nvarnekWeiss")));

    if (m_parts.doorWindow) {
        try {
            m_videoFenster = m_parts.doorWindow(*this);
            if (m_videoFenster) placeDoorWindow(m_videoFenster);
        } catch (const std::exception& ex) {
            prompts().critical(nullptr, title, QString::fromUtf8(ex.what()));
        }
    }

    Pause1->setEnabled(true);
    VideoPlayer1->setEnabled(static_cast<bool>(m_parts.playerWindow));
    Videoanzeigen1->setEnabled(static_cast<bool>(m_parts.showVideo));

    if (m_parts.listener) {
        m_listener = m_parts.listener(*this);
        if (m_listener) m_listener->start();
    }
    if (!m_config.useServer()) startGatewayLink();
    if (m_parts.smartHome) {
        m_smartHome = m_parts.smartHome(*this);
        if (m_smartHome) m_smartHome->start();
    }

    hide();

    if (m_config.surveillance()) setSurveillanceEnabled(true);
}

void Tcopyright::startGatewayLink() {
    if (isDestroying || !m_gatewayLink.empty()) return;
    for (const WorkerFactory& make : m_parts.gatewayLink) {
        std::unique_ptr<AppWorker> w = make(*this);
        if (!w) continue;
        w->start();
        m_gatewayLink.push_back(std::move(w));
    }
}

void Tcopyright::stopGatewayLink() {
    // In the order they were started: the receiver lets go of its port before the search ends.
    for (auto& w : m_gatewayLink) w->stop();
    m_gatewayLink.clear();
    m_gatewaySearch = nullptr;
}

void Tcopyright::applyUseServer(bool useServer) {
    if (isDestroying) return;
    if (useServer != m_config.useServer()) {
        m_config.schreibeUseServer(useServer);
        // The listener reads the mode at every use; this makes it tear its sockets down and set up
        // those of the new mode at the start of its next pass.
        if (m_such) m_such->cfgUseServer();
    }
    if (useServer)
        stopGatewayLink();
    else
        startGatewayLink();
}

bool Tcopyright::withGateways(const std::function<void(TGatewayList&)>& use) const {
    if (!m_gatewaySearch) return false;
    m_gatewaySearch->withGateways(use);
    return true;
}

void Tcopyright::setSurveillanceEnabled(bool on) {
    if (isDestroying) return;
    if (!on) {
        closeSurveillanceWindow();
        return;
    }
    if (m_surveillance || !m_parts.surveillanceWindow) return;
    m_surveillance = m_parts.surveillanceWindow(*this);
    if (m_surveillance) m_surveillance->show();
}

void Tcopyright::closeSurveillanceWindow() {
    if (!m_surveillance) return;
    const QRect g = m_surveillance->geometry();
    m_config.schreibeUeberwachungKoordinaten(TWindowSettings{g.top(), g.left(), g.height(), g.width()});
    m_surveillance->setProperty("mayClose", true);
    m_surveillance->close();
    delete m_surveillance.data();
}

void Tcopyright::placeDoorWindow(QWidget* window) {
    QSize desktop(1920, 1080);
    if (QScreen* s = QGuiApplication::primaryScreen()) desktop = s->virtualGeometry().size();
    const TWindowSettings w = correctWindowPlacement(m_config.fensterKoordinaten(), desktop);
    // Brought back onto the desktop is not yet on a screen: a window stored on a larger monitor, or
    // while it was maximised, is fitted into the screen it now belongs to, title bar included.
    const QRect placed = placeOnScreen(window, QRect(w.left, w.top, w.width, w.height), QSize(11, 75));
    m_config.schreibeFensterKoordinaten(
        TWindowSettings{placed.top(), placed.left(), placed.height(), placed.width()});
}

bool Tcopyright::paused() const {
    return Pause1->isChecked();
}

void Tcopyright::cfgSprache() {
    VideoPlayer1->setText(msg(txt::RecordingsMenu));
    Videoanzeigen1->setText(msg(txt::ShowVideo));
    Konfiguration1->setText(msg(txt::Configure));
    Beenden1->setText(msg(txt::Close));
    Pause1->setText(msg(txt::Suspend));
    if (m_callAlerts) m_callAlerts->retranslate();
    if (m_standIn) m_standIn->retranslate();
    updateTrayState();
    // The program's own guide (compiled in, so it is there without a network or a documentation
    // package), and the notices of the libraries it is built on.
    m_links->setText(QStringLiteral("<a href=\"help\">%1</a><br><a href=\"notices\">%2</a>")
                         .arg(msg(txt::HelpLink).toHtmlEscaped(), noticesLinkText().toHtmlEscaped()));
}

void Tcopyright::TaskBarAddIcon() {
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setContextMenu(m_trayMenu);
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) { WMTASKBAREVENT(static_cast<int>(r)); });
    }
    m_trayIconKind = trayIconKind(trayStatus());
    m_trayIconName = trayIconResource(m_trayIconKind);
    m_trayBadge = trayStatus().missedCalls;
    m_tray->setIcon(trayIconPicture(m_trayIconKind, m_trayBadge));
    m_tray->setToolTip(trayToolTip(trayStatus()));
    m_tray->show();
}

void Tcopyright::TaskBarChangeIcon(bool pausedNow) {
    if (!m_tray) return;
    TrayStatus s = trayStatus();
    s.paused = pausedNow;
    // Removed and added again, as the notification area expects for a new icon.
    m_tray->hide();
    m_trayIconKind = trayIconKind(s);
    m_trayIconName = trayIconResource(m_trayIconKind);
    m_trayBadge = s.missedCalls;
    m_tray->setIcon(trayIconPicture(m_trayIconKind, m_trayBadge));
    m_tray->setToolTip(trayToolTip(s));
    m_tray->show();
}

TrayStatus Tcopyright::trayStatus() const {
    TrayStatus s;
    s.paused = Pause1 && Pause1->isChecked();
    s.missedRings = m_missedRings;
    s.blockedPort = m_blockedPort;
    s.portHolder = m_portHolder;
    s.waitingCalls = int(ipListe.size());
    if (m_callAlerts) {
        s.missedCalls = m_callAlerts->missedCalls();
        const DoNotDisturb d = m_callAlerts->doNotDisturb();
        s.doNotDisturb = d.kind != DoNotDisturb::Kind::Off;
        if (d.kind == DoNotDisturb::Kind::Until) s.doNotDisturbUntil = d.until;
    }
    s.remoteOpening = m_remoteOpening;
    return s;
}

void Tcopyright::updateTrayState() {
    const TrayStatus s = trayStatus();
    const QString tip = trayToolTip(s);
    if (m_tray) {
        if (trayIconKind(s) != m_trayIconKind) {
            TaskBarChangeIcon(s.paused);
        } else {
            if (s.missedCalls != m_trayBadge) {
                m_trayBadge = s.missedCalls;
                m_tray->setIcon(trayIconPicture(m_trayIconKind, m_trayBadge));
            }
            if (m_tray->toolTip() != tip) m_tray->setToolTip(tip);
        }
    }
    if (m_standIn) m_standIn->setStatus(tip);
}

void Tcopyright::noteRemoteOpening(const QString& text) {
    m_remoteOpening = text;
    updateTrayState();
    trayNotice(text, false);
}

void Tcopyright::noteMissedRing() {
    ++m_missedRings;
    updateTrayState();
}

void Tcopyright::listenerPortProblem(int port, const QString& holder) {
    if (isDestroying || (port == m_blockedPort && holder == m_portHolder)) return;
    const bool wasBlocked = m_blockedPort != 0;
    m_blockedPort = port;
    m_portHolder = holder;
    updateTrayState();
    // Said once when it starts and once when it ends; the tooltip keeps it in between.
    QString notice;
    if (port != 0) {
        notice = msg(txt::TrayPortBlocked).arg(port);
        if (!holder.isEmpty()) notice += QLatin1Char('\n') + msg(txt::TrayPortHolder).arg(holder);
    } else if (wasBlocked) {
        notice = msg(txt::TrayPortFreeAgain);
    }
    if (!notice.isEmpty()) trayNotice(notice, port != 0);
}

void Tcopyright::trayNotice(const QString& text, bool warning) {
    if (m_tray && m_tray->isVisible() && m_trayAvailable && QSystemTrayIcon::supportsMessages())
        m_tray->showMessage(applicationTitle(), text,
                            warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, 15000);
    // Without a tray the stand-in window shows the state; it comes forward when something is wrong.
    if (m_standIn && warning) m_standIn->raise();
}

void Tcopyright::checkTrayAvailable() {
    if (isDestroying) return;
    const bool available =
        m_parts.trayAvailable ? m_parts.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    m_trayAvailable = available;
    if (available) {
        if (m_standIn) {
            m_standIn->hide();
            m_standIn->deleteLater();
            m_standIn = nullptr;
        }
        return;
    }
    if (m_standIn) return;
    m_standIn = new TTrayStandIn(m_trayMenu->actions(), this);
    connect(m_standIn, &TTrayStandIn::closeRequested, this, &Tcopyright::Beenden1MenuClick);
    m_standIn->setStatus(trayToolTip(trayStatus()));
    m_standIn->adjustSize();
    // Top right of the main screen, where a tray would be.
    QRect client(QPoint(0, 0), m_standIn->sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        client.moveTopRight(screen->availableGeometry().topRight() - QPoint(16, -40));
    placeOnScreen(m_standIn, client);
    m_standIn->show();
}

void Tcopyright::TaskBarRemoveIcon() {
    if (!m_tray) return;
    m_tray->hide();
    delete m_tray;
    m_tray = nullptr;
    m_trayIconName.clear();
}

void Tcopyright::HidePopupMenu() {
    m_trayMenu->hide();
}

void Tcopyright::WMTASKBAREVENT(int reason) {
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
        case QSystemTrayIcon::Trigger:  // left click: close a menu that is still open
            HidePopupMenu();
            break;
        case QSystemTrayIcon::DoubleClick:
            Konfiguration1Click();
            break;
        case QSystemTrayIcon::Context:  // the tray shows trayMenu at the cursor itself
        default:
            break;
    }
}

void Tcopyright::showEvent(QShowEvent* e) {
    if (!e->spontaneous()) {
        // The panel opens in the middle of the main screen the first time and wherever the user left
        // it afterwards, always wholly on a screen.
        QRect client = geometry();
        if (!started)
            if (const QScreen* s = QGuiApplication::primaryScreen())
                client.moveCenter(s->availableGeometry().center());
        placeOnScreen(this, client);
    }
    QWidget::showEvent(e);
    // No configured device yet: the first showing leads straight into the configuration.
    if (!started && m_config.getCount() == 0) QTimer::singleShot(0, this, &Tcopyright::Konfiguration1Click);
    if (!started)
        m_splashTimer->start();
    else
        m_splashTimer->stop();
    started = true;
}

void Tcopyright::splashTimerTimer() {
    m_splashTimer->stop();
    hide();
}

void Tcopyright::Info1Click() {
    if (isDestroying || menuDialogShowing) return;
    menuDialogShowing = true;
    m_rotGelb->hide();
    m_gruen->show();
    show();
    raise();
    activateWindow();
    menuDialogShowing = false;
}

void Tcopyright::anotherStart() {
    if (isDestroying) return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        bringToFront(modal);
        return;
    }
    if (m_standIn) {
        bringToFront(m_standIn);
        return;
    }
    Info1Click();
}

void Tcopyright::Pause1Click() {
    if (Pause1->isChecked()) {
        m_missedRings = 0;  // counted afresh for every pause
    } else if (m_missedRings > 0) {
        trayNotice(msg(txt::MissedRingsSummary).arg(m_missedRings), false);
    }
    TaskBarChangeIcon(Pause1->isChecked());
    if (m_standIn) m_standIn->setStatus(trayToolTip(trayStatus()));
}

void Tcopyright::Beenden1MenuClick() {
    if (isDestroying) return;
    const QString title = applicationTitle();
    if (prompts().askYesNo(m_standIn ? static_cast<QWidget*>(m_standIn.data()) : nullptr, title,
                           msg(txt::AskCloseProgram).arg(title), QMessageBox::No))
        Beenden1Click();
}

void Tcopyright::showRecording(const QString& file) {
    if (isDestroying || !m_parts.playerWindow) return;
    if (auto* open = qobject_cast<player::TplayerForm*>(m_player.data())) {
        open->openRecording(file);
        open->raise();
        open->activateWindow();
        return;
    }
    std::unique_ptr<QDialog> dialog = m_parts.playerWindow(*this);
    auto* player = qobject_cast<player::TplayerForm*>(dialog.get());
    if (!player) return;
    m_player = player;
    player->openRecording(file);
    player->exec();
}

void Tcopyright::VideoPlayer1Click() {
    if (m_player || !m_parts.playerWindow || isDestroying) return;
    std::unique_ptr<QDialog> player = m_parts.playerWindow(*this);
    if (!player) return;
    m_player = player.get();
    player->exec();
}

void Tcopyright::Videoanzeigen1Click() {
    if (isDestroying || !m_parts.showVideo) return;
    m_parts.showVideo(*this);
}

void Tcopyright::Konfiguration1Click() {
    if (isDestroying) return;
    // An open configuration dialog comes to the front (it is modal, so this is the only way the tray
    // reaches it); nothing else opens meanwhile.
    if (konfigForm) {
        konfigForm->raise();
        konfigForm->activateWindow();
        return;
    }
    if (menuDialogShowing) return;
    menuDialogShowing = true;
    if (!m_config.authenticate(QString())) {
        if (!askAdminPassword()) {
            menuDialogShowing = false;
            return;
        }
    }
    if (!m_parts.konfigDialog) {
        // Without the configuration dialog the settings are edited in the settings file itself.
        prompts().inform(nullptr, msg(txt::ConfigurationTitle),
                         msg(txt::ConfigurationTitle) + QStringLiteral(":\n") + m_config.registryFile());
        menuDialogShowing = false;
        return;
    }
    std::unique_ptr<QDialog> dialog = m_parts.konfigDialog(*this);
    if (dialog) {
        konfigForm = dialog.get();
        const int result = dialog->exec();
        const QVariant lng = dialog->property("lng");
        if (result == QDialog::Accepted && lng.isValid()) applyLanguage(languageFromInt(lng.toInt()));
        dialog.reset();
        if (m_smartHome) m_smartHome->settingsChanged();
    }
    menuDialogShowing = false;
}

void Tcopyright::applyLanguage(TSprachenTyp language) {
    if (language == currentLanguage()) return;
    setCurrentLanguage(language);
    useQtTranslations(language);
    m_config.schreibeSprache(language);
    cfgSprache();
    // The toolkit tells the windows only when its own translation changed (not from English to a
    // language whose translation is missing, say): every window hears of the change in any case.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::LanguageChange));
}

void Tcopyright::Beenden1Click() {
    if (isDestroying) return;
    mayClose = true;
    close();
    if (!isDestroying) FormClose();  // a close that did not reach closeEvent (never shown, ...)
}

void Tcopyright::sessionQuitRequested() {
    mayClose = true;
    Beenden1Click();
}

void Tcopyright::closeEvent(QCloseEvent* e) {
    if (!mayClose) {
        // The close box only hides the panel; the program keeps running in the tray.
        e->ignore();
        hide();
        return;
    }
    e->accept();
    FormClose();
}

void Tcopyright::FormClose() {
    if (isDestroying) return;
    isDestroying = true;
    // The configuration dialog closes first: a device operation it runs is cancelled and unwinds
    // before the listener it reads from goes away.
    if (konfigForm) konfigForm->close();
    // No remote command arrives any more; the broker hears the goodbye.
    if (m_smartHome) {
        m_smartHome->stop();
        m_smartHome.reset();
    }
    m_splashTimer->stop();
    if (m_trayProbe) m_trayProbe->stop();
    m_trayMenu->hide();
    // A question still open (the autostart offer, a message box, a dialog from the menu) ends with
    // the program: its event loop returns once control gets back to it, and nothing it would start
    // runs any more.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal) modal->hide();
    }

    // Calls still open end with the program (closing their windows now is not the user's answer).
    callEvents().endAll();
    // Additional and on-demand door windows end with their streams (recordings are finished).
    m_additional.closeAll();
    if (m_videoFenster) {
        // A maximised window keeps the size it had before: the next call opens at that one.
        const bool maximised = m_videoFenster->isMaximized() || m_videoFenster->isFullScreen();
        const QRect g = maximised ? m_videoFenster->normalGeometry() : m_videoFenster->geometry();
        m_config.schreibeFensterKoordinaten(TWindowSettings{g.top(), g.left(), g.height(), g.width()});
        m_videoFenster->close();
        delete m_videoFenster.data();
    }
    // Light and door requests still on their way are cut short: a camera that does not answer must
    // not hold the end of the program.
    doorRequests().shutdown();
    // Whatever runs is stopped, whatever the relay setting says by now: it may have been switched
    // while the program ran.
    stopGatewayLink();
    m_link->deactivate();
    if (m_listener) {
        m_listener->stop();
        m_listener.reset();
    }
    m_such = nullptr;
    // Messages the workers posted before they ended are delivered now; with isDestroying set their
    // handlers only free the payloads.
    QCoreApplication::sendPostedEvents(this, 0);
    QCoreApplication::processEvents();

    closeSurveillanceWindow();
    // What followers of the calls make of them (the history) is told before the event loop ends.
    callEvents().flush();
    m_callAlerts.reset();
    TaskBarRemoveIcon();
    delete m_standIn.data();
    hide();
    qCInfo(lcShell) << "shut down";
    emit closed();
}

bool Tcopyright::event(QEvent* e) {
    if (AppEvent* ae = AppEvent::from(e)) {
        handleAppMessage(*ae);
        return true;
    }
    return QWidget::event(e);
}

void Tcopyright::handleAppMessage(AppEvent& e) {
    // During shutdown nothing runs any more; the payload goes with the event.
    if (isDestroying) return;
    const AppMessage m = e.message();
    switch (m) {
        case AppMessage::WMTASKBAREVENT:
            WMTASKBAREVENT(e.param());
            return;
        case AppMessage::WMENDPROGRAM:
            Beenden1Click();
            return;
        default:
            break;
    }
    auto h = m_parts.handlers.find(m);
    if (h != m_parts.handlers.end() && h->second) h->second(*this, e);
    if (isDestroying) return;
    switch (m) {
        case AppMessage::WMUPDATEEVENT:
        case AppMessage::WMTELUPDATEEVENT:
            forwardToKonfigForm(m, 0);
            break;
        case AppMessage::WMMOXAEVENT:
            if (!m_config.useServer()) forwardToKonfigForm(m, 0);
            break;
        case AppMessage::WMTCPUPDATEEVENT:
            forwardToKonfigForm(m, e.param());
            break;
        default:
            break;
    }
}

void Tcopyright::forwardToKonfigForm(AppMessage m, int param) {
    // A bare notification: the dialog looks at the tables itself. Payloads never travel on.
    if (!konfigForm || !konfigForm->isVisible() || isDestroying) return;
    postAppMessage(QPointer<QObject>(konfigForm.data()), m, param);
}

void Tcopyright::showNoticeWindow() {
    TForm1 notices(this);
    notices.exec();
}

void Tcopyright::showHelpWindow() {
    THelpWindow help(this);
    help.exec();
}

void Tcopyright::keyPressEvent(QKeyEvent* e) {
    // Escape closes the panel like its close box (hidden; the program goes on in the tray).
    if (e->key() == Qt::Key_Escape && !e->modifiers()) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool Tcopyright::askAdminPassword() {
    TadminPassForm pass;
    pass.station = msg(txt::ConfigurationSuffix);
    pass.video = false;
    if (pass.exec() != QDialog::Accepted) return false;
    if (m_config.authenticate(pass.password)) return true;
    prompts().critical(nullptr, applicationTitle(), msg(txt::WrongPassword));
    return false;
}

}  // namespace portvue
