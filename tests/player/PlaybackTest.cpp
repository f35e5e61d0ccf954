// The speed arithmetic of playback: frames per pass, waits, lateness debt, midnight and clocks that
// went back, first on the pure rhythm and then through the playback thread's own passes over real
// recordings, with a fake clock standing in for time.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "PlayerTestSupport.h"
#include "player/PlaybackRhythm.h"
#include "player/TPlayerThread.h"

using namespace portvue;
using namespace portvue::player;
using namespace portvue::test;

namespace {

TTimeStamp at(int day, int h, int m, int s, int ms = 0) {
    return {((h * 60 + m) * 60 + s) * 1000 + ms, day};
}

TEST(PlaybackRhythm, FramesReadPerPass) {
    const struct {
        TBruch speed;
        int frames;
    } cases[] = {{{1, 8}, 1}, {{1, 4}, 1}, {{1, 2}, 1}, {{1, 1}, 1}, {{2, 1}, 3}, {{4, 1}, 5}, {{8, 1}, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(framesPerPass(c.speed), c.frames) << c.speed.zaehler << "/" << c.speed.nenner;
}

TEST(PlaybackRhythm, RecordedIntervalAcrossMidnightAndBackwards) {
    const struct {
        TTimeStamp prev, cur;
        int64_t ms;
    } cases[] = {
        {at(700, 12, 0, 0), at(700, 12, 0, 0, 200), 200},
        {at(700, 23, 59, 59, 900), at(701, 0, 0, 0, 100), 200},  // midnight
        {at(700, 23, 59, 59, 900), at(702, 0, 0, 0, 100), 86400000 + 200},
        {at(700, 12, 0, 1), at(700, 12, 0, 0), 0},  // the clock went back
        {at(701, 0, 0, 0), at(700, 23, 0, 0), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(recordedInterval(c.prev, c.cur), c.ms);
}

TEST(PlaybackRhythm, WaitsScaleWithSpeedAndLatenessIsPaidBack) {
    // Frames 200 ms apart; each row is one pass: speed, time the pass took, expected wait and debt.
    const struct {
        TBruch speed;
        int64_t elapsed, wait, debt;
    } passes[] = {
        {{1, 1}, 0, 0, 0},                             // the first frame after a start is shown at once
        {{1, 1}, 30, 170, 0},                          // reading and decoding are taken off the wait
        {{1, 1}, 260, 0, 60},                          // 60 ms late
        {{1, 1}, 10, 130, 0},                          // paid back from the next wait
        {{1, 1}, 500, 0, 300},                         // 300 ms late
        {{1, 1}, 0, 0, 100},                           // a whole wait goes to the debt
        {{1, 1}, 0, 100, 0},    {{1, 8}, 0, 1600, 0},  // eightfold slower
        {{1, 8}, 1700, 0, 100}, {{1, 2}, 0, 300, 0},
    };
    TPlaybackRhythm rhythm;
    TTimeStamp t = at(700, 12, 0, 0);
    for (size_t i = 0; i < std::size(passes); ++i) {
        const auto& p = passes[i];
        const TTimeStamp frame = t;
        EXPECT_EQ(rhythm.afterPass(frame, frame, p.elapsed, p.speed), p.wait) << "pass " << i;
        EXPECT_EQ(rhythm.debt(), p.debt) << "pass " << i;
        t.Time += 200;
    }
}

TEST(PlaybackRhythm, FastPassWaitsForTheRecordedTimeItCovered) {
    TPlaybackRhythm rhythm;
    // x 8: a pass covers nine frames, 1800 ms of recording, and lasts 225 ms.
    TTimeStamp first = at(700, 12, 0, 0);
    TTimeStamp last = first;
    last.Time += 8 * 200;
    EXPECT_EQ(rhythm.afterPass(first, last, 0, {8, 1}), 200);  // the first pass covers eight intervals
    first = last;
    first.Time += 200;
    last = first;
    last.Time += 8 * 200;
    EXPECT_EQ(rhythm.afterPass(first, last, 25, {8, 1}), 200);
    // A pause forgets the previous frame: the next pass again starts from its own first frame.
    rhythm.restart();
    EXPECT_EQ(rhythm.afterPass(last, last, 0, {8, 1}), 0);
}

// A gap in the stamps (the clock went forward an hour, a camera stalled) never makes playback sleep
// through it: each step plays as at most five seconds, at every speed in proportion.
TEST(PlaybackRhythm, GapsPlayAsTheLongestStep) {
    const struct {
        TBruch speed;
        TTimeStamp prev, cur;
        int64_t wait;
    } cases[] = {
        {{1, 1}, at(700, 1, 59, 59, 800), at(700, 3, 0, 0, 0), 5000},  // spring forward
        {{1, 8}, at(700, 12, 0, 0), at(700, 12, 30, 0), 40000},
        {{8, 1}, at(700, 12, 0, 0), at(701, 12, 0, 0), 5625},       // nine frames, at most 45 s of them
        {{1, 1}, at(700, 12, 0, 0), at(700, 12, 0, 4, 900), 4900},  // a slow camera plays as recorded
    };
    for (const auto& c : cases) {
        TPlaybackRhythm rhythm;
        rhythm.afterPass(c.prev, c.prev, 0, c.speed);
        EXPECT_EQ(rhythm.afterPass(c.cur, c.cur, 0, c.speed), c.wait)
            << c.speed.zaehler << "/" << c.speed.nenner;
    }
}

// Passes of the playback thread over a real recording; the clock is fake, so a pass takes no time.
class PlayerPasses : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("rec.vvd"); }

    struct Pass {
        int frame;
        int64_t wait;
    };
    // Plays from the start at `speed` until the end; the shown frame and the wait of every pass.
    std::vector<Pass> playAll(TBruch speed) {
        TPlayerThread player(path());
        player.SetMultiplier(speed);
        player.Start();
        std::vector<Pass> out;
        FakeClock clock;
        while (!player.isHalted() && out.size() < 100000) {
            const int64_t wait = player.playPass();
            TPlayerThread::Shown s;
            EXPECT_TRUE(player.takeShown(s));
            out.push_back({s.frame, wait});
            clock.advance(uint32_t(wait));
        }
        return out;
    }
};

TEST_F(PlayerPasses, EightfoldReadsNineFramesPerPassAndKeepsTheRhythm) {
    writeTestRecording(path(), {.frames = 1000, .size = {16, 16}, .stepMs = 200, .distinct = 20});
    const std::vector<Pass> passes = playAll({8, 1});
    ASSERT_EQ(passes.size(), 112u);  // 111 passes of nine frames and one of the last frame
    int64_t total = 0;
    for (size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].frame, std::min(int(i) * 9 + 8, 999)) << "pass " << i;
        total += passes[i].wait;
        if (i > 0 && i + 1 < passes.size()) {
            EXPECT_EQ(passes[i].wait, 225) << "pass " << i;
        }
    }
    // About 25 seconds for 200 seconds of recording.
    EXPECT_NEAR(double(total), 25000.0, 300.0);
}

TEST_F(PlayerPasses, EighthStretchesEveryInterval) {
    writeTestRecording(path(), {.frames = 12, .size = {16, 16}, .stepMs = 200});
    const std::vector<Pass> passes = playAll({1, 8});
    ASSERT_EQ(passes.size(), 12u);
    EXPECT_EQ(passes[0].wait, 0);
    for (size_t i = 1; i + 1 < passes.size(); ++i) {
        EXPECT_EQ(passes[i].frame, int(i));
        EXPECT_EQ(passes[i].wait, 1600);
    }
}

TEST_F(PlayerPasses, MidnightAndBackwardStampsNeverStall) {
    // Twenty frames 200 ms apart across midnight, then one frame stamped 5 s earlier (the clock was
    // set back), then on again.
    writeTestRecording(path(), {.frames = 30,
                                .size = {16, 16},
                                .start = QDateTime(QDate(2024, 3, 7), QTime(23, 59, 58)),
                                .stepBefore = [](int i) { return i == 20 ? -5000 : 200; }});
    const std::vector<Pass> passes = playAll({1, 1});
    ASSERT_EQ(passes.size(), 30u);
    for (size_t i = 1; i + 1 < passes.size(); ++i) {
        const int64_t expected = i == 20 ? 0 : 200;  // a frame stamped earlier follows at once
        EXPECT_EQ(passes[i].wait, expected) << "pass " << i;
    }
}

TEST_F(PlayerPasses, EndOfRecordingPausesAndSignals) {
    writeTestRecording(path(), {.frames = 5, .size = {16, 16}});
    TPlayerThread player(path());
    QSignalSpy ends(&player, &TPlayerThread::endReached);
    player.SetMultiplier({4, 1});
    player.Start();
    FakeClock clock;
    player.playPass();  // frames 0..4: the whole recording
    EXPECT_TRUE(player.isHalted());
    EXPECT_EQ(ends.count(), 1);
    TPlayerThread::Shown s;
    ASSERT_TRUE(player.takeShown(s));
    EXPECT_EQ(s.frame, 4);
    // Started again, playback goes on from the beginning, never past the end.
    player.Start();
    player.playPass();
    ASSERT_TRUE(player.takeShown(s));
    EXPECT_EQ(s.frame, 4);
    player.Stop();
    ASSERT_TRUE(player.takeShown(s));
    EXPECT_EQ(s.frame, 0);
}

TEST_F(PlayerPasses, JumpWhilePlayingStartsTheRhythmAfresh) {
    writeTestRecording(path(), {.frames = 100, .size = {16, 16}});
    TPlayerThread player(path());
    player.Start();
    FakeClock clock;
    player.playPass();
    EXPECT_EQ(player.playPass(), 200);
    ASSERT_TRUE(player.SetFrame(90));
    EXPECT_EQ(player.playPass(), 0) << "no wait for the 18 s that were jumped over";
    TPlayerThread::Shown s;
    ASSERT_TRUE(player.takeShown(s));
    EXPECT_EQ(s.frame, 90);
}

}  // namespace
