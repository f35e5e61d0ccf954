#include "app/AppParts.h"

#include <QCoreApplication>

#include "app/Autostart.h"
#include "app/CallAlerts.h"
#include "app/GatewayLink.h"
#include "app/SmartHomeLink.h"
#include "app/TaskbarStart.h"
#include "app/autoFrame.h"
#include "appmsg/AppPayloads.h"
#include "config/cfgUnit.h"
#include "configdialog/KonfigHost.h"
#include "configdialog/konfiguration.h"
#include "devices/DiscoveryHandlers.h"
#include "devices/moxaGWSuche.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"
#include "doorwindow/DoorWindowEvents.h"
#include "doorwindow/HauptProgramm.h"
#include "doorwindow/tuerVideo.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "player/videoPlayerForm.h"
#include "surveillance/ueberwachungUnit.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {
// The listener is stopped with its own stop(), which also cuts short a relay connection attempt in
// progress, so shutdown never waits for a relay server that does not answer.
class ListenerWorker : public AppWorker {
  public:
    ListenerWorker(Tcopyright& window, int startDelayMs)
        : m_thread(std::make_unique<suchThread>(QPointer<QObject>(&window), configRelaySettings(),
                                                listenerOptions(startDelayMs))) {
        window.setListenerThread(m_thread.get());
        // A port held by another program means no door calls: the tray says so (queued: the signal
        // comes from the listener thread).
        QObject::connect(m_thread.get(), &suchThread::portProblemChanged, &window,
                         &Tcopyright::listenerPortProblem, Qt::QueuedConnection);
        // Discovery answers become configure work whose server objects come back as WMUPDATEEVENT.
        installDeviceDiscovery(*m_thread, QPointer<QObject>(&window));
    }
    ~ListenerWorker() override { ListenerWorker::stop(); }
    void start() override { m_thread->start(); }
    void stop() override {
        if (!m_thread) return;
        m_thread->stop();
        m_thread->wait();
    }

  private:
    static ListenerOptions listenerOptions(int startDelayMs) {
        ListenerOptions o;
        o.startupDelayMs = startDelayMs;
        return o;
    }
    std::unique_ptr<suchThread> m_thread;
};

// The serial gateway receiver (port 4001 in the program): bound at start, released at stop.
class GatewayReceiverWorker : public AppWorker {
  public:
    GatewayReceiverWorker(TGatewayLink& link, QString address, uint16_t port)
        : m_link(link), m_address(std::move(address)), m_port(port) {}
    ~GatewayReceiverWorker() override { GatewayReceiverWorker::stop(); }
    void start() override { m_link.activate(m_address, m_port); }
    void stop() override { m_link.deactivate(); }

  private:
    TGatewayLink& m_link;
    const QString m_address;
    const uint16_t m_port;
};

// The serial gateway search. While it runs, the main window reaches its gateways through it.
class GatewaySearchWorker : public AppWorker {
  public:
    GatewaySearchWorker(Tcopyright& window, std::unique_ptr<GatewayLibrary> library, int pauseMs)
        : m_window(&window),
          m_thread(std::make_unique<moxaThread>(QPointer<QObject>(&window), std::move(library), pauseMs)) {}
    ~GatewaySearchWorker() override { GatewaySearchWorker::stop(); }
    void start() override {
        if (m_window) m_window->setGatewaySearch(m_thread.get());
        m_thread->start();
    }
    void stop() override {
        if (!m_thread) return;
        if (m_window && m_window->gatewaySearch() == m_thread.get()) m_window->setGatewaySearch(nullptr);
        m_thread->stop();
        m_thread->wait();
    }

  private:
    QPointer<Tcopyright> m_window;
    std::unique_ptr<moxaThread> m_thread;
};
// What the configuration dialog needs of the main window.
class MainWindowKonfigHost : public KonfigHost {
  public:
    explicit MainWindowKonfigHost(Tcopyright& window) : m_window(&window), m_config(window.config()) {}
    TVideoConfig& config() override { return m_config; }
    suchThread* listener() override {
        return m_window && !m_window->isDestroying ? m_window->listenerThread() : nullptr;
    }
    void setUseServer(bool useServer) override {
        if (m_window) m_window->applyUseServer(useServer);
    }
    void installAutostart(QWidget* parent) override {
        TautoStartFrame question(false, parent);
        if (question.exec() != QDialog::Accepted) return;
        const QString error =
            applyAutostartChoice(question.choice(), m_config, AutostartLocations::standard(),
                                 QCoreApplication::applicationFilePath());
        if (!error.isEmpty()) prompts().critical(parent, msg(txt::StartVarnekAutomatically), error);
    }
    void endProgram() override {
        if (m_window) postAppMessage(QPointer<QObject>(m_window.data()), AppMessage::WMENDPROGRAM);
    }
    moxaThread* gatewaySearch() override {
        return m_window && !m_window->isDestroying ? m_window->gatewaySearch() : nullptr;
    }
    void sendeString(const QByteArray& telegram, const QString& destination) override {
        if (m_window && !m_window->isDestroying) m_window->sendeString(telegram, destination);
    }
    QWidget* surveillanceWindow() override { return m_window ? m_window->surveillanceWindow() : nullptr; }
    void setSurveillanceEnabled(bool on) override {
        if (m_window) m_window->setSurveillanceEnabled(on);
    }
    void setLanguage(TSprachenTyp language) override {
        if (m_window) m_window->applyLanguage(language);
    }
    void smartHomeChanged() override {
        if (m_window && m_window->smartHome()) m_window->smartHome()->settingsChanged();
    }

  private:
    QPointer<Tcopyright> m_window;
    TVideoConfig& m_config;
};

// The dialog with the host it talks through; the host is made before the dialog and goes after it.
struct KonfigHostHolder {
    explicit KonfigHostHolder(Tcopyright& window) : m_mainHost(window) {}
    MainWindowKonfigHost m_mainHost;
};
class MainKonfigForm : private KonfigHostHolder, public TkonfigForm {
  public:
    MainKonfigForm(Tcopyright& window, const KonfigTimings& timings)
        : KonfigHostHolder(window), TkonfigForm(m_mainHost, timings) {}
};
}  // namespace

WorkerFactory gatewayReceiverPart(const QString& address, uint16_t port) {
    return [address, port](Tcopyright& window) -> std::unique_ptr<AppWorker> {
        return std::make_unique<GatewayReceiverWorker>(window.gatewayLink(), address, port);
    };
}

WorkerFactory gatewaySearchPart(std::function<std::unique_ptr<GatewayLibrary>()> makeLibrary, int pauseMs) {
    return [makeLibrary = std::move(makeLibrary), pauseMs](Tcopyright& window) -> std::unique_ptr<AppWorker> {
        return std::make_unique<GatewaySearchWorker>(window, makeLibrary ? makeLibrary() : nullptr, pauseMs);
    };
}

AppTimings AppTimings::fromEnvironment() {
    AppTimings t;
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("PORTVUE_LISTENER_DELAY_MS", &ok);
    if (ok && delay >= 0) t.listenerStartDelayMs = delay;
    const int pause = qEnvironmentVariableIntValue("PORTVUE_AFTER_WRITE_PAUSE_MS", &ok);
    if (ok && pause >= 0) t.konfig.afterWriteWaitMs = pause;
    return t;
}

AppParts defaultAppParts(const AppTimings& timings) {
    AppParts parts;
    // The listener: created with the main window as the destination of its messages, started at once;
    // stopping it makes its thread release the sockets and the relay reader itself.
    parts.listener = [delay =
                          timings.listenerStartDelayMs](Tcopyright& window) -> std::unique_ptr<AppWorker> {
        return std::make_unique<ListenerWorker>(window, delay);
    };
    // The main door video window, created hidden and reused for every call.
    parts.doorWindow = [](Tcopyright& window) -> QWidget* { return new TVideobild(window.config()); };
    parts.gatewayLink.push_back(gatewayReceiverPart());
    parts.gatewayLink.push_back(gatewaySearchPart());
    parts.smartHome = [](Tcopyright& window) -> std::unique_ptr<AppWorker> {
        return std::make_unique<TSmartHomeLink>(window);
    };
    parts.showVideo = [](Tcopyright& window) { window.zeigeVideoAuswahl(); };
    parts.callAlerts = [](Tcopyright& window) {
        return std::make_unique<CallAlerts>(window.config(), CallAlerts::defaultParts());
    };
    parts.konfigDialog = [konfig = timings.konfig](Tcopyright& window) -> std::unique_ptr<QDialog> {
        return std::make_unique<MainKonfigForm>(window, konfig);
    };
    parts.handlers[AppMessage::WMTELUPDATEEVENT] = [](Tcopyright& w, AppEvent& e) {
        w.WMTELUPDATEEVENT(e.takePayload<telefonObjekt>());
    };
    parts.handlers[AppMessage::WMSTATECHANGEDEVENT] = [](Tcopyright& w, AppEvent& e) {
        w.WMSTATECHANGEDEVENT(e.takePayload<stateChangeObjekt>());
    };
    parts.handlers[AppMessage::WMUPDATEEVENT] = [](Tcopyright& w, AppEvent& e) {
        w.WMUPDATEEVENT(e.takePayload<serverObjekt>());
    };
    parts.handlers[AppMessage::WMSECVIDEOCLOSE] = [](Tcopyright& w, AppEvent& e) {
        if (auto ref = e.takePayload<TVideobildRef>()) w.WMSECVIDEOCLOSE(ref->window.data());
    };
    // The recording player, on the picture folder as it is configured when the window opens.
    parts.playerWindow = [](Tcopyright& window) -> std::unique_ptr<QDialog> {
        auto form = std::make_unique<player::TplayerForm>(window.config().firstPictpath());
        // Without a picture folder the window offers to choose one; the choice is the program's.
        TVideoConfig* config = &window.config();
        QObject::connect(form.get(), &player::TplayerForm::pictureRootChosen,
                         [config](const QString& folder) { config->schreibeFirstPictPath(folder); });
        return form;
    };
    // The surveillance window: it tells the main window when door video shown in it ends, answers
    // the configuration dialog, takes dropped devices from the listener's table (copied under its
    // lock), and its door frame opens doors through the main window's intercom link.
    parts.surveillanceWindow = [](Tcopyright& window) -> QWidget* {
        auto* s = new TueberwachungForm(window.config());
        Tcopyright* w = &window;
        s->resetActIp = [w] { w->resetActIP(); };
        s->konfigForm = [w]() -> QWidget* { return w->konfigForm.data(); };
        s->discoveredDevice = [w](const QString& key) -> std::optional<serverObjekt> {
            suchThread* such = w->listenerThread();
            if (!such) return std::nullopt;
            std::lock_guard lock(such->kritischerAbschnitt);
            if (const auto* device = dynamic_cast<const serverObjekt*>(such->servers.value(key)))
                return *device;
            return std::nullopt;
        };
        s->mainVideoFrame1->sendFunction = [w](const QByteArray& t, const QString& d, TActionReport r) {
            w->sendeString(t, d, std::move(r));
        };
        s->mainVideoFrame1->sendFunctionBaudisch = [w](const QString& c, const QString& d, TActionReport r) {
            w->sendeStringBaudisch(c, d, std::move(r));
        };
        return s;
    };
    return parts;
}

}  // namespace portvue
