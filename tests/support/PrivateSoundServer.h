#pragma once
// A PulseAudio sound server of the test's own: a null sink (the "speaker" nothing hears) in a private
// runtime folder, reached through PULSE_SERVER, which the server sets for this process while it lives.
// SinkRecorder records what the sink plays from its monitor with `parec`, so a test hears what the
// program played: when sound started, and that it stopped.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdint>
#include <cstdlib>

namespace portvue::test {

class PrivateSoundServer {
  public:
    static constexpr const char* kSink = "portvuetest";

    PrivateSoundServer() {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() || !m_dir.isValid())
            return;
        const QString script = m_dir.filePath(QStringLiteral("server.pa"));
        m_socket = m_dir.filePath(QStringLiteral("native"));
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(QStringLiteral("load-module module-null-sink sink_name=%1 rate=44100\n"
                               "set-default-sink %1\n"
                               "load-module module-native-protocol-unix socket=%2 auth-anonymous=1\n")
                    .arg(QLatin1String(kSink), m_socket)
                    .toUtf8());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("-F"), script, QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr")});
        if (!m_server.waitForStarted(5000)) return;
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(m_socket) && t.elapsed() < 10000 && m_server.state() == QProcess::Running)
            m_server.waitForReadyRead(20);
        if (!QFile::exists(m_socket)) return;
        m_oldServer = qgetenv("PULSE_SERVER");
        m_hadOldServer = qEnvironmentVariableIsSet("PULSE_SERVER");
        qputenv("PULSE_SERVER", address().toUtf8());
        m_ok = true;
    }
    ~PrivateSoundServer() {
        if (m_ok) {
            if (m_hadOldServer)
                qputenv("PULSE_SERVER", m_oldServer);
            else
                qunsetenv("PULSE_SERVER");
        }
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000)) m_server.kill();
            m_server.waitForFinished(2000);
        }
    }

    bool ok() const { return m_ok; }
    QString address() const { return QStringLiteral("unix:") + m_socket; }
    QString log() { return QString::fromLocal8Bit(m_server.readAll()); }

  private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_server;
    QByteArray m_oldServer;
    bool m_hadOldServer = false;
    bool m_ok = false;
};

// Records the null sink's monitor: 8 kHz, mono, 16 bits, in blocks of 20 ms.
class SinkRecorder {
  public:
    static constexpr int kRate = 8000;
    static constexpr int kLoud = 500;  // a sample beyond this is sound (the ring peaks above 20000)

    explicit SinkRecorder(const PrivateSoundServer& server) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server.address());
        m_p.setProcessEnvironment(env);
        m_p.start(
            QStringLiteral("parec"),
            {QStringLiteral("-d"), QLatin1String(PrivateSoundServer::kSink) + QStringLiteral(".monitor"),
             QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
             QStringLiteral("--channels=1"), QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
        m_p.waitForStarted(5000);
    }
    ~SinkRecorder() {
        m_p.terminate();
        if (!m_p.waitForFinished(3000)) m_p.kill();
        m_p.waitForFinished(1000);
    }

    // Samples recorded so far.
    qint64 samples() {
        pump(0);
        return m_data.size() / 2;
    }
    // Processes events and reads the recording until sound (a loud sample after sample `from`) was
    // heard or `ms` passed.
    bool waitForSound(qint64 from, int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pump(10);
            if (loudAfter(from) >= 0) return true;
        }
        return false;
    }
    // Waits until the last loud sample lies `quietMs` of recording back and at least `quietMs` of
    // wall-clock time passed without sound, or `ms` passed. Returns whether that happened.
    bool waitForSilence(int quietMs, int ms) {
        QElapsedTimer t, quiet;
        t.start();
        quiet.start();
        qint64 lastLoud = -1;
        while (t.elapsed() < ms) {
            pump(10);
            const qint64 loud = lastLoudSample();
            if (loud != lastLoud) {
                lastLoud = loud;
                quiet.restart();
            }
            const qint64 n = m_data.size() / 2;
            if (quiet.elapsed() >= quietMs &&
                (n - std::max<qint64>(lastLoud, 0)) * 1000 / kRate >= quietMs / 2)
                return true;
        }
        return false;
    }
    // The first loud sample at or after `from`, or -1.
    qint64 loudAfter(qint64 from) const {
        const auto* s = reinterpret_cast<const int16_t*>(m_data.constData());
        const qint64 n = m_data.size() / 2;
        for (qint64 i = std::max<qint64>(from, 0); i < n; ++i)
            if (std::abs(int(s[i])) > kLoud) return i;
        return -1;
    }
    qint64 lastLoudSample() const {
        const auto* s = reinterpret_cast<const int16_t*>(m_data.constData());
        for (qint64 i = m_data.size() / 2 - 1; i >= 0; --i)
            if (std::abs(int(s[i])) > kLoud) return i;
        return -1;
    }

  private:
    void pump(int ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
        m_p.waitForReadyRead(ms);
        m_data += m_p.readAllStandardOutput();
    }

    QProcess m_p;
    QByteArray m_data;
};

}  // namespace portvue::test
