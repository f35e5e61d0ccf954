// End to end: a new user's first start. The program (its real parts, an empty configuration) in one
// network namespace, a simulated video server in another, joined by a veth pair. The configuration
// dialog opens by itself, shows the server that discovery found, the user adopts it under a new name,
// its record is in the settings file, and its picture then pops up in the door window.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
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

}  // namespace
