#pragma once
// Tcopyright: the hidden main window. It lives for the whole run, owns the tray icon and its menu,
// receives every application message, doubles as the splash / about panel, and creates and takes down
// the parts of the program (AppParts) in a fixed order:
//
//   created:  tray icon, captions -> door video window (placed on the desktop) -> listener thread ->
//             serial gateway link and gateway search (without relay server) -> surveillance window
//   closing:  door video window position saved, window closed -> light and door requests still on
//             their way cut short -> gateway link stopped (whatever runs,
//             whatever the relay setting says by then) -> listener stopped -> queued messages
//             delivered once (their payloads are freed, nothing else runs) -> surveillance window
//             position saved, window closed -> tray icon removed
//
// The configuration dialog switches parts at run time through the same steps: the gateway link with
// "Use server" (applyUseServer), the surveillance window with surveillance (setSurveillanceEnabled).
//
// Every way out (tray "Close", WMENDPROGRAM, SIGTERM/SIGINT/SIGHUP, the session manager's quit
// request) goes through Beenden1Click, so windows are saved and recordings finished the same way.

#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/AdditionalDoorWindows.h"
#include "app/AppParts.h"
#include "app/DoorCallDecision.h"
#include "app/TrayStandIn.h"
#include "app/TrayStatus.h"
#include "app/analogPulse.h"
#include "appmsg/AppEvent.h"
#include "config/cfgTypes.h"
#include "devices/moxaGWSuche.h"
#include "doorwindow/DoorFeedback.h"
#include "ui/AppTitle.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;

namespace portvue {

class TVideoConfig;
class TVideobild;
class TGatewayLink;
class CallAlerts;
class suchThread;
class moxaThread;
class telefonObjekt;
class stateChangeObjekt;
class serverObjekt;
struct GatewayTelegram;

// Moves a stored window rectangle back onto a desktop of the given size: a left edge more than
// 10 pixels beyond the right border goes to width - 50, a negative one to 0; the top edge likewise.
TWindowSettings correctWindowPlacement(TWindowSettings w, QSize desktop);

class Tcopyright : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSplashMs = 5000;
    static constexpr int kTrayProbeMs = 3000;

    Tcopyright(TVideoConfig& config, AppParts parts, QWidget* parent = nullptr);
    ~Tcopyright() override;

    // Creation of the window's parts, in order (tray icon, captions, door window, workers,
    // surveillance window). Called once, right after construction.
    void FormCreate();

    // ---- state other parts read ----
    bool showVideoRefused = false;   // "Show video" refused until the next camera announcement
    bool mayClose = false;           // the next close request really ends the program
    bool started = false;            // the panel has been shown at least once
    bool isDestroying = false;       // shutdown has begun: message handlers only free their payloads
    bool menuDialogShowing = false;  // a modal dialog opened from the menu is showing
    QString actIP;                   // address whose door video is showing; empty when none

    // The configuration dialog while it exists; visible notifications are forwarded to it.
    QPointer<QWidget> konfigForm;

    TVideoConfig& config() const { return m_config; }
    QWidget* videoFenster() const { return m_videoFenster; }
    QWidget* surveillanceWindow() const { return m_surveillance; }
    bool paused() const;

    // ---- tray ----
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu* trayMenu() const { return m_trayMenu; }
    QAction* Info1 = nullptr;
    QAction* Pause1 = nullptr;
    QAction* VideoPlayer1 = nullptr;
    QAction* Videoanzeigen1 = nullptr;
    QAction* Konfiguration1 = nullptr;
    QAction* Beenden1 = nullptr;
    QString trayIconName() const { return m_trayIconName; }
    QTimer* splashTimer() const { return m_splashTimer; }

    // Captions of the tray menu in the current language.
    void cfgSprache();
    void TaskBarAddIcon();
    void TaskBarChangeIcon(bool paused);
    void TaskBarRemoveIcon();
    void HidePopupMenu();

    // What the tray icon and its tooltip show now; the window standing in for a missing tray.
    TrayStatus trayStatus() const;
    TTrayStandIn* trayStandIn() const { return m_standIn.data(); }
    // A call that rang while door calls were suspended.
    void noteMissedRing();
    // A door was opened from outside (the smart home): the tray says so and keeps it in its tooltip.
    void noteRemoteOpening(const QString& text);
    // The smart-home bridge while it runs.
    AppWorker* smartHome() const { return m_smartHome.get(); }
    // Brings the tray icon, its tooltip and the stand-in window up to date.
    void updateTrayState();

    // The chime, the call history, missed calls and "Do not disturb", while the program runs.
    CallAlerts* callAlerts() const { return m_callAlerts.get(); }
    // Opens a recording in the player (one player at a time: an open one shows it instead).
    void showRecording(const QString& file);

    // The panel's side pictures: red/yellow while it serves as splash, green when opened with "Info".
    QLabel* rotGelbImg() const { return m_rotGelb; }
    QLabel* gruenImg() const { return m_gruen; }
    QLabel* Panel1() const { return m_panel1; }

    // Places a window from the stored door window rectangle, corrected to be reachable on the
    // current desktop, and stores the corrected rectangle back.
    void placeDoorWindow(QWidget* window);

  public slots:
    void Info1Click();
    // The program was started again: what is open comes forward (a dialog that waits for an answer,
    // the window standing in for a missing tray), otherwise the about panel opens.
    void anotherStart();
    void Pause1Click();
    void VideoPlayer1Click();
    void Videoanzeigen1Click();
    void Konfiguration1Click();
    void Beenden1Click();
    // The session manager asks the program to end: agree, then shut down in order.
    void sessionQuitRequested();
    void splashTimerTimer();
    // The tray's "Close": asks first, then ends the program (Beenden1Click).
    void Beenden1MenuClick();
    // The listener could not open UDP port `port` (0: its ports are open again); `holder` names the
    // program holding it where that could be seen.
    void listenerPortProblem(int port, const QString& holder);
    // Looks whether the desktop has a notification area and shows or hides the stand-in window.
    void checkTrayAvailable();
    // Mouse messages of the tray icon (WMTASKBAREVENT); `reason` is a QSystemTrayIcon::ActivationReason.
    void WMTASKBAREVENT(int reason);
    void resetActIP() { actIP.clear(); }

  public:
    // ---- door calls (DoorCalls.cpp) ----
    // The main door video window, when it is one.
    TVideobild* doorWindow() const;
    // The listener whose device table "Show video" and the gateway calls read; set by the listener
    // part when it creates the thread.
    void setListenerThread(suchThread* t) { m_such = t; }
    suchThread* listenerThread() const { return m_such; }
    TGatewayLink& gatewayLink() const { return *m_link; }

    // ---- parts switched at run time (the configuration dialog) ----
    // "Use server" changed: stores the setting, lets the listener set up the sockets of the new mode,
    // and stops the serial gateway receiver and search (relay server) or starts them (direct mode).
    void applyUseServer(bool useServer);
    // Another language chosen: stores it and makes it the program's, with the toolkit's own texts;
    // every open window speaks it at once.
    void applyLanguage(TSprachenTyp language);
    // The serial gateway receiver and the gateway search: started unless they run; stopped (the port
    // released, the search thread ended and waited for) if they run.
    void startGatewayLink();
    void stopGatewayLink();
    bool gatewayLinkRunning() const { return !m_gatewayLink.empty(); }
    // The gateway search registers its thread while it runs (nullptr when it ends).
    void setGatewaySearch(moxaThread* search) { m_gatewaySearch = search; }
    moxaThread* gatewaySearch() const { return m_gatewaySearch; }
    // Runs `use` on the gateways the search found, under the search thread's lock, and returns true;
    // false, without running it, when no gateway search runs. `use` may rename and re-address the
    // gateways (TGatewayObject's setters) and may take the listener's lock inside it (gateway lock
    // first, listener lock second); it must not show a window.
    bool withGateways(const std::function<void(TGatewayList&)>& use) const;

    // Surveillance switched on or off: creates and shows the surveillance window, or stores its
    // position and closes it. Nothing happens when it already is as asked, or during shutdown.
    void setSurveillanceEnabled(bool on);

    void playVideo(const TSingleConfig& r);
    void playVideoEnd();
    void zeigeVideobild(const TSingleConfig* cfg);
    // 'Show video': the one discovered device, a choice among several, or the offer to configure.
    void zeigeVideoAuswahl();
    // Asks for this program's administrator password; false (after the "Wrong Password" box when the
    // answer was wrong) unless the right one was entered.
    bool askAdminPassword();
    void entferneVideoVonListe(TVideobild* window);
    void zeigeMoxaVideo(const QString& gateway);
    // Tells the call events hub that the serial gateway at `gateway` rings for `number`.
    void announceGatewayRing(const QString& gateway, const QString& number);
    void sendeString(const QByteArray& telegram, const QString& destination, TActionReport report = {});
    void sendeStringBaudisch(const QString& command, const QString& destination, TActionReport report = {});

    void WMTELUPDATEEVENT(std::unique_ptr<telefonObjekt> t);
    void WMSTATECHANGEDEVENT(std::unique_ptr<stateChangeObjekt> s);
    void WMUPDATEEVENT(std::unique_ptr<serverObjekt> o);
    void WMSECVIDEOCLOSE(TVideobild* w);
    // A gateway telegram that passed the checks (the rest of the gateway receiver).
    void gatewayTelegram(const GatewayTelegram& t, const QString& sender);

    // Main display free for address a: the door window hidden, the surveillance door frame not
    // showing, and no additional window of a.
    bool mainDisplayFree(const QString& a) const;
    TVideobild* additionalWindow(const QString& a) const;
    int additionalWindowCount() const { return m_additional.count(); }
    QList<TVideobild*> additionalWindows() const;
    TVideobild* openAdditionalWindow(const QString& a, const TSingleConfig& r, bool closeOnBlack = false);
    void closeAdditionalWindow(const QString& a);

    QStringList ipListe;          // waiting gateway calls
    bool vorschauActive = false;  // a call is signalled on an open on-demand window
    TAnalogDecoder analogObjektListe;

  signals:
    // Emitted at the end of the ordered shutdown; the program start ends the message loop on it.
    void closed();

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void buildPanel();
    void handleAppMessage(AppEvent& e);
    void forwardToKonfigForm(AppMessage m, int param);
    void FormClose();
    void closeSurveillanceWindow();
    void showNoticeWindow();
    void showHelpWindow();
    // A short message from the tray (or, without one, the stand-in window coming forward).
    void trayNotice(const QString& text, bool warning);

    TVideoConfig& m_config;
    AppParts m_parts;
    QSystemTrayIcon* m_tray = nullptr;
    TrayIconKind m_trayIconKind = TrayIconKind::Normal;
    int m_missedRings = 0;
    int m_trayBadge = 0;
    std::unique_ptr<CallAlerts> m_callAlerts;
    int m_blockedPort = 0;
    QString m_portHolder;
    QTimer* m_trayProbe = nullptr;
    bool m_trayAvailable = false;
    QPointer<TTrayStandIn> m_standIn;
    QMenu* m_trayMenu = nullptr;
    QString m_trayIconName;
    QTimer* m_splashTimer = nullptr;
    QLabel* m_panel1 = nullptr;
    QLabel* m_rotGelb = nullptr;
    QLabel* m_gruen = nullptr;
    QLabel* m_links = nullptr;
    QPointer<QWidget> m_videoFenster;
    QPointer<QWidget> m_surveillance;
    QPointer<QDialog> m_player;
    void bringToFront(QWidget* w);
    TVideobild* newDoorWindow();
    // What the door views show now, for the dispatch's decisions about a call of `address`.
    DoorCallSnapshot doorCallSnapshot(const QString& address) const;
    // Carries out the dispatch's decision for a call of `address` with the record `r`.
    struct DoorCallContext {
        QString address;
        const TSingleConfig* record = nullptr;  // the call's record, as the views get it
        TSingleConfig* stored = nullptr;        // the configured record (StoreVideoOnly)
        bool videoOnly = false;
        QString station, number;  // what rang, as the call events hub is told
    };
    void applyDoorCall(const DoorCallActions& actions, const DoorCallContext& call);

    std::unique_ptr<AppWorker> m_listener;
    suchThread* m_such = nullptr;
    TGatewayLink* m_link = nullptr;
    // Additional and on-demand windows by station, gateway or camera address, in creation order.
    TAdditionalDoorWindows m_additional;
    std::vector<std::unique_ptr<AppWorker>> m_gatewayLink;
    std::unique_ptr<AppWorker> m_smartHome;
    QString m_remoteOpening;
    moxaThread* m_gatewaySearch = nullptr;
    bool m_created = false;
};

// The program version as shown in the caption.
QString getProgramVersion();
// Display form of a version text: four parts "a.b.c.d" show as "a.b.d" (the third part counts builds
// of one release), shorter versions as they are, nothing as "-".
QString formatProgramVersion(const QString& version);

// The application title.
}  // namespace portvue
