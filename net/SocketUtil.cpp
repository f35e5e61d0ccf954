/*
 * Implements the shared socket helpers: IPv4 text conversion, an eventfd used as a wake-up
 * counter, a steady-clock Deadline, and WakeablePoll, which combines them so a wait on a socket
 * can be ended from another thread. A caller builds one Deadline per operation and passes it to
 * each wait, so repeated waits and EINTR restarts all draw on a single time allowance.
 */
#include "net/SocketUtil.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace portvue::net::detail {

std::optional<in_addr> parseIPv4(const QString& text) {
    in_addr addr{};
    const QByteArray latin = text.trimmed().toLatin1();
    // Blank or whitespace-only text yields INADDR_ANY rather than a failure; a caller that needs a
    // real destination has to reject empty text itself.
    if (latin.isEmpty()) {
        addr.s_addr = htonl(INADDR_ANY);
        return addr;
    }
    if (inet_pton(AF_INET, latin.constData(), &addr) != 1) return std::nullopt;
    return addr;
}

sockaddr_in makeAddress(const in_addr& addr, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    sa.sin_port = htons(port);
    return sa;
}

QString addressText(const in_addr& addr) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return QString::fromLatin1(text);
}

QString lastErrorText() {
    return QString::fromLocal8Bit(strerror(errno));
}

int makeWakeFd() {
    return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void signalWakeFd(int fd) {
    if (fd < 0) return;
    const uint64_t one = 1;
    // The result is ignored. A write can fail only when the counter is near its limit, and a
    // nonzero counter already keeps the descriptor readable, so the wake-up is not lost.
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

void drainWakeFd(int fd) {
    if (fd < 0) return;
    uint64_t value = 0;
    // One read resets an eventfd counter to zero; because the descriptor is non-blocking, the loop
    // ends with EAGAIN rather than blocking.
    while (::read(fd, &value, sizeof value) > 0) {
    }
}

Deadline Deadline::after(int ms) {
    Deadline d;
    // A negative allowance keeps the default unlimited state; an allowance of 0 gives a deadline
    // that has already passed.
    if (ms < 0) return d;
    d.m_unlimited = false;
    d.m_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    return d;
}

int Deadline::remainingMs() const {
    if (m_unlimited) return -1;
    // Rounded up, so that a wait for the time left never ends before the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_at - std::chrono::steady_clock::now()).count();
    // The result is capped at 2^30 ms so it fits in an int. For example, 2.3 ms left rounds up to
    // 3, and a past deadline gives 0, which makes poll() return at once.
    return left > 0 ? int(std::min<long long>(left, 1 << 30)) : 0;
}

bool Deadline::passed() const {
    return !m_unlimited && std::chrono::steady_clock::now() >= m_at;
}

Deadline Deadline::earlier(const Deadline& a, const Deadline& b) {
    if (a.m_unlimited) return b;
    if (b.m_unlimited) return a;
    return a.m_at <= b.m_at ? a : b;
}

WakeablePoll::WakeablePoll() : m_fd(makeWakeFd()) {}

WakeablePoll::~WakeablePoll() {
    if (m_fd >= 0) ::close(m_fd);
}

void WakeablePoll::wake() {
    signalWakeFd(m_fd);
}

void WakeablePoll::drain() {
    drainWakeFd(m_fd);
}

IoStatus WakeablePoll::wait(int fd, short events, const Deadline& deadline,
                            const std::function<bool()>& stopped) {
    pollfd fds[2] = {{fd, events, 0}, {m_fd, POLLIN, 0}};
    for (;;) {
        if (stopped()) return IoStatus::Aborted;
        fds[0].revents = fds[1].revents = 0;
        // Without a wake descriptor only the socket is polled, and then a stop is noticed only
        // once poll() returns by readiness or time-out.
        const int ready = ::poll(fds, m_fd >= 0 ? 2 : 1, deadline.remainingMs());
        if (ready < 0) {
            // On EINTR the loop polls again with remainingMs() recomputed, so the allowance is not
            // renewed.
            if (errno == EINTR) continue;
            return IoStatus::Error;
        }
        // A wake-up wins over socket readiness. The eventfd is not drained here, so one wake-up
        // also ends every later wait until drain().
        if (stopped() || fds[1].revents) return IoStatus::Aborted;
        if (fds[0].revents) return IoStatus::Ok;
        // ready == 0 is poll()'s own time-out; the passed() check ends the wait if the deadline
        // has gone by without any revents set.
        if (ready == 0 || deadline.passed()) return IoStatus::Timeout;
    }
}

bool bindToDevice(int fd, const QString& interfaceName) {
    const QByteArray name = interfaceName.toLocal8Bit();
    return setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(), socklen_t(name.size())) == 0;
}

}  // namespace portvue::net::detail
