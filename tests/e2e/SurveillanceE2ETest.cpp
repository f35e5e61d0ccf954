// End to end: portvue (offscreen) with the surveillance window switched on and door video shown in
// it, and portvue-sim with six cameras and a door station, in a private network namespace. The
// window starts with the program at a stored place that lies off the screen, the cameras stream into
// their tiles, the camera set to "always record" records, a ring (once the program listens) shows
// the door video over tile 0 and idle (once both recordings hold frames) ends it. At the end the window's
// corrected place is stored, and the recordings are exactly those of the always-recording camera and of the
// door call, each accepted by portvue-vvd.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "config/cfgUnit.h"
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
    out.sort();
    return out;
}

bool privateNetworkAvailable() {
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray tile(int number, const char* name, const char* address, int recording) {
    return "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Surveillance\\" + QByteArray::number(number) +
           "]\n\"typ\"=dword:00000009\n\"name\"=\"" + name + "\"\n\"ipAddr\"=\"" + address +
           "\"\n\"port\"=dword:00001f90\n\"user\"=\"\"\n\"password\"=\"\"\n\"path\"=\"/"
           "video.mjpg\"\n\"recording\"=dword:0000000" +
           QByteArray::number(recording) + "\n\n";
}

TEST(SurveillanceEndToEnd, CamerasInTheirTilesOneRecordingAndADoorCallOverTileZero) {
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
    const QString registryFile = home.path() + QStringLiteral("/config/portvue/registry.reg");

    const QByteArray registry =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]\n"
        "\"version\"=dword:0000000a\n"
        "\"language\"=dword:00000001\n"
        "\"autostart\"=dword:00000001\n"
        "\"myid\"=\"12\"\n"
        "\"storeVideo\"=dword:00000001\n"
        "\"firstPictPath\"=\"" +
        pictures.toUtf8() +
        "\"\n"
        "\"showSplashScreen\"=dword:00000000\n"
        "\"surveillance\"=dword:00000001\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Configurations\\0]\n"
        "\"Typ\"=dword:00000004\n"
        "\"Ip\"=\"127.0.0.3\"\n"
        "\"TelefonIP\"=\"127.0.0.2\"\n"
        "\"Name\"=\"EntranceCam\"\n"
        "\"commonName\"=\"Entrance\"\n"
        "\"Port\"=\"8080\"\n"
        "\"NeedCredentials\"=dword:00000000\n"
        "\"Dhcp\"=dword:00000000\n"
        "\"tuerDauer\"=dword:00000005\n\n"
        // Far right of any screen: the window has to be brought back.
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Surveillance]\n"
        "\"windowTop\"=dword:0000000a\n"
        "\"windowleft\"=dword:00001388\n"
        "\"windowWidth\"=dword:00000280\n"
        "\"windowHeight\"=dword:000001e0\n"
        "\"layout\"=dword:00000009\n"
        "\"frameRate\"=dword:00000001\n"
        "\"showDoor\"=dword:00000001\n\n" +
        tile(0, "Yard", "127.0.0.11", 0) + tile(1, "Drive", "127.0.0.12", 1) +
        tile(2, "Porch", "127.0.0.13", 2) + tile(3, "Garden", "127.0.0.14", 0) +
        tile(4, "Shed", "127.0.0.15", 0) + tile(5, "Lane", "127.0.0.16", 0);
    ASSERT_TRUE(portvue::test::writeFileBytes(registryFile, registry));

    const QByteArray scenario =
        "door Entrance 127.0.0.2\n"
        "camera EntranceCam 127.0.0.3 8080 size 640x480 fps 15\n"
        "camera Yard 127.0.0.11 8080 fps 10\n"
        "camera Drive 127.0.0.12 8080 fps 10\n"
        "camera Porch 127.0.0.13 8080 fps 10\n"
        "camera Garden 127.0.0.14 8080 fps 10\n"
        "camera Shed 127.0.0.15 8080 fps 10\n"
        "camera Lane 127.0.0.16 8080 fps 10\n";
    ASSERT_TRUE(portvue::test::writeFileBytes(home.path() + QStringLiteral("/scenario.txt"), scenario));

    // The simulator takes its ring and idle on its standard input, each when the program is ready for
    // it; every wait has a deadline.
    const QByteArray script =
        "set -u\n"
        "ip link set lo up\n"
        "mkfifo \"$HOME_DIR/sim.in\"\n"
        "\"$SIM\" --scenario \"$HOME_DIR/scenario.txt\" < \"$HOME_DIR/sim.in\" > \"$HOME_DIR/sim.log\" 2>&1 "
        "& "
        "sim=$!\n"
        "exec 3> \"$HOME_DIR/sim.in\"\n"
        "\"$APP\" > \"$HOME_DIR/app.log\" 2>&1 & app=$!\n"
        "waitfor() { for i in $(seq 1 $(( $2 * 10 ))); do eval \"$1\" && return 0; sleep 0.1; done; "
        "echo \"timed out: $1\"; return 1; }\n"
        "frames() { f=$(find \"$HOME_DIR/Pictures/$1\" -name '*.vvd' 2>/dev/null | head -1); [ -n \"$f\" ] "
        "&& "
        "\"$VVD\" info \"$f\" | sed -n 's/.*\"frames\":\\([0-9]*\\).*/\\1/p'; }\n"
        "ok=0\n"
        "waitfor \"grep -q 'listening for door stations' '$HOME_DIR/app.log'\" 30 || ok=1\n"
        "echo 'ring Entrance 12' >&3\n"
        "waitfor \"grep -q 'door video of .EntranceCam. over tile 0' '$HOME_DIR/app.log'\" 30 || ok=1\n"
        "waitfor '[ \"$(frames EntranceCam)\" -ge 5 ] 2>/dev/null && [ \"$(frames Drive)\" -ge 5 ] "
        "2>/dev/null' 30 "
        "|| ok=1\n"
        "echo 'idle Entrance' >&3\n"
        "waitfor \"grep -q 'door video stopped' '$HOME_DIR/app.log'\" 10 || ok=1\n"
        "kill -TERM $app; wait $app; rc=$?\n"
        "echo quit >&3; wait $sim 2>/dev/null\n"
        "[ $ok -eq 0 ] || exit 3\n"
        "exit $rc\n";
    ASSERT_TRUE(portvue::test::writeFileBytes(home.path() + QStringLiteral("/run.sh"), script));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("PORTVUE_NET_INTERFACES"), QStringLiteral("lo"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("portvue.surveillance.info=true;portvue.listener.info=true"));
    // The listener starts at once (the door call test runs on the program's own start delay).
    env.insert(QStringLiteral("PORTVUE_LISTENER_DELAY_MS"), QStringLiteral("0"));
    env.insert(QStringLiteral("HOME_DIR"), home.path());
    env.insert(QStringLiteral("APP"), portvue);
    env.insert(QStringLiteral("SIM"), sim);
    env.insert(QStringLiteral("VVD"), vvd);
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

    EXPECT_TRUE(appLog.contains("layout 9 built: 6 tiles, 6 cameras")) << appLog.toStdString();
    EXPECT_TRUE(appLog.contains("door video of \"EntranceCam\" over tile 0")) << appLog.toStdString();
    EXPECT_TRUE(appLog.contains("door video stopped")) << appLog.toStdString();

    // The always-recording tile and the door call recorded; nobody else did.
    const QStringList recordings = filesBelow(pictures, QStringLiteral("*.vvd"));
    QStringList folders;
    for (const QString& r : recordings)
        folders << QFileInfo(r).dir().absolutePath().mid(pictures.size()).section('/', 0, 0);
    folders.removeDuplicates();
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"Drive", "EntranceCam"})) << recordings.join(' ').toStdString();
    for (const QString& r : recordings) {
        QProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(vvd, {QStringLiteral("verify"), r});
        ASSERT_TRUE(verify.waitForFinished(30000));
        EXPECT_EQ(verify.exitCode(), 0) << r.toStdString() << verify.readAll().toStdString();
    }

    // The window was placed on the screen and that place stored when the program ended.
    const portvue::TVideoConfig stored(registryFile);
    const portvue::TWindowSettings place = stored.ueberwachungKoordinaten();
    EXPECT_LT(place.left, 5000);
    EXPECT_GE(place.left, 0);
    EXPECT_EQ(place.top, 10);
    EXPECT_EQ(place.width, 640);
    EXPECT_EQ(place.height, 480);
    // The cameras stay assigned.
    EXPECT_EQ(stored.copySurvList().size(), 6);
}

}  // namespace
