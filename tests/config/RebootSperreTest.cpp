/*
 * Tests TRebootSperre as a gate shared by fetch threads and the GUI thread. A false isBlocked
 * admits the caller and counts it, and leaveBlock lets it out. blockVideo closes the gate, then
 * waits for the count to reach zero while still processing GUI events. unblockVideo reopens the
 * gate.
 */
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "config/RebootSperre.h"
#include "support/TestSupport.h"

using namespace portvue;

TEST(RebootSperre, BlockVideoWaitsForAccessesInsideWhileTheGuiKeepsRunning) {
    TRebootSperre lock;
    QSemaphore inside, release;
    std::atomic<int> left{0};
    auto fetch = [&] {
        ASSERT_FALSE(lock.isBlocked("fetch"));
        inside.release();
        release.acquire();  // finishing needs the GUI thread (see the timer below)
        ++left;
        lock.leaveBlock("fetch");
    };
    std::unique_ptr<QThread> a(QThread::create(fetch)), b(QThread::create(fetch));
    a->start();
    b->start();
    inside.acquire(2);
    EXPECT_EQ(lock.count(), 2);

    // Only the GUI event loop lets the fetches finish: blockVideo must keep processing events.
    bool lateFetchRefused = false;
    // This timer runs inside blockVideo's wait. The gate is already closed by then, so the late
    // caller is refused, and only after that are both fetches released.
    QTimer::singleShot(0, [&] {
        lateFetchRefused = lock.isBlocked("late fetch");
        release.release(2);
    });
    lock.blockVideo();
    EXPECT_EQ(left.load(), 2);
    EXPECT_EQ(lock.count(), 0);
    EXPECT_TRUE(lateFetchRefused);
    EXPECT_TRUE(lock.bblocked());
    a->wait();
    b->wait();

    lock.unblockVideo();
    EXPECT_FALSE(lock.isBlocked("after"));
    lock.leaveBlock("after");
    EXPECT_EQ(lock.count(), 0);
}

TEST(RebootSperre, BlockVideoWithNobodyInsideReturnsAtOnceAndExtraLeavesDoNotUnderflow) {
    TRebootSperre lock;
    EXPECT_TRUE(lock.started());
    // A leave with no matching entry keeps the count at 0 instead of going negative.
    lock.leaveBlock("stray");
    EXPECT_EQ(lock.count(), 0);
    // With nobody inside, blockVideo returns at once. The gate stays closed, and refused callers
    // are not counted.
    lock.blockVideo();
    EXPECT_TRUE(lock.isBlocked("x"));
    EXPECT_EQ(lock.count(), 0);
}
