// The main window's storage of posted server objects in the listener's table, and monitor starts.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "config/RebootSperre.h"
#include "config/cfgUnit.h"
#include "devices/ServerUpdate.h"
#include "devices/TAxisThread.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

using namespace portvue;
using test::canned;
using test::CannedAnswer;
using test::CannedResponder;
using test::LoopbackHttpServer;

namespace {
struct UpdateFixture : ::testing::Test {
    UpdateFixture() : config(test::registryFile()), listener(QPointer<QObject>()) { setVideoConfig(&config); }
    ~UpdateFixture() override { setVideoConfig(nullptr); }

    void addRecord(const QString& name, TVideoServerType typ, const QString& ip,
                   const QString& telefonIP = {}) {
        auto r = std::make_unique<TSingleConfig>();
        r->Name = name;
        r->typ = typ;
        r->Ip = ip;
        r->telefonIP = telefonIP;
        r->resString = "?resolution=1x1";
        config.addConfig(std::move(r));
    }
    static std::unique_ptr<serverObjekt> object(const QString& name, const QString& ip, const QString& port,
                                                TVideoServerType typ = AxisCam) {
        auto o = std::make_unique<serverObjekt>();
        o->FName = name;
        o->FIpAdresse = ip;
        o->FPort = port;
        o->FTyp = typ;
        o->resStringForRecord = true;
        return o;
    }
    int monitors() {
        std::lock_guard lock(listener.kritischerAbschnitt);
        return listener.axisThreads.count();
    }

    TVideoConfig config;
    suchThread listener;
    // Answers the monitors' requests and keeps them open.
    LoopbackHttpServer camera{canned([](const QByteArray&) {
        return CannedAnswer{"HTTP/1.0 200 OK\r\n\r\n", true};
    })};
};
}  // namespace

TEST_F(UpdateFixture, StoresReplacesAndStartsMonitorsOnce) {
    const QString port = QString::number(camera.port());
    addRecord("Hof", AxisCam, "127.0.0.1");
    addRecord("Tor", VarnekCam1000duro, "127.0.0.2", "10.0.0.4");  // has a door station: no monitor
    addRecord("Garten", MobotixCam, "127.0.0.3");

    struct Step {
        QString name;
        QString ip;
        bool replaced;
        bool monitor;
        int servers;
        int monitors;
    };
    const Step steps[] = {
        {"Hof", "127.0.0.1", false, true, 1, 1},
        {"Hof", "127.0.0.1", true, false, 1, 1},  // same key: the older object is freed
        {"Tor", "127.0.0.2", false, false, 2, 1},
        {"Garten", "127.0.0.3", false, false, 3, 1},
        {"Fremd", "127.0.0.4", false, false, 4, 1},  // not configured
        // An answer naming a configured camera from another address: the monitor would log in
        // there with the record's credentials.
        {"Hof", "127.0.0.5", false, false, 5, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name.toStdString());
        auto o = object(s.name, s.ip, port);
        const serverObjekt* raw = o.get();
        const ServerUpdateResult r = storeServerObject(listener, std::move(o), QPointer<QObject>(), &config);
        EXPECT_TRUE(r.stored);
        EXPECT_EQ(r.replaced, s.replaced);
        EXPECT_EQ(r.monitorStarted, s.monitor);
        std::lock_guard lock(listener.kritischerAbschnitt);
        EXPECT_EQ(listener.servers.count(), s.servers);
        EXPECT_EQ(listener.servers.value(s.ip + ":" + port), raw);
        EXPECT_EQ(listener.axisThreads.count(), s.monitors);
    }
    {
        std::lock_guard lock(listener.kritischerAbschnitt);
        auto* m = dynamic_cast<TAxisThread*>(listener.axisThreads.value("127.0.0.1"));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type(), AxisCam);
        EXPECT_EQ(m->cameraName(), "Hof");
    }
    // The resolution the object found replaces the record's run-time value.
    EXPECT_TRUE(config.getConfigByName("Hof")->resString.isEmpty());
    // The object's thumbnail was made on the way in (no picture: no thumbnail).
    std::lock_guard lock(listener.kritischerAbschnitt);
    auto* stored = dynamic_cast<serverObjekt*>(listener.servers.value("127.0.0.1:" + port));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->bildVerarbeitet());
}

// Configure threads copy a configured record (copyConfigByName) while the GUI thread stores server
// objects whose resolution goes into that record. Every copy must show one whole value that was
// written. Each value is a text of its own that is freed once the next one replaced it, so a copy
// taken while the record is written without the configuration's lock may read freed text: a crash,
// or a report of the address sanitizer (make test-asan). The thread sanitizer cannot see the
// unlocked write itself: it happens inside Qt's library, which is not instrumented.
TEST_F(UpdateFixture, ResolutionIsWrittenWhileConfigureThreadsCopyTheRecord) {
    addRecord("Hof", MobotixCam, "127.0.0.1");  // a type without an input monitor
    constexpr int kWrites = 5000;
    auto value = [](int i) { return QStringLiteral("?resolution=%1x480").arg(i); };
    std::atomic<bool> done{false};
    std::atomic<int> copies{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> configureThreads;
    for (int i = 0; i < 2; ++i)
        configureThreads.emplace_back([&] {
            while (!done) {
                const std::optional<TSingleConfig> c = config.copyConfigByName("Hof");
                if (!c || !(c->resString == "?resolution=1x1" ||
                            (c->resString.startsWith("?resolution=") && c->resString.endsWith("x480"))))
                    ++wrong;
                ++copies;
            }
        });
    while (copies == 0) std::this_thread::yield();
    for (int i = 0; i < kWrites; ++i) {
        auto o = object("Hof", "127.0.0.1", "80", MobotixCam);
        o->FresString = value(i);
        storeServerObject(listener, std::move(o), QPointer<QObject>(), &config);
    }
    done = true;
    for (std::thread& t : configureThreads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(config.copyConfigByName("Hof")->resString, value(kWrites - 1));
}
