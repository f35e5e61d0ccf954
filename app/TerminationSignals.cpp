/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal: the handler writes the signal number as one
 * byte into one end of a socket pair, and a QSocketNotifier on the other end wakes the GUI thread,
 * which reads the bytes and emits terminationRequested. The global pair is shared by the handler
 * and the instance.
 */
#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>

namespace portvue {

namespace {

int g_fds[2] = {-1, -1};
constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int sig) {
    // The write can change errno; restoring it keeps the interrupted code's errno as it was.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    if (g_fds[0] >= 0) {
        ssize_t n = ::write(g_fds[0], &b, 1);
        (void)n;  // a full pipe means a shutdown is already on its way
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (g_fds[0] >= 0) return;  // another instance owns the handlers
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    ::fcntl(g_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(g_fds[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART, system calls interrupted by these signals would fail with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &m_previous[i]);
}

TerminationSignals::~TerminationSignals() {
    // Without a notifier the constructor installed no handlers and opened no sockets, so there is
    // nothing to restore or close.
    if (!m_notifier) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &m_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void TerminationSignals::readSignal() {
    // The socket is nonblocking, so the loop ends once no byte is left. Each signal that arrived
    // before the notifier fired gives its own emit.
    unsigned char b = 0;
    while (::read(g_fds[1], &b, 1) == 1) emit terminationRequested(b);
}

}  // namespace portvue
