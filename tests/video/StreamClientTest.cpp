// The stream client against scripted servers on 127.0.0.1: what each server behaviour yields (frames,
// error number, additional text), authentication, decimation, the black-picture countdown, the
// reconnection back-off, and the order of the owner's callbacks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QScopeGuard>
#include <QThread>
#include <set>

#include "StreamTestSupport.h"
#include "l10n/Language.h"
#include "net/HttpAuth.h"
#include "platform/Clock.h"
#include "recording/PictureLimits.h"
#include "support/LoopbackHttpServer.h"
#include "video/FrameScaling.h"

using namespace portvue;
using namespace portvue::test;
using Conn = LoopbackHttpServer::Conn;

namespace {

// The expected additional texts put this two-character separator before each piece of text. An
// expected text of LFCR + "x" + LFCR + "y" is therefore two pieces.
const QString LFCR = QStringLiteral("\n\r");

// The red JPEG is built once, on the first call, and the copy is handed out after that. Server
// handlers run on their own threads, and the language makes the initialisation of a function-local
// static safe to race.
QByteArray red() {
    static const QByteArray j = makeJpeg(QSize(64, 48), Qt::red);
    return j;
}

// Builds attributes for an Axis camera on the loopback address. The reports are expected to echo
// the name "Entrance" (FramesAndErrors), and tile captions are expected to start with it
// (TileIsLetterboxedAtTheSinkSizeWithCaption).
TServerAttributes attrs(uint16_t port, std::shared_ptr<video::IFrameSink> sink) {
    TServerAttributes a;
    a.CameraName = QStringLiteral("Entrance");
    a.Path = QStringLiteral("/GetData.cgi");
    a.IP = QStringLiteral("127.0.0.1");
    a.Port = port;
    a.ServerTyp = AxisCam;
    a.Bild = std::move(sink);
    return a;
}

// A client set up for fast tests: shorter read time-outs (short ones where a case waits for a stall;
// long enough elsewhere that a loaded machine cannot fake one) and no real waiting between attempts.
constexpr int kStallMs = 300;
// Returns a client whose waits between attempts go through a test sleeper. When delays is given,
// each requested wait in milliseconds is recorded. The first setTimeouts argument is the read
// time-out in milliseconds.
std::unique_ptr<TMJPEGDecoder> makeClient(const TServerAttributes& a, Probe& probe,
                                          std::vector<int>* delays = nullptr, int readTimeoutMs = 3000) {
    auto d = std::make_unique<TMJPEGDecoder>(true, a, TStreamSettings{});
    d->setTimeouts(readTimeoutMs, 2000);
    probe.hook(*d);
    TMJPEGDecoder* raw = d.get();
    // The sleeper captures the raw pointer because the unique_ptr is moved out to the caller. The
    // sleeper runs only on the client's own thread, while the client exists. Returning false once
    // interruption is requested lets Terminate or destruction end the wait after at most 5 ms.
    d->setSleeper([delays, &probe, raw](int ms) {
        if (delays) {
            // The sleeper runs on the client thread, while waitUntil reads delays on the test
            // thread. The probe's mutex keeps the two apart.
            std::lock_guard l(probe.m);
            delays->push_back(ms);
        }
        QThread::msleep(5);
        return !raw->isInterruptionRequested();
    });
    return d;
}

// SetUp fixes English so the expected texts in the table match. A test that wants another language
// changes it after SetUp.
class StreamClientTest : public ::testing::Test {
  protected:
    void SetUp() override { setCurrentLanguage(lang_en); }
};

// ---- the table of server behaviours ----

struct ServerCase {
    // Printed with every failure, and also used as the instance's test name through the name
    // generator of the instantiation.
    const char* name;
    // Called once for each connection the client opens. Conn::index is 0 for the first connection
    // and larger for reconnections.
    std::function<void(Conn&)> serve;
    int framesExpected;  // frames shown before anything else happens
    int errorExpected;   // first reported error (0: none while the stream stays open)
    QString addInfo;     // expected text of the first report (null: not checked)
    // With the default empty user and password, the client sends no Authorization line (see
    // AuthorizationRuleTest).
    const char* user = "";
    const char* password = "";
    // A case that waits for a stall lowers this to kStallMs, so that the report comes quickly.
    int readTimeoutMs = 3000;
};

// Each ServerCase in the table below becomes one instance of FramesAndErrors.
class ServerBehaviourTest : public StreamClientTest, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(ServerBehaviourTest, FramesAndErrors) {
    const ServerCase& c = GetParam();
    // The scripted server lives for the whole test. It is declared before the client, so it is
    // destroyed after the client.
    LoopbackHttpServer server(c.serve);
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    TServerAttributes a = attrs(server.port(), sink);
    a.UserName = c.user;
    a.Password = c.password;
    // No delays vector is passed: these cases check reports and frames, not the back-off.
    auto client = makeClient(a, probe, nullptr, c.readTimeoutMs);
    client->start();
    // A case with errorExpected 0 must show its frames and then stay quiet. Any other case must
    // produce a report.
    if (c.errorExpected == 0) {
        ASSERT_TRUE(probe.waitUntil([&] { return int(sink->frames.size()) >= c.framesExpected; })) << c.name;
        // The server keeps the stream open: nothing is reported while it does.
        probe.pumpFor(50);
        // Destroying the client stops its thread before the probe's vectors are read, so nothing
        // is written to them while the checks run.
        client.reset();
        EXPECT_TRUE(probe.reports.empty()) << c.name << ": error " << probe.reports.front().ErrorNo;
    } else {
        // Only the first report is checked. Reconnections may add more reports before the client
        // is destroyed.
        ASSERT_TRUE(probe.waitUntil([&] { return !probe.reports.empty(); })) << c.name;
        client.reset();
        EXPECT_EQ(probe.reports.front().ErrorNo, c.errorExpected) << c.name;
        if (!c.addInfo.isNull()) {
            EXPECT_EQ(probe.reports.front().AddInfo, c.addInfo) << c.name;
        }
        EXPECT_EQ(probe.reports.front().CameraName, QStringLiteral("Entrance"));
    }
    // Checked in both branches. For the error cases this is the number of frames shown before the
    // report. The serve functions keep reconnections from adding more.
    EXPECT_EQ(int(sink->frames.size()), c.framesExpected) << c.name;
    // Every case serves the 64x48 red picture, so each frame's source size must be the camera's
    // full size.
    for (const auto& f : sink->frames) EXPECT_EQ(f.sourceSize, QSize(64, 48));
}

// Sends three parts and a closing delimiter, then holds the connection open. The stream never
// ends, so nothing may be reported.
void streamThenHold(Conn& c, const QByteArray& head, bool withLength,
                    const QByteArray& delimiter = "--myboundary") {
    // Only the first connection streams. Later ones just wait to be closed.
    if (c.index > 0) {  // a reconnection would show more frames than the case expects
        c.waitClosed();
        return;
    }
    QByteArray s = head;
    for (int i = 0; i < 3; ++i) s += part(red(), withLength, delimiter);
    // A part without Content-Length ends only at the next delimiter. Without this closing
    // delimiter, the third part would never be shown.
    s += delimiter + "\r\n";
    c.send(s);
    c.waitClosed();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerBehaviourTest,
    ::testing::Values(
        ServerCase{"parts_with_length", [](Conn& c) { streamThenHold(c, multipartHead(), true); }, 3, 0, {}},
        ServerCase{
            "parts_without_length", [](Conn& c) { streamThenHold(c, multipartHead(), false); }, 3, 0, {}},
        ServerCase{"quoted_boundary",
                   [](Conn& c) { streamThenHold(c, multipartHead("; boundary=\"myboundary\""), false); },
                   3,
                   0,
                   {}},
        ServerCase{"boundary_already_dashed",
                   [](Conn& c) { streamThenHold(c, multipartHead(";boundary=--myboundary"), false); },
                   3,
                   0,
                   {}},
        ServerCase{
            "http10_status",
            [](Conn& c) {
                // Both parts are sent with part's default arguments and no closing delimiter, yet
                // two frames are expected. The HTTP/1.0 status line is taken like HTTP/1.1.
                c.send(
                    "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n" +
                    part(red()) + part(red()));
                c.waitClosed();
            },
            2,
            0,
            {}},
        ServerCase{"slow_but_steady_body",
                   [](Conn& c) {
                       // The same guard as in streamThenHold keeps the frame count to the first
                       // connection.
                       if (c.index > 0) return (void)c.waitClosed();
                       // Longer in total than the 1000 ms read time-out, but never silent that long.
                       const QByteArray p = part(red(), false);
                       // The first 60 bytes go out with the head. After that, 100-byte slices
                       // follow every 100 ms, so no gap reaches the 1000 ms read time-out.
                       c.send(multipartHead() + p.left(60));
                       // mid clamps at the end of the part, so the last slice may be shorter than
                       // 100 bytes.
                       for (qsizetype i = 60; i < p.size(); i += 100) {
                           c.pause(100);
                           c.send(p.mid(i, 100));
                       }
                       // Closes the lengthless part so that its single frame is shown.
                       c.send("--myboundary\r\n");
                       c.waitClosed();
                   },
                   1,
                   0,
                   {},
                   "",
                   "",
                   1000},
        ServerCase{
            "content_type_without_parameters",
            [](Conn& c) { c.send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n"); },
            0,
            10,
            {}},
        ServerCase{"not_multipart",
                   [](Conn& c) { c.send("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + red()); },
                   0,
                   10,
                   {}},
        ServerCase{"unauthorized",
                   [](Conn& c) {
                       // Credentials are sent but refused. The result is still error 11, with the
                       // same text as a request that carried none.
                       c.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n");
                   },
                   0, 11, LFCR + "false or missing authorization data", "admin", "wrong"},
        ServerCase{"unauthorized_http10", [](Conn& c) { c.send("HTTP/1.0 401 Unauthorized\r\n\r\n"); }, 0, 11,
                   LFCR + "false or missing authorization data"},
        ServerCase{"service_unavailable", [](Conn& c) { c.send("HTTP/1.1 503 Service Unavailable\r\n\r\n"); },
                   0, 12, LFCR + "Please check the camera" + LFCR + "HTTP/1.1 503 Service Unavailable"},
        ServerCase{"too_many_streams", [](Conn& c) { c.send("HTTP/1.1 509 \r\n\r\n"); }, 0, 12,
                   LFCR + "Maximum number of connections exceeded"},
        ServerCase{"bandwidth_509_with_text",
                   [](Conn& c) { c.send("HTTP/1.1 509 Bandwidth Limit Exceeded\r\n\r\n"); }, 0, 12,
                   LFCR + "Please check the camera" + LFCR + "HTTP/1.1 509 Bandwidth Limit Exceeded"},
        ServerCase{"silence_before_status", [](Conn& c) { c.waitClosed(); }, 0, 9, {}, "", "", kStallMs},
        ServerCase{"stall_in_part_header",
                   [](Conn& c) {
                       // The frame count is of the first connection (a reconnection may come
                       // before the report is seen).
                       if (c.index > 0) return (void)c.waitClosed();
                       // One whole part, then a part header cut off mid-line and never finished.
                       // This is reported as error 1 once the 300 ms read time-out passes.
                       c.send(multipartHead() + part(red()) + "--myboundary\r\nContent-Type: ima");
                       c.waitClosed();
                   },
                   1,
                   1,
                   {},
                   "",
                   "",
                   kStallMs},
        ServerCase{"stall_in_body_without_length",
                   [](Conn& c) {
                       // The frame count is of the first connection (a reconnection may come
                       // before the report is seen).
                       if (c.index > 0) return (void)c.waitClosed();
                       // After one whole lengthless part, the next body stops after 20 bytes. A
                       // stall inside a body without a length is error 3.
                       c.send(multipartHead() + part(red(), false) +
                              "--myboundary\r\nContent-Type: image/jpeg\r\n\r\n" + red().left(20));
                       c.waitClosed();
                   },
                   1,
                   3,
                   {},
                   "",
                   "",
                   kStallMs},
        ServerCase{"stall_in_counted_body",
                   [](Conn& c) {
                       // The length announces 5000 bytes but only 20 arrive. A stall inside a
                       // counted body is error 2, and its text names the read time-out.
                       c.send(multipartHead() +
                              "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: 5000\r\n\r\n" +
                              red().left(20));
                       // No frame was complete, so framesExpected is 0 for this case.
                       c.waitClosed();
                   },
                   0, 2, LFCR + "Read timed out." + LFCR + "Stream", "", "", kStallMs},
        ServerCase{
            "closed_before_body",
            [](Conn& c) { c.send(multipartHead() + "--myboundary\r\nContent-Type: image/jpeg\r\n\r\n"); },
            0,
            4,
            {}},
        ServerCase{"closed_inside_header_line",
                   [](Conn& c) { c.send(multipartHead() + "--myboundary\r\nContent-Ty"); }, 0, 2,
                   LFCR + "Connection Closed Gracefully." + LFCR + "Content-Ty"},
        ServerCase{"garbage_jpeg",
                   [](Conn& c) {
                       // The body has the right framing but is not a JPEG. The decode failure is
                       // error 22 and no frame is shown.
                       c.send(multipartHead() + part("this is not a JPEG picture at all"));
                       c.waitClosed();
                   },
                   0,
                   22,
                   {}},
        ServerCase{"chunked_transfer",
                   [](Conn& c) {
                       // Chunked framing, with the boundary spelled without leading dashes in the
                       // header and with them in the parts.
                       if (c.index > 0) return (void)c.waitClosed();
                       c.send(
                           "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=ffmpeg\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n");
                       QByteArray body;
                       // part is given the delimiter explicitly, because the boundary here is not
                       // the default one.
                       for (int i = 0; i < 3; ++i) body += part(red(), false, "--ffmpeg");
                       body += "--ffmpeg\r\n";
                       // Chunks of 37 bytes: borders inside headers, bodies and boundaries.
                       QByteArray wire;
                       // Each chunk is its size in hexadecimal, CRLF, the data, CRLF. A full piece
                       // of 37 bytes is announced as "25", and the last piece may be shorter. No
                       // terminating zero chunk is sent: the connection is then held open.
                       for (qsizetype i = 0; i < body.size(); i += 37) {
                           const QByteArray piece = body.mid(i, 37);
                           wire += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
                       }
                       c.send(wire);
                       c.waitClosed();
                   },
                   3,
                   0,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing listens on refusedPort(), so every attempt fails while connecting. Waiting for three
// reports means at least three attempts have been made.
TEST_F(StreamClientTest, RefusedConnectionIsErrorSevenOncePerAttempt) {
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    auto client = makeClient(attrs(refusedPort(), sink), probe);
    client->start();
    // The default read time-out and the test sleeper make attempts follow each other within
    // milliseconds.
    ASSERT_TRUE(probe.waitUntil([&] { return probe.reports.size() >= 3; }));
    client.reset();
    for (const auto& r : probe.reports) {
        // Error 5 follows in the same attempt but is not reported a second time.
        EXPECT_EQ(r.ErrorNo, 7);
        EXPECT_EQ(r.AddInfo, LFCR + "The camera is not reachable.");
    }
}

// Every connection delivers one undecodable part. The two reports and the second connection show
// that error 22 ends the attempt and the client tries again.
TEST_F(StreamClientTest, GarbageJpegReconnects) {
    LoopbackHttpServer server([](Conn& c) {
        c.send(multipartHead() + part("garbage"));
        c.waitClosed();
    });
    Probe probe;
    auto client = makeClient(attrs(server.port(), std::make_shared<ProbeSink>(probe)), probe);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return probe.reports.size() >= 2; }));
    client.reset();
    EXPECT_EQ(probe.reports[0].ErrorNo, 22);
    EXPECT_EQ(probe.reports[1].ErrorNo, 22);
    // At least two, because further reconnections may happen before the client is destroyed.
    EXPECT_GE(server.connections(), 2);
}

// SetUp chose English. Switching here checks that the text is picked when the report is made, not
// fixed earlier.
TEST_F(StreamClientTest, ErrorTextsFollowTheCurrentLanguage) {
    setCurrentLanguage(lang_de);
    LoopbackHttpServer server([](Conn& c) { c.send("HTTP/1.1 401 Unauthorized\r\n\r\n"); });
    Probe probe;
    // A null sink is enough: this case only looks at the report.
    auto client = makeClient(attrs(server.port(), nullptr), probe);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return !probe.reports.empty(); }));
    client.reset();
    EXPECT_EQ(probe.reports[0].AddInfo,
              LFCR + QString::fromUtf8("Zugangsdaten unvollständig oder fehlerhaft"));
}

// ---- request and authentication ----

struct AuthCase {
    const char* user;
    const char* password;
    const char* header;  // nullptr: no Authorization line
};

// Not derived from StreamClientTest: buildStreamRequest is static and only builds bytes, so no
// language or client is needed.
class AuthorizationRuleTest : public ::testing::TestWithParam<AuthCase> {};

TEST_P(AuthorizationRuleTest, RequestLines) {
    const AuthCase& c = GetParam();
    // The host is given separately from the server address, and here it differs from the loopback
    // address used elsewhere.
    const QByteArray req = TMJPEGDecoder::buildStreamRequest("/GetData.cgi", "10.1.2.3", c.user, c.password);
    // The request lines come in this fixed order. The only variable line is Authorization, which
    // goes between Accept and Connection.
    QByteArray expect = "GET /GetData.cgi HTTP/1.1\r\nHost: 10.1.2.3\r\nAccept: image/webp,*/*\r\n";
    // By these cases the line is left out only when both user and password are empty. A user
    // alone, or a password alone, still gets a Basic line.
    if (c.header) expect += QByteArray("Authorization: ") + c.header + "\r\n";
    expect += "Connection: keep-alive\r\n\r\n";
    EXPECT_EQ(req, expect);
}

INSTANTIATE_TEST_SUITE_P(Rules, AuthorizationRuleTest,
                         ::testing::Values(AuthCase{"", "", nullptr}, AuthCase{"user", "", "Basic dXNlcjo="},
                                           AuthCase{"", "pw", "Basic OnB3"},
                                           AuthCase{"Aladdin", "open sesame",
                                                    "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}));

// The server refuses every request without Digest credentials. Content-Length 0 marks the end of
// the 401 response so the client can read all of it.
TEST_F(StreamClientTest, DigestChallengeIsAnsweredAndTheStreamFlows) {
    LoopbackHttpServer server([](Conn& c) {
        if (!c.request.contains("Authorization: Digest ")) {
            c.send(
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n0nce\", "
                "qop=\"auth\", "
                "algorithm=MD5\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        c.send(multipartHead() + part(red()) + part(red()));
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    TServerAttributes a = attrs(server.port(), sink);
    a.UserName = "admin";
    a.Password = "pass";
    auto client = makeClient(a, probe);
    client->start();
    // Two frames mean the answered challenge led to a working stream. No report means the 401 that
    // was answered was not reported as error 11.
    ASSERT_TRUE(probe.waitUntil([&] { return sink->frames.size() >= 2; }));
    client.reset();
    EXPECT_TRUE(probe.reports.empty());
    const auto reqs = server.requests();
    ASSERT_GE(reqs.size(), 2);
    // The first request already carries Basic credentials, before any challenge has been seen.
    EXPECT_TRUE(reqs[0].contains("Authorization: Basic YWRtaW46cGFzcw=="));
    EXPECT_FALSE(reqs[1].contains("Basic"));
    // The Digest answer names the stream path as its uri and uses nonce count 1, the first use of
    // the server's nonce.
    EXPECT_TRUE(reqs[1].contains("uri=\"/GetData.cgi\""));
    EXPECT_TRUE(reqs[1].contains("nc=00000001"));
}

// Port 80 is harmless here: the client is constructed but never started, and only requestPath is
// read.
TEST_F(StreamClientTest, ViperKeyIsThePercentEncodedPassword) {
    TServerAttributes a = attrs(80, nullptr);
    a.ServerTyp = ViperCam;
    a.Path = "/?mjpg&key=";
    a.Password = "a b&c~'";
    TMJPEGDecoder d(true, a, {});
    // For ViperCam the password is percent-encoded and appended to the path: a space becomes %20
    // and & becomes %26, while ~ and the apostrophe stay as they are.
    EXPECT_EQ(d.requestPath(), "/?mjpg&key=a%20b%26c~'");
    a.ServerTyp = AxisCam;
    TMJPEGDecoder axis(true, a, {});
    // For an Axis camera the path is used unchanged and the password is not added.
    EXPECT_EQ(axis.requestPath(), "/?mjpg&key=");
}

// ---- decimation ----

struct DecimationCase {
    // Feeds ueberwachung. By the cases below, false is the door mode, which ignores frameRate.
    bool surveillance;
    int frameRate;
    TVideoServerType type;
    int sent;
    int shown;
};
// Each DecimationCase sends `sent` parts and expects `shown` of them to reach the sink.
class DecimationTest : public StreamClientTest, public ::testing::WithParamInterface<DecimationCase> {};

TEST_P(DecimationTest, ShowsTheRightShare) {
    const DecimationCase& c = GetParam();
    // The lambda captures the case by reference. GetParam returns a reference to a parameter that
    // outlives the server.
    LoopbackHttpServer server([&c](Conn& conn) {
        if (conn.index > 0) return (void)conn.waitClosed();
        QByteArray s = multipartHead();
        for (int i = 0; i < c.sent; ++i) s += part(red());
        conn.send(s + "--myboundary\r\n");
        conn.waitClosed();
    });
    Probe probe;
    // A 32x24 target makes the frames small. The count of frames is what matters here, not their
    // contents.
    auto sink = std::make_shared<ProbeSink>(probe, QSize(32, 24));
    TServerAttributes a = attrs(server.port(), sink);
    a.ueberwachung = c.surveillance;
    a.frameRate = c.frameRate;
    a.ServerTyp = c.type;
    // By ShowEveryPictureSwitchesTheBlackTestOff, this setting keeps the black test from affecting
    // which frames are shown.
    a.zeigeImmer = true;
    auto client = makeClient(a, probe);
    client->start();
    // framesReceived counts every part that arrived, shown or skipped. Waiting on it, rather than
    // on the sink, ensures the skipped parts have been processed too.
    ASSERT_TRUE(probe.waitUntil([&] { return client->framesReceived() >= quint64(c.sent); }));
    client.reset();
    EXPECT_EQ(int(sink->frames.size()), c.shown);
}

// With surveillance and rate 4, every fourth frame is shown, starting with the first. A Varnek
// door shows every second frame starting with the first: 6 gives 3, and 5 gives frames 1, 3 and 5.
// With surveillance, a Varnek camera shows all of them.
INSTANTIATE_TEST_SUITE_P(Rates, DecimationTest,
                         ::testing::Values(DecimationCase{true, 1, AxisCam, 6, 6},
                                           DecimationCase{true, 4, AxisCam, 9, 3},   // frames 1, 5, 9
                                           DecimationCase{true, 0, AxisCam, 3, 3},   // 0 would divide by zero
                                           DecimationCase{false, 4, AxisCam, 5, 5},  // doors ignore the rate
                                           DecimationCase{false, 1, VarnekServer, 6, 3},
                                           DecimationCase{false, 1, VarnekServer2, 5, 3},
                                           DecimationCase{true, 1, VarnekServer, 4, 4}));

// ---- black pictures ----

TEST(BlackPictureTest, SamplingRule) {
    // 110 pixels give sample positions 0, 11, ..., 99: ten per direction.
    QImage img(110, 110, QImage::Format_RGB32);  // samples at 0, 11, ..., 99 in each direction: 100
    img.fill(Qt::black);
    EXPECT_TRUE(TMJPEGDecoder::isBlackPicture(img, 45));
    // 15 bright samples: still black. 16: not.
    for (int i = 0; i < 15; ++i) img.setPixel((i % 10) * 11, (i / 10) * 11, qRgb(255, 255, 255));
    EXPECT_TRUE(TMJPEGDecoder::isBlackPicture(img, 45));
    // Position (55, 22) is a sample not yet lit, so it is the sixteenth.
    img.setPixel(55, 22, qRgb(255, 255, 255));
    EXPECT_FALSE(TMJPEGDecoder::isBlackPicture(img, 45));
    // Pixels between the samples do not count.
    QImage between(110, 110, QImage::Format_RGB32);
    between.fill(Qt::black);
    // Columns 1, 12, ..., 100 each lie one pixel past a sample column, so none of them is ever
    // sampled.
    for (int x = 1; x < 110; x += 11)
        for (int y = 0; y < 110; ++y) between.setPixel(x, y, qRgb(255, 255, 255));
    EXPECT_TRUE(TMJPEGDecoder::isBlackPicture(between, 45));
    // Dark grey: each channel below the level, or the sum below twice the level.
    QImage grey(110, 110, QImage::Format_RGB32);
    // 44 is below 45 in every channel.
    grey.fill(qRgb(44, 44, 44));
    EXPECT_TRUE(TMJPEGDecoder::isBlackPicture(grey, 45));
    // Red 80 is above 45, but 80 + 5 + 4 = 89 is below 2 × 45 = 90.
    grey.fill(qRgb(80, 5, 4));  // red above the level, sum 89 < 90
    EXPECT_TRUE(TMJPEGDecoder::isBlackPicture(grey, 45));
    // The sum 90 equals twice the level and is not below it, so the picture counts as bright.
    grey.fill(qRgb(80, 6, 4));  // sum 90
    EXPECT_FALSE(TMJPEGDecoder::isBlackPicture(grey, 45));
    // A scaled decode is sampled at the full picture's positions.
    QImage half(55, 55, QImage::Format_RGB32);
    half.fill(Qt::black);
    // The third argument gives the full picture's size, so positions are mapped from 110x110 onto
    // the 55x55 decode.
    EXPECT_TRUE(TMJPEGDecoder::isBlackPicture(half, 45, QSize(110, 110)));
}

TEST_F(StreamClientTest, BlackCountdownThenOnBlackEveryPassUntilAPictureArrives) {
    // The last makeJpeg argument adds a bright corner, so that a little light text does not stop
    // the picture from counting as black.
    const QByteArray black = makeJpeg(QSize(176, 144), Qt::black, Qt::white, 20);  // text-like bright corner
    const QByteArray bright = makeJpeg(QSize(176, 144), Qt::gray);
    QByteArray pad;
    // Twenty header-like lines. The client reads each one as a pass, which lets the countdown be
    // counted in passes.
    for (int i = 0; i < 20; ++i) pad += "X-Pad: " + QByteArray::number(i) + "\r\n";
    LoopbackHttpServer server([&](Conn& c) {
        // A reconnection would add passes and OnBlack calls, so only the first connection sends.
        if (c.index > 0) return (void)c.waitClosed();
        // Content-Length parts; after the body: "\r\n" (an empty line pass) before the next delimiter.
        c.send(multipartHead() + "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
               QByteArray::number(black.size()) + "\r\n\r\n" + black + pad + part(bright) + pad);
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    TServerAttributes a = attrs(server.port(), sink);
    // VarnekServer with ueberwachung is one of the combinations that processes every frame (see
    // DecimationTest).
    a.ServerTyp = VarnekServer;
    a.ueberwachung = true;  // every frame processed (a door window would skip every second one)
    auto client = makeClient(a, probe, nullptr, kStallMs);
    client->start();
    // The stall comes while reading lines after the bright part. The report below expects error 1,
    // the same as stall_in_part_header.
    ASSERT_TRUE(probe.waitUntil([&] { return !probe.reports.empty(); }));  // the stall after the pad
    client.reset();
    // After the black frame: its own pass 10 -> 9, then 9 passes to 0, then OnBlack on each of the
    // remaining 11 pad lines. The bright part's lines (its delimiter, type and length headers) fire it
    // too, until the bright frame resets everything.
    EXPECT_EQ(probe.blackCalls, 11 + 3);
    // Only the bright frame reaches the sink. The black frame is never presented.
    ASSERT_EQ(sink->frames.size(), 1u);
    EXPECT_EQ(probe.reports[0].ErrorNo, 1);
}

// Fourteen black frames would run the countdown past zero if the black test were on.
TEST_F(StreamClientTest, ShowEveryPictureSwitchesTheBlackTestOff) {
    const QByteArray black = makeJpeg(QSize(64, 48), Qt::black);
    LoopbackHttpServer server([&](Conn& c) {
        if (c.index > 0) return (void)c.waitClosed();
        QByteArray s = multipartHead();
        for (int i = 0; i < 14; ++i) s += part(black);
        c.send(s + "--myboundary\r\n");
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    TServerAttributes a = attrs(server.port(), sink);
    // VarnekServer2 with ueberwachung processes every frame, so all fourteen reach the decoder.
    a.ServerTyp = VarnekServer2;
    a.ueberwachung = true;
    a.zeigeImmer = true;
    auto client = makeClient(a, probe);
    client->start();
    // All 14 black frames are shown, and OnBlack is never called.
    ASSERT_TRUE(probe.waitUntil([&] { return sink->frames.size() >= 14; }));
    client.reset();
    EXPECT_EQ(probe.blackCalls, 0);
}

// ---- reconnection back-off ----

TEST_F(StreamClientTest, BackoffDoublesUpToFiveSeconds) {
    // Every attempt on the refused port fails, so each wait follows a failure and the back-off is
    // never reset.
    Probe probe;
    std::vector<int> delays;
    auto client = makeClient(attrs(refusedPort(), nullptr), probe, &delays);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return delays.size() >= 8; }));
    client.reset();
    // Each wait is twice the last, starting at 200 ms and capped at 5000 ms: 3200 × 2 = 6400
    // becomes 5000.
    const std::vector<int> expect = {200, 400, 800, 1600, 3200, 5000, 5000, 5000};
    EXPECT_EQ(std::vector<int>(delays.begin(), delays.begin() + 8), expect);
}

TEST_F(StreamClientTest, BackoffStartsAgainAfterAShownFrame) {
    // Each connection: one frame, then the server hangs up.
    LoopbackHttpServer server([](Conn& c) { c.send(multipartHead() + part(red()) + "--myboundary\r\n"); });
    Probe probe;
    std::vector<int> delays;
    auto client = makeClient(attrs(server.port(), std::make_shared<ProbeSink>(probe)), probe, &delays);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return delays.size() >= 4; }));
    client.reset();
    // Each attempt showed a frame before failing, so every wait starts again from 200 ms.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(delays[i], 200) << i;
}

TEST_F(StreamClientTest, RealWaitIsInterruptedByTermination) {
    Probe probe;
    // No test sleeper is set: the client waits in earnest between attempts.
    auto client = std::make_unique<TMJPEGDecoder>(true, attrs(refusedPort(), nullptr), TStreamSettings{});
    probe.hook(*client);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return !probe.reports.empty(); }));
    // The client is now waiting (at most 200 ms here, 5 s later); destruction must not wait it out.
    client.reset();
    // Exactly one report: destruction ended the first wait before a second attempt could report.
    EXPECT_EQ(probe.reports.size(), 1u);
}

// ---- callbacks and their order ----

TEST_F(StreamClientTest, SignalsArriveInOrderOnTheCreatingThread) {
    // Two pictures of different shapes: 160x90 first, then the 64x48 red one.
    LoopbackHttpServer server([](Conn& c) {
        c.send(multipartHead() + part(makeJpeg(QSize(160, 90), Qt::blue)) + part(red()));
        c.waitClosed();
    });
    // TLatestFrameSink keeps only the newest frame. The frameShown handler drains it with take()
    // until it is empty.
    auto sink = std::make_shared<video::TLatestFrameSink>();
    std::vector<std::string> order;
    std::vector<double> aspects;
    // Created on the main thread. The checks in onThisThread require every handler to run there,
    // not on the client's thread.
    TMJPEGDecoder client(true, attrs(server.port(), sink), {});
    const auto onThisThread = [&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    };
    QObject::connect(&client, &TMJPEGDecoder::frameShown, [&] {
        onThisThread();
        while (sink->take()) order.push_back("frame");
    });
    QObject::connect(&client, &TMJPEGDecoder::aspectRatio, [&](double r) {
        onThisThread();
        aspects.push_back(r);
        order.push_back("aspect");
    });
    // Stands for the first-picture signal in the recorded order.
    QObject::connect(&client, &TMJPEGDecoder::firstPictureShown, [&] { order.push_back("save"); });
    client.start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    // Processing events here is what delivers the queued signals to the handlers above.
    while (order.size() < 3 && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The client is a stack object here, so it is stopped and joined explicitly before the last
    // events are run.
    client.Terminate();
    client.wait();
    // Runs signals still queued after the client stopped, so that the counts below are complete.
    QCoreApplication::processEvents();
    ASSERT_GE(order.size(), 3u);
    // The aspect ratio comes before the first frame that uses it.
    EXPECT_EQ(order[0], "aspect");
    EXPECT_EQ(order[1], "frame");
    EXPECT_EQ(std::count(order.begin(), order.end(), "save"), 1);
    // The 64x48 picture has another ratio (4:3), yet no second aspect signal follows. The ratio is
    // reported once, for the first picture.
    EXPECT_EQ(std::count(order.begin(), order.end(), "aspect"), 1);
    ASSERT_EQ(aspects.size(), 1u);
    // 160 / 90 is about 1.78.
    EXPECT_DOUBLE_EQ(aspects[0], 160.0 / 90.0);
}

TEST_F(StreamClientTest, FramesWhileTheOwnerIsBusyWakeItOnceAndItGetsTheNewest) {
    constexpr int kFrames = 12;
    LoopbackHttpServer server([](Conn& c) {
        if (c.index > 0) return (void)c.waitClosed();
        QByteArray s = multipartHead();
        for (int i = 0; i < kFrames; ++i)
            s += part(makeJpeg(QSize(64, 48), QColor::fromHsv(i * 30, 255, 255)));
        c.send(s + "--myboundary\r\n");
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<video::TLatestFrameSink>();
    TMJPEGDecoder client(true, attrs(server.port(), sink), {});
    probe.hook(client);
    client.start();
    // The owner's thread is busy (no events run) while every frame is shown.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (client.framesShown() < kFrames && std::chrono::steady_clock::now() < end) QThread::msleep(5);
    // 12 frames shown means 12 presents into the sink before the owner looked at any of them.
    ASSERT_EQ(client.framesShown(), quint64(kFrames));
    probe.pumpFor(50);
    // Twelve frames while the owner was busy produced one delivered notice.
    EXPECT_EQ(probe.frameNotices, 1);
    const auto newest = sink->take();
    ASSERT_TRUE(newest.has_value());
    // Sequence numbers start at 1, so the newest of 12 frames carries 12. The 11 before it were
    // replaced in the sink without being taken.
    EXPECT_EQ(newest->sequence, quint64(kFrames));
    EXPECT_EQ(sink->replacedCount(), quint64(kFrames - 1));
    client.Terminate();
    client.wait();
}

TEST_F(StreamClientTest, NoSignalOfADestroyedClientArrives) {
    Probe probe;
    auto client = std::make_unique<TMJPEGDecoder>(true, attrs(refusedPort(), nullptr), TStreamSettings{});
    probe.hook(*client);
    // The wait before the second attempt comes after the first attempt's report was sent.
    std::atomic<bool> waiting{false};
    TMJPEGDecoder* raw = client.get();
    // The sleeper reads raw and waiting by reference. Both live until the end of the test, after
    // the client is destroyed.
    client->setSleeper([&](int) {
        waiting = true;
        QThread::msleep(5);
        return !raw->isInterruptionRequested();
    });
    client->start();
    // This thread runs no events before the client goes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!waiting && std::chrono::steady_clock::now() < end) QThread::msleep(5);
    ASSERT_TRUE(waiting);
    client.reset();
    // Running events only after destruction shows that the queued report of the destroyed client
    // is dropped.
    probe.pumpFor(50);
    EXPECT_TRUE(probe.reports.empty());
}

TEST_F(StreamClientTest, TileIsLetterboxedAtTheSinkSizeWithCaption) {
    LoopbackHttpServer server([](Conn& c) {
        c.send(multipartHead() + part(makeJpeg(QSize(640, 480), Qt::red)));
        c.waitClosed();
    });
    Probe probe;
    // A wide, low area: 400x150 for a 4:3 picture.
    auto sink = std::make_shared<ProbeSink>(probe, QSize(400, 150));
    TServerAttributes a = attrs(server.port(), sink);
    // With ueberwachung the frame is a tile of the sink's exact size, not the decoded picture.
    a.ueberwachung = true;
    auto client = makeClient(a, probe);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return !sink->frames.empty(); }));
    client.reset();
    const QImage img = sink->frames[0].image;
    ASSERT_EQ(img.size(), QSize(400, 150));
    // 640x480 into 400x150: fit to the height, width 200, left edge 100.
    EXPECT_EQ(img.pixel(50, 140), qRgb(255, 255, 255));
    // The right margin starts at 100 + 200 = 300.
    EXPECT_EQ(img.pixel(350, 140), qRgb(255, 255, 255));
    const QRgb mid = img.pixel(200, 140);
    // JPEG coding moves colours slightly, so red is checked by range and not by exact value.
    EXPECT_GT(qRed(mid), 200);
    EXPECT_LT(qGreen(mid), 60);
    // The caption starts with the camera name from attrs, followed by two spaces.
    EXPECT_TRUE(sink->frames[0].caption.startsWith("Entrance  "));
}

TEST_F(StreamClientTest, ViperCropCutsBothSidesAndSetsTheAspect) {
    // 200x100 green with 20-pixel red bands at both sides.
    QImage src(200, 100, QImage::Format_RGB32);
    src.fill(Qt::green);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 20; ++x) {
            src.setPixel(x, y, qRgb(255, 0, 0));
            src.setPixel(199 - x, y, qRgb(255, 0, 0));
        }
    video::JpegEncoder enc;
    // Quality 95 keeps the colour edges near where they were drawn.
    const QByteArray jpeg = enc.encode(src, 95);
    LoopbackHttpServer server([&](Conn& c) {
        c.send(multipartHead() + part(jpeg));
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    TServerAttributes a = attrs(server.port(), sink);
    a.ServerTyp = ViperCam;
    // A crop of 10 removes 10 percent of the width from each side: 200 × 10 / 100 = 20 pixels,
    // exactly the red bands.
    a.viperCrop = 10;
    auto client = makeClient(a, probe);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return !sink->frames.empty() && !probe.aspects.empty(); }));
    client.reset();
    // 200 − 2 × 20 = 160 wide over 100 high gives 1.6. The aspect is reported for the cropped
    // picture.
    EXPECT_DOUBLE_EQ(probe.aspects[0], (200.0 - 2 * 200.0 * 10 / 100) / 100.0);
    const QImage img = sink->frames[0].image;
    EXPECT_EQ(img.size(), QSize(160, 100));
    // x = 2 and x = 157 lie just inside the cropped picture's edges. Had the crop missed, they
    // would still show red.
    EXPECT_LT(qRed(img.pixel(2, 50)), 60);  // the red bands are gone
    EXPECT_LT(qRed(img.pixel(157, 50)), 60);
}

// A running stream draws every frame into memory the GUI gave back: a handful of pictures circulate,
// none is allocated per frame. The "GUI" here takes each frame on the client's signal, as a picture
// control does.
struct ReuseCase {
    const char* name;
    // true gives ueberwachung, the tile mode. false gives the door mode.
    bool tile;
    // The sink's target size. For the door case it is just below 320x240, so JpegScale keeps the
    // full size.
    QSize area;
};
// Each mode runs AFewPicturesCirculate with its own picture area.
class BufferReuseTest : public StreamClientTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(BufferReuseTest, AFewPicturesCirculate) {
    const ReuseCase& c = GetParam();
    // Forty frames with 5 ms pauses, so the GUI handler gets several chances to take frames in
    // between.
    constexpr int kFrames = 40;
    const QByteArray jpeg = makeJpeg(QSize(320, 240), Qt::darkGreen);
    LoopbackHttpServer server([&](Conn& conn) {
        // Only the first connection streams, so exactly kFrames are shown.
        if (conn.index > 0) return (void)conn.waitClosed();
        conn.send(multipartHead());
        for (int i = 0; i < kFrames; ++i) {
            conn.send(part(jpeg));
            conn.pause(5);
        }
        conn.send("--myboundary\r\n");
        conn.waitClosed();
    });
    auto sink = std::make_shared<video::TLatestFrameSink>();
    sink->setTargetSize(c.area);
    TServerAttributes a = attrs(server.port(), sink);
    a.ueberwachung = c.tile;
    TMJPEGDecoder client(true, a, {});
    QImage shown;
    // Distinct storage addresses of the pictures taken. Reused buffers give the same address
    // again.
    std::set<const uchar*> memory;
    int taken = 0;
    QObject::connect(&client, &TMJPEGDecoder::frameShown, [&] {
        if (auto f = sink->take()) {
            memory.insert(f->image.constBits());
            // The newly taken picture becomes the one shown, and the one shown before goes back to
            // the sink to be drawn into again.
            sink->recycle(std::exchange(shown, std::move(f->image)));
            ++taken;
        }
    });
    client.start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.framesShown() < kFrames && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Delivers signals still queued after the last frame, before the client stops.
    QCoreApplication::processEvents();
    client.Terminate();
    client.wait();
    ASSERT_EQ(client.framesShown(), quint64(kFrames)) << c.name;
    // However busy the machine, the GUI took several frames, so pictures went round more than once.
    EXPECT_GE(taken, 3) << c.name;
    // At most five distinct buffers for forty frames.
    EXPECT_LE(memory.size(), 5u) << c.name;
    // A door delivers the decoded 320x240 picture, while a tile delivers a picture of the tile
    // area.
    EXPECT_EQ(shown.size(), c.tile ? c.area : QSize(320, 240)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, BufferReuseTest,
                         ::testing::Values(ReuseCase{"door", false, {318, 238}},
                                           ReuseCase{"tile", true, {200, 120}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tile pictures go round between the client and the GUI, and the client leaves their white margins as
// they were. A tile picture carries no caption (the tile's label above it shows the caption): outside
// the camera picture every tile frame is plain white, before and after midnight, while the caption
// each frame brings for the label changes with the date.
TEST_F(StreamClientTest, TilePicturesAreWhiteOutsideThePictureAndCarryNoCaption) {
    // Month and day without leading zeros: "12/31/24" becomes "1/1/25".
    const QLocale before;
    // Captions format dates by the default locale, so it is fixed here and restored by the guard
    // on every way out of the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    // The fake clock starts one second before midnight. Its time is moved past midnight from the
    // frame handler.
    FakeClock clock(1000, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
    constexpr int kFrames = 40;
    // A tall tile: the picture is letterboxed below a white band, and the caption lies in that band.
    // At 400 pixels wide the picture is decoded at full size, row by row into the tile.
    constexpr QSize kTileSize(400, 400);
    // 640x480 into a 400x400 tile is 400x300 of picture, which leaves 100 rows of white.
    const QByteArray jpeg = makeJpeg(QSize(640, 480), Qt::darkGreen);
    LoopbackHttpServer server([&](Conn& conn) {
        // Only the first connection streams, so the count of frames stays at kFrames.
        if (conn.index > 0) return (void)conn.waitClosed();
        conn.send(multipartHead());
        for (int i = 0; i < kFrames; ++i) {
            conn.send(part(jpeg));
            conn.pause(20);
        }
        conn.send("--myboundary\r\n");
        conn.waitClosed();
    });
    auto sink = std::make_shared<video::TLatestFrameSink>();
    sink->setTargetSize(kTileSize);
    TServerAttributes a = attrs(server.port(), sink);
    a.ueberwachung = true;
    TMJPEGDecoder client(true, a, {});
    QImage shown;
    std::set<QString> captions;
    // Pictures are identified by storage rather than by pixels, so reuse can be counted.
    std::set<qint64> pictures;
    int taken = 0, wrongPixels = 0;
    QObject::connect(&client, &TMJPEGDecoder::frameShown, [&] {
        auto f = sink->take();
        if (!f) return;
        ++taken;
        captions.insert(f->caption);
        // The upper half of the cache key is taken so that in-place changes to a reused picture do
        // not make it count as new.
        pictures.insert(f->image.cacheKey() >> 32);
        // A white picture of the same format, used as the reference for every pixel outside the
        // camera picture.
        QImage fresh(kTileSize, QImage::Format_RGB32);
        fresh.fill(Qt::white);
        for (int y = 0; y < kTileSize.height(); ++y)
            for (int x = 0; x < kTileSize.width(); ++x)
                if (!f->picture.contains(x, y) && f->image.pixel(x, y) != fresh.pixel(x, y)) ++wrongPixels;
        // After the fourth frame taken, the clock jumps to the new year, so later captions carry
        // the new date.
        if (taken == 4) clock.setNow(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)));
        sink->recycle(std::exchange(shown, std::move(f->image)));
    });
    client.start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.framesShown() < kFrames && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    client.Terminate();
    client.wait();
    // At least six frames taken: enough on each side of the clock change, and enough for pictures
    // to be reused.
    ASSERT_GE(taken, 6);
    EXPECT_EQ(captions.size(), 2u);             // before and after midnight
    EXPECT_LT(pictures.size(), size_t(taken));  // pictures went round
    EXPECT_EQ(wrongPixels, 0);
}

TEST_F(StreamClientTest, DisplayIsKeptOnWhileVideoFlows) {
    LoopbackHttpServer server([](Conn& c) {
        c.send(multipartHead() + part(red()));
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    // The count is read first, because other tests may leave the screen-saver count where it was.
    const int before = video::ScreenSaverInhibitor::holders();
    auto client = makeClient(attrs(server.port(), sink), probe);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return !sink->frames.empty(); }));
    // While frames flow, the client holds one more inhibitor. Its destruction must give that back.
    EXPECT_EQ(video::ScreenSaverInhibitor::holders(), before + 1);
    client.reset();
    EXPECT_EQ(video::ScreenSaverInhibitor::holders(), before);
}

TEST_F(StreamClientTest, GatewayKeepAliveDatagramEverySecondPass) {
    // A UDP socket on an ephemeral loopback port receives the keep-alive datagrams.
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in sa asks the system for a free port. getsockname then reads back which one was
    // given.
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(udp, reinterpret_cast<sockaddr*>(&sa), &len);
    QByteArray lines;
    for (int i = 0; i < 10; ++i) lines += "X-Pad: " + QByteArray::number(i) + "\r\n";
    LoopbackHttpServer server([&](Conn& c) {
        if (c.index > 0) return (void)c.waitClosed();
        // One delimiter line, then ten header lines, then a stall. The client makes one pass per
        // line before the report.
        c.send(multipartHead() + "--myboundary\r\n" + lines);
        c.waitClosed();
    });
    Probe probe;
    TServerAttributes a = attrs(server.port(), nullptr);
    // The gateway address is the loopback address. setMoxaPort directs the datagrams to the socket
    // above.
    a.isMoxa = true;
    a.moxaIP = "127.0.0.1";
    auto client = makeClient(a, probe, nullptr, kStallMs);
    client->setMoxaPort(ntohs(sa.sin_port));
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return !probe.reports.empty(); }));  // the stall after the lines
    client.reset();
    int datagrams = 0;
    char buf[16];
    for (;;) {
        // MSG_DONTWAIT returns an error once the queue is empty, which ends the count. Each
        // datagram must have the same three bytes.
        const ssize_t n = ::recv(udp, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) break;
        ASSERT_EQ(QByteArray(buf, int(n)), QByteArray("\x1F\x44\x5B", 3));
        ++datagrams;
    }
    ::close(udp);
    // Eleven passes (the rest of the delimiter line and ten header lines): five datagrams.
    EXPECT_EQ(datagrams, 5);
}

// ---- hostile and broken cameras ----

// Sends header lines of `lineBytes` each until the client goes away or `limit` bytes are out; returns
// what was sent.
qint64 floodHeaderLines(Conn& c, const QByteArray& status, int lineBytes, qint64 limit, int pauseMs = 0) {
    // Counts only the header lines sent, not the status line.
    qint64 sent = 0;
    if (!c.send(status + "\r\n")) return sent;
    // Each line is a Digest challenge whose realm is lineBytes bytes long. With 64 KiB, one line
    // is larger than a reasonable header line.
    const QByteArray line =
        "WWW-Authenticate: Digest realm=\"" + QByteArray(lineBytes, 'r') + "\", nonce=\"n\"\r\n";
    while (sent < limit) {
        // send fails once the client has closed, which ends the flood early.
        if (!c.send(line)) break;
        sent += line.size();
        // The pause also ends the loop when it reports failure.
        if (pauseMs > 0 && !c.pause(pauseMs)) break;
    }
    return sent;
}

TEST_F(StreamClientTest, FloodOfChallengeLinesIsCutOffAndReportedAsUnauthorized) {
    // Written on the server's thread and read here after the server stops.
    std::atomic<qint64> sent{0};
    LoopbackHttpServer server([&](Conn& c) {
        // The flood holds a usable challenge; the answer to it is refused plainly.
        if (c.index > 0) return (void)c.send("HTTP/1.1 401 Unauthorized\r\n\r\n");
        // 64 KiB lines up to 64 MiB in total.
        sent = floodHeaderLines(c, "HTTP/1.1 401 Unauthorized", 64 * 1024, 64 * 1024 * 1024);
    });
    Probe probe;
    TServerAttributes a = attrs(server.port(), nullptr);
    a.UserName = "admin";
    a.Password = "pw";
    auto client = makeClient(a, probe);
    client->start();
    // A longer limit of 20000 ms: reading up to the client's limit may take a while on a loaded
    // machine.
    ASSERT_TRUE(probe.waitUntil([&] { return !probe.reports.empty(); }, 20000));
    client.reset();
    // The server is stopped before sent is read.
    server.stop();
    // Even though the response was cut off, it is still reported as an authorization failure.
    EXPECT_EQ(probe.reports[0].ErrorNo, 11);
    // The client stopped reading at its limit; what the server got out is that plus socket buffers.
    EXPECT_LT(sent.load(), 16 * 1024 * 1024);
}

TEST_F(StreamClientTest, CameraThatTricklesItsHeadOrAPartIsReported) {
    struct Case {
        const char* what;
        std::function<void(Conn&)> serve;
        int error;
    };
    // Each case keeps every single read within the read time-out. Only the overall deadlines set
    // below can end them.
    const Case cases[] = {
        // Header lines for ever, each well within the read time-out.
        {"endless header lines", [](Conn& c) { floodHeaderLines(c, "HTTP/1.1 200 OK", 10, 1 << 30, 50); }, 9},
        // A picture trickled a few bytes at a time.
        {"trickled picture",
         [](Conn& c) {
             // The part has no Content-Length, so a trickled body is error 3, as in
             // stall_in_body_without_length.
             if (!c.send(multipartHead() + "--myboundary\r\nContent-Type: image/jpeg\r\n\r\n")) return;
             const QByteArray j = red();
             for (qsizetype i = 0; i < j.size(); i += 4)
                 if (!c.send(j.mid(i, 4)) || !c.pause(50)) return;
         },
         3},
        // The header lines of a part trickled.
        {"trickled part header",
         [](Conn& c) {
             if (!c.send(multipartHead() + "--myboundary\r\n")) return;
             // Endless part-header lines give error 1, as a stall in a part header does.
             for (int i = 0; i < 10000; ++i)
                 if (!c.send("X-Pad: " + QByteArray::number(i) + "\r\n") || !c.pause(50)) return;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler captures c by reference. It stays valid because the server is stopped before
        // the end of the iteration.
        LoopbackHttpServer server([&](Conn& conn) {
            if (conn.index > 0) return (void)conn.waitClosed();
            c.serve(conn);
        });
        Probe probe;
        auto sink = std::make_shared<ProbeSink>(probe);
        auto client = makeClient(attrs(server.port(), sink), probe);
        // Deadlines of 600 ms, well below the 3000 ms read time-out of makeClient, so the
        // deadlines end the case and not the time-out.
        client->setDeadlines(600, 600);
        client->start();
        ASSERT_TRUE(probe.waitUntil([&] { return !probe.reports.empty(); }));
        client.reset();
        server.stop();
        EXPECT_EQ(probe.reports[0].ErrorNo, c.error);
        // No case completes a picture, so no frame may be shown.
        EXPECT_TRUE(sink->frames.empty());
    }
}

TEST_F(StreamClientTest, DigestCameraIsNeverSentBasicAgain) {
    // The server never challenges with Basic. It only refuses any request without Digest
    // credentials.
    LoopbackHttpServer server([](Conn& c) {
        if (!c.request.contains("Authorization: Digest ")) {
            c.send(
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n0nce\", "
                "qop=\"auth\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // One picture per connection, then the camera drops it: the client reconnects.
        c.send(multipartHead() + part(red()) + "--myboundary\r\n");
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    TServerAttributes a = attrs(server.port(), sink);
    a.UserName = "admin";
    a.Password = "pass";
    auto client = makeClient(a, probe);
    client->start();
    // Three frames need at least three connections after the first refusal, so there are at least
    // four requests.
    ASSERT_TRUE(probe.waitUntil([&] { return sink->frames.size() >= 3; }));
    client.reset();
    const auto reqs = server.requests();
    ASSERT_GE(reqs.size(), 4);
    // Only the very first request uses Basic. Once a Digest challenge is seen, every request after
    // it, reconnections included, answers with Digest.
    EXPECT_TRUE(reqs[0].contains("Authorization: Basic "));
    for (qsizetype i = 1; i < reqs.size(); ++i) {
        EXPECT_FALSE(reqs[i].contains("Basic")) << i;
        EXPECT_TRUE(reqs[i].contains("Authorization: Digest ")) << i;
    }
    // A later call to the same camera starts with Digest too.
    Probe later;
    auto laterSink = std::make_shared<ProbeSink>(later);
    TServerAttributes b = attrs(server.port(), laterSink);
    b.UserName = "admin";
    b.Password = "pass";
    auto second = makeClient(b, later);
    // The index of the second client's first request, which is the one checked at the end of the
    // test.
    const qsizetype before = server.requests().size();
    second->start();
    ASSERT_TRUE(later.waitUntil([&] { return !laterSink->frames.empty(); }));
    second.reset();
    // The second client goes straight to Digest, so the choice outlives the first client.
    EXPECT_TRUE(server.requests().at(before).contains("Authorization: Digest "));
}

TEST_F(StreamClientTest, WrongContentLengthsNeverReachTheFrames) {
    std::vector<QByteArray> sent;
    // Four pictures of different hues, so that each received body can be matched to the one sent.
    for (int i = 0; i < 4; ++i) sent.push_back(makeJpeg(QSize(64, 48), QColor::fromHsv(i * 80, 255, 255)));
    LoopbackHttpServer server([&](Conn& c) {
        if (c.index > 0) return (void)c.waitClosed();
        // Each part is followed by CRLF before the next delimiter, as it would be on a real
        // stream.
        auto counted = [](const QByteArray& j, qsizetype announced) {
            return "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                   QByteArray::number(announced) + "\r\n\r\n" + j + "\r\n";
        };
        // A stale part header from an earlier frame: too short, then too long, then right.
        c.send(multipartHead() + counted(sent[0], sent[0].size() - 47) +
               counted(sent[1], sent[1].size() + 41) + counted(sent[2], sent[2].size()) +
               counted(sent[3], sent[3].size()) + "--myboundary\r\n");
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    auto client = makeClient(attrs(server.port(), sink), probe);
    std::vector<QByteArray> received;
    // The tap sees the raw body of each part. It runs on the client thread, hence the probe's
    // mutex.
    client->setFrameTap([&](const QByteArray& body) {
        std::lock_guard l(probe.m);
        received.push_back(body);
    });
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return sink->frames.size() >= 4; }));
    client.reset();
    // Each body arrives byte for byte as sent, whatever length its header announced, and no error
    // is reported.
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(probe.reports.empty());
}

TEST_F(StreamClientTest, PictureClaimingAHugeSizeIsADisturbanceNotAnAllocation) {
    LoopbackHttpServer server([](Conn& c) {
        if (c.index > 0) return (void)c.waitClosed();
        // The JPEG's header claims 8200x100 pixels. That is rejected before any memory for the
        // picture is taken.
        c.send(multipartHead() + part(jpegClaiming(QSize(8200, 100))));
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    auto client = makeClient(attrs(server.port(), sink), probe);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return !probe.reports.empty(); }));
    client.reset();
    // Error 22, the same as an undecodable picture, with the claimed size in the text.
    EXPECT_EQ(probe.reports[0].ErrorNo, 22);
    EXPECT_TRUE(probe.reports[0].AddInfo.contains("Picture too large: 8200 x 100 pixels"))
        << probe.reports[0].AddInfo.toStdString();
    EXPECT_TRUE(sink->frames.empty());
    // By these calls, each side may be at most 8192: 8192 passes, and 8193 in either side fails.
    EXPECT_TRUE(pictureSizeAllowed(QSize(8192, 8192)));
    EXPECT_FALSE(pictureSizeAllowed(QSize(65000, 65000)));
    EXPECT_FALSE(pictureSizeAllowed(QSize(100, 8193)));
}

TEST_F(StreamClientTest, StopDecodesNoneOfThePartsAlreadyRead) {
    LoopbackHttpServer server([](Conn& c) {
        QByteArray s = multipartHead();
        for (int i = 0; i < 40; ++i) s += part(red());
        // Forty parts in one send, so most of them are already in the client's buffer when the
        // first one is shown.
        c.send(s);  // all of them at once: most arrive in one read
        c.waitClosed();
    });
    Probe probe;
    TMJPEGDecoder* clientPtr = nullptr;
    class StoppingSink : public video::IFrameSink {
      public:
        // Holds a reference to the test's pointer, which is filled in after makeClient.
        explicit StoppingSink(TMJPEGDecoder*& c) : m_client(c) {}
        // An empty target size, so the picture is decoded at full size.
        QSize targetSize() const override { return {}; }
        void present(video::TVideoFrame) override {
            ++shown;
            // Terminate is called from inside present, on the client's own thread.
            m_client->Terminate();  // the owner stops the stream as the first picture arrives
        }
        std::atomic<int> shown{0};

      private:
        // A reference to the pointer, not a copy of it. At construction the pointer is still null.
        TMJPEGDecoder*& m_client;
    };
    auto sink = std::make_shared<StoppingSink>(clientPtr);
    auto client = makeClient(attrs(server.port(), sink), probe);
    // Must be set before start, because present dereferences it on the first frame.
    clientPtr = client.get();
    client->start();
    // wait returns false if the thread is still running after 8000 ms.
    ASSERT_TRUE(client->wait(8000));
    EXPECT_EQ(sink->shown.load(), 1);
    // One part received: the parts already in the buffer are neither counted nor decoded after
    // Terminate.
    EXPECT_EQ(client->framesReceived(), 1u);
}

struct ScaleCase {
    QSize full, target;
    video::JpegScale expected;
};
// Each ScaleCase gives a full picture size, a target size and the expected scale.
class JpegScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(JpegScaleTest, SmallestFastScaleThatCoversTheTarget) {
    const ScaleCase& c = GetParam();
    // chooseScale picks the smallest of 1/8, 1/4, 1/2 and 1 whose scaled size still covers the
    // target in both directions.
    EXPECT_EQ(video::JpegDecoder::chooseScale(c.full, c.target), c.expected)
        << c.target.width() << "x" << c.target.height();
}

// Only 1, 1/2, 1/4 and 1/8: the other DCT factors cost more than decoding the whole picture.
INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegScaleTest,
    ::testing::Values(ScaleCase{{640, 480}, {}, {1, 1}},             // no target: full size
                      ScaleCase{{640, 480}, {1920, 1080}, {1, 1}},   // never enlarged
                      ScaleCase{{640, 480}, {320, 240}, {1, 2}},     // exactly half
                      ScaleCase{{640, 480}, {321, 240}, {1, 1}},     // not 5/8
                      ScaleCase{{640, 480}, {636, 477}, {1, 1}},     // a door area: not 7/8
                      ScaleCase{{640, 480}, {360, 270}, {1, 1}},     // a 480x270 tile's picture
                      ScaleCase{{640, 480}, {160, 120}, {1, 4}},     //
                      ScaleCase{{640, 480}, {80, 60}, {1, 8}},       //
                      ScaleCase{{640, 480}, {10, 10}, {1, 8}},       // never below 1/8
                      ScaleCase{{1280, 720}, {636, 357}, {1, 2}},    // an HD camera in a door area
                      ScaleCase{{1280, 720}, {300, 170}, {1, 4}},    //
                      ScaleCase{{1281, 721}, {641, 361}, {1, 2}}));  // sizes round up

// What a door picture of each size delivers for each picture area: the DCT scale does what it can,
// the rest is left to painting.
struct DeliveredCase {
    // The sink's area and the picture expected to reach it.
    QSize camera, area, delivered;
};
// Each DeliveredCase sends one picture and checks the size of the image that reaches the sink.
class DeliveredSizeTest : public StreamClientTest, public ::testing::WithParamInterface<DeliveredCase> {};

// attrs leaves ueberwachung unset, so these are door pictures. The image arrives at the decoded
// size, not resized to the area.
TEST_P(DeliveredSizeTest, DoorPictureComesAtThePowerOfTwoScaleAboveTheArea) {
    const DeliveredCase& c = GetParam();
    const QByteArray jpeg = makeJpeg(c.camera, Qt::darkCyan);
    LoopbackHttpServer server([&](Conn& conn) {
        conn.send(multipartHead() + part(jpeg));
        conn.waitClosed();
    });
    Probe probe;
    // The sink's target size is the picture area given to chooseScale.
    auto sink = std::make_shared<ProbeSink>(probe, c.area);
    auto client = makeClient(attrs(server.port(), sink), probe);
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return !sink->frames.empty(); }));
    client.reset();
    EXPECT_EQ(sink->frames[0].image.size(), c.delivered);
    // Whatever the decode scale, sourceSize keeps the camera's full size.
    EXPECT_EQ(sink->frames[0].sourceSize, c.camera);
}

// 560x420 needs full size because half gives only 320x240. For 1280x960, half gives 640x480, which
// covers 636x477. For 1280x720, a quarter gives 320x180, which covers 300x170. A larger area never
// enlarges the picture.
INSTANTIATE_TEST_SUITE_P(Areas, DeliveredSizeTest,
                         ::testing::Values(DeliveredCase{{640, 480}, {636, 477}, {640, 480}},
                                           DeliveredCase{{640, 480}, {560, 420}, {640, 480}},
                                           DeliveredCase{{640, 480}, {320, 240}, {320, 240}},
                                           DeliveredCase{{1280, 960}, {636, 477}, {640, 480}},
                                           DeliveredCase{{1280, 720}, {300, 170}, {320, 180}},
                                           DeliveredCase{{640, 480}, {1280, 960}, {640, 480}}));

}  // namespace
