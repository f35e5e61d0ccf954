// The surveillance window with 16 live cameras, side by side with GStreamer doing the same work, on
// the same paced camera-like streams (bench/support/CameraStream.h: 640x480 at 25 fps, one stream per
// connection, served by a child process whose CPU is in no figure).
//
//  - Sixteen tiles: the whole window ("4 x 4 videos" at 1280x800, offscreen) as a child process until
//    every tile has received the stream, against one gst-launch-1.0 with 16 x souphttpsrc !
//    multipartdemux ! jpegdec ! videoscale (to the 264x198 a tile shows of a 640x480 picture) !
//    fakesink. CPU of the whole process per frame with start-up removed by differencing a short and
//    a long run, CPU per second of video, frames shown (taken by the GUI and painted) per second,
//    peak resident memory. Ratios first. Beside them the floor: bare TurboJPEG decoding the same
//    frames at the tiles' DCT scale, paced like one stream, which shows how much of the window's
//    figure (and of GStreamer's) the decode alone takes.
//  - Tear-down: closing the window stops every tile, each on its own thread; 16 tiles against one
//    (median of 5), and a layout change from 16 tiles to 12 until the new tiles stand.
//  - Resize: 20 resizes within the layout; new connections counted at the simulated cameras.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "SimCamera.h"
#include "config/cfgUnit.h"
#include "support/CameraStream.h"
#include "surveillance/TilePicture.h"
#include "surveillance/ueberwachungUnit.h"
#include "video/JpegCodec.h"

using namespace portvue;
using namespace portvue::bench;

namespace {

constexpr int kTiles = 16;
constexpr QSize kCamera(640, 480);
constexpr QSize kWindow(1280, 800);
constexpr QSize kShownPicture(264, 198);  // a 640x480 picture letterboxed into a 318x198 tile

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename F>
bool waitFor(F done, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Counts paint events: proof that every taken frame was really drawn.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A configuration of its own with one tile per stream.
std::unique_ptr<TVideoConfig> tileConfig(const QString& home, TLayoutTyp layout,
                                         const std::vector<std::pair<QString, int>>& cameras,
                                         const QString& path) {
    auto config = std::make_unique<TVideoConfig>(home + QStringLiteral("/registry.reg"));
    setVideoConfig(config.get());
    config->schreibeFirstPictPath(home + QStringLiteral("/Pictures/"));
    config->schreibeStoreVideo(false);
    config->schreibeFrameRate(1);
    config->schreibeLayout(layout);
    for (int i = 0; i < int(cameras.size()); ++i) {
        auto e = std::make_unique<TSurveillanceConfig>();
        e->typ = unknown;
        e->name = QStringLiteral("Camera %1").arg(i + 1);
        e->ipAddr = cameras[size_t(i)].first;
        e->port = cameras[size_t(i)].second;
        e->path = path.isEmpty() ? QStringLiteral("/cam%1.mjpg").arg(i + 1) : path;
        config->survList().add(QString::number(i), std::move(e));
    }
    config->schreibeUeberwachungKameras();
    return config;
}

std::unique_ptr<TueberwachungForm> openWindow(TVideoConfig& config, int tiles) {
    auto w = std::make_unique<TueberwachungForm>(config);
    w->resize(kWindow);
    w->show();
    waitFor([&] { return !w->rebuilding() && w->tileCount() == tiles; });
    return w;
}

void closeWindow(std::unique_ptr<TueberwachungForm>& w) {
    w->setProperty("mayClose", true);
    w->close();
    w.reset();
}

// --tiles url frames: the window with 16 tiles on the camera's 16 streams, until each tile has
// received `frames` frames.
int tilesMain(int argc, char** argv) {
    if (argc < 4) return 2;
    const QUrl url(QString::fromLocal8Bit(argv[2]));
    const int frames = atoi(argv[3]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    std::vector<std::pair<QString, int>> cameras(kTiles, {url.host(), url.port()});
    auto config = tileConfig(home.path(), r4x4, cameras, {});
    auto w = openWindow(*config, kTiles);
    PaintCounter counter;
    for (int i = 0; i < kTiles; ++i) w->tilePicture(i)->installEventFilter(&counter);
    double lastProgress = monotonicSeconds();
    quint64 lastReceived = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        quint64 received = 0;
        bool done = true;
        for (int i = 0; i < kTiles; ++i) {
            const TMJPEGDecoder* d = w->camera(i) ? w->camera(i)->decoder() : nullptr;
            const quint64 r = d ? d->framesReceived() : 0;
            received += r;
            done = done && r >= quint64(frames);
        }
        if (received != lastReceived) {
            lastReceived = received;
            lastProgress = monotonicSeconds();
        }
        if (done || monotonicSeconds() - lastProgress > 5) app.exit(0);
    });
    poll.start(20);
    app.exec();
    quint64 shown = 0, taken = 0;
    for (int i = 0; i < kTiles; ++i) {
        if (const TVideoObjekt* t = w->camera(i); t && t->decoder()) shown += t->decoder()->framesShown();
        taken += w->tilePicture(i)->framesPainted();
    }
    const QSize tile = w->tilePicture(0)->size();
    closeWindow(w);
    printf("shown=%llu taken=%llu painted=%d tile=%dx%d\n", (unsigned long long)shown,
           (unsigned long long)taken, counter.paints, tile.width(), tile.height());
    fflush(stdout);
    setVideoConfig(nullptr);
    return 0;
}

QByteArray field(const QByteArray& out, const QByteArray& key) {
    for (const QByteArray& f : out.trimmed().split(' '))
        if (f.startsWith(key + "=")) return f.mid(key.size() + 1);
    return {};
}

void sixteenTiles(const Lengths& L) {
    if (cameraFrames(kCamera).empty()) {
        printf("no test frames (is FFmpeg installed?)\n");
        return;
    }
    const Figure window = perFrame(
        externalConsumer(kCamera, kTiles, L.fps, selfPath(),
                         [](const CameraServer& c, int frames) {
                             return QStringList{QStringLiteral("--tiles"), c.url(), QString::number(frames)};
                         }),
        kTiles, L);
    const Figure gst =
        perFrame(externalConsumer(kCamera, kTiles, L.fps, findTool(QStringLiteral("gst-launch-1.0")),
                                  [](const CameraServer& c, int) {
                                      QStringList args{QStringLiteral("-q")};
                                      for (int i = 0; i < kTiles; ++i)
                                          args << QStringLiteral("souphttpsrc")
                                               << QStringLiteral("location=%1").arg(c.url(i)) << "!"
                                               << "multipartdemux"
                                               << "!"
                                               << "jpegdec"
                                               << "!"
                                               << "videoscale"
                                               << "!"
                                               << QStringLiteral("video/x-raw,width=%1,height=%2")
                                                      .arg(kShownPicture.width())
                                                      .arg(kShownPicture.height())
                                               << "!"
                                               << "fakesink";
                                      return args;
                                  }),
                 kTiles, L);
    // The decode alone, as the tiles do it (the DCT scale that covers the shown picture, into a
    // reused BGRX buffer), paced like a stream: what no change outside the JPEG decoder can go below.
    const int denom = video::JpegDecoder::chooseScale(kCamera, kShownPicture).denom;
    Figure floor;
    for (int r = 0; r < L.repeats; ++r)
        floor.samples.push_back(bareDecodeSeconds(cameraFrames(kCamera), denom, L.fps, 75));
    const qint64 sent = qint64(kTiles) * L.longFrames;
    const double seconds = double(L.longFrames) / L.fps;
    const qint64 taken = field(window.lastOut, "taken").toLongLong();
    printf(
        "\n16 tiles of %dx%d cameras at %d fps, \"4 x 4 videos\" at %dx%d (tiles %s); CPU per frame, "
        "start-up removed\n",
        kCamera.width(), kCamera.height(), L.fps, kWindow.width(), kWindow.height(),
        field(window.lastOut, "tile").constData());
    printf(" ratios:\n");
    printRatio(QStringLiteral("surveillance window / GStreamer (16 x jpegdec ! videoscale)"),
               ratioOf(window, gst), 0.7);
    printRatio(QStringLiteral("bare TurboJPEG at 1/%1, 25 fps (the decode alone) / GStreamer").arg(denom),
               ratioOf(floor, gst), 0);
    printRatio(
        QStringLiteral("surveillance window / bare TurboJPEG at 1/%1 (everything but the decode)").arg(denom),
        ratioOf(window, floor), 0);
    printRatio(QStringLiteral("frames taken by the GUI and painted / frames sent"),
               sent > 0 ? double(taken) / double(sent) : -1, 0);
    printf(" absolute (median of %d [min – max]):\n", L.repeats);
    printAbsolute(QStringLiteral("surveillance window, whole process"), window,
                  QStringLiteral("%1 frames/s shown, %2 painted of %3 sent")
                      .arg(double(taken) / seconds, 0, 'f', 1)
                      .arg(QString::fromLatin1(field(window.lastOut, "painted")))
                      .arg(sent));
    printAbsolute(QStringLiteral("GStreamer, one gst-launch"), gst);
    printAbsolute(QStringLiteral("bare TurboJPEG at 1/%1, 25 fps, one stream").arg(denom), floor);
    if (window.valid() && gst.valid())
        printf("  CPU for 400 frames per second: window %.1f %%, GStreamer %.1f %% of one core\n",
               window.median() * kTiles * L.fps * 100, gst.median() * kTiles * L.fps * 100);
    printf("  peak memory of the window process: %.1f MiB (target below 150)\n",
           double(window.rssKiB) / 1024.0);
    fflush(stdout);
}

// In-process: simulated cameras on 127.0.0.x that count their connections.
struct SimCameras {
    std::vector<std::unique_ptr<sim::SimCamera>> cams;
    explicit SimCameras(int n) {
        for (int i = 0; i < n; ++i) {
            sim::CameraBehaviour b;
            b.fps = 25;
            const QString address = QStringLiteral("127.0.0.%1").arg(120 + i);
            cams.push_back(std::make_unique<sim::SimCamera>(QStringLiteral("Cam%1").arg(i), address, 0, b,
                                                            [](const QString&) {}));
            cams.back()->start();
        }
    }
    std::vector<std::pair<QString, int>> endpoints() const {
        std::vector<std::pair<QString, int>> out;
        for (const auto& c : cams) out.push_back({c->address(), c->port()});
        return out;
    }
    uint64_t connections() const {
        uint64_t n = 0;
        for (const auto& c : cams) n += c->connectionsAccepted();
        return n;
    }
};

bool allShowing(const TueberwachungForm& w, int cameras) {
    for (int i = 0; i < cameras; ++i)
        if (!w.tilePicture(i) || w.tilePicture(i)->framesPainted() < 3) return false;
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void tearDownAndResize() {
    QTemporaryDir home;
    SimCameras sims(kTiles);
    const auto closeMs = [&](int cameras) {
        std::vector<std::pair<QString, int>> e = sims.endpoints();
        e.resize(size_t(cameras));
        auto config = tileConfig(home.path(), r4x4, e, QStringLiteral("/video.mjpg"));
        auto w = openWindow(*config, kTiles);
        waitFor([&] { return allShowing(*w, cameras); });
        QElapsedTimer t;
        t.start();
        w->setProperty("mayClose", true);
        w->close();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        w.reset();
        setVideoConfig(nullptr);
        return ms;
    };
    std::vector<double> one, sixteen, relayout;
    for (int run = 0; run < 5; ++run) {
        one.push_back(closeMs(1));
        sixteen.push_back(closeMs(kTiles));
        auto config = tileConfig(home.path(), r4x4, sims.endpoints(), QStringLiteral("/video.mjpg"));
        auto w = openWindow(*config, kTiles);
        waitFor([&] { return allShowing(*w, kTiles); });
        config->schreibeLayout(r4x3);
        QElapsedTimer t;
        t.start();
        w->setLayout(r4x3);
        waitFor([&] { return !w->rebuilding() && w->tileCount() == 12; });
        relayout.push_back(double(t.nsecsElapsed()) / 1e6);
        closeWindow(w);
        setVideoConfig(nullptr);
    }
    printf("\nTear-down (median of 5):\n");
    printRatio(QStringLiteral("closing with 16 running tiles / with 1"), median(sixteen) / median(one), 1.5);
    printf("  closing with 1 tile %.2f ms, with 16 tiles %.2f ms; layout change 16 -> 12 tiles %.1f ms\n",
           median(one), median(sixteen), median(relayout));

    auto config = tileConfig(home.path(), r4x4, sims.endpoints(), QStringLiteral("/video.mjpg"));
    auto w = openWindow(*config, kTiles);
    waitFor([&] { return allShowing(*w, kTiles); });
    const uint64_t before = sims.connections();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i) {
        w->resize(i % 2 ? kWindow : QSize(1000, 700));
        QCoreApplication::processEvents();
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const quint64 painted0 = w->tilePicture(15)->framesPainted();
    waitFor([&] { return w->tilePicture(15)->framesPainted() >= painted0 + 10; }, 5000);
    printf(
        "\nResize within the layout: 20 resizes, %.2f ms each; new connections at the cameras: %llu "
        "(target 0); tile 15 went on painting: %s\n",
        ms / 20, (unsigned long long)(sims.connections() - before),
        w->tilePicture(15)->framesPainted() >= painted0 + 10 ? "yes" : "NO");
    closeWindow(w);
    setVideoConfig(nullptr);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    if (handleChildMode(argc, argv, exitCode)) return exitCode;
    if (argc >= 2 && QByteArray(argv[1]) == "--tiles") return tilesMain(argc, argv);
    if (qEnvironmentVariableIsEmpty("PORTVUE_NET_INTERFACES")) qputenv("PORTVUE_NET_INTERFACES", "lo");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    const Lengths L = Lengths::fromEnvironment();
    printf("Surveillance window side by side (%s; %d and %d frames per stream and run, %d runs each)\n",
           loadNote().toUtf8().constData(), L.shortFrames, L.longFrames, L.repeats);
    sixteenTiles(L);
    tearDownAndResize();
    printf("(%s at the end)\n", loadNote().toUtf8().constData());
    return 0;
}
