#include "doorwindow/helper.h"

#include "net/Http.h"
#include "net/HttpConnection.h"

namespace portvue {

TLichtThread::TLichtThread(bool CreateSuspended, int duration, const QString& getString,
                           const QString& password, const QString& user, const QString& port,
                           const QString& ipAdresse)
    : FIpAdresse(ipAdresse),
      FPort(port),
      FUser(user),
      FPass(password),
      FGetString(getString),
      FDuration(duration + 5000) {
    setObjectName(QStringLiteral("TLichtThread"));
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!CreateSuspended) start();
}

void TLichtThread::run() {
    net::HttpRequest r;
    r.host = FIpAdresse;
    r.port = uint16_t(FPort.toUInt());
    r.method = "GET";
    r.target = FGetString.toLatin1();
    r.userName = FUser;
    r.password = FPass;
    r.connectTimeoutMs = kConnectTimeoutMs;
    r.limits.timeoutMs = FDuration;
    // The answer does not matter, and a failure is not reported: the user sees the door or the light.
    (void)net::httpRequest(r);
}

TRemotePostThread::TRemotePostThread(const QString& host, int port, QByteArray request)
    : m_host(host), m_port(port), m_request(std::move(request)) {
    setObjectName(QStringLiteral("TRemotePostThread"));
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TRemotePostThread::run() {
    net::HttpConnection c;
    if (c.connectTo(m_host, uint16_t(m_port), kConnectTimeoutMs) != net::HttpConnection::Status::Ok) return;
    (void)c.write(m_request, kConnectTimeoutMs);
    c.close();
}

}  // namespace portvue
