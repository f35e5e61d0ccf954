// portvue-sim: plays the devices of a door installation on loopback addresses, for the demo and for
// tests. Devices and events come from a scenario file, the built-in demo scenario and standard input.

#include <unistd.h>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <mutex>
#include <optional>

#include "SimScript.h"
#include "tools/usage/ProgramUsage.h"

namespace {

// With --demo these lines go one by one, in this order, to SimScript::run; a scenario file named
// with --scenario runs after them, and lines from standard input come after both, so either can
// add to or act on the demo's devices.
const char* const kDemoScenario[] = {
    "# The demo installation: door station Entrance with its camera, door station Garden with a wide",
    "# camera, and a camera for surveillance. Portvue starts listening 5 s after its start.",
    "door Entrance 127.0.0.2",
    "door Garden 127.0.0.5",
    "camera EntranceCam 127.0.0.3 8080 size 640x480 fps 15",
    "camera GardenCam 127.0.0.6 8080 size 1280x720 fps 15",
    "camera Yard 127.0.0.4 8080 size 640x480 fps 10",
    "# Five more cameras for the surveillance window's tiles.",
    "camera Drive 127.0.0.11 8080 size 640x480 fps 10",
    "camera Porch 127.0.0.12 8080 size 640x480 fps 10",
    "camera Lane 127.0.0.13 8080 size 800x600 fps 10",
    "camera Shed 127.0.0.14 8080 size 640x480 fps 10",
    "camera Garage 127.0.0.15 8080 size 1280x720 fps 10",
    "after 6 name Entrance \"Entrance\"",
    "# A call at the entrance pops up its live picture; \"release-buzzer\" opens the door and logs it.",
    "after 7 ring Entrance 12",
    "# A second call while the first is shown opens a second window, half a window further on.",
    "after 12 ring Garden 12",
    "after 20 idle Garden",
    "after 24 idle Entrance",
    "# Video only: the garden picture shows without a call and closes after the door time.",
    "after 27 video Garden 12",
    "# Two serial intercom gateways with a video server each; the gateway search finds them through the",
    "# simulated gateway library. A second gateway call waits behind the first and shows when it ends.",
    "gwconfig 127.0.0.1 4800",
    "gwdevice 1 Gate1 127.0.0.7",
    "gwdevice 2 Gate2 127.0.0.10",
    "gateway Gate1 127.0.0.7",
    "gateway Gate2 127.0.0.10",
    "camera Gate1Cam 127.0.0.8 8080 size 640x480 fps 15",
    "camera Gate2Cam 127.0.0.9 8080 size 640x480 fps 15",
    "after 40 call Gate1 12",
    "after 44 call Gate2 12",
    "after 50 end Gate1",
    "after 56 end Gate2",
    "# A video server of the maker that is not configured yet: the configuration dialog lists it and",
    "# can adopt it (its picture stays black, so it does not pop up once adopted).",
    "videoserver Hof 127.0.0.17 8080 size 640x480 fps 10 black announce",
    "# A third gateway is wired to Hof: \"Assign videoserver\" on the gateway page finds Hof, whose",
    "# picture follows the bus's video.",
    "gwdevice 3 Gate3 127.0.0.16",
    "gateway Gate3 127.0.0.16 video Hof",
    "after 62 every 45 ring Entrance 12",
    "after 74 every 45 idle Entrance",
};

}  // namespace

int main(int argc, char** argv) {
    namespace usage = portvue::usage;
    const usage::ProgramUsage& cli = usage::simUsage();
    // Answered before QGuiApplication exists, so --help and --version work without a display and
    // without a valid option set; the exit status is 0.
    if (const std::optional<int> answered = usage::answerHelpOrVersion(cli, argc, argv)) return *answered;
    // Pictures are drawn off-screen; the simulator never needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Constructed only after QT_QPA_PLATFORM is settled, because Qt picks the platform plugin when
    // the application object is made.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("portvue-sim"));

    // The options, --help and the manual page come from the description in tools/usage.
    QCommandLineParser parser;
    usage::addOptions(parser, cli);
    // A parse failure prints the parser's reason and the usage lines to standard error and gives
    // exit status 2.
    if (!parser.parse(app.arguments())) return usage::commandLineError(cli, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage::commandLineError(
            cli, QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    // Gives nothing for text that is not a whole number in 1..65535: "0", "70000" or "http" all
    // fail, and so does an empty value when the option has no default.
    auto port = [&](const char* option) {
        return usage::wholeNumber(parser.value(QString::fromLatin1(option)), 1, 65535);
    };

    portvue::sim::SimTargets targets;
    targets.programHost = parser.value(QStringLiteral("program"));
    const std::optional<unsigned> ports[] = {port("door-port"), port("command-port"), port("gateway-port"),
                                             port("gateway-listen-port")};
    // All four ports are checked before any is dereferenced; any bad one ends the program with
    // status 2 and one shared message.
    for (const std::optional<unsigned>& p : ports)
        if (!p) return usage::commandLineError(cli, QStringLiteral("bad port (want 1 to 65535)"));
    targets.doorPort = quint16(*ports[0]);
    targets.stationCommandPort = quint16(*ports[1]);
    targets.gatewayPort = quint16(*ports[2]);
    targets.gatewayListenPort = quint16(*ports[3]);

    // Static so the capture-free lambda can reach it; the lock keeps lines from different callers
    // from interleaving, and the flush after each line lets a test reading the pipe see it at
    // once.
    static std::mutex outMutex;
    auto log = [](const QString& line) {
        std::lock_guard l(outMutex);
        std::fputs(line.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };

    portvue::sim::SimScript script(targets, log);
    QObject::connect(&script, &portvue::sim::SimScript::quitRequested, &app, &QCoreApplication::quit);

    if (parser.isSet(QStringLiteral("demo")))
        for (const char* line : kDemoScenario) script.run(QString::fromUtf8(line));
    // A scenario file that fails to run ends the program with status 2.
    if (parser.isSet(QStringLiteral("scenario")) && !script.runFile(parser.value(QStringLiteral("scenario"))))
        return 2;

    // Commands on standard input, line by line; end of input leaves the devices running.
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    // Holds the bytes of an unfinished line between reads, so a line split over two reads runs
    // only once its newline arrives.
    QByteArray pending;
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // Zero is end of input and negative is a read error; either way the notifier is switched
        // off so it stops firing, while the event loop and the devices keep running.
        if (n <= 0) {
            stdinNotifier.setEnabled(false);
            return;
        }
        pending.append(buf, n);
        qsizetype nl;
        // Runs every complete line and keeps the rest: the buffer "ring A 1\nid" runs "ring A 1"
        // and leaves "id" for the next read.
        while ((nl = pending.indexOf('\n')) >= 0) {
            script.run(QString::fromUtf8(pending.left(nl)));
            pending.remove(0, nl + 1);
        }
    });
    // Printed only after the demo and any scenario file have been loaded, so a test can wait for
    // this line before it sends commands.
    log(QStringLiteral("ready"));
    return app.exec();
}
