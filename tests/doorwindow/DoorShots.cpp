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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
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
#include "ui/AppTitle.h"
#include "ui/Prompts.h"
#include "ui/ScreenFit.h"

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

void ready() {
    std::printf("READY\n");
    std::fflush(stdout);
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
    parser.addOption({"scene", "What to show.", "name", "call"});
    parser.addOption({"seconds", "Stay this long.", "s", "60"});
    parser.process(app);

    const QStringList langs = {"de", "en", "fr", "nl"};
    setCurrentLanguage(
        static_cast<TSprachenTyp>(std::max<qsizetype>(0, langs.indexOf(parser.value("lang")))));
    useQtTranslations(currentLanguage());
    QGuiApplication::setApplicationDisplayName(QString());
    if (parser.isSet("dark")) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(darkPalette());
    }
    const QString scene = parser.value("scene");

    TVideoConfig config;
    setVideoConfig(&config);
    config.schreibeFirstPictPath(home.path() + "/");
    config.schreibeCodeTuerOffen(scene == "code");
    config.schreibeProtTuerOffen(scene == "comment");
    config.schreibeKommentarTuerOffen(scene == "comment");

    sim::CameraBehaviour b;
    b.fps = 10;
    sim::SimCamera camera("EntranceCam", "127.0.0.61", freeTcpPort("127.0.0.61"), b, [](const QString&) {});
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
            ready();
        } else if (scene == "pending" || scene == "confirmed" || scene == "noanswer") {
            window.tuerOeffnerClick();
            QTimer::singleShot(1000, &window, ready);
        } else if (scene == "refused") {
            door.Ip = "127.0.0.1";
            door.Port = QString::number(refusing.port());
            window.stopVideo();
            window.startVideo(door, false);
            window.show();
            window.lichtBtnClick();
            QTimer::singleShot(1500, &window, ready);
        } else if (scene == "code" || scene == "comment") {
            QTimer::singleShot(1000, &window, [] {
                if (ToeffnerForm* f = openCodeForm()) f->codeEdit->setText("1234");
                if (TkommentarFrame* f = openKommentarForm()) f->kommentarEdit->setText("Parcel service");
                ready();
            });
            window.tuerOeffnerClick();
        } else if (scene == "admin") {
            TadminPassForm form(&window);
            QTimer::singleShot(800, &form, [&form] {
                if (auto* e = form.findChild<QLineEdit*>("adminPassEdit")) e->setText("secret");
                ready();
            });
            form.exec();
        } else if (scene == "message") {
            QTimer::singleShot(800, &window, ready);
            prompts().warn(&window, applicationTitle(), msg(txt::InvalidPicturePath) + "/media/usb/Pictures");
        }
    });
    QTimer::singleShot(parser.value("seconds").toInt() * 1000, &app, &QApplication::quit);
    const int rc = app.exec();
    window.stopVideo();
    setVideoConfig(nullptr);
    return rc;
}
