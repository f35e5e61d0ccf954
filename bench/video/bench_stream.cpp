// The stream client side by side with the tools users would otherwise pick, on the same camera-like
// stream (see bench/support/CameraStream.h for how every figure is made: camera-like frames, a paced
// camera process, consumers as whole processes, start-up removed by differencing two lengths):
//
//   one stream, full size:  the client (BGRX into the latest-frame sink, a GUI thread taking each
//                           frame), GStreamer `souphttpsrc ! multipartdemux ! jpegdec ! fakesink`
//                           (YUV out) and `... jpegdec ! videoconvert ! BGRx ! fakesink`, FFmpeg
//                           `-f mpjpeg -i URL -f null -`, and bare TurboJPEG decoding to BGRX with the
//                           client's flags (the floor);
//   one stream, a 480x270 tile: the client composing the tile, FFmpeg with `-lowres` at the same
//                           fast DCT scale and scaling the rest;
//   sixteen streams into 480x270 tiles: the client, one gst-launch with sixteen
//                           `jpegdec ! videoscale` pipelines; CPU, frames shown, peak memory;
//   ConnectToFirstFrame:    from the start of the connect to the first frame in the sink.
//
// Ratios come first (with the targets), absolute figures second. Run it on a quiet machine: the
// load average is printed with the figures. PORTVUE_BENCH_SHORT/LONG/REPEATS change the lengths,
// PORTVUE_BENCH_ONLY=one|sixteen runs one part.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "support/CameraStream.h"
#include "video/FrameScaling.h"
#include "video/JpegCodec.h"
#include "video/MJPEGDecoderThread.h"

using namespace portvue;
using namespace portvue::bench;

namespace {

// The tile size both tile comparisons aim at; the picture actually drawn is the camera frame
// letterboxed into it by video::letterboxRect, so its size depends on the camera's aspect ratio.
constexpr QSize kTile(480, 270);

// Empty when gst-launch-1.0 is not installed; main prints that once, and the GStreamer figures
// then show as n/a.
QString gst() {
    return findTool(QStringLiteral("gst-launch-1.0"));
}
QString ffmpeg() {
    return findTool(QStringLiteral("ffmpeg"));
}

// One pipeline per stream, all in one gst-launch.
QStringList gstArgs(const CameraServer& camera, int streams, const QString& tail) {
    QStringList args{QStringLiteral("-q")};
    for (int i = 0; i < streams; ++i) {
        args << QStringLiteral("souphttpsrc") << QStringLiteral("location=%1").arg(camera.url(i)) << "!"
             << "multipartdemux"
             << "!"
             << "jpegdec";
        // `tail` is spliced in token by token right after jpegdec, so a non-empty tail must start
        // with "!"; e.g. "! videoconvert ! video/x-raw,format=BGRx" becomes the four tokens "!",
        // "videoconvert", "!", "video/x-raw,format=BGRx". Splitting on spaces means no element or
        // caps string in it may contain a space.
        for (const QString& t : tail.split(QLatin1Char(' '), Qt::SkipEmptyParts)) args << t;
        args << "!"
             << "fakesink";
    }
    return args;
}

// The DCT scale FFmpeg's -lowres would use for the same tile (1/2^lowres), chosen by the client's rule.
int lowresFor(QSize camera, QSize fitted) {
    const video::JpegScale s = video::JpegDecoder::chooseScale(camera, fitted);
    int lowres = 0;
    // Counts the halvings from denom down to 1: denom 4 gives 4 → 2 → 1, lowres 2; denom 1 gives
    // 0.
    for (int d = s.denom; d > 1; d /= 2) ++lowres;
    return lowres;
}

// Each run of the returned Consumer starts a fresh camera and runs this executable in consume mode
// against it; the lambda copies streams, target and tile, so it outlives this call.
Consumer clientConsumer(QSize size, int streams, int fps, QSize target, bool tile) {
    return externalConsumer(size, streams, fps, selfPath(), [=](const CameraServer& c, int frames) {
        return consumeArgs(c.url(), streams, frames, target, tile);
    });
}

struct Counts {
    qint64 shown = 0, taken = 0, received = 0;
};
// Parses the consumer's "shown=<n> taken=<n> received=<n>" line: tokens without '=' and unknown
// keys are skipped, and a missing or non-numeric value stays 0; e.g. "shown=250 taken=248
// received=250" gives 250, 248, 250.
Counts countsOf(const QByteArray& out) {
    Counts c;
    for (const QByteArray& field : out.trimmed().split(' ')) {
        const qsizetype eq = field.indexOf('=');
        if (eq < 0) continue;
        const QByteArray k = field.left(eq);
        const qint64 v = field.mid(eq + 1).toLongLong();
        if (k == "shown") c.shown = v;
        if (k == "taken") c.taken = v;
        if (k == "received") c.received = v;
    }
    return c;
}

// Every perFrame below runs `repeats` short and long runs, each against its own camera, so this
// part's wall time grows with the number of figures times the repeats.
void oneStream(QSize size, const Lengths& L) {
    const std::vector<QByteArray>& frames = cameraFrames(size);
    if (frames.empty()) {
        printf("\n%dx%d: no test frames (is FFmpeg installed?)\n", size.width(), size.height());
        return;
    }
    // Average compressed size, for the header only; frames is known non-empty here, so the
    // division below cannot be by zero.
    qint64 bytes = 0;
    for (const QByteArray& f : frames) bytes += f.size();
    // The letterboxed picture size drives both the DCT scale chosen for FFmpeg's -lowres and its
    // final scale filter, so FFmpeg decodes at the scale the client uses and ends at exactly the
    // client's picture size.
    const QRect fitted = video::letterboxRect(size, kTile);
    const int lowres = lowresFor(size, fitted.size());

    // An empty target with tile false means the client keeps full-size frames.
    const Figure client = perFrame(clientConsumer(size, 1, L.fps, {}, false), 1, L);
    // The external tools ignore `frames`: they stop when the camera closes the stream after
    // serving that many frames.
    const Figure gstYuv = perFrame(
        externalConsumer(size, 1, L.fps, gst(), [](const CameraServer& c, int) { return gstArgs(c, 1, {}); }),
        1, L);
    const Figure gstBgrx = perFrame(
        externalConsumer(size, 1, L.fps, gst(),
                         [](const CameraServer& c, int) {
                             return gstArgs(c, 1, QStringLiteral("! videoconvert ! video/x-raw,format=BGRx"));
                         }),
        1, L);
    const Figure ff =
        perFrame(externalConsumer(size, 1, L.fps, ffmpeg(),
                                  [](const CameraServer& c, int) {
                                      return QStringList{"-hide_banner", "-loglevel", "fatal", "-nostdin",
                                                         "-f",           "mpjpeg",    "-i",    c.url(),
                                                         "-f",           "null",      "-"};
                                  }),
                 1, L);
    const Figure clientTile = perFrame(clientConsumer(size, 1, L.fps, kTile, true), 1, L);
    const Figure ffTile = perFrame(
        externalConsumer(size, 1, L.fps, ffmpeg(),
                         [=](const CameraServer& c, int) {
                             return QStringList{
                                 "-hide_banner",
                                 "-loglevel",
                                 "fatal",
                                 "-nostdin",
                                 "-lowres",
                                 QString::number(lowres),
                                 "-f",
                                 "mpjpeg",
                                 "-i",
                                 c.url(),
                                 "-vf",
                                 QStringLiteral("scale=%1:%2").arg(fitted.width()).arg(fitted.height()),
                                 "-f",
                                 "null",
                                 "-"};
                         }),
        1, L);
    // The floor paced like the stream (one decode every 40 ms, caches as cold as the client's) and
    // back to back (hot caches, the decoder's best case).
    Figure floor, floorHot, floorTile;
    // The floors are measured in this process, per repeat, so they have as many samples as the
    // process figures. floorTile's 1 << lowres equals the client's denominator when that is a
    // power of two; floorHot passes fps 0, so it decodes back to back.
    for (int r = 0; r < L.repeats; ++r) {
        floor.samples.push_back(bareDecodeSeconds(frames, 1, L.fps, 75));
        floorTile.samples.push_back(bareDecodeSeconds(frames, 1 << lowres, L.fps, 75));
        floorHot.samples.push_back(bareDecodeSeconds(frames, 1));
    }

    printf("\n%dx%d camera, %d fps, %lld bytes per frame on average; CPU per frame, start-up removed\n",
           size.width(), size.height(), L.fps, bytes / qint64(frames.size()));
    printf(" ratios:\n");
    // The last argument is the target the ratio is held against in the printed verdict.
    printRatio(QStringLiteral("client full / GStreamer jpegdec ! videoconvert ! BGRx"),
               ratioOf(client, gstBgrx), 0.75);
    printRatio(QStringLiteral("client full / GStreamer jpegdec (YUV out)"), ratioOf(client, gstYuv), 1.0);
    printRatio(QStringLiteral("client full / bare TurboJPEG to BGRX at 25 fps (the floor)"),
               ratioOf(client, floor), 1.15);
    printRatio(QStringLiteral("client full / bare TurboJPEG back to back (hot caches)"),
               ratioOf(client, floorHot), 0);
    printRatio(QStringLiteral("client full / ffmpeg -f null"), ratioOf(client, ff), 0);
    printRatio(QStringLiteral("client %1x%2 tile / ffmpeg -lowres %3 + scale to %4x%5")
                   .arg(kTile.width())
                   .arg(kTile.height())
                   .arg(lowres)
                   .arg(fitted.width())
                   .arg(fitted.height()),
               ratioOf(clientTile, ffTile), 0);
    printRatio(QStringLiteral("client %1x%2 tile / bare TurboJPEG at 1/%3, 25 fps")
                   .arg(kTile.width())
                   .arg(kTile.height())
                   .arg(1 << lowres),
               ratioOf(clientTile, floorTile), 0);
    printf(" absolute (median of %d [min – max]):\n", L.repeats);
    // The counts come from the last long run only, so they are compared with longFrames, the
    // frames that run asked for.
    const Counts cc = countsOf(client.lastOut);
    printAbsolute(
        QStringLiteral("client, full size"), client,
        QStringLiteral("shown %1 / taken by the GUI %2 of %3").arg(cc.shown).arg(cc.taken).arg(L.longFrames));
    printAbsolute(QStringLiteral("GStreamer jpegdec (YUV)"), gstYuv);
    printAbsolute(QStringLiteral("GStreamer jpegdec ! videoconvert ! BGRx"), gstBgrx);
    printAbsolute(QStringLiteral("ffmpeg -f null"), ff);
    printAbsolute(QStringLiteral("bare TurboJPEG, full size, 25 fps"), floor);
    printAbsolute(QStringLiteral("bare TurboJPEG, full size, back to back"), floorHot);
    printAbsolute(QStringLiteral("client, %1x%2 tile").arg(kTile.width()).arg(kTile.height()), clientTile);
    printAbsolute(QStringLiteral("ffmpeg -lowres %1, tile").arg(lowres), ffTile);
    printAbsolute(QStringLiteral("bare TurboJPEG at 1/%1, 25 fps").arg(1 << lowres), floorTile);
    fflush(stdout);
}

// Silently skips sizes without test frames, since oneStream has already reported them.
void sixteenStreams(QSize size, const Lengths& L) {
    constexpr int kStreams = 16;
    if (cameraFrames(size).empty()) return;
    // Passing kStreams makes perFrame divide by the frames of all sixteen streams, so the figure
    // is CPU per single decoded frame.
    const Figure client = perFrame(clientConsumer(size, kStreams, L.fps, kTile, true), kStreams, L);
    const Figure gstTiles = perFrame(
        externalConsumer(size, kStreams, L.fps, gst(),
                         [](const CameraServer& c, int) {
                             return gstArgs(c, kStreams,
                                            QStringLiteral("! videoscale ! video/x-raw,width=%1,height=%2")
                                                .arg(kTile.width())
                                                .arg(kTile.height()));
                         }),
        kStreams, L);
    const Counts cc = countsOf(client.lastOut);
    // With the defaults, 16 × 250 = 4000 frames served in the long run.
    const qint64 sent = qint64(kStreams) * L.longFrames;
    printf("\n16 streams of %dx%d at %d fps into %dx%d tiles; CPU per frame, start-up removed\n",
           size.width(), size.height(), L.fps, kTile.width(), kTile.height());
    printf(" ratios:\n");
    printRatio(QStringLiteral("client / GStreamer (16 x jpegdec ! videoscale, one gst-launch)"),
               ratioOf(client, gstTiles), 0.8);
    printRatio(
        QStringLiteral("client peak memory / GStreamer's"),
        client.rssKiB > 0 && gstTiles.rssKiB > 0 ? double(client.rssKiB) / double(gstTiles.rssKiB) : -1, 1.2);
    printRatio(QStringLiteral("frames shown / frames sent"), sent > 0 ? double(cc.shown) / double(sent) : -1,
               0);
    printf(" absolute (median of %d [min – max]):\n", L.repeats);
    printAbsolute(
        QStringLiteral("client, 16 tiles"), client,
        QStringLiteral("shown %1, taken by the GUI %2, sent %3").arg(cc.shown).arg(cc.taken).arg(sent));
    printAbsolute(QStringLiteral("GStreamer, 16 x jpegdec ! videoscale"), gstTiles);
    fflush(stdout);
}

// The decoder alone, in this thread, at the fast scales.
void BM_DecodeOnly(benchmark::State& state) {
    // The three benchmark arguments are width, height and DCT denominator.
    const QSize size(int(state.range(0)), int(state.range(1)));
    const auto& pics = cameraFrames(size);
    if (pics.empty()) {
        state.SkipWithError("no test frames");
        return;
    }
    video::JpegDecoder dec;
    const video::JpegScale scale{1, int(state.range(2))};
    QImage out;
    // Cycles through the looping test frames, so every iteration decodes a different picture of
    // the sequence.
    size_t i = 0;
    for (auto _ : state) {
        dec.decodeInto(pics[i++ % pics.size()], scale, out);
        // Keeps the decoded pixels observable, so the decode cannot be optimised away.
        benchmark::DoNotOptimize(out.constBits());
    }
}
// Each camera size at scales 1, 1/2 and 1/4.
BENCHMARK(BM_DecodeOnly)
    ->Args({640, 480, 1})
    ->Args({640, 480, 2})
    ->Args({640, 480, 4})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 2})
    ->Args({1280, 720, 4})
    ->Unit(benchmark::kMicrosecond);

// Per iteration: a camera serving 5 frames on one connection, a client writing into its own
// latest-frame sink, and polling every 200 µs for at most 10000 polls until the first frame lands;
// the measured time runs from the client's first connect to that frame, and is fed in as manual
// time.
void BM_ConnectToFirstFrame(benchmark::State& state) {
    std::vector<double> us;
    for (auto _ : state) {
        CameraServer camera(QSize(640, 480), 25, 5, 1);
        auto sink = std::make_shared<video::TLatestFrameSink>();
        TServerAttributes a;
        a.CameraName = "bench";
        a.IP = "127.0.0.1";
        a.Port = QUrl(camera.url()).port();
        a.Path = "/cam1.mjpg";
        a.ServerTyp = AxisCam;
        a.Bild = sink;
        TMJPEGDecoder client(true, a, {});
        client.start();
        for (int i = 0; i < 10000 && client.firstFrameNs() == 0; ++i) QThread::usleep(200);
        const double t = double(client.firstFrameNs() - client.firstConnectNs()) / 1e9;
        us.push_back(t * 1e6);
        state.SetIterationTime(t);
        // Stops the client while its camera is still alive; both are destroyed at the end of the
        // iteration.
        client.Terminate();
    }
    // With the 20 iterations set below, index 10 is the upper of the two middle values.
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["max_us"] = us.back();
}
BENCHMARK(BM_ConnectToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    // Must come first: child invocations (--serve, --consume) do their work and leave here, before
    // any application or benchmark set-up.
    if (handleChildMode(argc, argv, exitCode)) return exitCode;
    // Set before the application object is built, because the platform plugin is chosen in its
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Runs after QGuiApplication has seen argv; benchmark::Initialize removes the --benchmark_*
    // flags it recognises.
    benchmark::Initialize(&argc, argv);
    // Setting PORTVUE_BENCH_SKIP_SIDE_BY_SIDE leaves only the in-process microbenchmarks below.
    const bool sideBySide = !qEnvironmentVariableIsSet("PORTVUE_BENCH_SKIP_SIDE_BY_SIDE");
    if (sideBySide) {
        const Lengths L = Lengths::fromEnvironment();
        printf("Stream client side by side (%s; %d and %d frames per run, %d runs each)\n",
               loadNote().toUtf8().constData(), L.shortFrames, L.longFrames, L.repeats);
        if (gst().isEmpty()) printf("gst-launch-1.0 is missing: GStreamer figures are n/a\n");
        if (ffmpeg().isEmpty()) printf("ffmpeg is missing: no test frames, no FFmpeg figures\n");
        // PORTVUE_BENCH_ONLY=one or =sixteen runs one part alone.
        const QByteArray only = qgetenv("PORTVUE_BENCH_ONLY");
        if (only.isEmpty() || only == "one")
            for (const QSize size : {QSize(640, 480), QSize(1280, 720)}) oneStream(size, L);
        if (only.isEmpty() || only == "sixteen")
            for (const QSize size : {QSize(640, 480), QSize(1280, 720)}) sixteenStreams(size, L);
        // The load is printed again at the end, so a machine that got busy during the runs shows
        // in the output.
        printf("\n(%s at the end)\n\n", loadNote().toUtf8().constData());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
