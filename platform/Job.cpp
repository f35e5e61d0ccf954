#include "platform/Job.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace portvue {

namespace detail {

// What the owner's Job and the work's thread share.
struct JobShared {
    std::atomic<bool> cancelled{false};
    std::mutex interruptLock;  // guards interrupt
    std::function<void()> interrupt;
    QObject* owner = nullptr;  // the Job; it outlives the thread (its destructor joins)
    std::thread thread;
    QString error;  // written by the work's thread before it ends, read after the join
};

}  // namespace detail

JobContext::JobContext(std::shared_ptr<detail::JobShared> shared) : m_shared(std::move(shared)) {}

bool JobContext::cancelled() const {
    return m_shared->cancelled.load();
}

void JobContext::onCancel(std::function<void()> interrupt) {
    std::unique_lock lock(m_shared->interruptLock);
    m_shared->interrupt = std::move(interrupt);
    if (m_shared->cancelled.load() && m_shared->interrupt) {
        const std::function<void()> now = m_shared->interrupt;
        lock.unlock();
        now();
    }
}

void JobContext::progress(std::function<void()> step) {
    if (m_shared->cancelled.load()) return;
    QMetaObject::invokeMethod(
        m_shared->owner,
        [shared = m_shared, step = std::move(step)] {
            if (!shared->cancelled.load()) step();
        },
        Qt::QueuedConnection);
}

Job::Job(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_shared(std::make_shared<detail::JobShared>()) {
    m_shared->owner = this;
}

Job::~Job() {
    if (m_started && m_shared->thread.joinable()) {
        cancel();
        m_shared->thread.join();
    }
}

void Job::start(Work work) {
    if (m_started) return;
    m_started = true;
    // Threads name themselves (15 characters is what the kernel keeps).
    const QByteArray threadName = m_name.toUtf8().left(15);
    m_shared->thread = std::thread([shared = m_shared, work = std::move(work), threadName] {
        pthread_setname_np(pthread_self(), threadName.constData());
        JobContext ctx(shared);
        try {
            work(ctx);
        } catch (const std::exception& e) {
            shared->error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            shared->error = QStringLiteral("unknown error");
        }
        {
            // The interrupt may hold the work's objects; it is not needed any longer.
            std::lock_guard lock(shared->interruptLock);
            shared->interrupt = nullptr;
        }
        QMetaObject::invokeMethod(
            shared->owner, [owner = static_cast<Job*>(shared->owner)] { owner->reap(); },
            Qt::QueuedConnection);
    });
}

bool Job::running() const {
    return m_started && !m_finished;
}

bool Job::cancelled() const {
    return m_shared->cancelled.load();
}

QString Job::error() const {
    return m_finished ? m_shared->error : QString();
}

void Job::cancel() {
    if (m_finished || m_shared->cancelled.exchange(true)) return;
    std::function<void()> interrupt;
    {
        std::lock_guard lock(m_shared->interruptLock);
        interrupt = m_shared->interrupt;
    }
    if (interrupt) interrupt();
}

void Job::reap() {
    if (m_finished) return;
    if (m_shared->thread.joinable()) m_shared->thread.join();
    m_finished = true;
    emit finished();
}

void waitForJob(Job& job) {
    if (!job.running()) return;
    QEventLoop loop;
    QObject::connect(&job, &Job::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Left early: the program is quitting and has ended every event loop. End the job now.
    if (job.running()) {
        job.cancel();
        job.reap();
    }
}

}  // namespace portvue
