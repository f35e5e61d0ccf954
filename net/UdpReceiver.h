#pragma once
// A UDP socket bound to one address and port whose datagrams are handed, with the sender's address,
// to a handler on the receiver's own thread. The handler runs one datagram at a time; a handler that
// asks for a pause only delays this receiver, never another one.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "net/NetPorts.h"

namespace portvue::net {

struct Datagram {
    QByteArray data;
    QString senderAddress;  // dotted IPv4 text
    uint16_t senderPort = 0;
};

class UdpReceiver {
  public:
    // Called on the receive thread. The returned duration is a pause the receiver takes before it
    // reads the next datagram (zero for none).
    using Handler = std::function<std::chrono::milliseconds(const Datagram&)>;

    UdpReceiver() = default;
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    // Binds `address`:`port` (port 0 picks a free one) without address reuse, so a port held by
    // another program makes this fail. Datagrams longer than `maxDatagramSize` are dropped whole.
    // `kernelBufferBytes` > 0 asks the kernel for a socket receive buffer of that size.
    bool activate(const QString& address, uint16_t port, Handler handler,
                  int maxDatagramSize = kUdpReceiveBufferSize, int kernelBufferBytes = 0);
    // The two halves of activate(): bind the socket (datagrams queue up in the kernel but reach no
    // handler), then start handing them over. A group of receivers that must all bind or none be
    // used binds each first and starts them only when every bind succeeded.
    bool bind(const QString& address, uint16_t port, int maxDatagramSize = kUdpReceiveBufferSize,
              int kernelBufferBytes = 0);
    bool start(Handler handler);
    // Stops the receive thread (waiting for a running handler) and closes the socket. Must not be
    // called from the handler itself.
    void deactivate();

    bool isActive() const { return m_fd >= 0; }
    uint16_t localPort() const { return m_port; }
    QString errorString() const { return m_error; }

    // Joins a multicast group on the interface that owns `interfaceAddress` (0.0.0.0: the kernel's
    // choice). Call after activate().
    bool joinMulticastGroup(const QString& group, const QString& interfaceAddress);

    // Datagrams dropped because they exceeded the maximum size.
    uint64_t oversizeDrops() const { return m_oversize.load(); }
    // Datagrams handed to the handler (counted when the handler returns).
    uint64_t handledCount() const { return m_handled.load(); }

  private:
    void run();

    int m_fd = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;
    int m_maxSize = kUdpReceiveBufferSize;
    Handler m_handler;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_oversize{0};
    std::atomic<uint64_t> m_handled{0};
    QString m_error;
};

}  // namespace portvue::net
