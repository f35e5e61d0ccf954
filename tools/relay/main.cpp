// portvue-relay: forwards the door installation's UDP traffic to Portvue workstations over TCP. Its
// options, help and manual page come from the description in tools/usage.

#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>

#include "RelayServer.h"
#include "tools/usage/ProgramUsage.h"

namespace {
// Set by the signal handler and polled by the main loop; being atomic, it is the only state the
// handler touches.
std::atomic<bool> g_quit{false};
void onSignal(int) {
    g_quit = true;
}
}  // namespace

int main(int argc, char** argv) {
    namespace usage = portvue::usage;
    const usage::ProgramUsage& cli = usage::relayUsage();
    // Help and version are answered before any Qt application object exists.
    if (const std::optional<int> answered = usage::answerHelpOrVersion(cli, argc, argv)) return *answered;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("portvue-relay"));
    QCommandLineParser parser;
    usage::addOptions(parser, cli);
    if (!parser.parse(app.arguments())) return usage::commandLineError(cli, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage::commandLineError(
            cli, QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    portvue::relay::RelayOptions o;
    // Intervals range from 0 to 86400000 ms, one day, and 0 turns that activity off.
    const std::optional<unsigned> port = usage::wholeNumber(parser.value(QStringLiteral("port")), 1, 65535);
    const std::optional<unsigned> search =
        usage::wholeNumber(parser.value(QStringLiteral("search-interval")), 0, 86400000);
    const std::optional<unsigned> mdns =
        usage::wholeNumber(parser.value(QStringLiteral("mdns-interval")), 0, 86400000);
    if (!port) return usage::commandLineError(cli, QStringLiteral("bad --port (want 1 to 65535)"));
    if (!search || !mdns)
        return usage::commandLineError(cli, QStringLiteral("bad interval (want milliseconds, 0 for none)"));
    o.tcpPort = quint16(*port);
    o.listenAddress = parser.value(QStringLiteral("listen"));
    o.tcpAddress = parser.value(QStringLiteral("tcp-listen"));
    o.searchIntervalMs = int(*search);
    o.mdnsIntervalMs = int(*mdns);
    for (const QString& entry : parser.values(QStringLiteral("udp"))) {
        // Each --udp entry must be KIND:PORT with a three-character kind. "CAM:4000" gives kind
        // CAM on port 4000, while "CAM:4000:1" splits into three fields and is rejected. Any entry
        // replaces the whole default port list.
        const QStringList kp = entry.split(QLatin1Char(':'));
        const std::optional<unsigned> udpPort =
            kp.size() == 2 ? usage::wholeNumber(kp[1], 1, 65535) : std::nullopt;
        if (!udpPort || kp[0].size() != 3)
            return usage::commandLineError(cli, QStringLiteral("bad --udp %1 (want KIND:PORT)").arg(entry));
        o.ports.append({kp[0].toLatin1(), quint16(*udpPort)});
    }

    // The server calls the log from several of its threads; the mutex keeps each printed line
    // whole.
    static std::mutex outMutex;
    portvue::relay::RelayServer server(o, [](const QString& line) {
        std::lock_guard l(outMutex);
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
    if (!server.start()) return 1;
    // Handlers are installed only after start succeeds, so a signal during startup still has its
    // default effect.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_quit.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 200), usleep(100000);
    server.stop();
    return 0;
}
