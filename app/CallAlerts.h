#pragma once
// What tells the user about door calls beside the door window, wired together: the chime, the call
// history with its "Calls…" window, the count of missed calls in the tray, a desktop notification
// for each missed call (its "Show" opens the history at that call), and "Do not disturb" in the tray
// menu. Each of them follows the call events hub; none of them is part of the door call itself.
//
// Created by the main window when it starts (AppParts::callAlerts) and freed after the last call
// events of the shutdown were delivered.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "calls/CallSettings.h"
#include "callswindow/CallsForm.h"

class QAction;
class QActionGroup;
class QMenu;
class QTimer;

namespace portvue {

class CallHistory;
class CallHistoryRecorder;
class DesktopNotifications;
class SoundPlayer;
class TCallsForm;
class TChime;
class TVideoConfig;
struct CallEvent;

class CallAlerts : public QObject {
    Q_OBJECT
  public:
    // What tests replace: the sound player (default: libcanberra), the session bus for notifications
    // and the screen saver, and whether the screen is locked now.
    struct Parts {
        std::function<std::unique_ptr<SoundPlayer>()> player;
        QDBusConnection bus = QDBusConnection::sessionBus();
        std::function<bool()> screenLocked;
    };
    static Parts defaultParts();

    CallAlerts(TVideoConfig& config, Parts parts, QObject* parent = nullptr);
    ~CallAlerts() override;

    // Adds "Calls…" to the tray menu after `callsAfter` and the "Do not disturb" menu after
    // `dndAfter`.
    void installInMenu(QMenu* menu, QAction* callsAfter, QAction* dndAfter);
    void retranslate();

    // Missed calls not yet seen in the history.
    int missedCalls() const;
    DoNotDisturb doNotDisturb() const;
    void setDoNotDisturb(const DoNotDisturb& d);

    // Opens the "Calls" window (or brings it forward), at call `row` when given; the missed calls
    // count as seen from then on.
    void openCalls(qint64 row = 0);
    TCallsForm* callsForm() const { return m_callsForm.data(); }

    // Deletes calls older than the recordings' retention time (nothing when it is 0).
    void applyRetention();

    CallSettings& settings() { return m_settings; }
    CallHistory& history() { return *m_history; }
    TChime& chime() { return *m_chime; }
    DesktopNotifications& notifications() { return *m_notifications; }
    QAction* callsAction() const { return m_callsAction; }
    QMenu* doNotDisturbMenu() const { return m_dndMenu; }
    QAction* dndOffAction() const { return m_dndOff; }
    QAction* dndForeverAction() const { return m_dndForever; }
    QAction* dndHourAction() const { return m_dndHour; }
    QAction* dndTomorrowAction() const { return m_dndTomorrow; }

    // Opens a recording in the player (set by the main window).
    std::function<void(const QString& recording)> playRecording;

  signals:
    // The missed-call count or "Do not disturb" changed: the tray says it anew.
    void stateChanged();

  private slots:
    void screenSaverActive(bool active);

  private:
    void callMissed(qint64 row, const CallEvent& ended);
    void historyChanged();
    bool notAround() const;
    void showDoNotDisturb();
    void watchScreenLock();

    TVideoConfig& m_config;
    Parts m_parts;
    CallSettings m_settings;
    std::unique_ptr<SoundPlayer> m_player;
    std::unique_ptr<TChime> m_chime;
    std::unique_ptr<CallHistory> m_history;
    std::unique_ptr<CallHistoryRecorder> m_recorder;
    std::unique_ptr<DesktopNotifications> m_notifications;
    QPointer<TCallsForm> m_callsForm;
    QAction* m_callsAction = nullptr;
    QMenu* m_dndMenu = nullptr;
    QActionGroup* m_dndGroup = nullptr;
    QAction* m_dndOff = nullptr;
    QAction* m_dndForever = nullptr;
    QAction* m_dndHour = nullptr;
    QAction* m_dndTomorrow = nullptr;
    QTimer* m_dndEnd = nullptr;
    QTimer* m_retention = nullptr;
    bool m_screenLocked = false;
};

}  // namespace portvue
