/*
 * Holds the single-instance lock and runs the knock socket beside it. tryAcquire takes a
 * non-blocking exclusive flock. Only a holder can listenForKnocks, which binds a private Unix
 * socket and has a QSocketNotifier call knocked() when it is readable. A second start calls
 * knock(), which only connects. release() stops listening, removing the socket file, before it
 * unlocks.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cstring>

namespace portvue {

QString SingleInstance::defaultLockPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is set and writable; the /tmp fallback puts the uid
    // in the name to keep users apart.
    if (!runtime.isEmpty() && ::access(runtime.constData(), W_OK) == 0)
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/portvue.lock");
    return QStringLiteral("/tmp/portvue-%1.lock").arg(::getuid());
}

SingleInstance::SingleInstance(QString lockPath)
    : m_path(lockPath.isEmpty() ? defaultLockPath() : std::move(lockPath)) {}

SingleInstance::~SingleInstance() {
    release();
}

bool SingleInstance::tryAcquire() {
    if (m_fd >= 0) return true;
    const QByteArray path = m_path.toLocal8Bit();
    // O_CREAT with 0600 makes the file on first start; the file existing means nothing, only the
    // flock counts.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // LOCK_NB makes a held lock fail at once instead of waiting for the other instance to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

namespace {
// False when the path does not fit a socket address.
bool socketAddress(const QString& path, sockaddr_un& a) {
    const QByteArray p = path.toLocal8Bit();
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero left by the memset, so a path of its full size
    // or longer is refused rather than cut.
    if (p.isEmpty() || size_t(p.size()) >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
    return true;
}
}  // namespace

bool SingleInstance::listenForKnocks(std::function<void()> onKnock) {
    stopListening();
    if (m_fd < 0) return false;
    sockaddr_un a;
    if (!socketAddress(knockPath(), a)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Whoever holds the lock owns the socket: one left by an instance that ended is stale.
    ::unlink(a.sun_path);
    // The umask during bind gives the socket file owner-only permissions.
    const mode_t old = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_onKnock = std::move(onKnock);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { knocked(); });
    return true;
}

void SingleInstance::knocked() {
    // The listening socket is non-blocking, so this loop accepts until accept4 fails with nothing
    // pending; knocks arriving together each get one callback.
    for (;;) {
        const int c = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) return;
        ucred peer{};
        socklen_t len = sizeof peer;
        // A knock carries no data: the connection itself is the message, and it counts only when
        // SO_PEERCRED shows this process's uid.
        const bool sameUser =
            ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
        ::close(c);
        if (sameUser && m_onKnock) m_onKnock();
    }
}

bool SingleInstance::knock() const {
    sockaddr_un a;
    if (!socketAddress(knockPath(), a)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The holder reads nothing from the connection, so a successful connect is the whole knock and
    // the socket is closed at once.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

void SingleInstance::stopListening() {
    if (m_listenFd < 0) return;
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    ::close(m_listenFd);
    m_listenFd = -1;
    m_onKnock = nullptr;
    sockaddr_un a;
    if (socketAddress(knockPath(), a)) ::unlink(a.sun_path);
}

void SingleInstance::release() {
    stopListening();
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace portvue
