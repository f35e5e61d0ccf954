#pragma once
// Monotonic millisecond ticks (32 bits, wrapping like the tick counter the timing rules were written
// for) and the local wall-clock "now". Both can be replaced by a fake in tests so that ageing,
// hold-off, throttle and pulse rules, and date-dependent folder names, are tested without sleeping.

#include <QDateTime>
#include <atomic>
#include <cstdint>

namespace portvue {

class Clock {
  public:
    // Milliseconds since an arbitrary start, wrapping at 2^32. Compare with ticksSince(), never with <.
    static uint32_t ticks();
    // Elapsed milliseconds from `earlier` to now, correct across the 32-bit wrap.
    static uint32_t ticksSince(uint32_t earlier) { return ticks() - earlier; }
    // Local date and time.
    static QDateTime now();
    // The same instant as now(), as milliseconds since 1970 UTC: no time-zone work, cheap enough to
    // ask for every video frame.
    static qint64 nowMSecsSinceEpoch();
};

// A clock that only moves when told to. Installing it replaces Clock::ticks() and Clock::now()
// process-wide until it is destroyed.
class FakeClock {
  public:
    explicit FakeClock(uint32_t startTicks = 1000,
                       QDateTime startNow = QDateTime(QDate(2024, 3, 7), QTime(12, 0, 0)));
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advance(uint32_t ms);  // moves both ticks and wall-clock time
    void setTicks(uint32_t ticks);
    void setNow(const QDateTime& now);

    uint32_t ticks() const { return m_ticks.load(); }
    QDateTime now() const;
    qint64 nowMSecsSinceEpoch() const { return m_nowMs.load(); }

    // How often the program asked Clock for the time while this clock was installed. A test that moved
    // the clock waits for this to go up to know that a timer-driven step has looked at the new time.
    quint64 reads() const { return m_reads.load(); }

  private:
    friend class Clock;
    std::atomic<uint32_t> m_ticks;
    std::atomic<qint64> m_nowMs;
    std::atomic<quint64> m_reads{0};
};

}  // namespace portvue
