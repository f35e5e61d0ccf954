// What a door call costs the whole program beside what the stream client alone costs at the same
// size: the door window (its clock, its watchdog, the picture control painting every frame, Qt's
// event loop) against the client with a GUI thread that only takes the frames, both as whole
// processes on the same paced camera-like stream, start-up removed by differencing two lengths (see
// bench/support/CameraStream.h). Picture areas from 320x240 to 1280x960, with the camera at the
// area's size and with sizes that do not match (the common 636x477 area of a 640x480 camera, a
// camera larger than the area, one smaller).
//
// The door window paints into Qt's offscreen backing store (QT_QPA_PLATFORM=offscreen): what a real
// display adds beyond that is the display server's work, in another process. The offscreen screen is
// made large enough (2560x1600) for the largest area: the door window fits itself to its screen.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <ctime>

#include "config/cfgUnit.h"
#include "doorwindow/HauptProgramm.h"
#include "support/CameraStream.h"

using namespace portvue;
using namespace portvue::bench;

namespace {

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Counts the picture control's paint events: proof that every taken frame was really drawn.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// --door url frames WxH: a door window showing the stream in a picture area of WxH.
int doorMain(int argc, char** argv) {
    if (argc < 5) return 2;
    const QUrl url(QString::fromLocal8Bit(argv[2]));
    const int frames = atoi(argv[3]);
    const QList<QByteArray> wh = QByteArray(argv[4]).split('x');
    const QSize area(wh.value(0).toInt(), wh.value(1).toInt());
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    const QString screenFile = home.filePath(QStringLiteral("screen.json"));
    {
        QFile f(screenFile);
        if (!f.open(QIODevice::WriteOnly)) return 2;
        f.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
                R"({"name": "OFFSCREEN", "x": 0, "y": 0, "width": 2560, "height": 1600,)"
                R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screenFile.toLocal8Bit());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    TVideoConfig config;
    setVideoConfig(&config);
    config.schreibeStoreVideo(false);
    config.schreibeStoreFirstPict(false);
    config.schreibeFirstPictPath(home.path() + QStringLiteral("/"));  // exists: no message box
    TSingleConfig r;
    r.typ = AxisCam;
    r.Name = QStringLiteral("Entrance");
    r.Ip = url.host();
    r.Port = QString::number(url.port());
    r.videoPath = url.path();
    r.telefonIP = QStringLiteral("127.0.0.2");
    int exitCode = 0;
    {
        TVideobild door(config);
        door.resize(area.width(), area.height() + TVideobild::kHeaderHeight);
        PaintCounter counter;
        door.Image1->installEventFilter(&counter);
        door.startVideo(r, false);
        // The run ends with the last frame painted, or when the stream stops short.
        QObject::connect(door.Image1, &TPictureBox::framePainted, [&] {
            TMJPEGDecoder* client = door.anzeigeThread();
            if (client && client->framesReceived() >= quint64(frames))
                app.exit(0);  // quit() would close the window
        });
        double lastProgress = monotonicSeconds();
        quint64 lastReceived = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TMJPEGDecoder* client = door.anzeigeThread();
            const quint64 received = client ? client->framesReceived() : 0;
            if (received != lastReceived) {
                lastReceived = received;
                lastProgress = monotonicSeconds();
            }
            if (monotonicSeconds() - lastProgress > 5) app.exit(0);
        });
        poll.start(1000);
        app.exec();
        TMJPEGDecoder* client = door.anzeigeThread();
        const quint64 shown = client ? client->framesShown() : 0;
        const QSize picture = door.Image1->size();
        door.stopVideo();
        printf("shown=%llu taken=%llu painted=%d area=%dx%d\n", (unsigned long long)shown,
               (unsigned long long)door.Image1->framesPainted(), counter.paints, picture.width(),
               picture.height());
        fflush(stdout);
        if (picture != area) exitCode = 3;  // the window did not keep the asked-for area
    }
    setVideoConfig(nullptr);
    return exitCode;
}

struct Case {
    QSize camera, area;
};

QByteArray field(const QByteArray& out, const QByteArray& key) {
    for (const QByteArray& f : out.trimmed().split(' '))
        if (f.startsWith(key + "=")) return f.mid(key.size() + 1);
    return {};
}

void runCase(const Case& c, const Lengths& L) {
    if (cameraFrames(c.camera).empty()) return;
    const QString self = selfPath();
    const QString areaText = QStringLiteral("%1x%2").arg(c.area.width()).arg(c.area.height());
    const Figure alone =
        perFrame(externalConsumer(c.camera, 1, L.fps, self,
                                  [&](const CameraServer& cam, int frames) {
                                      return consumeArgs(cam.url(), 1, frames, c.area, false);
                                  }),
                 1, L);
    const Figure door = perFrame(
        externalConsumer(
            c.camera, 1, L.fps, self,
            [&](const CameraServer& cam, int frames) {
                return QStringList{QStringLiteral("--door"), cam.url(), QString::number(frames), areaText};
            }),
        1, L);
    printRatio(QStringLiteral("%1x%2 camera in a %3 area: door call / client alone")
                   .arg(c.camera.width())
                   .arg(c.camera.height())
                   .arg(areaText),
               ratioOf(door, alone), 1.3);
    printAbsolute(QStringLiteral("    client alone"), alone);
    printAbsolute(QStringLiteral("    whole door window"), door,
                  QStringLiteral("shown %1, painted %2 of %3")
                      .arg(QString::fromLatin1(field(door.lastOut, "shown")),
                           QString::fromLatin1(field(door.lastOut, "painted")))
                      .arg(L.longFrames));
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    if (handleChildMode(argc, argv, exitCode)) return exitCode;
    if (argc >= 2 && QByteArray(argv[1]) == "--door") return doorMain(argc, argv);
    if (qEnvironmentVariableIsEmpty("PORTVUE_NET_INTERFACES")) qputenv("PORTVUE_NET_INTERFACES", "lo");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Lengths L = Lengths::fromEnvironment();
    printf(
        "Door call against the stream client alone, CPU per frame, start-up removed (%s; %d and %d frames "
        "per run, %d runs each; median [min – max])\n",
        loadNote().toUtf8().constData(), L.shortFrames, L.longFrames, L.repeats);
    const Case cases[] = {
        {{320, 240}, {320, 240}},   {{640, 480}, {640, 480}},  {{960, 720}, {960, 720}},
        {{1280, 960}, {1280, 960}}, {{640, 480}, {636, 477}},  {{1280, 960}, {636, 477}},
        {{640, 480}, {960, 720}},   {{640, 480}, {1280, 960}},
    };
    for (const Case& c : cases) runCase(c, L);
    printf("(%s at the end)\n", loadNote().toUtf8().constData());
    return 0;
}
