// Discovery end to end: the program's discovery side in one network namespace, simulated devices in
// another, joined by a veth pair. The PCEdit broadcast, the "IPQUERY,0" broadcast and a multicast DNS
// query are answered by the simulator, and the devices land in the listener's table with thumbnails.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>

#include "support/TestSupport.h"

namespace {
// Returns the build tree root used to find the probe, simulator and relay binaries. A non-empty
// PORTVUE_BUILD_DIR wins. Otherwise the path goes two levels up from the test executable's
// directory and is canonicalised, which yields an empty string if that directory does not exist.
QString buildDir() {
    const QString fromEnv = qEnvironmentVariable("PORTVUE_BUILD_DIR");
    if (!fromEnv.isEmpty()) return fromEnv;
    // The test runs from <build>/tests/devices.
    return QDir(QCoreApplication::applicationDirPath() + "/../..").canonicalPath();
}

// Runs the discovery probe for at most `seconds` inside namespace `ns`, broadcasting through `iface`,
// and ends it as soon as its output satisfies `done`. Returns everything it printed.
QString runProbe(const QString& ns, const QString& iface, const QStringList& args,
                 const std::function<bool(const QString&)>& done) {
    // The probe is started through "ip netns exec", so only the probe runs inside `ns` while this
    // test process stays in the host namespace.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The probe gets the name of its veth end through PORTVUE_NET_INTERFACES. The offscreen
    // platform plugin lets a Qt program start without a display.
    env.insert("PORTVUE_NET_INTERFACES", iface);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.start(
        "ip", QStringList{"netns", "exec", ns, buildDir() + "/tests/devices/portvue-discovery-probe"} + args);
    QByteArray out;
    bool told = false;
    QElapsedTimer waited;
    waited.start();
    // Polls in steps of up to 100 ms until the probe exits or 60 s have passed. Output is gathered
    // across reads because one read may end in the middle of a line, and `done` always sees
    // everything printed so far.
    while (probe.state() != QProcess::NotRunning && waited.elapsed() < 60000) {
        probe.waitForReadyRead(100);
        out += probe.readAllStandardOutput();
        // `told` sends "quit" at most once. After that the loop only keeps draining output until
        // the probe ends or the 60 s cap is reached. If `done` never holds, the probe ends on the
        // run time given in `args`.
        if (!told && done(QString::fromLocal8Bit(out))) {
            probe.write("quit\n");
            told = true;
        }
    }
    // A last short wait and read pick up anything printed between the final poll and the exit. A
    // probe still running after this is ended by the QProcess destructor.
    probe.waitForFinished(1000);
    out += probe.readAllStandardOutput();
    return QString::fromLocal8Bit(out);
}

// Runs one "ip" command with a 10 s limit. The result is true only for a normal exit with code 0.
// On a time-out it returns false and leaves `out` untouched. Standard output and standard error
// are joined so the skip message shows the failure text.
bool run(const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000)) return false;
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class NamespaceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Adding namespaces and moving links into them needs root, so the test is skipped rather
        // than failed without it.
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; skipped";
        // The process id makes namespace and link names unique per run, so test binaries running
        // at once do not collide. The veth names stay short because Linux interface names are
        // limited to 15 characters.
        const QString id = QString::number(::getpid());
        prog = QStringLiteral("pvdisc-p-") + id;
        dev = QStringLiteral("pvdisc-d-") + id;
        vethProg = QStringLiteral("pvd%1a").arg(id);
        vethDev = QStringLiteral("pvd%1b").arg(id);
        const QList<QStringList> steps = {
            {"netns", "add", prog},
            {"netns", "add", dev},
            {"link", "add", vethProg, "type", "veth", "peer", "name", vethDev},
            {"link", "set", vethProg, "netns", prog},
            {"link", "set", vethDev, "netns", dev},
            {"-n", prog, "addr", "add", "10.231.0.1/24", "brd", "10.231.0.255", "dev", vethProg},
            {"-n", dev, "addr", "add", "10.231.0.2/24", "brd", "10.231.0.255", "dev", vethDev},
            {"-n", dev, "addr", "add", "10.231.0.3/24", "dev", vethDev},
            {"-n", dev, "addr", "add", "10.231.0.4/24", "dev", vethDev},
            {"-n", prog, "link", "set", "lo", "up"},
            {"-n", dev, "link", "set", "lo", "up"},
            {"-n", prog, "link", "set", vethProg, "up"},
            {"-n", dev, "link", "set", vethDev, "up"},
            {"-n", prog, "route", "add", "224.0.0.0/4", "dev", vethProg},
            {"-n", dev, "route", "add", "224.0.0.0/4", "dev", vethDev},
        };
        // The first step that fails skips the test and reports the command and its output. Steps
        // already done are undone by TearDown, which gtest still runs after a skip in SetUp.
        for (const QStringList& s : steps) {
            QString out;
            if (!run(s, &out))
                GTEST_SKIP() << "cannot set up network namespaces (ip " << s.join(' ').toStdString() << ": "
                             << out.toStdString() << "); skipped";
        }
    }
    void TearDown() override {
        // Deleting a namespace removes its end of the veth pair, and with it the pair.
        if (!prog.isEmpty()) run({"netns", "del", prog});
        if (!dev.isEmpty()) run({"netns", "del", dev});
    }
    QString prog, dev, vethProg, vethDev;
};
}  // namespace

TEST_F(NamespaceFixture, BroadcastAndMulticastAnswersFillTheServerTable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString scenario = dir.filePath("devices.sim");
    // Each device address gets one camera and exactly one discovery answer of a different kind: a
    // PCEdit record, an IPREPLY text reply and a multicast DNS service. In each case the camera's
    // port matches the port in the answer, so the thumbnail fetch for each found server reaches a
    // camera.
    ASSERT_TRUE(portvue::test::writeFileBytes(
        scenario,
        "camera cam1 10.231.0.2 8080 size 320x240\n"
        "camera cam2 10.231.0.3 8081 size 320x240\n"
        "camera cam3 10.231.0.4 80 size 320x240\n"
        "pcedit Eingang 10.231.0.2 IPCam 8080\n"
        "ipreply Garage 10.231.0.3 8081\n"
        "mdns axis1 10.231.0.4 _axis-video._tcp.local \"AXIS M1054._axis-video._tcp.local\"\n"
        "after 30 quit\n"));
    QProcess sim;
    // With merged channels the readiness text is found whether the simulator prints it on standard
    // output or standard error.
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start("ip", {"netns", "exec", dev, buildDir() + "/tools/sim/portvue-sim", "--scenario", scenario});
    ASSERT_TRUE(sim.waitForStarted());
    // Wait until the simulator has bound its discovery ports.
    QByteArray simLog;
    // Waits up to 100 steps of 100 ms, about 10 s, for the readiness text. A probe started before
    // the simulator has bound its ports would send its single round of queries to nobody.
    for (int i = 0; i < 100 && !simLog.contains("discovery listening"); ++i) {
        sim.waitForReadyRead(100);
        simLog += sim.readAll();
    }
    ASSERT_TRUE(simLog.contains("discovery listening")) << simLog.toStdString();

    struct Expected {
        const char* key;
        int type;
        const char* name;
    };
    // This array and `lines` share an order; the final loop pairs them by index. Each `type` is
    // the number the probe prints for that kind of answer.
    const Expected expected[] = {
        {"10.231.0.2:8080", 0, "Eingang"},  // PCEdit reply: the maker's video server
        {"10.231.0.3:8081", 3, "Garage"},   // IPREPLY: the maker's camera
        {"10.231.0.4:80", 4, "axis1"},      // multicast DNS: an Axis camera
    };
    QList<QRegularExpression> lines;
    // The key is escaped because its dots must match literally. Every line must report a picture
    // and a 128x128 thumbnail.
    for (const Expected& e : expected)
        lines << QRegularExpression(QStringLiteral("SERVER %1 type=%2 name=%3 pict=1 thumb=128x128")
                                        .arg(QRegularExpression::escape(e.key))
                                        .arg(e.type)
                                        .arg(e.name));
    // Every answer is in after one round of queries; nine seconds are the most it may take.
    const QString out = runProbe(prog, vethProg, {"9"}, [&](const QString& printed) {
        return std::all_of(lines.cbegin(), lines.cend(),
                           [&](const QRegularExpression& l) { return l.match(printed).hasMatch(); });
    });
    // The simulator is killed instead of being waited for. The log that remains is collected so it
    // can be printed if an expectation fails.
    sim.kill();
    sim.waitForFinished();
    simLog += sim.readAll();

    // For each device the test checks three things: the SERVER line, an ENTRY line showing the
    // listener's table holds its thumbnail, and at the end the table count of three.
    for (int i = 0; i < lines.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.key);
        EXPECT_TRUE(lines[i].match(out).hasMatch()) << out.toStdString() << "\n--- simulator:\n"
                                                    << simLog.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("ENTRY %1 thumb=1").arg(e.key))) << out.toStdString();
    }
    EXPECT_TRUE(out.contains("TABLE 3")) << out.toStdString();
}

namespace {
// Starts `program` inside namespace `ns` and keeps it running until the object goes away.
class NsProcess {
  public:
    // An empty `env` leaves the inherited environment in place. The result of waitForStarted is
    // not checked, so a failed start only shows up as waitForText returning false.
    NsProcess(const QString& ns, const QString& program, const QStringList& args,
              const QProcessEnvironment& env = {}) {
        if (!env.isEmpty()) m_p.setProcessEnvironment(env);
        m_p.setProcessChannelMode(QProcess::MergedChannels);
        m_p.start("ip", QStringList{"netns", "exec", ns, program} + args);
        m_p.waitForStarted();
    }
    // Sends a termination request first and kills the process only if it has not ended within 3 s.
    // A process that has already exited is left alone.
    ~NsProcess() {
        if (m_p.state() == QProcess::NotRunning) return;
        m_p.terminate();
        if (!m_p.waitForFinished(3000)) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }
    // Reads output until `text` appears; false after `ms`.
    bool waitForText(const QByteArray& text, int ms) {
        // Text that arrived during an earlier call also counts, because `m_out` keeps all output.
        // The limit counts 100 ms steps rather than measured time; a step cut short by arriving
        // data still counts as a full step.
        for (int waited = 0; waited < ms && !m_out.contains(text); waited += 100) {
            m_p.waitForReadyRead(100);
            m_out += m_p.readAll();
        }
        return m_out.contains(text);
    }
    // Drains what is pending before returning, so a failure message carries the latest output.
    QByteArray output() {
        m_out += m_p.readAll();
        return m_out;
    }

  private:
    QProcess m_p;
    QByteArray m_out;
};
}  // namespace

// Behind a relay server the program hears no multicast DNS of its own: the relay server asks on its
// side of the network and forwards each camera it finds as that camera's device line.
TEST_F(NamespaceFixture, RelayServerForwardsCamerasFoundByMulticastDns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This scenario has no PCEdit or IPREPLY answers, only two cameras and their multicast DNS
    // services. The Viper service line adds a stream path and a width reduction after the service
    // name.
    ASSERT_TRUE(portvue::test::writeFileBytes(
        dir.filePath("cams.sim"),
        "camera viper 10.231.0.3 8080 size 320x240\n"
        "camera axis 10.231.0.4 80 size 320x240\n"
        "mdns viper1 10.231.0.3 _varnek-video._tcp.local \"Door._varnek-video._tcp.local\" mjpg=/v.mjpg "
        "width_reduction=10\n"
        "mdns axis1 10.231.0.4 _axis-video._tcp.local \"AXIS M1054._axis-video._tcp.local\"\n"));
    // The simulator and the relay both get the device-side veth name through the environment.
    QProcessEnvironment devEnv = QProcessEnvironment::systemEnvironment();
    devEnv.insert("PORTVUE_NET_INTERFACES", vethDev);
    NsProcess sim(dev, buildDir() + "/tools/sim/portvue-sim", {"--scenario", dir.filePath("cams.sim")},
                  devEnv);
    ASSERT_TRUE(sim.waitForText("discovery listening", 10000)) << sim.output().toStdString();
    // Only the door-station port is forwarded: the simulator holds the discovery ports itself.
    NsProcess relay(dev, buildDir() + "/tools/relay/portvue-relay",
                    {"--tcp-listen", "10.231.0.2", "--port", "8255", "--udp", "IDP:8112", "--search-interval",
                     "0", "--mdns-interval", "2000"},
                    devEnv);
    // The relay listens on TCP at the first device address, port 8255. The probe below gets that
    // same address and port as its second argument and reaches the relay that way.
    ASSERT_TRUE(relay.waitForText("relay listening", 10000)) << relay.output().toStdString();

    const char* expected[] = {
        "SERVER 10.231.0.4:80 type=4 name=axis1 pict=1 thumb=128x128",     // an Axis camera
        "SERVER 10.231.0.3:8080 type=8 name=viper1 pict=1 thumb=128x128",  // a Viper camera
    };
    // The probe runs for at most 8 s. The relay's address and port make it take device lines from
    // the relay as well as its own broadcasts.
    const QString out = runProbe(prog, vethProg, {"8", "10.231.0.2:8255"}, [&](const QString& printed) {
        return std::all_of(std::begin(expected), std::end(expected),
                           [&](const char* l) { return printed.contains(QString::fromLatin1(l)); });
    });
    for (const char* line : expected)
        EXPECT_TRUE(out.contains(QString::fromLatin1(line))) << line << "\n"
                                                             << out.toStdString() << "\n--- relay:\n"
                                                             << relay.output().toStdString();
    // The table count is two because only the two multicast DNS cameras are announced.
    EXPECT_TRUE(out.contains("TABLE 2")) << out.toStdString();
}

TEST_F(NamespaceFixture, AvahiAnnouncedAxisCameraIsFound) {
    const QString avahi = QStringLiteral("/usr/sbin/avahi-daemon");
    if (!QFile::exists(avahi) || QStandardPaths::findExecutable("dbus-daemon").isEmpty() ||
        QStandardPaths::findExecutable("avahi-publish").isEmpty())
        GTEST_SKIP() << "avahi-daemon, avahi-publish or dbus-daemon not installed; skipped";
    if (QFile::exists("/run/avahi-daemon/pid"))
        GTEST_SKIP() << "an avahi-daemon already runs on this machine; skipped";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The bus socket lives in the temporary directory. Its appearance on disk is the sign below
    // that dbus-daemon is ready.
    const QString bus = dir.filePath("bus");
    // A private system bus for the responder: avahi-daemon talks to nothing else.
    ASSERT_TRUE(portvue::test::writeFileBytes(
        dir.filePath("bus.conf"),
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>system</type>"
        "<listen>unix:path=" +
            bus.toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/><allow "
            "receive_sender=\"*\"/>"
            "</policy></busconfig>\n"));
    // The responder gets the host name the SERVER line expects, IPv4 only, no interface other than
    // the device veth, and no hinfo or workstation records.
    ASSERT_TRUE(portvue::test::writeFileBytes(
        dir.filePath("avahi.conf"),
        "[server]\nhost-name=axiscam\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=" + vethDev.toUtf8() +
            "\nenable-dbus=yes\n[publish]\npublish-hinfo=no\npublish-workstation=no\n"));
    // A camera listens on port 80 at each of the three device addresses.
    ASSERT_TRUE(portvue::test::writeFileBytes(dir.filePath("cams.sim"),
                                              "camera a 10.231.0.2 80 size 320x240\n"
                                              "camera b 10.231.0.3 80 size 320x240\n"
                                              "camera c 10.231.0.4 80 size 320x240\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only dbus-daemon, avahi-daemon and avahi-publish get the private bus address. The simulated
    // cameras keep the default environment.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + bus);

    NsProcess dbus(dev, "dbus-daemon",
                   {"--config-file=" + dir.filePath("bus.conf"), "--nofork", "--nopidfile"}, env);
    // Polls for up to 5 s, 50 times 100 ms, for dbus-daemon to create its socket.
    for (int i = 0; i < 50 && !QFile::exists(bus); ++i) QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(bus)) << dbus.output().toStdString();
    NsProcess responder(dev, avahi, {"-f", dir.filePath("avahi.conf"), "--no-drop-root", "--no-chroot"}, env);
    ASSERT_TRUE(responder.waitForText("Server startup complete", 10000)) << responder.output().toStdString();
    // Announces a service named "AXIS M1054" of type _axis-video._tcp on port 80. avahi-publish
    // prints "Established" once the service is registered.
    NsProcess publish(dev, QStandardPaths::findExecutable("avahi-publish"),
                      {"-s", "AXIS M1054", "_axis-video._tcp", "80"}, env);
    ASSERT_TRUE(publish.waitForText("Established", 10000)) << publish.output().toStdString();
    NsProcess cameras(dev, buildDir() + "/tools/sim/portvue-sim", {"--scenario", dir.filePath("cams.sim")});
    ASSERT_TRUE(cameras.waitForText("ready", 10000)) << cameras.output().toStdString();

    // The host's address record names one of its addresses; a camera answers on each.
    const QRegularExpression line(
        QStringLiteral("SERVER 10\\.231\\.0\\.[234]:80 type=4 name=axiscam pict=1 thumb=128x128"));
    // The probe runs for at most 6 s and is ended as soon as the expected line appears.
    const QString out = runProbe(prog, vethProg, {"6"},
                                 [&](const QString& printed) { return line.match(printed).hasMatch(); });
    EXPECT_TRUE(line.match(out).hasMatch()) << out.toStdString() << "\n--- avahi:\n"
                                            << responder.output().toStdString();
    EXPECT_TRUE(out.contains("TABLE 1")) << out.toStdString();
}
