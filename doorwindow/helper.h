#pragma once
// Door actions that talk HTTP or TCP to a camera run on short-lived worker threads, so the door
// window never waits for a camera that is slow or gone. Each thread does one request, ignores the
// answer and any failure, and frees itself when done.

#include <QByteArray>
#include <QString>
#include <QThread>

namespace portvue {

// One HTTP GET with Basic authentication (light, door output).
class TLichtThread : public QThread {
    Q_OBJECT
  public:
    static constexpr int kConnectTimeoutMs = 5000;

    // Starts at once unless CreateSuspended; `duration` ms is what the request may take on the
    // device (the read timeout is duration + 5000 ms).
    TLichtThread(bool CreateSuspended, int duration, const QString& getString, const QString& password,
                 const QString& user, const QString& port, const QString& ipAdresse);

    const QString FIpAdresse;
    const QString FPort;
    const QString FUser;
    const QString FPass;
    const QString FGetString;
    const int32_t FDuration;

  protected:
    void run() override;
};

// The form POST of the maker's cameras: connect (10 s at most), send the prepared request, close
// without reading an answer.
class TRemotePostThread : public QThread {
    Q_OBJECT
  public:
    static constexpr int kConnectTimeoutMs = 10000;
    TRemotePostThread(const QString& host, int port, QByteArray request);

  protected:
    void run() override;

  private:
    QString m_host;
    int m_port;
    QByteArray m_request;
};

}  // namespace portvue
