/*
 * Measures the CPU cost per frame of MJPEG stream consumers, using one executable that re-runs
 * itself as helper processes. A frames file holds a four-byte tag followed by length-prefixed
 * JPEGs; it is read from disk, or generated once with ffmpeg and cached. handleChildMode sends
 * "--serve" to a loopback HTTP multipart server and "--consume" to stream clients in an offscreen
 * Qt application. CameraServer forks the serve child and learns its port from the child's first
 * stdout line, while runChild runs a consumer and collects its stdout, CPU time and peak RSS.
 * perFrame runs each consumer at a short and a long length and divides the CPU difference by the
 * extra frames times streams, so startup cost cancels; the remaining functions format and print
 * the figures.
 */
#include "support/CameraStream.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "net/TcpListener.h"
#include "video/FrameSink.h"
#include "video/JpegCodec.h"
#include "video/MJPEGDecoderThread.h"

namespace portvue::bench {

namespace {

// Number of frames ffmpeg generates; streams cycle through them by index modulo the count.
constexpr int kLoopFrames = 50;
// Tag that starts every frames file; cameraFrames writes it first and readFrames rejects any file
// without it.
constexpr char kMagic[4] = {'P', 'V', 'C', 'F'};

// Monotonic time, so deadlines and progress checks are unaffected by wall-clock changes.
double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Inverse of parseSize, e.g. QSize(640, 480) gives "640x480".
QByteArray sizeText(QSize s) {
    return QByteArray::number(s.width()) + "x" + QByteArray::number(s.height());
}

// Anything but exactly two parts gives an invalid QSize, e.g. "640x480" gives 640x480 but "640"
// gives QSize(); a non-numeric part becomes 0.
QSize parseSize(const char* text) {
    const QList<QByteArray> p = QByteArray(text).split('x');
    return p.size() == 2 ? QSize(p[0].toInt(), p[1].toInt()) : QSize();
}

// Each frame is a 4-byte length in host byte order followed by that many bytes. An unreadable or
// untagged file gives an empty list.
std::vector<QByteArray> readFrames(const QString& path) {
    std::vector<QByteArray> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray all = f.readAll();
    if (!all.startsWith(QByteArray(kMagic, 4))) return out;
    qsizetype at = 4;
    // A frame needs at least a whole length field to follow.
    while (at + 4 <= all.size()) {
        quint32 n = 0;
        memcpy(&n, all.constData() + at, 4);
        at += 4;
        // A length running past the end means the file was cut short; parsing stops there and
        // earlier frames are kept.
        if (at + qsizetype(n) > all.size()) break;
        out.push_back(all.mid(at, n));
        at += n;
    }
    return out;
}

// ---- the camera process ----

int serveMain(const QString& path, int fps, int frames, int connections) {
    // Exit codes: 2 when there are no frames, 3 when listening fails, 0 otherwise.
    const std::vector<QByteArray> pictures = readFrames(path);
    if (pictures.empty()) return 2;
    std::vector<QByteArray> parts;
    // Each multipart part is built once, with boundary, headers and trailing CRLF, so stream
    // threads only send bytes; the threads read these parts but never change them.
    for (const QByteArray& p : pictures)
        parts.push_back("--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                        QByteArray::number(p.size()) + "\r\n\r\n" + p + "\r\n");
    // Port 0 lets the kernel choose a free port.
    const net::TcpListenResult listener = net::openTcpListener(QStringLiteral("127.0.0.1"), 0, 64);
    if (listener.fd < 0) return 3;
    // The port as the first stdout line is what CameraServer's constructor waits for; the flush
    // pushes it into the pipe before this process blocks in poll.
    printf("%u\n", unsigned(listener.port));
    fflush(stdout);
    const QByteArray head =
        "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n"
        "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    std::vector<std::thread> streams;
    // One 60-second deadline covers all accepts together; if fewer clients connect in time, only
    // those already accepted are served.
    const double deadline = monotonicSeconds() + 60;
    for (int c = 0; c < connections; ++c) {
        pollfd p{listener.fd, POLLIN, 0};
        // Remaining time in milliseconds, clamped at 0 so a passed deadline polls once without
        // waiting.
        if (::poll(&p, 1, int(std::max(0.0, deadline - monotonicSeconds()) * 1000)) <= 0) break;
        const int fd = ::accept(listener.fd, nullptr, nullptr);
        if (fd < 0) continue;
        // One thread per connection; parts and head are captured by reference and stay valid
        // because every thread is joined before serveMain returns.
        streams.emplace_back([fd, fps, frames, &parts, &head] {
            char buf[4096];
            (void)!::recv(fd, buf, sizeof buf, 0);  // the request; its content does not matter
            // send may write only part of a buffer, so it is called again until all is sent.
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
            auto sendAll = [fd](const QByteArray& b) {
                qsizetype s = 0;
                while (s < b.size()) {
                    const ssize_t n = ::send(fd, b.constData() + s, size_t(b.size() - s), MSG_NOSIGNAL);
                    if (n <= 0) return false;
                    s += n;
                }
                return true;
            };
            bool ok = sendAll(head);
            timespec next{};
            clock_gettime(CLOCK_MONOTONIC, &next);
            // Sends exactly frames parts, cycling through the pictures, and stops after the first
            // failed send.
            for (int i = 0; ok && i < frames; ++i) {
                ok = sendAll(parts[size_t(i) % parts.size()]);
                // Absolute deadlines keep send time from adding drift; at 25 fps each step is
                // 40,000,000 ns.
                next.tv_nsec += 1000000000L / fps;
                // Carries into seconds so tv_nsec stays below one billion, as clock_nanosleep
                // requires.
                if (next.tv_nsec >= 1000000000L) {
                    next.tv_nsec -= 1000000000L;
                    ++next.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
            // The closing boundary is sent only after every frame went out.
            if (ok) sendAll("--myboundary--\r\n");
            ::shutdown(fd, SHUT_WR);
            // The consumer reads everything before the socket goes.
            pollfd p{fd, POLLIN, 0};
            // Waits until the peer closes, an error occurs or 5 s pass without data.
            while (::poll(&p, 1, 5000) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) {
            }
            ::close(fd);
        });
    }
    ::close(listener.fd);
    // The listener is already closed, so no new stream can start while the threads are joined.
    for (auto& t : streams) t.join();
    return 0;
}

// ---- the stream client as a consumer process ----

int consumeMain(int argc, char** argv) {
    // --consume url streams frames WxH tile
    if (argc < 7) return 2;
    // The positional order is the one consumeArgs produces.
    const QString url = QString::fromLocal8Bit(argv[2]);
    const int streams = atoi(argv[3]);
    const int frames = atoi(argv[4]);
    const QSize target = parseSize(argv[5]);
    const bool tile = atoi(argv[6]) != 0;
    // The offscreen platform lets the consumer run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, never the consumer arguments; qtArgc outlives app as
    // QGuiApplication requires.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);  // captions are drawn with the application's font

    const QUrl u(url);
    // Per-stream state: frames are delivered into sink at the target size, shown holds the frame
    // currently on display, and taken counts frames pulled from the sink.
    struct Stream {
        std::shared_ptr<video::TLatestFrameSink> sink;
        std::unique_ptr<TMJPEGDecoder> client;
        QImage shown;
        quint64 taken = 0;
    };
    // Streams are heap-allocated so the raw pointers captured below stay valid while the vector
    // grows.
    std::vector<std::unique_ptr<Stream>> all;
    for (int i = 0; i < streams; ++i) {
        auto s = std::make_unique<Stream>();
        s->sink = std::make_shared<video::TLatestFrameSink>();
        s->sink->setTargetSize(target);
        TServerAttributes a;
        a.CameraName = QStringLiteral("Camera %1").arg(i + 1);
        a.IP = u.host();
        // Port 80 is used when the URL gives none.
        a.Port = u.port(80);
        a.Path = u.path();
        a.ServerTyp = AxisCam;
        a.Bild = s->sink;
        a.ueberwachung = tile;
        a.frameRate = 1;
        s->client = std::make_unique<TMJPEGDecoder>(true, a, TStreamSettings{});
        Stream* raw = s.get();
        // What a picture control does on the signal: take the newest frame, give the old one back.
        QObject::connect(raw->client.get(), &TMJPEGDecoder::frameShown, [raw, frames, &all, &app] {
            if (auto f = raw->sink->take()) {
                // The new image goes into shown, and the one it replaces goes back to the sink for
                // reuse.
                raw->sink->recycle(std::exchange(raw->shown, std::move(f->image)));
                ++raw->taken;
            }
            // The run ends only once every stream has received at least frames; each signal checks
            // all of them.
            if (raw->client->framesReceived() < quint64(frames)) return;
            for (auto& s : all)
                if (s->client->framesReceived() < quint64(frames)) return;
            app.exit(0);
        });
        all.push_back(std::move(s));
    }
    // Clients start only after every stream and its handler exist.
    for (auto& s : all) s->client->start();
    quint64 lastReceived = 0;
    double lastProgress = monotonicSeconds();
    // Only a stream that stopped short ends the run here (the last frame ends it above); rarely, so
    // that the harness adds no wake-ups of its own.
    QTimer poll;
    // Quits when the total received across all streams has not grown for more than 5 seconds.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        quint64 received = 0;
        for (auto& s : all) received += s->client->framesReceived();
        if (received != lastReceived) {
            lastReceived = received;
            lastProgress = monotonicSeconds();
        }
        if (monotonicSeconds() - lastProgress > 5) app.exit(0);
    });
    poll.start(1000);
    app.exec();
    // Clients are terminated before their counters are read and they are destroyed.
    for (auto& s : all) s->client->Terminate();
    quint64 shown = 0, taken = 0, received = 0;
    for (auto& s : all) {
        shown += s->client->framesShown();
        received += s->client->framesReceived();
        taken += s->taken;
        s->client.reset();
    }
    // This single stdout line becomes ChildUsage::out in runChild.
    printf("shown=%llu taken=%llu received=%llu\n", (unsigned long long)shown, (unsigned long long)taken,
           (unsigned long long)received);
    fflush(stdout);
    return 0;
}

}  // namespace

// ---- test frames ----

QString cameraFramesPath(QSize size) {
    // PORTVUE_BENCH_DATA_DIR comes from the build, e.g. 1280x720 maps to
    // ".../camera-1280x720-q80.frames".
    return QStringLiteral(PORTVUE_BENCH_DATA_DIR "/camera-%1x%2-q80.frames")
        .arg(size.width())
        .arg(size.height());
}

// Returns the cached frames when present; otherwise generates, encodes and caches them, or returns
// empty if ffmpeg is missing or produces nothing.
std::vector<QByteArray> cameraFrames(QSize size) {
    const QString path = cameraFramesPath(size);
    std::vector<QByteArray> frames = readFrames(path);
    if (!frames.empty()) return frames;
    const QString ffmpeg = findTool(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return frames;
    QProcess p;
    // The noise filter varies over time (allf=t), so successive frames differ; the output is raw
    // bgr0, 4 bytes per pixel.
    p.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                     QStringLiteral("testsrc2=size=%1x%2:rate=25,noise=alls=10:allf=t+u")
                         .arg(size.width())
                         .arg(size.height()),
                     "-frames:v", QString::number(kLoopFrames), "-f", "rawvideo", "-pix_fmt", "bgr0", "-"});
    // Waits up to 120 s; whatever output has arrived by then is used.
    p.waitForFinished(120000);
    const QByteArray raw = p.readAllStandardOutput();
    // For example, 640x480 needs 1,228,800 bytes per frame; bgr0's B,G,R,X byte order matches
    // Format_RGB32 on a little-endian host.
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 4;
    video::JpegEncoder encoder;
    QByteArray file(kMagic, 4);
    // Only whole frames are encoded; a trailing partial frame is dropped.
    for (qsizetype at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        // The image wraps raw's bytes without copying, and raw outlives it.
        const QImage img(reinterpret_cast<const uchar*>(raw.constData() + at), size.width(), size.height(),
                         QImage::Format_RGB32);
        // Quality 80 matches "q80" in the cache file name.
        const QByteArray jpeg = encoder.encode(img, 80);  // 4:2:0
        const quint32 n = quint32(jpeg.size());
        // The length is written in host byte order, the same way readFrames reads it.
        file.append(reinterpret_cast<const char*>(&n), 4);
        file.append(jpeg);
        frames.push_back(jpeg);
    }
    // Nothing is cached when no frame was produced.
    if (frames.empty()) return frames;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written to a .tmp file and then renamed, so readFrames never sees a partly written file; the
    // old file is removed first because QFile::rename fails when the target exists.
    QFile out(path + QStringLiteral(".tmp"));
    if (out.open(QIODevice::WriteOnly) && out.write(file) == file.size()) {
        out.close();
        QFile::remove(path);
        out.rename(path);
    }
    return frames;
}

// ---- child processes ----

QString selfPath() {
    // Resolves the running executable on Linux, so child processes run this same binary.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

QString findTool(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

ChildUsage runChild(const QString& program, const QStringList& args, int timeoutMs) {
    ChildUsage u;
    // Everything the child needs is prepared before fork: only exec follows in the child.
    std::vector<QByteArray> store;
    store.push_back(program.toLocal8Bit());
    for (const QString& a : args) store.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    const bool verbose = qEnvironmentVariableIsSet("PORTVUE_BENCH_VERBOSE");
    int pipeFd[2];
    // O_CLOEXEC closes the original descriptors on exec; the dup2 copies on 1 and 2 do not carry
    // the flag, so they survive.
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) return u;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        // Stderr is discarded unless PORTVUE_BENCH_VERBOSE is set.
        if (!verbose) ::dup2(devNull, 2);
        ::execv(argv[0], argv.data());
        // Reached only when exec fails; _exit skips atexit handlers and the stdio buffers copied
        // from the parent.
        _exit(127);
    }
    ::close(pipeFd[1]);
    ::close(devNull);
    // The parent's write end was closed above, so read sees EOF once the child closes its stdout.
    if (pid < 0) {
        ::close(pipeFd[0]);
        return u;
    }
    // One timeout covers the whole run, not each read.
    const double end = monotonicSeconds() + timeoutMs / 1000.0;
    char buf[4096];
    for (;;) {
        pollfd p{pipeFd[0], POLLIN, 0};
        const int left = int((end - monotonicSeconds()) * 1000);
        // On timeout the child is killed; wait4 below reaps it either way.
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        // A poll timeout or interruption loops back to check the deadline again.
        if (::poll(&p, 1, left) <= 0) continue;
        const ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
        if (n <= 0) break;
        u.out.append(buf, n);
    }
    ::close(pipeFd[0]);
    int status = 0;
    rusage r{};
    ::wait4(pid, &status, 0, &r);
    // User plus system CPU time of the reaped child, in seconds.
    u.cpu =
        double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    // On Linux ru_maxrss is in KiB.
    u.maxRssKiB = r.ru_maxrss;
    // Death by a signal maps to 128 + the signal number, e.g. SIGKILL gives 137.
    u.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return u;
}

CameraServer::CameraServer(QSize size, int fps, int frames, int connections) {
    const QString path = cameraFramesPath(size);
    // cameraFrames runs only when the file is missing, to generate it; if that fails, the
    // constructor returns before forking.
    if (!QFile::exists(path) && cameraFrames(size).empty()) return;
    // Every string is converted before fork, so the child only calls exec.
    const QByteArray exe = selfPath().toLocal8Bit();
    const QByteArray file = path.toLocal8Bit();
    const QByteArray f1 = QByteArray::number(fps), f2 = QByteArray::number(frames),
                     f3 = QByteArray::number(connections);
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::execl(exe.constData(), exe.constData(), "--serve", file.constData(), f1.constData(), f2.constData(),
                f3.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipeFd[1]);
    char line[32] = {};
    size_t got = 0;
    pollfd p{pipeFd[0], POLLIN, 0};
    // Reads one byte at a time up to a newline, EOF or 31 bytes; each byte waits up to 10 s.
    while (got < sizeof line - 1 && ::poll(&p, 1, 10000) > 0) {
        const ssize_t n = ::read(pipeFd[0], line + got, 1);
        if (n <= 0 || line[got] == '\n') break;
        ++got;
    }
    ::close(pipeFd[0]);
    // If nothing arrived, line stays zeroed and the port is 0.
    m_port = uint16_t(atoi(line));
}

// Gives the serve child up to 250 × 20 ms = 5 s to finish its streams and exit, then kills it;
// either way it is reaped.
CameraServer::~CameraServer() {
    if (m_pid <= 0) return;
    int status = 0;
    for (int i = 0; i < 250 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
}

QString CameraServer::url(int stream) const {
    return QStringLiteral("http://127.0.0.1:%1/cam%2.mjpg").arg(m_port).arg(stream + 1);
}

// The order must match consumeMain's argv[2] to argv[6].
QStringList consumeArgs(const QString& url, int streams, int frames, QSize target, bool tile) {
    return {QStringLiteral("--consume"),
            url,
            QString::number(streams),
            QString::number(frames),
            QString::fromLatin1(sizeText(target)),
            tile ? QStringLiteral("1") : QStringLiteral("0")};
}

// Returns true when argv selects a child mode, with that mode's result in exitCode; serve needs
// five arguments here, while consume checks its own count.
bool handleChildMode(int argc, char** argv, int& exitCode) {
    if (argc >= 6 && QByteArray(argv[1]) == "--serve") {
        exitCode = serveMain(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
        return true;
    }
    if (argc >= 2 && QByteArray(argv[1]) == "--consume") {
        exitCode = consumeMain(argc, argv);
        return true;
    }
    return false;
}

// ---- figures ----

Lengths Lengths::fromEnvironment() {
    Lengths l;
    bool ok = false;
    // Each override applies only when valid and positive, and the long length must exceed the
    // short one so perFrame's divisor stays positive.
    if (int v = qEnvironmentVariableIntValue("PORTVUE_BENCH_SHORT", &ok); ok && v > 0) l.shortFrames = v;
    if (int v = qEnvironmentVariableIntValue("PORTVUE_BENCH_LONG", &ok); ok && v > l.shortFrames)
        l.longFrames = v;
    if (int v = qEnvironmentVariableIntValue("PORTVUE_BENCH_REPEATS", &ok); ok && v > 0) l.repeats = v;
    return l;
}

// Sorts a copy, so samples keep their order; e.g. {3, 1, 2, 4} gives 2.5, and an empty set gives
// -1, as min and max do.
double Figure::median() const {
    if (samples.empty()) return -1;
    std::vector<double> s = samples;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
}
double Figure::min() const {
    return samples.empty() ? -1 : *std::min_element(samples.begin(), samples.end());
}
double Figure::max() const {
    return samples.empty() ? -1 : *std::max_element(samples.begin(), samples.end());
}

// Example: short 100 and long 600 frames with 4 streams, at 1.2 and 3.2 CPU seconds, give 2.0 /
// (500 × 4) = 1 ms per frame per stream. A repeat with a failed run adds no sample.
Figure perFrame(const Consumer& run, int streams, const Lengths& lengths) {
    Figure f;
    for (int r = 0; r < lengths.repeats; ++r) {
        const ChildUsage s = run(lengths.shortFrames);
        const ChildUsage l = run(lengths.longFrames);
        if (s.cpu < 0 || l.cpu < 0 || s.status != 0 || l.status != 0) continue;
        f.samples.push_back((l.cpu - s.cpu) / double((lengths.longFrames - lengths.shortFrames) * streams));
        // Peak RSS is the largest over the long runs; lastOut keeps the latest long run's stdout.
        f.rssKiB = std::max(f.rssKiB, l.maxRssKiB);
        f.lastOut = l.out;
    }
    return f;
}

Consumer externalConsumer(QSize size, int streams, int fps, const QString& program,
                          std::function<QStringList(const CameraServer&, int frames)> makeArgs) {
    // Each call starts a new camera server for exactly that many frames and streams; it is waited
    // for or killed when the call returns.
    return [=](int frames) {
        if (program.isEmpty()) return ChildUsage{};
        CameraServer camera(size, fps, frames, streams);
        if (!camera.ok()) return ChildUsage{};
        return runChild(program, makeArgs(camera, frames));
    };
}

// Returns the thread CPU seconds per libjpeg-turbo decode at scale 1/denom; the output size comes
// from the first frame, so every frame must have its dimensions.
double bareDecodeSeconds(const std::vector<QByteArray>& frames, int denom, int fps, int count) {
    if (frames.empty()) return -1;
    tjhandle h = tjInitDecompress();
    int w = 0, hgt = 0, sub = 0, cs = 0;
    tjDecompressHeader3(h, reinterpret_cast<const unsigned char*>(frames[0].constData()),
                        static_cast<unsigned long>(frames[0].size()), &w, &hgt, &sub, &cs);
    // For example, 1920x1080 with denom 2 decodes to 960x540.
    const tjscalingfactor f{1, denom};
    QImage out(TJSCALED(w, f), TJSCALED(hgt, f), QImage::Format_RGB32);
    auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    auto decode = [&](const QByteArray& j) {
        tjDecompress2(h, reinterpret_cast<const unsigned char*>(j.constData()),
                      static_cast<unsigned long>(j.size()), out.bits(), out.width(), int(out.bytesPerLine()),
                      out.height(), TJPF_BGRX, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE);
    };
    // Every frame is decoded once before timing starts.
    for (const QByteArray& j : frames) decode(j);  // pages and tables in place
    const double c0 = threadCpu();
    int n = 0;
    // Back to back, at least 1 s of CPU time and 100 decodes are measured and count is ignored;
    // otherwise exactly count decodes run at the given rate.
    if (fps <= 0) {
        // Back to back: the decoder's best case, everything hot in the caches.
        while (threadCpu() - c0 < 1.0 || n < 100) decode(frames[size_t(n++) % frames.size()]);
    } else {
        // At the camera's rate, like a stream: between frames the caches serve other work.
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (; n < count; ++n) {
            decode(frames[size_t(n) % frames.size()]);
            next.tv_nsec += 1000000000L / fps;
            if (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    // Thread CPU time leaves out the sleeps between paced frames.
    const double used = threadCpu() - c0;
    tjDestroy(h);
    return used / n;
}

QString ratioText(double value) {
    // Non-positive values, including the -1 failure marker, print as "n/a".
    return value > 0 ? QString::number(value, 'f', 2) : QStringLiteral("n/a");
}

QString microseconds(const Figure& f) {
    if (!f.valid()) return QStringLiteral("n/a");
    // The median is padded to 7 characters with one decimal, followed by the min–max range.
    return QStringLiteral("%1 µs  [%2 – %3]")
        .arg(f.median() * 1e6, 7, 'f', 1)
        .arg(f.min() * 1e6, 0, 'f', 1)
        .arg(f.max() * 1e6, 0, 'f', 1);
}

double ratioOf(const Figure& a, const Figure& b) {
    // Returns -1 when either figure is invalid or the divisor is not positive; ratioText prints
    // that as "n/a".
    if (!a.valid() || !b.valid() || b.median() <= 0) return -1;
    return a.median() / b.median();
}

void printRatio(const QString& what, double ratio, double atMost) {
    // A negative field width pads the label on the right, keeping the ratio column aligned.
    QString line = QStringLiteral("  %1 %2").arg(what, -64).arg(ratioText(ratio), 6);
    // An atMost of 0 or less means the line has no target.
    if (atMost > 0 && ratio > 0)
        line += QStringLiteral("   target ≤ %1: %2")
                    .arg(atMost, 0, 'f', 2)
                    .arg(ratio <= atMost ? "met" : "MISSED");
    printf("%s\n", line.toUtf8().constData());
}

void printAbsolute(const QString& what, const Figure& f, const QString& extra) {
    QString line = QStringLiteral("  %1 %2").arg(what, -52).arg(microseconds(f));
    // KiB is converted to MiB.
    if (f.rssKiB > 0) line += QStringLiteral("  peak %1 MiB").arg(double(f.rssKiB) / 1024.0, 0, 'f', 1);
    if (!extra.isEmpty()) line += QStringLiteral("  ") + extra;
    printf("%s\n", line.toUtf8().constData());
}

QString loadNote() {
    QFile f(QStringLiteral("/proc/loadavg"));
    QString load = QStringLiteral("?");
    // The first three fields of /proc/loadavg are the 1-, 5- and 15-minute load averages.
    if (f.open(QIODevice::ReadOnly)) load = QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
    return QStringLiteral("load average %1 on %2 cores").arg(load).arg(std::thread::hardware_concurrency());
}

}  // namespace portvue::bench
