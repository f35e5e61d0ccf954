#pragma once
// A private network namespace for the calling thread: created with `ip netns add`, set up with the
// given `ip -n NAME ...` commands, entered by the thread that constructs the object and left again
// (and deleted) when the object goes away. Sockets the thread opens meanwhile live in the namespace,
// so a test can give "this workstation" addresses of its own without touching the machine's network.
// Needs root; ok() is false (with the reason in error()) where namespaces cannot be made.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace portvue::test {

class ThreadNetNamespace {
  public:
    // `steps`: arguments after "ip -n NAME", e.g. {"addr", "add", "10.1.2.3/24", "dev", "lo"}.
    explicit ThreadNetNamespace(const QString& tag, const QList<QStringList>& steps = {}) {
        if (::geteuid() != 0) {
            m_error = QStringLiteral("network namespaces need root");
            return;
        }
        m_name = QStringLiteral("pv%1-%2").arg(tag).arg(::getpid());
        if (!ip({"netns", "add", m_name})) return;
        m_created = true;
        QList<QStringList> all{{"link", "set", "lo", "up"}};
        all += steps;
        for (const QStringList& s : all)
            if (!ip(QStringList{"-n", m_name} + s)) return;
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target =
            ::open(("/var/run/netns/" + m_name).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (m_home < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
            m_error = QStringLiteral("cannot enter the namespace");
            if (target >= 0) ::close(target);
            return;
        }
        ::close(target);
        m_entered = true;
    }
    ~ThreadNetNamespace() {
        if (m_entered) ::setns(m_home, CLONE_NEWNET);
        if (m_home >= 0) ::close(m_home);
        if (m_created) ip({"netns", "del", m_name});
    }
    ThreadNetNamespace(const ThreadNetNamespace&) = delete;
    ThreadNetNamespace& operator=(const ThreadNetNamespace&) = delete;

    bool ok() const { return m_entered; }
    QString error() const { return m_error; }

  private:
    bool ip(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("ip"), args);
        if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        m_error =
            QStringLiteral("ip %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }

    QString m_name;
    QString m_error;
    int m_home = -1;
    bool m_created = false;
    bool m_entered = false;
};

}  // namespace portvue::test
