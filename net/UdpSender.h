#pragma once
// A UDP socket bound to one local address, used to send datagrams (unicast, broadcast or multicast).

#include <QByteArray>
#include <QString>
#include <mutex>

namespace portvue::net {

class UdpSender {
  public:
    UdpSender() = default;
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // Binds `localAddress`:`localPort` (0: ephemeral). With `broadcast` the socket may send to
    // broadcast addresses. A non-empty `interfaceName` pins the socket to that interface so that
    // broadcasts cannot leave through another one.
    bool open(const QString& localAddress, uint16_t localPort = 0, bool broadcast = false,
              const QString& interfaceName = QString());
    void close();
    bool isOpen() const;

    bool sendTo(const QByteArray& data, const QString& address, uint16_t port);

    // Multicast sending: time-to-live and the outgoing interface (by its address).
    bool setMulticastTtl(int ttl);
    bool setMulticastInterface(const QString& interfaceAddress);
    bool setMulticastLoopback(bool on);

    QString localAddress() const { return m_localAddress; }
    uint16_t localPort() const { return m_localPort; }
    QString errorString() const { return m_error; }

  private:
    mutable std::mutex m_mutex;
    int m_fd = -1;
    QString m_localAddress;
    uint16_t m_localPort = 0;
    QString m_error;
};

}  // namespace portvue::net
