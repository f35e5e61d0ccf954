/*
 * Implements the gateway library interface on the simulator's UDP text service, plus the factory
 * that picks it. Impl holds the service address, the answer timeout and a map from attach handles
 * to sessions, each with the gateway id, the password given at login and a logged-in flag. Each
 * operation looks its session up under the mutex, sends one request through ask and turns the text
 * answer into the vendor-style 1/0 result and byte buffers. Reads need only an attached handle;
 * SET and RESTART also need a successful login. createGatewayLibrary falls back to the null
 * library when PORTVUE_GATEWAY_SIM is unusable.
 */
#include "devices/GatewayLibrary.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QStringList>
#include <QUrl>

#include <cstring>
#include <map>
#include <mutex>

#include "devices/moxaGWSuche.h"

namespace portvue {

struct SimGatewayLibrary::Impl {
    QString host;
    uint16_t port = 0;
    // How long ask waits for each answer.
    int timeoutMs = 1000;
    std::mutex mutex;
    struct Session {
        int id = 0;
        QByteArray password;
        bool loggedIn = false;
    };
    std::map<Handle, Session> sessions;
    // Handles start at 1 and only grow, so a detached handle is not handed out again by the same
    // object.
    Handle next = 1;

    // One request, one answer; empty when the service does not answer in time.
    QByteArray ask(const QByteArray& request) {
        // A fresh socket per request, so an answer arriving after its timeout lands on a closed
        // socket instead of being read as the next request's answer.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return {};
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, host.toLatin1().constData(), &to.sin_addr);
        QByteArray answer;
        // A short send counts as no answer; the socket is closed on every path.
        if (::sendto(fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) == request.size()) {
            pollfd p{fd, POLLIN, 0};
            // One wait of timeoutMs and one datagram read; a timeout or receive error leaves the
            // answer empty. The 64 KiB buffer covers any UDP payload.
            if (::poll(&p, 1, timeoutMs) > 0) {
                QByteArray buf(65536, '\0');
                const ssize_t n = ::recv(fd, buf.data(), size_t(buf.size()), 0);
                if (n > 0) answer = buf.left(n);
            }
        }
        ::close(fd);
        return answer;
    }
    // The returned pointer points into the map; callers use it only while holding the mutex.
    Session* session(Handle h) {
        auto it = sessions.find(h);
        return it == sessions.end() ? nullptr : &it->second;
    }
};

namespace {
// Percent-encoding keeps blanks and '|' out of the text fields: the password "a b" travels as
// "a%20b".
QByteArray enc(const QByteArray& v) {
    return v.toPercentEncoding();
}
// Copies the value in host byte order.
void putU32(std::array<uint8_t, 16>& b, int at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
}  // namespace

SimGatewayLibrary::SimGatewayLibrary(QString host, uint16_t port, int timeoutMs)
    : d(std::make_unique<Impl>()) {
    d->host = std::move(host);
    d->port = port;
    d->timeoutMs = timeoutMs;
}
SimGatewayLibrary::~SimGatewayLibrary() = default;

// The timeout argument is unused and the callback's return value ignored. Any answer yields 1,
// even one without gateway lines; no answer yields 0. Lines with fewer than four fields or not
// starting with "GW" are skipped.
int SimGatewayLibrary::dsc_EnumSearch(int, const SearchCallback& cb) {
    const QByteArray answer = d->ask("ENUM");
    if (answer.isEmpty()) return 0;
    for (const QByteArray& line : answer.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 4 || f[0] != "GW") continue;
        _DS_INFO info;
        info.hwid = uint16_t(f[1].toUInt());
        info.apid = f[2].toUInt();
        info.real_ip_addr = info.pseudo_ip_addr = TGatewayObject::strToIp(QString::fromLatin1(f[3]));
        if (cb) cb(&info);
    }
    return 1;
}

// Attaching contacts nobody; it only creates a session keyed by the descriptor's hwid and always
// succeeds.
int SimGatewayLibrary::dsc_Attach(const _DS_INFO& info, Handle& handle) {
    std::lock_guard lock(d->mutex);
    handle = d->next++;
    d->sessions[handle].id = info.hwid;
    return 1;
}

int SimGatewayLibrary::dsc_Detach(Handle h) {
    std::lock_guard lock(d->mutex);
    return d->sessions.erase(h) ? 1 : 0;
}

int SimGatewayLibrary::dsc_Login(Handle h, const QByteArray& password) {
    std::lock_guard lock(d->mutex);
    Impl::Session* s = d->session(h);
    if (!s) return 0;
    // The mutex stays held across ask, so a silent service blocks all other operations for up to
    // timeoutMs. Only the exact answer "OK" counts as success.
    if (d->ask("LOGIN " + QByteArray::number(s->id) + " " + enc(password)) != "OK") return 0;
    // The password is kept because every SET and RESTART request sends it again.
    s->password = password;
    s->loggedIn = true;
    return 1;
}

// Logout is local: the service is not told, and the session just stops passing the loggedIn
// checks.
int SimGatewayLibrary::dsc_Logout(Handle h) {
    std::lock_guard lock(d->mutex);
    Impl::Session* s = d->session(h);
    if (!s) return 0;
    s->loggedIn = false;
    return 1;
}

namespace {
// "OK name|ip|mask|gw|dhcp|fw|bios|pwd|ifid" split into its fields (decoded); empty on failure.
QList<QByteArray> infoFields(const QByteArray& answer) {
    if (!answer.startsWith("OK ")) return {};
    QList<QByteArray> f = answer.mid(3).split('|');
    if (f.size() < 9) return {};
    for (QByteArray& v : f) v = QByteArray::fromPercentEncoding(v);
    return f;
}
}  // namespace

int SimGatewayLibrary::dsc_GetName(Handle h, std::array<char, 40>& name) {
    std::lock_guard lock(d->mutex);
    Impl::Session* s = d->session(h);
    if (!s) return 0;
    const QList<QByteArray> f = infoFields(d->ask("INFO " + QByteArray::number(s->id)));
    if (f.isEmpty()) return 0;
    name.fill('\0');
    // At most 39 bytes are copied into the zero-filled array, so a 50-byte name is cut to 39 and
    // the last byte stays zero.
    std::memcpy(name.data(), f[0].constData(), size_t(std::min<qsizetype>(f[0].size(), 39)));
    return 1;
}

int SimGatewayLibrary::dsc_GetIPConfig(Handle h, int, int& value) {
    std::lock_guard lock(d->mutex);
    Impl::Session* s = d->session(h);
    if (!s) return 0;
    const QList<QByteArray> f = infoFields(d->ask("INFO " + QByteArray::number(s->id)));
    if (f.isEmpty()) return 0;
    // The which argument is unused; the value is the dhcp field.
    value = f[4].toInt();
    return 1;
}

int SimGatewayLibrary::dsc_GetIfConfig(Handle h, int, int& count, std::array<uint8_t, 16>& buffer) {
    std::lock_guard lock(d->mutex);
    Impl::Session* s = d->session(h);
    if (!s) return 0;
    const QList<QByteArray> f = infoFields(d->ask("INFO " + QByteArray::number(s->id)));
    if (f.isEmpty()) return 0;
    // Layout as the interface states: 16-bit interface id at 0, gateway (field 3) at 8, netmask
    // (field 2) at 12, all in host byte order. The address field is not placed.
    buffer.fill(0);
    const uint16_t ifid = uint16_t(f[8].toUInt());
    std::memcpy(buffer.data(), &ifid, 2);
    putU32(buffer, 8, TGatewayObject::strToIp(QString::fromLatin1(f[3])));
    putU32(buffer, 12, TGatewayObject::strToIp(QString::fromLatin1(f[2])));
    count = 1;
    return 1;
}

int SimGatewayLibrary::dsc_GetKernelInfo(Handle h, std::array<uint8_t, 16>& buffer) {
    std::lock_guard lock(d->mutex);
    Impl::Session* s = d->session(h);
    if (!s) return 0;
    const QList<QByteArray> f = infoFields(d->ask("INFO " + QByteArray::number(s->id)));
    if (f.isEmpty()) return 0;
    buffer.fill(0);
    // Firmware, BIOS and the password flag come from fields 5, 6 and 7.
    putU32(buffer, 0, f[5].toUInt());
    putU32(buffer, 4, f[6].toUInt());
    putU32(buffer, 12, f[7].toUInt());
    return 1;
}

// The body of a setter. It needs h and d in scope and a logged-in session, and sends "SET <id>
// <pass> <what> <value>". WHAT is joined to the neighbouring literals at compile time, so it must
// be a string literal.
#define PORTVUE_SIM_SET(WHAT, VALUE)                                                           \
    std::lock_guard lock(d->mutex);                                                            \
    Impl::Session* s = d->session(h);                                                          \
    if (!s || !s->loggedIn) return 0;                                                          \
    return d->ask("SET " + QByteArray::number(s->id) + " " + enc(s->password) + " " WHAT " " + \
                  enc(VALUE)) == "OK"                                                          \
               ? 1                                                                             \
               : 0;

// The interface id is unused; the address travels as dotted text.
int SimGatewayLibrary::dsc_SetIP(Handle h, uint16_t, uint32_t v) {
    PORTVUE_SIM_SET("ip", TGatewayObject::ipToStr(v).toLatin1())
}
int SimGatewayLibrary::dsc_SetNetmask(Handle h, uint16_t, uint32_t v) {
    PORTVUE_SIM_SET("mask", TGatewayObject::ipToStr(v).toLatin1())
}
int SimGatewayLibrary::dsc_SetGateway(Handle h, uint16_t, uint32_t v) {
    PORTVUE_SIM_SET("gw", TGatewayObject::ipToStr(v).toLatin1())
}
int SimGatewayLibrary::dsc_SetIPConfig(Handle h, uint16_t, int dhcp) {
    PORTVUE_SIM_SET("dhcp", QByteArray::number(dhcp))
}
int SimGatewayLibrary::dsc_SetName(Handle h, const QByteArray& name) {
    PORTVUE_SIM_SET("name", name)
}
int SimGatewayLibrary::dsc_SetPassword(Handle h, const QByteArray& pw) {
    PORTVUE_SIM_SET("pass", pw)
}

#undef PORTVUE_SIM_SET

int SimGatewayLibrary::dsc_SaveAndRestart(Handle h) {
    std::lock_guard lock(d->mutex);
    Impl::Session* s = d->session(h);
    if (!s || !s->loggedIn) return 0;
    return d->ask("RESTART " + QByteArray::number(s->id) + " " + enc(s->password)) == "OK" ? 1 : 0;
}

std::unique_ptr<GatewayLibrary> createGatewayLibrary() {
    const QString sim = qEnvironmentVariable("PORTVUE_GATEWAY_SIM");
    const qsizetype colon = sim.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        const uint16_t port = uint16_t(sim.mid(colon + 1).toUInt());
        if (port != 0) return std::make_unique<SimGatewayLibrary>(sim.left(colon), port);
    }
    return std::make_unique<NullGatewayLibrary>();
}

}  // namespace portvue
