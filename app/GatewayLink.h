#pragma once
// The link to the serial intercom bus (through serial-to-Ethernet gateways) and to Baudisch door
// stations. Gateways send every bus telegram to UDP port 4001 and take telegrams for the bus on their
// port 4002; a telegram the program sends counts as delivered when the gateway echoes it. Baudisch
// stations take text telegrams on port 8113 and acknowledge them to the listener (port 8112).
//
// Both senders repeat their last telegram until it is echoed or acknowledged, 10 times at most. While
// a sent telegram waits, received gateway telegrams are neither acknowledged nor processed. Whoever
// sent a telegram may be told how it ended (acknowledged, or given up after the last repetition), so
// the door window can say whether its door opener arrived.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "doorwindow/DoorFeedback.h"
#include "net/NetPorts.h"

namespace portvue {

namespace net {
class UdpReceiver;
class UdpSender;
}  // namespace net

// XOR of all bytes.
uint8_t gatewayChecksum(QByteArrayView bytes);
// True when the last byte is the XOR of all bytes before it (and there is at least one byte).
bool gatewayCheckOk(QByteArrayView telegram);

// What a gateway telegram means to the program.
struct GatewayTelegram {
    enum Kind { Call, Input, Other } kind = Other;
    QString number;        // Call: the called number; empty = the call ended
    bool inputOn = false;  // Input: the door station's input is on
};
// Reads a telegram whose check byte is right.
GatewayTelegram parseGatewayTelegram(QByteArrayView telegram);

// "BSREM" + address (8 hex digits, may be empty) + sequence (2 hex digits) + command + byte sum
// modulo 256 (2 hex digits), all upper case.
QByteArray buildBaudischTelegram(const QString& addressHex, uint8_t sequence, const QString& command);
// This workstation's address as `destination` (an IPv4 address) sees it: the local address of the
// interface that routes there, as 8 upper-case hex digits, most significant first. Empty when it
// cannot be determined. Asks the routing table through a connected UDP socket: nothing is sent and
// no name is looked up, so it never blocks. (The first address of the host name is no answer: on
// many systems that is 127.0.1.1.)
QString localAddressHex(const QString& destination, uint16_t port);

class TGatewayLink : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRepeatMs = 50;
    static constexpr int kRepeatBaudischMs = 100;
    static constexpr int kMaxRepeats = 10;
    static constexpr int kMaxDatagram = 254;

    struct Ports {
        uint16_t command = net::kPortGatewayCommand;  // gateways' own port
        uint16_t baudisch = net::kPortStationConfig;  // Baudisch stations' port
    };

    explicit TGatewayLink(QObject* parent = nullptr);
    ~TGatewayLink() override;

    void setPorts(Ports p) { m_ports = p; }
    // The number sent first is `first` + 1 (the program starts with a random value).
    void setBaudischSequence(uint8_t s) { baudischSequence = s; }
    // Overrides the own address in Baudisch telegrams, given the station's address (tests; default:
    // localAddressHex()).
    void setOwnAddressHex(std::function<QString(const QString& destination)> f) {
        m_ownAddress = std::move(f);
    }

    // Binds the receiver (port 4001 on every address in the program). False when the port is taken.
    bool activate(const QString& address = QString::fromLatin1(net::kAnyAddress),
                  uint16_t port = net::kPortGatewayTelegram);
    void deactivate();
    bool isActive() const;
    uint16_t localPort() const;

    // `report`, when given, is told Confirmed when the gateway echoes the telegram (the station
    // acknowledges it), NoAnswer after the last repetition, and Dropped when a different telegram
    // takes its place before either. The same telegram sent again to the same place while it waits
    // shares the outcome.
    void sendeString(const QByteArray& telegram, const QString& destination, TActionReport report = {});
    void sendeStringBaudisch(const QString& command, const QString& destination, TActionReport report = {});
    // A Baudisch station acknowledged `packet`: stops the repetition when it is the waiting one.
    void baudischAcknowledged(const QString& packet);

    // The repetition timers' steps (every kRepeatMs and kRepeatBaudischMs while a telegram waits).
    void repeatTimerTimer();
    void repeatBaudischTimerTimer();

    // GUI thread: one received datagram. Checks, echo and acknowledgement happen here; a telegram
    // that is to be acted on is handed to `onTelegram`.
    void moxaRecvSrvrUDPRead(const QByteArray& datagram, const QString& sender);
    std::function<void(const GatewayTelegram&, const QString& sender)> onTelegram;

    // ---- state ----
    QByteArray strToSend;
    QByteArray strToBaudischSend;
    uint8_t baudischSequence = 0;
    bool strSent = false;
    int trials = 0;
    int trialsBaudisch = 0;
    QString hostToSend;
    QTimer* repeatTimer = nullptr;
    QTimer* repeatBaudischTimer = nullptr;
    quint64 sentCount() const { return m_sent; }

  private:
    static void tell(std::vector<TActionReport>& reports, TActionResult result);
    void send(const QByteArray& data, const QString& host, uint16_t port);

    Ports m_ports;
    std::unique_ptr<net::UdpReceiver> m_receiver;
    std::unique_ptr<net::UdpSender> m_sender;
    std::function<QString(const QString& destination)> m_ownAddress;
    quint64 m_sent = 0;
    std::vector<TActionReport> m_gatewayReports;
    std::vector<TActionReport> m_baudischReports;
};

}  // namespace portvue
