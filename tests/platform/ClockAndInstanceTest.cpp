#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

#include "platform/Clock.h"
#include "platform/SingleInstance.h"

using namespace portvue;

namespace {
// A socket file nobody listens on, as a killed instance leaves it.
bool leaveStaleSocket(const QString& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok && QFileInfo::exists(path);
}
}  // namespace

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

// A second start knocks and the running instance hears it (and comes forward); without a running
// instance, or after it released the lock, nobody answers the knock.
TEST(SingleInstance, SecondStartKnocksAndTheHolderHearsIt) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/portvue.lock";
    SingleInstance first(path), second(path);
    EXPECT_FALSE(second.knock());
    ASSERT_TRUE(first.tryAcquire());
    int knocks = 0;
    ASSERT_TRUE(first.listenForKnocks([&] { ++knocks; }));
    ASSERT_FALSE(second.tryAcquire());
    for (int expected : {1, 2}) {
        ASSERT_TRUE(second.knock());
        QElapsedTimer t;
        t.start();
        while (knocks < expected && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(knocks, expected);
    }
    first.release();
    EXPECT_FALSE(second.knock());
    EXPECT_FALSE(QFileInfo::exists(first.knockPath()));
    // A socket left behind by an instance that was killed is taken over by the next holder.
    ASSERT_TRUE(second.tryAcquire());
    ASSERT_TRUE(leaveStaleSocket(second.knockPath()));
    ASSERT_TRUE(second.listenForKnocks([&] { ++knocks; }));
    EXPECT_TRUE(first.knock());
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
