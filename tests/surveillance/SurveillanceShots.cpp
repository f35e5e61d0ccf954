// Puts the surveillance window on the screen in a state worth looking at, for screenshots by eye
// (scripts/surveillance-shots.sh): six simulated cameras in "3 x 3 videos, 1 big", one always
// recording, one recording because its button was clicked, one refusing connections (the cross with
// its error), and a door call over the big tile. Prints READY when the picture is complete and stays
// until it is ended (or --seconds pass).
//
//   surveillance_shots [--lang de|en|fr|nl] [--dark] [--layout N] [--size WxH] [--seconds S]
//
// Everything runs on 127.0.0.x; nothing broadcasts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "SimCamera.h"
#include "config/cfgUnit.h"
#include "l10n/sprachen.h"
#include "surveillance/ueberwachungUnit.h"

using namespace portvue;

namespace {

uint16_t freeTcpPort(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("PORTVUE_NET_INTERFACES", "lo");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"lang", "Language (de, en, fr, nl).", "lang", "en"});
    parser.addOption({"dark", "Dark colours."});
    parser.addOption({"layout", "Layout number (0..10).", "n", "9"});
    parser.addOption({"size", "Client size.", "WxH", "960x640"});
    parser.addOption({"seconds", "Stay this long.", "s", "60"});
    parser.process(app);

    const QStringList langs = {"de", "en", "fr", "nl"};
    setCurrentLanguage(
        static_cast<TSprachenTyp>(std::max<qsizetype>(0, langs.indexOf(parser.value("lang")))));
    if (parser.isSet("dark")) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(darkPalette());
    }

    TVideoConfig config;
    setVideoConfig(&config);
    config.schreibeFirstPictPath(home.path() + "/Pictures/");
    config.schreibeStoreVideo(true);
    config.schreibeFrameRate(1);
    config.schreibeLayout(layoutTypFromInt(parser.value("layout").toInt()));

    // name, address, recording mode; the fifth refuses connections.
    const struct {
        const char* name;
        const char* address;
        int recording;
    } tiles[] = {{"Yard", "127.0.0.51", 0},   {"Drive", "127.0.0.52", 1},  {"Porch", "127.0.0.53", 2},
                 {"Garden", "127.0.0.54", 0}, {"Cellar", "127.0.0.55", 0}, {"Lane", "127.0.0.56", 0}};
    std::vector<std::unique_ptr<sim::SimCamera>> cameras;
    for (int i = 0; i < 6; ++i) {
        sim::CameraBehaviour b;
        b.fps = 10;
        const uint16_t port = freeTcpPort(tiles[i].address);
        if (i != 4) {
            cameras.push_back(std::make_unique<sim::SimCamera>(tiles[i].name, tiles[i].address, port, b,
                                                               [](const QString&) {}));
            cameras.back()->start();
        }
        auto entry = std::make_unique<TSurveillanceConfig>();
        entry->typ = unknown;
        entry->name = tiles[i].name;
        entry->ipAddr = tiles[i].address;
        entry->port = port;
        entry->path = "/video.mjpg";
        entry->recording = tiles[i].recording;
        config.survList().add(QString::number(i), std::move(entry));
    }
    config.schreibeUeberwachungKameras();
    sim::CameraBehaviour doorBehaviour;
    doorBehaviour.fps = 10;
    sim::SimCamera doorCam("EntranceCam", "127.0.0.57", freeTcpPort("127.0.0.57"), doorBehaviour,
                           [](const QString&) {});
    doorCam.start();

    TueberwachungForm window(config);
    const QStringList size = parser.value("size").split('x');
    window.resize(size.value(0).toInt(), size.value(1).toInt());
    window.move(20, 20);
    window.show();

    QTimer::singleShot(2000, &window, [&] {
        if (QAbstractButton* rec = window.recordButton(2)) rec->click();
        TSingleConfig door;
        door.typ = AxisCam;
        door.Name = "Entrance";
        door.Ip = doorCam.address();
        door.Port = QString::number(doorCam.port());
        door.telefonIP = "127.0.0.2";
        door.tuerCode = "1234";
        window.startDoorVideo(door);
    });
    QTimer::singleShot(4500, &window, [] {
        std::printf("READY\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(parser.value("seconds").toInt() * 1000, &app, &QApplication::quit);
    const int rc = app.exec();
    window.setProperty("mayClose", true);
    window.close();
    setVideoConfig(nullptr);
    return rc;
}
