/*
 * Checks how the listener ages its door-station and server tables. A FakeClock sets the tick and
 * entries are stamped; the clock is then advanced, ageTables is called directly and the messages
 * that MessageCollector gathered are inspected. The cases cover the 60000 ms boundary, tick
 * wraparound, stamps in the future, removal of input monitors together with their camera for some
 * server types, one message per expired entry, and monitors being destroyed while the table lock
 * kritischerAbschnitt is free. These tests change servers and axisThreads only while holding that
 * lock.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "ListenerTestSupport.h"
#include "discovery/Telegrams.h"
#include "platform/Clock.h"

using namespace portvue;
using namespace portvue::test;

namespace {

// A server entry whose stamp, type and address are fixed at construction, so a test sets its age
// directly instead of going through a telegram.
class FakeServer : public LiveServerEntry {
  public:
    FakeServer(uint32_t stamp, TVideoServerType typ, QString address)
        : m_stamp(stamp), m_typ(typ), m_address(std::move(address)) {}
    uint32_t timing() const override { return m_stamp; }
    TVideoServerType serverTyp() const override { return m_typ; }
    QString adresse() const override { return m_address; }

  private:
    uint32_t m_stamp;
    TVideoServerType m_typ;
    QString m_address;
};

// Reports through two flags owned by the test, set by the destructor and by requestStop. Both
// pointers must outlive the monitor.
class FakeMonitor : public LiveMonitor {
  public:
    explicit FakeMonitor(bool* destroyed, bool* stopRequested)
        : m_destroyed(destroyed), m_stop(stopRequested) {}
    ~FakeMonitor() override { *m_destroyed = true; }
    void requestStop() override { *m_stop = true; }

  private:
    bool* m_destroyed;
    bool* m_stop;
};

struct AgeCase {
    const char* name;
    uint32_t start;    // tick at which the entry is stamped
    uint32_t advance;  // ms until ageing runs
    // Whether the entry is expected to be gone, with exactly one message posted, after ageing.
    bool removed;
};
// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const AgeCase& c, std::ostream* os) {
    *os << c.name;
}

class Ageing : public ::testing::TestWithParam<AgeCase> {};

// A door-station telegram creates the entry at tick start. Its own message is discarded with take,
// so only messages from ageing are counted. A removal posts one WMTELUPDATEEVENT without a
// payload.
TEST_P(Ageing, DoorStationEntries) {
    const auto& c = GetParam();
    FakeClock clock(c.start);
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    listener.UDPEmpfaengerReadTel(telegram::buildDoorStationTelegram(0x20, 0x01, "1"), "10.0.0.1");
    window.take();
    clock.advance(c.advance);
    listener.ageTables();
    const auto got = window.take();
    EXPECT_EQ(listener.telefonCopies().isEmpty(), c.removed);
    ASSERT_EQ(got.size(), c.removed ? 1 : 0);
    if (c.removed) {
        EXPECT_EQ(got[0].code, WMTELUPDATEEVENT);
        EXPECT_FALSE(got[0].hasPayload);
    }
}

// The server entry goes straight into servers under the lock, stamped with the case's start tick.
// Its removal posts one WMUPDATEEVENT without a payload.
TEST_P(Ageing, ServerEntries) {
    const auto& c = GetParam();
    FakeClock clock(c.start);
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    {
        std::lock_guard lock(listener.kritischerAbschnitt);
        listener.servers.add("10.0.0.2:80", std::make_unique<FakeServer>(c.start, MobotixCam, "10.0.0.2"));
    }
    clock.advance(c.advance);
    listener.ageTables();
    const auto got = window.take();
    {
        std::lock_guard lock(listener.kritischerAbschnitt);
        EXPECT_EQ(listener.servers.count(), c.removed ? 0 : 1);
    }
    ASSERT_EQ(got.size(), c.removed ? 1 : 0);
    if (c.removed) {
        EXPECT_EQ(got[0].code, WMUPDATEEVENT);
        EXPECT_FALSE(got[0].hasPayload);
    }
}

// An entry aged exactly 60000 ms stays and one aged 60001 ms goes, so expiry requires an age
// strictly above 60000. For the wrap cases, advancing 0xFFFFFF00 by 0x200 moves the tick to 0x100,
// which is an age of 512 ms in 32-bit arithmetic, so the entry is kept.
INSTANTIATE_TEST_SUITE_P(Limits, Ageing,
                         ::testing::Values(AgeCase{"fresh", 1000, 0, false},
                                           AgeCase{"exactly_60000_stays", 1000, 60000, false},
                                           AgeCase{"60001_removed", 1000, 60001, true},
                                           AgeCase{"across_tick_wrap_young", 0xFFFFFF00u, 0x200, false},
                                           AgeCase{"across_tick_wrap_old", 0xFFFFFF00u, 60001, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A stamp one tick ahead of the clock is not treated as fresh; the entry expires and posts a
// message.
TEST(Ageing, StampInTheFutureCountsAsExpired) {
    FakeClock clock(100000);
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    {
        std::lock_guard lock(listener.kritischerAbschnitt);
        listener.servers.add("10.0.0.3:80", std::make_unique<FakeServer>(100001, AxisCam, "10.0.0.3"));
    }
    listener.ageTables();
    EXPECT_EQ(countCode(window.take(), WMUPDATEEVENT), 1);
}

// monitorRemoved says whether expiring a camera of this type also stops and removes the monitor
// filed under the camera's address in axisThreads.
struct MonitorCase {
    const char* name;
    TVideoServerType typ;
    bool monitorRemoved;
};
void PrintTo(const MonitorCase& c, std::ostream* os) {
    *os << c.name;
}

class AgeingMonitors : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(AgeingMonitors, ExpiredCameraTakesItsInputMonitorAlongOnlyForMonitoredTypes) {
    const auto& c = GetParam();
    FakeClock clock(5000);
    MessageCollector window;
    bool destroyed = false, stopRequested = false;
    {
        suchThread listener(&window, directMode(), loopbackOptions());
        {
            std::lock_guard lock(listener.kritischerAbschnitt);
            listener.servers.add("10.0.0.4:80", std::make_unique<FakeServer>(5000, c.typ, "10.0.0.4"));
            listener.axisThreads.add("10.0.0.4", std::make_unique<FakeMonitor>(&destroyed, &stopRequested));
            // A second, still fresh camera keeps its monitor whatever its type.
            listener.servers.add("10.0.0.5:80",
                                 std::make_unique<FakeServer>(5000 + 30000, AxisCam, "10.0.0.5"));
        }
        clock.advance(60001);
        listener.ageTables();
        // This lock is declared after the listener, so it is released before the listener's
        // destructor runs and frees the remaining monitors.
        std::lock_guard lock(listener.kritischerAbschnitt);
        EXPECT_EQ(listener.servers.count(), 1);
        EXPECT_EQ(listener.servers.keyAt(0), "10.0.0.5:80");
        EXPECT_EQ(listener.axisThreads.count(), c.monitorRemoved ? 0 : 1);
        EXPECT_EQ(destroyed, c.monitorRemoved);
        EXPECT_EQ(stopRequested, c.monitorRemoved);
    }
    // The listener's own end stops and frees whatever monitors remain.
    EXPECT_TRUE(destroyed);
    // Only the one expired camera posts a message, whatever its type.
    EXPECT_EQ(countCode(window.take(), WMUPDATEEVENT), 1);
}

// For Axis, duro and Viper cameras the monitor goes with the camera; for Mobotix and HikVision it
// stays until the listener ends.
INSTANTIATE_TEST_SUITE_P(Types, AgeingMonitors,
                         ::testing::Values(MonitorCase{"axis", AxisCam, true},
                                           MonitorCase{"duro", VarnekCam1000duro, true},
                                           MonitorCase{"viper", ViperCam, true},
                                           MonitorCase{"mobotix", MobotixCam, false},
                                           MonitorCase{"hikvision", HikVision, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three stations are first heard at tick 1000. At 31000 the first station sends a higher sequence
// number, so the telegram is not dropped as a repeat and the station is refreshed. At 61001 the
// other two are 60001 ms old and expire, posting two messages in total.
TEST(Ageing, EachExpiredEntryPostsOnce) {
    FakeClock clock(1000);
    MessageCollector window;
    suchThread listener(&window, directMode(), loopbackOptions());
    for (int i = 0; i < 3; ++i)
        listener.UDPEmpfaengerReadTel(telegram::buildDoorStationTelegram(0x20, 0x02, {}),
                                      QStringLiteral("10.0.1.%1").arg(i));
    clock.advance(30000);
    listener.UDPEmpfaengerReadTel(telegram::buildDoorStationTelegram(0x21, 0x02, {}),
                                  "10.0.1.0");  // refreshed
    window.take();
    clock.advance(30001);
    listener.ageTables();
    EXPECT_EQ(countCode(window.take(), WMTELUPDATEEVENT), 2);
    const auto left = listener.telefonCopies();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].adresse(), "10.0.1.0");
}

namespace {
// A monitor whose end is slow (its thread is still finishing a read): while it is being freed, the
// table lock must be free for the GUI thread and the listener's other work.
class SlowMonitor : public LiveMonitor {
  public:
    explicit SlowMonitor(std::mutex& tableLock, bool& lockFreeWhileFreed)
        : m_lock(tableLock), m_free(lockFreeWhileFreed) {}
    // The lock is probed with try_lock from another thread, because a std::mutex already held by
    // the calling thread must not be tried again from that thread. get() waits for the probe,
    // which reports whether the lock was free.
    ~SlowMonitor() override {
        m_free = std::async(std::launch::async, [this] {
                     if (!m_lock.try_lock()) return false;
                     m_lock.unlock();
                     return true;
                 }).get();
    }
    // Does nothing, so the only thing this monitor lets the test observe is its destruction.
    void requestStop() override {}

  private:
    std::mutex& m_lock;
    bool& m_free;
};
}  // namespace

TEST(Ageing, InputMonitorsAreFreedOutsideTheTableLock) {
    FakeClock clock(5000);
    MessageCollector window;
    bool agedFree = false, shutdownFree = false;
    {
        suchThread listener(&window, directMode(), loopbackOptions());
        {
            std::lock_guard lock(listener.kritischerAbschnitt);
            listener.servers.add("10.0.0.6:80", std::make_unique<FakeServer>(5000, AxisCam, "10.0.0.6"));
            listener.axisThreads.add("10.0.0.6",
                                     std::make_unique<SlowMonitor>(listener.kritischerAbschnitt, agedFree));
            listener.axisThreads.add(
                "10.0.0.7", std::make_unique<SlowMonitor>(listener.kritischerAbschnitt, shutdownFree));
        }
        clock.advance(60001);
        listener.ageTables();  // the camera ages out and takes its monitor along
    }                          // the listener's end frees the other one
    EXPECT_TRUE(agedFree);
    EXPECT_TRUE(shutdownFree);
}
