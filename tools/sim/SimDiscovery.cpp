/*
 * Runs two simulated UDP services, each on its own background thread. SimDiscovery binds one
 * listening socket per configured discovery port, and one poll loop hands every query it receives
 * to each registered device whose kind matches that port's role; PCEdit and IPREPLY devices answer
 * from their own socket bound to their own address, while mDNS devices answer through the
 * listening socket. SimGatewayConfig binds one socket, runs each text request through handle() and
 * sends the answer back to the sender. Both wake their poll through an eventfd on shutdown, and a
 * mutex guards the device list or gateway map shared by caller threads and the loop.
 */
#include "SimDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devices/MDNSMessage.h"
#include "devices/Paket.h"

namespace portvue::sim {

namespace {
// Builds an IPv4 socket address from dotted text and a port given in host order.
sockaddr_in addr(const QString& a, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, a.toLatin1().constData(), &sa.sin_addr);
    return sa;
}
// Big-endian bytes of the low 16 bits, e.g. 0x8400 gives 0x84 0x00.
QByteArray be16(int v) {
    QByteArray b(2, Qt::Uninitialized);
    b[0] = char(v >> 8);
    b[1] = char(v & 0xFF);
    return b;
}
// One DNS resource record: the owner name from DoDomainName plus a terminating zero byte, the
// type, class 1, a TTL of 0x00000078 = 120 seconds, then the data length and the data.
QByteArray rr(const QString& owner, int type, const QByteArray& data) {
    return DoDomainName(owner) + QByteArray(1, '\0') + be16(type) + be16(1) + QByteArray("\0\0\0\x78", 4) +
           be16(int(data.size())) + data;
}
// Raises the eventfd counter so a poll on it returns readable; does nothing while no eventfd
// exists (-1), as before start or after stop.
void wake(int fd) {
    const uint64_t one = 1;
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}
}  // namespace

SimDiscovery::SimDiscovery(DiscoveryPorts ports, Log log)
    : m_ports(std::move(ports)), m_log(std::move(log)) {}
// Also runs when start never ran or already failed: the thread is then not joinable and m_wake is
// -1.
SimDiscovery::~SimDiscovery() {
    stop();
}

// Returns the bound descriptor or -1. Port 0 lets the kernel choose a port, which the per-device
// answer sockets use so that only their source address matters; reuse lets the mDNS port be shared
// with other responders on the host.
int SimDiscovery::bindUdp(const QString& address, uint16_t port, bool reuse) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (reuse) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    }
    sockaddr_in sa = addr(address, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SimDiscovery::start() {
    // The second value is the Listen::which role: 0 for both PCEdit ports, 1 for IPQUERY, 2 for
    // mDNS; only the mDNS socket is bound with reuse.
    const std::pair<uint16_t, int> ports[] = {
        {m_ports.pcEdit, 0}, {m_ports.pcEditAlt, 0}, {m_ports.ipQuery, 1}, {m_ports.mdns, 2}};
    for (auto [port, which] : ports) {
        // A port of 0 turns that role off, e.g. mdns = 0 means no multicast DNS.
        if (port == 0) continue;
        const int fd = bindUdp(m_ports.bindAddress, port, which == 2);
        if (fd < 0) {
            m_log(QStringLiteral("discovery: port %1 not bound").arg(port));
            // Closes the sockets already bound; no thread runs yet, so nothing is joined.
            stop();
            return false;
        }
        m_listen.push_back({fd, which, port});
    }
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { loop(); });
    m_log(QStringLiteral("discovery listening"));
    return true;
}

// The thread is joined before any descriptor is closed, so the loop never polls a closed socket.
void SimDiscovery::stop() {
    m_stop = true;
    wake(m_wake);
    if (m_thread.joinable()) m_thread.join();
    for (const Listen& l : m_listen) ::close(l.fd);
    m_listen.clear();
    std::lock_guard lock(m_mutex);
    for (Device& d : m_devices)
        if (d.fd >= 0) ::close(d.fd);
    m_devices.clear();
    if (m_wake >= 0) ::close(m_wake);
    m_wake = -1;
}

bool SimDiscovery::addPcEdit(const QString& name, const QString& address, const QString& kind,
                             uint16_t httpPort) {
    // Binding to the device's address makes answers come from it; this fails when the address is
    // not assigned on this host.
    const int fd = bindUdp(address, 0, false);
    if (fd < 0) return false;
    std::lock_guard lock(m_mutex);
    // Positional order: kind, name, address, deviceKind, service, instance, txt, httpPort, fd,
    // record.
    m_devices.push_back({Device::PcEdit, name, address, kind, {}, {}, {}, httpPort, fd, {}});
    return true;
}

bool SimDiscovery::addPcEditDevice(const QString& name, const QString& address, RecordProvider record) {
    const int fd = bindUdp(address, 0, false);
    if (fd < 0) return false;
    std::lock_guard lock(m_mutex);
    // httpPort stays 0, since the provider's record carries everything sent.
    Device d{Device::PcEdit, name, address, {}, {}, {}, {}, 0, fd, {}};
    d.record = std::move(record);
    m_devices.push_back(std::move(d));
    return true;
}

bool SimDiscovery::addIpReply(const QString& name, const QString& address, uint16_t httpPort) {
    const int fd = bindUdp(address, 0, false);
    if (fd < 0) return false;
    std::lock_guard lock(m_mutex);
    m_devices.push_back({Device::IpReply, name, address, {}, {}, {}, {}, httpPort, fd, {}});
    return true;
}

// Call after start: group membership is added only on the mDNS sockets already in m_listen. The
// device gets no socket of its own (fd -1).
bool SimDiscovery::addMdns(const QString& host, const QString& address, const QString& service,
                           const QString& instance, const QStringList& txt) {
    std::lock_guard lock(m_mutex);
    // Every local address joins the group on its interface.
    for (const Listen& l : m_listen) {
        if (l.which != 2) continue;
        ip_mreq m{};
        ::inet_pton(AF_INET, m_ports.mdnsGroup.toLatin1().constData(), &m.imr_multiaddr);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &m.imr_interface);
        ::setsockopt(l.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
    }
    m_devices.push_back({Device::Mdns, host, address, {}, service, instance, txt, 0, -1, {}});
    return true;
}

// Header: ID 0, flags 0x8400 (response, authoritative), no questions, one answer (PTR), no
// authority, two additional records (TXT, A). Each TXT string is cut to 255 bytes and prefixed
// with its length.
QByteArray SimDiscovery::mdnsResponse(const QString& host, const QString& address, const QString& service,
                                      const QString& instance, const QStringList& txt) {
    QByteArray txtData;
    for (const QString& s : txt) {
        const QByteArray b = s.toUtf8().left(255);
        txtData += char(b.size()) + b;
    }
    QByteArray a(4, '\0');
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) a[i] = char(parts.value(i).toInt());
    return be16(0) + be16(0x8400) + be16(0) + be16(1) + be16(0) + be16(2) +
           rr(service, 12, DoDomainName(instance) + QByteArray(1, '\0')) + rr(instance, 16, txtData) +
           rr(host + QStringLiteral(".local"), 1, a);
}

// Chooses payload, destination and socket by device kind; by default the answer goes from the
// device's socket back to the querying host on the port the query arrived on.
void SimDiscovery::answer(const Device& d, const Listen& on, const QByteArray& query, const QString& from) {
    QByteArray reply;
    // A PCEdit reply goes back to the port the query was sent to, where the program listens.
    uint16_t port = on.port;
    QString to = from;
    int fd = d.fd;
    if (d.kind == Device::PcEdit && d.record) {
        const std::optional<QByteArray> record = d.record();
        // A provider that returns nothing suppresses the answer for this query.
        if (!record) return;
        reply = *record;
    } else if (d.kind == Device::PcEdit) {
        paket p;
        setField(p.geraet, d.deviceKind.toLatin1());
        const QStringList parts = d.address.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i) p.ipAddr[size_t(i)] = uint8_t(parts.value(i).toInt());
        p.subnet = {255, 255, 255, 0};
        setField(p.name, d.name.toLatin1());
        // port1 carries the HTTP port as decimal text.
        setField(p.port1, QByteArray::number(d.httpPort));
        reply = serializePaket(p);
    } else if (d.kind == Device::IpReply) {
        reply = "IPREPLY,1,0," + d.address.toLatin1() + ":" + QByteArray::number(d.httpPort) + ",0,0," +
                d.name.toLatin1();
        port = m_ports.ipReplyTarget;
    } else {
        // A byte search: the encoded service name may appear anywhere in the query.
        if (!query.contains(DoDomainName(d.service))) return;
        reply = mdnsResponse(d.name, d.address, d.service, d.instance, d.txt);
        to = m_ports.mdnsGroup;
        port = m_ports.mdns;
        // Sent through the listening socket with the outgoing interface set to the device's
        // address, and IP TTL 255 as multicast DNS expects.
        fd = on.fd;
        in_addr ifAddr{};
        ::inet_pton(AF_INET, d.address.toLatin1().constData(), &ifAddr);
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifAddr, sizeof ifAddr);
        const int ttl = 255;
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    }
    sockaddr_in sa = addr(to, port);
    if (::sendto(fd, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&sa),
                 sizeof sa) > 0) {
        // Counts only sends that went out.
        ++m_answers;
        m_log(QStringLiteral("discovery %1 answered %2:%3").arg(d.name, to).arg(port));
    }
}

// Rebuilds the poll set each pass with the eventfd last; the 500 ms timeout rechecks m_stop, and
// any event on the eventfd ends the loop. Datagrams longer than 9000 bytes are cut.
void SimDiscovery::loop() {
    QByteArray buf(9000, '\0');
    while (!m_stop.load()) {
        std::vector<pollfd> p;
        for (const Listen& l : m_listen) p.push_back({l.fd, POLLIN, 0});
        p.push_back({m_wake, POLLIN, 0});
        if (::poll(p.data(), p.size(), 500) <= 0) continue;
        if (p.back().revents) break;
        for (size_t i = 0; i < m_listen.size(); ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_listen[i].fd, buf.data(), size_t(buf.size()), 0,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            const QByteArray q = buf.left(n);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            const QString sender = QString::fromLatin1(text);
            const int which = m_listen[i].which;
            // Held while answering, so add calls wait for the round, and record providers run
            // under this lock.
            std::lock_guard lock(m_mutex);
            for (const Device& d : m_devices) {
                // A device does not answer its own multicast.
                if (which == 0 && d.kind == Device::PcEdit && q.size() == 63 && q.startsWith("PCEdit"))
                    answer(d, m_listen[i], q, sender);
                else if (which == 1 && d.kind == Device::IpReply && q.startsWith("IPQUERY,0"))
                    answer(d, m_listen[i], q, sender);
                else if (which == 2 && d.kind == Device::Mdns && q.size() >= 12 && q[2] == 0 && q[3] == 0 &&
                         sender != d.address)
                    answer(d, m_listen[i], q, sender);
            }
        }
    }
}

// ---- gateway configuration service -------------------------------------------------------------------

SimGatewayConfig::SimGatewayConfig(QString address, uint16_t port, Log log)
    : m_address(std::move(address)), m_port(port), m_log(std::move(log)) {}

// No stop method exists, so destruction is the only shutdown, in the same order as
// SimDiscovery::stop.
SimGatewayConfig::~SimGatewayConfig() {
    m_stop = true;
    wake(m_wake);
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    if (m_wake >= 0) ::close(m_wake);
}

// With port 0 the kernel picks a port, which getsockname reads back so port() reports the real
// one.
bool SimGatewayConfig::start() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = addr(m_address, m_port);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
    socklen_t len = sizeof sa;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { loop(); });
    m_log(QStringLiteral("gateway configuration on %1:%2").arg(m_address).arg(m_port));
    return true;
}

// Replaces any gateway with the same id.
void SimGatewayConfig::add(Gateway g) {
    std::lock_guard lock(m_mutex);
    m_gateways[g.id] = std::move(g);
}

// Returns a copy; an unknown id gives a default Gateway with id 0.
SimGatewayConfig::Gateway SimGatewayConfig::gateway(int id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_gateways.find(id);
    return it == m_gateways.end() ? Gateway{} : it->second;
}

QByteArray SimGatewayConfig::handle(const QByteArray& request) {
    const QList<QByteArray> f = request.split(' ');
    auto dec = [](const QByteArray& v) { return QString::fromLatin1(QByteArray::fromPercentEncoding(v)); };
    auto enc = [](const QString& v) { return v.toLatin1().toPercentEncoding(); };
    std::lock_guard lock(m_mutex);
    if (f.value(0) == "ENUM") {
        QByteArray out;
        // Lines "GW id apid ip" in ascending id order; "NONE" when no gateway is known.
        for (const auto& [id, g] : m_gateways)
            out += "GW " + QByteArray::number(id) + " " + QByteArray::number(g.apid) + " " + g.ip.toLatin1() +
                   "\n";
        return out.isEmpty() ? QByteArray("NONE") : out;
    }
    auto it = m_gateways.find(f.value(1).toInt());
    if (it == m_gateways.end()) return "ERR";
    Gateway& g = it->second;
    if (f[0] == "INFO") {
        // Numbers print in decimal: firmware 0x0301 appears as 769; the eighth field tells whether
        // a password is set.
        return "OK " + enc(g.name) + "|" + g.ip.toLatin1() + "|" + g.mask.toLatin1() + "|" + g.gw.toLatin1() +
               "|" + QByteArray::number(g.dhcp ? 1 : 0) + "|" + QByteArray::number(g.firmware) + "|" +
               QByteArray::number(g.bios) + "|" + QByteArray::number(g.password.isEmpty() ? 0 : 1) + "|1";
    }
    // INFO needs no password; a missing password field decodes to empty and matches a gateway
    // without one.
    if (dec(f.value(2)) != g.password) return "ERR";
    if (f[0] == "LOGIN") return "OK";
    if (f[0] == "RESTART") {
        ++g.restarts;
        m_log(QStringLiteral("gateway %1 restarts").arg(g.name));
        return "OK";
    }
    // A missing value field gives an empty string; dhcp turns on only for exactly "1".
    if (f[0] == "SET" && f.size() >= 4) {
        // A read-only gateway still accepts LOGIN and RESTART.
        if (g.readOnly) return "ERR";
        const QString v = dec(f.value(4));
        const QByteArray what = f[3];
        if (what == "ip")
            g.ip = v;
        else if (what == "mask")
            g.mask = v;
        else if (what == "gw")
            g.gw = v;
        else if (what == "dhcp")
            g.dhcp = v == QLatin1String("1");
        else if (what == "name")
            g.name = v;
        else if (what == "pass")
            g.password = v;
        else
            return "ERR";
        m_log(QStringLiteral("gateway %1 %2 set").arg(g.name, QString::fromLatin1(what)));
        return "OK";
    }
    return "ERR";
}

void SimGatewayConfig::loop() {
    QByteArray buf(4096, '\0');
    while (!m_stop.load()) {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(p, 2, 500) <= 0) continue;
        if (p[1].revents) break;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(m_fd, buf.data(), size_t(buf.size()), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        // One request per datagram, answered to the sender's address and port.
        const QByteArray answer = handle(buf.left(n));
        ::sendto(m_fd, answer.constData(), size_t(answer.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

}  // namespace portvue::sim
