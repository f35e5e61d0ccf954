// Ring to first frame: how long after a door station's ring telegram the first picture of its
// camera lies in the door window's frame sink. The whole chain runs in process on loopback: the
// simulated station sends the telegram to the listener, the listener posts it to the main window,
// the main window starts the door window, the stream client connects to the simulated camera
// (25 frames per second) and hands the first decoded frame to the sink. Each iteration is one call
// (ring, first frame, idle); the figure is the median over the calls.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <vector>

#include "SimCamera.h"
#include "SimDevices.h"
#include "app/TaskbarStart.h"
#include "config/cfgUnit.h"
#include "discovery/suchThread.h"
#include "doorwindow/HauptProgramm.h"

using namespace portvue;

namespace {

uint16_t freePort(int type, const char* address) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

template <typename F>
bool waitFor(F done, int limitMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_RingToFirstFrame(benchmark::State& state) {
    const QString home = QDir::tempPath() + QStringLiteral("/portvue-bench-door-%1").arg(::getpid());
    QDir().mkpath(home);
    qputenv("XDG_CONFIG_HOME", home.toLocal8Bit());
    TVideoConfig config;
    setVideoConfig(&config);
    config.schreibeID("12");
    config.schreibeStoreVideo(false);

    sim::CameraBehaviour cb;
    cb.width = 640;
    cb.height = 480;
    cb.fps = 25;
    sim::SimCamera camera("EntranceCam", "127.0.0.3", freePort(SOCK_STREAM, "127.0.0.3"), cb,
                          [](const QString&) {});
    if (!camera.start()) {
        state.SkipWithError("camera could not start");
        return;
    }
    auto rec = std::make_unique<TSingleConfig>();
    rec->typ = AxisCam;
    rec->Name = "EntranceCam";
    rec->Ip = "127.0.0.3";
    rec->Port = QString::number(camera.port());
    rec->telefonIP = "127.0.0.2";
    config.addConfig(std::move(rec));

    AppParts parts = defaultAppParts();
    parts.listener = nullptr;
    parts.gatewayLink.clear();
    Tcopyright main(config, std::move(parts));
    main.FormCreate();

    const uint16_t doorPort = freePort(SOCK_DGRAM, "127.0.0.1");
    ListenerOptions o;
    o.bindAddress = "127.0.0.1";
    o.portDoorStation = doorPort;
    o.portStateChange = freePort(SOCK_DGRAM, "127.0.0.1");
    o.portPcEditReply = freePort(SOCK_DGRAM, "127.0.0.1");
    o.portPcEditReplyAlt = freePort(SOCK_DGRAM, "127.0.0.1");
    o.portIpReply = freePort(SOCK_DGRAM, "127.0.0.1");
    o.senderAddresses = QList<net::LocalIPv4>{};
    o.startupDelayMs = 0;
    o.passIntervalMs = 20;
    suchThread listener(
        QPointer<QObject>(&main), [] { return RelaySettings{}; }, o);
    main.setListenerThread(&listener);
    listener.start();
    waitFor([&] { return listener.ipActivated(); });

    sim::SimDoorStation::Options so;
    so.targetPort = doorPort;
    so.commandPort = freePort(SOCK_DGRAM, "127.0.0.2");
    sim::SimDoorStation station("Entrance", "127.0.0.2", so, [](const QString&) {});
    station.start();

    std::vector<double> ms;
    for (auto _ : state) {
        const qint64 t0 = steadyNs();
        station.ring("12");
        TVideobild* door = main.doorWindow();
        const bool ok =
            waitFor([&] { return door->anzeigeThread() && door->anzeigeThread()->firstFrameNs() != 0; });
        if (!ok) {
            state.SkipWithError("no first frame");
            break;
        }
        const double d = double(door->anzeigeThread()->firstFrameNs() - t0) / 1e6;
        ms.push_back(d);
        state.SetIterationTime(d / 1000.0);
        station.idle();
        waitFor([&] { return !door->isVisible(); });
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["min_ms"] = ms.front();
        state.counters["max_ms"] = ms.back();
    }
    listener.stop();
    listener.wait();
    main.Beenden1Click();
    setVideoConfig(nullptr);
    QDir(home).removeRecursively();
}
BENCHMARK(BM_RingToFirstFrame)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PORTVUE_NET_INTERFACES")) qputenv("PORTVUE_NET_INTERFACES", "lo");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
