// Portvue: the door intercom companion. Starts once per login session and lives in the tray.
// "--configure" opens the configuration dialog right after the start (the way the tray's
// "Configure" does), for desktops without a notification area. The command line is described in
// tools/usage (--help and the manual page).

#include <QApplication>
#include <QTimer>

#include "app/AppParts.h"
#include "app/PortvueProgram.h"
#include "app/TaskbarStart.h"
#include "tools/usage/ProgramUsage.h"

int main(int argc, char** argv) {
    const portvue::usage::ProgramUsage& usage = portvue::usage::portvueUsage();
    // Answered before anything else: no display, no lock, no settings are needed for that.
    if (const std::optional<int> answered = portvue::usage::answerHelpOrVersion(usage, argc, argv))
        return *answered;
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -style, ...) out of the arguments by now.
    bool configure = false;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (argument != QLatin1String("--configure"))
            return portvue::usage::commandLineError(usage,
                                                    QStringLiteral("unknown argument %1").arg(argument));
        configure = true;
    }
    portvue::PortvueProgram program(portvue::StartupOptions{},
                                    portvue::defaultAppParts(portvue::AppTimings::fromEnvironment()));
    switch (program.start()) {
        case portvue::PortvueProgram::Start::Running:
            break;
        case portvue::PortvueProgram::Start::VersionTooNew:
            // The user was told; a script or the session manager learns it from the exit status.
            return 1;
        default:
            return 0;
    }
    if (configure) QTimer::singleShot(0, program.mainWindow(), &portvue::Tcopyright::Konfiguration1Click);
    return program.run();
}
