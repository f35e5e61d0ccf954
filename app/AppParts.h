#pragma once
// The one place where the parts of the program that run beside the main window plug in: the door
// video window, the worker threads (listener, serial gateway link and gateway search), the
// surveillance window, the configuration dialog, the player, "Show video" and the handlers of the
// application messages. Tcopyright creates them at start in a fixed order and takes them down again
// in a fixed order (see TaskbarStart.h). defaultAppParts() lists what this build contains; a new part
// registers itself there and nowhere else.

#include <QDialog>
#include <QThread>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "appmsg/AppEvent.h"
#include "configdialog/konfiguration.h"
#include "devices/GatewayLibrary.h"
#include "devices/moxaGWSuche.h"
#include "net/NetPorts.h"

namespace portvue {

class Tcopyright;

// A worker that runs for the whole program: started at creation, stopped at shutdown.
class AppWorker {
  public:
    virtual ~AppWorker() = default;
    virtual void start() = 0;
    // Ends the worker and returns only when it has ended (terminate, then wait).
    virtual void stop() = 0;
    // The configuration dialog has closed: settings the worker reads may have changed.
    virtual void settingsChanged() {}
};

// The usual case: one QThread whose run() watches isInterruptionRequested().
class ThreadWorker : public AppWorker {
  public:
    explicit ThreadWorker(std::unique_ptr<QThread> thread) : m_thread(std::move(thread)) {}
    ~ThreadWorker() override { ThreadWorker::stop(); }
    void start() override { m_thread->start(); }
    void stop() override {
        if (!m_thread) return;
        m_thread->requestInterruption();
        m_thread->quit();
        m_thread->wait();
    }
    QThread* thread() const { return m_thread.get(); }

  private:
    std::unique_ptr<QThread> m_thread;
};

using WorkerFactory = std::function<std::unique_ptr<AppWorker>(Tcopyright&)>;
using WindowFactory = std::function<QWidget*(Tcopyright&)>;  // the main window takes ownership
using DialogFactory = std::function<std::unique_ptr<QDialog>(Tcopyright&)>;
using MessageHandler = std::function<void(Tcopyright&, AppEvent&)>;
class CallAlerts;
using CallAlertsFactory = std::function<std::unique_ptr<CallAlerts>(Tcopyright&)>;

struct AppParts {
    // The main door video window, created hidden once at start and reused for every call.
    WindowFactory doorWindow;
    // The listener thread. Started after the door window, stopped after the gateway link.
    WorkerFactory listener;
    // Serial gateway receiver and gateway search thread; only without the relay server, started and
    // stopped in this order, at start and shutdown and whenever "Use server" changes. Stopped first.
    std::vector<WorkerFactory> gatewayLink;
    // The smart-home bridge (MQTT): started after the gateway link, told when the configuration dialog
    // closes, stopped first at shutdown. It stays idle until it is switched on in its settings.
    WorkerFactory smartHome;
    // The surveillance window, created when surveillance is switched on (at start or later) and
    // closed when it is switched off or the program ends. The window gets the property "mayClose"
    // (true) just before it is closed; until then its close box must not close it.
    WindowFactory surveillanceWindow;
    // The configuration dialog. It may expose the language chosen in it as the property "lng" (int).
    DialogFactory konfigDialog;
    // The recording player window, shown modally from the tray.
    DialogFactory playerWindow;
    // The chime, the call history, missed calls and "Do not disturb" (CallAlerts.h); created at start,
    // freed at the end of the shutdown.
    CallAlertsFactory callAlerts;
    // "Show video" from the tray.
    std::function<void(Tcopyright&)> showVideo;
    // Whether the desktop has a notification area (asked at start and every few seconds); without
    // one a small window offers the tray menu. Unset: QSystemTrayIcon::isSystemTrayAvailable().
    std::function<bool()> trayAvailable;
    // Handlers of the application messages that carry work (door calls, device tables, ...). A
    // handler takes the payload it owns from the event; whatever it leaves is freed with the event.
    std::map<AppMessage, MessageHandler> handlers;
};

// Waits of the program that tests and scripted runs shorten. The defaults are the program's own.
struct AppTimings {
    // From the program's start until the listener binds its ports and sends its first queries.
    int listenerStartDelayMs = 5000;
    // The configuration dialog's device work (reboot countdown, pause after writing a device, ...).
    KonfigTimings konfig;

    // The defaults, changed by PORTVUE_LISTENER_DELAY_MS and PORTVUE_AFTER_WRITE_PAUSE_MS where they
    // are set (milliseconds; for tests that start the built program).
    static AppTimings fromEnvironment();
};

// The parts this build of the program consists of.
AppParts defaultAppParts(const AppTimings& timings = {});

// The two parts of the gateway link as defaultAppParts() has them, with their endpoints: the receiver
// of gateway telegrams, and the gateway search with its library (tests hand in the simulator's).
WorkerFactory gatewayReceiverPart(const QString& address = QString::fromLatin1(net::kAnyAddress),
                                  uint16_t port = net::kPortGatewayTelegram);
WorkerFactory gatewaySearchPart(
    std::function<std::unique_ptr<GatewayLibrary>()> makeLibrary = &createGatewayLibrary,
    int pauseMs = moxaThread::kSearchPauseMs);

}  // namespace portvue
