#pragma once
// TkonfigForm: the configuration dialog. A shell of five tab slots ("Common setup", "Videoserver
// setup", "Gateways", "IP door intercoms", "Surveillance"), a banner, and OK / Cancel / "Save
// configuration". The pages are classes of their own (KonfigPage.h); the shell
//  - shows them in the current language and lets them load when the dialog is shown,
//  - rebuilds the device lists from the listener when the main window forwards a discovery event
//    (at most once per 5 s), and forwards the other notifications,
//  - saves: the settings stored whatever page is shown, then the page shown if it saves on its own,
//    else the common settings and the adoption of the selected video server,
//  - keeps the dialog open after a refused save on OK (FErrorFlag),
//  - runs long device operations through a run guard, so that a second click does nothing, and
//    closing the dialog or quitting the program while one runs cancels it at the step in progress
//    (the request in flight is ended, nothing further is sent, a video block is released, no record
//    is half stored) and then closes.
//
// One instance at a time: the main window keeps a pointer and brings an open dialog to the front.

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <memory>
#include <vector>

#include "configdialog/DeviceCommand.h"
#include "configdialog/DeviceList.h"
#include "configdialog/KonfigHost.h"
#include "configdialog/KonfigPage.h"
#include "configdialog/PairingSearch.h"
#include "l10n/Language.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace portvue {

class TCommonPage;
class TVideoServerPage;

// Set after a configuration was written or deleted: the next selection in a device list reloads the
// device even if the same entry is selected again, and clears the flag.
inline std::atomic<bool> forceReselect{false};

// Timings of the dialog's device work. The defaults are those of the real devices; tests shorten them.
struct KonfigTimings {
    DeviceCommandTimings command;
    int rebootTickMs = 990;       // countdown step of the reboot window
    int afterWriteWaitMs = 4000;  // pause after writing a device, before the dialog goes on
    PairingTimings pairing;       // the gateway page's "Assign videoserver"
};

class KonfigRun;

class TkonfigForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int lng READ language)
  public:
    explicit TkonfigForm(KonfigHost& host, KonfigTimings timings = {}, QWidget* parent = nullptr);
    ~TkonfigForm() override;

    KonfigHost& host() const { return m_host; }
    TVideoConfig& config() const;
    const KonfigTimings& timings() const { return m_timings; }

    // ---- state the pages share ----
    bool FErrorFlag = false;
    bool hasIPCam = false;
    // A setting of the gateway page changed since its gateway was selected; such settings are stored
    // even when no device request was needed.
    bool modified = false;
    // The language chosen in the language box (index of TSprachenTyp); the main window takes it over
    // when the dialog closes with OK.
    int lng = 0;
    int language() const { return lng; }
    TSprachenTyp mySprache() const { return m_sprache; }
    // A catalogue text in the language the dialog shows.
    QString text(int id) const;
    QString label(int id) const { return text(id) + QLatin1Char(':'); }

    // ---- operations ----
    void FormShow();
    void FormClose();
    void okButtonClick();
    void abbruchButtonClick();
    void uebernehmenBtnClick();
    // All captions in language L.
    void setSprache(TSprachenTyp language);
    // Rebuilds the device lists unless the last rebuild was 5 s ago or less.
    void WMUPDATEEVENT();
    // Rebuilds now (the throttle starts again from here).
    void rebuildDeviceLists();
    const DeviceSnapshot& devices() const { return m_devices; }
    bool serverPageVisible() const;

    // ---- long device operations ----
    // Starts one; nothing while another runs or the dialog is closing. While the run object lives the
    // buttons and pages are locked. Destroying it ends the run (and carries out a close asked for
    // meanwhile).
    std::unique_ptr<KonfigRun> beginDeviceRun();
    bool busy() const { return m_run != nullptr; }
    bool closing() const { return m_closeRequested; }
    // Waits `ms` while the window stays alive; false when the run was cancelled meanwhile.
    bool waitResponsive(int ms);
    // 4 x n rounds of 210 ms with the window kept alive; false when cancelled.
    bool nonBlockingSleep(int n);

    // ---- pages ----
    KonfigPage* page(KonfigTab tab) const;
    // Every page, in slot order.
    const std::vector<KonfigPage*>& pages() const { return m_pages; }
    // The page whose tab is shown, and showing one.
    KonfigPage* currentPage() const;
    void showPage(KonfigTab tab);
    bool tabShown(KonfigTab tab) const;
    TCommonPage* commonPage() const { return m_common; }
    TVideoServerPage* serverPage() const { return m_server; }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* abbruchButton() const { return m_cancel; }
    QPushButton* uebernehmenBtn() const { return m_save; }
    QLabel* bannerPanel() const { return m_banner; }

  public slots:
    void reject() override;
    void accept() override;

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    friend class KonfigRun;
    void addPage(KonfigPage* page);
    void fitOnScreen();
    void updateTabVisibility();
    void endRun();
    void varnekUebernehmen();
    // A language chosen in the language box and not yet in force: the dialog and the program take it.
    void applyLanguage();
    // OK: pages other than the one shown that hold edits not stored yet are stored, or left, as the
    // user answers; false keeps the dialog open.
    bool saveOtherPages();
    // Cancel: each page puts back what it changed at once.
    void discardPages();

    KonfigHost& m_host;
    KonfigTimings m_timings;
    TSprachenTyp m_sprache;
    std::vector<KonfigPage*> m_pages;  // in slot order
    // Each page sits in a scroll area, so that it stays usable on a small or strongly scaled screen.
    std::vector<QWidget*> m_holders;  // each page's scroll area, as m_pages
    QWidget* holder(const KonfigPage* page) const;
    // The page's index among the tabs; -1 while its tab is not shown.
    int tabIndex(const KonfigPage* page) const;
    void setTabShown(const KonfigPage* page, bool shown);
    TCommonPage* m_common = nullptr;
    TVideoServerPage* m_server = nullptr;
    QLabel* m_banner = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    RebuildThrottle m_throttle;
    DeviceSnapshot m_devices;
    bool m_shown = false;
    bool m_closed = false;
    KonfigRun* m_run = nullptr;
    bool m_closeRequested = false;
};

// One long device operation of the dialog. The operation asks cancelled() between its steps and
// connects what must be ended at once (a request in flight, a countdown) to cancelRequested().
class KonfigRun : public QObject {
    Q_OBJECT
  public:
    ~KonfigRun() override;
    bool cancelled() const { return m_cancelled; }
    void cancel();

  signals:
    void cancelRequested();

  private:
    friend class TkonfigForm;
    explicit KonfigRun(TkonfigForm& form) : m_form(form) {}
    TkonfigForm& m_form;
    bool m_cancelled = false;
};

}  // namespace portvue
