#pragma once
// Wire formats of the event reception, as pure functions (bytes in, plain struct or nothing out;
// struct in, bytes out). No sockets, no locks, no Qt objects beyond byte arrays and strings, so the
// handlers stay thin and tests and fuzzers call these directly.
//
// Door-station and state-change telegrams are fixed-length ASCII; their numeric fields are two
// hexadecimal digits (either case) and they end in the byte sum of everything before the checksum,
// modulo 256, as two hex digits.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "appmsg/AppPayloads.h"
#include "config/cfgTypes.h"

namespace portvue::telegram {

// ---- shared pieces -------------------------------------------------------------------------------

// Two hex digits at `offset` as 0..255; nothing when out of range or not hex.
std::optional<int> hexByteAt(const QByteArray& bytes, qsizetype offset);
// Sum of bytes [from, to) modulo 256.
uint8_t byteSum(const QByteArray& bytes, qsizetype from, qsizetype to);
// `value` as upper-case hex with at least `digits` digits.
QByteArray upperHex(uint32_t value, int digits);
// Removes trailing blanks (and control characters), as the stations pad their texts.
QByteArray trimRight(const QByteArray& text);

// ---- door-station telegram (UDP 8112, relay kind "IDP") ------------------------------------------

constexpr qsizetype kDoorTelegramShort = 32;
constexpr qsizetype kDoorTelegramLong = 36;
constexpr qsizetype kPayloadOffset = 6;

struct DoorStationTelegram {
    int sequence = 0;
    int code = 0;
    QByteArray payload;  // bytes 6 .. n-3 (24 or 28 characters)
    QByteArray raw;      // the whole telegram
};

// Length 32 or 36, valid hex fields, matching checksum; otherwise nothing.
std::optional<DoorStationTelegram> parseDoorStationTelegram(const QByteArray& bytes);

// Builds a telegram of `length` (32 or 36) bytes: sequence, ' ', code, ' ', the payload padded with
// blanks (or cut) to length - 8, checksum. For tests, tools and the simulator.
QByteArray buildDoorStationTelegram(int sequence, int code, const QByteArray& payload,
                                    qsizetype length = kDoorTelegramShort);

// Command codes with a meaning of their own.
constexpr int kCodeTelTyp = 0x0A;
constexpr int kCodeName = 0x14;
constexpr int kCodeAck = 0x1E;
constexpr int kCodeRegisterAnswer = 0x32;
constexpr int kCodeVideo = 0x5D;

// What a telegram tells about its station. Nothing for codes that produce no state (0x32 and
// unknown codes).
struct StationReport {
    TTelefonStatus status = Idle;
    TTelefonTyp typ = telUnknown;  // only for TelTyp
    QString nummer;                // Verbindung and Video: the payload without blanks
    QString name;                  // NameSt: the payload without trailing blanks
    QString packet;                // ACK: the whole payload
    int code = 0;
};
std::optional<StationReport> interpretDoorStationTelegram(const DoorStationTelegram& t);

// Codes whose telegrams are also handed to the station configuration object.
inline bool isConfigurationAnswer(int code) {
    return code == kCodeAck || code == kCodeRegisterAnswer;
}

// ---- state-change telegram (UDP 5000, relay kind "STA") ------------------------------------------

constexpr qsizetype kStateTelegramLength = 32;

struct StateChangeTelegram {
    int sequence = 0;
    QByteArray command;   // bytes 3..4, compared as text
    bool input1 = false;  // byte 8 is '0'
    bool input2 = false;  // byte 9 is '0'
};

// Length 32, valid sequence field, matching checksum; the command is not judged here (the sequence is
// recorded before the command is looked at).
std::optional<StateChangeTelegram> parseStateChangeTelegram(const QByteArray& bytes);
inline bool isKnownStateCommand(const QByteArray& c) {
    return c == "A1" || c == "A2";
}

QByteArray buildStateChangeTelegram(int sequence, const QByteArray& command, bool input1Active,
                                    bool input2Active);

// ---- relay line ----------------------------------------------------------------------------------

// VIP carries a Viper camera the relay server found by multicast DNS: its host name, stream path and
// width reduction (see devices/MDNSMessage.h); readers that do not know it ignore the line.
enum class RelayKind { CAM, IDP, STA, A90, MOB, AXI, VAR, HIK, VIP };

struct RelayFrame {
    RelayKind kind = RelayKind::IDP;
    QByteArray kindText;
    QString address;     // as sent; not validated beyond what the handlers do
    QByteArray payload;  // the forwarded datagram, byte for byte
};

// The longest relay line accepted (Base64 text, without the line end). A forwarded datagram is at most
// a receive buffer's worth, which Base64 makes 4/3 as long, plus markers and address.
constexpr int kMaxRelayLineLength = 16 * 1024;

std::optional<RelayKind> relayKindFromText(const QByteArray& text);
const char* relayKindText(RelayKind k);
// Decodes one line (without its LF). Nothing for bad Base64, missing markers, missing separators or
// an unknown kind.
std::optional<RelayFrame> parseRelayLine(const QByteArray& line);
// Base64 of "<SOT>kind;address;payload<EOT>", without line end.
QByteArray buildRelayLine(const QByteArray& kind, const QString& address, const QByteArray& payload);
// The bytes a handler receives for a frame: the payload, and for the device-name kinds one NUL more.
QByteArray handlerBytes(const RelayFrame& f);

// ---- discovery queries ---------------------------------------------------------------------------

// The 63-byte "PCEdit" query broadcast to ports 4000 and 4005.
QByteArray pcEditQuery();
// "IPQUERY,0", 9 bytes without terminator, broadcast to port 10000.
QByteArray ipQuery();

// ---- door-station configuration packets (UDP 8113) and their answers -----------------------------

// Four parts 0..255 from dotted text, parsed the way the stations' configuration tool does: every
// '.' moves to the next part, text after a fourth '.' is ignored.
std::optional<std::array<int, 4>> parseStationAddress(const QString& text);
// The four parts as 8 upper-case hex digits.
QByteArray stationAddressHex(const std::array<int, 4>& parts);
// The code padded with 'F' to 4 characters; longer codes unchanged.
QString codeComplete(const QString& code);

// "BSRCMD" + address hex + sequence + code + question + data + checksum.
QByteArray buildCommandPacket(const QByteArray& deviceIpHex, int sequence, const QByteArray& code,
                              char question, const QByteArray& daten);
// "BSREM" + address hex + sequence + "F5A" + code + checksum.
QByteArray buildResetPacket(const QByteArray& deviceIpHex, int sequence, const QByteArray& code);

// What an answer telegram means for the operation outstanding.
struct ConfigAnswer {
    bool matches = false;  // the waiting sender is to be woken
    bool confirmsWrite = false;
    QByteArray readValue;  // for a matching read
};
// `question` 'a' is a read; other letters are write steps expecting the echo `daten`; `paket` is the
// packet being sent (compared for reset acknowledgements).
ConfigAnswer matchConfigAnswer(const QByteArray& telegram, const QByteArray& deviceIpHex, char question,
                               const QByteArray& daten, const QByteArray& paket);

}  // namespace portvue::telegram
