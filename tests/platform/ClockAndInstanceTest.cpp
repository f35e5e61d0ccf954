#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/Clock.h"
#include "platform/SingleInstance.h"

using namespace portvue;

TEST(Clock, FakeClockDrivesTicksAndNowAndElapsedSurvivesTheWrap) {
    const QDateTime start(QDate(2024, 12, 31), QTime(23, 59, 59));
    FakeClock fake(0xFFFFFF00u, start);
    const uint32_t t0 = Clock::ticks();
    EXPECT_EQ(t0, 0xFFFFFF00u);
    fake.advance(0x200);  // crosses 2^32
    EXPECT_EQ(Clock::ticks(), 0x100u);
    EXPECT_EQ(Clock::ticksSince(t0), 0x200u);
    EXPECT_EQ(Clock::now(), start.addMSecs(0x200));
    EXPECT_EQ(Clock::now().date(), QDate(2024, 12, 31));
    fake.advance(1000);
    EXPECT_EQ(Clock::now().date(), QDate(2025, 1, 1));
}

TEST(Clock, RealClockReturnsWhenFakeIsGone) {
    { FakeClock fake(5); }
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_GE(Clock::now(), before);
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstReleases) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/portvue.lock";
    SingleInstance first(path), second(path);
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_FALSE(second.tryAcquire());
    first.release();
    EXPECT_TRUE(second.tryAcquire());
}
