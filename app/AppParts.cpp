#include "app/AppParts.h"

#include "app/GatewayLink.h"
#include "app/TaskbarStart.h"
#include "appmsg/AppPayloads.h"
#include "config/cfgUnit.h"
#include "devices/DiscoveryHandlers.h"
#include "devices/moxaGWSuche.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"
#include "doorwindow/DoorWindowEvents.h"
#include "doorwindow/HauptProgramm.h"

namespace portvue {

namespace {
// The listener is stopped with its own stop(), which also cuts short a relay connection attempt in
// progress, so shutdown never waits for a relay server that does not answer.
class ListenerWorker : public AppWorker {
  public:
    explicit ListenerWorker(Tcopyright& window)
        : m_thread(std::make_unique<suchThread>(QPointer<QObject>(&window))) {
        window.setListenerThread(m_thread.get());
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
    std::unique_ptr<suchThread> m_thread;
};

// The serial gateway receiver on port 4001: bound at start, released at shutdown.
class GatewayReceiverWorker : public AppWorker {
  public:
    explicit GatewayReceiverWorker(TGatewayLink& link) : m_link(link) {}
    ~GatewayReceiverWorker() override { GatewayReceiverWorker::stop(); }
    void start() override { m_link.activate(); }
    void stop() override { m_link.deactivate(); }

  private:
    TGatewayLink& m_link;
};

// The serial gateway search. Its snapshot is what the main window offers as the known gateways.
class GatewaySearchWorker : public AppWorker {
  public:
    explicit GatewaySearchWorker(Tcopyright& window)
        : m_thread(std::make_shared<moxaThread>(QPointer<QObject>(&window), createGatewayLibrary())) {
        std::weak_ptr<moxaThread> weak = m_thread;
        window.gatewayList = [weak] {
            QList<QPair<QString, QString>> out;
            if (auto t = weak.lock())
                for (const TGatewayObject& g : t->gateways()) out.append({g.IPAddress(), g.name()});
            return out;
        };
    }
    ~GatewaySearchWorker() override { GatewaySearchWorker::stop(); }
    void start() override { m_thread->start(); }
    void stop() override {
        if (!m_thread) return;
        m_thread->stop();
        m_thread->wait();
    }

  private:
    std::shared_ptr<moxaThread> m_thread;
};
}  // namespace

AppParts defaultAppParts() {
    AppParts parts;
    // The listener: created with the main window as the destination of its messages, started at once;
    // stopping it makes its thread release the sockets and the relay reader itself.
    parts.listener = [](Tcopyright& window) -> std::unique_ptr<AppWorker> {
        return std::make_unique<ListenerWorker>(window);
    };
    // The main door video window, created hidden and reused for every call.
    parts.doorWindow = [](Tcopyright& window) -> QWidget* { return new TVideobild(window.config()); };
    parts.gatewayLink.push_back([](Tcopyright& window) -> std::unique_ptr<AppWorker> {
        return std::make_unique<GatewaySearchWorker>(window);
    });
    parts.gatewayLink.push_back([](Tcopyright& window) -> std::unique_ptr<AppWorker> {
        return std::make_unique<GatewayReceiverWorker>(window.gatewayLink());
    });
    parts.showVideo = [](Tcopyright& window) { window.zeigeVideoAuswahl(); };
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
    // The surveillance window, the configuration dialog and the player register here as they join
    // the program.
    return parts;
}

}  // namespace portvue
