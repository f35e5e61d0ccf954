// Puts the surveillance window on the screen in a state worth looking at, for screenshots by eye
// (scripts/surveillance-shots.sh): six simulated cameras in "3 x 3 videos, 1 big", one always
// recording, one recording because its button was clicked, one refusing connections (the cross with
// its error), and a door call over the big tile. Prints READY when the picture is complete and stays
// until it is ended (or --seconds pass).
//
//   surveillance_shots [--lang de|en|fr|nl] [--dark] [--layout N] [--size WxH] [--seconds S]
//
// Everything runs on 127.0.0.x; nothing broadcasts.

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <memory>
#include <vector>

#include "SimCamera.h"
#include "config/cfgUnit.h"
#include "l10n/sprachen.h"
#include "support/ShotSupport.h"
#include "surveillance/ueberwachungUnit.h"

using namespace portvue;

int main(int argc, char** argv) {
    const shots::ShotHome home;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    shots::addCommonOptions(parser);
    parser.addOption({"layout", "Layout number (0..10).", "n", "9"});
    parser.addOption({"size", "Client size.", "WxH", "960x640"});
    parser.addOption({"door-status",
                      "HTTP status the door camera answers with (a failure shows for "
                      "anything but 200).",
                      "code", "200"});
    parser.process(app);
    shots::applyCommonOptions(parser);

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
        const uint16_t port = shots::freeTcpPort(tiles[i].address);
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
    doorBehaviour.status = parser.value("door-status").toInt();
    sim::SimCamera doorCam("EntranceCam", "127.0.0.57", shots::freeTcpPort("127.0.0.57"), doorBehaviour,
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
    QTimer::singleShot(4500, &window, [] { shots::printReady(); });
    QTimer::singleShot(shots::stayMs(parser), &app, &QApplication::quit);
    const int rc = app.exec();
    window.setProperty("mayClose", true);
    window.close();
    setVideoConfig(nullptr);
    return rc;
}
