// Camera server objects: construction from discovery results and manual entries, configuration
// merge, the picture fetch over HTTP, the resolution query, the black test and the thumbnail.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <thread>

#include "SimCamera.h"
#include "appmsg/AppEvent.h"
#include "config/RebootSperre.h"
#include "config/cfgUnit.h"
#include "devices/configureThread.h"
#include "devices/serverObjekt.h"
#include "platform/Clock.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"
#include "video/JpegCodec.h"

using namespace portvue;
using test::canned;
using test::CannedAnswer;
using test::CannedResponder;
using test::LoopbackHttpServer;

namespace {
// Builds a record with a complete network set: address, subnet, gateway, dhcp on, the name
// "Eingang" and port "8080". The kind decides which of these values the constructed object keeps.
paket record(const char* kind) {
    paket p;
    setField(p.geraet, QByteArray(kind));
    p.ipAddr = {192, 168, 1, 20};
    p.subnet = {255, 255, 255, 0};
    p.stdgat = {192, 168, 1, 1};
    setField(p.name, "Eingang");
    setField(p.port1, "8080");
    p.dhcp = 1;
    return p;
}

// Keeps the picture fetch away from the network: while a reboot blocks video nothing is fetched.
struct BlockedVideo {
    // The sperre is installed before it blocks video and unblocked before it is removed, so no
    // object construction in between fetches a picture.
    BlockedVideo() {
        setRebootSperre(&sperre);
        sperre.blockVideo();
    }
    ~BlockedVideo() {
        sperre.unblockVideo();
        setRebootSperre(nullptr);
    }
    TRebootSperre sperre;
};

struct ConfigFixture : ::testing::Test {
    ConfigFixture() : config(test::registryFile()) { setVideoConfig(&config); }
    // Also resets the global `configDialogOpen`, so a test that opens the dialog does not change
    // later tests.
    ~ConfigFixture() override {
        setVideoConfig(nullptr);
        configDialogOpen = false;
    }
    // Stores a record in which every mergeable setting has a value different from its default, so
    // each merged field can be checked. `Ip` equals the sender address the objects below are built
    // with. Ownership moves into `config`, so the stored record is returned by looking it up by
    // name.
    TSingleConfig* add(const QString& name, TVideoServerType typ) {
        auto r = std::make_unique<TSingleConfig>();
        r->Name = name;
        r->typ = typ;
        r->Ip = "127.0.0.9";  // where the objects below find it
        r->UserName = "user";
        r->Passwort = "secret";
        r->AdminPass = "admin9";
        r->NeedCredentials = true;
        r->moxa = true;
        r->camAusgang = true;
        r->camAusgangSchrift = "Tor";
        r->tuerDauer = 7;
        r->telefonIP = "10.0.0.4";
        r->commonName = "Haustür";
        r->analog_multi = true;
        r->analog_drei = true;
        r->videoPath = "/custom";
        config.addConfig(std::move(r));
        return config.getConfigByName(name);
    }
    TVideoConfig config;
};

QByteArray jpegOf(const QImage& img) {
    return video::JpegEncoder().encode(img, 95);
}

QByteArray grayJpeg(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::gray);
    return jpegOf(img);
}
}  // namespace

TEST(ServerHelpersTest, Boundary) {
    // The boundary gets a "--" prefix unless it already has one, with or without a space after the
    // semicolon. A line without a boundary gives just "--".
    const std::pair<QString, QString> cases[] = {
        {"Content-Type: multipart/x-mixed-replace;boundary=myboundary", "--myboundary"},
        {"Content-Type: multipart/x-mixed-replace; boundary=abc", "--abc"},
        {"Content-Type: multipart/x-mixed-replace;boundary=--already", "--already"},
        {"Content-Type: multipart/x-mixed-replace", "--"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(boundaryFromContentType(line), expected) << line.toStdString();
}

TEST(ServerHelpersTest, ContentLength) {
    // Trailing ';', whitespace or letters after the number are tolerated. A sign, a letter inside
    // the digits ("51x20") or no digits at all give no value.
    const std::pair<QString, std::optional<qint64>> cases[] = {
        {"5120", 5120},     {"5120;", 5120},       {"5120 \t", 5120},    {"5120abc", 5120},
        {"", std::nullopt}, {"abc", std::nullopt}, {"-5", std::nullopt}, {"51x20", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(contentLengthValue(text), expected) << text.toStdString();
}

TEST(ServerHelpersTest, Resolution) {
    // The largest pixel area wins: 1280x960 has 1,228,800 pixels, more than 1024x768 with 786,432.
    // Malformed, zero-size and empty entries are skipped, and if nothing is left the result is
    // empty.
    const std::pair<QString, QString> cases[] = {
        {"640x480,1280x960,1024x768", "1280x960"},
        {"640x480,480x640", "640x480"},  // the first wins a tie
        {"", ""},
        {"0x0", ""},
        {"axb,320x240", "320x240"},
        {",,800x600,", "800x600"},
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(bestResolution(list), expected) << list.toStdString();
    // axisParamValue returns the text after '=' up to the end of the line.
    EXPECT_EQ(axisParamValue("root.Brand.ProdNbr=M3066-V\n"), "M3066-V");
    EXPECT_EQ(axisParamValue("Properties.Image.Resolution=640x480,1280x960\n"), "640x480,1280x960");
}

TEST(ServerHelpersTest, ThumbnailHeightRoundsHalvesToEven) {
    struct Case {
        int w, h, target, expected;
    };
    // The height is h times target divided by w, rounded with halves going to even. For example
    // 3·128/256 = 1.5 gives 2, 2.5 gives 2, 3.5 gives 4 and 480·93/640 = 69.75 gives 70. A width
    // of zero gives 0.
    for (const Case c : {Case{640, 480, 128, 96},
                         {1280, 720, 128, 72},
                         {256, 3, 128, 2},
                         {256, 5, 128, 2},
                         {256, 7, 128, 4},
                         {640, 480, 93, 70},
                         {0, 480, 128, 0}}) {
        EXPECT_EQ(thumbnailHeight(c.w, c.h, c.target), c.expected) << c.w << "x" << c.h;
    }
}

TEST(ServerHelpersTest, DefaultAdministrationPasswords) {
    struct Case {
        TVideoServerType t;
        bool manual;
        const char* pass;
    };
    // Among these cases the manual flag changes the password only for VarnekCam1000duro.
    for (const Case c : {Case{MobotixCam, false, "kelpfa"},
                         {MobotixCam, true, "kelpfa"},
                         {VarnekCam, false, "40617395"},
                         {VarnekCam, true, "40617395"},
                         {VarnekCam1000duro, false, "tolvi"},
                         {VarnekCam1000duro, true, "7291"},
                         {AxisCam, false, "7291"},
                         {VarnekServer, true, "7291"}}) {
        EXPECT_EQ(defaultAdminPass(c.t, c.manual), c.pass) << c.t;
    }
}

TEST_F(ConfigFixture, ConstructionFromDiscoveryRecords) {
    BlockedVideo blocked;
    // The fake clock fixes the creation time, which is checked through FMilliseconds below.
    FakeClock clock(4242);
    struct Case {
        const char* kind;
        TVideoServerType type;
        QString ip, port, subnet, gateway;
        bool dhcp;
        QString admin;
    };
    // Only the IPCam and CPCam kinds keep the record's address, subnet, gateway and dhcp. Every
    // other kind is taken at the sender address with zero network fields and a port fixed by its
    // type, 80 or 8080.
    const Case cases[] = {
        {"IPCam", VarnekServer, "192.168.1.20", "8080", "255.255.255.0", "192.168.1.1", true, "7291"},
        {"CPCam", BaudischCam, "192.168.1.20", "8080", "255.255.255.0", "192.168.1.1", true, "7291"},
        {"MOBOT", MobotixCam, "127.0.0.9", "80", "0.0.0.0", "0.0.0.0", false, "kelpfa"},
        {"AXIS_", AxisCam, "127.0.0.9", "80", "0.0.0.0", "0.0.0.0", false, "7291"},
        {"VARNE", VarnekCam1000duro, "127.0.0.9", "80", "0.0.0.0", "0.0.0.0", false, "tolvi"},
        {"HIKVI", HikVision, "127.0.0.9", "80", "0.0.0.0", "0.0.0.0", false, "7291"},
        {"VIPER", ViperCam, "127.0.0.9", "8080", "0.0.0.0", "0.0.0.0", false, "7291"},
        {"A9070", VarnekCam, "127.0.0.9", "8080", "0.0.0.0", "0.0.0.0", false, "40617395"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        serverObjekt o(QStringLiteral("127.0.0.9"), record(c.kind));
        EXPECT_EQ(o.FTyp, c.type);
        EXPECT_EQ(o.FIpAdresseNAT, "127.0.0.9");
        EXPECT_EQ(o.FIpAdresse, c.ip);
        EXPECT_EQ(o.FPort, c.port);
        EXPECT_EQ(o.FSubnet, c.subnet);
        EXPECT_EQ(o.FGateway, c.gateway);
        EXPECT_EQ(o.FDhcp, c.dhcp);
        EXPECT_EQ(o.FName, "Eingang");
        EXPECT_EQ(o.FAdminPass, c.admin);
        EXPECT_FALSE(o.FIsConfigured);
        EXPECT_EQ(o.FMilliseconds, 4242u);
        EXPECT_FALSE(o.success);
        EXPECT_EQ(o.FWhileConfig, c.type == VarnekServer);  // only video servers fetch with the dialog closed
    }
    // A Baudisch port field with a hole still reads its digits.
    paket b = record("CPCam");
    // For a CPCam record the port digits are collected past the NUL, giving "8081". With the kind
    // switched to IPCam the same field is read only up to its first NUL, giving "8".
    b.port1 = {'8', '\0', '0', '8', '1'};
    EXPECT_EQ(serverObjekt("127.0.0.9", b).FPort, "8081");
    b.geraet = {'I', 'P', 'C', 'a', 'm'};
    EXPECT_EQ(serverObjekt("127.0.0.9", b).FPort, "8");
    // The name-taking constructors use the given name; the Viper one keeps path and reduction.
    const serverObjekt named("127.0.0.9", QStringLiteral("a-much-longer-name-than-18"), record("MOBOT"));
    EXPECT_EQ(named.FName, "a-much-longer-name-than-18");
    // The Viper constructor takes the reduction (12), then the stream path, then the name.
    const serverObjekt viper("127.0.0.9", 12, QStringLiteral("/stream.mjpg"), QStringLiteral("front"),
                             record("VIPER"));
    EXPECT_EQ(viper.FPfad, "/stream.mjpg");
    EXPECT_EQ(viper.FReduktion, 12);
}

TEST_F(ConfigFixture, ManualEntries) {
    BlockedVideo blocked;
    TManualConfig m;
    m.typ = VarnekCam1000duro;
    m.name = "Hof";
    m.ipAddr = "127.0.0.12";
    m.port = 8081;
    m.path = "/p";
    m.commonName = "Hofkamera";
    // A manual entry supplies both addresses, its port as text and its path as the video path. The
    // administration password is the manual default for VarnekCam1000duro.
    const serverObjekt o(m);
    EXPECT_TRUE(o.FManuell);
    EXPECT_EQ(o.FIpAdresse, "127.0.0.12");
    EXPECT_EQ(o.FIpAdresseNAT, "127.0.0.12");
    EXPECT_EQ(o.FPort, "8081");
    EXPECT_EQ(o.FVideoPath, "/p");
    EXPECT_EQ(o.FAdminPass, "7291");
    EXPECT_EQ(o.FcommonName, "Hofkamera");

    // With a record the manual entry keeps its own common name.
    add("Hof", VarnekCam1000duro);
    const serverObjekt merged(m);
    EXPECT_TRUE(merged.FIsConfigured);
    EXPECT_EQ(merged.FcommonName, "Hofkamera");
    EXPECT_EQ(merged.FVideoPath, "/custom");
}

TEST_F(ConfigFixture, ConfigurationMerge) {
    BlockedVideo blocked;
    add("Eingang", MobotixCam);
    // The record from record() carries the name "Eingang", which finds the stored record, so every
    // setting below comes from add().
    const serverObjekt o("127.0.0.9", record("MOBOT"));
    EXPECT_TRUE(o.FIsConfigured);
    EXPECT_TRUE(o.FHasMoxa);
    EXPECT_EQ(o.FIpTelefon, "10.0.0.4");
    EXPECT_EQ(o.FUserName, "user");
    EXPECT_EQ(o.FPasswort, "secret");
    EXPECT_TRUE(o.FAuthorization);
    EXPECT_EQ(o.FAdminPass, "admin9");
    EXPECT_TRUE(o.FcamAusgang);
    EXPECT_EQ(o.FcamAusgangSchrift, "Tor");
    EXPECT_EQ(o.FdauerAusgang, 7);
    EXPECT_EQ(o.FcommonName, "Haustür");
    EXPECT_EQ(o.FVideoPath, "/custom");
    EXPECT_TRUE(o.resStringForRecord);
    EXPECT_TRUE(o.FresString.isEmpty());
    // analog_multi and analog_drei set FAnalog[0] and FAnalog[3]; the other eight stay false.
    bool analog[10] = {true, false, false, true, false, false, false, false, false, false};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(o.FAnalog[i], analog[i]) << i;

    serverObjekt copy;
    copy.FBild = QImage(4, 4, QImage::Format_RGB32);
    // Copy takes the settings but clears the picture and leaves FIsConfigured as it was. Assign,
    // by contrast, carries the picture over.
    copy.Copy(o);
    EXPECT_EQ(copy.FName, o.FName);
    EXPECT_EQ(copy.FAdminPass, "admin9");
    EXPECT_TRUE(copy.FBild.isNull());
    EXPECT_FALSE(copy.FIsConfigured);  // not copied
    serverObjekt withPicture;
    withPicture.FBild = QImage(4, 4, QImage::Format_RGB32);
    withPicture.FBild.fill(Qt::red);
    copy.Assign(withPicture);
    EXPECT_EQ(copy.FBild.pixel(1, 1), QColor(Qt::red).rgb());
}

// A discovery answer is easily forged: one that carries a configured camera's name gets the record's
// settings, but its user name and passwords only when it answers from the address stored in the
// record. The picture fetch then goes out with or without them.
TEST_F(ConfigFixture, CredentialsGoOnlyToTheRecordsOwnAddress) {
    // The server answers 401 to every request; the test only looks at what was sent.
    LoopbackHttpServer server(canned([](const QByteArray&) {
        return CannedAnswer{"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"};
    }));
    paket answer;  // a video server: its picture is always fetched, from the address in the answer
    setField(answer.geraet, "IPCam");
    setField(answer.name, "Eingang");
    answer.ipAddr = {127, 0, 0, 1};
    setField(answer.port1, QByteArray::number(server.port()));
    TSingleConfig* rec = add("Eingang", VarnekServer);
    struct Case {
        const char* storedIp;
        bool credentials;
    };
    // When the stored address equals the sender, the credentials are kept. A different or empty
    // stored address withholds them, yet FAuthorization stays set from the record. In every case
    // exactly one request goes out, with or without an Authorization header.
    for (const Case c : {Case{"127.0.0.1", true}, Case{"192.0.2.7", false}, Case{"", false}}) {
        SCOPED_TRACE(c.storedIp);
        rec->Ip = c.storedIp;
        const int before = int(server.requests().size());
        const serverObjekt o("127.0.0.1", answer);
        EXPECT_TRUE(o.FIsConfigured);
        EXPECT_TRUE(o.FAuthorization);
        EXPECT_EQ(o.credentialsWithheld, !c.credentials);
        EXPECT_EQ(o.FUserName, c.credentials ? "user" : "");
        EXPECT_EQ(o.FPasswort, c.credentials ? "secret" : "");
        EXPECT_EQ(o.FAdminPass, c.credentials ? "admin9" : "");
        ASSERT_EQ(int(server.requests().size()), before + 1);
        const QByteArray request = server.requests().back();
        EXPECT_EQ(request.contains("Authorization:"), c.credentials) << request.toStdString();
        // The password never appears as plain text in the request, even when credentials are sent.
        EXPECT_FALSE(request.contains("secret"));
    }
}

// A camera found at another address than its record's is shown there, but without the record's
// credentials; at its own address with them.
TEST(FoundDevice, RecordAimedAtAnotherAddressLeavesItsCredentialsBehind) {
    TSingleConfig rec;
    rec.Ip = "192.0.2.10";
    rec.Port = "80";
    rec.UserName = "user";
    rec.Passwort = "secret";
    rec.AdminPass = "admin9";
    rec.secondaryUserName = "second";  // the second camera has an address of its own
    // aimAtFoundDevice always points Ip and Port at the found device. It clears the user name,
    // password and administration password only when the found address differs from the stored
    // one. The second camera's user name is never touched.
    for (const auto& [address, keeps] : {std::pair{"192.0.2.10", true}, std::pair{"192.0.2.66", false}}) {
        SCOPED_TRACE(address);
        TSingleConfig r = rec;
        aimAtFoundDevice(r, address, "8080");
        EXPECT_EQ(r.Ip, address);
        EXPECT_EQ(r.Port, "8080");
        EXPECT_EQ(r.UserName, keeps ? "user" : "");
        EXPECT_EQ(r.Passwort, keeps ? "secret" : "");
        EXPECT_EQ(r.AdminPass, keeps ? "admin9" : "");
        EXPECT_EQ(r.secondaryUserName, "second");
    }
}

namespace {
QByteArray multipartAnswer(const QByteArray& status, const QByteArray& contentType,
                           const QByteArray& partHeaders, const QByteArray& body) {
    // Builds a status line, one header, a blank line, a single part opened by "--abc" with its
    // headers and body, and a closing boundary. There is no Content-Length at the status level.
    return status + "\r\n" + contentType + "\r\n\r\n--abc\r\n" + partHeaders + "\r\n" + body +
           "\r\n--abc\r\n";
}
}  // namespace

TEST(MjpegFetchTest, FirstPartOfTheStream) {
    const QByteArray body = QByteArray(5120, 'J');
    // The boundary is quoted here, and the quotes must be stripped to give "--abc".
    const QByteArray mp = "Content-Type: multipart/x-mixed-replace; boundary=\"abc\"";
    struct Case {
        const char* what;
        QByteArray answer;
        bool ok;
        qsizetype bytes;
        bool authorization;
    };
    // With a part length, exactly 5120 bytes are taken even when more follow. Without one, reading
    // stops at the boundary and keeps the CRLF in front of it: 300 + 2 = 302 bytes. A part that is
    // not an image, an answer that is not multipart, a status text other than "OK", a 503 and an
    // announced length of 999999999999 all fail. Only the 401 sets `authorization`.
    const Case cases[] = {
        {"length",
         multipartAnswer("HTTP/1.1 200 OK", mp, "Content-Type: image/jpeg\r\nContent-Length: 5120\r\n",
                         body + "xyz"),
         true, 5120, false},
        {"length with a semicolon",
         multipartAnswer("HTTP/1.0 200 OK", mp, "Content-Type: image/jpeg\r\nContent-Length: 5120;\r\n",
                         body),
         true, 5120, false},
        {"no length: up to the boundary",
         multipartAnswer("HTTP/1.0 200 OK", mp, "Content-Type: image/jpeg\r\n", QByteArray(300, 'k')), true,
         302, false},
        {"not a picture",
         multipartAnswer("HTTP/1.0 200 OK", mp, "Content-Type: text/plain\r\nContent-Length: 5\r\n", "hello"),
         false, 0, false},
        {"not multipart", "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + body, false, 0, false},
        {"other status text", multipartAnswer("HTTP/1.1 200 Fine", mp, "Content-Type: image/jpeg\r\n", body),
         false, 0, false},
        {"unauthorised", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", false, 0,
         true},
        {"busy", "HTTP/1.1 503 Service Unavailable\r\n\r\n", false, 0, false},
        {"huge part",
         multipartAnswer("HTTP/1.0 200 OK", mp,
                         "Content-Type: image/jpeg\r\nContent-Length: 999999999999\r\n", body),
         false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own server, so each case should see exactly one request.
        LoopbackHttpServer server(canned([&](const QByteArray&) { return CannedAnswer{c.answer}; }));
        serverObjekt o;
        o.FTyp = AxisCam;
        o.FUserName = "u";
        o.FPasswort = "p";
        bool authorization = false;
        EXPECT_EQ(o.nimmMJPGBild("127.0.0.1", QString::number(server.port()), authorization,
                                 "/axis-cgi/mjpg/video.cgi"),
                  c.ok);
        EXPECT_EQ(authorization, c.authorization);
        if (c.ok) {
            EXPECT_EQ(o.strom.size(), c.bytes);
            EXPECT_EQ(o.boundary, "--abc");
        }
        ASSERT_EQ(server.requests().size(), 1);
        const QByteArray req = server.requests()[0];
        EXPECT_TRUE(req.startsWith("GET /axis-cgi/mjpg/video.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
        // With a user name and password set, a Basic header goes out on the first request, before
        // any 401 has been seen.
        EXPECT_TRUE(req.contains("Authorization: Basic dTpw\r\n"));
    }
}

// The preview fetch reads the first picture by the stream client's rules: the same Content-Type rule
// (a bare multipart type is refused by both), a wrong Content-Length cut again at the boundary, and a
// Digest camera answered with Digest straight away on every later fetch.
TEST(MjpegFetchTest, SameRulesAsTheStreamClient) {
    const QByteArray jpeg = grayJpeg(QSize(40, 30));
    const QByteArray mp = "Content-Type: multipart/x-mixed-replace; boundary=abc";
    // `counted(n)` announces `n` bytes for a first part that really holds the whole JPEG, then
    // appends a correctly sized second part. Announcing 47 bytes too few or 41 too many must still
    // yield exactly the JPEG.
    auto counted = [&](qsizetype announced) {
        // A second part follows, as in any stream.
        return multipartAnswer(
                   "HTTP/1.1 200 OK", mp,
                   "Content-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(announced) + "\r\n",
                   jpeg) +
               "Content-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(jpeg.size()) + "\r\n\r\n" +
               jpeg + "\r\n--abc\r\n";
    };
    struct Case {
        const char* what;
        QByteArray answer;
        bool ok;
    };
    const Case cases[] = {
        {"bare multipart type",
         "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n--abc\r\nContent-Type: "
         "image/jpeg\r\n\r\n" +
             jpeg + "\r\n--abc\r\n",
         false},
        {"length too short", counted(jpeg.size() - 47), true},
        {"length too long", counted(jpeg.size() + 41), true},
        {"length right", counted(jpeg.size()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server(canned([&](const QByteArray&) { return CannedAnswer{c.answer}; }));
        serverObjekt o;
        o.FTyp = AxisCam;
        bool authorization = false;
        EXPECT_EQ(o.nimmMJPGBild("127.0.0.1", QString::number(server.port()), authorization, "/v"), c.ok);
        if (c.ok) {
            EXPECT_EQ(o.strom, jpeg);
        }
    }
}

TEST(MjpegFetchTest, DigestCameraGetsDigestAtOnceFromTheSecondFetchOn) {
    const QByteArray jpeg = grayJpeg(QSize(40, 30));
    // The server accepts only Digest and answers 401 to anything else, with a realm, a nonce and
    // qop "auth".
    LoopbackHttpServer server(canned([&](const QByteArray& req) {
        if (!req.contains("Authorization: Digest "))
            return CannedAnswer{
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"c\", nonce=\"n\", "
                "qop=\"auth\"\r\n\r\n"};
        return CannedAnswer{multipartAnswer("HTTP/1.1 200 OK",
                                            "Content-Type: multipart/x-mixed-replace; boundary=abc",
                                            "Content-Type: image/jpeg\r\n", jpeg)};
    }));
    serverObjekt o;
    o.FTyp = MobotixCam;
    o.FUserName = "admin";
    o.FPasswort = "pw";
    bool authorization = false;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(o.nimmMJPGBild("127.0.0.1", QString::number(server.port()), authorization, "/v")) << i;
    const auto reqs = server.requests();
    // Three fetches make four requests. The first fetch sends Basic, gets 401 and retries with
    // Digest; the two later fetches send Digest at once.
    ASSERT_EQ(reqs.size(), 4);
    EXPECT_TRUE(reqs[0].contains("Authorization: Basic "));
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(reqs[i].contains("Basic")) << i;
        EXPECT_TRUE(reqs[i].contains("Authorization: Digest ")) << i;
    }
}

TEST(MjpegFetchTest, ViperSendsItsPasswordInThePath) {
    LoopbackHttpServer server(
        canned([](const QByteArray&) { return CannedAnswer{"HTTP/1.1 404 Not Found\r\n\r\n"}; }));
    serverObjekt o;
    o.FTyp = ViperCam;
    o.FUserName = "u";
    o.FPasswort = "a b&c";
    bool authorization = false;
    // For ViperCam the password is percent-encoded and appended to the given path, and no
    // Authorization header is sent. The 404 fails without marking credentials as needed.
    EXPECT_FALSE(o.nimmMJPGBild("127.0.0.1", QString::number(server.port()), authorization, "/?mjpg&key="));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].startsWith("GET /?mjpg&key=a%20b%26c HTTP/1.1\r\n"));
    EXPECT_FALSE(server.requests()[0].contains("Authorization"));
    EXPECT_FALSE(authorization);
    o.FPasswort.clear();
    EXPECT_FALSE(o.nimmMJPGBild("127.0.0.1", QString::number(server.port()), authorization, "/?mjpg&key="));
    EXPECT_TRUE(authorization);  // no password: credentials are needed
}

TEST(MjpegFetchTest, SimulatedCamerasWithBasicAndDigest) {
    struct Case {
        sim::AuthMode mode;
        TVideoServerType type;
        const char* path;
    };
    const Case cases[] = {{sim::AuthMode::Basic, AxisCam, ""},
                          {sim::AuthMode::Digest, MobotixCam, ""},
                          {sim::AuthMode::Basic, VarnekCam1000duro, ""},
                          {sim::AuthMode::Digest, HikVision, ""}};
    for (const Case& c : cases) {
        sim::CameraBehaviour b;
        b.auth = c.mode;
        b.user = "admin";
        b.password = "pw";
        b.width = 320;
        b.height = 240;
        if (c.type == MobotixCam) b.streamPath = defaultMjpegPath(MobotixCam);
        // Port 0 lets the simulated camera bind a free port, which cam.port() reports. The log
        // callback discards every message.
        sim::SimCamera cam("c", "127.0.0.1", 0, b, [](const QString&) {});
        ASSERT_TRUE(cam.start());
        serverObjekt o;
        o.FTyp = c.type;
        o.FUserName = "admin";
        o.FPasswort = "pw";
        bool authorization = true;
        // nimmBild picks the stream path from the type. Only the MobotixCam camera is given its
        // default path explicitly.
        o.nimmBild("127.0.0.1", QString::number(cam.port()), authorization);
        EXPECT_TRUE(o.success) << c.type;
        // A lit 320x240 picture becomes a 128x128 thumbnail, and FHasPict is set.
        o.verarbeiteBild(30, 128);
        EXPECT_TRUE(o.FHasPict);
        EXPECT_EQ(o.FBild.size(), QSize(128, 128));
        // Wrong password: the 401 marks the device as needing credentials.
        o.FPasswort = "wrong";
        authorization = false;
        // VarnekCam1000duro and HikVision start this fetch with `authorization` true, the others
        // with false. After the 401 all four must end with it true.
        if (c.type == VarnekCam1000duro || c.type == HikVision) authorization = true;
        o.nimmBild("127.0.0.1", QString::number(cam.port()), authorization);
        EXPECT_FALSE(o.success);
        EXPECT_TRUE(authorization);
    }
}

TEST(ResolutionQueryTest, AskedOnlyWhenTheProductAllowsIt) {
    struct Case {
        QByteArray product;
        QByteArray resolutions;
        QString expected;
        int requests;
    };
    const Case cases[] = {
        {"root.Brand.ProdNbr=M1054\n", "Properties.Image.Resolution=640x480,1280x960,1024x768\n",
         "?resolution=1280x960", 2},
        {"root.Brand.ProdNbr=M3066-V\n", "Properties.Image.Resolution=640x480\n", "", 1},
        {"", "Properties.Image.Resolution=640x480\n", "?resolution=640x480", 2},  // a failed first step
        {"root.Brand.ProdNbr=M1054\n", "", "", 2},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server(canned([&](const QByteArray& req) {
            // The body is chosen by whether the request asks for ProdNbr. An empty body is
            // answered with 401, which stands for a failed step.
            const QByteArray& body = req.contains("ProdNbr") ? c.product : c.resolutions;
            if (body.isEmpty()) return CannedAnswer{"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"};
            return CannedAnswer{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                "\r\n\r\n" + body};
        }));
        serverObjekt o;
        o.FTyp = AxisCam;
        o.FIpAdresse = "127.0.0.1";
        o.FPort = QString::number(server.port());
        // The result is "?resolution=" followed by the best size. Product M3066-V ends the query
        // after one connection. A failed product step still asks for the resolutions. An empty
        // resolution answer gives an empty result after two connections.
        EXPECT_EQ(o.getResString(), c.expected);
        EXPECT_EQ(server.connections(), c.requests);
    }
}

TEST(PictureTest, BlackTestCountsSamples) {
    // 640 x 480 has 58 x 43 sample points (every 11th pixel while below width - 12 / height - 12).
    for (const int lit : {15, 16}) {
        QImage img(640, 480, QImage::Format_RGB32);
        img.fill(Qt::black);
        // The lit pixels sit at x = 0, 11, 22 and so on on row 33, so each one falls on a sample
        // point. 15 lit samples still count as black; 16 do not.
        for (int i = 0; i < lit; ++i) img.setPixel(11 * i, 11 * 3, qRgb(200, 200, 200));
        EXPECT_EQ(serverObjekt::checkPict(img, 30), lit < 16) << lit;
    }
    struct Case {
        QRgb c;
        int threshold;
        bool black;
    };
    // The cases pin the edges of the threshold test. Notably, a threshold of 0 treats even pure
    // black as not black.
    for (const Case c : {Case{qRgb(29, 29, 29), 30, true},
                         {qRgb(30, 0, 0), 30, true},
                         {qRgb(59, 0, 0), 30, true},
                         {qRgb(60, 0, 0), 30, false},
                         {qRgb(20, 20, 20), 30, true},
                         {qRgb(30, 30, 0), 30, false},
                         {qRgb(0, 0, 0), 0, false}}) {
        EXPECT_EQ(serverObjekt::isBlack(c.c, c.threshold), c.black) << std::hex << c.c;
    }
}

TEST(PictureTest, ThumbnailGeometryAndMarks) {
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(qRgb(200, 200, 200));
    serverObjekt o;
    o.FTyp = AxisCam;
    o.strom = jpegOf(img);
    o.success = true;
    // 640x480 drawn 128 wide becomes 96 rows of picture padded to a 128x128 square. So row 95 is
    // still light gray and row 96 is black padding.
    o.verarbeiteBild(30, 128);
    ASSERT_EQ(o.FBild.size(), QSize(128, 128));
    EXPECT_TRUE(o.FHasPict);
    EXPECT_GT(qGray(o.FBild.pixel(64, 95)), 150);
    EXPECT_EQ(o.FBild.pixel(64, 96), qRgb(0, 0, 0));
    // Marks: a tick for a configured device, a plus beside it when behind a gateway.
    o.FIsConfigured = true;
    o.FHasMoxa = true;
    const QImage marked = o.resizeBmp(img, 128);
    EXPECT_NE(marked.pixel(7, 12), o.FBild.pixel(7, 12));
    EXPECT_NE(marked.pixel(27, 9), o.FBild.pixel(27, 9));
    o.FHasMoxa = false;
    EXPECT_EQ(o.resizeBmp(img, 128).pixel(27, 9), o.FBild.pixel(27, 9));

    // A black picture and undecodable bytes.
    img.fill(Qt::black);
    o.strom = jpegOf(img);
    o.verarbeiteBild(30, 128);
    EXPECT_FALSE(o.FHasPict);
    o.strom = "no jpeg";
    o.verarbeiteBild(30, 128);
    EXPECT_FALSE(o.FHasPict);
    EXPECT_TRUE(o.FBild.isNull());
    o.success = false;
    o.strom = jpegOf(img);
    o.verarbeiteBild(30, 128);
    EXPECT_TRUE(o.FBild.isNull());
}

TEST(PictureTest, PreviewClaimingAHugePictureIsNotDecoded) {
    QByteArray bomb = grayJpeg(QSize(64, 48));
    // The search is for the SOF0 marker. After the marker come the segment length (2 bytes), the
    // precision (1 byte), then the height and width (2 bytes each, big-endian). So bytes 5 and 6
    // set the height to 100 and bytes 7 and 8 set the width to 8200.
    const qsizetype sof = bomb.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GE(sof, 0);
    // Claims 8200 x 100 pixels: beyond the 8192 limit on a side, though cheap to decode.
    bomb[sof + 5] = 0;
    bomb[sof + 6] = 100;
    bomb[sof + 7] = char(8200 >> 8);
    bomb[sof + 8] = char(8200 & 0xFF);
    serverObjekt o;
    o.FTyp = AxisCam;
    o.strom = bomb;
    o.success = true;
    o.verarbeiteBild(30, 128);
    EXPECT_FALSE(o.FHasPict);
    EXPECT_TRUE(o.FBild.isNull());
}

TEST(PictureTest, ViperThumbnailIsCropped) {
    QImage img(1000, 500, QImage::Format_RGB32);
    img.fill(Qt::green);
    QPainter p(&img);
    p.fillRect(0, 0, 100, 500, Qt::red);
    p.fillRect(900, 0, 100, 500, Qt::blue);
    p.end();
    serverObjekt o;
    o.FTyp = ViperCam;
    o.FReduktion = 10;
    // With FReduktion 10, a tenth of the width is cut from each side: 1000 becomes 800, which
    // removes the 100-pixel red and blue strips. 800x500 drawn 128 wide gives 80 rows, so row 80
    // is the first row of black padding.
    const QImage t = o.resizeBmp(img, 128);
    // 800 x 500 drawn 128 wide: 80 rows; the edges are green, no red or blue.
    EXPECT_EQ(thumbnailHeight(800, 500, 128), 80);
    for (const int x : {0, 1, 126, 127}) {
        const QColor c = t.pixelColor(x, 40);
        EXPECT_GT(c.green(), 200) << x;
        EXPECT_LT(c.red(), 40) << x;
        EXPECT_LT(c.blue(), 40) << x;
    }
    EXPECT_EQ(t.pixel(64, 80), qRgb(0, 0, 0));
    // Without reduction the red edge shows.
    o.FReduktion = 0;
    EXPECT_GT(o.resizeBmp(img, 128).pixelColor(0, 40).red(), 200);
}

namespace {
// A device that accepts the connection and the request and then says nothing.
CannedResponder silent() {
    // The true flag keeps the connection open without ever answering, so a fetch blocks until it
    // times out or is aborted.
    return [](const QByteArray&) { return CannedAnswer{QByteArray(), true}; };
}
// Polls the connection count for up to 5000 steps of 1 ms.
bool waitForConnections(const LoopbackHttpServer& s, int n) {
    for (int i = 0; i < 5000 && s.connections() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s.connections() >= n;
}
}  // namespace

TEST(FetchAbortTest, AbortEndsAFetchInProgressAndIsLiftedAgain) {
    LoopbackHttpServer server(canned(silent()));
    serverObjekt o;
    o.FTyp = AxisCam;
    bool authorization = false;
    bool result = true;
    // The fetch blocks, so it runs on its own thread while this thread waits for the connection
    // and then aborts. The abort switch is global and is lifted again before the next fetch. That
    // fetch then succeeds and clears fetchAborted.
    std::thread t(
        [&] { result = o.nimmMJPGBild("127.0.0.1", QString::number(server.port()), authorization, "/x"); });
    ASSERT_TRUE(waitForConnections(server, 1));
    abortDeviceFetches(true);
    t.join();
    abortDeviceFetches(false);
    EXPECT_FALSE(result);
    EXPECT_TRUE(o.fetchAborted);  // ended by the abort, not by the 15 s time-out

    const QByteArray jpeg = QByteArray(10, 'j');
    LoopbackHttpServer answering(canned([&](const QByteArray&) {
        // Content-Length 10 with no closing boundary: the length alone ends the part, so exactly
        // the ten bytes come back.
        return CannedAnswer{
            "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=b\r\n\r\n--b\r\n"
            "Content-Type: image/jpeg\r\nContent-Length: 10\r\n\r\n" +
            jpeg};
    }));
    EXPECT_TRUE(o.nimmMJPGBild("127.0.0.1", QString::number(answering.port()), authorization, "/x"));
    EXPECT_FALSE(o.fetchAborted);
    EXPECT_EQ(o.strom, jpeg);
}

namespace {
// Unlike the sink in the listener tests it has no wait helper. Its events are delivered below with
// sendPostedEvents.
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
};
}  // namespace

TEST(FetchAbortTest, DestroyingThePoolEndsConfigureWorkWaitingForADevice) {
    LoopbackHttpServer server(canned(silent()));
    ObjectSink sink;
    paket p;
    setField(p.geraet, "IPCam");  // a video server: its picture is always fetched
    p.ipAddr = {127, 0, 0, 1};
    setField(p.port1, QByteArray::number(server.port()));
    {
        ConfigurePool pool(2, 4);
        ASSERT_TRUE(pool.submit(
            std::make_unique<configureThread>(p, QStringLiteral("127.0.0.1"), QPointer<QObject>(&sink))));
        ASSERT_TRUE(waitForConnections(server, 1));
    }
    // Delivers the posted events to `sink` right away, without running an event loop.
    QCoreApplication::sendPostedEvents(&sink);
    ASSERT_EQ(sink.objects.size(), 1u);  // the object is still posted
    EXPECT_TRUE(sink.objects[0]->fetchAborted);
    EXPECT_FALSE(sink.objects[0]->success);
    EXPECT_EQ(sink.objects[0]->FIpAdresse, "127.0.0.1");
}
