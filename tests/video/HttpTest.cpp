// The HTTP module: status and header parsing, de-chunking with chunk borders anywhere, Basic and
// Digest authentication (RFC 7616 examples), and whole requests against a loopback server.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "net/Http.h"
#include "net/HttpAuth.h"
#include "support/LoopbackHttpServer.h"

using namespace portvue::net;
using portvue::test::LoopbackHttpServer;

namespace {

// Field ok says whether parsing must succeed; code and reason are checked only when it does.
struct StatusCase {
    const char* line;
    bool ok;
    int code;
    const char* reason;
};

class StatusLineTest : public ::testing::TestWithParam<StatusCase> {};

// Cases that must fail end after checking that nothing was returned.
TEST_P(StatusLineTest, Parses) {
    const StatusCase& c = GetParam();
    const auto st = parseStatusLine(c.line);
    ASSERT_EQ(st.has_value(), c.ok) << c.line;
    if (!c.ok) return;
    EXPECT_EQ(st->code, c.code);
    EXPECT_EQ(st->reason, QByteArray(c.reason));
}

// A space after the code, or nothing at all, gives an empty reason. A non-digit code, a protocol
// other than HTTP, a missing space after the version, and an empty line are all refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatusLineTest,
    ::testing::Values(StatusCase{"HTTP/1.1 200 OK", true, 200, "OK"},
                      StatusCase{"HTTP/1.0 401 Unauthorized", true, 401, "Unauthorized"},
                      StatusCase{"HTTP/1.1 509 ", true, 509, ""},
                      StatusCase{"HTTP/1.1 503 Service Unavailable", true, 503, "Service Unavailable"},
                      StatusCase{"HTTP/1.1 204", true, 204, ""}, StatusCase{"HTTP/1.1 2x0 OK", false, 0, ""},
                      StatusCase{"ICY 200 OK", false, 0, ""}, StatusCase{"HTTP/1.1200 OK", false, 0, ""},
                      StatusCase{"", false, 0, ""}));

// The value loses the spaces after the colon, plus its trailing spaces and CR. A line without a
// colon, or with an empty name, gives nothing.
TEST(HttpHeaderLine, NameAndTrimmedValue) {
    const auto h = parseHeaderLine("Content-Type:  multipart/x-mixed-replace; boundary=x \r");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->name, "Content-Type");
    EXPECT_EQ(h->value, "multipart/x-mixed-replace; boundary=x");
    EXPECT_FALSE(parseHeaderLine("no colon here"));
    EXPECT_FALSE(parseHeaderLine(": value"));
}

// The wire is split at every point from 0 to its full size. The parser must not consume the four
// body bytes, hence wire.size() - 4. Headers are looked up case-insensitively.
TEST(HttpHeadParser, SameHeadWhateverTheSplit) {
    const QByteArray wire =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n"
        "Content-Length: 12\r\n\r\nBODY";
    for (qsizetype split = 0; split <= wire.size(); ++split) {
        HttpHeadParser p;
        qsizetype used1 = 0, used2 = 0;
        auto r = p.feed(QByteArrayView(wire).first(split), used1);
        // The second feed starts at used1 rather than at split, so bytes the first call left
        // unconsumed are offered again.
        if (r != HttpHeadParser::Result::Done) r = p.feed(QByteArrayView(wire).sliced(used1), used2);
        ASSERT_EQ(r, HttpHeadParser::Result::Done) << split;
        EXPECT_EQ(used1 + used2, wire.size() - 4) << split;
        EXPECT_EQ(p.head().status.code, 200);
        EXPECT_EQ(p.head().header("content-type"), "text/plain");
        // With both chunked and Content-Length present, each is still reported as received.
        EXPECT_TRUE(p.head().isChunked());
        EXPECT_EQ(p.head().contentLength(), 12);
    }
}

TEST(HttpHeadParser, RejectsGarbageAndOverlongLines) {
    HttpHeadParser p;
    qsizetype used = 0;
    EXPECT_EQ(p.feed("GARBAGE\r\n", used), HttpHeadParser::Result::Error);
    // The limit of 16 admits the 15-character status line but not the 24-character X-Long line.
    HttpHeadParser small(16);
    EXPECT_EQ(small.feed("HTTP/1.1 200 OK\r\nX-Long: 0123456789abcdef\r\n", used),
              HttpHeadParser::Result::Error);
}

struct ChunkCase {
    const char* name;
    QByteArray wire;
    QByteArray payload;
    bool done;
    bool error;
};

class ChunkedTest : public ::testing::TestWithParam<ChunkCase> {};

// The second feed runs only when the first returned Ok, not Done or Error. Output builds up in out
// across both calls, and error cases check only the result.
TEST_P(ChunkedTest, AnySplitGivesThePayload) {
    const ChunkCase& c = GetParam();
    for (qsizetype a = 0; a <= c.wire.size(); ++a) {
        ChunkedDecoder dec;
        QByteArray out;
        auto r = dec.feed(QByteArrayView(c.wire).first(a), out);
        if (r == ChunkedDecoder::Result::Ok) r = dec.feed(QByteArrayView(c.wire).sliced(a), out);
        if (c.error) {
            EXPECT_EQ(r, ChunkedDecoder::Result::Error) << c.name << " split " << a;
            continue;
        }
        EXPECT_EQ(out, c.payload) << c.name << " split " << a;
        EXPECT_EQ(r == ChunkedDecoder::Result::Done, c.done) << c.name << " split " << a;
    }
}

// Extensions after ";" and trailer lines are skipped. "A" is ten bytes in hex. Chunk data
// containing CR LF is counted by size, not searched for a line end. "X" where a CR LF must follow
// the three data bytes is an error. Cases without a final zero chunk are not Done.
INSTANTIATE_TEST_SUITE_P(
    Wire, ChunkedTest,
    ::testing::Values(
        ChunkCase{"simple", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", true, false},
        ChunkCase{"extensions and trailer", "3;name=v\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", "abc", true, false},
        ChunkCase{"upper-case hex", "A\r\n0123456789\r\n", "0123456789", false, false},
        ChunkCase{"binary with CR LF inside", "4\r\n\r\n\r\n\r\n", "\r\n\r\n", false, false},
        ChunkCase{"bad size", "zz\r\nabc\r\n", "", false, true},
        ChunkCase{"missing CRLF after data", "3\r\nabcX", "", false, true}),
    [](const auto& info) {
        // Test parameter names may hold only letters, digits and underscores, so every other
        // character becomes "_".
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(HttpAuth, BasicIsBase64OfUserColonPassword) {
    // The value is the Base64 encoding of "Aladdin:open sesame".
    EXPECT_EQ(basicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    // An empty password still sends the user name and the colon.
    EXPECT_EQ(basicAuthorization("root", ""), "Basic " + QByteArray("root:").toBase64());
}

// The examples of RFC 7616, section 3.9.1.
struct DigestCase {
    const char* algorithm;
    const char* response;
};
class DigestRfcTest : public ::testing::TestWithParam<DigestCase> {};

// Only the algorithm changes between cases. Because the challenge lists auth and auth-int, qopAuth
// is set, and auth is answered. The nonce count 1 appears as eight hex digits, and a fixed cnonce
// makes the response repeatable.
TEST_P(DigestRfcTest, MatchesTheRfcExample) {
    const QByteArray challengeText =
        QByteArray("Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=") +
        GetParam().algorithm +
        ", nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
        "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
    const auto c = parseDigestChallenge(challengeText);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->qopAuth);
    const QByteArray auth = digestAuthorization(*c, "GET", "/dir/index.html", "Mufasa", "Circle of Life", 1,
                                                "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
    EXPECT_TRUE(auth.contains("response=\"" + QByteArray(GetParam().response) + "\"")) << auth.constData();
    EXPECT_TRUE(auth.contains("nc=00000001"));
    EXPECT_TRUE(auth.contains("qop=auth,"));
    EXPECT_TRUE(auth.contains("opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\""));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc7616, DigestRfcTest,
    ::testing::Values(DigestCase{"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
                      DigestCase{"SHA-256",
                                 "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}));

// Among several Digest challenges, SHA-256 is chosen over MD5, and Basic is passed over. A missing
// nonce, an unsupported algorithm or another scheme gives nothing.
TEST(HttpAuth, ChallengeChoiceAndRejection) {
    const auto best =
        chooseDigestChallenge({"Basic realm=\"x\"", "Digest realm=\"r\", nonce=\"n1\", algorithm=MD5",
                               "Digest realm=\"r\", nonce=\"n2\", algorithm=SHA-256, qop=\"auth\""});
    ASSERT_TRUE(best);
    EXPECT_EQ(best->algorithm, "SHA-256");
    EXPECT_EQ(best->nonce, "n2");
    EXPECT_FALSE(parseDigestChallenge("Digest realm=\"r\""));  // no nonce
    EXPECT_FALSE(parseDigestChallenge("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512"));
    EXPECT_FALSE(parseDigestChallenge("Basic realm=\"r\""));
    // Without qop the old form is used: no nc, no cnonce.
    const auto old = parseDigestChallenge("Digest realm=\"r\", nonce=\"n\"");
    ASSERT_TRUE(old);
    const QByteArray a = digestAuthorization(*old, "GET", "/", "u", "p", 1, "c");
    EXPECT_FALSE(a.contains("nc="));
    // With no algorithm named, MD5 is expected. HA1 hashes user:realm:password and HA2 hashes
    // method:uri. Without qop, the response hashes HA1:nonce:HA2.
    const QByteArray ha1 = digestHash("MD5", "u:r:p"), ha2 = digestHash("MD5", "GET:/");
    EXPECT_TRUE(a.contains("response=\"" + digestHash("MD5", ha1 + ":n:" + ha2) + "\""));
}

// A server that checks Digest answers the way a camera does.
bool validDigest(const QByteArray& request, const QByteArray& nonce, const QByteArray& user,
                 const QByteArray& pass) {
    // Reads the first Authorization: Digest line and recomputes the response for realm "cam",
    // method GET and qop auth. Only a matching nonce and response pass.
    const qsizetype at = request.indexOf("Authorization: Digest ");
    if (at < 0) return false;
    const QByteArray line = request.mid(at, request.indexOf("\r\n", at) - at);
    auto field = [&](const QByteArray& name) {
        const qsizetype p = line.indexOf(name + "=");
        if (p < 0) return QByteArray();
        qsizetype s = p + name.size() + 1;
        // A quoted value runs to the next quote. An unquoted one runs to the next comma or the
        // line end, so "nc=00000001," gives "00000001".
        if (line[s] == '"') return line.mid(s + 1, line.indexOf('"', s + 1) - s - 1);
        qsizetype e = line.indexOf(',', s);
        return line.mid(s, e < 0 ? -1 : e - s);
    };
    const QByteArray alg = field("algorithm");
    const QByteArray ha1 = digestHash(alg, user + ":cam:" + pass);
    const QByteArray ha2 = digestHash(alg, "GET:" + field("uri"));
    const QByteArray expect =
        digestHash(alg, ha1 + ":" + nonce + ":" + field("nc") + ":" + field("cnonce") + ":auth:" + ha2);
    return field("nonce") == nonce && field("response") == expect;
}

// The first request carries Basic before any challenge. The 401 with a Digest challenge brings one
// retry, and the chunks "Wiki" and "pedia" join into the body. Exactly two requests reach the
// server.
TEST(HttpRequestTest, DigestAfter401AndBodiesOfEachKind) {
    LoopbackHttpServer server([](LoopbackHttpServer::Conn& c) {
        if (!c.request.contains("Digest")) {
            c.send(
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"abc\", "
                "algorithm=SHA-256, qop=\"auth\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (!validDigest(c.request, "abc", "admin", "secret")) {
            c.send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n");
    });
    HttpRequest req;
    req.host = "127.0.0.1";
    req.port = server.port();
    req.target = "/cgi/picture";
    req.userName = "admin";
    req.password = "secret";
    const HttpResult ok = httpRequest(req);
    EXPECT_EQ(ok.status, HttpConnection::Status::Ok) << ok.error.toStdString();
    EXPECT_EQ(ok.head.status.code, 200);
    EXPECT_EQ(ok.body, "Wikipedia");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].contains("Authorization: Basic "));

    // The second 401 carries no challenge, so the result keeps status 401.
    req.password = "wrong";
    const HttpResult denied = httpRequest(req);
    EXPECT_EQ(denied.head.status.code, 401);
}

// Content-Length 5 stops the body before "TRAILING". An HTTP/1.0 reply without a length is read
// until the server closes.
TEST(HttpRequestTest, BodyByLengthAndByClose) {
    LoopbackHttpServer server([](LoopbackHttpServer::Conn& c) {
        if (c.request.startsWith("GET /len"))
            c.send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhelloTRAILING");
        else
            c.send("HTTP/1.0 200 OK\r\n\r\nuntil close");
    });
    HttpRequest req;
    req.host = "127.0.0.1";
    req.port = server.port();
    req.target = "/len";
    EXPECT_EQ(httpRequest(req).body, "hello");
    req.target = "/close";
    EXPECT_EQ(httpRequest(req).body, "until close");
    // Without credentials, no Authorization line is sent.
    EXPECT_FALSE(server.requests()[0].contains("Authorization"));
}

// Caller lines go out unchanged and in order, including their own Basic Authorization. On the
// Digest retry only that line is replaced, in the same place. The target with ":" and "/" in its
// query is not altered.
TEST(HttpRequestTest, CallerLinesAreSentAsGivenAndDigestReplacesTheirAuthorization) {
    LoopbackHttpServer server([](LoopbackHttpServer::Conn& c) {
        if (c.index == 0) {
            c.send(
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n\"\r\n"
                "Content-Length: 0\r\n\r\n");
            return;
        }
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    HttpRequest req;
    req.host = "127.0.0.1";
    req.port = server.port();
    req.target = "/axis-cgi/io/port.cgi?action=2:/";
    req.userName = "root";
    req.password = "pass";
    req.headerLines = {"Host: camera.local", "Authorization: Basic cm9vdDpwYXNz", "Connection: close"};
    const HttpResult r = httpRequest(req);
    EXPECT_EQ(r.body, "ok");
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0],
              "GET /axis-cgi/io/port.cgi?action=2:/ HTTP/1.1\r\nHost: camera.local\r\n"
              "Authorization: Basic cm9vdDpwYXNz\r\nConnection: close\r\n\r\n");
    // Splitting at "\n" leaves the "\r" on each line. Index 0 is the request line.
    const QList<QByteArray> second = reqs[1].split('\n');
    ASSERT_GE(second.size(), 4);
    EXPECT_EQ(second[1], "Host: camera.local\r");
    EXPECT_TRUE(second[2].startsWith("Authorization: Digest username=\"root\""));
    EXPECT_EQ(second[3], "Connection: close\r");
}

// The boundary is split across sends ("--BOUN" then "DARY"), and the second match spans two sends,
// giving "defghi". A limit of 2 returns TooLong for "xyz" without consuming it, so readExactly
// still gets all three bytes.
TEST(HttpConnectionTest, ReadUntilMultiByteTerminatorAndLimits) {
    LoopbackHttpServer server([](LoopbackHttpServer::Conn& c) {
        c.send("abc--BOUNDARYdef");
        c.pause(30);
        c.send("ghi--BOUN");
        c.pause(30);
        c.send("DARYxyz");
        c.waitClosed(2000);
    });
    HttpConnection conn;
    ASSERT_EQ(conn.connectTo("127.0.0.1", server.port(), 2000), HttpConnection::Status::Ok);
    ASSERT_EQ(conn.write("GET / HTTP/1.1\r\n\r\n", 1000), HttpConnection::Status::Ok);
    QByteArray out;
    ASSERT_EQ(conn.readUntil(out, "--BOUNDARY", 100, 2000), HttpConnection::Status::Ok);
    EXPECT_EQ(out, "abc");
    ASSERT_EQ(conn.readUntil(out, "--BOUNDARY", 100, 2000), HttpConnection::Status::Ok);
    EXPECT_EQ(out, "defghi");
    EXPECT_EQ(conn.readUntil(out, "--BOUNDARY", 2, 2000), HttpConnection::Status::TooLong);
    EXPECT_EQ(conn.readExactly(out, 3, 2000), HttpConnection::Status::Ok);
    EXPECT_EQ(out, "xyz");
    // The server holds the connection open, so a further read waits 50 ms and times out.
    EXPECT_EQ(conn.readSome(out, 50), HttpConnection::Status::Timeout);
}

// Abort ends a read waiting up to 10 seconds after about 50 ms. The aborted state persists, so the
// later connectTo also reports Aborted.
TEST(HttpConnectionTest, AbortFromAnotherThreadEndsAPendingRead) {
    LoopbackHttpServer server([](LoopbackHttpServer::Conn& c) { c.waitClosed(10000); });
    HttpConnection conn;
    ASSERT_EQ(conn.connectTo("127.0.0.1", server.port(), 2000), HttpConnection::Status::Ok);
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        conn.abort();
    });
    QByteArray out;
    EXPECT_EQ(conn.readSome(out, 10000), HttpConnection::Status::Aborted);
    t.join();
    // Final: a later connect does not slip through.
    EXPECT_EQ(conn.connectTo("127.0.0.1", server.port(), 2000), HttpConnection::Status::Aborted);
}

// ---- one Content-Type rule for every Motion-JPEG reader ----

TEST(MultipartContentType, OneRuleForStreamAndPreview) {
    // The result is the boundary prefixed with "--" unless it already starts that way, with quotes
    // removed. Spaces around ";" are allowed, and the space after "=" is kept. The type must match
    // in lower case, so the mixed-case one is refused.
    const std::pair<const char*, std::optional<QByteArray>> cases[] = {
        {"multipart/x-mixed-replace; boundary=myboundary", QByteArray("--myboundary")},
        {"multipart/x-mixed-replace;boundary=--myboundary", QByteArray("--myboundary")},
        {"multipart/x-mixed-replace; boundary=\"abc\"", QByteArray("--abc")},
        {"multipart/x-mixed-replace ; boundary=abc", QByteArray("--abc")},
        {"multipart/x-mixed-replace; boundary= b", QByteArray("-- b")},
        // A bare type names no boundary: both readers refuse it.
        {"multipart/x-mixed-replace", std::nullopt},
        {"Multipart/X-Mixed-Replace; boundary=x", std::nullopt},
        {"image/jpeg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(multipartBoundary(value), expected) << value;
}

// ---- reading a response head from a connection: bounded and with an overall deadline ----

struct HeadCase {
    const char* name;
    std::function<void(LoopbackHttpServer::Conn&)> serve;
    HttpConnection::Status status;
    int headersKept;  // -1: not checked
};

class ResponseHeadTest : public ::testing::TestWithParam<HeadCase> {};

// Each read may wait 3000 ms, but the whole head must arrive within 2000 ms. statusLineRead must
// be set even when the head fails. abort ends the connection, so the serving loop's next send
// fails and it returns.
TEST_P(ResponseHeadTest, LimitsAndDeadline) {
    const HeadCase& c = GetParam();
    LoopbackHttpServer server(c.serve);
    HttpConnection conn;
    ASSERT_EQ(conn.connectTo("127.0.0.1", server.port(), 2000), HttpConnection::Status::Ok);
    ASSERT_EQ(conn.write("GET / HTTP/1.1\r\n\r\n", 1000), HttpConnection::Status::Ok);
    HttpReadLimits limits;
    limits.timeoutMs = 3000;
    // Long enough that a busy machine still answers the ordinary cases in time; the trickled head
    // never ends, so it reaches the deadline whatever its length.
    limits.headDeadlineMs = 2000;
    HttpResponseHead head;
    EXPECT_EQ(readResponseHead(conn, head, limits), c.status) << c.name;
    EXPECT_TRUE(head.statusLineRead) << c.name;
    if (c.headersKept >= 0) {
        EXPECT_EQ(head.headers.size(), c.headersKept) << c.name;
    }
    if (c.status == HttpConnection::Status::Ok) {
        // Bytes after the head stay for the body.
        QByteArray rest;
        EXPECT_EQ(conn.readExactly(rest, 4, 2000), HttpConnection::Status::Ok);
        EXPECT_EQ(rest, "BODY");
    }
    conn.abort();
}

// Sends header lines until the client goes away (each send is refused then).
void endlessLines(LoopbackHttpServer::Conn& c, const QByteArray& status, int lineBytes, int pauseMs) {
    // Stops as soon as a send or pause fails, or after 100000 lines. lineBytes sets the realm
    // length.
    if (!c.send(status + "\r\n")) return;
    const QByteArray line =
        "WWW-Authenticate: Digest realm=\"" + QByteArray(lineBytes, 'r') + "\", nonce=\"n\"\r\n";
    for (int i = 0; i < 100000; ++i) {
        if (!c.send(line)) return;
        if (pauseMs > 0 && !c.pause(pauseMs)) return;
    }
}

// Line endings of a bare "\n" are accepted. The flood sends lines of about 4 KB with no pause and
// hits a size limit. The trickle sends a short line every 50 ms, so each read is quick, but the
// 2000 ms head deadline still passes.
INSTANTIATE_TEST_SUITE_P(
    Heads, ResponseHeadTest,
    ::testing::Values(
        HeadCase{"ordinary", [](auto& c) { c.send("HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\n\r\nBODY"); },
                 HttpConnection::Status::Ok, 2},
        HeadCase{"lines_without_colon_are_skipped",
                 [](auto& c) { c.send("HTTP/1.0 200 OK\r\nnonsense\r\nA: 1\n\r\nBODY"); },
                 HttpConnection::Status::Ok, 1},
        // A flood of big challenge lines: cut off at the limits instead of kept without end.
        HeadCase{"challenge_flood", [](auto& c) { endlessLines(c, "HTTP/1.1 401 Unauthorized", 4000, 0); },
                 HttpConnection::Status::TooLong, -1},
        // Header lines trickled forever: every read is quick, but the head never ends.
        HeadCase{"trickled_header_lines", [](auto& c) { endlessLines(c, "HTTP/1.1 200 OK", 10, 50); },
                 HttpConnection::Status::Timeout, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A thousand challenge lines make the parser fail as too large. It keeps at most 128 headers,
// along with the status line text.
TEST(ResponseHeadTest, KeptHeadersAreBounded) {
    QByteArray wire = "HTTP/1.1 401 Unauthorized\r\n";
    for (int i = 0; i < 1000; ++i)
        wire += "WWW-Authenticate: Basic realm=\"" + QByteArray::number(i) + "\"\r\n";
    HttpHeadParser parser;
    qsizetype used = 0;
    EXPECT_EQ(parser.feed(wire, used), HttpHeadParser::Result::Error);
    EXPECT_TRUE(parser.tooLarge());
    EXPECT_LE(parser.head().headers.size(), 128);
    EXPECT_EQ(parser.head().statusLineText, "HTTP/1.1 401 Unauthorized");

    HttpHeadParser small(512000, 128, 64 * 1024);
    QByteArray big = "HTTP/1.1 200 OK\r\n";
    // Forty lines of about 4 000 bytes total about 160 000 bytes. That is more than the 64 × 1024
    // = 65 536 passed third, and the feed is refused as too large.
    for (int i = 0; i < 40; ++i) big += "X-Big: " + QByteArray(4000, 'x') + "\r\n";
    EXPECT_EQ(small.feed(big, used), HttpHeadParser::Result::Error);
    EXPECT_TRUE(small.tooLarge());
}

// ---- Digest remembered per camera ----

TEST(DigestMemoryTest, ACameraThatAskedForDigestNeverGetsBasicAgain) {
    // Request 0 (Basic) gets a 401, 1 sends Digest with n0 and nc 1, and 2 reuses n0 with nc 2.
    // Request 3 still sends n0 while the server wants n1, gets a 401, and request 4 answers n1
    // with nc 1. Five successes therefore need at least six requests.
    std::atomic<int> nonce{0};
    LoopbackHttpServer server([&](LoopbackHttpServer::Conn& c) {
        // A new nonce every third request: the client answers a stale one once more.
        const QByteArray current = "n" + QByteArray::number(nonce.load() / 3);
        ++nonce;
        // Each 401 offers both Basic and Digest; the client must take Digest.
        if (!c.request.contains("Authorization: Digest") ||
            !validDigest(c.request, current, "admin", "secret")) {
            c.send(
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\nWWW-Authenticate: "
                "Digest realm=\"cam\", nonce=\"" +
                current + "\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    HttpRequest req;
    req.host = "127.0.0.1";
    req.port = server.port();
    req.target = "/picture";
    req.userName = "admin";
    req.password = "secret";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(httpRequest(req).body, "ok") << i;
    const auto reqs = server.requests();
    ASSERT_GE(reqs.size(), 6);
    // Only the very first request, before the camera said what it wants, carries Basic.
    EXPECT_TRUE(reqs[0].contains("Authorization: Basic "));
    for (qsizetype i = 1; i < reqs.size(); ++i) {
        EXPECT_FALSE(reqs[i].contains("Basic")) << i;
        EXPECT_TRUE(reqs[i].contains("Authorization: Digest")) << i;
    }
    // Nonce counts go up while a nonce stays the same.
    EXPECT_TRUE(reqs[1].contains("nc=00000001"));
    // The remembered nonce is reused without a new challenge, so its count rises to 2.
    EXPECT_TRUE(reqs[2].contains("nc=00000002"));
    // Another camera (another port) is not affected.
    EXPECT_FALSE(digestMemory::wantsDigest("127.0.0.1", quint16(server.port() + 1)));
}

}  // namespace
