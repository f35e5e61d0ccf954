/*
 * Routes every time query through one process-wide FakeClock pointer. When a fake clock is
 * installed, the Clock methods count the read and return its values; otherwise they read the
 * monotonic clock or Qt's wall clock. A FakeClock installs itself when constructed and, when
 * destroyed, uninstalls only if it is still the current one.
 */
#include "platform/Clock.h"

#include <ctime>

#include "platform/ProcessState.h"

namespace portvue {
namespace {
std::atomic<FakeClock*> g_fake{nullptr};

// A fake clock belongs to the scope that made it; one still installed afterwards is a fault of that
// scope, and the real clock comes back.
[[maybe_unused]] const bool g_resetClock = (registerProcessStateReset([] {
                                                if (!g_fake.exchange(nullptr)) return QString();
                                                return QStringLiteral("a FakeClock is still installed");
                                            }),
                                            true);
}  // namespace

uint32_t Clock::ticks() {
    if (FakeClock* f = g_fake.load()) {
        f->m_reads.fetch_add(1);
        return f->ticks();
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Cutting the 64-bit millisecond count to 32 bits gives the wrap, about every 49.7 days.
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

QDateTime Clock::now() {
    if (FakeClock* f = g_fake.load()) {
        f->m_reads.fetch_add(1);
        return f->now();
    }
    return QDateTime::currentDateTime();
}

qint64 Clock::nowMSecsSinceEpoch() {
    if (FakeClock* f = g_fake.load()) {
        f->m_reads.fetch_add(1);
        return f->nowMSecsSinceEpoch();
    }
    return QDateTime::currentMSecsSinceEpoch();
}

FakeClock::FakeClock(uint32_t startTicks, QDateTime startNow)
    : m_ticks(startTicks), m_nowMs(startNow.toMSecsSinceEpoch()) {
    g_fake.store(this);
}

FakeClock::~FakeClock() {
    FakeClock* self = this;
    // compare_exchange leaves a later FakeClock installed when this one is destroyed after it.
    g_fake.compare_exchange_strong(self, nullptr);
}

void FakeClock::advance(uint32_t ms) {
    m_ticks.fetch_add(ms);
    m_nowMs.fetch_add(ms);
}

void FakeClock::setTicks(uint32_t t) {
    m_ticks.store(t);
}
void FakeClock::setNow(const QDateTime& now) {
    m_nowMs.store(now.toMSecsSinceEpoch());
}
QDateTime FakeClock::now() const {
    return QDateTime::fromMSecsSinceEpoch(m_nowMs.load());
}

}  // namespace portvue
