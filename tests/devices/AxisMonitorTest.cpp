// The Axis input monitor: request, line reading for both camera types, retries and posted changes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "SimScript.h"
#include "appmsg/AppEvent.h"
#include "appmsg/AppPayloads.h"
#include "devices/TAxisThread.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

using namespace portvue;
using test::canned;
using test::CannedAnswer;
using test::CannedResponder;
using test::LoopbackHttpServer;

namespace {
// Collects the state changes posted to it.
class StateSink : public QObject {
  public:
    // Filled on the test's own thread, because the monitor hands changes over as posted events;
    // read it only after waitFor or once the monitor has stopped.
    std::vector<stateChangeObjekt> changes;
    bool event(QEvent* e) override {
        if (AppEvent* ae = AppEvent::from(e)) {
            // Every AppEvent is consumed, whether or not it carries a state change; only events
            // with one add an entry, copied out of the taken payload.
            if (auto o = ae->takePayload<stateChangeObjekt>()) changes.push_back(*o);
            return true;
        }
        return QObject::event(e);
    }
    // Runs this thread's event queue in slices of at most 20 ms so that posted changes get
    // delivered. It stops when n have arrived or ms run out, and returns whether n were reached.
    bool waitFor(size_t n, int ms = 10000) {
        QDeadlineTimer deadline(ms);
        while (changes.size() < n && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return changes.size() >= n;
    }
};

// Feeds the lines one by one to a fresh reader and records 1 or 0 for each line that feed reports
// as a level. A case can then list exactly which lines post.
std::vector<int> feedAll(TVideoServerType type, const QList<QByteArray>& lines) {
    AxisLineReader r(type);
    std::vector<int> out;
    for (const QByteArray& l : lines) {
        bool level = false;
        if (r.feed(l, level)) out.push_back(level ? 1 : 0);
    }
    return out;
}
}  // namespace

TEST(AxisLinesTest, BothTypes) {
    struct Case {
        const char* what;
        TVideoServerType type;
        QList<QByteArray> lines;
        std::vector<int> posts;
    };
    // For an Axis camera a level line counts only inside a part whose Content-Type is text/plain,
    // after the blank line that ends that part's headers, and only for input 1. The header name is
    // matched without regard to case, and parameters after the type are allowed. Once a body line
    // and a blank line have passed, the type no longer applies. For the door camera the input is 0
    // and its lines count wherever they stand, so its 1I:H is not posted.
    const Case cases[] = {
        {"axis high then low",
         AxisCam,
         {"--myboundary", "Content-Type: text/plain", "", "1I:H", "--myboundary", "Content-Type: text/plain",
          "", "1I:L"},
         {1, 0}},
        {"axis part of another type", AxisCam, {"Content-Type: image/jpeg", "", "1I:H"}, {}},
        {"axis body outside a part", AxisCam, {"1I:H", "", "1I:H"}, {}},
        {"axis type with parameters", AxisCam, {"content-type: text/plain; charset=x", "", "1I:L"}, {0}},
        {"axis other input", AxisCam, {"Content-Type: text/plain", "", "2I:H"}, {}},
        {"axis type is forgotten after a part",
         AxisCam,
         {"Content-Type: text/plain", "", "x", "", "1I:H"},
         {}},
        {"door camera anywhere",
         VarnekCam1000duro,
         {"0I:H", "Content-Type: text/plain", "0I:L", "", "1I:H"},
         {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(feedAll(c.type, c.lines), c.posts);
    }
}

TEST(AxisLinesTest, RequestAndRetryDelays) {
    // A Basic Authorization header is sent even when user and password are both empty. The Axis
    // camera asks for monitor=1, the door camera for monitor=0.
    EXPECT_EQ(axisMonitorRequest(AxisCam, "10.0.0.5", "", ""),
              "GET /axis-cgi/io/port.cgi?monitor=1 HTTP/1.1\r\nHost: 10.0.0.5\r\nAuthorization: Basic "
              "Og==\r\n\r\n");
    EXPECT_EQ(axisMonitorRequest(VarnekCam1000duro, "10.0.0.5", "root", "pass"),
              "GET /axis-cgi/io/port.cgi?monitor=0 HTTP/1.1\r\nHost: 10.0.0.5\r\nAuthorization: Basic "
              "cm9vdDpwYXNz\r\n\r\n");
    // Indexed by the count of failures: the first three retries go at once, then the delay doubles
    // from 1000 ms and is held at 30000 ms where doubling would give 32000.
    const std::vector<uint32_t> expected{0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    std::vector<uint32_t> got;
    for (int f = 0; f < 10; ++f) got.push_back(axisRetryDelayMs(f));
    EXPECT_EQ(got, expected);
}

TEST(AxisMonitorThreadTest, RetriesAfter401AndPostsLevels) {
    std::atomic<int> n{0};
    // The first connection is refused with 401. Every later one gets a multipart stream with one
    // high and one low part, so the monitor has to retry once before it posts anything.
    LoopbackHttpServer server(canned([&](const QByteArray&) {
        if (n++ == 0) return CannedAnswer{"HTTP/1.1 401 Unauthorized\r\n\r\n"};
        return CannedAnswer{
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n"
            "--b\r\nContent-Type: text/plain\r\n\r\n1I:H\r\n"
            "--b\r\nContent-Type: text/plain\r\n\r\n1I:L\r\n",
            true};
    }));
    StateSink sink;
    // The constructor takes the password before the user, then the port, the address and the name
    // that comes back in each change.
    TAxisThread monitor(AxisCam, "pw", "root", QString::number(server.port()), "127.0.0.1", "Eingang");
    monitor.setWinHandle(&sink);
    // A retry scale of 0 lets the retry after the 401 go without waiting.
    monitor.setRetryScale(0);
    monitor.start();
    ASSERT_TRUE(sink.waitFor(2));
    monitor.requestStop();
    ASSERT_TRUE(monitor.wait(5000));  // stopping wakes the blocking read at once
    ASSERT_EQ(sink.changes.size(), 2u);
    EXPECT_TRUE(sink.changes[0].status1());
    EXPECT_FALSE(sink.changes[1].status1());
    EXPECT_FALSE(sink.changes[0].status2());
    EXPECT_EQ(sink.changes[0].name(), "Eingang");
    EXPECT_EQ(sink.changes[0].adresse(), "127.0.0.1");
    EXPECT_EQ(sink.changes[0].port(), QString::number(server.port()));
    // One attempt answered with 401 and one that got the stream.
    EXPECT_EQ(monitor.connectAttempts(), 2);
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2);
    // The retry repeats the first request byte for byte, Basic credentials included, because the
    // 401 here carried no Digest challenge.
    EXPECT_EQ(requests[0], requests[1]);
    EXPECT_TRUE(requests[1].contains("Authorization: Basic cm9vdDpwdw==\r\n"));
}

TEST(AxisMonitorThreadTest, RefusedConnectionsWaitAndStopWakesTheWait) {
    // A port nobody listens on: every attempt is refused at once. The first attempt and one retry go
    // at once; the next one waits a second, and stopping the monitor ends that wait.
    int port = 0;
    {
        // Opening a server and letting it go at the end of the block yields a loopback port that
        // is then closed, so every connect is refused.
        LoopbackHttpServer probe(canned([](const QByteArray&) { return CannedAnswer{}; }));
        port = probe.port();
    }
    StateSink sink;
    TAxisThread monitor(VarnekCam1000duro, "", "", QString::number(port), "127.0.0.1", "Hof");
    monitor.start();
    QDeadlineTimer deadline(10000);
    while (monitor.connectAttempts() < 2 && !deadline.hasExpired()) QThread::yieldCurrentThread();
    ASSERT_EQ(monitor.connectAttempts(), 2);
    monitor.requestStop();
    EXPECT_TRUE(monitor.wait(2000));
    // A third attempt may or may not have started before the stop, but stopping must end the
    // one-second wait well inside the two seconds given to wait.
    EXPECT_LE(monitor.connectAttempts(), 3);
    EXPECT_TRUE(sink.changes.empty());
}

TEST(AxisMonitorThreadTest, SimulatedMonitorsOfBothTypes) {
    struct Case {
        const char* define;
        TVideoServerType type;
        QString pass;
    };
    // The first definition makes the simulated monitor demand user root with password pw, which
    // matches the Axis case; the door case runs without credentials.
    const Case cases[] = {{"axismon m 127.0.0.1 0 auth root pw", AxisCam, "pw"},
                          {"axismon m 127.0.0.1 0 door", VarnekCam1000duro, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.define);
        sim::SimScript script(sim::SimTargets{}, [](const QString&) {});
        ASSERT_TRUE(script.run(c.define));
        sim::SimAxisMonitor* sim = script.axisMonitor("m");
        ASSERT_TRUE(sim);
        StateSink sink;
        TAxisThread monitor(c.type, c.pass, "root", QString::number(sim->port()), "127.0.0.1", "Tür");
        monitor.setWinHandle(&sink);
        monitor.start();
        QDeadlineTimer deadline(10000);
        while (sim->clients() < 1 && !deadline.hasExpired()) QThread::yieldCurrentThread();
        // Waiting for the connection before driving the input makes sure the high level reaches a
        // monitor that is already connected.
        ASSERT_EQ(sim->clients(), 1);
        ASSERT_TRUE(script.run("axisinput m high"));
        ASSERT_TRUE(sink.waitFor(1));
        ASSERT_TRUE(script.run("axisinput m low"));
        ASSERT_TRUE(sink.waitFor(2));
        monitor.requestStop();
        monitor.wait();
        EXPECT_TRUE(sink.changes[0].status1());
        EXPECT_FALSE(sink.changes[1].status1());
        EXPECT_EQ(sink.changes[1].name(), "Tür");
    }
}

TEST(AxisMonitorThreadTest, WrongPasswordIsRetried) {
    sim::SimScript script(sim::SimTargets{}, [](const QString&) {});
    ASSERT_TRUE(script.run("axismon m 127.0.0.1 0 auth root pw"));
    sim::SimAxisMonitor* sim = script.axisMonitor("m");
    TAxisThread monitor(AxisCam, "wrong", "root", QString::number(sim->port()), "127.0.0.1", "Tür");
    monitor.setRetryScale(0);
    monitor.start();
    QDeadlineTimer deadline(10000);
    while (sim->requests() < 3 && !deadline.hasExpired()) QThread::yieldCurrentThread();
    monitor.requestStop();
    monitor.wait();
    EXPECT_GE(sim->requests(), 3);
    // The simulated monitor counts every request, but counts a client only once its credentials
    // are accepted. With the wrong password none is ever counted while the monitor keeps retrying.
    EXPECT_EQ(sim->clients(), 0);
}

TEST(AxisMonitorThreadTest, DigestCameraIsAnsweredWithDigestFromTheNextAttemptOn) {
    // Any request without Digest credentials gets a Digest challenge; a Digest request gets a
    // stream with one high part.
    LoopbackHttpServer server(canned([](const QByteArray& req) {
        if (!req.contains("Authorization: Digest "))
            return CannedAnswer{
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", "
                "qop=\"auth\"\r\n\r\n"};
        return CannedAnswer{
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n"
            "--b\r\nContent-Type: text/plain\r\n\r\n1I:H\r\n",
            true};
    }));
    StateSink sink;
    TAxisThread monitor(AxisCam, "pw", "root", QString::number(server.port()), "127.0.0.1", "Eingang");
    monitor.setWinHandle(&sink);
    monitor.setRetryScale(0);
    monitor.start();
    ASSERT_TRUE(sink.waitFor(1));
    monitor.requestStop();
    ASSERT_TRUE(monitor.wait(5000));
    EXPECT_TRUE(sink.changes[0].status1());
    const auto requests = server.requests();
    // Exactly two requests: the first attempt sends Basic and learns the challenge from the 401,
    // and the next attempt answers with Digest only.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].contains("Authorization: Basic cm9vdDpwdw==\r\n"));
    EXPECT_TRUE(requests[1].contains("Authorization: Digest username=\"root\""));
    EXPECT_FALSE(requests[1].contains("Basic"));
}

TEST(AxisMonitorThreadTest, DoorCameraLevelAmongTheResponseHeaderLinesCounts) {
    LoopbackHttpServer server(canned([](const QByteArray&) {
        // The door camera's 0I:H sits among the response header lines before the blank line, and
        // 0I:L is in the body; both are posted, high then low.
        return CannedAnswer{"HTTP/1.1 200 OK\r\n0I:H\r\nContent-Type: text/plain\r\n\r\n0I:L\r\n", true};
    }));
    StateSink sink;
    TAxisThread monitor(VarnekCam1000duro, "", "", QString::number(server.port()), "127.0.0.1", "Hof");
    monitor.setWinHandle(&sink);
    monitor.start();
    ASSERT_TRUE(sink.waitFor(2));
    monitor.requestStop();
    ASSERT_TRUE(monitor.wait(5000));
    EXPECT_TRUE(sink.changes[0].status1());
    EXPECT_FALSE(sink.changes[1].status1());
}
