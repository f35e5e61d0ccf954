/*
 * Turns each discovery answer the listener hands over into one configureThread submitted to a
 * shared pool. PCEdit replies, relay device names and multicast DNS answers first pass the
 * per-address hold-off table, and PCEdit replies also the video block; IPREPLY texts and manual
 * entries go straight through. The multicast DNS resolver is created in listenerStarted, queried
 * in startMulticastQueries and dropped in listenerStopping, with m_resolverMutex guarding the
 * pointer between those calls. Its answers reach DNSResultRead, which classifies them into a
 * device kind unless relay mode is on.
 */
#include "devices/DiscoveryHandlers.h"

#include "config/RebootSperre.h"
#include "config/cfgUnit.h"
#include "devices/MDNSResolver.h"

namespace portvue {

QStringList multicastServiceTypes() {
    return {QStringLiteral("_http._tcp.local"), QStringLiteral("_axis-video._tcp.local"),
            QStringLiteral("_varnek-video._tcp.local")};
}

// A null pool is replaced by a private one, so m_pool is never null and pool() can dereference it.
DeviceDiscovery::DeviceDiscovery(QPointer<QObject> winHandle, HoldOffTable& holdOff,
                                 std::function<bool()> useServer, std::shared_ptr<ConfigurePool> pool,
                                 MdnsOptions mdns)
    : m_winHandle(std::move(winHandle)),
      m_holdOff(holdOff),
      m_useServer(std::move(useServer)),
      m_pool(pool ? std::move(pool) : std::make_shared<ConfigurePool>()),
      m_mdns(std::move(mdns)) {}

DeviceDiscovery::~DeviceDiscovery() = default;

void DeviceDiscovery::submit(std::unique_ptr<configureThread> work) {
    m_pool->submit(std::move(work));
}

void DeviceDiscovery::UDPEmpfaengerRead(const QByteArray& data, const QString& sender) {
    const std::optional<paket> p = parsePaket(data);
    // Packets parsePaket rejects, and those whose vollst field is nonzero, are dropped silently.
    if (!p || p->vollst != 0) return;
    if (!m_holdOff.accept(sender, kHoldOffPcEditMs)) return;
    TRebootSperre* sperre = rebootSperre();
    const QString caller = QStringLiteral("EmpfRead");
    // Only when isBlocked returns false does the method go on to leaveBlock at the end; a return
    // added between the two would skip that call.
    if (sperre && sperre->isBlocked(caller)) return;
    const TVideoServerType t = getType(*p);
    // Only BaudischCam and VarnekServer replies become configure work; any other type goes
    // straight to leaveBlock.
    if (t == BaudischCam || t == VarnekServer)
        submit(std::make_unique<configureThread>(*p, sender, m_winHandle));
    if (sperre) sperre->leaveBlock(caller);
}

void DeviceDiscovery::UDPEmpfaengerReadVarnek(const QByteArray& data, const QString& sender) {
    // IPREPLY text replies skip both the hold-off table and the video block.
    const std::optional<paket> p = parseIpReply(data);
    if (!p) return;
    submit(std::make_unique<configureThread>(*p, sender, m_winHandle));
}

void DeviceDiscovery::readName(const QByteArray& data, const QString& sender, const char (&geraet)[6]) {
    // The name is the bytes before the first zero byte, or all of data when there is none:
    // "AXIS1\0xx" gives "AXIS1".
    const qsizetype nul = data.indexOf('\0');
    const QByteArray name = nul < 0 ? data : data.left(nul);
    if (!m_holdOff.accept(sender, kHoldOffNamesMs)) return;
    const paket p = nameRecord(geraet, name, 17);
    submit(std::make_unique<configureThread>(QString::fromLatin1(name), p, sender, m_winHandle));
}

void DeviceDiscovery::ReadMobotix(const QByteArray& d, const QString& s) {
    readName(d, s, kKindMobotix);
}
void DeviceDiscovery::ReadAxis(const QByteArray& d, const QString& s) {
    readName(d, s, kKindAxis);
}
void DeviceDiscovery::ReadVarnek(const QByteArray& d, const QString& s) {
    readName(d, s, kKindVarnek);
}
void DeviceDiscovery::ReadHik(const QByteArray& d, const QString& s) {
    readName(d, s, kKindHik);
}

void DeviceDiscovery::ReadViper(const QByteArray& data, const QString& sender) {
    const std::optional<ViperAnnouncement> v = parseViperPayload(data);
    // The payload is parsed first, so a malformed one never reaches the hold-off table.
    if (!v || !m_holdOff.accept(sender, kHoldOffNamesMs)) return;
    const paket p = nameRecord(kKindViper, v->name.toLatin1(), 16);
    submit(std::make_unique<configureThread>(v->reduction, v->path, v->name, p, sender, m_winHandle));
}

void DeviceDiscovery::DNSResultRead(TMIdDNSResolver*, const TMQueryResult* result) {
    // In relay mode, or for a null result (a query or an unusable message), the answer is ignored.
    if ((m_useServer && m_useServer()) || !result) return;
    const std::optional<DnsDevice> d = classifyDnsAnswer(*result);
    if (!d) return;
    if (!m_holdOff.accept(d->address, kHoldOffNamesMs)) return;
    // The zeroed six-byte buffer keeps a terminator after the five copied kind characters,
    // matching the char[6] that nameRecord takes.
    char kind[6] = {};
    std::memcpy(kind, d->geraet(), 5);
    const paket p = nameRecord(kind, d->hostLabel.toLatin1(), 16);
    if (d->viper)
        submit(std::make_unique<configureThread>(d->reduction, d->path, d->hostLabel, p, d->address,
                                                 m_winHandle));
    else
        submit(std::make_unique<configureThread>(d->hostLabel, p, d->address, m_winHandle));
}

void DeviceDiscovery::listenerStarted(suchThread&) {
    auto resolver = std::make_unique<TMIdDNSResolver>(m_mdns.group, m_mdns.port);
    resolver->FAllowRecursiveQueries = false;
    resolver->setQueryRecords(queryRecordBit(qtPTR));
    // The lambda captures this; the resolver lives in m_resolver and so never outlives this
    // object.
    resolver->setOnResolveRead([this](TMIdDNSResolver* r, const TMQueryResult* q) { DNSResultRead(r, q); });
    std::lock_guard lock(m_resolverMutex);
    m_resolver = std::move(resolver);
}

void DeviceDiscovery::listenerStopping(suchThread&) {
    // The resolver is moved out under the lock and destroyed when r goes out of scope, after the
    // lock is released.
    std::unique_ptr<TMIdDNSResolver> r;
    {
        std::lock_guard lock(m_resolverMutex);
        r = std::move(m_resolver);
    }
}

// The pointer stays valid only until listenerStopping takes the resolver away.
TMIdDNSResolver* DeviceDiscovery::resolver() const {
    std::lock_guard lock(m_resolverMutex);
    return m_resolver.get();
}

void DeviceDiscovery::startMulticastQueries(suchThread&) {
    std::lock_guard lock(m_resolverMutex);
    // Before listenerStarted or after listenerStopping there is no resolver and no query goes out.
    if (!m_resolver) return;
    for (const QString& service : multicastServiceTypes()) m_resolver->Resolve(service);
}

void DeviceDiscovery::startManualConfigureThreads(suchThread&) {
    TVideoConfig* cfg = videoConfig();
    if (!cfg) return;
    for (const auto& [key, entry] : cfg->copyManualList())
        submit(std::make_unique<configureThread>(entry, m_winHandle));
}

void installDeviceDiscovery(suchThread& listener, QPointer<QObject> winHandle) {
    // The listener's gefundeneIPs serves as hold-off table; the null pool makes the constructor
    // create its own. The relay-mode lambda reads the configuration on every answer, so a change
    // takes effect without reinstalling.
    listener.setDiscoveryHooks(std::make_shared<DeviceDiscovery>(
        std::move(winHandle), listener.gefundeneIPs,
        [] {
            const TVideoConfig* cfg = videoConfig();
            return cfg && cfg->useServer();
        },
        nullptr));
}

}  // namespace portvue
