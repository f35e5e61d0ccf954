/*
 * Relays UDP datagrams and multicast DNS findings to TCP clients as text lines. start opens one
 * UdpReceiver per configured port, whose callback calls forward, then a wake pipe and a TCP
 * listener. It then starts the accept thread and, when their intervals are above zero, the
 * discovery broadcast thread and the multicast DNS thread, whose resolver answers reach
 * forwardDnsAnswer. forward runs on receiver and resolver threads while acceptLoop adds, flushes
 * and removes clients; m_clientsMutex guards the client list and each client's unsent backlog.
 * stop sets m_stop, wakes and joins the threads, then releases the receivers, resolver, sockets
 * and pipe.
 */
#include "RelayServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

#include "devices/DiscoveryHandlers.h"
#include "devices/MDNSMessage.h"
#include "devices/MDNSResolver.h"
#include "discovery/Telegrams.h"
#include "net/LocalAddresses.h"
#include "net/TcpListener.h"
#include "net/UdpSender.h"

namespace portvue::relay {

using namespace std::chrono_literals;

QList<RelayPort> RelayOptions::defaultPorts() {
    return {{"CAM", 4000}, {"CAM", 4005}, {"STA", 5000}, {"IDP", 8112}, {"A90", 9999}};
}

RelayServer::RelayServer(RelayOptions options, Log log)
    : m_options(std::move(options)), m_log(std::move(log)) {
    // An empty port list means the built-in defaults, so a caller gives either a full list or
    // none.
    if (m_options.ports.isEmpty()) m_options.ports = RelayOptions::defaultPorts();
}

RelayServer::~RelayServer() {
    stop();
}

bool RelayServer::start() {
    for (const RelayPort& p : m_options.ports) {
        auto r = std::make_unique<net::UdpReceiver>();
        const QByteArray kind = p.kind;
        // `kind` is captured by value, so every datagram heard on this port is forwarded under its
        // own port's kind.
        if (!r->activate(m_options.listenAddress, p.port, [this, kind](const net::Datagram& d) {
                forward(kind, d.senderAddress, d.data);
                return 0ms;
            })) {
            m_log(QStringLiteral("relay cannot listen on UDP %1:%2 (%3)")
                      .arg(m_options.listenAddress)
                      .arg(p.port)
                      .arg(r->errorString()));
            // Closes the receivers already opened for earlier ports before reporting failure.
            stop();
            return false;
        }
        m_receivers.push_back(std::move(r));
    }
    // acceptLoop polls the read end so that stop can wake it. The write end is non-blocking, so
    // the byte that stop writes never blocks.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    const net::TcpListenResult listener = net::openTcpListener(m_options.tcpAddress, m_options.tcpPort);
    if (listener.fd < 0) {
        m_log(QStringLiteral("relay cannot listen on TCP %1:%2 (%3)")
                  .arg(m_options.tcpAddress)
                  .arg(m_options.tcpPort)
                  .arg(listener.error));
        stop();
        return false;
    }
    m_listenFd = listener.fd;
    // Keeps the port that the listener reports; tcpPort() and the log line show this value.
    m_tcpPort = listener.port;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    if (m_options.searchIntervalMs > 0) m_searchThread = std::thread([this] { searchLoop(); });
    if (m_options.mdnsIntervalMs > 0) {
        // Answers are handled where they arrive: this program has no window thread to hand them to.
        m_resolver = std::make_unique<TMIdDNSResolver>(m_options.mdnsGroup, m_options.mdnsPort, nullptr,
                                                       TMIdDNSResolver::Delivery::ReceiveThread);
        m_resolver->FAllowRecursiveQueries = false;
        m_resolver->setQueryRecords(queryRecordBit(qtPTR));
        m_resolver->setOnResolveRead(
            [this](TMIdDNSResolver*, const TMQueryResult* r) { forwardDnsAnswer(r); });
        // An inactive resolver is only logged: start still succeeds, and the query thread still
        // runs.
        if (!m_resolver->isActive())
            m_log(QStringLiteral("relay multicast DNS not active (%1)").arg(m_resolver->errorString()));
        m_mdnsThread = std::thread([this] { mdnsLoop(); });
    }
    m_log(QStringLiteral("relay listening on TCP %1:%2").arg(m_options.tcpAddress).arg(m_tcpPort));
    return true;
}

void RelayServer::stop() {
    m_stop = true;
    if (m_wake[1] >= 0) (void)::write(m_wake[1], "x", 1);
    // Threads are joined before the resolver and sockets go, because the loops use m_resolver,
    // m_listenFd and the clients.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    if (m_searchThread.joinable()) m_searchThread.join();
    if (m_mdnsThread.joinable()) m_mdnsThread.join();
    m_resolver.reset();
    for (auto& r : m_receivers) r->deactivate();
    m_receivers.clear();
    std::lock_guard l(m_clientsMutex);
    for (Client& c : m_clients) ::close(c.fd);
    m_clients.clear();
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    // Leaves every handle at -1 and every container empty, so a second call, as from the
    // destructor after an explicit stop, finds nothing left to close.
    for (int& f : m_wake)
        if (f >= 0) ::close(f), f = -1;
}

int RelayServer::clientCount() const {
    std::lock_guard l(m_clientsMutex);
    return int(m_clients.size());
}

// Caller holds m_clientsMutex. Sends as much as the non-blocking socket accepts and stops at the
// first refusal, keeping the rest. For example, a 3000-byte backlog of which send takes 2048 keeps
// 952 bytes for a later POLLOUT.
void RelayServer::flush(Client& c) {
    while (!c.backlog.isEmpty()) {
        const ssize_t n =
            ::send(c.fd, c.backlog.constData(), size_t(c.backlog.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;
        c.backlog.remove(0, n);
    }
}

void RelayServer::forward(const QByteArray& kind, const QString& sender, const QByteArray& payload) {
    const QByteArray line = telegram::buildRelayLine(kind, sender, payload) + '\n';
    std::lock_guard l(m_clientsMutex);
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        it->backlog += line;
        flush(*it);
        // The check comes after the flush attempt. With the default 1 << 20, a client whose socket
        // takes nothing is dropped once more than 1048576 bytes are queued for it.
        if (it->backlog.size() > m_options.maxBacklogBytes) {
            m_log(QStringLiteral("relay dropped slow client %1").arg(it->peer));
            ::close(it->fd);
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
    // Counts each forwarded datagram, including those sent while no client is connected.
    ++m_forwarded;
}

void RelayServer::forwardDnsAnswer(const TMQueryResult* answer) {
    if (!answer) return;  // a query, our own looped back among them
    const std::optional<DnsDevice> device = classifyDnsAnswer(*answer);
    if (!device) return;
    if (const std::optional<RelayedDevice> line = relayedDevice(*device))
        forward(line->kind, device->address, line->payload);
}

void RelayServer::acceptLoop() {
    while (!m_stop.load()) {
        // Rebuilt each round, so new clients and backlog changes take effect. Slot 0 is the wake
        // pipe, slot 1 the listener, and clients start at slot 2.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        {
            std::lock_guard l(m_clientsMutex);
            for (const Client& c : m_clients)
                fds.push_back({c.fd, short(POLLIN | (c.backlog.isEmpty() ? 0 : POLLOUT)), 0});
        }
        // The 500 ms timeout bounds how long m_stop goes unseen; timeouts and poll errors both
        // just start the next round.
        if (::poll(fds.data(), nfds_t(fds.size()), 500) <= 0) continue;
        if (fds[0].revents & POLLIN) break;
        if (fds[1].revents & POLLIN) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int c = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
            if (c >= 0) {
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
                std::lock_guard l(m_clientsMutex);
                m_clients.push_back({c, QString::fromLatin1(text), {}});
                m_log(QStringLiteral("relay client %1 connected").arg(QString::fromLatin1(text)));
            }
        }
        std::lock_guard l(m_clientsMutex);
        for (size_t i = 2; i < fds.size(); ++i) {
            // Clients are looked up by fd because the lock was released after fds was built, and
            // forward may have dropped some of them meanwhile.
            auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                   [&](const Client& c) { return c.fd == fds[i].fd; });
            if (it == m_clients.end()) continue;
            if (fds[i].revents & POLLOUT) flush(*it);
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[512];
                const ssize_t n = ::recv(it->fd, buf, sizeof buf, MSG_DONTWAIT);
                // A result of 0 means the peer closed, and a negative result other than EAGAIN or
                // EINTR is an error; both remove the client.
                if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
                    m_log(QStringLiteral("relay client %1 gone").arg(it->peer));
                    ::close(it->fd);
                    m_clients.erase(it);
                }
                // Clients have nothing to say; anything they send is read and ignored.
            }
        }
    }
}

void RelayServer::searchLoop() {
    const QByteArray pcEdit = telegram::pcEditQuery();
    const QByteArray ipQuery = telegram::ipQuery();
    while (!m_stop.load()) {
        // Broadcast from every allowed local address, as the program itself does in direct mode.
        for (const net::LocalIPv4& a : net::localIPv4Addresses()) {
            // Entries without a usable address are skipped; so is any address whose sender cannot
            // be opened.
            if (a.address == QLatin1String("0.0.0.0")) continue;
            net::UdpSender s;
            if (!s.open(a.address, 0, true, a.interfaceName)) continue;
            s.sendTo(pcEdit, QStringLiteral("255.255.255.255"), m_options.pcEditPort1);
            s.sendTo(pcEdit, QStringLiteral("255.255.255.255"), m_options.pcEditPort2);
            s.sendTo(ipQuery, QStringLiteral("255.255.255.255"), m_options.ipQueryPort);
        }
        // Sleeps in 50 ms steps so that stop is noticed quickly; the default 4000 ms interval is
        // 80 steps.
        for (int waited = 0; waited < m_options.searchIntervalMs && !m_stop.load(); waited += 50)
            std::this_thread::sleep_for(50ms);
    }
}

void RelayServer::mdnsLoop() {
    // The same questions, as often, as the program asks in direct mode.
    while (!m_stop.load()) {
        // Only sends the questions; answers arrive through the callback set in start, on the
        // resolver's receive thread.
        for (const QString& service : multicastServiceTypes()) m_resolver->Resolve(service);
        for (int waited = 0; waited < m_options.mdnsIntervalMs && !m_stop.load(); waited += 50)
            std::this_thread::sleep_for(50ms);
    }
}

}  // namespace portvue::relay
