// The program's door-call alerts as a user meets them: a ring that nobody answers becomes a missed
// call with a badge and a tooltip in the tray and a desktop notification whose "Show" opens the call
// history at that call, which clears the count; "Do not disturb" from the tray menu; the chime heard
// through a private PulseAudio server until the door opener is pressed in the door window.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include "SimCamera.h"
#include "app/CallAlerts.h"
#include "app/TaskbarStart.h"
#include "appmsg/AppPayloads.h"
#include "callhistory/CallHistory.h"
#include "calls/CanberraPlayer.h"
#include "calls/Chime.h"
#include "callswindow/CallsForm.h"
#include "config/cfgUnit.h"
#include "doorwindow/HauptProgramm.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "support/CallEventRecorder.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

using K = CallEventKind;

// A sound player that only logs: "play" with the chime's file or, when the file is empty, its
// theme id, and "stop", so a test can read what was heard in order.
class NotingPlayer : public SoundPlayer {
  public:
    explicit NotingPlayer(QStringList* log) : m_log(log) {}
    void play(const ChimeSound& s) override { *m_log << "play " + (s.file.isEmpty() ? s.themeId : s.file); }
    void stop() override { *m_log << "stop"; }

  private:
    QStringList* m_log;
};

// The number defaults to "12", the workstation ID SetUp writes, so the telegram is a call to this
// workstation; any other number is a call to another one.
std::unique_ptr<telefonObjekt> tel(TTelefonStatus s, const QString& address, const QString& number = "12") {
    auto t = std::make_unique<telefonObjekt>();
    t->setStatus(s);
    t->setAdresse(address);
    t->setNummer(number);
    return t;
}

class CallAlertsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // English texts, so the tray entries, the tooltips and the notification can be compared
        // word for word.
        setCurrentLanguage(lang_en);
        config = std::make_unique<TVideoConfig>();
        // The configuration is also made the program-wide one; TearDown clears it again before the
        // object is freed.
        setVideoConfig(config.get());
        config->schreibeID("12");
        config->schreibeFensterKoordinaten(TWindowSettings{100, 50, 405, 640});
        sim::CameraBehaviour b;
        b.fps = 25;
        camera = std::make_unique<sim::SimCamera>("Cam", "127.0.0.3", test::freeTcpPort("127.0.0.3"), b,
                                                  [](const QString&) {});
        ASSERT_TRUE(camera->start());
        auto r = std::make_unique<TSingleConfig>();
        r->typ = AxisCam;
        r->Name = "EntranceCam";
        r->commonName = "Entrance";
        r->Ip = "127.0.0.3";
        r->Port = QString::number(camera->port());
        r->telefonIP = "127.0.0.2";
        r->camAusgang = true;  // the camera's output opens the door
        r->camAusgangSchrift = "Open";
        r->tuerDauer = 5;
        config->addConfig(std::move(r));
    }
    void TearDown() override {
        // The program is ended its own way first, then freed before the camera, so no stream is
        // still open while the camera goes away.
        if (main) main->Beenden1Click();
        main.reset();
        camera.reset();
        setVideoConfig(nullptr);
    }
    Tcopyright& start(CallAlerts::Parts alertParts) {
        AppParts parts = defaultAppParts();
        // No listener and no gateway: telegrams reach the main window only through post(), so each
        // test sets exactly what arrives.
        parts.listener = nullptr;
        parts.gatewayLink.clear();
        // The tray is reported available, so the tray icon and its menu are built and can be
        // checked.
        parts.trayAvailable = [] { return true; };
        // The CallAlerts built by the main window gets this test's parts: the player, the bus and
        // the screen-lock check.
        parts.callAlerts = [alertParts](Tcopyright& w) {
            return std::make_unique<CallAlerts>(w.config(), alertParts);
        };
        main = std::make_unique<Tcopyright>(*config, std::move(parts));
        main->FormCreate();
        return *main;
    }
    void post(std::unique_ptr<telefonObjekt> t) {
        postAppMessage(QPointer<QObject>(main.get()), AppMessage::WMTELUPDATEEVENT, std::move(t));
        // Runs the main window's dispatch before returning, so the effects of the telegram are in
        // place when the next line checks them.
        QCoreApplication::processEvents();
    }
    TVideobild* door() const { return main->doorWindow(); }
    // Finds a tray menu entry by its object name, or null when the menu has none.
    QAction* trayItem(const QString& name) const {
        for (QAction* a : main->trayMenu()->actions())
            if (a->objectName() == name) return a;
        return nullptr;
    }

    std::unique_ptr<TVideoConfig> config;
    std::unique_ptr<sim::SimCamera> camera;
    std::unique_ptr<Tcopyright> main;
    test::CallEventRecorder events;
};

TEST_F(CallAlertsFixture, AnUnansweredRingBecomesAMissedCallThatShowLeadsTo) {
    test::PrivateSessionBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection desktop = bus.connect("desktop");
    test::NotificationServerStandIn server;
    ASSERT_TRUE(server.offer(desktop));
    QStringList sound;
    CallAlerts::Parts p;
    p.player = [&] { return std::make_unique<NotingPlayer>(&sound); };
    p.bus = bus.connect("portvue");
    p.screenLocked = [] { return false; };
    Tcopyright& w = start(p);
    CallAlerts& alerts = *w.callAlerts();
    // The tray menu offers the history and "Do not disturb".
    ASSERT_NE(trayItem("Calls1"), nullptr);
    EXPECT_EQ(trayItem("Calls1")->text(), "Calls…");
    ASSERT_NE(trayItem("DoNotDisturbItem"), nullptr);
    EXPECT_EQ(trayItem("DoNotDisturbItem")->text(), "Do not disturb");

    post(tel(Verbindung, "127.0.0.2"));
    ASSERT_TRUE(events.waitFor(K::FirstPicture));
    EXPECT_EQ(sound, QStringList{"play phone-incoming-call"});
    // Closing the door window counts as answering, so the idle that follows ends the call without
    // a missed call, and the chime stops.
    door()->close();  // the user closes it: answered
    post(tel(Idle, "127.0.0.2"));
    ASSERT_TRUE(events.waitFor(K::Ended));
    EXPECT_EQ(alerts.missedCalls(), 0);
    EXPECT_EQ(sound.last(), "stop");

    events.events.clear();
    // This time the window is left open until idle, so the call counts as missed, the tray count
    // becomes 1 and one notification is shown.
    post(tel(Verbindung, "127.0.0.2"));  // nobody at the desk this time
    ASSERT_TRUE(events.waitFor(K::FirstPicture));
    post(tel(Idle, "127.0.0.2"));
    ASSERT_TRUE(events.waitFor(K::Ended));
    ASSERT_TRUE(events.waitUntil([&] { return alerts.missedCalls() == 1; }));
    EXPECT_EQ(w.trayStatus().missedCalls, 1);
    EXPECT_TRUE(w.trayIcon()->toolTip().contains("1 missed call")) << w.trayIcon()->toolTip().toStdString();

    ASSERT_TRUE(events.waitUntil([&] { return server.shown.size() == 1; }));
    const auto& note = server.shown.first();
    EXPECT_EQ(note.summary, "Missed call");
    EXPECT_TRUE(note.body.startsWith("Entrance rang at ")) << note.body.toStdString();
    EXPECT_TRUE(note.actions.contains("Show"));
    // The notification carries the call's first picture, which is why this call waited for
    // FirstPicture before going idle.
    EXPECT_FALSE(note.image.isNull()) << "the first picture";

    // A second missed call: the count says so.
    events.events.clear();
    post(tel(Verbindung, "127.0.0.2"));
    ASSERT_TRUE(events.waitFor(K::Ring));
    post(tel(Idle, "127.0.0.2"));
    ASSERT_TRUE(events.waitUntil([&] { return alerts.missedCalls() == 2; }));
    EXPECT_TRUE(w.trayIcon()->toolTip().contains("2 missed calls"));

    // "Show" on the first notification: the history opens at that call, and the count is cleared.
    server.invoke(note.id, "default");
    ASSERT_TRUE(events.waitUntil([&] { return alerts.callsForm() && alerts.callsForm()->isVisible(); }));
    TCallsForm& calls = *alerts.callsForm();
    const QList<CallRecord> all = alerts.history().calls();
    ASSERT_EQ(all.size(), 3);
    // Three calls are in the history, and the first missed call sits between the answered one and
    // the second missed one whichever way the list is ordered, so index 1 is the call that
    // notification named.
    EXPECT_EQ(calls.selectedCall(), all[1].id) << "the first missed call, not the newest";
    EXPECT_EQ(calls.list->topLevelItemCount(), 3);
    EXPECT_EQ(alerts.missedCalls(), 0);
    EXPECT_FALSE(w.trayIcon()->toolTip().contains("missed"));
}

TEST_F(CallAlertsFixture, DoNotDisturbFromTheTrayMenuSilencesRingsAndTheyCountAsMissed) {
    // The clock is fixed at a late evening hour, so the "until tomorrow" action must end at seven
    // the next morning, as the check below expects.
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 7), QTime(21, 30)));
    QStringList sound;
    CallAlerts::Parts p;
    p.player = [&] { return std::make_unique<NotingPlayer>(&sound); };
    // An empty connection name gives no bus at all, so no notification can be sent.
    p.bus = QDBusConnection(QString());  // no notification server: the tray says it
    p.screenLocked = [] { return false; };
    Tcopyright& w = start(p);
    CallAlerts& alerts = *w.callAlerts();
    // Switching "Do not disturb" on from the tray checks the action and shows the end time in the
    // tooltip.
    alerts.dndTomorrowAction()->trigger();
    EXPECT_TRUE(alerts.dndTomorrowAction()->isChecked());
    EXPECT_EQ(alerts.settings().doNotDisturb().until, QDateTime(QDate(2024, 3, 8), QTime(7, 0)));
    EXPECT_TRUE(w.trayIcon()->toolTip().contains("Do not disturb until"))
        << w.trayIcon()->toolTip().toStdString();
    sound.clear();

    post(tel(Verbindung, "127.0.0.2"));
    ASSERT_TRUE(events.waitFor(K::Ring));
    EXPECT_TRUE(door()->isVisible()) << "the door window pops up as configured";
    // Another workstation takes the call, and still it counts as missed here because
    // do-not-disturb means nobody is at this desk.
    post(tel(Verbindung, "127.0.0.2", "13"));  // taken at another workstation
    post(tel(Idle, "127.0.0.2"));
    ASSERT_TRUE(events.waitFor(K::Ended));
    // No play was logged at all while do-not-disturb was on, not even one later stopped.
    EXPECT_TRUE(sound.isEmpty()) << sound.join(",").toStdString();
    ASSERT_TRUE(events.waitUntil([&] { return alerts.missedCalls() == 1; })) << "away, so missed";
    EXPECT_TRUE(w.trayIcon()->toolTip().contains("1 missed call"));

    // Switched off again: heard again.
    alerts.dndOffAction()->trigger();
    EXPECT_FALSE(w.trayIcon()->toolTip().contains("Do not disturb"));
    post(tel(Verbindung, "127.0.0.2"));
    ASSERT_TRUE(events.waitUntil([&] { return !sound.isEmpty(); }));
    // Switched on while it rings: silent at once.
    alerts.dndForeverAction()->trigger();
    EXPECT_EQ(sound.last(), "stop");
    EXPECT_EQ(alerts.settings().doNotDisturb(), DoNotDisturb::untilSwitchedOff());
}

TEST_F(CallAlertsFixture, TheChimeIsHeardUntilTheDoorOpenerIsPressed) {
    // A private PulseAudio server, so the real player's chime can be recorded without using the
    // machine's own sound output.
    test::PrivateSoundServer server;
    if (!server.ok()) GTEST_SKIP() << "no PulseAudio server could be started";
    test::SinkRecorder speaker(server);
    CallAlerts::Parts p;
    // The real player this time, so what is checked is sound actually produced, not a log entry.
    p.player = [] { return std::make_unique<CanberraPlayer>(); };
    p.bus = QDBusConnection(QString());
    p.screenLocked = [] { return false; };
    start(p);
    // Samples recorded before the ring, so only sound that comes after the call counts as the
    // ring.
    const qint64 before = speaker.samples();
    post(tel(Verbindung, "127.0.0.2"));
    ASSERT_TRUE(door()->isVisible());
    ASSERT_TRUE(speaker.waitForSound(before, 10000)) << "the ring is heard";
    ASSERT_TRUE(door()->tuerOeffner->isVisible());
    // The door opener must stop the chime but leave the call and its window open.
    door()->tuerOeffner->click();
    EXPECT_TRUE(speaker.waitForSilence(1500, 10000)) << "quiet after the opener, and it stays quiet";
    EXPECT_TRUE(door()->isVisible()) << "the call goes on";
}

}  // namespace
}  // namespace portvue
