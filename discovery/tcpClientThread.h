#pragma once
// tcpClientThread: the relay reader. In relay mode a relay server forwards every telegram it hears as
// one Base64 text line on the listener's TCP connection; this thread reads the lines and hands each
// telegram to the listener's handler of its kind, with the forwarding device's address as sender.
// It never writes. It ends when the connection ends (or on a read error, a line longer than allowed,
// or a handler failure, each of which closes the connection); the listener reconnects and starts a
// new reader.

#include <QByteArray>
#include <QThread>

namespace portvue {

class suchThread;

class tcpClientThread : public QThread {
    Q_OBJECT
  public:
    explicit tcpClientThread(suchThread& listener);

    // The last line read, decoded (reader thread only).
    QByteArray ergebnis;

  protected:
    void run() override;

  private:
    suchThread& m_listener;
};

}  // namespace portvue
