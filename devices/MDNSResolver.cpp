/*
 * Runs the receiving side of the multicast DNS resolver. The constructor binds one UDP socket,
 * joins the group on each local IPv4 address and starts a thread that polls the socket together
 * with an eventfd used only to wake it for shutdown. Resolve builds the query and sends it once
 * per kept address. Each received datagram is either parsed on the receive thread or put in the
 * shared Guard's inbox and fetched by one queued call on the context thread, where
 * ReadMulticastAnswer parses it and calls the callback. The destructor clears Guard::alive under
 * its mutex before stopping the thread, so calls that run later do nothing.
 */
#include "devices/MDNSResolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

#include "net/LocalAddresses.h"
#include "platform/Logging.h"

namespace portvue {

TMIdDNSResolver::TMIdDNSResolver(const QString& group, uint16_t port, QObject* guiContext, Delivery delivery)
    : m_group(group),
      m_port(port),
      m_context(delivery == Delivery::ReceiveThread ? nullptr
                : guiContext                        ? guiContext
                                                    : QCoreApplication::instance()) {
    // bounded(65535) yields 0 to 65534, so the ID is never 65535.
    FDNSHeader.FID = uint16_t(QRandomGenerator::global()->bounded(65535));
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_error = QStringLiteral("socket failed");
        return;
    }
    // Both reuse options must be set before bind for the port to be shared with another socket
    // that also allows it.
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(m_port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // Another responder holds the port without sharing it. Queries from any other port still get
        // answers, sent straight back to that port (the legacy unicast rule of multicast DNS).
        sa.sin_port = 0;
        // Port 0 lets the system choose a free port; m_error then holds a notice although
        // isActive() stays true.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            m_error = QStringLiteral("bind to port %1 failed").arg(m_port);
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_error = QStringLiteral("port %1 taken; answers come back by unicast").arg(m_port);
    }
    // Our own queries come back by loopback; they are recognised and skipped as queries.
    const unsigned char loop = 1;
    ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    in_addr groupAddr{};
    ::inet_pton(AF_INET, m_group.toLatin1().constData(), &groupAddr);
    for (const net::LocalIPv4& local : net::localIPv4Addresses()) {
        // The unspecified address names no interface to join on.
        if (local.address == QLatin1String("0.0.0.0")) continue;
        ip_mreq mreq{};
        mreq.imr_multiaddr = groupAddr;
        ::inet_pton(AF_INET, local.address.toLatin1().constData(), &mreq.imr_interface);
        if (::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0)
            qCDebug(lcMdns) << "join on" << local.address << "failed";
        // The address is kept even when the join failed, so Resolve still sends from it.
        m_addresses.push_back(local.address);
    }
    // If eventfd fails, poll ignores the negative descriptor and the loop still ends within one
    // poll timeout after m_stop is set.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { receiveLoop(); });
}

TMIdDNSResolver::~TMIdDNSResolver() {
    {
        // Waits for an answer being handled on the GUI thread; later ones see the resolver gone.
        std::lock_guard lock(m_guard->mutex);
        m_guard->alive = false;
    }
    // Setting m_stop and writing the eventfd makes poll return at once; the thread is joined
    // before the socket is closed so it never polls a closed descriptor.
    m_stop = true;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// Reports 5353 normally, or the port the system chose after the fallback bind.
uint16_t TMIdDNSResolver::localPort() const {
    if (m_fd < 0) return 0;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

QByteArray TMIdDNSResolver::CreateQuery(const QString& domain) {
    FInternalQuery =
        portvue::CreateQuery(FDNSHeader, FAllowRecursiveQueries, FQueryRecords, domain, &FQuestionLength);
    return FInternalQuery;
}

QString TMIdDNSResolver::lastError() const {
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

bool TMIdDNSResolver::Resolve(const QString& domain) {
    const QByteArray msg = CreateQuery(domain);
    // The query is empty when no record types are set; m_lastError is written under the mutex
    // because the receive thread writes it too.
    if (msg.isEmpty()) {
        std::lock_guard lock(m_errorMutex);
        m_lastError = GetErrorStr(dnsInvalidQueryCount, 0);
        return false;
    }
    // Without a socket the call fails with no error text.
    if (m_fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    ::inet_pton(AF_INET, m_group.toLatin1().constData(), &to.sin_addr);
    const int ttl = 255;
    ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    bool any = false;
    for (const QString& address : m_addresses) {
        in_addr ifAddr{};
        ::inet_pton(AF_INET, address.toLatin1().constData(), &ifAddr);
        // IP_MULTICAST_IF picks the outgoing interface per address; an address that cannot be
        // selected is skipped, and `any` turns true only on a send of the whole message.
        if (::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &ifAddr, sizeof ifAddr) != 0) continue;
        if (::sendto(m_fd, msg.constData(), size_t(msg.size()), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) == msg.size())
            any = true;
    }
    return any;
}

void TMIdDNSResolver::ReadMulticastAnswer(const QByteArray& datagram) {
    DnsParseOutcome out = parseDnsMessage(datagram);
    switch (out.kind) {
        case DnsParseOutcome::Ignored:
            return;
        case DnsParseOutcome::Error: {
            std::lock_guard lock(m_errorMutex);
            m_lastError = out.error;
            qCDebug(lcMdns) << out.error;
            return;
        }
        // Looped-back queries reach the callback as well, with whatever result the parse produced.
        case DnsParseOutcome::Query:
        case DnsParseOutcome::Answer:
            if (FOnResolveRead) FOnResolveRead(this, out.result.get());
            return;
    }
}

void TMIdDNSResolver::receiveLoop() {
    // A datagram longer than 9000 bytes is cut to the buffer size by recv.
    QByteArray buf(9000, '\0');
    while (!m_stop.load()) {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // The one-second timeout rechecks m_stop even if no wake arrives.
        if (::poll(p, 2, 1000) <= 0) continue;
        if (p[1].revents) break;
        if (!(p[0].revents & POLLIN)) continue;
        const ssize_t n = ::recv(m_fd, buf.data(), size_t(buf.size()), 0);
        if (n <= 0) continue;
        QByteArray datagram(buf.constData(), n);
        ++m_received;
        // m_context is null for ReceiveThread delivery, so parsing and the callback run right
        // here.
        if (!m_context) {
            ReadMulticastAnswer(datagram);
            continue;
        }
        handOver(std::move(datagram));
    }
}

void TMIdDNSResolver::handOver(QByteArray datagram) {
    std::shared_ptr<Guard> guard = m_guard;
    {
        std::lock_guard lock(guard->inboxMutex);
        auto& inbox = guard->inbox;
        // An identical datagram already waiting is removed and the new copy appended at the back,
        // so it keeps its latest position.
        for (auto it = inbox.begin(); it != inbox.end(); ++it)
            if (*it == datagram) {
                inbox.erase(it);
                break;
            }
        // With 64 waiting, the oldest is dropped before appending.
        if (inbox.size() >= size_t(kMaxWaitingAnswers)) inbox.pop_front();
        inbox.push_back(std::move(datagram));
        // A call already queued will swap out the inbox and so also handles this datagram.
        if (guard->callQueued) return;
        guard->callQueued = true;
    }
    // Parsing and the callback run on the GUI thread, one answer after the other.
    QMetaObject::invokeMethod(
        m_context,
        [this, guard] {
            // guard->mutex is held through parsing and the callback, so the destructor blocks
            // until this batch ends; the captured guard keeps the inbox alive after the resolver
            // is gone.
            std::lock_guard lock(guard->mutex);
            std::deque<QByteArray> answers;
            {
                std::lock_guard inboxLock(guard->inboxMutex);
                // The swap releases inboxMutex quickly so the receive thread can keep queuing;
                // clearing callQueued makes the next arrival queue a new call.
                answers.swap(guard->inbox);
                guard->callQueued = false;
            }
            if (!guard->alive) return;
            for (const QByteArray& a : answers) ReadMulticastAnswer(a);
        },
        Qt::QueuedConnection);
}

}  // namespace portvue
