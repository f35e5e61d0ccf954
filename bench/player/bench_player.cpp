// The player's speed, in one run, printed side by side:
//   - jumping to random frames of a 45,000-frame recording until the picture is in the viewer;
//   - playback at "x 8" (and "x 1") of a 25 fps 1280 x 720 recording: frames per second covered and
//     shown against the expected numbers, and the CPU it costs;
//   - AVI export with Motion-JPEG and with MPEG-4 through `portvue-vvd export` against the `ffmpeg`
//     command line doing the same work on the same frames (decode the JPEGs, draw the time and camera
//     name, encode with the same codec at its best quality);
//   - a folder of 500 recordings: time until the window answers and until every thumbnail is shown.
// Frames come from FFmpeg's test picture (testsrc2) when ffmpeg is installed, so the JPEGs look like a
// camera's; the test files live in a temporary folder for the run.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/Clock.h"
#include "player/PictureView.h"
#include "player/VideoViewer.h"
#include "player/videoPlayerForm.h"
#include "recording/MJPEGFile.h"
#include "video/JpegCodec.h"

using namespace portvue;
using namespace portvue::player;

namespace {

QString g_ffmpeg;

// Distinct camera-like JPEG frames of the given size.
std::vector<QByteArray> cameraFrames(QSize size, int count) {
    std::vector<QByteArray> out;
    if (!g_ffmpeg.isEmpty()) {
        QProcess p;
        p.start(g_ffmpeg,
                {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                 QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(size.width()).arg(size.height()),
                 "-frames:v", QString::number(count), "-c:v", "mjpeg", "-q:v", "4", "-f", "mjpeg", "-"});
        p.waitForFinished(120000);
        const QByteArray all = p.readAllStandardOutput();
        int start = 0;
        for (;;) {
            const int end = all.indexOf(QByteArray("\xFF\xD9\xFF\xD8", 4), start);
            if (end < 0) {
                if (start < all.size()) out.push_back(all.mid(start));
                break;
            }
            out.push_back(all.mid(start, end + 2 - start));
            start = end + 2;
        }
    }
    if (out.empty()) {
        video::JpegEncoder enc;
        for (int i = 0; i < count; ++i) {
            QImage img(size, QImage::Format_RGB32);
            img.fill(QColor::fromHsv((i * 7) % 360, 120, 160));
            out.push_back(enc.encode(img, 85));
        }
    }
    return out;
}

void writeRecording(const QString& path, const std::vector<QByteArray>& pool, int frames, int stepMs) {
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
    TMJPEGFile w(path, TMJPEGFile::WriteAccess);
    for (int i = 0; i < frames; ++i) {
        w.writeFrame(pool[size_t(i) % pool.size()]);
        clock.advance(uint32_t(stepMs));
    }
}

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void benchJump(const QString& dir) {
    const QString path = dir + "/jump.vvd";
    writeRecording(path, cameraFrames({640, 360}, 100), 45000, 40);
    TVideoViewerFrame viewer;
    viewer.resize(700, 520);
    viewer.show();
    QElapsedTimer open;
    open.start();
    viewer.openVideo(path);
    const double openMs = open.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    std::mt19937 rng(7);
    std::vector<double> ms;
    for (int i = 0; i < 300; ++i) {
        const int n = int(rng() % 44999);
        QElapsedTimer t;
        t.start();
        viewer.TrackBar1->setValue(n);  // jump, read, decode at the shown size, show
        viewer.Image1->repaint();       // painted into the viewer
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (viewer.shownFrame() != n) std::printf("  (frame %d not shown)\n", n);
    }
    std::printf(
        "jump to a random frame of 45,000 (640x360):  median %.2f ms  p95 %.2f ms  max %.2f ms  "
        "(target: median <= 5 ms; opening the recording %.1f ms)\n",
        percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0), openMs);
}

void benchPlayback(const QString& dir) {
    const QString path = dir + "/play.vvd";
    writeRecording(path, cameraFrames({1280, 720}, 250), 1500, 40);  // one minute at 25 fps
    for (int speed : {6, 3}) {                                       // x 8, x 1
        TVideoViewerFrame viewer;
        viewer.resize(800, 560);
        viewer.show();
        viewer.openVideo(path);
        viewer.speedButtons[size_t(speed)]->click();
        const int factor = speed == 6 ? 8 : 1;
        const double seconds = speed == 6 ? 7.0 : 5.0;
        int shown = 0, lastFrame = 0;
        QObject::connect(
            viewer.player(), &TPlayerThread::frameReady, &viewer, [&] { ++shown; }, Qt::QueuedConnection);
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer t;
        t.start();
        viewer.StartButton->click();
        while (t.elapsed() < seconds * 1000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            lastFrame = std::max(lastFrame, viewer.shownFrame());
        }
        const double wall = t.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
        viewer.StopButton->click();
        const double expectedRecorded = 25.0 * factor;
        const double expectedShown = factor >= 2 ? expectedRecorded / (factor + 1) : expectedRecorded;
        std::printf(
            "playback x %d of 25 fps 1280x720:  %.1f recorded frames/s (expected %.0f), %.1f pictures "
            "shown/s (expected %.1f), CPU %.0f%% of one core\n",
            factor, lastFrame / wall, expectedRecorded, shown / wall, expectedShown, 100 * cpu / wall);
    }
}

struct RunResult {
    bool ok = false;
    double wall = 0, cpu = 0;
};

// Runs a program to its end; wall and CPU seconds (children's rusage).
RunResult run(const QString& program, const QStringList& args) {
    RunResult r;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    r.ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.wall = t.nsecsElapsed() / 1e9;
    r.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    return r;
}

void benchExport(const QString& dir) {
    const int frames = 500;
    const std::vector<QByteArray> pool = cameraFrames({1280, 720}, frames);
    const QString path = dir + "/2024-03-07_14-05-09_Entrance.vvd";
    writeRecording(path, pool, frames, 40);
    const QString mjpeg = dir + "/frames.mjpeg";
    {
        QFile f(mjpeg);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < frames; ++i) f.write(pool[size_t(i) % pool.size()]);
    }
    const QString font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    for (const char* codec : {"mjpeg", "mpeg4"}) {
        const RunResult ours = run(PORTVUE_VVD_TOOL, {"export", path, dir + "/ours.avi", "--codec", codec});
        std::printf(
            "export %d frames 1280x720 with %-6s portvue-vvd: %6.1f frames/s (%.2f s, CPU %.2f s)%s\n",
            frames, codec, frames / ours.wall, ours.wall, ours.cpu, ours.ok ? "" : "  FAILED");
        if (g_ffmpeg.isEmpty()) continue;
        // The same work: decode, the frame's time and the camera name in a box at (5, 5), best quality.
        QStringList args = {"-hide_banner", "-loglevel",  "error", "-nostdin", "-y", "-f",
                            "mjpeg",        "-framerate", "25",    "-i",       mjpeg};
        if (QFile::exists(font))
            args << "-vf"
                 << QStringLiteral(
                        "drawtext=fontfile=%1:text='07.03.24 %{pts\\:hms} Entrance':x=5:y=5:box=1:"
                        "boxcolor=white:fontcolor=black:fontsize=13")
                        .arg(font);
        args << "-c:v" << codec << "-q:v"
             << "1"
             << "-qmin"
             << "1"
             << "-qmax"
             << "1" << dir + "/ffmpeg.avi";
        const RunResult ff = run(g_ffmpeg, args);
        std::printf(
            "export %d frames 1280x720 with %-6s ffmpeg:      %6.1f frames/s (%.2f s, CPU %.2f s)%s  "
            "-> portvue-vvd takes %.2f x ffmpeg's time (target <= 1.0)\n",
            frames, codec, frames / ff.wall, ff.wall, ff.cpu, ff.ok ? "" : "  FAILED", ours.wall / ff.wall);
    }
}

void benchFolder(const QString& dir) {
    const QString day = dir + "/root/Entrance/2024/03 - March/07 - Thursday/";
    QDir().mkpath(day);
    const std::vector<QByteArray> pool = cameraFrames({1280, 720}, 25);
    for (int i = 0; i < 500; ++i) {
        const QTime t = QTime(8, 0).addSecs(i * 60);
        writeRecording(day + QStringLiteral("2024-03-07_%1_Entrance.vvd").arg(t.toString("HH-mm-ss")),
                       {pool[size_t(i) % pool.size()], pool[size_t(i + 1) % pool.size()]}, 20, 40);
    }
    QElapsedTimer t;
    t.start();
    TplayerForm form(dir + "/root/");
    form.show();
    // The folder tree is read on a worker: it is there when the window has taken it.
    while (form.treePending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double tree = t.nsecsElapsed() / 1e6;
    QTreeWidgetItem* node = form.DirTree->topLevelItem(0);
    while (node && node->childCount() > 0) node = node->child(0);
    if (!node) {
        std::printf("folder of 500 recordings (1280x720):  FAILED: no folder in the tree\n");
        return;
    }
    t.restart();
    form.DirTree->setCurrentItem(node);
    QApplication::processEvents();
    const double answers = t.nsecsElapsed() / 1e6;
    while (form.thumbnailsPending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    const double all = t.nsecsElapsed() / 1e6;
    std::printf(
        "folder of 500 recordings (1280x720):  tree there after %.0f ms; the day selected, the window "
        "answers after %.0f ms, all %d thumbnails shown after %.0f ms\n",
        tree, answers, form.FileList->count(), all);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    QTemporaryDir dir;
    std::printf("bench_player (%s frames)\n", g_ffmpeg.isEmpty() ? "plain" : "ffmpeg testsrc2");
    benchJump(dir.path());
    benchPlayback(dir.path());
    benchExport(dir.path());
    benchFolder(dir.path());
    return 0;
}
