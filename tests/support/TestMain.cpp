// GoogleTest main shared by every test program. A program runs all its tests one after the other in
// one process, on one QApplication (offscreen platform), and each test starts as if it were the first:
//  - before it: a fresh temporary XDG_CONFIG_HOME, so the configuration it sees is its own;
//  - after it: every piece of process-wide state is brought back to its start (resetProcessState():
//    settings files read, the language, the door request queue, Digest cameras remembered, ...), and
//    the test fails when it left behind what only it could undo: a fake clock or prompts still
//    installed, a window still shown, a thread it started still running.
// Network traffic stays on loopback.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <memory>

#include "platform/ProcessState.h"

namespace {

// The threads of this process by id, with their names.
QMap<QString, QString> threads() {
    QMap<QString, QString> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly)) out.insert(id, QString::fromLocal8Bit(comm.readAll()).trimmed());
    }
    return out;
}

// Threads Qt starts on first use and keeps for the rest of the process.
bool belongsToQt(const QString& name) {
    return name == QLatin1String("QDBusConnection") || name == QLatin1String("Thread (pooled)") ||
           name == QLatin1String("QThreadPool") || name.startsWith(QLatin1String("gmain")) ||
           name.startsWith(QLatin1String("gdbus")) || name.startsWith(QLatin1String("dconf"));
}

class PerTestEnvironment : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
        m_threadsBefore = threads();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        // Windows closed with deleteLater() go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList leftovers;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                leftovers << QStringLiteral("a %1 \"%2\" is still shown")
                                 .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
                w->hide();
            }
        leftovers << portvue::resetProcessState();
        leftovers << strayThreads();
        for (const QString& what : leftovers)
            ADD_FAILURE() << "left behind by this test: " << what.toStdString();
        m_dir.reset();
    }

  private:
    // Threads started during the test that are still running after a grace period for those on their
    // way out.
    QStringList strayThreads() const {
        QElapsedTimer waited;
        waited.start();
        QStringList stray;
        do {
            stray.clear();
            const QMap<QString, QString> now = threads();
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                if (!m_threadsBefore.contains(it.key()) && !belongsToQt(it.value()))
                    stray << QStringLiteral("the thread \"%1\" is still running").arg(it.value());
            if (stray.isEmpty()) break;
            QThread::msleep(10);
        } while (waited.elapsed() < 2000);
        if (waited.elapsed() > 20 && qEnvironmentVariableIsSet("PV_DEBUG_THREADS"))
            fprintf(stderr, "THREADWAIT %lld %s\n", waited.elapsed(), qPrintable(stray.join(',')));
        return stray;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QMap<QString, QString> m_threadsBefore;
};

// Temporary files (each test's settings, recordings, the programs' homes) go to a folder of this run in
// memory where the machine has one and the caller named no other place: tests write and sync settings
// files by the thousand, and on a busy disk every sync waits for it. Folders of runs that ended
// without removing theirs (killed at a time-out) are removed first.
class MemoryTempFolder {
  public:
    MemoryTempFolder() {
        const QString shm = QStringLiteral("/dev/shm");
        struct statfs fs {};
        constexpr long kTmpfsMagic = 0x01021994;
        if (!qEnvironmentVariableIsEmpty("TMPDIR") || ::statfs("/dev/shm", &fs) != 0 ||
            fs.f_type != kTmpfsMagic)
            return;
        const QString prefix = QStringLiteral("portvue-test-");
        for (const QString& old : QDir(shm).entryList({prefix + QLatin1Char('*')}, QDir::Dirs)) {
            const int pid = old.mid(prefix.size()).toInt();
            if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
                QDir(shm + QLatin1Char('/') + old).removeRecursively();
        }
        const QString path = shm + QLatin1Char('/') + prefix + QString::number(::getpid());
        if (!QDir().mkpath(path)) return;
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = path;
        qputenv("TMPDIR", path.toLocal8Bit());
    }
    ~MemoryTempFolder() {
        if (!m_path.isEmpty()) QDir(m_path).removeRecursively();
    }

  private:
    QString m_path;
};

}  // namespace

int main(int argc, char** argv) {
    MemoryTempFolder temporaryFiles;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A second guard beside CTest's: nothing a test starts may broadcast beyond loopback.
    if (qEnvironmentVariableIsEmpty("PORTVUE_NET_INTERFACES")) qputenv("PORTVUE_NET_INTERFACES", "lo");
    // A private runtime folder (lock files, sockets) unless the caller gave one.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtimeDir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    }
    // No sound server unless a test starts its own (PrivateSoundServer.h): nothing a test plays is
    // heard, and no test starts the desktop's sound server by connecting to it.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", ("unix:" + runtimeDir.path() + "/no-sound-server").toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
    return RUN_ALL_TESTS();
}
