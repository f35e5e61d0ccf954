/*
 * Sends telegrams to serial-bus gateways and Baudisch stations over UDP, repeats each one on a
 * timer until it is echoed or acknowledged, and handles received gateway telegrams. Datagrams
 * arrive through the receiver bound in activate() and are queued to moxaRecvSrvrUDPRead(), which
 * checks the XOR byte, matches the echo of the waiting telegram, or echoes and parses a new one.
 * Both senders share strSent and hostToSend, so while either telegram waits, received gateway
 * telegrams are dropped. Report callbacks are collected per sender and each is told Confirmed,
 * NoAnswer or Dropped exactly once.
 */
#include "app/GatewayLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

#include "net/UdpReceiver.h"
#include "net/UdpSender.h"
#include "platform/Logging.h"

namespace portvue {

// Example: bytes 0x04, '1', '2' give 0x04^0x31=0x35, then 0x35^0x32=0x07.
uint8_t gatewayChecksum(QByteArrayView bytes) {
    uint8_t x = 0;
    for (char c : bytes) x ^= uint8_t(c);
    return x;
}

bool gatewayCheckOk(QByteArrayView t) {
    if (t.isEmpty()) return false;
    // With the example, 0x04 '1' '2' 0x07 passes, because XOR of the first three bytes is 0x07.
    return gatewayChecksum(t.first(t.size() - 1)) == uint8_t(t.back());
}

GatewayTelegram parseGatewayTelegram(QByteArrayView t) {
    GatewayTelegram g;
    if (t.size() >= 3 && t[0] == 0x1F && t[1] == 'D') {
        g.kind = GatewayTelegram::Input;
        // Any other third byte, or a '2' in a different position, reads as off.
        g.inputOn = t[2] == '2';
        return g;
    }
    if (!t.isEmpty() && t[0] == 0x04) {
        g.kind = GatewayTelegram::Call;
        // The digits run up to the first 0x05, or up to the check byte.
        for (qsizetype i = 1; i < t.size() - 1 && t[i] != 0x05; ++i) g.number += QLatin1Char(t[i]);
        return g;
    }
    return g;
}

QByteArray buildBaudischTelegram(const QString& addressHex, uint8_t sequence, const QString& command) {
    QByteArray t = "BSREM" + addressHex.toLatin1() +
                   QByteArray::number(sequence, 16).rightJustified(2, '0').toUpper() + command.toLatin1();
    unsigned sum = 0;
    for (char c : t) sum += uint8_t(c);
    // Example: empty address, sequence 10 and command "1": "BSREM0A1" sums to 539, and 539 % 256 =
    // 27 gives "BSREM0A11B".
    t += QByteArray::number(sum % 256, 16).rightJustified(2, '0').toUpper();
    return t;
}

QString localAddressHex(const QString& destination, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // Only a dotted IPv4 literal is accepted; a host name returns empty.
    if (::inet_pton(AF_INET, destination.toLatin1().constData(), &to.sin_addr) != 1) return {};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // A wildcard local address after connect means no interface was chosen, so it counts as
    // failure.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
                    local.sin_addr.s_addr != htonl(INADDR_ANY);
    ::close(fd);
    if (!ok) return {};
    return QStringLiteral("%1").arg(ntohl(local.sin_addr.s_addr), 8, 16, QLatin1Char('0')).toUpper();
}

TGatewayLink::TGatewayLink(QObject* parent) : QObject(parent), m_sender(std::make_unique<net::UdpSender>()) {
    repeatTimer = new QTimer(this);
    repeatTimer->setInterval(kRepeatMs);
    connect(repeatTimer, &QTimer::timeout, this, &TGatewayLink::repeatTimerTimer);
    repeatBaudischTimer = new QTimer(this);
    repeatBaudischTimer->setInterval(kRepeatBaudischMs);
    connect(repeatBaudischTimer, &QTimer::timeout, this, &TGatewayLink::repeatBaudischTimerTimer);
    // Starts at 0..254; the first telegram carries this value plus one.
    baudischSequence = uint8_t(QRandomGenerator::global()->bounded(255));
    // m_ports is read at call time, so a later setPorts() also changes this lookup.
    m_ownAddress = [this](const QString& destination) {
        return localAddressHex(destination, m_ports.baudisch);
    };
}

TGatewayLink::~TGatewayLink() {
    deactivate();
}

bool TGatewayLink::activate(const QString& address, uint16_t port) {
    deactivate();
    m_receiver = std::make_unique<net::UdpReceiver>();
    // The callback and the queued call both check this guard, so a datagram that arrives after the
    // link is destroyed is discarded.
    QPointer<TGatewayLink> self(this);
    const bool ok = m_receiver->activate(address, port, [self](const net::Datagram& d) {
        // The telegram is handled on the GUI thread, in arrival order.
        const QByteArray data = d.data.left(kMaxDatagram);
        const QString from = d.senderAddress;
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, data, from] {
                    if (self) self->moxaRecvSrvrUDPRead(data, from);
                },
                Qt::QueuedConnection);
        return std::chrono::milliseconds(0);
    });
    if (!ok) {
        qCWarning(lcGateway) << "gateway receiver not active:" << m_receiver->errorString();
        m_receiver.reset();
    }
    return ok;
}

void TGatewayLink::deactivate() {
    if (m_receiver) m_receiver->deactivate();
    m_receiver.reset();
    repeatTimer->stop();
    repeatBaudischTimer->stop();
    tell(m_gatewayReports, TActionResult::Dropped);
    tell(m_baudischReports, TActionResult::Dropped);
}

void TGatewayLink::tell(std::vector<TActionReport>& reports, TActionResult result) {
    // Taken out first: a report may send again.
    std::vector<TActionReport> now;
    now.swap(reports);
    for (const TActionReport& r : now)
        if (r) r({result});
}

bool TGatewayLink::isActive() const {
    return m_receiver && m_receiver->isActive();
}

uint16_t TGatewayLink::localPort() const {
    return m_receiver ? m_receiver->localPort() : 0;
}

void TGatewayLink::send(const QByteArray& data, const QString& host, uint16_t port) {
    // The sender is opened on the first send, on the any-address, and stays open after that.
    if (!m_sender->isOpen()) m_sender->open(QString::fromLatin1(net::kAnyAddress));
    m_sender->sendTo(data, host, port);
    ++m_sent;
}

void TGatewayLink::sendeString(const QByteArray& telegram, const QString& destination, TActionReport report) {
    // Repeating the waiting telegram to the same host keeps earlier reports, so they share its
    // outcome; anything else drops them.
    const bool sameAsWaiting = repeatTimer->isActive() && telegram == strToSend && destination == hostToSend;
    if (!sameAsWaiting) tell(m_gatewayReports, TActionResult::Dropped);
    if (report) m_gatewayReports.push_back(std::move(report));
    // Resetting trials restarts the full count of repetitions for the new telegram.
    trials = 0;
    strToSend = telegram;
    hostToSend = destination;
    send(strToSend, hostToSend, m_ports.command);
    repeatTimer->start();
    strSent = true;
}

void TGatewayLink::repeatTimerTimer() {
    ++trials;
    // The first send at 0 ms is followed by 10 repeats at 50..500 ms, and the 11th tick at 550 ms
    // gives up; for Baudisch the same steps end at 1100 ms.
    if (trials <= kMaxRepeats) {
        send(strToSend, hostToSend, m_ports.command);
        return;
    }
    repeatTimer->stop();
    trials = 0;
    strSent = false;
    qCInfo(lcGateway) << "no echo from" << hostToSend << "after" << kMaxRepeats << "repetitions";
    tell(m_gatewayReports, TActionResult::NoAnswer);
}

void TGatewayLink::sendeStringBaudisch(const QString& command, const QString& destination,
                                       TActionReport report) {
    // Every telegram has a sequence number of its own: one still waiting is never acknowledged as
    // this one.
    tell(m_baudischReports, TActionResult::Dropped);
    if (report) m_baudischReports.push_back(std::move(report));
    // Wraps from 255 to 0.
    baudischSequence = uint8_t((baudischSequence + 1) % 256);
    // An empty address is still built into the telegram, which is then 8 characters shorter.
    const QString address = m_ownAddress ? m_ownAddress(destination) : QString();
    trialsBaudisch = 0;
    strToBaudischSend = buildBaudischTelegram(address, baudischSequence, command);
    hostToSend = destination;
    send(strToBaudischSend, hostToSend, m_ports.baudisch);
    repeatBaudischTimer->start();
    strSent = true;
}

void TGatewayLink::repeatBaudischTimerTimer() {
    ++trialsBaudisch;
    if (trialsBaudisch <= kMaxRepeats) {
        send(strToBaudischSend, hostToSend, m_ports.baudisch);
        return;
    }
    repeatBaudischTimer->stop();
    trialsBaudisch = 0;
    strSent = false;
    qCInfo(lcGateway) << "no acknowledgement from" << hostToSend << "after" << kMaxRepeats << "repetitions";
    tell(m_baudischReports, TActionResult::NoAnswer);
}

void TGatewayLink::baudischAcknowledged(const QString& packet) {
    // Only the whole telegram, sequence number and sum included, matches, so an acknowledgement of
    // an earlier sequence is ignored.
    if (packet.toLatin1() != strToBaudischSend) return;
    repeatBaudischTimer->stop();
    // The wait is over: gateway telegrams are handled again.
    if (!repeatTimer->isActive()) strSent = false;
    tell(m_baudischReports, TActionResult::Confirmed);
}

void TGatewayLink::moxaRecvSrvrUDPRead(const QByteArray& datagram, const QString& sender) {
    // Truncated here as well, so direct callers get the same 254-byte limit as the receiver path.
    const QByteArray d = datagram.left(kMaxDatagram);
    if (!gatewayCheckOk(d)) return;
    // While a telegram waits, a datagram that is not its exact echo is dropped without echo or
    // parsing.
    if (strSent) {
        if (d == strToSend) {
            strSent = false;
            repeatTimer->stop();
            tell(m_gatewayReports, TActionResult::Confirmed);
        }
        return;
    }
    // Echoing the telegram back to the gateway it came from acknowledges it; this happens before
    // parsing, and for kinds that are otherwise ignored too.
    send(d, sender, m_ports.command);
    const GatewayTelegram t = parseGatewayTelegram(d);
    if (t.kind != GatewayTelegram::Other && onTelegram) onTelegram(t, sender);
}

}  // namespace portvue
