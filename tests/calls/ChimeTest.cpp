// The chime: which calls are heard and with which sound, what stops it, repeats and their limit, "Do
// not disturb" — first against a player that only notes what it is asked, then through libcanberra
// and a PulseAudio server of the test's own whose null sink the test records: the ring is heard, and
// stops after the door opener; without a sound server nothing plays and nothing waits.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "calls/CallSettings.h"
#include "calls/CanberraPlayer.h"
#include "calls/Chime.h"
#include "platform/Clock.h"
#include "support/CallEventRecorder.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

using K = CallEventKind;

// This SoundPlayer only records requests. play logs the file, or the theme id when there is none,
// and stop logs "stop". playToEnd stands in for the sound finishing by emitting finished, which is
// what makes the chime play again.
class NotingPlayer : public SoundPlayer {
  public:
    void play(const ChimeSound& s) override {
        log << (s.file.isEmpty() ? s.themeId : s.file);
        last = s;
        playing = true;
    }
    void stop() override {
        log << "stop";
        playing = false;
    }
    void playToEnd() {
        playing = false;
        emit finished();
    }
    QStringList log;
    ChimeSound last;
    bool playing = false;
};

// record is the station name the chime looks up for a station's own sound.
CallInfo call(const QString& key, const QString& record = "EntranceCam", bool videoOnly = false) {
    CallInfo i;
    i.key = key;
    i.record = record;
    i.videoOnly = videoOnly;
    return i;
}

// Members are built in declaration order, so chime is built after the hub, settings and player it
// is handed. clock.advance moves the time seen through Clock::now.
class ChimeRules : public ::testing::Test {
  protected:
    // flush delivers queued hub events. Nothing is played before it.
    void deliver() { hub.flush(); }
    FakeClock clock;
    CallEvents hub;
    CallSettings settings;
    NotingPlayer player;
    TChime chime{hub, settings, player};
};

TEST_F(ChimeRules, ARingPlaysTheThemesIncomingCallSoundAndRepeatsWhileItRings) {
    hub.ring(call("A"));
    deliver();
    EXPECT_EQ(player.log, QStringList{"phone-incoming-call"});
    EXPECT_EQ(player.last.volume, CallSettings::kDefaultVolume);
    player.playToEnd();
    player.playToEnd();
    // The first play plus two playToEnd calls make three plays.
    EXPECT_EQ(player.log.size(), 3);
    EXPECT_TRUE(player.playing);
    // A station that never says it is idle is not heard for ever.
    clock.advance(TChime::kMaxRingMs);
    player.playToEnd();
    EXPECT_EQ(player.log.size(), 3);
    EXPECT_EQ(chime.ringingCount(), 0);
}

TEST_F(ChimeRules, WhatStopsTheSound) {
    struct Case {
        const char* name;
        CallEvent event;
        bool stops;
    };
    auto by = [](K kind, const QString& who) {
        CallEvent e = CallEvent::forCall(kind, "A");
        e.by = who;
        return e;
    };
    // Actions on A taken here, an answer elsewhere, or A's end stop the sound. A door opened by
    // "smart home", A's first picture, or an event of B leave it ringing.
    const QList<Case> cases{
        {"door opener here", CallEvent::forCall(K::DoorOpened, "A"), true},
        {"light", CallEvent::forCall(K::LightSwitched, "A"), true},
        {"picture", CallEvent::forCall(K::PictureSaved, "A"), true},
        {"the user turned to the window", CallEvent::forCall(K::Attended, "A"), true},
        {"answered at another workstation", by(K::AnsweredElsewhere, "13"), true},
        {"the call ended", CallEvent::forCall(K::Ended, "A"), true},
        {"the door opened from elsewhere", by(K::DoorOpened, "smart home"), false},
        {"its first picture", CallEvent::forCall(K::FirstPicture, "A"), false},
        {"another station's opener", CallEvent::forCall(K::DoorOpened, "B"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.ring(call("A"));
        // B rings and ends at once, so only A still rings. The case for B then shows that an event
        // of a station no longer ringing does not touch A.
        hub.ring(call("B", "Back"));
        hub.end("B");
        deliver();
        ASSERT_TRUE(player.playing);
        player.log.clear();
        hub.publish(c.event);
        deliver();
        EXPECT_EQ(!player.playing, c.stops) << player.log.join(",").toStdString();
        EXPECT_EQ(player.log.contains("stop"), c.stops);
        // Ending every call leaves the player quiet before the next case.
        hub.endAll();
        deliver();
        EXPECT_FALSE(player.playing);
    }
}

TEST_F(ChimeRules, SilentCases) {
    struct Case {
        const char* name;
        std::function<void()> set;
        bool videoOnly;
    };
    // Before each set runs, the loop resets the chime to on, volume 50 and do not disturb to off,
    // so each case changes just one thing.
    const QList<Case> cases{
        {"a video-only picture", [] {}, true},
        {"chime switched off", [&] { settings.setChime(false); }, false},
        {"volume 0", [&] { settings.setChimeVolume(0); }, false},
        {"do not disturb", [&] { settings.setDoNotDisturb(DoNotDisturb::untilSwitchedOff()); }, false},
        {"do not disturb for an hour, 59 minutes in",
         [&] {
             settings.setDoNotDisturb(DoNotDisturb::forOneHour(Clock::now()));
             // At 59 minutes the call is still inside the hour, so the ring stays silent.
             clock.advance(59 * 60 * 1000);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setChime(true);
        settings.setChimeVolume(50);
        settings.setDoNotDisturb(DoNotDisturb::off());
        c.set();
        hub.ring(call("A", "EntranceCam", c.videoOnly));
        deliver();
        EXPECT_TRUE(player.log.isEmpty()) << player.log.join(",").toStdString();
        hub.endAll();
        deliver();
        player.log.clear();
    }
    // The hour has passed: heard again.
    settings.setDoNotDisturb(DoNotDisturb::forOneHour(Clock::now()));
    // At exactly 60 minutes the hour is over, as in the "one hour, over" settings case.
    clock.advance(60 * 60 * 1000);
    hub.ring(call("A"));
    deliver();
    EXPECT_EQ(player.log.size(), 1);
}

TEST_F(ChimeRules, TheNewestCallIsHeardUntilEachIsAnswered) {
    QTemporaryDir dir;
    const QString back = dir.filePath("back.oga"), common = dir.filePath("common.oga");
    ASSERT_TRUE(test::writeFileBytes(back, "x"));
    ASSERT_TRUE(test::writeFileBytes(common, "x"));
    settings.setStationSound("Back", back);
    settings.setStationSound("Gone", dir.filePath("missing.oga"));
    hub.ring(call("A"));
    hub.ring(call("B", "Back"));
    deliver();
    // B rang last and plays its own file, after A's theme sound.
    EXPECT_EQ(player.log, (QStringList{"phone-incoming-call", back}));
    hub.end("B");
    deliver();
    // When B ends, the chime goes back to A, which still rings with the theme sound.
    EXPECT_EQ(player.log.last(), "phone-incoming-call") << "A still rings";
    hub.publish(CallEvent::forCall(K::Attended, "A"));
    deliver();
    EXPECT_EQ(player.log.last(), "stop");
    // A common sound file; a station whose own file is gone rings with the theme's sound.
    settings.setChimeSound(common);
    // The common file serves stations without a sound of their own, while a station's own file
    // takes precedence.
    EXPECT_EQ(chime.soundFor("EntranceCam").file, common);
    EXPECT_EQ(chime.soundFor("Back").file, back);
    settings.setChimeSound(QString());
    // The file for "Gone" does not exist and no common sound is set, so the theme id is used.
    EXPECT_EQ(chime.soundFor("Gone").themeId, "phone-incoming-call");
    // No repeats when so configured.
    settings.setChimeRepeat(false);
    player.log.clear();
    hub.ring(call("C"));
    deliver();
    player.playToEnd();
    // With repeat off, playToEnd adds no second play.
    EXPECT_EQ(player.log.size(), 1);
}

TEST_F(ChimeRules, SwitchingDoNotDisturbOnSilencesWhatRings) {
    hub.ring(call("A"));
    deliver();
    // silence stops the sound at once, and a finished signal afterwards must not restart it.
    chime.silence();
    EXPECT_FALSE(player.playing);
    player.playToEnd();
    EXPECT_FALSE(player.playing) << "no repeat of a silenced call";
}

// ---- the real sound ----

TEST(ChimeSound, ARingIsHeardAndStopsAfterTheDoorOpener) {
    test::PrivateSoundServer server;
    if (!server.ok()) GTEST_SKIP() << "no PulseAudio server could be started";
    test::SinkRecorder speaker(server);
    CallEvents hub;
    CallSettings settings;
    CanberraPlayer player;
    TChime chime(hub, settings, player);
    ASSERT_TRUE(player.waitUntilOpened(10000));
    ASSERT_TRUE(player.available()) << server.log().toStdString();

    // waitForSound waits for samples beyond this baseline.
    const qint64 before = speaker.samples();
    hub.ring(call("A"));
    ASSERT_TRUE(speaker.waitForSound(before, 10000)) << "the ring is heard";
    // The theme's sound is about a second long: the second round shows it repeats while it rings.
    ASSERT_TRUE(speaker.waitForSilence(100, 10000));
    const qint64 round2 = speaker.samples();
    ASSERT_TRUE(speaker.waitForSound(round2, 10000)) << "it rings again";

    hub.publish(CallEvent::forCall(K::DoorOpened, "A"));
    // The quiet must last 1500 ms, far longer than the 100 ms gap accepted between rounds above,
    // so a repeat would fail it.
    EXPECT_TRUE(speaker.waitForSilence(1500, 10000)) << "quiet after the opener, and it stays quiet";
}

TEST(ChimeSound, WithoutASoundServerNothingPlaysAndNothingWaits) {
    QTemporaryDir nowhere;
    // The socket path lies in an empty temporary directory, so no server answers.
    qputenv("PULSE_SERVER", ("unix:" + nowhere.filePath("none")).toUtf8());
    qputenv("ALSA_CONFIG_PATH", nowhere.filePath("none.conf").toUtf8());  // no sound card either
    QStringList warnings;
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture. It
    // reaches the list through this static instead.
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler old =
        qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
            if (t == QtWarningMsg && sink) *sink << m;
        });
    {
        CallEvents hub;
        CallSettings settings;
        CanberraPlayer player;
        TChime chime(hub, settings, player);
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            hub.ring(call(QString::number(i)));
            hub.flush();
            // Each ring must return within a second, even though the player cannot reach a server.
            EXPECT_LT(t.elapsed(), 1000) << "the ring does not wait for the sound";
        }
        ASSERT_TRUE(player.waitUntilOpened(10000));
        EXPECT_FALSE(player.available());
    }  // the player's thread has worked through the rings when it ends
    qInstallMessageHandler(old);
    sink = nullptr;
    qunsetenv("PULSE_SERVER");
    qunsetenv("ALSA_CONFIG_PATH");
    // The warning is given once, not once per ring.
    EXPECT_EQ(warnings.filter("no sound for door calls").size(), 1) << warnings.join("\n").toStdString();
}

}  // namespace
}  // namespace portvue
