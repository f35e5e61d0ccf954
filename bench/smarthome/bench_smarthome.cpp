// The smart-home bridge against a mosquitto broker started here (loopback, a free port).
//
// Ring to broker: how long after a door station's ring telegram the ring event is at an MQTT client
// of the broker. The whole chain runs as in the program: the simulated station sends the telegram to
// the listener, the main window dispatches the call (the door window pops up with the simulated
// camera), the call events hub tells the bridge, the bridge's publisher hands the event to the
// broker, the broker to the client. Each iteration is one call; the figures are over the calls.
//
// Command flood: 10,000 commands a second for two seconds (junk, wrong codes, oversized, right
// codes) from another process; the figures are this process's CPU time per second of flood and how
// much its memory grew, beside `mosquitto_sub` receiving the same messages (the bare cost of taking
// them off the socket), and what the gate let through.

#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "SimCamera.h"
#include "SimDevices.h"
#include "app/SmartHomeLink.h"
#include "app/TaskbarStart.h"
#include "config/cfgUnit.h"
#include "discovery/suchThread.h"
#include "doorwindow/HauptProgramm.h"
#include "smarthome/SmartHome.h"

using namespace portvue;

namespace {

// Binds a socket to port 0 on the given address so the kernel picks a free port, reads that port
// back with getsockname and closes the socket; the port is only known to be free at the moment of
// the call.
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

// Polls the predicate while running the Qt event loop in 1 ms slices, so queued signals, timers
// and socket notifiers keep working during the wait; done() is asked once more after the time
// limit, so a condition met at the last moment still counts as success.
template <typename F>
bool waitFor(F done, int limitMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

// The same monotonic clock is read in the mosquitto network thread and in the main thread, so
// their nanosecond values can be subtracted directly.
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// mosquitto on 127.0.0.1, anonymous or with one user.
struct Broker {
    QTemporaryDir dir;
    uint16_t port = freePort(SOCK_STREAM, "127.0.0.1");
    QProcess process;
    bool start(const QString& user = {}, const QString& password = {}) {
        QByteArray conf = "listener " + QByteArray::number(port) + " 127.0.0.1\npersistence false\n";
        // Sets mosquitto's user option to the account running the benchmark, so the broker keeps
        // the identity that owns the files in dir.
        if (const passwd* pw = ::getpwuid(::getuid())) conf += QByteArray("user ") + pw->pw_name + "\n";
        if (!user.isEmpty()) {
            // -c creates the password file anew and -b takes user and password from the command
            // line.
            QProcess::execute("mosquitto_passwd", {"-b", "-c", dir.path() + "/passwd", user, password});
            conf += "allow_anonymous false\npassword_file " + (dir.path() + "/passwd").toUtf8() + "\n";
        } else {
            conf += "allow_anonymous true\n";
        }
        conf += "max_queued_messages 100000\n";
        QFile f(dir.path() + "/mosquitto.conf");
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(conf);
        f.close();
        process.start("/usr/sbin/mosquitto", {"-c", f.fileName()});
        if (!process.waitForStarted(5000)) return false;
        // waitForStarted only says the process exists; readiness is proven by a plain TCP connect
        // to the listener, retried for up to 5 s.
        return waitFor(
            [&] {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(port);
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
                ::close(fd);
                return ok;
            },
            5000);
    }
    // The body runs before the members are destroyed, so the broker is stopped before its
    // temporary folder is removed.
    ~Broker() {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// A client that records when messages on one topic arrive.
struct Listener {
    mosquitto* mosq = nullptr;
    QByteArray topic;
    std::mutex m;
    std::vector<qint64> arrivals;
    bool subscribed = false;
    Listener(uint16_t port, QByteArray t, const char* user = nullptr, const char* pass = nullptr)
        : topic(std::move(t)) {
        mosq = mosquitto_new(nullptr, true, this);
        mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
        if (user) mosquitto_username_pw_set(mosq, user, pass);
        mosquitto_message_callback_set(mosq, [](mosquitto*, void* self, const mosquitto_message* msg) {
            auto* l = static_cast<Listener*>(self);
            // The time is taken before the topic check and the lock, so waiting for the mutex does
            // not add to the measured latency.
            const qint64 now = steadyNs();
            if (l->topic == msg->topic) {
                std::lock_guard g(l->m);
                l->arrivals.push_back(now);
            }
        });
        mosquitto_subscribe_callback_set(mosq, [](mosquitto*, void* self, int, int, const int*) {
            auto* l = static_cast<Listener*>(self);
            std::lock_guard g(l->m);
            l->subscribed = true;
        });
        mosquitto_connect(mosq, "127.0.0.1", port, 30);
        // Subscribes with QoS 1; the SUBACK callback sets subscribed, which the benchmark waits
        // for before the first ring.
        mosquitto_subscribe(mosq, nullptr, topic.constData(), 1);
        mosquitto_loop_start(mosq);
    }
    // Disconnecting first lets the network thread end on its own; loop_stop with force false then
    // waits for it before the client is freed.
    ~Listener() {
        mosquitto_disconnect(mosq);
        mosquitto_loop_stop(mosq, false);
        mosquitto_destroy(mosq);
    }
    size_t count() {
        std::lock_guard g(m);
        return arrivals.size();
    }
};

// A per-process folder under the temp path serves as XDG_CONFIG_HOME, so the configuration and
// smart-home settings written here stay apart from any other run.
void BM_RingToBrokerMessage(benchmark::State& state) {
    const QString home = QDir::tempPath() + QStringLiteral("/portvue-bench-mqtt-%1").arg(::getpid());
    QDir().mkpath(home);
    qputenv("XDG_CONFIG_HOME", home.toLocal8Bit());
    Broker broker;
    if (!broker.start()) {
        state.SkipWithError("mosquitto did not start");
        return;
    }
    TVideoConfig config;
    setVideoConfig(&config);
    config.schreibeID("12");
    config.schreibeStoreVideo(false);
    sim::CameraBehaviour cb;
    cb.fps = 25;
    sim::SimCamera camera("EntranceCam", "127.0.0.3", freePort(SOCK_STREAM, "127.0.0.3"), cb,
                          [](const QString&) {});
    camera.start();
    auto rec = std::make_unique<TSingleConfig>();
    rec->typ = AxisCam;
    rec->Name = "EntranceCam";
    rec->Ip = "127.0.0.3";
    rec->Port = QString::number(camera.port());
    rec->telefonIP = "127.0.0.2";
    config.addConfig(std::move(rec));
    smarthome::TSmartHomeSettings s;
    s.enabled = true;
    s.broker.host = "127.0.0.1";
    s.broker.port = broker.port;
    s.broker.clientId = "portvue-bench";
    s.prefix = "pv";
    // The settings are written to the registry file before the main window is built and FormCreate
    // runs.
    smarthome::saveSmartHomeSettings(s, config.registryFile());

    AppParts parts = defaultAppParts();
    // The default listener part is left out; the benchmark's own suchThread, bound to loopback
    // ports, is handed to the main window with setListenerThread.
    parts.listener = nullptr;
    parts.gatewayLink.clear();
    Tcopyright main(config, std::move(parts));
    main.FormCreate();
    // Null if the main window's smart-home part is not a TSmartHomeLink; that case ends in the
    // skip below.
    auto* link = dynamic_cast<TSmartHomeLink*>(main.smartHome());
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
    // Waits up to 10 s for ipActivated before the station starts sending; the result is not
    // checked.
    waitFor([&] { return listener.ipActivated(); });
    sim::SimDoorStation::Options so;
    so.targetPort = doorPort;
    so.commandPort = freePort(SOCK_DGRAM, "127.0.0.2");
    sim::SimDoorStation station("Entrance", "127.0.0.2", so, [](const QString&) {});
    station.start();
    // The topic combines the prefix "pv" with the camera record's name "EntranceCam" in lower
    // case.
    Listener client(broker.port, "pv/door/entrancecam/ring");
    if (!link || !waitFor([&] { return link->bridge().state() == smarthome::TBrokerState::Connected; }) ||
        !waitFor([&] {
            std::lock_guard g(client.m);
            return client.subscribed;
        })) {
        state.SkipWithError("the bridge or the client did not connect");
        return;
    }

    std::vector<double> ms;
    TVideobild* door = main.doorWindow();
    for (auto _ : state) {
        // Only the arrival count before the ring is kept; the newest arrival after it gives the
        // latency.
        const size_t before = client.count();
        const qint64 t0 = steadyNs();
        station.ring("12");
        if (!waitFor([&] { return client.count() > before; })) {
            state.SkipWithError("no ring at the broker");
            break;
        }
        qint64 arrived;
        {
            std::lock_guard g(client.m);
            arrived = client.arrivals.back();
        }
        const double d = double(arrived - t0) / 1e6;
        ms.push_back(d);
        state.SetIterationTime(d / 1000.0);
        // Waiting for the window to open and then to close makes each call start from a closed
        // door window.
        waitFor([&] { return door->isVisible(); });
        station.idle();
        waitFor([&] { return !door->isVisible(); });
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        // Sorted ascending; with 50 calls the p90 index is 50 * 9 / 10 = 45 and the median index
        // 25.
        state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
        state.counters["min_ms"] = ms.front();
        state.counters["max_ms"] = ms.back();
    }
    listener.stop();
    listener.wait();
    main.Beenden1Click();
    setVideoConfig(nullptr);
    QDir(home).removeRecursively();
}
BENCHMARK(BM_RingToBrokerMessage)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reads utime and stime, in clock ticks, from /proc/<pid>/stat and returns their sum in seconds,
// or 0 when the file cannot be opened.
double cpuSeconds(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = f.readAll();
    // The command name is in parentheses and may contain spaces, so the split starts two
    // characters after the last ')', skipping ") ".
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line; here 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The second field of statm is the resident size in pages; with 4096-byte pages each page counts
// as 4 KB.
long rssKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs the bridge alone, without the main window, against a broker that needs a password; the
// inventory's door code "4711" is the one carried by a quarter of the flood's payloads.
void BM_CommandFlood(benchmark::State& state) {
    Broker broker;
    if (!broker.start("portvue", "pw")) {
        state.SkipWithError("mosquitto did not start");
        return;
    }
    smarthome::TSmartHomeSettings s;
    s.enabled = true;
    s.broker.host = "127.0.0.1";
    s.broker.port = broker.port;
    s.broker.clientId = "portvue-flood";
    s.broker.user = "portvue";
    s.broker.password = "pw";
    s.prefix = "pv";
    s.doors = {{"EntranceCam", true, true}};
    smarthome::TSmartHomeInventory inv;
    inv.doors.append(smarthome::TDoorDefinition{"EntranceCam", "Entrance", "4711", false, true});
    smarthome::TSmartHome bridge;
    bridge.configure(s, inv);
    if (!waitFor([&] { return bridge.state() == smarthome::TBrokerState::Connected; })) {
        state.SkipWithError("the bridge did not connect");
        return;
    }
    int accepted = 0;
    QObject::connect(&bridge, &smarthome::TSmartHome::commandAccepted, [&] { ++accepted; });
    // mosquitto_sub subscribes to the same command topics and throws its output away; its CPU time
    // is the comparison figure.
    QProcess bare;
    bare.setStandardOutputFile(QProcess::nullDevice());
    bare.start("mosquitto_sub", {"-h", "127.0.0.1", "-p", QString::number(broker.port), "-u", "portvue", "-P",
                                 "pw", "-t", "pv/door/+/+/set"});
    bare.waitForStarted(5000);
    // mosquitto_sub says nothing when it has subscribed; it gets a moment (this is a benchmark).
    waitFor([] { return false; }, 300);

    for (auto _ : state) {
        const double cpu0 = cpuSeconds(::getpid());
        const double bare0 = cpuSeconds(bare.processId());
        const long rss0 = rssKb();
        // The gate and client counters are cumulative, so each figure is the difference from this
        // snapshot.
        const quint64 seen0 = bridge.gate().dropped() +
                              bridge.gate().count(smarthome::TCommandVerdict::Accepted) +
                              bridge.client().droppedIncomingOversized();
        QElapsedTimer wall;
        wall.start();
        QProcess flood;
        // Starts this same executable with --flood, which main() handles before creating a
        // QApplication.
        flood.start(QCoreApplication::applicationFilePath(), {"--flood", QString::number(broker.port)});
        flood.waitForStarted(5000);
        // The bridge is served by this thread's event loop, so events are pumped while the flood
        // runs; each waitForFinished blocks for at most 5 ms.
        while (flood.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            flood.waitForFinished(5);
        }
        // 20,000 is the flood's message count; the wait gives the bridge up to 10 s more to
        // account for all of them and its result is not checked.
        const quint64 total = 20000;
        waitFor(
            [&] {
                return bridge.gate().dropped() + bridge.gate().count(smarthome::TCommandVerdict::Accepted) +
                           bridge.client().droppedIncomingOversized() - seen0 >=
                       total;
            },
            10000);
        // The measured time runs from just before the flood process starts until the counters are
        // reached or the wait ends.
        const double seconds = wall.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["bridge_cpu_percent"] = 100.0 * (cpuSeconds(::getpid()) - cpu0) / seconds;
        state.counters["mosquitto_sub_cpu_percent"] =
            100.0 * (cpuSeconds(bare.processId()) - bare0) / seconds;
        state.counters["rss_growth_kb"] = double(rssKb() - rss0);
        state.counters["commands_seen"] =
            double(bridge.gate().dropped() + bridge.gate().count(smarthome::TCommandVerdict::Accepted) +
                   bridge.client().droppedIncomingOversized() - seen0);
        state.counters["accepted"] = accepted;
        state.counters["queued_after"] = bridge.client().queued();
    }
    bare.terminate();
    bare.waitForFinished(5000);
}
BENCHMARK(BM_CommandFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The flooding side, run as a child process of the benchmark: 10,000 commands a second for 2 s.
int flood(uint16_t port) {
    mosquitto_lib_init();
    mosquitto* m = mosquitto_new(nullptr, true, nullptr);
    mosquitto_username_pw_set(m, "portvue", "pw");
    if (mosquitto_connect(m, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return 1;
    mosquitto_loop_start(m);
    const QByteArray big(2000, 'x');
    const QByteArray payloads[] = {"garbage", R"({"code":"0000"})", big, R"({"code":"4711"})"};
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i) {
        const QByteArray& p = payloads[i % 4];
        const char* topic = i % 8 == 5 ? "pv/door/nowhere/open/set" : "pv/door/entrancecam/open/set";
        // Publishes with QoS 0 and retries after 100 µs while the library reports that it is out
        // of memory.
        while (mosquitto_publish(m, nullptr, topic, int(p.size()), p.constData(), 0, false) == MOSQ_ERR_NOMEM)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // After every tenth message the loop sleeps until t0 + 100 µs * (i + 1): i = 9 waits until
        // 1 ms, giving bursts of ten per millisecond, 10,000 a second and about 2 s in all.
        if (i % 10 == 9) std::this_thread::sleep_until(t0 + std::chrono::microseconds(100 * (i + 1)));
    }
    // Leaves the network thread 200 ms to send what is still queued before the disconnect.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    mosquitto_disconnect(m);
    mosquitto_loop_stop(m, false);
    mosquitto_destroy(m);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the exact form "--flood <port>" starts the flooding child.
    if (argc == 3 && QByteArray(argv[1]) == "--flood") return flood(uint16_t(QByteArray(argv[2]).toUInt()));
    // Each variable is set only when empty, so a caller's own choice is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PORTVUE_NET_INTERFACES")) qputenv("PORTVUE_NET_INTERFACES", "lo");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
