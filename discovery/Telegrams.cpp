/*
 * Encodes and decodes the fixed ASCII telegrams of door stations and state inputs, the Base64
 * relay lines that carry forwarded datagrams, the discovery broadcast queries, and the station
 * configuration packets and their answers. Every checksum is built and checked through byteSum and
 * upperHex. Parsers return nothing on any length, hex, checksum or marker mismatch. Builders
 * produce exactly the layouts that the parsers read.
 */
#include "discovery/Telegrams.h"

namespace portvue::telegram {

namespace {
// Accepts upper- or lower-case hex digits; any other byte gives -1, which hexByteAt turns into a
// parse failure.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const QByteArray kSot = QByteArrayLiteral("<SOT>");
const QByteArray kEot = QByteArrayLiteral("<EOT>");
}  // namespace

std::optional<int> hexByteAt(const QByteArray& bytes, qsizetype offset) {
    // The offset plus two digits must lie inside the array. For example, the checksum of a 32-byte
    // telegram is read at offsets 30 and 31.
    if (offset < 0 || offset + 2 > bytes.size()) return std::nullopt;
    const int hi = hexDigit(bytes[offset]);
    const int lo = hexDigit(bytes[offset + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "1F" gives 1 * 16 + 15 = 31.
    return hi * 16 + lo;
}

uint8_t byteSum(const QByteArray& bytes, qsizetype from, qsizetype to) {
    unsigned sum = 0;
    // The range is clipped to the array on both ends, and each byte is summed as unsigned so that
    // bytes above 0x7F add their full value.
    for (qsizetype i = qMax<qsizetype>(0, from); i < to && i < bytes.size(); ++i) sum += uint8_t(bytes[i]);
    return uint8_t(sum & 0xFF);
}

QByteArray upperHex(uint32_t value, int digits) {
    // rightJustified pads but never cuts, so a value wider than `digits` keeps all of its hex
    // digits.
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

QByteArray trimRight(const QByteArray& text) {
    qsizetype end = text.size();
    while (end > 0 && uint8_t(text[end - 1]) <= ' ') --end;
    return text.left(end);
}

// ---- door-station telegram -------------------------------------------------------------------------

std::optional<DoorStationTelegram> parseDoorStationTelegram(const QByteArray& bytes) {
    const qsizetype n = bytes.size();
    // Payload sizes follow from the length: 32 - 6 - 2 = 24 and 36 - 6 - 2 = 28 characters.
    if (n != kDoorTelegramShort && n != kDoorTelegramLong) return std::nullopt;
    const auto checksum = hexByteAt(bytes, n - 2);
    // The checksum covers every byte before it, so any altered byte in the header or payload makes
    // the telegram be refused.
    if (!checksum || *checksum != byteSum(bytes, 0, n - 2)) return std::nullopt;
    const auto sequence = hexByteAt(bytes, 0);
    const auto code = hexByteAt(bytes, 3);
    if (!sequence || !code) return std::nullopt;
    DoorStationTelegram t;
    t.sequence = *sequence;
    t.code = *code;
    t.payload = bytes.mid(kPayloadOffset, n - 2 - kPayloadOffset);
    t.raw = bytes;
    return t;
}

QByteArray buildDoorStationTelegram(int sequence, int code, const QByteArray& payload, qsizetype length) {
    // Any length other than the long form falls back to 32.
    if (length != kDoorTelegramLong) length = kDoorTelegramShort;
    QByteArray t = upperHex(uint32_t(sequence) & 0xFF, 2) + ' ' + upperHex(uint32_t(code) & 0xFF, 2) + ' ';
    // The header "SS CC " takes 6 bytes and the checksum takes 2, so the payload gets length - 8
    // bytes; for example 6 + 24 + 2 = 32.
    t += payload.left(length - 8).leftJustified(length - 8, ' ');
    t += upperHex(byteSum(t, 0, t.size()), 2);
    return t;
}

std::optional<StationReport> interpretDoorStationTelegram(const DoorStationTelegram& t) {
    StationReport r;
    r.code = t.code;
    switch (t.code) {
        case 0x01:
        case 0x05:
        case 0x07:
        case kCodeVideo: {
            r.status = t.code == kCodeVideo ? Video : Verbindung;
            QByteArray number = t.payload;
            // Blanks are removed anywhere in the payload, not only at the ends.
            number.replace(' ', QByteArray());
            r.nummer = QString::fromLatin1(number);
            return r;
        }
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x06:
        case 0x08:
        case 0x09:
            r.status = Idle;
            return r;
        case kCodeTelTyp: {
            r.status = TelTyp;
            const char c = t.payload.isEmpty() ? '\0' : t.payload[0];
            // Any other first byte, including an empty payload, gives telUnknown.
            r.typ = c == 'R' ? VarnekV2 : c == 'V' ? VarnekV1 : telUnknown;
            return r;
        }
        case kCodeName:
            r.status = NameSt;
            r.name = QString::fromLatin1(trimRight(t.payload));
            return r;
        case kCodeAck:
            r.status = ACK;
            r.packet = QString::fromLatin1(t.payload);
            return r;
        default:
            // Code 0x32 ends here as well; its telegrams reach the configuration object only
            // through isConfigurationAnswer.
            return std::nullopt;
    }
}

// ---- state-change telegram -------------------------------------------------------------------------

std::optional<StateChangeTelegram> parseStateChangeTelegram(const QByteArray& bytes) {
    if (bytes.size() != kStateTelegramLength) return std::nullopt;
    const auto checksum = hexByteAt(bytes, 30);
    // The checksum sits at bytes 30 and 31 and covers bytes 0 to 29.
    if (!checksum || *checksum != byteSum(bytes, 0, 30)) return std::nullopt;
    const auto sequence = hexByteAt(bytes, 0);
    if (!sequence) return std::nullopt;
    StateChangeTelegram t;
    t.sequence = *sequence;
    t.command = bytes.mid(3, 2);
    // A '0' byte means the input is active; any other byte means inactive.
    t.input1 = bytes[8] == '0';
    t.input2 = bytes[9] == '0';
    return t;
}

QByteArray buildStateChangeTelegram(int sequence, const QByteArray& command, bool input1Active,
                                    bool input2Active) {
    // Sequence, blank and a command padded to 2 bytes make 5 bytes; three blanks bring this to 8,
    // so the input flags land at bytes 8 and 9, where the parser reads them.
    QByteArray t = upperHex(uint32_t(sequence) & 0xFF, 2) + ' ' + command.left(2).leftJustified(2, ' ');
    t += "   ";
    t += input1Active ? '0' : '1';
    t += input2Active ? '0' : '1';
    // The 20 blanks fill up to byte 30, and the two checksum digits make the 32 bytes that the
    // parser requires.
    t += QByteArray(20, ' ');
    t += upperHex(byteSum(t, 0, t.size()), 2);
    return t;
}

// ---- relay line ------------------------------------------------------------------------------------

std::optional<RelayKind> relayKindFromText(const QByteArray& text) {
    static const std::pair<const char*, RelayKind> kinds[] = {
        {"CAM", RelayKind::CAM}, {"IDP", RelayKind::IDP}, {"STA", RelayKind::STA},
        {"A90", RelayKind::A90}, {"MOB", RelayKind::MOB}, {"AXI", RelayKind::AXI},
        {"VAR", RelayKind::VAR}, {"HIK", RelayKind::HIK}, {"VIP", RelayKind::VIP},
    };
    for (const auto& [name, kind] : kinds)
        if (text == name) return kind;
    return std::nullopt;
}

const char* relayKindText(RelayKind k) {
    switch (k) {
        case RelayKind::CAM:
            return "CAM";
        case RelayKind::IDP:
            return "IDP";
        case RelayKind::STA:
            return "STA";
        case RelayKind::A90:
            return "A90";
        case RelayKind::MOB:
            return "MOB";
        case RelayKind::AXI:
            return "AXI";
        case RelayKind::VAR:
            return "VAR";
        case RelayKind::HIK:
            return "HIK";
        case RelayKind::VIP:
            return "VIP";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::optional<RelayFrame> parseRelayLine(const QByteArray& line) {
    // The length limit is checked before decoding, so an oversized line is never decoded.
    if (line.isEmpty() || line.size() > kMaxRelayLineLength) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QByteArray& text = *decoded;
    // The decoded text must begin with the marker. Text after the first "<EOT>" is ignored, and
    // the first "<EOT>" ends the frame even if the payload contains that sequence.
    if (!text.startsWith(kSot)) return std::nullopt;
    const qsizetype eot = text.indexOf(kEot);
    if (eot < 0 || eot < kSot.size()) return std::nullopt;
    const QByteArray inner = text.mid(kSot.size(), eot - kSot.size());
    const qsizetype first = inner.indexOf(';');
    if (first < 0) return std::nullopt;
    const qsizetype second = inner.indexOf(';', first + 1);
    if (second < 0) return std::nullopt;
    RelayFrame f;
    f.kindText = inner.left(first);
    const auto kind = relayKindFromText(f.kindText);
    if (!kind) return std::nullopt;
    f.kind = *kind;
    // The address is taken as Latin-1 and is not checked here.
    f.address = QString::fromLatin1(inner.mid(first + 1, second - first - 1));
    f.payload = inner.mid(second + 1);
    return f;
}

QByteArray buildRelayLine(const QByteArray& kind, const QString& address, const QByteArray& payload) {
    return (kSot + kind + ';' + address.toLatin1() + ';' + payload + kEot).toBase64();
}

QByteArray handlerBytes(const RelayFrame& f) {
    switch (f.kind) {
        case RelayKind::MOB:
        case RelayKind::AXI:
        case RelayKind::VAR:
        case RelayKind::HIK:
        case RelayKind::VIP:
            // These device-name kinds get one trailing NUL byte.
            return f.payload + QByteArray(1, '\0');
        default:
            return f.payload;
    }
}

// ---- discovery queries -----------------------------------------------------------------------------

QByteArray pcEditQuery() {
    // The query is all zero bytes except the name at 0 to 5 and 0x02 at offsets 6, 24 and 31.
    QByteArray q(63, '\0');
    q.replace(0, 6, "PCEdit");
    q[6] = 0x02;
    q[24] = 0x02;
    q[31] = 0x02;
    return q;
}

QByteArray ipQuery() {
    return QByteArrayLiteral("IPQUERY,0");
}

// ---- station configuration ---------------------------------------------------------------------------

std::optional<std::array<int, 4>> parseStationAddress(const QString& text) {
    std::array<QString, 4> parts;
    int index = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            ++index;
            // After the fourth '.', the remaining text is ignored: "10.0.0.5.7" gives 10, 0, 0, 5.
            if (index > 3) break;
            continue;
        }
        parts[size_t(index)] += c;
    }
    std::array<int, 4> result{};
    for (size_t i = 0; i < 4; ++i) {
        bool ok = false;
        const QString& p = parts[i];
        // Decimal digits only: the stations' tool read each part as a plain number.
        if (p.isEmpty() || p.size() > 9) return std::nullopt;
        for (const QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        // Leading zeros are accepted, so "010" reads as 10.
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255) return std::nullopt;
        result[i] = v;
    }
    return result;
}

QByteArray stationAddressHex(const std::array<int, 4>& parts) {
    QByteArray hex;
    // Each part is 0 to 255 and so gives exactly two digits: {192, 168, 0, 5} gives "C0A80005".
    for (int p : parts) hex += upperHex(uint32_t(p), 2);
    return hex;
}

QString codeComplete(const QString& code) {
    if (code.size() >= 4) return code;
    // For example, "12" becomes "12FF".
    return code + QString(4 - code.size(), QLatin1Char('F'));
}

QByteArray buildCommandPacket(const QByteArray& deviceIpHex, int sequence, const QByteArray& code,
                              char question, const QByteArray& daten) {
    QByteArray p = "BSRCMD" + deviceIpHex + upperHex(uint32_t(sequence), 2) + code + question + daten;
    // The checksum covers the whole packet, including the prefix.
    return p + upperHex(byteSum(p, 0, p.size()), 2);
}

QByteArray buildResetPacket(const QByteArray& deviceIpHex, int sequence, const QByteArray& code) {
    QByteArray p = "BSREM" + deviceIpHex + upperHex(uint32_t(sequence), 2) + "F5A" + code;
    // With a four-character code the packet is 5 + 8 + 2 + 3 + 4 + 2 = 24 bytes, which is exactly
    // the span that matchConfigAnswer compares.
    return p + upperHex(byteSum(p, 0, p.size()), 2);
}

ConfigAnswer matchConfigAnswer(const QByteArray& telegram, const QByteArray& deviceIpHex, char question,
                               const QByteArray& daten, const QByteArray& paket) {
    ConfigAnswer a;
    if (telegram.size() < kDoorTelegramShort) return a;
    // Bytes 3 and 4 hold the command code as text, and "32" is kCodeRegisterAnswer. Such an answer
    // is judged only by its address, letter and value and is never tested as a reset echo.
    if (telegram.mid(3, 2) == "32") {
        // The answer must name the device being configured, as 8 hex digits at bytes 6 to 13.
        if (telegram.mid(6, 8) != deviceIpHex) return a;
        const char letter = telegram[14];
        const QByteArray value = trimRight(telegram.mid(15, 15));
        // A read ('a') is answered with the letter 'b'; the value is the 15 bytes from offset 15
        // with trailing blanks removed.
        if (question == 'a') {
            if (letter == 'b') {
                a.matches = true;
                a.readValue = value;
            }
        } else if (letter == question && value == daten) {
            a.matches = true;
            a.confirmsWrite = true;
        }
        return a;
    }
    // Any other answer counts only when its bytes 6 to 29 repeat the reset packet being sent.
    if (telegram.mid(6, 5) == "BSREM" && telegram.mid(6, 24) == paket) {
        a.matches = true;
        a.confirmsWrite = true;
    }
    return a;
}

}  // namespace portvue::telegram
