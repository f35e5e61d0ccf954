// portvue-relay: forwards the door installation's UDP traffic to Portvue workstations over TCP.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "RelayServer.h"

namespace {
std::atomic<bool> g_quit{false};
void onSignal(int) {
    g_quit = true;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("portvue-relay"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Forwards door-station, state-change and discovery datagrams, and the cameras "
                       "multicast DNS finds, to "
                       "Portvue over TCP (relay lines)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("TCP port for Portvue (8255)."),
                      QStringLiteral("port"), QStringLiteral("8255")});
    parser.addOption({QStringLiteral("listen"), QStringLiteral("Address of the UDP receivers (0.0.0.0)."),
                      QStringLiteral("address"), QStringLiteral("0.0.0.0")});
    parser.addOption({QStringLiteral("tcp-listen"), QStringLiteral("Address of the TCP listener (0.0.0.0)."),
                      QStringLiteral("address"), QStringLiteral("0.0.0.0")});
    parser.addOption(
        {QStringLiteral("udp"),
         QStringLiteral("KIND:PORT to listen on; repeat for several (default CAM:4000 CAM:4005 STA:5000 "
                        "IDP:8112 A90:9999)."),
         QStringLiteral("kind:port")});
    parser.addOption(
        {QStringLiteral("search-interval"),
         QStringLiteral("Milliseconds between discovery broadcasts; 0 switches them off (4000)."),
         QStringLiteral("ms"), QStringLiteral("4000")});
    parser.addOption(
        {QStringLiteral("mdns-interval"),
         QStringLiteral("Milliseconds between multicast DNS queries for cameras; 0 switches them off "
                        "(8000)."),
         QStringLiteral("ms"), QStringLiteral("8000")});
    parser.process(app);

    portvue::relay::RelayOptions o;
    o.tcpPort = quint16(parser.value(QStringLiteral("port")).toUInt());
    o.listenAddress = parser.value(QStringLiteral("listen"));
    o.tcpAddress = parser.value(QStringLiteral("tcp-listen"));
    o.searchIntervalMs = parser.value(QStringLiteral("search-interval")).toInt();
    o.mdnsIntervalMs = parser.value(QStringLiteral("mdns-interval")).toInt();
    for (const QString& entry : parser.values(QStringLiteral("udp"))) {
        const QStringList kp = entry.split(QLatin1Char(':'));
        if (kp.size() != 2 || kp[0].size() != 3 || kp[1].toUInt() == 0 || kp[1].toUInt() > 65535) {
            std::fprintf(stderr, "portvue-relay: bad --udp %s (want KIND:PORT)\n",
                         entry.toLocal8Bit().constData());
            return 2;
        }
        o.ports.append({kp[0].toLatin1(), quint16(kp[1].toUInt())});
    }

    static std::mutex outMutex;
    portvue::relay::RelayServer server(o, [](const QString& line) {
        std::lock_guard l(outMutex);
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
    if (!server.start()) return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_quit.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 200), usleep(100000);
    server.stop();
    return 0;
}
