// The surveillance window with 16 live cameras, side by side with GStreamer doing the same work.
//
// A forked server (its CPU is in neither figure) serves the simulator's moving 640x480 pictures as
// Motion-JPEG, paced at 25 frames per second on every connection, and counts the frames it sent.
//
//   SixteenTiles:  the window in "4 x 4 videos" at 1280x800 in this process (offscreen unless
//                  QT_QPA_PLATFORM says otherwise), 16 tiles on the server; then one gst-launch-1.0
//                  with 16 x souphttpsrc ! multipartdemux ! jpegdec ! videoscale ! fakesink, each
//                  scaled to the picture size a tile shows (264x198). After a warm-up both are
//                  measured for the same time: CPU (user + system) in total and per shown frame,
//                  frames per second (tiles: taken by the GUI and painted; GStreamer: sent to it),
//                  peak resident memory (this whole process, GStreamer's process). Ratios first.
//   TearDown:      closing the window with 16 running tiles and with 1 (each tile stops on its own
//                  thread), median of 5; and a layout change from 16 tiles to 12 until the new tiles
//                  stand.
//   Resize:        20 resizes within the layout; new connections counted at the server (should be 0).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <vector>

#include "SimPicture.h"
#include "config/cfgUnit.h"
#include "net/TcpListener.h"
#include "surveillance/TilePicture.h"
#include "surveillance/ueberwachungUnit.h"

using namespace portvue;

namespace {

constexpr int kTiles = 16;
constexpr int kFps = 25;
constexpr int kMaxConnections = 256;

double cpuSeconds(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}
double selfCpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpuSeconds(r);
}
double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
// user + system CPU seconds of another process.
double processCpu(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}
// Peak resident memory in MB ("self" or a pid).
double peakRssMb(const QString& who) {
    QFile f(QStringLiteral("/proc/%1/status").arg(who));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

template <typename F>
bool waitFor(F done, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
void runFor(double seconds) {
    const double end = wallSeconds() + seconds;
    while (wallSeconds() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Shared with the forked server: connections accepted and frames sent per connection.
struct ServerCounters {
    std::atomic<uint64_t> accepted{0};
    std::atomic<uint64_t> sent[kMaxConnections];
};

class Server {
  public:
    Server() {
        sim::PictureGenerator gen(QStringLiteral("Bench"), 640, 480);
        std::vector<QByteArray> parts;
        for (uint64_t i = 0; i < 50; ++i) {
            const QByteArray jpeg = gen.jpeg(i * 4, false);
            parts.push_back("--portvueframe\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                            QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n");
        }
        m_counters = static_cast<ServerCounters*>(
            mmap(nullptr, sizeof(ServerCounters), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        new (m_counters) ServerCounters();
        const net::TcpListenResult l = net::openTcpListener(QStringLiteral("127.0.0.1"), 0, 128);
        port = l.port;
        const QByteArray head =
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=portvueframe\r\n\r\n";
        m_pid = fork();
        if (m_pid != 0) {
            ::close(l.fd);
            return;
        }
        signal(SIGCHLD, SIG_IGN);  // connection children are reaped by the system
        for (;;) {
            const int fd = ::accept(l.fd, nullptr, nullptr);
            if (fd < 0) continue;
            const uint64_t slot = m_counters->accepted.fetch_add(1) % kMaxConnections;
            if (fork() == 0) {
                char buf[4096];
                (void)!::recv(fd, buf, sizeof buf, 0);
                auto sendAll = [fd](const QByteArray& b) {
                    qsizetype s = 0;
                    while (s < b.size()) {
                        const ssize_t n = ::send(fd, b.constData() + s, size_t(b.size() - s), MSG_NOSIGNAL);
                        if (n <= 0) return false;
                        s += n;
                    }
                    return true;
                };
                if (!sendAll(head)) _exit(0);
                timespec next{};
                clock_gettime(CLOCK_MONOTONIC, &next);
                for (uint64_t i = 0;; ++i) {
                    if (!sendAll(parts[i % parts.size()])) _exit(0);
                    m_counters->sent[slot].fetch_add(1);
                    next.tv_nsec += 1000000000L / kFps;
                    if (next.tv_nsec >= 1000000000L) {
                        next.tv_nsec -= 1000000000L;
                        ++next.tv_sec;
                    }
                    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                }
            }
            ::close(fd);
        }
    }
    ~Server() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        munmap(m_counters, sizeof(ServerCounters));
    }
    uint64_t accepted() const { return m_counters->accepted.load(); }
    uint64_t sentTotal() const {
        uint64_t n = 0;
        for (const auto& c : m_counters->sent) n += c.load();
        return n;
    }
    uint16_t port = 0;

  private:
    pid_t m_pid = -1;
    ServerCounters* m_counters = nullptr;
};

Server& server() {
    static Server s;
    return s;
}

// A configuration in a folder of its own with `cameras` tiles of `layout` on the server.
struct Setup {
    QString home = QDir::tempPath() + QStringLiteral("/portvue-bench-surv-%1").arg(getpid());
    std::unique_ptr<TVideoConfig> config;

    Setup(TLayoutTyp layout, int cameras) {
        QDir().mkpath(home);
        config = std::make_unique<TVideoConfig>(home + QStringLiteral("/registry.reg"));
        setVideoConfig(config.get());
        config->schreibeFirstPictPath(home + QStringLiteral("/Pictures/"));
        config->schreibeFrameRate(1);
        config->schreibeLayout(layout);
        while (config->survList().count() > 0) config->survList().removeAt(0);
        for (int i = 0; i < cameras; ++i) {
            auto e = std::make_unique<TSurveillanceConfig>();
            e->typ = unknown;
            e->name = QStringLiteral("Cam%1").arg(i);
            e->ipAddr = QStringLiteral("127.0.0.1");
            e->port = server().port;
            e->path = QStringLiteral("/video.mjpg");
            config->survList().add(QString::number(i), std::move(e));
        }
        config->schreibeUeberwachungKameras();
    }
    ~Setup() {
        setVideoConfig(nullptr);
        config.reset();
        QDir(home).removeRecursively();
    }
};

std::unique_ptr<TueberwachungForm> openWindow(TVideoConfig& config, int tiles) {
    auto w = std::make_unique<TueberwachungForm>(config);
    w->resize(1280, 800);
    w->show();
    waitFor([&] { return !w->rebuilding() && w->tileCount() == tiles; });
    return w;
}

quint64 framesPainted(const TueberwachungForm& w) {
    quint64 n = 0;
    for (int i = 0; i < w.tileCount(); ++i)
        if (TTilePicture* p = w.tilePicture(i)) n += p->framesPainted();
    return n;
}
quint64 framesReceived(const TueberwachungForm& w) {
    quint64 n = 0;
    for (int i = 0; i < w.tileCount(); ++i)
        if (TVideoObjekt* t = w.camera(i); t && t->decoder()) n += t->decoder()->framesReceived();
    return n;
}

void closeWindow(std::unique_ptr<TueberwachungForm>& w) {
    w->setProperty("mayClose", true);
    w->close();
    w.reset();
}

void BM_SixteenTiles(benchmark::State& state) {
    const double warmUp = 3, measure = 10;
    Server& srv = server();
    for (auto _ : state) {
        // ---- the surveillance window ----
        {
            Setup setup(r4x4, kTiles);
            auto w = openWindow(*setup.config, kTiles);
            runFor(warmUp);
            const quint64 painted0 = framesPainted(*w), received0 = framesReceived(*w);
            const double cpu0 = selfCpu(), t0 = wallSeconds();
            runFor(measure);
            const double cpu = selfCpu() - cpu0, wall = wallSeconds() - t0;
            const quint64 painted = framesPainted(*w) - painted0, received = framesReceived(*w) - received0;
            state.counters["tiles_cpu_s"] = cpu;
            state.counters["tiles_cpu_pct"] = cpu / wall * 100;
            state.counters["tiles_fps_shown"] = double(painted) / wall;
            state.counters["tiles_fps_received"] = double(received) / wall;
            state.counters["tiles_us_per_frame"] = cpu / std::max<quint64>(1, painted) * 1e6;
            state.counters["tiles_peak_rss_mb"] = peakRssMb(QStringLiteral("self"));
            closeWindow(w);
        }
        // ---- GStreamer ----
        const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
        if (gst.isEmpty()) {
            state.counters["gst_missing"] = 1;
            continue;
        }
        QStringList args{QStringLiteral("-q")};
        for (int i = 0; i < kTiles; ++i) {
            args << QStringLiteral("souphttpsrc")
                 << QStringLiteral("location=http://127.0.0.1:%1/video.mjpg").arg(srv.port)
                 << QStringLiteral("!") << QStringLiteral("multipartdemux") << QStringLiteral("!")
                 << QStringLiteral("jpegdec") << QStringLiteral("!") << QStringLiteral("videoscale")
                 << QStringLiteral("!") << QStringLiteral("video/x-raw,width=264,height=198")
                 << QStringLiteral("!") << QStringLiteral("fakesink") << QStringLiteral("sync=false");
        }
        std::vector<QByteArray> argv8;
        argv8.push_back(gst.toLocal8Bit());
        for (const QString& a : args) argv8.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (auto& a : argv8) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        const double g0 = wallSeconds();
        while (wallSeconds() < g0 + warmUp) usleep(20000);
        const uint64_t sent0 = srv.sentTotal();
        const double gcpu0 = processCpu(pid), gt0 = wallSeconds();
        while (wallSeconds() < gt0 + measure) usleep(20000);
        const double gcpu = processCpu(pid) - gcpu0, gwall = wallSeconds() - gt0;
        const uint64_t sent = srv.sentTotal() - sent0;
        state.counters["gst_cpu_s"] = gcpu;
        state.counters["gst_cpu_pct"] = gcpu / gwall * 100;
        state.counters["gst_fps"] = double(sent) / gwall;
        state.counters["gst_us_per_frame"] = gcpu / std::max<uint64_t>(1, sent) * 1e6;
        state.counters["gst_peak_rss_mb"] = peakRssMb(QString::number(pid));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        state.counters["ratio_cpu"] = state.counters["tiles_cpu_s"] / std::max(1e-9, gcpu);
        state.counters["ratio_us_per_frame"] =
            state.counters["tiles_us_per_frame"] / std::max(1e-9, double(state.counters["gst_us_per_frame"]));
        state.SetIterationTime(measure);
    }
}
BENCHMARK(BM_SixteenTiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Closing tears every tile down (each on its own thread) and waits for all of them.
double closeMs(int cameras) {
    Setup setup(r4x4, cameras);
    auto w = openWindow(*setup.config, kTiles);
    waitFor([&] {
        for (int i = 0; i < cameras; ++i)
            if (!w->tilePicture(i) || w->tilePicture(i)->framesPainted() < 3) return false;
        return true;
    });
    QElapsedTimer t;
    t.start();
    w->setProperty("mayClose", true);
    w->close();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    w.reset();
    return ms;
}

void BM_TearDown(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> one, sixteen, relayout;
        for (int run = 0; run < 5; ++run) {
            one.push_back(closeMs(1));
            sixteen.push_back(closeMs(kTiles));
            // A layout change: 16 tiles stop (progress bar), 12 new ones start.
            Setup setup(r4x4, kTiles);
            auto w = openWindow(*setup.config, kTiles);
            runFor(1);
            setup.config->schreibeLayout(r4x3);
            QElapsedTimer t;
            t.start();
            w->setLayout(r4x3);
            waitFor([&] { return !w->rebuilding() && w->tileCount() == 12; });
            relayout.push_back(double(t.nsecsElapsed()) / 1e6);
            closeWindow(w);
        }
        state.counters["close_1_tile_ms"] = medianMs(one);
        state.counters["close_16_tiles_ms"] = medianMs(sixteen);
        state.counters["ratio_16_to_1"] = medianMs(sixteen) / std::max(1e-6, medianMs(one));
        state.counters["relayout_16_to_12_ms"] = medianMs(relayout);
        state.SetIterationTime(medianMs(sixteen) / 1000.0);
    }
}
BENCHMARK(BM_TearDown)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Resize(benchmark::State& state) {
    for (auto _ : state) {
        Setup setup(r4x4, kTiles);
        auto w = openWindow(*setup.config, kTiles);
        runFor(2);
        const uint64_t before = server().accepted();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 20; ++i) {
            w->resize(i % 2 ? QSize(1280, 800) : QSize(1000, 700));
            QCoreApplication::processEvents();
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        runFor(2);
        state.counters["new_connections"] = double(server().accepted() - before);
        state.counters["resize_ms_each"] = ms / 20;
        state.SetIterationTime(ms / 1000.0);
        closeWindow(w);
    }
}
BENCHMARK(BM_Resize)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PORTVUE_NET_INTERFACES")) qputenv("PORTVUE_NET_INTERFACES", "lo");
    QApplication app(argc, argv);
    server();  // forked before any thread of the benchmark runs
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
