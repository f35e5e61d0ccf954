// Waking the screen, against a private session bus with stand-ins for the desktops' screen saver
// services, and against a private X server whose monitor DPMS has switched off.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <functional>

#include "platform/ScreenWake.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace portvue {
namespace {

// Runs the event loop in slices of up to 10 ms until done() holds, and returns false once
// timeoutMs passes first. D-Bus calls and replies are only handled while events are processed, so
// the tests pump instead of sleeping.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Answers every call on its path and notes what arrived.
class RecordingService : public QDBusVirtualObject {
  public:
    // Every message received, in arrival order; the tests compare their interface and member
    // names.
    QList<QDBusMessage> calls;
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        calls << m;
        // Replying at once keeps a caller that waits for an answer from running into its timeout.
        c.send(m.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// A session bus of the test's own, started and ended by the test.
class PrivateSessionBus : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without dbus-daemon on the PATH, the test is skipped rather than failed.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
        // --nofork keeps the daemon as this QProcess's child so TearDown can kill it.
        // --print-address=1 writes the bus address to standard output as its first line.
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_bus.waitForReadyRead(5000));
        m_address = QString::fromLatin1(m_bus.readLine().trimmed());
        ASSERT_FALSE(m_address.isEmpty());
    }
    void TearDown() override {
        // The named connections are closed before the daemon is killed.
        for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.kill();
            m_bus.waitForFinished(2000);
        }
    }
    // Each connection needs a name of its own, because connectToBus hands back an existing
    // connection of the same name. The name is recorded so TearDown can disconnect it.
    QDBusConnection connect(const QString& name) {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    // Offers `services` on one connection, each object recording at its path.
    void offer(QDBusConnection& c, const QStringList& services,
               const QList<std::pair<QString, RecordingService*>>& objects) {
        // A failed ASSERT here returns only from this helper, not from the test.
        for (const QString& s : services) ASSERT_TRUE(c.registerService(s)) << s.toStdString();
        for (const auto& [path, obj] : objects)
            ASSERT_TRUE(c.registerVirtualObject(path, obj)) << path.toStdString();
    }

    QProcess m_bus;
    QString m_address;
    QStringList m_connections;
};

TEST_F(PrivateSessionBus, EveryScreenSaverTheSessionOffersIsWoken) {
    RecordingService freedesktop, gnome, mate, cinnamon, mutter;
    QDBusConnection desktop = connect(QStringLiteral("desktop"));
    ASSERT_TRUE(desktop.isConnected());
    offer(desktop,
          {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver", "org.mate.ScreenSaver",
           "org.cinnamon.ScreenSaver", "org.gnome.Mutter.DisplayConfig"},
          {{"/org/freedesktop/ScreenSaver", &freedesktop},
           {"/org/gnome/ScreenSaver", &gnome},
           {"/org/mate/ScreenSaver", &mate},
           {"/org/cinnamon/ScreenSaver", &cinnamon},
           {"/org/gnome/Mutter/DisplayConfig", &mutter}});

    QDBusConnection portvue = connect(QStringLiteral("portvue"));
    ASSERT_TRUE(wakeScreenOverDBus(portvue));
    ASSERT_TRUE(pumpUntil([&] {
        return freedesktop.calls.size() + gnome.calls.size() + mate.calls.size() + cinnamon.calls.size() +
                   mutter.calls.size() ==
               screenWakeCalls().size();
    }));

    auto members = [](const RecordingService& s) {
        QStringList out;
        for (const QDBusMessage& m : s.calls) out << m.interface() + QLatin1Char('.') + m.member();
        return out;
    };
    EXPECT_EQ(members(freedesktop), QStringList{"org.freedesktop.ScreenSaver.SimulateUserActivity"});
    EXPECT_EQ(members(gnome),
              (QStringList{"org.gnome.ScreenSaver.SetActive", "org.gnome.ScreenSaver.SimulateUserActivity"}));
    EXPECT_EQ(gnome.calls[0].arguments(), QVariantList{false});  // the shield goes down, never up
    EXPECT_EQ(members(mate), QStringList{"org.mate.ScreenSaver.SimulateUserActivity"});
    EXPECT_EQ(members(cinnamon), QStringList{"org.cinnamon.ScreenSaver.SimulateUserActivity"});
    // The power-save mode is set through the standard Properties interface, whose three arguments
    // are interface, property and value.
    ASSERT_EQ(members(mutter), QStringList{"org.freedesktop.DBus.Properties.Set"});
    const QVariantList set = mutter.calls[0].arguments();
    ASSERT_EQ(set.size(), 3);
    EXPECT_EQ(set[0].toString(), QStringLiteral("org.gnome.Mutter.DisplayConfig"));
    EXPECT_EQ(set[1].toString(), QStringLiteral("PowerSaveMode"));
    EXPECT_EQ(qvariant_cast<QDBusVariant>(set[2]).variant().toInt(), 0);  // outputs on
}

TEST_F(PrivateSessionBus, ADesktopWithOnlyTheFreedesktopServiceIsWokenAndNothingWaits) {
    RecordingService freedesktop;
    QDBusConnection desktop = connect(QStringLiteral("desktop"));
    offer(desktop, {"org.freedesktop.ScreenSaver"}, {{"/org/freedesktop/ScreenSaver", &freedesktop}});
    // The whole wake, through the program's own session bus connection.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());
    const QByteArray display = qgetenv("DISPLAY");
    // Without DISPLAY the wake cannot reach an X server, so only the D-Bus part is timed. The old
    // value is restored afterwards.
    qunsetenv("DISPLAY");
    QElapsedTimer t;
    t.start();
    wakeScreen();
    EXPECT_LT(t.elapsed(), 1000);  // sent, not waited for; the absent services never answer here
    if (!display.isEmpty()) qputenv("DISPLAY", display);
    ASSERT_TRUE(pumpUntil([&] { return !freedesktop.calls.isEmpty(); }));
    EXPECT_EQ(freedesktop.calls.first().member(), QStringLiteral("SimulateUserActivity"));
    // None of the others was started on demand.
    QDBusConnectionInterface* iface = desktop.interface();
    // isServiceRegistered asks the bus daemon. False means nobody owns the name, so the wake did
    // not make the bus start that service.
    for (const char* name :
         {"org.gnome.ScreenSaver", "org.mate.ScreenSaver", "org.gnome.Mutter.DisplayConfig"})
        EXPECT_FALSE(iface->isServiceRegistered(QString::fromLatin1(name)).value()) << name;
}

TEST(ScreenWakeX11, ARunningScreenSaverEndsAndASleepingMonitorWakes) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    QProcess server;
    // -displayfd: the server picks a free display number itself and tells it.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("320x240x24")});
    ASSERT_TRUE(server.waitForReadyRead(10000));
    // The server prints its display number as one line, which becomes ":N" here.
    const QByteArray name = ":" + server.readLine().trimmed();
    Display* dpy = XOpenDisplay(name.constData());
    ASSERT_NE(dpy, nullptr);
    int eventBase = 0, errorBase = 0;
    // The screen-saver extension is needed to read the saver's state at all.
    ASSERT_TRUE(XScreenSaverQueryExtension(dpy, &eventBase, &errorBase));
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    auto saverState = [&] {
        // XSync makes the server finish this connection's requests before the state is queried.
        XSync(dpy, False);
        XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info);
        return info->state;
    };
    // A timeout and interval of 600 s keep the server from switching the saver by itself during
    // the test.
    XSetScreenSaver(dpy, 600, 600, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(dpy, ScreenSaverActive);
    EXPECT_EQ(saverState(), ScreenSaverOn);
    // Where the server drives a monitor, it has switched that off too.
    const bool dpms = DPMSQueryExtension(dpy, &eventBase, &errorBase) && DPMSCapable(dpy);
    if (dpms) {
        DPMSEnable(dpy);
        DPMSForceLevel(dpy, DPMSModeOff);
    }

    EXPECT_TRUE(wakeX11DisplayNow(name));
    EXPECT_EQ(saverState(), ScreenSaverOff);
    if (dpms) {
        CARD16 level = 0;
        BOOL enabled = False;
        // DPMSInfo fills in the current power level and whether DPMS is enabled.
        DPMSInfo(dpy, &level, &enabled);
        EXPECT_EQ(level, DPMSModeOn);
        EXPECT_TRUE(enabled);  // woken, not switched off for good
    }

    EXPECT_FALSE(wakeX11DisplayNow(":4711"));  // no such display: nothing happens, no hang
    // Frees the structure from XScreenSaverAllocInfo before the display closes.
    XFree(info);
    XCloseDisplay(dpy);
    server.kill();
    server.waitForFinished(2000);
}

}  // namespace
}  // namespace portvue
