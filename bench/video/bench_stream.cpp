// Stream client cost, side by side with FFmpeg consuming the same local stream.
//
// A forked helper process serves Motion-JPEG on 127.0.0.1 (frames made by FFmpeg's testsrc, so the
// pictures have real detail; synthetic ones when FFmpeg is missing). The client runs headless into a
// counting sink in this process, and `ffmpeg -f mpjpeg -i URL -f null -` runs as a child; CPU time
// is user + system time from getrusage of this process and wait4 of the child. The server's own CPU
// is in neither figure.
//
//   ClientVsFfmpeg/W/H: CPU per frame at full size, at a quarter-size tile (half width and height,
//                       letterboxed with caption), at a 4x4-wall tile, and for FFmpeg (whole run, and
//                       the marginal cost of a frame without its start-up); ratios are client / FFmpeg.
//   SixteenStreams:     16 streams of 640x480 at 25 fps for 5 s into 480x270 tiles: whole-process
//                       CPU, frames shown per second, peak resident memory.
//   ConnectToFirstFrame: from the start of the connect to the first frame in the sink.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <map>
#include <thread>

#include "net/TcpListener.h"
#include "video/JpegCodec.h"
#include "video/MJPEGDecoderThread.h"
#include "video/MultipartReader.h"

using namespace portvue;

namespace {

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

// Test pictures of the given size.
const std::vector<QByteArray>& frames(int w, int h) {
    static std::map<std::pair<int, int>, std::vector<QByteArray>> cache;
    auto& out = cache[{w, h}];
    if (!out.empty()) return out;
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (!ffmpeg.isEmpty()) {
        QProcess p;
        p.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                         QStringLiteral("testsrc=size=%1x%2:rate=25").arg(w).arg(h), "-frames:v", "50",
                         "-q:v", "4", "-f", "mpjpeg", "-"});
        p.waitForFinished(60000);
        video::MultipartReader r("--ffmpeg", {{}, [&](const QByteArray& b) { out.push_back(b); }});
        r.feed(p.readAllStandardOutput());
    }
    if (out.empty()) {
        video::JpegEncoder enc;
        for (int i = 0; i < 50; ++i) {
            QImage img(w, h, QImage::Format_RGB32);
            QPainter pt(&img);
            QLinearGradient g(0, 0, w, h);
            g.setColorAt(0, QColor::fromHsv((i * 7) % 360, 200, 220));
            g.setColorAt(1, QColor::fromHsv((i * 7 + 180) % 360, 200, 120));
            pt.fillRect(img.rect(), g);
            pt.setPen(Qt::white);
            pt.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
            pt.end();
            out.push_back(enc.encode(img, 85));
        }
    }
    return out;
}

QByteArray wirePart(const QByteArray& jpeg) {
    return "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(jpeg.size()) +
           "\r\n\r\n" + jpeg + "\r\n";
}

// A forked server: serves `connections` clients, each `count` frames (cycling through the
// pictures), paced at `fps` (0: as fast as the client reads), then closes.
struct Server {
    pid_t pid = -1;
    uint16_t port = 0;

    Server(const std::vector<QByteArray>& pics, int count, int fps, int connections) {
        std::vector<QByteArray> parts;
        for (const auto& p : pics) parts.push_back(wirePart(p));
        const QByteArray head =
            "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n";
        const portvue::net::TcpListenResult listener =
            portvue::net::openTcpListener(QStringLiteral("127.0.0.1"), 0, 64);
        const int lfd = listener.fd;
        port = listener.port;
        pid = fork();
        if (pid == 0) {
            for (int c = 0; c < connections; ++c) {
                const int fd = ::accept(lfd, nullptr, nullptr);
                if (fd < 0) continue;
                if (fork() == 0) {
                    char buf[4096];
                    (void)!::recv(fd, buf, sizeof buf, 0);
                    auto sendAll = [fd](const QByteArray& b) {
                        qsizetype s = 0;
                        while (s < b.size()) {
                            const ssize_t n =
                                ::send(fd, b.constData() + s, size_t(b.size() - s), MSG_NOSIGNAL);
                            if (n <= 0) return false;
                            s += n;
                        }
                        return true;
                    };
                    sendAll(head);
                    timespec next{};
                    clock_gettime(CLOCK_MONOTONIC, &next);
                    for (int i = 0; i < count; ++i) {
                        if (!sendAll(parts[size_t(i) % parts.size()])) break;
                        if (fps > 0) {
                            next.tv_nsec += 1000000000L / fps;
                            if (next.tv_nsec >= 1000000000L) {
                                next.tv_nsec -= 1000000000L;
                                ++next.tv_sec;
                            }
                            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                        }
                    }
                    sendAll("--myboundary\r\n");
                    ::shutdown(fd, SHUT_WR);
                    // Let the client read everything before the socket goes.
                    while (::recv(fd, buf, sizeof buf, 0) > 0) {
                    }
                    _exit(0);
                }
                ::close(fd);
            }
            while (wait(nullptr) > 0) {
            }
            _exit(0);
        }
        ::close(lfd);
    }
    ~Server() {
        if (pid > 0) {
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
    }
};

class CountingSink : public video::IFrameSink {
  public:
    explicit CountingSink(QSize t = {}) : m_target(t) {}
    QSize targetSize() const override { return m_target; }
    void present(video::TVideoFrame) override { ++count; }
    std::atomic<quint64> count{0};

  private:
    QSize m_target;
};

TServerAttributes streamAttrs(uint16_t port, std::shared_ptr<video::IFrameSink> sink) {
    TServerAttributes a;
    a.CameraName = "bench";
    a.IP = "127.0.0.1";
    a.Port = port;
    a.Path = "/x.mjpg";
    a.ServerTyp = AxisCam;
    a.Bild = std::move(sink);
    return a;
}

// Runs one client until `count` frames were received or the stream ended; CPU seconds used.
double clientCpu(int w, int h, int count, QSize tile, quint64& shown) {
    Server server(frames(w, h), count, 0, 1);
    auto sink = std::make_shared<CountingSink>(tile);
    TServerAttributes a = streamAttrs(server.port, sink);
    a.ueberwachung = !tile.isEmpty();
    const double c0 = selfCpu();
    {
        TMJPEGDecoder client(true, a, {});
        client.setSleeper([](int) { return false; });
        client.start();
        const double end = wallSeconds() + 60;
        while (client.framesReceived() < quint64(count) && wallSeconds() < end) usleep(2000);
        client.Terminate();
        client.wait();
    }
    shown = sink->count.load();
    return selfCpu() - c0;
}

// CPU seconds of `ffmpeg ... -f null -` reading `count` frames; `decoded` gets the frames it reports.
double ffmpegCpu(int w, int h, int count, int& decoded) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) return -1;
    const QByteArray progress =
        QStringLiteral("/tmp/bench_stream_ffmpeg_%1.progress").arg(getpid()).toLocal8Bit();
    Server server(frames(w, h), count, 0, 1);
    const QByteArray exe = ffmpeg.toLocal8Bit();
    const QByteArray url = QStringLiteral("http://127.0.0.1:%1/x.mjpg").arg(server.port).toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(exe.constData(), "ffmpeg", "-hide_banner", "-loglevel", "fatal", "-nostdin", "-progress",
              progress.constData(), "-f", "mpjpeg", "-i", url.constData(), "-f", "null", "-",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage r{};
    wait4(pid, &status, 0, &r);
    decoded = 0;
    QFile f(QString::fromLocal8Bit(progress));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("frame=")) decoded = line.mid(6).toInt();
    }
    f.remove();
    return cpuSeconds(r);
}

// The machine is shared: each figure is the best of three runs, which is the one least disturbed by
// other load (CPU time still grows with cache and core contention).
void BM_ClientVsFfmpeg(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const int count = w >= 1280 ? 200 : 400;
    constexpr int kRuns = 3;
    double full = 1e9, tile = 1e9, small = 1e9, ff = 1e9, ffMarginal = 1e9;
    bool haveFfmpeg = true;
    quint64 shown = 0;
    int ffFrames = 0;
    for (auto _ : state) {
        double used = 0;
        for (int run = 0; run < kRuns; ++run) {
            quint64 n = 0;
            double c = clientCpu(w, h, count, {}, n);
            used += c;
            full = std::min(full, c / std::max<quint64>(1, n));
            shown = n;
            c = clientCpu(w, h, count, QSize(w / 2, h / 2), n);
            used += c;
            tile = std::min(tile, c / std::max<quint64>(1, n));
            c = clientCpu(w, h, count, QSize(w / 4, h / 4), n);
            used += c;
            small = std::min(small, c / std::max<quint64>(1, n));
            c = ffmpegCpu(w, h, count, ffFrames);
            if (c < 0) {
                haveFfmpeg = false;
            } else {
                used += c;
                ff = std::min(ff, c / std::max(1, ffFrames));
                // FFmpeg's start-up (loading its libraries, probing) is in the figure above; the cost of
                // one more frame is the difference to a run a quarter as long.
                int shortFrames = 0;
                const double cShort = ffmpegCpu(w, h, count / 4, shortFrames);
                used += cShort;
                if (ffFrames > shortFrames)
                    ffMarginal = std::min(ffMarginal, (c - cShort) / (ffFrames - shortFrames));
            }
        }
        state.SetIterationTime(used);
    }
    state.counters["frames"] = double(shown);
    state.counters["client_full_us"] = full * 1e6;
    state.counters["client_tile_us"] = tile * 1e6;     // half width and height (a quarter of the area)
    state.counters["client_tile16_us"] = small * 1e6;  // quarter width and height (a 4x4 wall)
    if (haveFfmpeg) {
        state.counters["ffmpeg_frames"] = ffFrames;
        state.counters["ffmpeg_us"] = ff * 1e6;
        state.counters["ratio_full"] = full / ff;
        state.counters["ratio_tile"] = tile / ff;
        state.counters["ratio_tile16"] = small / ff;
        state.counters["ffmpeg_marginal_us"] = ffMarginal * 1e6;
        state.counters["ratio_full_marginal"] = full / ffMarginal;
        state.counters["ratio_tile_marginal"] = tile / ffMarginal;
    }
}
BENCHMARK(BM_ClientVsFfmpeg)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The decoder alone, in this thread, for comparison with the client figures: what the client adds on
// top (socket reads, multipart parsing, the sink, the caption) is the difference.
void BM_DecodeOnly(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), div = int(state.range(2));
    const auto& pics = frames(w, h);
    video::JpegDecoder dec;
    const QSize target = div > 1 ? QSize(w / div, h / div) : QSize();
    size_t i = 0;
    for (auto _ : state) {
        QSize full;
        QImage img = dec.decodeFor(pics[i++ % pics.size()], target, &full);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_DecodeOnly)
    ->Args({640, 480, 1})
    ->Args({640, 480, 2})
    ->Args({640, 480, 4})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 2})
    ->Args({1280, 720, 4})
    ->Unit(benchmark::kMicrosecond);

void BM_SixteenStreams(benchmark::State& state) {
    constexpr int kStreams = 16, kFps = 25, kSeconds = 5;
    double cpu = 0, wall = 0;
    quint64 shown = 0;
    for (auto _ : state) {
        Server server(frames(640, 480), kFps * kSeconds, kFps, kStreams);
        std::vector<std::shared_ptr<CountingSink>> sinks;
        std::vector<std::unique_ptr<TMJPEGDecoder>> clients;
        const double c0 = selfCpu(), w0 = wallSeconds();
        for (int i = 0; i < kStreams; ++i) {
            sinks.push_back(std::make_shared<CountingSink>(QSize(480, 270)));
            TServerAttributes a = streamAttrs(server.port, sinks.back());
            a.ueberwachung = true;
            a.frameRate = 1;
            a.CameraName = QStringLiteral("Camera %1").arg(i + 1);
            clients.push_back(std::make_unique<TMJPEGDecoder>(true, a, TStreamSettings{}));
            clients.back()->setSleeper([](int) { return false; });
            clients.back()->start();
        }
        const double end = w0 + kSeconds + 10;
        auto received = [&] {
            quint64 n = 0;
            for (auto& c : clients) n += c->framesReceived();
            return n;
        };
        while (received() < quint64(kStreams * kFps * kSeconds) && wallSeconds() < end) usleep(10000);
        wall = wallSeconds() - w0;
        for (auto& c : clients) c->Terminate();
        clients.clear();
        cpu = selfCpu() - c0;
        for (auto& s : sinks) shown += s->count.load();
        state.SetIterationTime(wall);
    }
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    state.counters["cpu_percent_of_one_core"] = cpu / wall * 100;
    state.counters["frames_shown_per_s"] = double(shown) / wall;
    state.counters["frames_shown"] = double(shown);
    state.counters["frames_sent"] = double(kStreams * kFps * kSeconds);
    state.counters["cpu_us_per_frame"] = cpu / double(std::max<quint64>(1, shown)) * 1e6;
    state.counters["peak_rss_MiB"] = double(r.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_SixteenStreams)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConnectToFirstFrame(benchmark::State& state) {
    std::vector<double> us;
    for (auto _ : state) {
        Server server(frames(640, 480), 5, 0, 1);
        auto sink = std::make_shared<CountingSink>();
        TMJPEGDecoder client(true, streamAttrs(server.port, sink), {});
        client.setSleeper([](int) { return false; });
        client.start();
        const double end = wallSeconds() + 10;
        while (client.firstFrameNs() == 0 && wallSeconds() < end) usleep(200);
        const double t = double(client.firstFrameNs() - client.firstConnectNs()) / 1e9;
        us.push_back(t * 1e6);
        state.SetIterationTime(t);
        client.Terminate();
        client.wait();
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["max_us"] = us.back();
}
BENCHMARK(BM_ConnectToFirstFrame)->Iterations(30)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // text drawing into tiles needs the font machinery
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
