// Discovery through the listener: relay lines reach the device handlers and come back as posted
// server objects; the slow step turns every manual camera into configure work of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "appmsg/AppEvent.h"
#include "config/cfgUnit.h"
#include "devices/DiscoveryHandlers.h"
#include "devices/serverObjekt.h"
#include "discovery/Telegrams.h"
#include "discovery/suchThread.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

using namespace portvue;

namespace {
// Keeps the serverObjekt payload of each posted AppEvent. Any AppEvent counts as handled even
// without a payload; other events go to QObject.
class ObjectSink : public QObject {
  public:
    std::vector<std::unique_ptr<serverObjekt>> objects;
    bool event(QEvent* e) override {
        if (AppEvent* ae = AppEvent::from(e)) {
            if (auto o = ae->takePayload<serverObjekt>()) objects.push_back(std::move(o));
            return true;
        }
        return QObject::event(e);
    }
    // Objects arrive as posted events, which are only delivered while the event loop runs. So the
    // loop is pumped in 20 ms slices for up to 10 s until `n` objects are held.
    bool waitFor(size_t n) {
        QDeadlineTimer deadline(10000);
        while (objects.size() < n && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return objects.size() >= n;
    }
};

struct ListenerFixture : ::testing::Test {
    // Member order matters: `config` and `sink` are built before `listener`, which keeps a pointer
    // to `sink`. The relay-settings callback always returns default settings. The config is made
    // global here and unset in the destructor, before the members go away.
    ListenerFixture()
        : config(test::registryFile()), listener(QPointer<QObject>(&sink), [] { return RelaySettings{}; }) {
        setVideoConfig(&config);
        // Installs the device handlers that handleRelayLine and discoveryHooks() below depend on.
        installDeviceDiscovery(listener, QPointer<QObject>(&sink));
    }
    ~ListenerFixture() override { setVideoConfig(nullptr); }
    TVideoConfig config;
    ObjectSink sink;
    suchThread listener;
};
}  // namespace

TEST_F(ListenerFixture, RelayDeviceNamesBecomeServerObjects) {
    struct Case {
        QByteArray kind;
        QString address;
        TVideoServerType type;
        QString port;
    };
    // Each three-letter relay kind maps to a type, and all four end up on port 80.
    const Case cases[] = {
        {"MOB", "10.0.0.5", MobotixCam, "80"},
        {"AXI", "10.0.0.6", AxisCam, "80"},
        {"VAR", "10.0.0.7", VarnekCam1000duro, "80"},
        {"HIK", "10.0.0.8", HikVision, "80"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(listener.handleRelayLine(telegram::buildRelayLine(c.kind, c.address, "cam-hall")));
    // The text reply relayed as "A90": the sender address counts, not the one in the text.
    EXPECT_TRUE(listener.handleRelayLine(
        telegram::buildRelayLine("A90", "10.0.0.9", "IPREPLY,x,y,192.168.1.30:8080,z,w,Garage")));
    // Five objects are expected: the four named devices plus the text reply.
    ASSERT_TRUE(sink.waitFor(5));
    std::map<QString, const serverObjekt*> byAddress;
    // The objects are indexed by address because the order in which they are posted is not fixed.
    for (const auto& o : sink.objects) byAddress[o->FIpAdresse] = o.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        ASSERT_TRUE(byAddress.count(c.address));
        const serverObjekt* o = byAddress[c.address];
        EXPECT_EQ(o->FTyp, c.type);
        EXPECT_EQ(o->FName, "cam-hall");
        EXPECT_EQ(o->FPort, c.port);
        EXPECT_FALSE(o->FWhileConfig);  // the dialog is closed: no picture
    }
    ASSERT_TRUE(byAddress.count("10.0.0.9"));
    EXPECT_EQ(byAddress["10.0.0.9"]->FTyp, VarnekCam);
    EXPECT_EQ(byAddress["10.0.0.9"]->FPort, "8080");
    EXPECT_EQ(byAddress["10.0.0.9"]->FName, "Garage");
}

TEST_F(ListenerFixture, ManualCamerasGetConfigureWorkWithTheirOwnCopy) {
    for (int i = 1; i <= 3; ++i) {
        auto m = std::make_unique<TManualConfig>();
        m->typ = MobotixCam;
        m->name = QStringLiteral("manual%1").arg(i);
        m->ipAddr = QStringLiteral("10.0.1.%1").arg(i);
        m->port = 8000 + i;
        m->commonName = QStringLiteral("Kamera %1").arg(i);
        config.addManual(std::move(m));
    }
    ASSERT_TRUE(listener.discoveryHooks());
    // Clearing the manual list right after starting the work shows that each piece of work took
    // its own copy of its entry. All three objects still arrive with their original address, port
    // and common name.
    listener.discoveryHooks()->startManualConfigureThreads(listener);
    // The entries may change while the work runs; the work has its own copies.
    config.manualList().clear();
    ASSERT_TRUE(sink.waitFor(3));
    std::set<QString> seen;
    for (const auto& o : sink.objects) {
        EXPECT_TRUE(o->FManuell);
        EXPECT_EQ(o->FTyp, MobotixCam);
        // Each manual MobotixCam object gets the default administration password for that type.
        EXPECT_EQ(o->FAdminPass, "kelpfa");
        seen.insert(o->FIpAdresse + ":" + o->FPort + " " + o->FcommonName);
    }
    EXPECT_EQ(seen, (std::set<QString>{"10.0.1.1:8001 Kamera 1", "10.0.1.2:8002 Kamera 2",
                                       "10.0.1.3:8003 Kamera 3"}));
}
