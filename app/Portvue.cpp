// Portvue: the door intercom companion. Starts once per login session and lives in the tray.

#include <QApplication>

#include "app/AppParts.h"
#include "app/PortvueProgram.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    portvue::PortvueProgram program(portvue::StartupOptions{}, portvue::defaultAppParts());
    if (program.start() != portvue::PortvueProgram::Start::Running) return 0;
    return program.run();
}
