// The queue the door actions' light, output and form POST requests run on: what reaches the camera,
// the bound on waiting requests, and a shutdown that never waits for a camera that does not answer.

#include <gtest/gtest.h>

#include <atomic>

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
