/*
 * Checks the discovery code's text telegram formats against byte strings built in this file. It
 * covers door-station telegrams (parsed, interpreted into station states and built), state-change
 * telegrams with their two inputs, and Base64 relay lines that wrap a kind, an address and a
 * payload. It also covers the fixed discovery queries, and the configuration packets sent to a
 * station together with the answers that match them. Expected bytes come from the local withSum
 * and pad helpers, not from the code under test, so each check compares against a telegram built
 * independently. The table-driven groups are gtest value-parameterised suites whose cases are
 * labelled by their name field.
 */
#include <gtest/gtest.h>

#include "discovery/Telegrams.h"

using namespace portvue;
using namespace portvue::telegram;

namespace {

// The stations' checksum, written out independently of the code under test: the byte sum of the
// text modulo 256 as two upper-case hex digits, appended.
QByteArray withSum(const QByteArray& text) {
    // The unsigned sum and the cast to uint8_t keep bytes above 0x7F positive, and only the low
    // byte of the total is used. For example, a sum of 266 gives 266 % 256 = 10, which is printed
    // as "a", upper-cased to "A" and left-padded to "0A".
    unsigned sum = 0;
    for (char c : text) sum += uint8_t(c);
    return text + QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0');
}

// Pads with blanks on the right up to n. A longer s comes back unchanged, because
// QByteArray::leftJustified does not truncate by default, so an over-long payload lengthens the
// telegram built from it.
QByteArray pad(const QByteArray& s, int n) {
    return s.leftJustified(n, ' ');
}

}  // namespace

// ---- door-station telegram -------------------------------------------------------------------------

struct DoorParseCase {
    // The name field becomes the gtest case label through the instantiation's name generator, so
    // it must stay a valid identifier. The fields after accepted are checked only when the
    // telegram is expected to be accepted.
    const char* name;
    QByteArray bytes;
    bool accepted;
    int sequence = 0;
    int code = 0;
    QByteArray payload = {};
};
// Makes gtest print a failing case by its name instead of dumping the struct's raw bytes.
void PrintTo(const DoorParseCase& c, std::ostream* os) {
    *os << c.name;
}

class DoorStationParse : public ::testing::TestWithParam<DoorParseCase> {};

// A rejected telegram stops after the has_value check. For an accepted one, raw must equal the
// whole input, checksum included.
TEST_P(DoorStationParse, AcceptsOnlyWellFormedTelegrams) {
    const auto& c = GetParam();
    const auto t = parseDoorStationTelegram(c.bytes);
    ASSERT_EQ(t.has_value(), c.accepted);
    if (!t) return;
    EXPECT_EQ(t->sequence, c.sequence);
    EXPECT_EQ(t->code, c.code);
    EXPECT_EQ(t->payload, c.payload);
    EXPECT_EQ(t->raw, c.bytes);
}

// Accepted lengths are 32 (6 header bytes, 24 payload, 2 checksum) and 36 (28 payload); 31, 33, 35
// and 37 are refused. lower_case_hex shows that hex fields are read regardless of case. In
// long_sum_over_short_range the four inserted blanks add 4 x 0x20 = 0x80 to the byte sum, so the
// old checksum is off by 128. wrong_checksum and checksum_not_hex append their last two bytes
// literally rather than through withSum.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoorStationParse,
    ::testing::Values(
        DoorParseCase{"short_call", withSum("01 01 " + pad("123", 24)), true, 1, 1, pad("123", 24)},
        DoorParseCase{"lower_case_hex", withSum("fe 0a " + pad("R", 24)), true, 0xFE, 0x0A, pad("R", 24)},
        DoorParseCase{"long_36", withSum("10 14 " + pad("Haus 1", 28)), true, 0x10, 0x14, pad("Haus 1", 28)},
        // The checksum of a 36-byte telegram covers bytes 0..33; one over 0..29 is wrong.
        DoorParseCase{"long_sum_over_short_range",
                      withSum("10 14 " + pad("Haus 1", 24)).insert(30, "    ").left(36), false},
        DoorParseCase{"wrong_checksum", ("01 01 " + pad("1", 24) + "00"), false},
        DoorParseCase{"length_31", withSum("01 01 " + pad("1", 23)), false},
        DoorParseCase{"length_33", withSum("01 01 " + pad("1", 25)), false},
        DoorParseCase{"length_35", withSum("01 01 " + pad("1", 27)), false},
        DoorParseCase{"length_37", withSum("01 01 " + pad("1", 29)), false},
        DoorParseCase{"sequence_not_hex", withSum("G1 01 " + pad("1", 24)), false},
        DoorParseCase{"code_not_hex", withSum("01 0X " + pad("1", 24)), false},
        DoorParseCase{"checksum_not_hex", ("01 01 " + pad("1", 24) + "ZZ"), false},
        DoorParseCase{"empty", QByteArray(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// name_ carries the expected station name because name already holds the case label. The fields
// after hasState are compared only when a state is expected.
struct InterpretCase {
    const char* name;
    int code;
    QByteArray payload;
    bool hasState;
    TTelefonStatus status = Idle;
    QString nummer = {};
    QString name_ = {};
    QString packet = {};
    TTelefonTyp typ = telUnknown;
};
void PrintTo(const InterpretCase& c, std::ostream* os) {
    *os << c.name;
}

class DoorStationInterpret : public ::testing::TestWithParam<InterpretCase> {};

TEST_P(DoorStationInterpret, MapsCodesToStationStates) {
    const auto& c = GetParam();
    // Builds a 32-byte telegram with sequence 05 and the code as two upper-case hex digits; for
    // example, code 0x14 gives "05 14 " followed by the payload padded to 24. ASSERT_TRUE makes
    // sure this form parses before the interpretation is judged.
    const auto t =
        parseDoorStationTelegram(withSum("05 " + upperHex(uint32_t(c.code), 2) + ' ' + pad(c.payload, 24)));
    ASSERT_TRUE(t);
    const auto r = interpretDoorStationTelegram(*t);
    ASSERT_EQ(r.has_value(), c.hasState);
    if (!r) return;
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->nummer, c.nummer);
    EXPECT_EQ(r->name, c.name_);
    EXPECT_EQ(r->packet, c.packet);
    EXPECT_EQ(r->typ, c.typ);
    // In every case that yields a state, the state echoes the telegram code.
    EXPECT_EQ(r->code, c.code);
}

// Codes 01, 05 and 07 give Verbindung with blanks removed from the payload (" 1 2 3" gives "123"),
// and 5D gives Video in the same way. Codes 02-04, 06, 08 and 09 give Idle whatever the payload.
// 0A maps payload R to VarnekV2, V to VarnekV1 and anything else to telUnknown. 14 keeps the
// leading and inner blanks of the name but drops the padding. 1E keeps the full 24-character
// payload as packet. 32 and unknown codes give no state.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoorStationInterpret,
    ::testing::Values(
        InterpretCase{"call_01", 0x01, "4711", true, Verbindung, "4711"},
        InterpretCase{"call_05", 0x05, "12", true, Verbindung, "12"},
        InterpretCase{"call_07", 0x07, "12", true, Verbindung, "12"},
        InterpretCase{"blanks_in_number", 0x01, " 1 2 3", true, Verbindung, "123"},
        InterpretCase{"idle_02", 0x02, "whatever", true, Idle},
        InterpretCase{"idle_03", 0x03, "", true, Idle}, InterpretCase{"idle_04", 0x04, "", true, Idle},
        InterpretCase{"idle_06", 0x06, "", true, Idle}, InterpretCase{"idle_08", 0x08, "", true, Idle},
        InterpretCase{"idle_09", 0x09, "", true, Idle},
        InterpretCase{"type_R", 0x0A, "R", true, TelTyp, {}, {}, {}, VarnekV2},
        InterpretCase{"type_V", 0x0A, "V", true, TelTyp, {}, {}, {}, VarnekV1},
        InterpretCase{"type_other", 0x0A, "X", true, TelTyp, {}, {}, {}, telUnknown},
        InterpretCase{"name_trailing_blanks", 0x14, "Haus 1", true, NameSt, {}, "Haus 1"},
        InterpretCase{"name_inner_blanks_kept", 0x14, " A  B", true, NameSt, {}, " A  B"},
        InterpretCase{"ack_whole_payload",
                      0x1E,
                      "BSREMC0A8011400F5A37FF3D",
                      true,
                      ACK,
                      {},
                      {},
                      "BSREMC0A8011400F5A37FF3D"},
        InterpretCase{"video", 0x5D, "55 6", true, Video, "556"},
        InterpretCase{"register_answer_no_state", 0x32, "C0A80114b17", false},
        InterpretCase{"unknown_0B", 0x0B, "", false}, InterpretCase{"unknown_00", 0x00, "", false},
        InterpretCase{"unknown_FF", 0xFF, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With a 36-byte telegram, all 28 payload digits reach the interpreted number, so nothing is cut
// at the short form's 24 characters.
TEST(DoorStationTelegram, LongTelegramCarriesTwentyEightPayloadCharacters) {
    const QByteArray digits = "1234567890123456789012345678";
    const auto t = parseDoorStationTelegram(withSum("01 01 " + digits));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->payload.size(), 28);
    EXPECT_EQ(interpretDoorStationTelegram(*t)->nummer, QString::fromLatin1(digits));
}

// The default length is 32: two-digit upper-case sequence and code (0x1f becomes "1F"), then the
// payload padded to 24. Length 36 pads the payload to 28. A 40-byte payload is cut so the telegram
// still has 32 bytes, whereas pad never truncates.
TEST(DoorStationTelegram, BuilderWritesTheStationFormat) {
    EXPECT_EQ(buildDoorStationTelegram(0x1f, 0x0a, "R"), withSum("1F 0A " + pad("R", 24)));
    EXPECT_EQ(buildDoorStationTelegram(2, 0x14, "Haus 1", 36), withSum("02 14 " + pad("Haus 1", 28)));
    EXPECT_EQ(buildDoorStationTelegram(2, 1, QByteArray(40, '9')).size(), 32);
}

// ---- state-change telegram -------------------------------------------------------------------------

struct StateCase {
    // command holds the two characters after the sequence; in1 and in2 are the expected input
    // states.
    const char* name;
    QByteArray bytes;
    bool accepted;
    int sequence = 0;
    QByteArray command = {};
    bool in1 = false;
    bool in2 = false;
};
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

class StateChangeParse : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateChangeParse, ReadsInputsAndCommand) {
    const auto& c = GetParam();
    const auto t = parseStateChangeTelegram(c.bytes);
    ASSERT_EQ(t.has_value(), c.accepted);
    if (!t) return;
    EXPECT_EQ(t->sequence, c.sequence);
    EXPECT_EQ(t->command, c.command);
    EXPECT_EQ(t->input1, c.in1);
    EXPECT_EQ(t->input2, c.in2);
}

// The layout is two hex sequence digits, a blank, the two-character command, three blanks, one
// digit per input, 20 blanks and the checksum: 2+1+2+3+2+20+2 = 32. An input digit 0 reads as true
// and 1 as false, so "01" means the first input is on and the second off. Only 32 bytes are
// accepted here, unlike door telegrams, and commands other than A1 and A2 still parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateChangeParse,
    ::testing::Values(
        StateCase{"first_on_second_off", withSum("21 A1   01" + pad("", 20)), true, 0x21, "A1", true, false},
        StateCase{"both_on", withSum("22 A2   00" + pad("", 20)), true, 0x22, "A2", true, true},
        StateCase{"both_off", withSum("23 A2   11" + pad("", 20)), true, 0x23, "A2", false, false},
        StateCase{"other_command_parsed", withSum("24 B7   00" + pad("", 20)), true, 0x24, "B7", true, true},
        StateCase{"length_36", withSum("21 A1   01" + pad("", 24)), false},
        StateCase{"length_31", withSum("21 A1   01" + pad("", 19)), false},
        StateCase{"bad_checksum", ("21 A1   01" + pad("", 20) + "00"), false},
        StateCase{"sequence_not_hex", withSum("2x A1   01" + pad("", 20)), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes input1 false and input2 true and reads them back, so the builder must write 1 for false
// and 0 for true, the way the parse cases read them.
TEST(StateChangeTelegram, BuilderRoundTrips) {
    const QByteArray t = buildStateChangeTelegram(0x30, "A2", false, true);
    ASSERT_EQ(t.size(), 32);
    const auto p = parseStateChangeTelegram(t);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sequence, 0x30);
    EXPECT_EQ(p->command, "A2");
    EXPECT_FALSE(p->input1);
    EXPECT_TRUE(p->input2);
}

// ---- relay lines -----------------------------------------------------------------------------------

struct RelayCase {
    // handlerBytes is the expected result of handlerBytes(), which for some kinds differs from the
    // frame payload.
    const char* name;
    QByteArray decoded;  // the line is its Base64
    bool accepted;
    RelayKind kind = RelayKind::IDP;
    QString address = {};
    QByteArray handlerBytes = {};
};
void PrintTo(const RelayCase& c, std::ostream* os) {
    *os << c.name;
}

class RelayLineParse : public ::testing::TestWithParam<RelayCase> {};

TEST_P(RelayLineParse, UnwrapsFrames) {
    const auto& c = GetParam();
    // The cases hold the decoded frame and encode it here, so the parser always receives a Base64
    // line.
    const auto f = parseRelayLine(c.decoded.toBase64());
    ASSERT_EQ(f.has_value(), c.accepted);
    if (!f) return;
    EXPECT_EQ(f->kind, c.kind);
    EXPECT_EQ(f->address, c.address);
    EXPECT_EQ(handlerBytes(*f), c.handlerBytes);
}

// A frame is <SOT>, an upper-case kind tag, ';', the address, ';', the payload, then <EOT>. Only
// the first two semicolons split fields, and the address is not checked. The frame must start at
// byte 0, and anything after <EOT> is dropped. For MOB, AXI, VAR, HIK and VIP, handlerBytes
// appends one NUL; for IDP, STA, CAM and A90 it returns the payload as is. The viper strings pass
// explicit lengths so embedded NULs survive. They also split "\0" from "5" so the literal is not
// read as the single octal escape "\05".
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayLineParse,
    ::testing::Values(
        RelayCase{"door_station", "<SOT>IDP;192.168.1.40;" + withSum("01 01 " + pad("1", 24)) + "<EOT>", true,
                  RelayKind::IDP, "192.168.1.40", withSum("01 01 " + pad("1", 24))},
        RelayCase{"payload_with_semicolons", "<SOT>STA;10.0.0.1;a;b;c<EOT>", true, RelayKind::STA, "10.0.0.1",
                  "a;b;c"},
        RelayCase{"mobotix_name_gets_nul", "<SOT>MOB;10.0.0.2;cam-hall<EOT>", true, RelayKind::MOB,
                  "10.0.0.2", QByteArray("cam-hall", 8) + QByteArray(1, '\0')},
        RelayCase{"axis_name_gets_nul", "<SOT>AXI;10.0.0.3;ax<EOT>", true, RelayKind::AXI, "10.0.0.3",
                  QByteArray("ax") + QByteArray(1, '\0')},
        RelayCase{"varnek_name_gets_nul", "<SOT>VAR;10.0.0.3;v<EOT>", true, RelayKind::VAR, "10.0.0.3",
                  QByteArray("v") + QByteArray(1, '\0')},
        RelayCase{"hik_name_gets_nul", "<SOT>HIK;10.0.0.3;h<EOT>", true, RelayKind::HIK, "10.0.0.3",
                  QByteArray("h") + QByteArray(1, '\0')},
        RelayCase{"viper_gets_nul",
                  QByteArray("<SOT>VIP;10.0.0.3;v\0/p\0"
                             "5<EOT>",
                             29),
                  true, RelayKind::VIP, "10.0.0.3",
                  QByteArray("v\0/p\0"
                             "5\0",
                             7)},
        RelayCase{"pcedit_reply", "<SOT>CAM;10.0.0.4;xyz<EOT>", true, RelayKind::CAM, "10.0.0.4", "xyz"},
        RelayCase{"text_reply", "<SOT>A90;10.0.0.5;IPREPLY<EOT>", true, RelayKind::A90, "10.0.0.5",
                  "IPREPLY"},
        RelayCase{"text_after_eot_ignored", "<SOT>A90;10.0.0.5;x<EOT>trailing", true, RelayKind::A90,
                  "10.0.0.5", "x"},
        RelayCase{"invalid_address_passed_on", "<SOT>IDP;not-an-ip;x<EOT>", true, RelayKind::IDP, "not-an-ip",
                  "x"},
        RelayCase{"empty_payload", "<SOT>IDP;1.2.3.4;<EOT>", true, RelayKind::IDP, "1.2.3.4", ""},
        RelayCase{"leading_blanks", "  <SOT>IDP;1.2.3.4;x<EOT>", false},
        RelayCase{"no_eot", "<SOT>IDP;1.2.3.4;x", false},
        RelayCase{"unknown_kind", "<SOT>XYZ;1.2.3.4;x<EOT>", false},
        RelayCase{"lower_case_kind", "<SOT>idp;1.2.3.4;x<EOT>", false},
        RelayCase{"one_separator", "<SOT>IDP;1.2.3.4<EOT>", false},
        RelayCase{"eot_inside_sot", "<SOT<EOT>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Undecodable text and an empty line give nothing. So does a frame whose payload alone is
// kMaxRelayLineLength bytes, which puts both the frame and its Base64 above that length.
TEST(RelayLine, InvalidBase64AndOverlongLinesAreIgnored) {
    EXPECT_FALSE(parseRelayLine("!!!not base64!!!"));
    EXPECT_FALSE(parseRelayLine(QByteArray()));
    const QByteArray huge = ("<SOT>IDP;1.2.3.4;" + QByteArray(kMaxRelayLineLength, 'x') + "<EOT>").toBase64();
    EXPECT_FALSE(parseRelayLine(huge));
}

TEST(RelayLine, BuilderProducesWhatTheParserReads) {
    // The payload holds a semicolon and a NUL, and both must come back intact. STA adds no NUL, so
    // the payload is compared directly.
    const QByteArray payload("x;y\0z", 5);
    const auto f = parseRelayLine(buildRelayLine("STA", "192.168.7.7", payload));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, RelayKind::STA);
    EXPECT_EQ(f->address, "192.168.7.7");
    EXPECT_EQ(f->payload, payload);
}

// ---- discovery queries -----------------------------------------------------------------------------

TEST(DiscoveryQueries, PcEditQueryLayout) {
    // The query is 63 bytes: "PCEdit", then 0x02 at offsets 6, 24 and 31, and zero bytes at every
    // other offset up to 62.
    const QByteArray q = pcEditQuery();
    ASSERT_EQ(q.size(), 63);
    EXPECT_EQ(q.left(6), "PCEdit");
    for (int i = 6; i < 63; ++i) {
        const char expected = (i == 6 || i == 24 || i == 31) ? 0x02 : 0x00;
        EXPECT_EQ(q[i], expected) << "offset " << i;
    }
    // The IP query is exactly these nine characters, with no trailing NUL.
    EXPECT_EQ(ipQuery(), "IPQUERY,0");
}

// ---- station configuration packets -----------------------------------------------------------------

struct AddressCase {
    const char* text;
    // nullopt means the text is rejected.
    std::optional<std::array<int, 4>> parts;
};
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class StationAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(StationAddress, ParsesFourDecimalParts) {
    EXPECT_EQ(parseStationAddress(GetParam().text), GetParam().parts);
}

// A fifth part is ignored, and leading zeros are read as decimal (010 is 10, not octal 8). A part
// above 255, or one that is missing, empty, signed or non-numeric, rejects the whole address.
// Labels are built from the index because gtest case names must be alphanumeric and these texts
// contain dots.
INSTANTIATE_TEST_SUITE_P(Cases, StationAddress,
                         ::testing::Values(AddressCase{"192.168.1.20", std::array<int, 4>{192, 168, 1, 20}},
                                           AddressCase{"0.0.0.0", std::array<int, 4>{0, 0, 0, 0}},
                                           AddressCase{"1.2.3.4.99", std::array<int, 4>{1, 2, 3, 4}},
                                           AddressCase{"256.1.1.1", std::nullopt},
                                           AddressCase{"1.2.3", std::nullopt},
                                           AddressCase{"1..3.4", std::nullopt},
                                           AddressCase{"010.0001.2.3", std::array<int, 4>{10, 1, 2, 3}},
                                           AddressCase{"a.b.c.d", std::nullopt},
                                           AddressCase{"-1.2.3.4", std::nullopt},
                                           AddressCase{"", std::nullopt}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(StationConfigPackets, AddressAsHex) {
    // Each part becomes two upper-case hex digits: 192 is C0, 168 is A8, 1 is 01 and 20 is 14.
    EXPECT_EQ(stationAddressHex({192, 168, 1, 20}), "C0A80114");
    EXPECT_EQ(stationAddressHex({10, 0, 0, 255}), "0A0000FF");
}

TEST(StationConfigPackets, CodeIsPaddedWithFToFourCharacters) {
    // Codes shorter than four characters are filled with F on the right; longer ones are kept
    // whole.
    EXPECT_EQ(codeComplete("37"), "37FF");
    EXPECT_EQ(codeComplete(""), "FFFF");
    EXPECT_EQ(codeComplete("1234"), "1234");
    EXPECT_EQ(codeComplete("12345"), "12345");
}

// A packet is "BSRCMD", the station's hex address, the second argument as two digits, the code,
// the operation letter, the data, and the same checksum as withSum. 1538 is hex 602, so the data
// is "0602". The bytes of "BSRCMDC0A801140037FFa0602" sum to 1516, and 1516 % 256 = 236 = EC.
TEST(StationConfigPackets, ReadOfRegister1538) {
    EXPECT_EQ(buildCommandPacket("C0A80114", 0, "37FF", 'a', upperHex(1538, 4)),
              "BSRCMDC0A801140037FFa0602EC");
}

TEST(StationConfigPackets, WriteStepsAndReset) {
    // Between steps only the letter, the data, the second argument and the checksum change; for
    // example, the e packet sums to 1546, and 1546 % 256 = 10 gives 0A. The reset packet starts
    // with "BSREM" and has the literal F5A before the code, giving 24 bytes. Its checksum is 3D
    // (1341 % 256 = 61).
    EXPECT_EQ(buildCommandPacket("C0A80114", 0, "37FF", 'e', "AA00"), "BSRCMDC0A801140037FFeAA000A");
    EXPECT_EQ(buildCommandPacket("C0A80114", 1, "37FF", 'c', "0604"), "BSRCMDC0A801140137FFc0604F1");
    EXPECT_EQ(buildCommandPacket("C0A80114", 2, "37FF", 'd', "0500"), "BSRCMDC0A801140237FFd0500EE");
    EXPECT_EQ(buildResetPacket("C0A80114", 0, "37FF"), "BSREMC0A8011400F5A37FF3D");
    EXPECT_EQ(buildResetPacket("C0A80114", 0, "37FF").size(), 24);
}

TEST(StationConfigPackets, FiveDigitCodeLengthensThePacket) {
    // The code is not cut: 6 + 8 + 2 + 5 + 1 + 4 + 2 = 28 bytes, one more than with a
    // four-character code.
    EXPECT_EQ(buildCommandPacket("C0A80114", 0, "12345", 'a', "0602").size(), 28);
}

// question is the operation letter of the outstanding packet and daten its data. value is the read
// result expected when the answer matches.
struct AnswerCase {
    const char* name;
    QByteArray telegram;
    char question;
    QByteArray daten;
    bool matches;
    bool confirms;
    QByteArray value = {};
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigAnswerMatch : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ConfigAnswerMatch, MatchesTheOutstandingOperation) {
    const auto& c = GetParam();
    const QByteArray resetPacket = "BSREMC0A8011400F5A37FF3D";
    // Every case passes the same reset packet. A code 1E telegram confirms only when its payload
    // equals that packet byte for byte.
    const auto a = matchConfigAnswer(c.telegram, "C0A80114", c.question, c.daten, resetPacket);
    EXPECT_EQ(a.matches, c.matches);
    EXPECT_EQ(a.confirmsWrite, c.confirms);
    EXPECT_EQ(a.readValue, c.value);
}

// An 'a' read is answered by code 32, the station's address and the letter b, followed by the
// value with its padding trimmed; a 36-byte telegram works too. An 'e' write matches only when the
// answer repeats the letter e and the written data. reset_ack_other_packet is a well-formed reset
// for second argument 1, with its own correct checksum 3E, yet it differs from the packet sent.
// Seventeen bytes without a checksum never match.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigAnswerMatch,
    ::testing::Values(
        AnswerCase{"read_answer", withSum("01 32 C0A80114b" + pad("17", 15)), 'a', "0602", true, false, "17"},
        AnswerCase{"read_answer_long_telegram", withSum("01 32 C0A80114b" + pad("17", 19)), 'a', "0602", true,
                   false, "17"},
        AnswerCase{"read_wrong_letter", withSum("01 32 C0A80114e" + pad("17", 15)), 'a', "0602", false,
                   false},
        AnswerCase{"read_other_station", withSum("01 32 C0A80115b" + pad("17", 15)), 'a', "0602", false,
                   false},
        AnswerCase{"write_echo", withSum("01 32 C0A80114e" + pad("AA00", 15)), 'e', "AA00", true, true},
        AnswerCase{"write_wrong_echo", withSum("01 32 C0A80114e" + pad("AA01", 15)), 'e', "AA00", false,
                   false},
        AnswerCase{"write_wrong_letter", withSum("01 32 C0A80114c" + pad("AA00", 15)), 'e', "AA00", false,
                   false},
        AnswerCase{"reset_ack", withSum("01 1E BSREMC0A8011400F5A37FF3D"), 'a', "", true, true},
        AnswerCase{"reset_ack_other_packet", withSum("01 1E BSREMC0A8011401F5A37FF3E"), 'a', "", false,
                   false},
        AnswerCase{"ack_not_a_reset", withSum("01 1E " + pad("HELLO", 24)), 'a', "", false, false},
        AnswerCase{"too_short", "01 32 C0A80114b17", 'a', "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });
