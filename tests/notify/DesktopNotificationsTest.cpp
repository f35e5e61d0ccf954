// Desktop notifications: what the server is sent (summary, body, the picture as image-data, the
// actions), the action coming back to the notification it belongs to, and a desktop without a
// notification server; then the same against a real one, dunst on a private X server.

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "notify/DesktopNotifications.h"
#include "support/PrivateSessionBus.h"

namespace portvue {
namespace {

// Runs the Qt event loop in 10 ms slices until done holds or ms pass. D-Bus replies and signals
// arrive only through the loop, so waits on the notifier must pump it. The final check is
// returned, so a condition met at the deadline still counts.
bool pumpUntil(const std::function<bool()>& done, int ms = 8000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A solid 640 by 480 picture, so that any pixel can show whether the colour survived, and two
// actions as pairs of key and label.
DesktopNotification missedCall() {
    DesktopNotification n;
    n.summary = "Missed call";
    n.body = "Entrance, 14:32";
    n.image = QImage(640, 480, QImage::Format_RGB32);
    n.image.fill(QColor(200, 40, 40));
    n.actions = {{"default", "Show"}, {"show", "Show"}};
    return n;
}

TEST(DesktopNotifications, TheServerGetsTheTextThePictureAndTheActionsAndTheActionComesBack) {
    test::PrivateSessionBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection desktop = bus.connect("desktop");
    test::NotificationServerStandIn server;
    ASSERT_TRUE(server.offer(desktop));
    DesktopNotifications notes(bus.connect("portvue"));
    QList<quint64> shown, failed;
    QList<QPair<quint64, QString>> actions;
    QObject::connect(&notes, &DesktopNotifications::shown, [&](quint64 t) { shown << t; });
    QObject::connect(&notes, &DesktopNotifications::failed, [&](quint64 t) { failed << t; });
    QObject::connect(&notes, &DesktopNotifications::actionInvoked, [&](quint64 t, const QString& a) {
        actions.append({t, a});
    });
    // 41 and 42 are the caller's tags; shown, failed and actionInvoked report them back instead of
    // the server's ids.
    ASSERT_TRUE(notes.notify(missedCall(), 41));
    ASSERT_TRUE(notes.notify(missedCall(), 42));
    ASSERT_TRUE(pumpUntil([&] { return shown.size() == 2; }));
    ASSERT_EQ(server.shown.size(), 2);
    const auto& s = server.shown[0];
    EXPECT_EQ(s.summary, "Missed call");
    EXPECT_EQ(s.body, "Entrance, 14:32");
    EXPECT_EQ(s.actions, (QStringList{"default", "Show", "show", "Show"}));
    ASSERT_FALSE(s.image.isNull());
    // The 640 by 480 picture is scaled to 256 by 192, two fifths of each side, keeping the 4:3
    // shape.
    EXPECT_EQ(s.image.size(), QSize(256, 192)) << "sent small";
    EXPECT_EQ(s.image.pixelColor(100, 100), QColor(200, 40, 40));
    // Clicking the second one tells of the second.
    server.invoke(server.shown[1].id, "show");
    // Id 999 was never given out to this notifier, so its action must not be reported.
    server.invoke(999, "default");  // somebody else's notification
    ASSERT_TRUE(pumpUntil([&] { return actions.size() == 1; }));
    // One more pass of the loop lets a stray signal for 999 arrive before the list is checked to
    // hold only one entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(actions, (QList<QPair<quint64, QString>>{{42, "show"}}));
    EXPECT_TRUE(failed.isEmpty());
}

TEST(DesktopNotifications, WithoutANotificationServerItFailsAtOnceAndSaysSoOnce) {
    test::PrivateSessionBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
    DesktopNotifications notes(bus.connect("portvue"));
    QList<quint64> failed;
    QObject::connect(&notes, &DesktopNotifications::failed, [&](quint64 t) { failed << t; });
    QElapsedTimer t;
    t.start();
    // With nobody owning the notification service, notify still returns true because it does not
    // wait for the answer. The failure comes later, as one failed signal per notification.
    ASSERT_TRUE(notes.notify(missedCall(), 1));
    ASSERT_TRUE(notes.notify(missedCall(), 2));
    EXPECT_LT(t.elapsed(), 500) << "nothing waits for an answer";
    EXPECT_TRUE(pumpUntil([&] { return failed.size() == 2; }));
    // No session bus at all.
    DesktopNotifications none{QDBusConnection(QString())};
    EXPECT_FALSE(none.notify(missedCall(), 3));
}

// A real notification server: dunst, on an X server and a session bus of the test's own.
TEST(DesktopNotifications, DunstShowsItAndItsActionComesBack) {
    for (const char* tool : {"dunst", "dunstctl", "Xvfb"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    test::PrivateSessionBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
    QProcess x;
    // With -displayfd 1, Xvfb picks a free display and writes its number to standard output, which
    // is read here as the first line.
    x.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    ASSERT_TRUE(x.waitForReadyRead(10000));
    const QString display = ":" + QString::fromLatin1(x.readLine().trimmed());
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    env.insert("DISPLAY", display);
    // A fresh HOME and XDG_CONFIG_HOME keep dunst from reading the user's own configuration.
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path());
    QProcess dunst;
    dunst.setProcessEnvironment(env);
    dunst.setProcessChannelMode(QProcess::MergedChannels);
    dunst.start("dunst", {});
    ASSERT_TRUE(dunst.waitForStarted(5000));
    QDBusConnection portvue = bus.connect("portvue");
    // dunst takes its name on the bus once it runs.
    ASSERT_TRUE(pumpUntil([&] {
        return portvue.interface()->isServiceRegistered(DesktopNotifications::kService);
    })) << dunst.readAll().toStdString();
    DesktopNotifications notes(portvue);
    QList<quint64> shown;
    QList<QPair<quint64, QString>> actions;
    QObject::connect(&notes, &DesktopNotifications::shown, [&](quint64 t) { shown << t; });
    QObject::connect(&notes, &DesktopNotifications::actionInvoked, [&](quint64 t, const QString& a) {
        actions.append({t, a});
    });
    ASSERT_TRUE(notes.notify(missedCall(), 7));
    ASSERT_TRUE(pumpUntil([&] { return !shown.isEmpty(); }));
    ASSERT_EQ(shown.first(), 7u);
    auto dunstctl = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("dunstctl", args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // dunstctl reaches dunst over the same private bus through env, and exactly one notification
    // must be on screen.
    EXPECT_TRUE(dunstctl({"count", "displayed"}).trimmed() == "1") << dunstctl({"count"}).toStdString();
    // The user takes the notification's default action (what a click on it does).
    dunstctl({"action", "0"});
    ASSERT_TRUE(pumpUntil([&] { return !actions.isEmpty(); }));
    EXPECT_EQ(actions.first(), (QPair<quint64, QString>{7, "default"}));
    // Both processes are stopped so that neither outlives the test.
    dunst.terminate();
    dunst.waitForFinished(3000);
    x.terminate();
    x.waitForFinished(3000);
}

}  // namespace
}  // namespace portvue
