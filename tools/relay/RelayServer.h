#pragma once
// The relay server: it listens where the program would listen in direct mode (the discovery reply,
// state-change, door-station and text-reply ports), runs the same discovery broadcasts, and forwards
// every datagram it hears as one relay line to every connected program. It also asks multicast DNS
// for cameras, as the program does in direct mode, and forwards each one found as the device line of
// its kind. Sites whose workstations sit in another network than the devices run it on a machine
// beside the devices.

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/UdpReceiver.h"

namespace portvue {
class TMIdDNSResolver;
struct TMQueryResult;
}  // namespace portvue

namespace portvue::relay {

struct RelayPort {
    QByteArray kind;  // "CAM", "IDP", "STA", "A90"
    uint16_t port;
};

struct RelayOptions {
    QString listenAddress = QStringLiteral("0.0.0.0");  // UDP receivers
    QString tcpAddress = QStringLiteral("0.0.0.0");
    uint16_t tcpPort = 8255;
    QList<RelayPort> ports;       // default: CAM 4000 and 4005, STA 5000, IDP 8112, A90 9999
    int searchIntervalMs = 4000;  // 0: no discovery broadcasts
    uint16_t pcEditPort1 = 4000, pcEditPort2 = 4005, ipQueryPort = 10000;
    int mdnsIntervalMs = 8000;  // 0: no multicast DNS queries
    QString mdnsGroup = QStringLiteral("224.0.0.251");
    uint16_t mdnsPort = 5353;
    qsizetype maxBacklogBytes = 1 << 20;  // a client that falls this far behind is dropped

    static QList<RelayPort> defaultPorts();
};

class RelayServer {
  public:
    using Log = std::function<void(const QString&)>;
    RelayServer(RelayOptions options, Log log);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    bool start();
    void stop();
    uint16_t tcpPort() const { return m_tcpPort; }
    int clientCount() const;
    uint64_t forwarded() const { return m_forwarded.load(); }

    // Forwards one datagram as if it had been heard on a port of `kind`.
    void forward(const QByteArray& kind, const QString& sender, const QByteArray& payload);
    // One multicast DNS answer (receive thread of the resolver): the device it names, if any, is
    // forwarded as its device line.
    void forwardDnsAnswer(const TMQueryResult* answer);

  private:
    struct Client {
        int fd;
        QString peer;
        QByteArray backlog;
    };
    void acceptLoop();
    void searchLoop();
    void mdnsLoop();
    void flush(Client& c);

    RelayOptions m_options;
    Log m_log;
    std::vector<std::unique_ptr<net::UdpReceiver>> m_receivers;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_tcpPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    std::thread m_searchThread;
    std::thread m_mdnsThread;
    std::unique_ptr<TMIdDNSResolver> m_resolver;
    mutable std::mutex m_clientsMutex;
    std::list<Client> m_clients;
    std::atomic<uint64_t> m_forwarded{0};
};

}  // namespace portvue::relay
