// portvue-discovery-probe: the program's discovery side alone, for end-to-end tests. It runs the
// listener with the device discovery plugged in, stores every posted server object the way the main
// window does, prints one line per object and a table summary, and ends after the given seconds or
// as soon as a line "quit" arrives on its standard input (the test has seen what it waited for).
//
//   portvue-discovery-probe SECONDS [RELAYHOST:PORT]
//
// With a relay server given, the listener works in relay mode: everything comes from that server.
//
// Broadcasts and multicast leave only through PORTVUE_NET_INTERFACES; run it inside a network
// namespace.

#include <unistd.h>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include "appmsg/AppEvent.h"
#include "config/cfgUnit.h"
#include "devices/DiscoveryHandlers.h"
#include "devices/ServerUpdate.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"

using namespace portvue;

namespace {
class MainWindowStandIn : public QObject {
  public:
    suchThread* listener = nullptr;
    bool event(QEvent* e) override {
        AppEvent* ae = AppEvent::from(e);
        if (!ae) return QObject::event(e);
        if (ae->message() != AppMessage::WMUPDATEEVENT || !listener) return true;
        std::unique_ptr<serverObjekt> o = ae->takePayload<serverObjekt>();
        if (!o) return true;
        o->verarbeiteBild();
        std::printf("SERVER %s type=%d name=%s pict=%d thumb=%dx%d\n", qPrintable(o->serverKey()),
                    int(o->FTyp), qPrintable(o->FName), o->FHasPict ? 1 : 0, o->FBild.width(),
                    o->FBild.height());
        std::fflush(stdout);
        storeServerObject(*listener, std::move(o), QPointer<QObject>(this), videoConfig());
        return true;
    }
};
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    RelaySettings relay;
    if (argc > 2) {
        const QStringList hostPort = QString::fromLocal8Bit(argv[2]).split(QLatin1Char(':'));
        relay = RelaySettings{true, hostPort.value(0), hostPort.value(1).toInt()};
    }
    TVideoConfig config;
    setVideoConfig(&config);
    if (relay.useServer) {
        // Multicast DNS answers heard here are ignored then, as they are in the program.
        config.schreibeUseServer(true);
        config.schreibeServerIP(relay.serverIP);
        config.schreibeServerPort(relay.serverPort);
    }
    MainWindowStandIn window;
    ListenerOptions options;
    options.startupDelayMs = 0;
    {
        suchThread listener(
            QPointer<QObject>(&window), [relay] { return relay; }, options);
        // As if the configuration dialog were open: every device found gets a preview picture.
        configDialogOpen = true;
        window.listener = &listener;
        installDeviceDiscovery(listener, QPointer<QObject>(&window));
        listener.start();
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QByteArray typed;
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char buf[64];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                input.setEnabled(false);  // no more input; the time limit ends the run
                return;
            }
            typed.append(buf, n);
            if (typed.contains("quit\n")) QCoreApplication::quit();
        });
        app.exec();
        {
            std::lock_guard lock(listener.kritischerAbschnitt);
            std::printf("TABLE %d\n", listener.servers.count());
            listener.servers.forEach([](const QString& key, LiveServerEntry* e) {
                auto* o = dynamic_cast<serverObjekt*>(e);
                std::printf("ENTRY %s thumb=%d\n", qPrintable(key), o && !o->FBild.isNull() ? 1 : 0);
            });
        }
        std::fflush(stdout);
        listener.stop();
        listener.wait();
        window.listener = nullptr;
    }
    setVideoConfig(nullptr);
    return 0;
}
