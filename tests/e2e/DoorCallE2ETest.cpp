// End to end: the programs as they are built — portvue (offscreen, a temporary configuration with
// recording and first pictures on) and portvue-sim — in a private network namespace. A door station
// rings, five seconds of video flow, the station goes idle. Afterwards the day folder holds exactly
// one recording that portvue-vvd accepts and one first picture.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "support/TestSupport.h"

namespace {

QString buildDir() {
    const QString b = qEnvironmentVariable("PORTVUE_BUILD_DIR");
    return b.isEmpty() ? QStringLiteral(PORTVUE_E2E_BUILD_DIR) : b;
}

QStringList filesBelow(const QString& root, const QString& pattern) {
    QStringList out;
    QDirIterator it(root, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

bool privateNetworkAvailable() {
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST(DoorCallEndToEnd, RingFiveSecondsOfVideoIdleLeavesOneRecordingAndOneFirstPicture) {
    if (!privateNetworkAvailable()) GTEST_SKIP() << "no private network namespace (unshare -n) available";
    const QString portvue = buildDir() + QStringLiteral("/app/portvue");
    const QString sim = buildDir() + QStringLiteral("/tools/sim/portvue-sim");
    const QString vvd = buildDir() + QStringLiteral("/tools/vvd/portvue-vvd");
    for (const QString& exe : {portvue, sim, vvd}) ASSERT_TRUE(QFile::exists(exe)) << exe.toStdString();

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString pictures = home.path() + QStringLiteral("/Pictures/");
    QDir().mkpath(pictures);
    QDir().mkpath(home.path() + QStringLiteral("/config/portvue"));
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QByteArray registry =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]\n"
        "\"version\"=dword:0000000a\n"
        "\"language\"=dword:00000001\n"
        "\"autostart\"=dword:00000001\n"
        "\"myid\"=\"12\"\n"
        "\"storeVideo\"=dword:00000001\n"
        "\"storeFirstPict\"=dword:00000001\n"
        "\"firstPictPath\"=\"" +
        pictures.toUtf8() +
        "\"\n"
        "\"showSplashScreen\"=dword:00000000\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Configurations\\0]\n"
        "\"Typ\"=dword:00000004\n"
        "\"Ip\"=\"127.0.0.3\"\n"
        "\"TelefonIP\"=\"127.0.0.2\"\n"
        "\"Name\"=\"EntranceCam\"\n"
        "\"commonName\"=\"Entrance\"\n"
        "\"Port\"=\"8080\"\n"
        "\"NeedCredentials\"=dword:00000000\n"
        "\"Dhcp\"=dword:00000000\n"
        "\"tuerDauer\"=dword:00000005\n";
    ASSERT_TRUE(portvue::test::writeFileBytes(home.path() + QStringLiteral("/config/portvue/registry.reg"),
                                              registry));

    // The listener starts listening 5 s after the program; the ring comes after that.
    const QByteArray scenario =
        "door Entrance 127.0.0.2\n"
        "camera EntranceCam 127.0.0.3 8080 size 640x480 fps 15\n"
        "after 7 ring Entrance 12\n"
        "after 12 idle Entrance\n";
    ASSERT_TRUE(portvue::test::writeFileBytes(home.path() + QStringLiteral("/scenario.txt"), scenario));

    const QByteArray script =
        "set -u\n"
        "ip link set lo up\n"
        "\"$SIM\" --scenario \"$HOME_DIR/scenario.txt\" > \"$HOME_DIR/sim.log\" 2>&1 & sim=$!\n"
        "\"$APP\" > \"$HOME_DIR/app.log\" 2>&1 & app=$!\n"
        "for i in $(seq 1 300); do grep -q 'door Entrance idle' \"$HOME_DIR/sim.log\" && break; sleep 0.1; "
        "done\n"
        "sleep 1\n"
        "kill -TERM $app; wait $app; rc=$?\n"
        "kill $sim; wait $sim 2>/dev/null\n"
        "exit $rc\n";
    ASSERT_TRUE(portvue::test::writeFileBytes(home.path() + QStringLiteral("/run.sh"), script));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("PORTVUE_NET_INTERFACES"), QStringLiteral("lo"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME_DIR"), home.path());
    env.insert(QStringLiteral("APP"), portvue);
    env.insert(QStringLiteral("SIM"), sim);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-n"), QStringLiteral("bash"), home.path() + QStringLiteral("/run.sh")});
    ASSERT_TRUE(run.waitForFinished(90000)) << "the run did not end";
    const QByteArray simLog = portvue::test::readFileBytes(home.path() + QStringLiteral("/sim.log"));
    const QByteArray appLog = portvue::test::readFileBytes(home.path() + QStringLiteral("/app.log"));
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString() << simLog.toStdString()
                                 << appLog.toStdString();
    ASSERT_TRUE(simLog.contains("door Entrance ring 12")) << simLog.toStdString();

    const QStringList recordings = filesBelow(pictures, QStringLiteral("*.vvd"));
    const QStringList firstPictures = filesBelow(pictures, QStringLiteral("*.jpg"));
    ASSERT_EQ(recordings.size(), 1) << recordings.join(' ').toStdString();
    ASSERT_EQ(firstPictures.size(), 1) << firstPictures.join(' ').toStdString();
    // Both in the camera's day folder.
    EXPECT_EQ(QFileInfo(recordings.first()).path(), QFileInfo(firstPictures.first()).path());
    EXPECT_TRUE(recordings.first().contains(QStringLiteral("/Entrance/")));
    QImageReader first(firstPictures.first());
    EXPECT_EQ(first.format(), "jpeg");
    EXPECT_EQ(first.size(), QSize(640, 480));

    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(vvd, {QStringLiteral("verify"), recordings.first()});
    ASSERT_TRUE(verify.waitForFinished(30000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();
    // About 5 s at 15 frames per second.
    EXPECT_GT(QFileInfo(recordings.first()).size(), 40 * 1000);
}

}  // namespace
