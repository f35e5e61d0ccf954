// The queue the door actions' light, output and form POST requests run on: what reaches the camera,
// the bound on waiting requests, and a shutdown that never waits for a camera that does not answer.

#include <gtest/gtest.h>

#include <QMap>
#include <atomic>
#include <mutex>
#include <set>

#include "doorwindow/DoorActions.h"
#include "doorwindow/helper.h"
#include "support/LoopbackHttpServer.h"
#include "support/ModalDriver.h"

namespace portvue {
namespace {

using Submitted = TDoorRequests::Submitted;

// Reads every request and then says nothing until the client goes; counts the connections the
// client closed.
struct SilentCamera {
    SilentCamera()
        : server([this](test::LoopbackHttpServer::Conn& c) {
              if (c.waitClosed(24 * 3600 * 1000)) ++closedByClient;
          }) {}
    TDoorRequest request(const char* path) const {
        // Far longer than any test may take: only an abort ends it.
        return TDoorRequest::get(3600 * 1000, QString::fromLatin1(path), "pw", "root",
                                 QString::number(server.port()), "127.0.0.1");
    }
    std::atomic<int> closedByClient{0};
    test::LoopbackHttpServer server;
};

// Keeps what the queue told about each ticket (told on the workers' threads).
struct Outcomes {
    explicit Outcomes(TDoorRequests& requests) {
        QObject::connect(
            requests.notifier(), &TDoorRequestSignals::finished, &context,
            [this](quint64 ticket, int result, int status) {
                std::lock_guard lock(mutex);
                told[ticket].push_back({TActionResult(result), status});
            },
            Qt::DirectConnection);
    }
    std::vector<TActionOutcome> of(quint64 ticket) {
        std::lock_guard lock(mutex);
        return told.value(ticket);
    }
    bool waitFor(quint64 ticket) {
        return test::waitUntil([&] { return !of(ticket).empty(); });
    }
    QObject context;
    std::mutex mutex;
    QMap<quint64, std::vector<TActionOutcome>> told;
};

// The door window says whether the light or the door opener arrived: every request's outcome is told
// once, from the camera's answer, its silence, or a connection that never came.
TEST(DoorRequests, EachRequestIsToldHowItEnded) {
    auto answering = [](const char* answer) {
        return std::make_unique<test::LoopbackHttpServer>(
            test::canned([answer](const QByteArray&) { return test::CannedAnswer{answer}; }));
    };
    const auto ok = answering("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK");
    const auto denied = answering("HTTP/1.0 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
    const auto busy = answering("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
    SilentCamera silent;
    const uint16_t nobody = test::refusedPort();
    auto get = [](uint16_t port) {
        TDoorRequest r = TDoorRequest::get(5000, "/axis-cgi/io/lightcontrol.cgi?action=L1:-100,w15000,-0",
                                           "pw", "root", QString::number(port), "127.0.0.1");
        r.readTimeoutMs = 300;  // the silent camera's answer is waited for this long
        r.connectTimeoutMs = 2000;
        return r;
    };
    struct Case {
        const char* name;
        TDoorRequest request;
        TActionResult result;
        int status;
    };
    const Case cases[] = {
        {"answered 200", get(ok->port()), TActionResult::Confirmed, 0},
        {"answered 401", get(denied->port()), TActionResult::Refused, 401},
        {"answered 503", get(busy->port()), TActionResult::Refused, 503},
        {"never answers", get(silent.server.port()), TActionResult::NoAnswer, 0},
        {"nobody listens", get(nobody), TActionResult::NoAnswer, 0},
        {"form POST written",
         TDoorRequest::rawPost("127.0.0.1", ok->port(), remoteCgiPost("127.0.0.1", "a", "b", 5)),
         TActionResult::Sent, 0},
        {"form POST refused",
         TDoorRequest::rawPost("127.0.0.1", nobody, remoteCgiPost("127.0.0.1", "a", "b", 5)),
         TActionResult::NoAnswer, 0},
    };
    TDoorRequests requests(2, 8);
    Outcomes outcomes(requests);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quint64 ticket = 0;
        ASSERT_EQ(requests.submit(c.request, &ticket), Submitted::Queued);
        ASSERT_NE(ticket, 0u);
        ASSERT_TRUE(outcomes.waitFor(ticket));
        const std::vector<TActionOutcome> told = outcomes.of(ticket);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].result, c.result);
        EXPECT_EQ(told[0].httpStatus, c.status);
    }
}

// A request that waits is sent once and every submitter hears its outcome; one beyond the bound is
// never sent and gets no ticket; quitting tells the waiting and the running ones that they were
// dropped, so no window keeps saying "on its way".
TEST(DoorRequests, CoalescedDroppedAndCutShortRequestsAreToldToo) {
    SilentCamera camera;
    TDoorRequests requests(1, 1);
    Outcomes outcomes(requests);
    quint64 running = 0, waiting = 0, same = 0, beyond = 7;
    ASSERT_EQ(requests.submit(camera.request("/a"), &running), Submitted::Queued);
    ASSERT_TRUE(test::waitUntil([&] { return camera.server.requests().size() == 1; }));
    ASSERT_EQ(requests.submit(camera.request("/b"), &waiting), Submitted::Queued);
    ASSERT_EQ(requests.submit(camera.request("/b"), &same), Submitted::Coalesced);
    EXPECT_EQ(requests.submit(camera.request("/c"), &beyond), Submitted::Dropped);
    EXPECT_EQ(beyond, 0u);
    EXPECT_EQ(std::set<quint64>({running, waiting, same}).size(), 3u);
    requests.shutdown();
    for (quint64 t : {running, waiting, same}) {
        ASSERT_TRUE(outcomes.waitFor(t)) << t;
        ASSERT_EQ(outcomes.of(t).size(), 1u);
        EXPECT_EQ(outcomes.of(t)[0].result, TActionResult::Dropped);
    }
}

TEST(DoorRequests, GetAndFormPostReachTheCamera) {
    test::LoopbackHttpServer camera(test::canned([](const QByteArray&) {
        return test::CannedAnswer{"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"};
    }));
    TDoorRequests requests;
    const QByteArray post = remoteCgiPost("127.0.0.1", "admin", "pw", 5);
    EXPECT_EQ(requests.submit(TDoorRequest::get(5000, "/axis-cgi/io/port.cgi?action=3:/5000%5C", "pass",
                                                "root", QString::number(camera.port()), "127.0.0.1")),
              Submitted::Queued);
    EXPECT_EQ(requests.submit(TDoorRequest::rawPost("127.0.0.1", camera.port(), post)), Submitted::Queued);
    ASSERT_TRUE(test::waitUntil([&] { return camera.requests().size() == 2; }));
    QByteArray get, form;
    for (const QByteArray& r : camera.requests()) (r.startsWith("GET") ? get : form) = r;
    EXPECT_TRUE(get.startsWith("GET /axis-cgi/io/port.cgi?action=3:/5000%5C HTTP/1.1\r\n"));
    EXPECT_TRUE(get.contains("Authorization: Basic cm9vdDpwYXNz\r\n"));
    // The server reads the head; the body follows it on the wire.
    EXPECT_TRUE(post.startsWith(form)) << form.toStdString();
    EXPECT_TRUE(form.startsWith("POST /remote.cgi HTTP/1.1\r\n"));
}

TEST(DoorRequests, ShutdownCutsShortARequestTheCameraNeverAnswers) {
    SilentCamera camera;
    TDoorRequests requests;
    ASSERT_EQ(requests.submit(camera.request("/axis-cgi/io/lightcontrol.cgi")), Submitted::Queued);
    ASSERT_TRUE(test::waitUntil([&] { return camera.server.requests().size() == 1; }));
    EXPECT_EQ(requests.running(), 1);
    // Without the abort this would wait for the hour-long read timeout and the test would time out.
    requests.shutdown();
    EXPECT_EQ(requests.running(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return camera.closedByClient == 1; }));
    // The queue takes requests again afterwards.
    EXPECT_EQ(requests.submit(camera.request("/again")), Submitted::Queued);
    ASSERT_TRUE(test::waitUntil([&] { return camera.server.requests().size() == 2; }));
}

TEST(DoorRequests, WaitingRequestsAreBoundedAndDuplicatesWaitOnce) {
    SilentCamera camera;
    TDoorRequests requests(2, 3);
    // Two workers take the first two and hang in them. A worker counts as running as soon as it has
    // taken its request, before it has connected; only the camera knows both requests arrived.
    ASSERT_EQ(requests.submit(camera.request("/a")), Submitted::Queued);
    ASSERT_EQ(requests.submit(camera.request("/b")), Submitted::Queued);
    ASSERT_TRUE(test::waitUntil([&] { return camera.server.requests().size() == 2; }));
    ASSERT_EQ(requests.running(), 2);
    struct Step {
        const char* path;
        Submitted expected;
    };
    const Step steps[] = {
        {"/c", Submitted::Queued},    {"/c", Submitted::Coalesced},
        {"/a", Submitted::Queued},  // "/a" runs already; only a waiting copy makes another one needless
        {"/d", Submitted::Queued},    {"/e", Submitted::Dropped},  // three wait: full
        {"/d", Submitted::Coalesced},
    };
    for (const Step& s : steps) EXPECT_EQ(requests.submit(camera.request(s.path)), s.expected) << s.path;
    EXPECT_EQ(requests.waiting(), 3);
    requests.shutdown();
    EXPECT_EQ(requests.waiting(), 0);
    // The waiting ones were dropped, never sent.
    EXPECT_EQ(camera.server.connections(), 2);
    EXPECT_TRUE(test::waitUntil([&] { return camera.closedByClient == 2; }));
}

}  // namespace
}  // namespace portvue
