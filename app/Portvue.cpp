// Portvue: the door intercom companion. Starts once per login session and lives in the tray.
// "--configure" opens the configuration dialog right after the start (the way the tray's
// "Configure" does), for desktops without a notification area.

#include <QApplication>
#include <QTimer>

#include "app/AppParts.h"
#include "app/PortvueProgram.h"
#include "app/TaskbarStart.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    portvue::PortvueProgram program(portvue::StartupOptions{}, portvue::defaultAppParts());
    if (program.start() != portvue::PortvueProgram::Start::Running) return 0;
    if (QCoreApplication::arguments().contains(QStringLiteral("--configure")))
        QTimer::singleShot(0, program.mainWindow(), &portvue::Tcopyright::Konfiguration1Click);
    return program.run();
}
