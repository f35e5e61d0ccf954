// The discovery handlers: which answers start configure work, with which record, and the hold-off.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "config/RebootSperre.h"
#include "devices/DiscoveryHandlers.h"
#include "devices/MDNSResolver.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

using namespace portvue;

namespace {
struct Started {
    QString ip;
    QString name;
    paket daten;
    bool manual = false;
};

// Discovery with a pool that records the work instead of building objects.
class HandlerFixture : public ::testing::Test {
  protected:
    HandlerFixture() {
        pool = std::make_shared<ConfigurePool>(1, 1000, [this](configureThread& t) {
            std::lock_guard lock(mutex);
            started.push_back({t.ipAddr(), t.name(), t.daten(), t.manual()});
        });
        discovery = std::make_unique<DeviceDiscovery>(
            QPointer<QObject>(), holdOff, [this] { return relay.load(); }, pool);
    }
    std::vector<Started> take() {
        pool->waitIdle();
        std::lock_guard lock(mutex);
        return std::exchange(started, {});
    }
    static QByteArray pcEdit(const char* kind, uint8_t vollst = 0) {
        paket p;
        setField(p.geraet, QByteArray(kind));
        p.vollst = vollst;
        p.ipAddr = {127, 0, 0, 20};
        setField(p.port1, "8080");
        return serializePaket(p);
    }

    FakeClock clock{5000};
    HoldOffTable holdOff;
    std::atomic<bool> relay{false};
    std::mutex mutex;
    std::vector<Started> started;
    std::shared_ptr<ConfigurePool> pool;
    std::unique_ptr<DeviceDiscovery> discovery;
};
}  // namespace

TEST_F(HandlerFixture, PcEditReplyHoldOff) {
    struct Step {
        uint32_t advanceMs;
        int expected;
    };
    // Same reply, same address: at once, 3 s later (held off), 6 s after the first (accepted again).
    for (const Step s : {Step{0, 1}, {3000, 0}, {3000, 1}, {4999, 0}, {1, 1}}) {
        clock.advance(s.advanceMs);
        discovery->UDPEmpfaengerRead(pcEdit("IPCam"), "127.0.0.31");
        EXPECT_EQ(int(take().size()), s.expected) << "after " << clock.ticks();
    }
    // Another address has its own entry.
    discovery->UDPEmpfaengerRead(pcEdit("IPCam"), "127.0.0.32");
    EXPECT_EQ(take().size(), 1u);
}

TEST_F(HandlerFixture, PcEditReplyKinds) {
    struct Case {
        const char* kind;
        uint8_t vollst;
        int size;
        bool starts;
    };
    const Case cases[] = {
        {"IPCam", 0, 62, true},  {"CPCam", 0, 62, true},  {"IPCam", 0, 61, true},  {"IPCam", 1, 62, false},
        {"MOBOT", 0, 62, false}, {"AXIS_", 0, 62, false}, {"IPCam", 0, 60, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size));
        const QString sender = QStringLiteral("127.0.1.%1").arg(++n);
        discovery->UDPEmpfaengerRead(pcEdit(c.kind, c.vollst).left(c.size), sender);
        const auto s = take();
        ASSERT_EQ(s.size(), c.starts ? 1u : 0u);
        if (c.starts) {
            EXPECT_EQ(s[0].ip, sender);
            EXPECT_EQ(dottedAddress(s[0].daten.ipAddr), "127.0.0.20");
        }
    }
}

TEST_F(HandlerFixture, PcEditReplyWhileRebootBlocks) {
    TRebootSperre sperre;
    setRebootSperre(&sperre);
    sperre.blockVideo();
    discovery->UDPEmpfaengerRead(pcEdit("IPCam"), "127.0.0.40");
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(sperre.count(), 0);
    sperre.unblockVideo();
    clock.advance(5000);
    discovery->UDPEmpfaengerRead(pcEdit("IPCam"), "127.0.0.40");
    EXPECT_EQ(take().size(), 1u);
    EXPECT_EQ(sperre.count(), 0);  // left again
    setRebootSperre(nullptr);
}

TEST_F(HandlerFixture, TextReplyUsesSenderAndHasNoHoldOff) {
    const QByteArray reply = "IPREPLY,x,y,192.168.1.30:8080,z,w,Garage";
    discovery->UDPEmpfaengerReadVarnek(reply, "127.0.0.31");
    ASSERT_EQ(take().size(), 1u);
    // The same reply at once again is taken again (work still waiting for the same device would be
    // replaced by it, so each is looked at after the other has run).
    discovery->UDPEmpfaengerReadVarnek(reply, "127.0.0.31");
    discovery->UDPEmpfaengerReadVarnek("IPREPLY,x,y,192.168.1.30,z,w,Garage", "127.0.0.31");
    const auto s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].ip, "127.0.0.31");
    EXPECT_EQ(getType(s[0].daten), VarnekCam);
    EXPECT_EQ(fieldText(s[0].daten.port1), "8080");
    EXPECT_EQ(fieldText(s[0].daten.name), "Garage");
    EXPECT_TRUE(s[0].name.isEmpty());
}

TEST_F(HandlerFixture, RelayDeviceNames) {
    using Handler = void (DeviceDiscovery::*)(const QByteArray&, const QString&);
    struct Case {
        Handler h;
        TVideoServerType type;
    };
    const Case cases[] = {{&DeviceDiscovery::ReadMobotix, MobotixCam},
                          {&DeviceDiscovery::ReadAxis, AxisCam},
                          {&DeviceDiscovery::ReadVarnek, VarnekCam1000duro},
                          {&DeviceDiscovery::ReadHik, HikVision}};
    int n = 0;
    for (const Case& c : cases) {
        const QString sender = QStringLiteral("127.0.2.%1").arg(++n);
        (discovery.get()->*c.h)(QByteArray("a-very-long-camera-name-here\0junk", 33), sender);
        const auto s = take();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(getType(s[0].daten), c.type);
        EXPECT_EQ(s[0].name, "a-very-long-camera-name-here");        // the whole name
        EXPECT_EQ(fieldText(s[0].daten.name), "a-very-long-camer");  // 17 characters
        // 10 s hold-off per address.
        clock.advance(9999);
        (discovery.get()->*c.h)(QByteArray("cam-hall\0", 9), sender);
        EXPECT_TRUE(take().empty());
        clock.advance(1);
        (discovery.get()->*c.h)(QByteArray("cam-hall\0", 9), sender);
        EXPECT_EQ(take().size(), 1u);
    }
}

// A Viper camera the relay server found: name, stream path and width reduction reach the configure
// work, with the same hold-off per address as the other device names.
TEST_F(HandlerFixture, RelayViperLine) {
    const QByteArray payload(
        "front-door-camera-long\0/stream.mjpg\0"
        "12\0",
        39);
    discovery->ReadViper(payload, "127.0.3.1");
    discovery->ReadViper(payload, "127.0.3.1");  // held off
    discovery->ReadViper(QByteArray("\0/x\0"
                                    "1\0",
                                    6),
                         "127.0.3.2");  // no name
    const auto s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].ip, "127.0.3.1");
    EXPECT_EQ(getType(s[0].daten), ViperCam);
    EXPECT_EQ(s[0].name, "front-door-camera-long");
    EXPECT_EQ(fieldText(s[0].daten.name), "front-door-camer");
}

namespace {
QByteArray be16(int v) {
    QByteArray b(2, Qt::Uninitialized);
    b[0] = char(v >> 8);
    b[1] = char(v & 0xFF);
    return b;
}
QByteArray dnsName(const QString& dotted) {
    return DoDomainName(dotted) + QByteArray(1, '\0');
}
QByteArray rr(const QString& owner, int type, const QByteArray& data) {
    return dnsName(owner) + be16(type) + be16(1) + QByteArray("\0\0\0\x78", 4) + be16(int(data.size())) +
           data;
}
QByteArray answer(const QByteArray& records, int count) {
    return be16(0) + be16(0x8400) + be16(0) + be16(count) + be16(0) + be16(0) + records;
}
}  // namespace

TEST_F(HandlerFixture, MulticastAnswers) {
    const QByteArray door =
        answer(rr("_axis-video._tcp.local", 12, dnsName("Doorstation 12._axis-video._tcp.local")) +
                   rr("door12abcdefghijklmn.local", 1, QByteArray("\x7f\x00\x00\x07", 4)),
               2);
    auto parsed = parseDnsMessage(door);
    ASSERT_TRUE(parsed.result);
    discovery->DNSResultRead(nullptr, parsed.result.get());
    discovery->DNSResultRead(nullptr, parsed.result.get());  // held off
    discovery->DNSResultRead(nullptr, nullptr);              // a query
    auto s = take();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].ip, "127.0.0.7");
    EXPECT_EQ(getType(s[0].daten), VarnekCam1000duro);
    EXPECT_EQ(s[0].name, "door12abcdefghijklmn");
    EXPECT_EQ(fieldText(s[0].daten.name), "door12abcdefghij");

    // In relay mode answers are ignored.
    relay = true;
    clock.advance(20000);
    discovery->DNSResultRead(nullptr, parsed.result.get());
    EXPECT_TRUE(take().empty());
}

TEST_F(HandlerFixture, ResolverLoopsItsOwnQueryBackWithoutResult) {
    TMIdDNSResolver resolver(QStringLiteral("224.0.0.251"), 0);
    // As the listener sets it up: no recursion bit, so our own query carries flags 0.
    resolver.FAllowRecursiveQueries = false;
    resolver.setQueryRecords(queryRecordBit(qtPTR));
    int calls = 0;
    const TMQueryResult* seen = reinterpret_cast<const TMQueryResult*>(1);
    resolver.setOnResolveRead([&](TMIdDNSResolver*, const TMQueryResult* r) {
        ++calls;
        seen = r;
    });
    resolver.ReadMulticastAnswer(resolver.CreateQuery(QStringLiteral("_http._tcp.local")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, nullptr);
    resolver.ReadMulticastAnswer(QByteArray(11, '\x01'));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(resolver.lastError(), "Received Packet is too small. Less than 12 bytes 11");
    resolver.setQueryRecords(0);
    EXPECT_FALSE(resolver.Resolve(QStringLiteral("_http._tcp.local")));
    EXPECT_EQ(resolver.lastError(), "Invalid Query Count 0");
}

TEST(ConfigurePoolTest, FloodIsBoundedAndNothingIsLost) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> ran{0};
    std::atomic<int> concurrent{0}, maxConcurrent{0};
    {
        ConfigurePool pool(4, 16, [&](configureThread&) {
            const int now = ++concurrent;
            int prev = maxConcurrent.load();
            while (now > prev && !maxConcurrent.compare_exchange_weak(prev, now)) {
            }
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
            --concurrent;
            ++ran;
        });
        auto work = [](int i) {
            return std::make_unique<configureThread>(
                paket{}, QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256), QPointer<QObject>());
        };
        // Four pieces occupy the four workers ...
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.submit(work(i)));
        while (concurrent.load() < 4) std::this_thread::yield();
        // ... then a flood: sixteen wait, the rest is dropped.
        int accepted = 4;
        for (int i = 4; i < 5000; ++i) {
            accepted += pool.submit(work(i));
        }
        EXPECT_EQ(pool.workerCount(), 4);
        EXPECT_EQ(accepted, 4 + 16);
        EXPECT_EQ(pool.dropped(), uint64_t(5000 - accepted));
        {
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        pool.waitIdle();
        EXPECT_EQ(ran.load(), accepted);
        EXPECT_LE(maxConcurrent.load(), 4);
        // Room again once the work is done.
        EXPECT_TRUE(pool.submit(
            std::make_unique<configureThread>(paket{}, QStringLiteral("10.1.0.1"), QPointer<QObject>())));
        pool.waitIdle();
    }
    EXPECT_EQ(ran.load(), 4 + 16 + 1);
}

namespace {
// Configure work on the fake clock: every piece holds its worker until the clock has moved on by as
// long as its device keeps it busy. The test moves the clock and waits until the pool has settled
// (every piece that can run has started and is waiting for its time).
class TimedWork {
  public:
    // Silent devices keep a worker for one first-contact time and never answer; the others answer
    // within `answerMs`. `done` learns of each piece when it ends (on the worker), with the time it
    // started, which is the time stamp its object carries.
    TimedWork(std::function<bool(const configureThread&)> silent, uint32_t answerMs,
              std::function<void(const configureThread&, uint32_t startTicks)> done)
        : m_silent(std::move(silent)), m_answerMs(answerMs), m_done(std::move(done)) {}

    void operator()(configureThread& w) {
        const bool silent = m_silent(w);
        std::unique_lock lock(m_mutex);
        const uint32_t start = m_now;
        const uint32_t end = start + (silent ? uint32_t(w.firstContactTimeoutMs()) : m_answerMs);
        const auto mine = m_ends.insert(end);
        m_cv.wait(lock, [&] { return m_released || m_now >= end; });
        m_ends.erase(mine);
        w.noteDeviceAnswered(!silent);
        m_done(w, start);
    }
    // Ends every piece at once, now and later.
    void releaseAll() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }
    // Moves the time on and returns once every piece of work due by then has ended and the pool has
    // handed the waiting work to the workers that became free.
    bool advanceTo(uint32_t now, const ConfigurePool& pool, int workers) {
        {
            std::lock_guard lock(m_mutex);
            m_now = now;
        }
        m_cv.notify_all();
        return settle(pool, workers);
    }
    bool settle(const ConfigurePool& pool, int workers) {
        QDeadlineTimer deadline(10000);
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                // Pieces already due may not have woken yet: they count as busy until they are gone.
                const int running = pool.running();
                const bool noneDue = m_ends.empty() || *m_ends.begin() > m_now;
                if (noneDue && int(m_ends.size()) == running && (pool.queued() == 0 || running == workers))
                    return true;
            }
            if (deadline.hasExpired()) return false;
            std::this_thread::yield();
        }
    }

  private:
    std::function<bool(const configureThread&)> m_silent;
    uint32_t m_answerMs;
    std::function<void(const configureThread&, uint32_t)> m_done;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    uint32_t m_now = 0;
    std::multiset<uint32_t> m_ends;  // of the pieces waiting for their time
    bool m_released = false;
};
}  // namespace

// Ten video servers that never answer announce themselves every 8 s (their replies pass the 5 s
// hold-off every second broadcast), each at its own moment, and each ties up a worker while the
// fetch waits for it. An Axis camera found by multicast DNS, which answers in a fifth of a second, is
// configured again every 16 s (the 10 s hold-off passes every second query); its entry in the live
// table carries the time its object was built and ages out after 60 s without a new one. Over ten
// minutes of fake time the camera's entry never ages out.
TEST(ConfigurePoolTest, ReachableCameraNeverAgesOutWhileSilentServersAreConfigured) {
    FakeClock clock(0);
    suchThread listener{QPointer<QObject>()};
    const QString camera = QStringLiteral("127.0.0.50");
    const QString cameraKey = camera + QStringLiteral(":80");
    std::mutex tableMutex;
    uint32_t lastCameraBuild = 0;
    bool cameraBuilt = false;
    TimedWork timed([](const configureThread& w) { return w.ipAddr().startsWith(QLatin1String("10.9.")); },
                    200,
                    [&](const configureThread& w, uint32_t start) {
                        if (w.ipAddr() != camera) return;
                        std::lock_guard lock(tableMutex);
                        lastCameraBuild = start;
                        cameraBuilt = true;
                    });
    constexpr int kWorkers = ConfigurePool::kDefaultWorkers;
    ConfigurePool pool(kWorkers, ConfigurePool::kDefaultQueue, std::ref(timed));
    // Whatever happens, the work ends before the pool waits for it.
    const std::unique_ptr<TimedWork, void (*)(TimedWork*)> release(&timed,
                                                                   [](TimedWork* t) { t->releaseAll(); });
    bool listed = false;
    uint32_t agedOutAt = 0;
    for (uint32_t now = 0; now <= 10 * 60 * 1000 && !agedOutAt; now += 200) {
        clock.setTicks(now);
        ASSERT_TRUE(timed.advanceTo(now, pool, kWorkers)) << "pool did not settle at " << now;
        bool submitted = false;
        for (int i = 1; i <= 10; ++i) {
            if (now % 8000 != uint32_t(i) * 600) continue;
            paket p;
            setField(p.geraet, "IPCam");
            setField(p.name, QByteArray("Server ") + QByteArray::number(i));
            pool.submit(std::make_unique<configureThread>(p, QStringLiteral("10.9.0.%1").arg(i),
                                                          QPointer<QObject>()));
            submitted = true;
        }
        if (now % 16000 == 7600) {
            const paket p = nameRecord(kKindAxis, "Hof", 16);
            pool.submit(
                std::make_unique<configureThread>(QStringLiteral("Hof"), p, camera, QPointer<QObject>()));
            submitted = true;
        }
        if (submitted) {
            ASSERT_TRUE(timed.settle(pool, kWorkers));
        }
        {
            // What the main window does with a posted camera object: it replaces the table entry.
            std::lock_guard lock(tableMutex);
            if (cameraBuilt) {
                auto o = std::make_unique<serverObjekt>();
                o->FIpAdresse = camera;
                o->FPort = QStringLiteral("80");
                o->FTyp = AxisCam;
                o->FMilliseconds = lastCameraBuild;
                std::lock_guard tables(listener.kritischerAbschnitt);
                const int old = listener.servers.indexOf(cameraKey);
                if (old >= 0) listener.servers.removeAt(old);
                listener.servers.add(cameraKey, std::move(o));
                cameraBuilt = false;
                listed = true;
            }
        }
        listener.ageTables();
        std::lock_guard tables(listener.kritischerAbschnitt);
        if (listed && listener.servers.indexOf(cameraKey) < 0) agedOutAt = now;
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(agedOutAt, 0u) << "the camera aged out " << agedOutAt / 1000 << " s into the run";
}

TEST(ResolverSocketTest, TakenPortFallsBackAndAnswersArriveOnTheGuiThread) {
    // Someone holds a port exclusively.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &len);
    const uint16_t taken = ntohs(sa.sin_port);

    TMIdDNSResolver resolver(QStringLiteral("224.0.0.251"), taken);
    ASSERT_TRUE(resolver.isActive()) << resolver.errorString().toStdString();
    EXPECT_NE(resolver.localPort(), taken);
    EXPECT_NE(resolver.localPort(), 0);
    std::vector<QString> addresses;
    QThread* callbackThread = nullptr;
    resolver.setOnResolveRead([&](TMIdDNSResolver*, const TMQueryResult* r) {
        callbackThread = QThread::currentThread();
        if (r)
            if (auto d = classifyDnsAnswer(*r)) addresses.push_back(d->address);
    });
    // A responder's unicast answer to the port we query from.
    const QByteArray answerBytes =
        answer(rr("_axis-video._tcp.local", 12, dnsName("AXIS._axis-video._tcp.local")) +
                   rr("cam.local", 1, QByteArray("\x7f\x00\x00\x05", 4)),
               2);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(resolver.localPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(holder, answerBytes.constData(), size_t(answerBytes.size()), 0,
                       reinterpret_cast<sockaddr*>(&to), sizeof to),
              answerBytes.size());
    QDeadlineTimer deadline(10000);
    while (addresses.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::close(holder);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0], "127.0.0.5");
    EXPECT_EQ(callbackThread, QCoreApplication::instance()->thread());
}

namespace {
// Counts the queued calls that reach an object.
class QueuedCallCounter : public QObject {
  public:
    int calls = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::MetaCall) ++calls;
        return QObject::event(e);
    }
};
}  // namespace

// A burst of answers while the GUI thread is busy becomes one queued call, not one per datagram; a
// repeated answer is handled once, and every different one is still handled.
TEST(ResolverSocketTest, AnswersWaitingForABusyGuiThreadAreHandedOverInOneCall) {
    QueuedCallCounter gui;
    TMIdDNSResolver resolver(QStringLiteral("224.0.0.251"), test::freeUdpPort(), &gui);
    ASSERT_TRUE(resolver.isActive()) << resolver.errorString().toStdString();
    std::vector<QString> addresses;
    resolver.setOnResolveRead([&](TMIdDNSResolver*, const TMQueryResult* r) {
        if (r)
            if (auto d = classifyDnsAnswer(*r)) addresses.push_back(d->address);
    });
    auto answerFrom = [](int host) {
        return answer(rr("_axis-video._tcp.local", 12, dnsName("AXIS._axis-video._tcp.local")) +
                          rr("cam.local", 1, QByteArray("\x7f\x00\x00", 3) + char(host)),
                      2);
    };
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(resolver.localPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // 100 datagrams: the same three answers over and over (the GUI thread runs no events meanwhile).
    for (int i = 0; i < 100; ++i) {
        const QByteArray d = answerFrom(5 + i % 3);
        ASSERT_EQ(
            ::sendto(sender, d.constData(), size_t(d.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            d.size());
    }
    ::close(sender);
    QDeadlineTimer deadline(10000);
    while (resolver.datagramsReceived() < 100 && !deadline.hasExpired()) QThread::msleep(5);
    ASSERT_EQ(resolver.datagramsReceived(), 100u);
    QCoreApplication::sendPostedEvents(&gui);
    EXPECT_EQ(gui.calls, 1);
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, std::vector<QString>({"127.0.0.5", "127.0.0.6", "127.0.0.7"}));
}
