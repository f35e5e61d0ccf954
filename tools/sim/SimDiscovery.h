#pragma once
// Simulated discovery answers and the gateway configuration service.
//
// SimDiscovery listens where devices listen for the program's queries (the PCEdit query on UDP
// ports 4000 and 4005, "IPQUERY,0" on port 10000, multicast DNS on 5353) and lets every simulated
// device answer from its own address: a 62-byte record to the query's source port, an "IPREPLY"
// text to port 9999, or a multicast DNS response (PTR, TXT, A) to the group.
//
// SimGatewayConfig plays the serial gateways' configuration side for SimGatewayLibrary.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace portvue::sim {

struct DiscoveryPorts {
    QString bindAddress = QStringLiteral("0.0.0.0");
    uint16_t pcEdit = 4000;
    uint16_t pcEditAlt = 4005;
    uint16_t ipQuery = 10000;
    uint16_t ipReplyTarget = 9999;
    uint16_t mdns = 5353;  // 0: no multicast DNS
    QString mdnsGroup = QStringLiteral("224.0.0.251");
};

class SimDiscovery {
  public:
    using Log = std::function<void(const QString&)>;
    SimDiscovery(DiscoveryPorts ports, Log log);
    ~SimDiscovery();
    bool start();
    void stop();

    // Answers the PCEdit query with a record of `kind` ("IPCam", "CPCam", ...) carrying `address`
    // and `httpPort`.
    bool addPcEdit(const QString& name, const QString& address, const QString& kind, uint16_t httpPort);
    // Answers the PCEdit query from `address` with whatever record `record` gives at that moment;
    // nothing while it gives nothing (a device that is rebooting).
    using RecordProvider = std::function<std::optional<QByteArray>()>;
    bool addPcEditDevice(const QString& name, const QString& address, RecordProvider record);
    // Answers "IPQUERY,0" with an IPREPLY text naming `address`:`httpPort`.
    bool addIpReply(const QString& name, const QString& address, uint16_t httpPort);
    // Answers multicast DNS queries for `service` with PTR -> `instance`, TXT `txt`, A host.local -> address.
    bool addMdns(const QString& host, const QString& address, const QString& service, const QString& instance,
                 const QStringList& txt);
    int answersSent() const { return m_answers.load(); }

    // The multicast DNS response a device sends (public for tests).
    static QByteArray mdnsResponse(const QString& host, const QString& address, const QString& service,
                                   const QString& instance, const QStringList& txt);

  private:
    struct Device {
        enum Kind { PcEdit, IpReply, Mdns } kind;
        QString name, address, deviceKind, service, instance;
        QStringList txt;
        uint16_t httpPort = 0;
        int fd = -1;            // bound to the device's address
        RecordProvider record;  // a PCEdit device whose record changes
    };
    struct Listen {
        int fd;
        int which;  // 0 PCEdit, 1 IPQUERY, 2 mDNS
        uint16_t port;
    };
    int bindUdp(const QString& address, uint16_t port, bool reuse);
    void loop();
    void answer(const Device& d, const Listen& on, const QByteArray& query, const QString& from);

    DiscoveryPorts m_ports;
    Log m_log;
    std::mutex m_mutex;
    std::vector<Device> m_devices;
    std::vector<Listen> m_listen;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answers{0};
};

class SimGatewayConfig {
  public:
    using Log = std::function<void(const QString&)>;
    struct Gateway {
        int id = 0;
        uint32_t apid = 0x100;
        QString name, ip, mask = QStringLiteral("255.255.255.0"), gw = QStringLiteral("0.0.0.0");
        bool dhcp = false;
        QString password;
        uint32_t firmware = 0x0301, bios = 0x0102;
        int restarts = 0;
        bool readOnly = false;  // logs in, but refuses every change (a locked-down gateway)
    };
    SimGatewayConfig(QString address, uint16_t port, Log log);
    ~SimGatewayConfig();
    bool start();
    uint16_t port() const { return m_port; }
    void add(Gateway g);
    Gateway gateway(int id) const;
    // One request as the service answers it (public for tests).
    QByteArray handle(const QByteArray& request);

  private:
    void loop();
    QString m_address;
    uint16_t m_port;
    Log m_log;
    mutable std::mutex m_mutex;
    std::map<int, Gateway> m_gateways;
    int m_fd = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

}  // namespace portvue::sim
