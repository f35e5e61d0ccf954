// Puts the door window (or one of the small dialogs around it) on the screen in a state worth looking
// at, for screenshots by eye (scripts/door-shots.sh). A simulated camera on 127.0.0.x gives the
// picture; the door opener's outcome is played by a stand-in for the intercom link. Prints READY when
// the picture is complete and stays until it is ended (or --seconds pass).
//
//   door_shots [--lang de|en|fr|nl] [--dark] [--seconds S] [--scene NAME]
//
// Scenes: call (an Axis door with light and opener), pending, confirmed, noanswer (the door opener of
// a Baudisch station, on its way, acknowledged, never acknowledged), refused (the light refused),
// code, comment (the door opener's dialogs), admin (the password dialog), message (a message box).
//
// Everything runs on 127.0.0.x; nothing broadcasts.

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QTimer>
#include <memory>

#include "SimCamera.h"
#include "config/cfgUnit.h"
#include "dialogs/adminPass.h"
#include "doorwindow/HauptProgramm.h"
#include "doorwindow/codeFormular.h"
#include "doorwindow/kommentarFormular.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "support/LoopbackHttpServer.h"
#include "support/ShotSupport.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"
#include "ui/ScreenFit.h"

using namespace portvue;

int main(int argc, char** argv) {
    const shots::ShotHome home;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    shots::addCommonOptions(parser);
    parser.addOption({"scene", "What to show.", "name", "call"});
    parser.process(app);
    shots::applyCommonOptions(parser);
    useQtTranslations(currentLanguage());
    QGuiApplication::setApplicationDisplayName(QString());
    const QString scene = parser.value("scene");

    TVideoConfig config;
    setVideoConfig(&config);
    config.schreibeFirstPictPath(home.path() + "/");
    config.schreibeCodeTuerOffen(scene == "code");
    config.schreibeProtTuerOffen(scene == "comment");
    config.schreibeKommentarTuerOffen(scene == "comment");

    sim::CameraBehaviour b;
    b.fps = 10;
    sim::SimCamera camera("EntranceCam", "127.0.0.61", shots::freeTcpPort("127.0.0.61"), b,
                          [](const QString&) {});
    camera.start();
    // The light of the "refused" scene: a camera that does not let this user switch it.
    test::LoopbackHttpServer refusing(test::canned([](const QByteArray&) {
        return test::CannedAnswer{"HTTP/1.0 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"};
    }));

    TVideobild window(config);
    TSingleConfig door;
    door.typ = (scene == "call" || scene == "refused") ? AxisCam : BaudischCam;
    door.Name = "EntranceCam";
    door.commonName = "Entrance";
    door.Ip = camera.address();
    door.Port = QString::number(camera.port());
    door.telefonIP = "127.0.0.62";
    door.tuerDauer = 5;
    door.tuerCode = "1234";  // the door opener shows
    window.sendFunctionBaudisch = [&](const QString&, const QString&, TActionReport report) {
        if (scene == "pending") return;
        QTimer::singleShot(300, &window, [report, scene] {
            report({scene == "confirmed" ? TActionResult::Confirmed : TActionResult::NoAnswer});
        });
    };
    // Placed as the program places a door window: on the screen, whatever the scale factor.
    placeOnScreen(&window, QRect(20, 20, 640, 525), QSize(11, 75));
    window.startVideo(door, false);
    window.show();

    QTimer::singleShot(2500, &window, [&] {
        if (scene == "call") {
            shots::printReady();
        } else if (scene == "pending" || scene == "confirmed" || scene == "noanswer") {
            window.tuerOeffnerClick();
            QTimer::singleShot(1000, &window, shots::printReady);
        } else if (scene == "refused") {
            door.Ip = "127.0.0.1";
            door.Port = QString::number(refusing.port());
            window.stopVideo();
            window.startVideo(door, false);
            window.show();
            window.lichtBtnClick();
            QTimer::singleShot(1500, &window, shots::printReady);
        } else if (scene == "code" || scene == "comment") {
            QTimer::singleShot(1000, &window, [] {
                if (ToeffnerForm* f = openCodeForm()) f->codeEdit->setText("1234");
                if (TkommentarFrame* f = openKommentarForm()) f->kommentarEdit->setText("Parcel service");
                shots::printReady();
            });
            window.tuerOeffnerClick();
        } else if (scene == "admin") {
            TadminPassForm form(&window);
            QTimer::singleShot(800, &form, [&form] {
                if (auto* e = form.findChild<QLineEdit*>("adminPassEdit")) e->setText("secret");
                shots::printReady();
            });
            form.exec();
        } else if (scene == "message") {
            QTimer::singleShot(800, &window, shots::printReady);
            prompts().warn(&window, applicationTitle(), msg(txt::InvalidPicturePath) + "/media/usb/Pictures");
        }
    });
    QTimer::singleShot(shots::stayMs(parser), &app, &QApplication::quit);
    const int rc = app.exec();
    window.stopVideo();
    setVideoConfig(nullptr);
    return rc;
}
