/*
 * Emulates a video server's settings interface on top of a SimCamera that serves its picture.
 * handle, installed as the camera's request hook, parses GET requests for known CGI names, checks
 * Basic credentials, answers by the current answer mode and records them; other requests are
 * declined with nullopt. m_state is guarded by m_mutex and shared by the request path, a reboot
 * thread that restarts the camera with pending port and network changes, and an optional thread
 * sending record() by UDP. Setters must run before start; the destructor stops both threads before
 * the camera.
 */
#include "SimVideoServer.h"

#include <QRandomGenerator>
#include <chrono>

#include "SimDiscovery.h"
#include "devices/Paket.h"

namespace portvue::sim {

namespace {

// Names accepted by isCommand, compared without regard to case; requests for any other path are
// declined by handle.
const char* const kCommands[] = {
    "SetChannel.cgi", "ChangeCompressRatio.cgi", "ChangeResolution.cgi", "Cmd.cgi",
    "SetIP.cgi",      "SetUserCheck.cgi",        "SetUser.cgi",          "Reboot.cgi"};

// Builds a complete HTTP/1.0 reply that closes the connection; extra must be whole header lines
// ending in CRLF. With the default body the length header reads 4.
QByteArray answer(const QByteArray& statusLine, const QByteArray& body = "OK\r\n",
                  const QByteArray& extra = {}) {
    return statusLine + "\r\nContent-Type: text/html\r\n" + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Missing or non-numeric parts become 0, so `10.0.0` gives 10.0.0.0.
std::array<uint8_t, 4> addressBytes(const QString& dotted) {
    std::array<uint8_t, 4> out{};
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) out[size_t(i)] = uint8_t(parts.value(i).toInt());
    return out;
}

// True for 127.x.x.x text with exactly three dots; the parts themselves are not checked.
bool isLoopback(const QString& dotted) {
    return dotted.startsWith(QLatin1String("127.")) && dotted.count(QLatin1Char('.')) == 3;
}

}  // namespace

// Plus signs become spaces before percent-decoding, so an encoded plus survives: `a+b%2Bc` decodes
// to `a b+c`.
QByteArray decodeQueryValue(const QByteArray& v) {
    QByteArray plus = v;
    plus.replace('+', ' ');
    return QByteArray::fromPercentEncoding(plus);
}

// The first match wins when a key repeats; an absent key and an empty value both give an empty
// string.
QString VideoServerRequest::value(const QString& key) const {
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return {};
}

// Keys in request order, repeats included.
QStringList VideoServerRequest::keys() const {
    QStringList out;
    for (const auto& p : params) out << p.first;
    return out;
}

SimVideoServer::SimVideoServer(QString name, QString address, uint16_t port, CameraBehaviour picture, Log log,
                               SimDiscovery* discovery)
    : m_log(std::move(log)), m_discovery(discovery) {
    // Cut to 18 characters, the same limit SetIP.cgi applies later.
    m_state.name = name.left(18);
    m_state.address = address;
    m_camera = std::make_unique<SimCamera>(name, address, port, std::move(picture), m_log);
    // The hook captures this, so the camera must not outlive the server; the destructor stops it
    // last.
    m_camera->setRequestHook([this](const QByteArray& method, const QByteArray& uri,
                                    const QByteArray& request) { return handle(method, uri, request); });
}

SimVideoServer::~SimVideoServer() {
    {
        std::lock_guard l(m_mutex);
        // Set under the lock so neither thread can miss it between checking its wait predicate and
        // going to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    // Both threads are joined before the camera stops, because the reboot thread calls into the
    // camera.
    if (m_reboot.joinable()) m_reboot.join();
    if (m_announce.joinable()) m_announce.join();
    m_camera->stop();
}

bool SimVideoServer::start() {
    // The camera must be listening before its port is copied into the state that the discovery
    // record reports.
    if (!m_camera->start()) return false;
    {
        std::lock_guard l(m_mutex);
        m_state.port = m_camera->port();
    }
    // The reboot thread always runs; the announce thread only when setAnnounce gave a port before
    // this call.
    m_reboot = std::thread([this] { rebootThread(); });
    if (m_announcePort != 0) m_announce = std::thread([this] { announceThread(); });
    if (m_discovery &&
        !m_discovery->addPcEditDevice(m_state.name, m_state.address, [this]() -> std::optional<QByteArray> {
            // Discovery queries get no answer while the server is rebooting.
            if (state().rebooting) return std::nullopt;
            return record();
        }))
        return false;
    m_log(QStringLiteral("videoserver %1 ready %2:%3").arg(m_state.name, m_state.address).arg(m_state.port));
    return true;
}

bool SimVideoServer::isCommand(const QString& cgi) {
    for (const char* c : kCommands)
        if (cgi.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A count of 0 keeps the mode until the next call; with count 2 the next two command requests get
// it and the third is answered normally.
void SimVideoServer::setAnswerMode(AnswerMode mode, int count) {
    std::lock_guard l(m_mutex);
    m_mode = mode;
    m_modeCount = count;
}

void SimVideoServer::setRebootSeconds(double seconds) {
    std::lock_guard l(m_mutex);
    m_rebootSeconds = seconds;
}

void SimVideoServer::setLogin(const QString& user, const QString& password) {
    {
        std::lock_guard l(m_mutex);
        m_state.loginOn = true;
        m_state.user = user;
        m_state.password = password;
    }
    // Called after the lock's scope ends, because updateCameraLogin reads through state(), which
    // takes m_mutex itself.
    updateCameraLogin();
}

void SimVideoServer::setAdminPassword(const QString& password) {
    std::lock_guard l(m_mutex);
    m_state.adminPassword = password;
}

void SimVideoServer::setNetwork(const QString& subnet, const QString& gateway, bool dhcp) {
    std::lock_guard l(m_mutex);
    m_state.subnet = subnet;
    m_state.gateway = gateway;
    m_state.dhcp = dhcp;
}

VideoServerState SimVideoServer::state() const {
    std::lock_guard l(m_mutex);
    return m_state;
}

QList<VideoServerRequest> SimVideoServer::requests() const {
    std::lock_guard l(m_mutex);
    return m_requests;
}

void SimVideoServer::clearRequests() {
    std::lock_guard l(m_mutex);
    m_requests.clear();
}

// Builds the record from one state snapshot: kind IPCam, address, mask, gateway, name in Latin-1,
// HTTP port as decimal text and the DHCP flag.
QByteArray SimVideoServer::record() const {
    const VideoServerState s = state();
    paket p;
    setField(p.geraet, QByteArray("IPCam"));
    p.ipAddr = addressBytes(s.address);
    p.subnet = addressBytes(s.subnet);
    p.stdgat = addressBytes(s.gateway);
    setField(p.name, s.name.toLatin1());
    setField(p.port1, QByteArray::number(s.port));
    p.dhcp = s.dhcp ? 1 : 0;
    return serializePaket(p);
}

// The picture stream shares the settings login: Basic when login is on, as the named user if one
// is set, otherwise as administrator with the admin password.
void SimVideoServer::updateCameraLogin() {
    const VideoServerState s = state();
    m_camera->change([&](CameraBehaviour& b) {
        b.auth = s.loginOn ? AuthMode::Basic : AuthMode::None;
        b.user = s.user.isEmpty() ? QStringLiteral("administrator") : s.user;
        b.password = s.user.isEmpty() ? s.adminPassword : s.password;
    });
}

std::optional<HookReply> SimVideoServer::handle(const QByteArray& method, const QByteArray& uri,
                                                const QByteArray& request) {
    const qsizetype q = uri.indexOf('?');
    // The CGI name lies between the leading slash and the query: `/Cmd.cgi?Cmd=x` gives Cmd.cgi,
    // and a path without ? is taken whole.
    const QString cgi = QString::fromLatin1(uri.mid(1, q < 0 ? -1 : q - 1));
    if (method != "GET" || !isCommand(cgi)) return std::nullopt;

    VideoServerRequest r;
    r.cgi = cgi;
    r.target = uri;
    const QByteArray query = q < 0 ? QByteArray() : uri.mid(q + 1);
    for (const QByteArray& pair : query.split('&')) {
        // Empty pairs from `&&` or a trailing & are skipped; a pair without = becomes a key with
        // an empty value.
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = decodeQueryValue(eq < 0 ? pair : pair.left(eq));
        const QByteArray value = eq < 0 ? QByteArray() : decodeQueryValue(pair.mid(eq + 1));
        // The name is stored the way the device keeps it (single bytes); logins as UTF-8, the way
        // Basic credentials are checked.
        r.params.append({QString::fromLatin1(key), cgi == QLatin1String("SetIP.cgi") && key == "CameraName"
                                                       ? QString::fromLatin1(value)
                                                       : QString::fromUtf8(value)});
    }
    // Only Basic credentials are read; user and password are split at the first colon.
    const QByteArray auth = headerValue(request, "Authorization");
    QString authPassword;
    if (auth.startsWith("Basic ")) {
        const QByteArray plain = QByteArray::fromBase64(auth.mid(6));
        const qsizetype colon = plain.indexOf(':');
        r.authUser = QString::fromUtf8(plain.left(colon));
        authPassword = QString::fromUtf8(plain.mid(colon + 1));
    }

    AnswerMode mode;
    bool authorized;
    {
        // The mode is read and its count spent under one lock, so two concurrent requests never
        // both consume the last use.
        std::lock_guard l(m_mutex);
        mode = m_mode;
        if (m_mode != AnswerMode::Normal && m_modeCount > 0 && --m_modeCount == 0)
            m_mode = AnswerMode::Normal;
        // With login on, only administrator with the admin password may issue commands; the user
        // set by SetUser.cgi is used for the picture stream, not here.
        authorized = !m_state.loginOn ||
                     (r.authUser == QLatin1String("administrator") && authPassword == m_state.adminPassword);
    }

    HookReply reply;
    int status = 0;
    // The fault modes skip authorization; only Normal checks it and applies the command.
    switch (mode) {
        case AnswerMode::Found302:
            status = 302;
            reply.bytes = "HTTP/1.0 302 OK\r\nLocation: /index.html\r\nConnection: close\r\n\r\n";
            break;
        case AnswerMode::Unauthorized401:
            status = 401;
            reply.bytes = answer("HTTP/1.0 401 Unauthorized", "Unauthorized\r\n",
                                 "WWW-Authenticate: Basic realm=\"videoserver\"\r\n");
            break;
        case AnswerMode::Garbage: {
            // 300 random bytes from 1 to 255; the first is forced to 0x7f so it never begins like
            // a status line, and a blank line ends the junk.
            QByteArray junk(300, '\0');
            for (char& c : junk) c = char(QRandomGenerator::global()->bounded(1, 256));
            junk[0] = '\x7f';
            reply.bytes = junk + "\r\n\r\n";
            break;
        }
        // Silent and Close leave status 0 and send no bytes of their own.
        case AnswerMode::Silent:
            reply.kind = HookReply::Silent;
            break;
        case AnswerMode::Close:
            reply.kind = HookReply::CloseNow;
            break;
        case AnswerMode::Endless:
            status = 200;
            reply.kind = HookReply::Endless;
            // No Content-Length, so the client cannot tell where the body ends.
            reply.bytes = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
            break;
        case AnswerMode::Normal:
            if (!authorized) {
                status = 401;
                reply.bytes = answer("HTTP/1.0 401 Unauthorized", "Unauthorized\r\n",
                                     "WWW-Authenticate: Basic realm=\"videoserver\"\r\n");
            } else {
                reply = apply(r, status);
            }
            break;
    }
    // Every command request is recorded with its outcome, including fault answers and 401s, for
    // requests() to return.
    r.status = status;
    {
        std::lock_guard l(m_mutex);
        m_requests.append(r);
    }
    QStringList shown;
    for (const auto& [k, v] : r.params) shown << k + QLatin1Char('=') + v;
    m_log(QStringLiteral("videoserver %1 command %2 %3 -> %4")
              .arg(state().name, cgi, shown.join(QLatin1Char('&')))
              .arg(status));
    return reply;
}

// Applies one authorized command under the lock and sets status to 200, or 400 for a rejected
// value; port and network changes only wait in m_newPort and m_newNetwork until the next reboot.
HookReply SimVideoServer::apply(const VideoServerRequest& r, int& status) {
    HookReply reply;
    status = 200;
    bool reboot = false;
    bool loginChanged = false;
    {
        std::lock_guard l(m_mutex);
        VideoServerState& s = m_state;
        const QString cgi = r.cgi;
        if (cgi == QLatin1String("SetChannel.cgi")) {
            s.channel = r.value(QStringLiteral("Channel")).toInt();
        } else if (cgi == QLatin1String("ChangeCompressRatio.cgi")) {
            s.compressRatio = r.value(QStringLiteral("Ratio")).toInt();
        } else if (cgi == QLatin1String("ChangeResolution.cgi")) {
            s.resolution = r.value(QStringLiteral("ResType")).toInt();
        } else if (cgi == QLatin1String("Cmd.cgi")) {
            // Several commands in one query: each "Cmd" starts the parameters of the next one.
            QString current;
            QString iface;
            // Starts from the pending network if there is one, so changes from several Cmd.cgi
            // requests add up before the reboot applies them.
            VideoServerState net = m_newNetwork.value_or(s);
            bool netTouched = false;
            for (const auto& [k, v] : r.params) {
                // Each Cmd value switches the command the following keys belong to and clears the
                // interface.
                if (k == QLatin1String("Cmd")) {
                    current = v;
                    iface.clear();
                    continue;
                }
                if (current == QLatin1String("SetHttp.cgi") && k == QLatin1String("Port0")) {
                    bool ok = false;
                    const uint p = v.toUInt(&ok);
                    // A port outside 1..65535 or not a number gives 400, but the loop goes on with
                    // the remaining parameters.
                    if (!ok || p < 1 || p > 65535)
                        status = 400;
                    else
                        m_newPort = uint16_t(p);
                } else if (current == QLatin1String("SetIP.cgi")) {
                    if (k == QLatin1String("Interface")) iface = v;
                    if (iface != QLatin1String("eth1")) continue;
                    netTouched = true;
                    if (k == QLatin1String("IPWay")) net.dhcp = v == QLatin1String("dhcp");
                    if (k == QLatin1String("IP")) net.address = v;
                    if (k == QLatin1String("Netmask")) net.subnet = v;
                    if (k == QLatin1String("Gateway")) net.gateway = v;
                }
            }
            if (netTouched) m_newNetwork = net;
        } else if (cgi == QLatin1String("SetIP.cgi")) {
            // Unlike the Cmd.cgi form this takes effect at once; a missing CameraName clears the
            // name.
            s.name = r.value(QStringLiteral("CameraName")).left(18);
        } else if (cgi == QLatin1String("SetUserCheck.cgi")) {
            // Only the exact text true turns login on.
            s.loginOn = r.value(QStringLiteral("Check")) == QLatin1String("true");
            loginChanged = true;
        } else if (cgi == QLatin1String("SetUser.cgi")) {
            const QString user = r.value(QStringLiteral("User"));
            const QString pass = r.value(QStringLiteral("Pass"));
            // A mismatched confirmation or an empty user gives 400, yet loginChanged is still set,
            // which only refreshes the camera from unchanged state.
            if (pass != r.value(QStringLiteral("PassConfirm")) || user.isEmpty()) {
                status = 400;
            } else if (user == QLatin1String("administrator")) {
                s.adminPassword = pass;
            } else {
                s.user = user;
                s.password = pass;
            }
            loginChanged = true;
        } else if (cgi == QLatin1String("Reboot.cgi")) {
            // Only RebootNow=1 reboots; the reboot is scheduled after the reply is built.
            reboot = r.value(QStringLiteral("RebootNow")) == QLatin1String("1");
        }
    }
    // Refreshed outside the lock, as in setLogin.
    if (loginChanged) updateCameraLogin();
    reply.bytes = status == 200 ? answer("HTTP/1.0 200 OK") : answer("HTTP/1.0 400 Bad Request");
    if (reboot) scheduleReboot();
    return reply;
}

// Several reboot requests before the thread wakes collapse into one reboot.
void SimVideoServer::scheduleReboot() {
    {
        std::lock_guard l(m_mutex);
        m_rebootPending = true;
    }
    m_wake.notify_all();
}

void SimVideoServer::setAnnounce(const QString& host, uint16_t port, int intervalMs) {
    std::lock_guard l(m_mutex);
    m_announceHost = host;
    m_announcePort = port;
    // Intervals below 100 ms are raised to 100.
    m_announceMs = std::max(100, intervalMs);
}

void SimVideoServer::announceThread() {
    // The sender is opened on the server's own address; if that fails the thread logs once and
    // ends, and nothing is announced.
    net::UdpSender sender;
    if (!sender.open(state().address)) {
        m_log(QStringLiteral("videoserver %1 cannot announce from %2").arg(state().name, state().address));
        return;
    }
    std::unique_lock l(m_mutex);
    while (!m_stopping) {
        // Nothing is sent while rebooting; the lock is dropped around the send because record()
        // locks m_mutex through state().
        if (!m_state.rebooting) {
            l.unlock();
            sender.sendTo(record(), m_announceHost, m_announcePort);
            l.lock();
        }
        // Sleeps one interval, waking early only to stop.
        m_wake.wait_for(l, std::chrono::milliseconds(m_announceMs), [this] { return m_stopping; });
    }
}

void SimVideoServer::rebootThread() {
    std::unique_lock l(m_mutex);
    for (;;) {
        m_wake.wait(l, [this] { return m_stopping || m_rebootPending; });
        if (m_stopping) return;
        // Cleared before the reboot, so a request arriving during it causes another reboot
        // afterwards.
        m_rebootPending = false;
        // Give the answer to Reboot.cgi time to leave before the server goes away.
        m_wake.wait_for(l, std::chrono::milliseconds(100), [this] { return m_stopping; });
        if (m_stopping) return;
        // Marked rebooting before the camera refuses, which hides the device from discovery and
        // announcements.
        m_state.rebooting = true;
        ++m_state.reboots;
        // The lock is released around the camera call and state(), which takes it again.
        l.unlock();
        m_camera->setRefusing(true);
        m_log(QStringLiteral("videoserver %1 rebooting").arg(state().name));
        l.lock();
        // Down time in whole milliseconds; stopping during it returns at once without restarting
        // the camera.
        const auto downFor = std::chrono::milliseconds(int(m_rebootSeconds * 1000));
        if (m_wake.wait_for(l, downFor, [this] { return m_stopping; })) return;
        if (m_newPort) m_state.port = *m_newPort;
        if (m_newNetwork) {
            m_state.dhcp = m_newNetwork->dhcp;
            m_state.subnet = m_newNetwork->subnet;
            m_state.gateway = m_newNetwork->gateway;
            // Only a loopback address can be served from here; another one is reported, not taken.
            if (!m_newNetwork->dhcp && isLoopback(m_newNetwork->address))
                m_state.address = m_newNetwork->address;
        }
        // Both pending changes are cleared, so the next reboot applies only what arrives after
        // this one.
        m_newPort.reset();
        m_newNetwork.reset();
        const QString address = m_state.address;
        const uint16_t port = m_state.port;
        l.unlock();
        // The camera moves to the resulting address and port and accepts connections again.
        m_camera->setEndpoint(address, port);
        m_camera->setRefusing(false);
        l.lock();
        // Read back from the camera so the state shows the port it reports after moving.
        m_state.port = m_camera->port();
        m_state.rebooting = false;
        m_log(
            QStringLiteral("videoserver %1 back %2:%3").arg(m_state.name, m_state.address).arg(m_state.port));
    }
}

}  // namespace portvue::sim
