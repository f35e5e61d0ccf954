// Multicast DNS messages: the query we send, reading answers, and what an answer says about a device.
#include <gtest/gtest.h>

#include "devices/MDNSMessage.h"
#include "support/TestSupport.h"

using namespace portvue;

namespace {
// Writes v as two bytes, high byte first, the way DNS carries 16-bit fields: be16(0x1234) gives
// 0x12 0x34.
QByteArray be16(int v) {
    QByteArray b(2, Qt::Uninitialized);
    b[0] = char(v >> 8);
    b[1] = char(v & 0xFF);
    return b;
}
// Appends the zero byte that ends an encoded DNS name.
QByteArray name(const QString& dotted) {
    return DoDomainName(dotted) + QByteArray(1, '\0');
}
// One resource record: owner name, type, class (1 by default), a TTL of 120 seconds as four bytes,
// then the data length and the data.
QByteArray rr(const QByteArray& owner, int type, const QByteArray& data, int klass = 1) {
    return owner + be16(type) + be16(klass) + QByteArray("\0\0\0\x78", 4) + be16(int(data.size())) + data;
}
// A 12-byte header with ID 0, no questions and the given answer, authority and additional counts.
// The default flags 0x8400 mark an authoritative response.
QByteArray header(int an, int ns = 0, int ar = 0, int flags = 0x8400) {
    return be16(0) + be16(flags) + be16(0) + be16(an) + be16(ns) + be16(ar);
}
// TXT data: for each string in turn, a one-byte length followed by its bytes.
QByteArray txt(const QList<QByteArray>& strings) {
    QByteArray d;
    for (const QByteArray& s : strings) d += char(s.size()) + s;
    return d;
}
// An A record; addr supplies the four address bytes.
QByteArray aRecord(const QString& host, QByteArray addr) {
    return rr(name(host), 1, addr);
}
// A PTR record whose data is the instance name, so the service name points at that instance.
QByteArray ptr(const QString& service, const QString& instance) {
    return rr(name(service), 12, name(instance));
}

// Fails the current test unless the message parses as an answer, and hands over the result, which
// is null when it did not parse as one.
std::unique_ptr<TMQueryResult> parseOk(const QByteArray& msg) {
    DnsParseOutcome out = parseDnsMessage(msg);
    EXPECT_EQ(out.kind, DnsParseOutcome::Answer) << out.error.toStdString();
    return std::move(out.result);
}
}  // namespace

TEST(DnsQueryTest, PtrQueryBytes) {
    TMDNSHeader h;
    h.FID = 0x1234;
    int qlen = -1;
    const QByteArray q =
        CreateQuery(h, false, queryRecordBit(qtPTR), QStringLiteral("_http._tcp.local"), &qlen);
    const QByteArray expected = QByteArray("\x12\x34\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) +
                                QByteArray("\x05_http\x04_tcp\x05local\x00", 18) +
                                QByteArray("\x00\x0c\x00\x01", 4);
    EXPECT_EQ(q, expected);
    // The query is the header with no flags and one question, the encoded name, type 12 and class
    // 1. qlen counts what follows the 12-byte header: 18 name bytes plus 4 for type and class.
    EXPECT_EQ(qlen, 22);
    // Recursion wanted: the RD bit; two types: two questions in enumeration order.
    const QByteArray q2 =
        CreateQuery(h, true, queryRecordBit(qtTXT) | queryRecordBit(qtA), QStringLiteral("a.b"));
    // Flags 0x0100 set RD, and the question count is 2.
    EXPECT_EQ(q2.mid(2, 4), QByteArray("\x01\x00\x00\x02", 4));
    // a.b takes five bytes (1 a 1 b 0), so the first question's type sits at 17 and is A (1), even
    // though TXT was ORed in first. The second question starts nine bytes later and carries TXT
    // (16).
    EXPECT_EQ(q2.mid(12 + 5, 2), be16(1));
    EXPECT_EQ(q2.mid(12 + 9 + 5, 2), be16(16));
    // An empty type mask yields no query at all.
    EXPECT_TRUE(CreateQuery(h, true, 0, QStringLiteral("a.b")).isEmpty());
    EXPECT_EQ(GetErrorStr(dnsInvalidQueryCount, 0), "Invalid Query Count 0");
}

TEST(DnsQueryTest, TypeCodes) {
    const std::pair<TQueryRecordTypes, int> cases[] = {{qtA, 1},    {qtSOA, 6},  {qtPTR, 12},
                                                       {qtTXT, 16}, {qtSRV, 33}, {qtSTAR, 255}};
    for (auto [t, code] : cases) EXPECT_EQ(queryTypeCode(t), code);
}

TEST(DnsParseTest, RecordsInMessageOrder) {
    // One answer and three additional records; the result lists the records of all sections in
    // message order. The SRV data is priority 0, weight 0, port 80 and then the target name.
    const QByteArray msg =
        header(1, 0, 3) + ptr("_axis-video._tcp.local", "AXIS M1054._axis-video._tcp.local") +
        rr(name("AXIS M1054._axis-video._tcp.local"), 33, be16(0) + be16(0) + be16(80) + name("axis.local")) +
        rr(name("AXIS M1054._axis-video._tcp.local"), 16, txt({"macaddress=00408C"})) +
        aRecord("axis.local", QByteArray("\x0a\x00\x00\x07", 4));
    const auto r = parseOk(msg);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->count(), 4);
    EXPECT_EQ(r->at(0)->FRecType, qtPTR);
    EXPECT_EQ(dynamic_cast<TMPTRRecord*>(r->at(0))->FHostName, "AXIS M1054._axis-video._tcp.local");
    EXPECT_EQ(r->at(1)->FRecType, qtSRV);
    EXPECT_EQ(dynamic_cast<TMSRVRecord*>(r->at(1))->FHostName, "axis.local");
    EXPECT_EQ(dynamic_cast<TMSRVRecord*>(r->at(1))->FPort, 80);
    EXPECT_EQ(r->at(2)->FRecType, qtTXT);
    EXPECT_EQ(r->at(3)->FRecType, qtA);
    // The four address bytes come out as a dotted quad.
    EXPECT_EQ(dynamic_cast<TMARecord*>(r->at(3))->FIPAddress, "10.0.0.7");
    EXPECT_EQ(r->at(3)->FName, "axis.local");
    EXPECT_EQ(r->at(3)->FTTL, 120u);
}

TEST(DnsParseTest, CompressionPointer) {
    // "local" at offset 12, then a name "door12" + pointer to it.
    const QByteArray msg = header(0) + QByteArray("\x05local\x00", 7) +
                           QByteArray(
                               "\x06"
                               "door12\xc0\x0c",
                               9) +
                           "tail";
    // The name starts at 19, just after the seven bytes of local. Reading door12 follows the
    // pointer to offset 12, yet pos moves only past the pointer, to 28.
    int pos = 19;
    EXPECT_EQ(TMQueryResult::DNSStrToDomain(msg, pos), "door12.local");
    EXPECT_EQ(pos, 19 + 9);
    pos = 12;
    // Read directly, the name ends at its zero byte, which leaves pos at 19.
    EXPECT_EQ(TMQueryResult::DNSStrToDomain(msg, pos), "local");
    EXPECT_EQ(pos, 19);
}

TEST(DnsParseTest, BrokenMessagesAreAbandoned) {
    struct Case {
        const char* what;
        QByteArray msg;
        DnsParseOutcome::Kind kind;
        QString error;
    };
    // A complete message with one A record; one byte is cut from the end of its data below.
    const QByteArray good = header(1) + aRecord("door12.local", QByteArray("\x0a\x00\x00\x07", 4));
    // A 4-byte message is ignored quietly, while 11 bytes is reported as too short, and a message
    // with the flags of our own query counts as a query. The size errors carry the message length:
    // a label of length 0x20 runs past a 16-byte message. In the 24-byte messages (12 header, 2
    // pointer, 4 type and class, 6 more), one pointer points at offset 12, itself, and the other
    // at 0xff, past the end.
    const Case cases[] = {
        {"4 bytes", QByteArray(4, '\x01'), DnsParseOutcome::Ignored, ""},
        {"11 bytes", QByteArray(11, '\x01'), DnsParseOutcome::Error,
         "Received Packet is too small. Less than 12 bytes 11"},
        {"own query", CreateQuery(TMDNSHeader{}, false, queryRecordBit(qtPTR), "_http._tcp.local"),
         DnsParseOutcome::Query, ""},
        {"record data beyond the end", good.left(good.size() - 1), DnsParseOutcome::Error,
         QString("Invalid Packet Size %1").arg(good.size() - 1)},
        {"label beyond the end",
         header(1) + QByteArray("\x20"
                                "abc",
                                4),
         DnsParseOutcome::Error, "Invalid Packet Size 16"},
        {"pointer loop", header(1) + QByteArray("\xc0\x0c", 2) + be16(1) + be16(1) + QByteArray(6, '\0'),
         DnsParseOutcome::Error, "Invalid Packet Size 24"},
        {"pointer beyond the end",
         header(1) + QByteArray("\xc0\xff", 2) + be16(1) + be16(1) + QByteArray(6, '\0'),
         DnsParseOutcome::Error, "Invalid Packet Size 24"},
        {"no records announced", header(0) + "xx", DnsParseOutcome::Answer, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DnsParseOutcome out = parseDnsMessage(c.msg);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.error, c.error);
        // Only an Answer carries a result, and in these cases it is empty; in the last case the
        // two bytes after the header are never read because no records are announced.
        EXPECT_EQ(out.result != nullptr, c.kind == DnsParseOutcome::Answer);
        if (out.result) {
            EXPECT_EQ(out.result->count(), 0);
        }
    }
}

TEST(DnsParseTest, AaaaIsNoAddressRecord) {
    // Type 28 is kept as a generic record: its type falls back to qtA while its raw code stays 28.
    // It is no TMARecord, its 16 data bytes are kept as they are, and the answer names no device.
    const auto r = parseOk(header(1) + rr(name("cam.local"), 28, QByteArray(16, '\x01')));
    ASSERT_EQ(r->count(), 1);
    EXPECT_EQ(r->at(0)->FRecType, qtA);
    EXPECT_EQ(r->at(0)->FTypeCode, 28);
    EXPECT_EQ(dynamic_cast<TMARecord*>(r->at(0)), nullptr);
    EXPECT_EQ(r->at(0)->FRData.size(), 16);
    EXPECT_FALSE(classifyDnsAnswer(*r));
}

TEST(DnsParseTest, TextStrings) {
    const QByteArray hundred(100, 'q');
    struct Case {
        QList<QByteArray> strings;
        QStringList expected;
    };
    // In the first list reading stops at the empty string, so x=1 after it is dropped. A 100-byte
    // string is kept whole, and a record with no strings gives an empty list.
    const Case cases[] = {
        {{"mjpg=/a", "", "x=1"}, {"mjpg=/a"}},
        {{hundred, "b"}, {QString::fromLatin1(hundred), "b"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const auto r = parseOk(header(1) + rr(name("v._varnek-video._tcp.local"), 16, txt(c.strings)));
        ASSERT_EQ(r->count(), 1);
        EXPECT_EQ(dynamic_cast<TMTextRecord*>(r->at(0))->FText, c.expected);
    }
    // A string whose length reaches past its record is cut at the record's end.
    QByteArray data = txt({"abc"});
    // The length byte now claims 50 bytes though only abc follows. The string is cut at the
    // record's end and the A record after it is still read, so records are delimited by their data
    // length.
    data[0] = char(50);
    const auto r = parseOk(header(2) + rr(name("x.local"), 16, data) + aRecord("y.local", "\1\2\3\4"));
    ASSERT_EQ(r->count(), 2);
    EXPECT_EQ(dynamic_cast<TMTextRecord*>(r->at(0))->FText, QStringList{"abc"});
}

TEST(DnsParseTest, OtherRecordClasses) {
    // SOA data: two names, then five 32-bit values, each built from two be16 halves, from serial 7
    // to minimum TTL 11.
    const QByteArray soa = name("ns.local") + name("admin.local") + be16(0) + be16(7) + be16(0) + be16(8) +
                           be16(0) + be16(9) + be16(0) + be16(10) + be16(0) + be16(11);
    const QByteArray msg =
        header(4) + rr(name("z.local"), 6, soa) + rr(name("z.local"), 15, be16(5) + name("mx.local")) +
        rr(name("z.local"), 13, txt({"ARM", "Linux"})) + rr(name("z.local"), 5, name("alias.local"));
    const auto r = parseOk(msg);
    ASSERT_EQ(r->count(), 4);
    auto* s = dynamic_cast<TMSOARecord*>(r->at(0));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->FMNAME, "ns.local");
    EXPECT_EQ(s->FRNAME, "admin.local");
    EXPECT_EQ(s->FSerial, 7u);
    EXPECT_EQ(s->FMinimumTTL, 11u);
    auto* mx = dynamic_cast<TMMXRecord*>(r->at(1));
    ASSERT_TRUE(mx);
    EXPECT_EQ(mx->FPreference, 5);
    EXPECT_EQ(mx->FExchangeServer, "mx.local");
    auto* hinfo = dynamic_cast<TMHINFORecord*>(r->at(2));
    ASSERT_TRUE(hinfo);
    EXPECT_EQ(hinfo->FCPU, "ARM");
    EXPECT_EQ(hinfo->FOS, "Linux");
    EXPECT_EQ(r->at(3)->FRecType, qtName);
    EXPECT_EQ(dynamic_cast<TMNAMERecord*>(r->at(3))->FHostName, "alias.local");
}

TEST(DnsDeviceTest, AnswersTypeDevices) {
    const QByteArray door12 = aRecord("door12.local", QByteArray("\x0a\x00\x00\x07", 4));
    struct Case {
        const char* what;
        QByteArray records;
        int count;
        QString geraet;  // empty: nothing found
        QString label;
    };
    // The first PTR decides the type: a Doorstation instance under the axis service is a door
    // station, the same name under http counts as Axis, and a plain http instance is nothing. A
    // mobotix TXT entry overrides the PTR. The host label is the first label of the first A
    // record, kept whole at 20 characters; without an A record nothing is found.
    const Case cases[] = {
        {"door station behind the axis service",
         ptr("_axis-video._tcp.local", "Doorstation 12._axis-video._tcp.local") + door12, 2, "VARNE",
         "door12"},
        {"axis camera", ptr("_axis-video._tcp.local", "AXIS M1054._axis-video._tcp.local") + door12, 2,
         "AXIS_", "door12"},
        {"door station over http", ptr("_http._tcp.local", "Doorstation x._http._tcp.local") + door12, 2,
         "AXIS_", "door12"},
        {"plain web server", ptr("_http._tcp.local", "printer._http._tcp.local") + door12, 2, "", ""},
        {"mobotix wins over the ptr",
         ptr("_axis-video._tcp.local", "AXIS M1054._axis-video._tcp.local") +
             rr(name("M15._http._tcp.local"), 16, txt({"full_name.mobotix.com=M15"})) + door12,
         3, "MOBOT", "door12"},
        {"no address record", ptr("_axis-video._tcp.local", "AXIS M1054._axis-video._tcp.local"), 1, "", ""},
        {"long host label",
         ptr("_axis-video._tcp.local", "AXIS._axis-video._tcp.local") +
             aRecord("abcdefghijklmnopqrst.local", QByteArray("\x7f\x00\x00\x05", 4)),
         2, "AXIS_", "abcdefghijklmnopqrst"},
        {"only the first address",
         ptr("_axis-video._tcp.local", "AXIS._axis-video._tcp.local") + door12 +
             aRecord("other.local", QByteArray("\x0a\x00\x00\x08", 4)),
         3, "AXIS_", "door12"},
        {"axis first, then the door station instance stays axis",
         ptr("_axis-video._tcp.local", "AXIS._axis-video._tcp.local") +
             ptr("_axis-video._tcp.local", "Doorstation 1._axis-video._tcp.local") + door12,
         3, "AXIS_", "door12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count must match the records given, because the header tells the parser how many
        // records to read.
        const auto r = parseOk(header(c.count) + c.records);
        ASSERT_TRUE(r);
        const auto d = classifyDnsAnswer(*r);
        ASSERT_EQ(d.has_value(), !c.geraet.isEmpty());
        if (!d) continue;
        EXPECT_EQ(QString::fromLatin1(d->geraet()), c.geraet);
        EXPECT_EQ(d->hostLabel, c.label);
        // None of these cases sets the viper or hik flag.
        EXPECT_FALSE(d->viper);
        EXPECT_FALSE(d->hik);
    }
}

TEST(DnsDeviceTest, ViperServiceCarriesPathAndReduction) {
    // The varnek-video service yields a Viper device. mjpg and width_reduction in its TXT record
    // give the stream path and the reduction, and the A record gives the address.
    const QByteArray msg =
        header(3) + ptr("_varnek-video._tcp.local", "front._varnek-video._tcp.local") +
        rr(name("front._varnek-video._tcp.local"), 16, txt({"mjpg=/stream.mjpg", "width_reduction=12"})) +
        aRecord("front.local", QByteArray("\x7f\x00\x00\x09", 4));
    const auto r = parseOk(msg);
    const auto d = classifyDnsAnswer(*r);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->viper);
    EXPECT_STREQ(d->geraet(), "VIPER");
    EXPECT_EQ(d->path, "/stream.mjpg");
    EXPECT_EQ(d->reduction, 12);
    EXPECT_EQ(d->address, "127.0.0.9");
}

// Behind a relay server, each device its multicast DNS finds travels as the relay line of its kind,
// and a Viper camera keeps its stream path and width reduction on the way.
TEST(DnsDeviceTest, RelayServerForwardsEachDeviceAsTheLineOfItsKind) {
    // Builds a device with address and host label, setting only the one kind flag passed as a
    // pointer to member.
    auto device = [](auto flag) {
        DnsDevice d;
        d.*flag = true;
        d.address = "10.0.0.7";
        d.hostLabel = "door12";
        return d;
    };
    const std::pair<DnsDevice, const char*> cases[] = {
        {device(&DnsDevice::mobotix), "MOB"},
        {device(&DnsDevice::axis), "AXI"},
        {device(&DnsDevice::varnek), "VAR"},
        {device(&DnsDevice::hik), "HIK"},
    };
    for (const auto& [d, kind] : cases) {
        SCOPED_TRACE(kind);
        const auto line = relayedDevice(d);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->kind, kind);
        // For every kind but Viper the payload is the host label alone.
        EXPECT_EQ(line->payload, "door12");
    }
    DnsDevice viper = device(&DnsDevice::viper);
    viper.path = "/stream.mjpg";
    viper.reduction = 12;
    const auto line = relayedDevice(viper);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->kind, "VIP");
    // Name and path are each followed by a NUL and the reduction ends the payload: 6 + 1 + 12 + 1
    // + 2 = 22 bytes.
    EXPECT_EQ(line->payload, QByteArray("door12\0/stream.mjpg\0"
                                        "12",
                                        22));
    // As the relay reader hands it over, with one NUL more.
    const auto back = parseViperPayload(line->payload + '\0');
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "door12");
    EXPECT_EQ(back->path, "/stream.mjpg");
    EXPECT_EQ(back->reduction, 12);

    // A device with no kind flag, or one without a host label, is not relayed, and a Viper payload
    // whose name is empty is rejected.
    EXPECT_FALSE(relayedDevice(DnsDevice{}));
    DnsDevice unnamed = device(&DnsDevice::axis);
    unnamed.hostLabel.clear();
    EXPECT_FALSE(relayedDevice(unnamed));
    EXPECT_FALSE(
        parseViperPayload(QByteArray("\0/x\0"
                                     "1",
                                     5)));
}
