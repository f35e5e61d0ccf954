// Discovery records, device typing, the splitter and the text reply.
#include <gtest/gtest.h>

#include "devices/Paket.h"
#include "support/TestSupport.h"

using namespace portvue;

namespace {
// Builds a record whose only filled field is its kind; every other field keeps its default.
paket recordOfKind(const char* kind) {
    paket p;
    setField(p.geraet, QByteArray(kind));
    return p;
}
}  // namespace

// Only a length of exactly 61 or 62 bytes is accepted. The content does not matter here, since
// every byte is 'x'.
TEST(PaketTest, AcceptsOnly61Or62Bytes) {
    struct Case {
        int size;
        bool accepted;
    };
    for (const Case c : {Case{0, false}, {60, false}, {61, true}, {62, true}, {63, false}, {500, false}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(parsePaket(QByteArray(c.size, 'x')).has_value(), c.accepted);
    }
}

TEST(PaketTest, FieldsSitAtTheirOffsets) {
    // Traces the record layout: kind at bytes 0 to 4, a count byte at 5, address at 10 to 13,
    // subnet at 20 to 23, gateway at 27 to 30, name from 32, port text from 50, dhcp at 60 and a
    // last byte at 61. Every other byte stays zero, so serializePaket must reproduce the buffer
    // byte for byte.
    QByteArray b(62, '\0');
    b.replace(0, 5, "IPCam");
    b[5] = 7;
    b[10] = char(192);
    b[11] = char(168);
    b[12] = 1;
    b[13] = 20;
    b[20] = char(255);
    b[21] = char(255);
    b[22] = char(255);
    b[23] = 0;
    b[27] = 10;
    b[28] = 0;
    b[29] = 0;
    b[30] = 1;
    b.replace(32, 7, "Eingang");
    b.replace(50, 4, "8080");
    b[60] = 1;
    b[61] = 9;
    const auto p = parsePaket(b);
    ASSERT_TRUE(p);
    EXPECT_EQ(fieldText(p->geraet), "IPCam");
    EXPECT_EQ(p->vollst, 7);
    EXPECT_EQ(dottedAddress(p->ipAddr), "192.168.1.20");
    EXPECT_EQ(dottedAddress(p->subnet), "255.255.255.0");
    EXPECT_EQ(dottedAddress(p->stdgat), "10.0.0.1");
    EXPECT_EQ(fieldText(p->name), "Eingang");
    EXPECT_EQ(fieldText(p->port1), "8080");
    EXPECT_EQ(p->dhcp, 1);
    EXPECT_EQ(p->na, 9);
    EXPECT_EQ(serializePaket(*p), b);
    // A 61-byte reply is the same record without its unused last byte.
    const auto shortOne = parsePaket(b.left(61));
    ASSERT_TRUE(shortOne);
    EXPECT_EQ(shortOne->na, 0);
    EXPECT_EQ(fieldText(shortOne->name), "Eingang");
}

TEST(PaketTest, GetTypeByKind) {
    struct Case {
        const char* kind;
        TVideoServerType type;
    };
    // Kinds are matched exactly and case-sensitively: lower-case "ipcam", the four-character
    // "IPCa", the empty kind and any other text all give unknown.
    const Case cases[] = {
        {"IPCam", VarnekServer}, {"CPCam", BaudischCam}, {"MOBOT", MobotixCam},
        {"A9070", VarnekCam},    {"AXIS_", AxisCam},     {"VARNE", VarnekCam1000duro},
        {"HIKVI", HikVision},    {"VIPER", ViperCam},    {"ipcam", unknown},
        {"IPCa", unknown},       {"", unknown},          {"XXXXX", unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(getType(recordOfKind(c.kind)), c.type);
    }
    // The kind ends at its first NUL.
    paket p = recordOfKind("IPCam");
    // With a NUL at index 2 the kind reads as "IP", which matches no type.
    p.geraet[2] = '\0';
    EXPECT_EQ(getType(p), unknown);
}

TEST(SplitstringTest, Pieces) {
    struct Case {
        QString text;
        QStringList pieces;
    };
    // splitstring appends its pieces to `out` and drops a single trailing empty piece. For example
    // ",," gives two empty pieces rather than three, and an empty text gives none.
    const Case cases[] = {
        {"IPREPLY,a,,b,", {"IPREPLY", "a", "", "b"}},
        {"a,b", {"a", "b"}},
        {",a", {"", "a"}},
        {",,", {"", ""}},
        {"", {}},
        {"abc", {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // `out` starts with "kept" to check that the pieces are appended and the list is not
        // cleared.
        QStringList out{"kept"};
        splitstring(c.text, QLatin1Char(','), out);
        EXPECT_EQ(out, QStringList{"kept"} + c.pieces);
    }
}

TEST(IpReplyTest, Fields) {
    struct Case {
        QByteArray text;
        bool accepted;
        QString name;
        QString port;
    };
    // The cases trace these rules. The fourth comma piece must be "host:port", with at most five
    // port digits: an empty port passes and six digits are refused. The seventh piece is the name,
    // cut to 18 characters and ended at any NUL. Extra pieces are ignored. A missing or empty
    // seventh piece, any leading word other than IPREPLY, and a ten-byte text are refused.
    const Case cases[] = {
        {"IPREPLY,x,y,192.168.1.30:8080,z,w,Garage", true, "Garage", "8080"},
        {"IPREPLY,x,y,192.168.1.30:80,z,w,Garage,extra", true, "Garage", "80"},
        {QByteArray("IPREPLY,x,y,1.2.3.4:81,z,w,Hof\0trailing junk", 43), true, "Hof", "81"},
        {"IPREPLY,x,y,1.2.3.4:81,z,w,ABCDEFGHIJKLMNOPQRSTUVWXYZ", true, "ABCDEFGHIJKLMNOPQR", "81"},
        {"IPREPLY,x,y,1.2.3.4:,z,w,NoPort", true, "NoPort", ""},
        {"IPREPLY,x,y,1.2.3.4:123456,z,w,Long", false, "", ""},
        {"IPREPLY,x,y,1.2.3.4,z,w,NoColon", false, "", ""},
        {"IPREPLY,x,y,1.2.3.4:80,z,w", false, "", ""},
        {"IPREPLY,x,y,1.2.3.4:80,z,w,", false, "", ""},  // the empty last piece is not a field
        {"IPANSWER,x,y,1.2.3.4:80,z,w,N", false, "", ""},
        {"IPREPLY,1", false, "", ""},  // 10 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto p = parseIpReply(c.text);
        ASSERT_EQ(p.has_value(), c.accepted);
        if (!p) continue;
        // Every accepted text reply is typed as VarnekCam, whatever the text holds.
        EXPECT_EQ(getType(*p), VarnekCam);
        EXPECT_EQ(fieldText(p->name), c.name);
        EXPECT_EQ(fieldText(p->port1), c.port);
    }
}

TEST(NameRecordTest, NameIsCutAndEndsInNul) {
    struct Case {
        int maxChars;
        QByteArray name;
        QString expected;
    };
    const Case cases[] = {
        {17, "cam-hall", "cam-hall"},
        {17, "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopq"},
        {16, "abcdefghijklmnopqrst", "abcdefghijklmnop"},
    };
    for (const Case& c : cases) {
        // nameRecord cuts the name to `maxChars` characters, writes a NUL right after the kept
        // characters, and sets a kind that types as MobotixCam.
        const paket p = nameRecord(kKindMobotix, c.name, c.maxChars);
        EXPECT_EQ(fieldText(p.name), c.expected);
        EXPECT_EQ(p.name[size_t(c.expected.size())], '\0');
        EXPECT_EQ(getType(p), MobotixCam);
    }
}
