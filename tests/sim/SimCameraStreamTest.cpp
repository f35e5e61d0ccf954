// The stream client playing simulated cameras: every camera behaviour the simulator offers yields the
// frames or the error number (and text) that the client promises for it.

#include <gtest/gtest.h>

#include <QThread>

#include "SimCamera.h"
#include "l10n/Language.h"
#include "support/TestSupport.h"
#include "video/StreamTestSupport.h"

using namespace portvue;
using namespace portvue::test;

namespace {

// The line-break pair that starts every expected AddInfo text and separates its parts, as in the
// 503 case.
const QString LFCR = QStringLiteral("\n\r");

// One camera behaviour: setup edits the simulator's defaults, and user and password are what the
// client logs in with, both empty unless a case sets them.
struct SimCase {
    const char* name;
    std::function<void(sim::CameraBehaviour&)> setup;
    int errorExpected;  // 0: frames flow without any report
    QString addInfo;    // null: not checked
    const char* user = "";
    const char* password = "";
};

class SimCameraStream : public ::testing::TestWithParam<SimCase> {
  protected:
    // Each case switches to English, so the AddInfo texts compare against the English wording.
    void SetUp() override { setCurrentLanguage(lang_en); }
};

// Builds a stream decoder for an Axis camera at the simulator's address and port, delivering
// frames to sink and its error reports to probe.
std::unique_ptr<TMJPEGDecoder> client(uint16_t port, std::shared_ptr<video::IFrameSink> sink, Probe& probe,
                                      const QString& user, const QString& password) {
    TServerAttributes a;
    a.CameraName = QStringLiteral("SimCam");
    a.Path = QStringLiteral("/axis-cgi/mjpg/video.cgi");
    a.IP = QStringLiteral("127.0.0.9");
    a.Port = port;
    a.ServerTyp = AxisCam;
    a.Bild = std::move(sink);
    a.UserName = user;
    a.Password = password;
    auto d = std::make_unique<TMJPEGDecoder>(true, a, TStreamSettings{});
    d->setTimeouts(400, 2000);
    probe.hook(*d);
    TMJPEGDecoder* raw = d.get();
    // Each wait becomes a 5 ms sleep that answers false once an interruption is requested. The
    // lambda captures the raw pointer because the unique_ptr is moved out to the caller.
    d->setSleeper([raw](int) {
        QThread::msleep(5);
        return !raw->isInterruptionRequested();
    });
    return d;
}

}  // namespace

TEST_P(SimCameraStream, FramesOrTheRightError) {
    const SimCase& c = GetParam();
    // Every case starts from a 160 x 120 camera at 25 fps; the frame cases check the decoded size
    // against these numbers.
    sim::CameraBehaviour b;
    b.width = 160;
    b.height = 120;
    b.fps = 25;
    c.setup(b);
    QStringList log;
    std::mutex logMutex;
    // Port 0 leaves the choice of port to the camera, and the client reads it back through
    // cam.port(). Log lines are appended under logMutex.
    sim::SimCamera cam("SimCam", "127.0.0.9", 0, b, [&](const QString& l) {
        std::lock_guard g(logMutex);
        log << l;
    });
    ASSERT_TRUE(cam.start());
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    auto d = client(cam.port(), sink, probe, c.user, c.password);
    d->start();
    if (c.errorExpected == 0) {
        // A case counts as working once three frames have arrived.
        ASSERT_TRUE(probe.waitUntil([&] { return sink->frames.size() >= 3; })) << c.name;
        probe.pumpFor(20);  // a report on its way would arrive now
        d.reset();
        // The message after << is built only when the check fails, that is when reports holds at
        // least one entry, so front() has an element there.
        EXPECT_TRUE(probe.reports.empty()) << c.name << ": error " << probe.reports.front().ErrorNo;
        EXPECT_EQ(sink->frames.front().sourceSize, QSize(160, 120)) << c.name;
    } else {
        // Error cases wait only for the first report; frames that arrived before it are not
        // checked.
        ASSERT_TRUE(probe.waitUntil([&] { return !probe.reports.empty(); })) << c.name;
        d.reset();
        EXPECT_EQ(probe.reports.front().ErrorNo, c.errorExpected) << c.name;
        // The {} given by most cases is a null string, which skips the text check; strings built
        // from LFCR are never null.
        if (!c.addInfo.isNull()) {
            EXPECT_EQ(probe.reports.front().AddInfo, c.addInfo) << c.name;
        }
    }
    cam.stop();
}

// The last lambda names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, SimCameraStream,
    ::testing::Values(
        SimCase{"with_length", [](sim::CameraBehaviour&) {}, 0, {}},
        SimCase{"without_length", [](sim::CameraBehaviour& b) { b.contentLength = false; }, 0, {}},
        SimCase{"quoted_boundary",
                [](sim::CameraBehaviour& b) { b.boundary = sim::BoundaryStyle::Quoted; },
                0,
                {}},
        SimCase{"dashed_boundary",
                [](sim::CameraBehaviour& b) {
                    b.boundary = sim::BoundaryStyle::Dashed;
                    // The dashed boundary is combined with frames that carry no length.
                    b.contentLength = false;
                },
                0,
                {}},
        SimCase{"chunked", [](sim::CameraBehaviour& b) { b.chunked = true; }, 0, {}},
        SimCase{"http11_status", [](sim::CameraBehaviour& b) { b.http10 = false; }, 0, {}},
        SimCase{"basic_login",
                [](sim::CameraBehaviour& b) {
                    b.auth = sim::AuthMode::Basic;
                    b.user = "admin";
                    // The password contains a space, which the login must carry through.
                    b.password = "pa ss";
                },
                0,
                {},
                "admin",
                "pa ss"},
        SimCase{"digest_login",
                [](sim::CameraBehaviour& b) {
                    b.auth = sim::AuthMode::Digest;
                    b.user = "admin";
                    b.password = "secret";
                },
                0,
                {},
                "admin",
                "secret"},
        SimCase{"digest_sha256_login",
                [](sim::CameraBehaviour& b) {
                    b.auth = sim::AuthMode::DigestSha256;
                    b.user = "admin";
                    b.password = "secret";
                },
                0,
                {},
                "admin",
                "secret"},
        SimCase{"missing_boundary",
                [](sim::CameraBehaviour& b) { b.boundary = sim::BoundaryStyle::Missing; },
                10,
                {}},
        SimCase{"wrong_password",
                [](sim::CameraBehaviour& b) {
                    b.auth = sim::AuthMode::Digest;
                    b.user = "admin";
                    // The camera expects "secret" while the case logs in with "guess", which must
                    // give error 11 with the authorization text.
                    b.password = "secret";
                },
                11, LFCR + "false or missing authorization data", "admin", "guess"},
        SimCase{"busy_503", [](sim::CameraBehaviour& b) { b.status = 503; }, 12,
                LFCR + "Please check the camera" + LFCR + "HTTP/1.1 503 Service Unavailable"},
        SimCase{"too_many_streams_509", [](sim::CameraBehaviour& b) { b.status = 509; }, 12,
                LFCR + "Maximum number of connections exceeded"},
        SimCase{"stall_in_body_without_length",
                [](sim::CameraBehaviour& b) {
                    // The camera stalls while frames carry no length, which must give error 3.
                    b.stall = true;
                    b.contentLength = false;
                },
                3,
                {}},
        SimCase{"garbage_frame", [](sim::CameraBehaviour& b) { b.garbageNext = true; }, 22, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimCameraStream, RefusedConnectionsAreErrorSevenAndTheStreamComesBack) {
    setCurrentLanguage(lang_en);
    sim::CameraBehaviour b;
    b.width = 160;
    b.height = 120;
    b.fps = 25;
    sim::SimCamera cam("SimCam", "127.0.0.9", 0, b, [](const QString&) {});
    ASSERT_TRUE(cam.start());
    // The camera refuses connections from the start, and two reports are awaited, so the client
    // has to try again after the first failure.
    cam.setRefusing(true);
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    auto d = client(cam.port(), sink, probe, "", "");
    d->start();
    ASSERT_TRUE(probe.waitUntil([&] { return probe.reports.size() >= 2; }));
    EXPECT_EQ(probe.reports[0].ErrorNo, 7);
    EXPECT_EQ(probe.reports[0].AddInfo, LFCR + "The camera is not reachable.");
    // Once connections are accepted again, two frames show that the same decoder recovers without
    // a restart.
    cam.setRefusing(false);
    ASSERT_TRUE(probe.waitUntil([&] { return sink->frames.size() >= 2; }));
    d.reset();
}

TEST(SimCameraStream, DroppedStreamIsReportedAndResumed) {
    setCurrentLanguage(lang_en);
    sim::CameraBehaviour b;
    b.width = 160;
    b.height = 120;
    b.fps = 50;
    // The camera ends the stream after three frames, so the second batch of three requires a new
    // connection.
    b.dropAfter = 3;
    sim::SimCamera cam("SimCam", "127.0.0.9", 0, b, [](const QString&) {});
    ASSERT_TRUE(cam.start());
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    auto d = client(cam.port(), sink, probe, "", "");
    d->start();
    // Three frames, the drop, a report, a new connection and three frames more. The camera counts a
    // frame after sending it, so the client may show it a moment before the count goes up.
    ASSERT_TRUE(probe.waitUntil(
        [&] { return sink->frames.size() >= 6 && !probe.reports.empty() && cam.framesSent() >= 6; }));
    d.reset();
    const int e = probe.reports.front().ErrorNo;
    // The drop may be reported as error 1, 2 or 4, so any of these is accepted.
    EXPECT_TRUE(e == 1 || e == 2 || e == 4) << "error " << e;
    EXPECT_GE(cam.framesSent(), 6u);
}
