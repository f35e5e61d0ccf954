#pragma once
// Simulated door stations and serial intercom gateways. They talk to the program on its usual ports
// (configurable, so tests use free ones) from their own loopback addresses.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <mutex>

#include "net/UdpReceiver.h"
#include "net/UdpSender.h"

namespace portvue::sim {

using Log = std::function<void(const QString&)>;

// An IP door station of the maker: event telegrams to the program's port 8112, station configuration
// packets and Baudisch door-opener telegrams on its own port 8113, answered to port 8112.
class SimDoorStation {
  public:
    struct Options {
        QString targetHost = QStringLiteral("127.0.0.1");
        uint16_t targetPort = 8112;
        uint16_t commandPort = 8113;
        QString code = QStringLiteral("1234");  // access code for configuration packets
        int telegramLength = 32;
        int firstSequence = 0x10;
    };

    SimDoorStation(QString name, QString address, Options options, Log log);
    ~SimDoorStation();

    bool start();

    void ring(const QString& number);       // code 0x01, a call to a number
    void idle();                            // code 0x02, the call ended
    void videoOnly(const QString& number);  // code 0x5D
    void sendName(const QString& name);     // code 0x14
    void sendType(char generation);         // code 0x0A, 'R' or 'V'
    void sendTelegram(int code, const QByteArray& payload, int length = 0);
    void sendRaw(const QByteArray& bytes);  // anything, for robustness tests

    QString name() const { return m_name; }
    QString address() const { return m_address; }
    QString registerValue(int address) const;
    void setRegister(int address, const QString& value);

  private:
    std::chrono::milliseconds onCommand(const net::Datagram& d);
    void answer(int code, const QByteArray& payload, const QString& to, int length = 36);
    static int acknowledgementLength(const QByteArray& packet);

    QString m_name;
    QString m_address;
    Options m_options;
    Log m_log;
    net::UdpSender m_sender;
    net::UdpReceiver m_commands;
    mutable std::mutex m_mutex;
    int m_sequence;
    QMap<int, QString> m_registers;
    int m_selectedRegister = -1;
    bool m_unlocked = false;
};

// A serial-to-Ethernet gateway on the intercom bus: bus telegrams to the program's port 4001, and what
// the program sends to its port 4002 goes onto the bus, which echoes it back.
class SimGateway {
  public:
    struct Options {
        QString targetHost = QStringLiteral("127.0.0.1");
        uint16_t targetPort = 4001;
        uint16_t listenPort = 4002;
    };

    SimGateway(QString name, QString address, Options options, Log log);
    ~SimGateway();
    bool start();

    void call(const QString& number);  // 0x04 digits 0x05 check
    void endCall();                    // 0x04 0x05 0x01
    void input(bool on);               // 0x1F 'D' '2'/'0' check
    void sendRaw(const QByteArray& bytes);
    // Called with the bus's video status the program sets (1 off, 2 on): the camera wired to the
    // bus shows its picture only while the video is on (the pairing search watches for that).
    void setVideoSwitch(std::function<void(int status)> f);

    static QByteArray withCheck(const QByteArray& body);

  private:
    std::chrono::milliseconds onDatagram(const net::Datagram& d);

    QString m_name;
    QString m_address;
    Options m_options;
    Log m_log;
    net::UdpSender m_sender;
    net::UdpReceiver m_receiver;
    std::mutex m_mutex;
    QByteArray m_lastSent;
    std::function<void(int status)> m_videoSwitch;
};

}  // namespace portvue::sim
