// End to end: a new user's first start. The program (its real parts, an empty configuration) in one
// network namespace, a simulated video server in another, joined by a veth pair. The configuration
// dialog opens by itself, shows the server that discovery found, the user adopts it under a new name,
// its record is in the settings file, and its picture then pops up in the door window.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "config/cfgUnit.h"
#include "support/TestSupport.h"

namespace {

QString buildDir() {
    const QString fromEnv = qEnvironmentVariable("PORTVUE_BUILD_DIR");
    return fromEnv.isEmpty() ? QDir(QCoreApplication::applicationDirPath() + "/../..").canonicalPath()
                             : fromEnv;
}

bool ip(const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000)) return false;
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class KonfigEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; skipped";
        const QString id = QString::number(::getpid());
        prog = QStringLiteral("pvkonf-p-") + id;
        dev = QStringLiteral("pvkonf-d-") + id;
        vethProg = QStringLiteral("pvk%1a").arg(id);
        vethDev = QStringLiteral("pvk%1b").arg(id);
        const QList<QStringList> steps = {
            {"netns", "add", prog},
            {"netns", "add", dev},
            {"link", "add", vethProg, "type", "veth", "peer", "name", vethDev},
            {"link", "set", vethProg, "netns", prog},
            {"link", "set", vethDev, "netns", dev},
            {"-n", prog, "addr", "add", "10.232.0.1/24", "brd", "10.232.0.255", "dev", vethProg},
            {"-n", dev, "addr", "add", "10.232.0.2/24", "brd", "10.232.0.255", "dev", vethDev},
            {"-n", prog, "link", "set", "lo", "up"},
            {"-n", dev, "link", "set", "lo", "up"},
            {"-n", prog, "link", "set", vethProg, "up"},
            {"-n", dev, "link", "set", vethDev, "up"},
        };
        for (const QStringList& s : steps) {
            QString out;
            if (!ip(s, &out))
                GTEST_SKIP() << "cannot set up network namespaces (ip " << s.join(' ').toStdString() << ": "
                             << out.toStdString() << "); skipped";
        }
    }
    void TearDown() override {
        if (!prog.isEmpty()) ip({"netns", "del", prog});
        if (!dev.isEmpty()) ip({"netns", "del", dev});
    }
    QString prog, dev, vethProg, vethDev;
};

TEST_F(KonfigEndToEnd, NewUserAdoptsTheFoundVideoServerAndItsPicturePopsUp) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir().mkpath(home.path() + "/config/portvue");
    QDir().mkpath(home.path() + "/run");
    QFile::setPermissions(home.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A first start: the language and the autostart question are answered, nothing else is set.
    ASSERT_TRUE(portvue::test::writeFileBytes(home.path() + "/config/portvue/registry.reg",
                                              "Windows Registry Editor Version 5.00\n\n"
                                              "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]\n"
                                              "\"version\"=dword:0000000a\n"
                                              "\"language\"=dword:00000001\n"
                                              "\"autostart\"=dword:00000001\n"));
    ASSERT_TRUE(portvue::test::writeFileBytes(home.path() + "/devices.sim",
                                              "videoserver Eingang 10.232.0.2 8080 size 320x240 fps 10\n"
                                              "after 120 quit\n"));

    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start("ip", {"netns", "exec", dev, buildDir() + "/tools/sim/portvue-sim", "--scenario",
                     home.path() + "/devices.sim"});
    ASSERT_TRUE(sim.waitForStarted());
    QByteArray simLog;
    for (int i = 0; i < 100 && !simLog.contains("videoserver Eingang ready"); ++i) {
        sim.waitForReadyRead(100);
        simLog += sim.readAll();
    }
    ASSERT_TRUE(simLog.contains("videoserver Eingang ready")) << simLog.toStdString();

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    env.insert("PORTVUE_NET_INTERFACES", vethProg);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("ip", {"netns", "exec", prog, buildDir() + "/tests/configdialog/portvue-konfig-probe",
                       "adopt", "Haustuer"});
    const bool ended = probe.waitForFinished(100000);
    const QString out = QString::fromLocal8Bit(probe.readAll());
    sim.terminate();
    sim.waitForFinished(5000);
    simLog += sim.readAll();
    ASSERT_TRUE(ended) << out.toStdString();
    const std::string logs = out.toStdString() + "\n--- simulator:\n" + simLog.toStdString();

    EXPECT_TRUE(out.contains("DIALOG open")) << logs;
    EXPECT_TRUE(out.contains("LISTED 10.232.0.2:8080 | Eingang")) << logs;
    // Adopted by name only: the base settings and the name, no reboot.
    for (const char* cmd :
         {"command SetChannel.cgi Channel=0 -> 200", "command ChangeCompressRatio.cgi Ratio=1 -> 200",
          "command ChangeResolution.cgi ResType=3 -> 200", "command SetIP.cgi CameraName=Haustuer -> 200"})
        EXPECT_TRUE(simLog.contains(cmd)) << cmd << "\n" << logs;
    EXPECT_FALSE(simLog.contains("Reboot.cgi")) << logs;
    EXPECT_TRUE(out.contains("POPUP 10.232.0.2")) << logs;
    EXPECT_EQ(probe.exitCode(), 0) << logs;

    portvue::TVideoConfig stored(home.path() + "/config/portvue/registry.reg");
    const portvue::TSingleConfig* r = stored.getConfigByName("Haustuer");
    ASSERT_NE(r, nullptr) << logs;
    EXPECT_EQ(r->typ, portvue::VarnekServer);
    EXPECT_EQ(r->Ip, QStringLiteral("10.232.0.2"));
    EXPECT_EQ(r->Port, QStringLiteral("8080"));
}

// The whole first setup on loopback, in the program's namespace: a video server adopted, two cameras
// entered through "Add camera", one assigned to the door station that is heard, both dropped on tiles
// of the surveillance window, OK. A ring at the station then pops up the assigned camera, the tiles
// show their cameras, and the settings file holds exactly those records.
TEST_F(KonfigEndToEnd, NewUserSetsUpDoorCameraAndSurveillanceAndARingShowsTheCamera) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir().mkpath(home.path() + "/config/portvue");
    QDir().mkpath(home.path() + "/run");
    QFile::setPermissions(home.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString registryFile = home.path() + "/config/portvue/registry.reg";
    ASSERT_TRUE(portvue::test::writeFileBytes(registryFile,
                                              "Windows Registry Editor Version 5.00\n\n"
                                              "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]\n"
                                              "\"version\"=dword:0000000a\n"
                                              "\"language\"=dword:00000001\n"
                                              "\"autostart\"=dword:00000001\n"));
    // The video server's picture is black, so it never announces a picture of its own and the door
    // window stays free for the ring.
    ASSERT_TRUE(portvue::test::writeFileBytes(
        home.path() + "/devices.sim",
        "videoserver Eingang 127.0.0.5 8080 size 320x240 fps 10 black announce\n"
        "camera Hof 127.0.0.6 8080 size 320x240 fps 10\n"
        "camera Garten 127.0.0.7 8080 size 320x240 fps 10\n"
        "door Klingel 127.0.0.2\n"
        "every 1 name Klingel Klingel\n"
        "after 170 quit\n"));
    ASSERT_TRUE(ip({"-n", prog, "link", "set", "lo", "up"}));

    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start("ip", {"netns", "exec", prog, buildDir() + "/tools/sim/portvue-sim", "--scenario",
                     home.path() + "/devices.sim"});
    ASSERT_TRUE(sim.waitForStarted());

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    env.insert("PORTVUE_NET_INTERFACES", "lo");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("ip", {"netns", "exec", prog, buildDir() + "/tests/configdialog/portvue-konfig-probe",
                       "newuser", "Haustuer"});
    ASSERT_TRUE(probe.waitForStarted());
    // The station rings once the setup is done.
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    bool rung = false;
    QByteArray simLog;
    while (probe.state() != QProcess::NotRunning && clock.elapsed() < 150000) {
        probe.waitForReadyRead(100);
        out += probe.readAll();
        sim.waitForReadyRead(0);
        simLog += sim.readAll();
        if (!rung && out.contains("\nRING\n")) {
            sim.write("ring Klingel 12\n");
            sim.waitForBytesWritten(2000);
            rung = true;
        }
    }
    out += probe.readAll();
    sim.write("quit\n");
    sim.waitForFinished(5000);
    simLog += sim.readAll();
    const std::string logs = out.toStdString() + "\n--- simulator:\n" + simLog.toStdString();
    ASSERT_EQ(probe.state(), QProcess::NotRunning) << logs;
    EXPECT_EQ(probe.exitCode(), 0) << logs;
    EXPECT_TRUE(simLog.contains("door Klingel ring 12")) << logs;
    // The door window shows the camera assigned to the station; the tiles show theirs.
    EXPECT_TRUE(out.contains("POPUP 127.0.0.2 127.0.0.6:8080")) << logs;
    EXPECT_TRUE(out.contains("TILE 0 Hof")) << logs;
    EXPECT_TRUE(out.contains("TILE 1 Garten")) << logs;

    const portvue::TVideoConfig stored(registryFile);
    QStringList records;
    for (const portvue::TSingleConfig& r : stored.copyAllConfigs())
        records << QStringLiteral("%1 %2 %3:%4 %5")
                       .arg(r.displayName())
                       .arg(int(r.typ))
                       .arg(r.Ip, r.Port, r.telefonIP);
    records.sort();
    EXPECT_EQ(records, (QStringList{"Haustuer 0 127.0.0.5:8080 ", "Hof 9 127.0.0.6:8080 127.0.0.2"})) << logs;
    QStringList manual;
    for (const auto& [key, m] : stored.copyManualList()) manual << m.name + ' ' + key + ' ' + m.path;
    EXPECT_EQ(manual, (QStringList{"Hof 127.0.0.6:8080 /video.mjpg", "Garten 127.0.0.7:8080 /video.mjpg"}));
    QStringList tiles;
    for (const auto& [slot, t] : stored.copySurvList()) tiles << slot + ' ' + t.name + ' ' + t.ipKey();
    EXPECT_EQ(tiles, (QStringList{"0 Hof 127.0.0.6:8080", "1 Garten 127.0.0.7:8080"}));
    EXPECT_TRUE(stored.surveillance());
}

}  // namespace
