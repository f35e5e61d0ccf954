// End to end: the programs as they are built — portvue (offscreen, a temporary configuration with
// recording and first pictures on, on its own timings) and portvue-sim — in a private network
// namespace. Once the program listens a door station rings; once twenty frames are recorded the
// station goes idle. Afterwards the day folder holds exactly one recording that portvue-vvd accepts,
// with at least those frames, and one first picture.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "support/TestSupport.h"

namespace {

// PORTVUE_BUILD_DIR wins when it is set and non-empty; otherwise the build directory compiled into
// the test is used.
QString buildDir() {
    const QString b = qEnvironmentVariable("PORTVUE_BUILD_DIR");
    return b.isEmpty() ? QStringLiteral(PORTVUE_E2E_BUILD_DIR) : b;
}

// Walks every subdirectory of root and collects regular files that match the one wildcard. The
// order is left unsorted, so the callers here only count the files or take the first.
QStringList filesBelow(const QString& root, const QString& pattern) {
    QStringList out;
    QDirIterator it(root, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

// Runs a no-op under unshare -n. A start failure, a crash, a non-zero exit or more than 5 s gives
// false.
bool privateNetworkAvailable() {
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST(DoorCallEndToEnd, RingVideoThenIdleLeavesOneRecordingAndOneFirstPicture) {
    // A host without network namespaces skips the test instead of failing it.
    if (!privateNetworkAvailable()) GTEST_SKIP() << "no private network namespace (unshare -n) available";
    const QString portvue = buildDir() + QStringLiteral("/app/portvue");
    const QString sim = buildDir() + QStringLiteral("/tools/sim/portvue-sim");
    const QString vvd = buildDir() + QStringLiteral("/tools/vvd/portvue-vvd");
    // Missing built programs are a failure, not a skip.
    for (const QString& exe : {portvue, sim, vvd}) ASSERT_TRUE(QFile::exists(exe)) << exe.toStdString();

    // The temporary directory is removed with its contents when the test ends, so each run starts
    // empty.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString pictures = home.path() + QStringLiteral("/Pictures/");
    QDir().mkpath(pictures);
    QDir().mkpath(home.path() + QStringLiteral("/config/portvue"));
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    // Owner-only access for the directory used as XDG_RUNTIME_DIR, as the XDG base directory rules
    // ask of that directory.
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The configuration puts the picture path at the temporary Pictures folder, so recordings and
    // first pictures land inside the test's own directory. The door station address and the camera
    // address and port match the scenario file below.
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

    const QByteArray scenario =
        "door Entrance 127.0.0.2\n"
        "camera EntranceCam 127.0.0.3 8080 size 640x480 fps 15\n";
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
        "frames() { f=$(find \"$HOME_DIR/Pictures\" -name '*.vvd' | head -1); [ -n \"$f\" ] && "
        "\"$VVD\" info \"$f\" | sed -n 's/.*\"frames\":\\([0-9]*\\).*/\\1/p'; }\n"
        "ok=0\n"
        "waitfor \"grep -q 'listening for door stations' '$HOME_DIR/app.log'\" 30 || ok=1\n"
        "echo 'ring Entrance 12' >&3\n"
        "waitfor '[ \"$(frames)\" -ge 20 ] 2>/dev/null' 30 || ok=1\n"
        "echo 'idle Entrance' >&3\n"
        "waitfor \"grep -q 'door video of .* ended' '$HOME_DIR/app.log'\" 10 || ok=1\n"
        "kill -TERM $app; wait $app; rc=$?\n"
        "echo quit >&3; wait $sim 2>/dev/null\n"
        "[ $ok -eq 0 ] || exit 3\n"
        "exit $rc\n";
    // The script keeps the FIFO open for writing on descriptor 3, so the simulator does not see
    // end of input between commands. waitfor tries its condition every 0.1 s, up to ten times the
    // given number of seconds. frames pulls the frame count out of the first recording's info
    // JSON. Any timeout sets ok, and that forces exit 3; otherwise the script exits with portvue's
    // own status after SIGTERM.
    ASSERT_TRUE(portvue::test::writeFileBytes(home.path() + QStringLiteral("/run.sh"), script));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program at the temporary config folder holding the registry.reg written above.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    // Inside the new namespace only the loopback interface exists.
    env.insert(QStringLiteral("PORTVUE_NET_INTERFACES"), QStringLiteral("lo"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Turns on the info messages the script greps for: the listener's "listening for door
    // stations" and the call's "door video of ... ended".
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("portvue.listener.info=true;portvue.calls.info=true"));
    // Removed, so the listener starts after the program's own start delay.
    env.remove(QStringLiteral("PORTVUE_LISTENER_DELAY_MS"));
    env.insert(QStringLiteral("HOME_DIR"), home.path());
    env.insert(QStringLiteral("APP"), portvue);
    env.insert(QStringLiteral("SIM"), sim);
    env.insert(QStringLiteral("VVD"), vvd);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // bash runs in a fresh network namespace, so the 127.0.0.x addresses belong to this run alone;
    // the script brings loopback up itself.
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-n"), QStringLiteral("bash"), home.path() + QStringLiteral("/run.sh")});
    // The waits in the script add up to at most 70 s, plus the program's shutdown.
    ASSERT_TRUE(run.waitForFinished(90000)) << "the run did not end";
    const QByteArray simLog = portvue::test::readFileBytes(home.path() + QStringLiteral("/sim.log"));
    const QByteArray appLog = portvue::test::readFileBytes(home.path() + QStringLiteral("/app.log"));
    // A non-zero exit, a timeout in the script or a failure of portvue, prints the script's output
    // and both logs.
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString() << simLog.toStdString()
                                 << appLog.toStdString();
    // The simulator logs that it rang with id 12, the same value the configuration gives as myid.
    ASSERT_TRUE(simLog.contains("door Entrance ring 12")) << simLog.toStdString();

    const QStringList recordings = filesBelow(pictures, QStringLiteral("*.vvd"));
    const QStringList firstPictures = filesBelow(pictures, QStringLiteral("*.jpg"));
    ASSERT_EQ(recordings.size(), 1) << recordings.join(' ').toStdString();
    ASSERT_EQ(firstPictures.size(), 1) << firstPictures.join(' ').toStdString();
    // Both in the camera's day folder.
    EXPECT_EQ(QFileInfo(recordings.first()).path(), QFileInfo(firstPictures.first()).path());
    // The recording sits in a folder named after the configuration's commonName.
    EXPECT_TRUE(recordings.first().contains(QStringLiteral("/Entrance/")));
    QImageReader first(firstPictures.first());
    // The first picture must be a JPEG at the camera's 640x480.
    EXPECT_EQ(first.format(), "jpeg");
    EXPECT_EQ(first.size(), QSize(640, 480));

    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    // The recording must pass portvue-vvd verify with exit code 0.
    verify.start(vvd, {QStringLiteral("verify"), recordings.first()});
    ASSERT_TRUE(verify.waitForFinished(30000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();
    // Closed in order: the frame count is in the header, and every frame written before the idle is in.
    QProcess info;
    info.start(vvd, {QStringLiteral("info"), recordings.first()});
    ASSERT_TRUE(info.waitForFinished(30000));
    // If the output is not valid JSON the object is empty, so frames reads as 0 and the check
    // below fails.
    const QJsonObject summary = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
    EXPECT_GE(summary.value(QStringLiteral("frames")).toInt(), 20) << appLog.toStdString();
    // A recording closed in order carries no needs_repair flag.
    EXPECT_FALSE(summary.value(QStringLiteral("needs_repair")).toBool());
}

}  // namespace
