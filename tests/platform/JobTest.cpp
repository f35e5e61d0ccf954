// The job contract: work runs on a thread of its own; its progress and its end arrive on the owner's
// thread; cancel never waits for the work and ends a blocking call through the work's interrupt; a
// job never outlives its owner.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/Job.h"

namespace portvue {
namespace {

// A blocking call of the work: wait() returns once open() was called (or after a generous deadline,
// so a fault shows as a failed expectation rather than a hung test).
class Gate {
  public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    bool wait() {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

TEST(Job, ProgressAndTheEndArriveOnTheOwnersThreadInOrder) {
    struct Shared {
        int result = 0;
        QThread* workThread = nullptr;
    };
    auto shared = std::make_shared<Shared>();
    std::vector<int> steps;
    std::vector<QThread*> stepThreads;
    int finishedCount = 0;

    Job job(QStringLiteral("test job"));
    QObject::connect(&job, &Job::finished, [&] {
        ++finishedCount;
        EXPECT_EQ(QThread::currentThread(), job.thread());
    });
    job.start([shared, &steps, &stepThreads](JobContext& ctx) {
        shared->workThread = QThread::currentThread();
        for (int i = 1; i <= 3; ++i)
            ctx.progress([i, &steps, &stepThreads] {
                steps.push_back(i);
                stepThreads.push_back(QThread::currentThread());
            });
        shared->result = 42;
    });
    EXPECT_TRUE(job.running());
    waitForJob(job);

    EXPECT_FALSE(job.running());
    EXPECT_FALSE(job.cancelled());
    EXPECT_TRUE(job.error().isEmpty());
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(shared->result, 42);
    EXPECT_NE(shared->workThread, job.thread());
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    for (QThread* t : stepThreads) EXPECT_EQ(t, job.thread());

    job.start([shared](JobContext&) { shared->result = 0; });  // a job runs once
    EXPECT_FALSE(job.running());
    EXPECT_EQ(shared->result, 42);
}

// Cancelling mid-way, with the work's interrupt given before the cancel, after it (the work reaches
// its blocking call late), or with no interrupt at all (the work asks between its steps).
TEST(Job, CancelMidWayEndsTheWorkWithoutWaitingForIt) {
    enum class Interrupt { Before, AfterCancel, None };
    for (const Interrupt kind : {Interrupt::Before, Interrupt::AfterCancel, Interrupt::None}) {
        SCOPED_TRACE(int(kind));
        auto gate = std::make_shared<Gate>();
        auto released = std::make_shared<Gate>();  // the test lets a work without interrupt go on
        auto reached = std::make_shared<std::atomic<bool>>(false);
        auto endedByInterrupt = std::make_shared<std::atomic<bool>>(false);
        bool lateProgressShown = false;

        Job job(QStringLiteral("cancelled job"));
        job.start([=, &job, &lateProgressShown](JobContext& ctx) {
            if (kind == Interrupt::Before) ctx.onCancel([gate] { gate->open(); });
            // Tell the owner the work is under way; the owner cancels it right then.
            ctx.progress([&job] { job.cancel(); });
            if (kind == Interrupt::AfterCancel) {
                while (!ctx.cancelled()) QThread::yieldCurrentThread();
                ctx.onCancel([gate] { gate->open(); });  // runs at once: the job is cancelled
            }
            if (kind == Interrupt::None) {
                released->wait();
                EXPECT_TRUE(ctx.cancelled());
                return;
            }
            *reached = true;
            *endedByInterrupt = gate->wait();
            ctx.progress([&lateProgressShown] { lateProgressShown = true; });
        });
        if (kind == Interrupt::None) {
            // cancel() returned while the work was still blocked: it did not wait for it.
            while (!job.cancelled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            EXPECT_TRUE(job.running());
            released->open();
        }
        waitForJob(job);

        EXPECT_TRUE(job.cancelled());
        EXPECT_FALSE(job.running());
        if (kind != Interrupt::None) {
            EXPECT_TRUE(reached->load());
            EXPECT_TRUE(endedByInterrupt->load());
        }
        EXPECT_FALSE(lateProgressShown) << "progress of a cancelled job reached the owner";
    }
}

TEST(Job, WhatTheWorkThrowsIsItsError) {
    Job job(QStringLiteral("failing job"));
    job.start([](JobContext&) { throw std::runtime_error("device gone"); });
    waitForJob(job);
    EXPECT_FALSE(job.running());
    EXPECT_EQ(job.error(), QStringLiteral("device gone"));
}

TEST(Job, AnOwnerGoingAwayCancelsItsJobAndWaitsForIt) {
    auto gate = std::make_shared<Gate>();
    auto started = std::make_shared<Gate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        Job job(QStringLiteral("orphaned job"));
        job.start([=](JobContext& ctx) {
            ctx.onCancel([gate] { gate->open(); });
            started->open();
            gate->wait();
            *ended = true;
        });
        ASSERT_TRUE(started->wait());
    }
    // The work used nothing after its owner was gone: it had ended before the destructor returned.
    EXPECT_TRUE(ended->load());
}

}  // namespace
}  // namespace portvue
