#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <mutex>

namespace portvue::test {

QString configHome() {
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
}

QString registryFile() {
    return configHome() + QStringLiteral("/portvue/registry.reg");
}

QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString readRegistryText(const QString& path) {
    const QByteArray bytes = readFileBytes(path);
    if (!bytes.startsWith("\xFF\xFE")) return QString::fromUtf8(bytes);
    QStringDecoder decode(QStringConverter::Utf16LE);
    return decode(bytes.mid(2));
}

QByteArray utf16leWithBom(const QString& text) {
    QStringEncoder encode(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encode(text));
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

namespace {

// Tries to bind `port` (0: any) on `address`; the port bound, or 0.
uint16_t bindable(int type, const char* address, uint16_t port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    socklen_t len = sizeof a;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    return ok ? ntohs(a.sin_port) : 0;
}

// The lowest port the kernel hands out for binds to port 0 and outgoing connections.
int firstEphemeralPort() {
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!f.open(QIODevice::ReadOnly)) return 32768;
    const int low = QString::fromLatin1(f.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt();
    return low > 0 ? low : 32768;
}

}  // namespace

uint16_t freePort(int type, const char* address) {
    static_assert(SOCK_DGRAM == 2 && SOCK_STREAM == 1, "the inline wrappers in TestSupport.h assume these");
    // Ports are handed out below the kernel's ephemeral range: a port taken from that range can be
    // given by the kernel to another test's sender or outgoing connection (binding port 0) between
    // this check and the test's own bind, and the test then fails for nothing. Below the range only
    // another freePort can hand out the same port; each test program walks upwards from its own
    // random start, so two running at once rarely meet, and never hands out one port twice.
    static std::mutex mutex;
    static int next = -1;
    constexpr int kLow = 20000;
    static const int high = std::min(firstEphemeralPort(), 32768);
    if (high - kLow < 1000) return bindable(type, address, 0);
    std::lock_guard lock(mutex);
    if (next < 0) next = kLow + int((uint32_t(::getpid()) * 2654435761u) % uint32_t(high - kLow));
    for (int tries = 0; tries < high - kLow; ++tries) {
        const int port = next;
        next = next + 1 < high ? next + 1 : kLow;
        if (bindable(type, address, uint16_t(port)) != 0) return uint16_t(port);
    }
    return bindable(type, address, 0);
}

}  // namespace portvue::test
