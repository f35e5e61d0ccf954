// The call events hub: calls open and close by key, the events of a call carry its details and its
// collected outcome, delivery waits for the event loop and keeps the order, and publishing from a
// worker thread still reaches subscribers on the GUI thread.

#include <gtest/gtest.h>

#include <QThread>
#include <thread>

#include "appmsg/CallEvents.h"
#include "config/cfgTypes.h"
#include "platform/Clock.h"
#include "platform/ProcessState.h"
#include "support/CallEventRecorder.h"

namespace portvue {
namespace {

using K = CallEventKind;

CallInfo station(const QString& key, bool videoOnly = false) {
    CallInfo i;
    i.key = key;
    i.station = "Front door";
    i.number = "12";
    i.record = "EntranceCam";
    i.camera = "Entrance";
    i.videoOnly = videoOnly;
    return i;
}

CallEvent by(K kind, const QString& key, const QString& who) {
    CallEvent e = CallEvent::forCall(kind, key);
    e.by = who;
    return e;
}

TEST(CallEvents, ACallCarriesItsDetailsAndItsOutcomeToTheEnd) {
    FakeClock clock;
    CallEvents hub;
    test::CallEventRecorder rec(hub);
    const quint64 id = hub.ring(station("127.0.0.2"));
    EXPECT_NE(id, 0u);
    clock.advance(3000);
    hub.publish(CallEvent::forCall(K::Attended, "127.0.0.2"));
    hub.publish(CallEvent::forCall(K::LightSwitched, "127.0.0.2"));
    hub.publish(CallEvent::forCall(K::DoorOpened, "127.0.0.2"));
    hub.end("127.0.0.2");
    hub.end("127.0.0.2");  // the display ends it again: nothing more
    EXPECT_TRUE(rec.events.isEmpty()) << "nothing is delivered before the event loop runs";
    QCoreApplication::processEvents();
    ASSERT_EQ(rec.kinds(), (QList<K>{K::Ring, K::Attended, K::LightSwitched, K::DoorOpened, K::Ended}));
    for (const CallEvent& e : rec.events) {
        EXPECT_EQ(e.call.id, id);
        EXPECT_EQ(e.call.station, "Front door");
        EXPECT_EQ(e.call.camera, "Entrance");
        EXPECT_EQ(e.call.time, QDateTime(QDate(2024, 3, 7), QTime(12, 0, 0)));
    }
    EXPECT_EQ(rec.events.last().time, QDateTime(QDate(2024, 3, 7), QTime(12, 0, 3)));
    CallOutcome want;
    want.attended = want.light = want.doorOpened = true;
    EXPECT_EQ(rec.events.last().outcome, want);
    EXPECT_FALSE(hub.openCall("127.0.0.2"));
}

TEST(CallEvents, OutcomesFromWhatHappenedDuringTheCall) {
    struct Case {
        const char* name;
        QList<CallEvent> during;
        CallOutcome want;
    };
    CallOutcome none, elsewhere, remote, picture, closed;
    elsewhere.answeredElsewhere = true;
    elsewhere.answeredBy = "13";
    remote.doorOpened = true;
    remote.openedBy = "smart home";  // somebody else opened: the user here did not act
    picture.pictureSaved = picture.attended = true;
    closed.attended = true;
    const QList<Case> cases{
        {"nobody acted", {}, none},
        {"answered elsewhere", {by(K::AnsweredElsewhere, "A", "13")}, elsewhere},
        {"opened remotely", {by(K::DoorOpened, "A", "smart home")}, remote},
        {"picture saved", {CallEvent::forCall(K::PictureSaved, "A")}, picture},
        {"window closed", {CallEvent::forCall(K::Attended, "A")}, closed},
        {"another station's events", {CallEvent::forCall(K::DoorOpened, "B")}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallEvents hub;
        test::CallEventRecorder rec(hub);
        hub.ring(station("A"));
        for (const CallEvent& e : c.during) hub.publish(e);
        hub.end("A");
        QCoreApplication::processEvents();
        ASSERT_NE(rec.last(K::Ended), nullptr);
        EXPECT_EQ(rec.last(K::Ended)->outcome, c.want);
    }
}

TEST(CallEvents, RepeatedAndVideoOnlyRings) {
    CallEvents hub;
    test::CallEventRecorder rec(hub);
    const quint64 a = hub.ring(station("A", true));
    EXPECT_EQ(hub.ring(station("A", true)), a);  // the picture refreshed: nothing new
    EXPECT_EQ(hub.ring(station("A")), a);        // now it calls: one Ring, same call
    EXPECT_EQ(hub.ring(station("A")), a);        // a repeated telegram: nothing
    EXPECT_EQ(hub.ring(station("A", true)), a);  // a picture during the call: nothing
    const quint64 b = hub.ring(station("B"));
    EXPECT_NE(a, b);
    EXPECT_EQ(hub.openCallCount(), 2);
    hub.endAll();
    EXPECT_EQ(hub.openCallCount(), 0);
    hub.flush();
    EXPECT_EQ(rec.kinds(), (QList<K>{K::VideoOnly, K::Ring, K::Ring, K::Ended, K::Ended}));
    EXPECT_FALSE(rec.events[1].call.videoOnly);
    // After its end, the same station rings as a new call.
    EXPECT_GT(hub.ring(station("A")), b);
}

TEST(CallEvents, EventsWithoutAnOpenCallTellTheirKeyOrNothing) {
    CallEvents hub;
    test::CallEventRecorder rec(hub);
    hub.end("A");
    hub.publish(CallEvent::forCall(K::Ended, "A"));
    hub.publish(CallEvent::forCall(K::DoorOpened, "A"));  // a window opened on demand
    CallEvent cam = CallEvent::forCamera(K::CameraDisturbance, "Yard", "127.0.0.3:80");
    cam.errorNo = 7;
    hub.publish(cam);
    hub.flush();
    ASSERT_EQ(rec.kinds(), (QList<K>{K::DoorOpened, K::CameraDisturbance}));
    EXPECT_EQ(rec.events[0].call.id, 0u);
    EXPECT_EQ(rec.events[0].call.key, "A");
    EXPECT_EQ(rec.events[1].errorNo, 7);
    EXPECT_EQ(rec.events[1].cameraAddress, "127.0.0.3:80");
}

TEST(CallEvents, SubscribersRunAfterThePublisherInOrderAndOnTheGuiThread) {
    CallEvents hub;
    QList<QString> seen;
    QThread* gui = QThread::currentThread();
    bool offThread = false;
    QObject::connect(&hub, &CallEvents::event, &hub, [&](const CallEvent& e) {
        if (QThread::currentThread() != gui) offThread = true;
        seen << e.call.key;
        // Publishing while being told: delivered after this batch, never inside it.
        if (e.kind == K::Ring && e.call.key == "A") hub.end("A");
    });
    hub.ring(station("A"));
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            hub.publish(CallEvent::forCamera(K::CameraOnline, QString::number(i), {}));
    });
    worker.join();
    hub.ring(station("B"));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(test::CallEventRecorder(hub).waitUntil([&] { return seen.size() == 53; }));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(seen.first(), "A");
    EXPECT_EQ(seen[51], "B");
    EXPECT_EQ(seen.last(), "A");  // the Ended published by the subscriber comes after
}

TEST(CallEvents, TheCallKeyIsTheStationThenTheGatewayThenTheCamera) {
    TSingleConfig r;
    r.Ip = "127.0.0.3";
    EXPECT_EQ(doorCallKey(r), "127.0.0.3");
    r.moxaIP = "127.0.0.7";
    EXPECT_EQ(doorCallKey(r), "127.0.0.3") << "a gateway address of a record without gateway";
    r.moxa = true;
    EXPECT_EQ(doorCallKey(r), "127.0.0.7");
    r.telefonIP = "127.0.0.2";
    EXPECT_EQ(doorCallKey(r), "127.0.0.2");
}

// A test program runs many tests in one process: a call one of them left open must not turn the next
// one's first ring into a repeated telegram.
TEST(CallEvents, TheProcessHubStartsAfreshAfterAProcessStateReset) {
    test::CallEventRecorder rec(callEvents());
    callEvents().ring(station("127.0.0.2"));
    callEvents().publish(CallEvent::forCall(K::Attended, "127.0.0.2"));
    EXPECT_TRUE(resetProcessState().isEmpty()) << "an open call is nothing a test must undo itself";
    EXPECT_EQ(callEvents().openCallCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.events.isEmpty()) << "events queued before the reset are dropped";
    EXPECT_EQ(callEvents().ring(station("127.0.0.2")), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.kinds(), QList<K>{K::Ring});
}

}  // namespace
}  // namespace portvue
