/*
 * Builds multicast DNS queries, parses answers into typed records and reads device kinds from
 * them. CreateQuery writes a 12-byte header and one question per requested record type.
 * parseDnsMessage checks the header and calls TMQueryResult::Add once per record; Add reads the
 * owner name through DNSStrToDomain, picks a record class by type code and lets its Parse read the
 * data. Every read outside the message raises EDNSResolverError, which parseDnsMessage turns into
 * an Error outcome. classifyDnsAnswer reduces the records to a DnsDevice; relayedDevice writes the
 * relay payload that parseViperPayload reads back for Viper devices.
 */
#include "devices/MDNSMessage.h"

namespace portvue {

namespace {
// A message may chain pointers, but never more often than it has bytes to point at; far fewer
// jumps than this already mean a loop.
constexpr int kMaxPointerJumps = 64;

[[noreturn]] void raise(int code, int value) {
    throw EDNSResolverError{code, value};
}

// Each fixed-width read below goes through this check, so any read past the end raises
// dnsInvalidPacketSize with the message size.
uint8_t byteAt(QByteArrayView msg, int pos) {
    if (pos < 0 || pos >= msg.size()) raise(dnsInvalidPacketSize, int(msg.size()));
    return uint8_t(msg[pos]);
}
}  // namespace

// Up to the last type before qtSRV, the enum runs in type-code order from code 1, so the code is
// the enum value plus one (value 11 gives 12).
uint16_t queryTypeCode(TQueryRecordTypes t) {
    if (t == qtSRV) return 33;
    if (t == qtSTAR) return 255;
    return uint16_t(int(t) + 1);
}

// Unknown codes give an empty string.
QString GetErrorStr(int code, int value) {
    switch (code) {
        case 1:
            return QStringLiteral("Invalid Query Count %1").arg(value);
        case 2:
            return QStringLiteral("Invalid Packet Size %1").arg(value);
        case 3:
            return QStringLiteral("Received Packet is too small. Less than 4 bytes %1").arg(value);
        case 4:
            return QStringLiteral("Invalid Header Id %1").arg(value);
        case 5:
            return QStringLiteral("Received Packet is too small. Less than 12 bytes %1").arg(value);
        case 6:
            return QStringLiteral("Received Packet is too small. %1").arg(value);
        default:
            return QString();
    }
}

// Big-endian: 0x1234 becomes the bytes 0x12, 0x34.
QByteArray WordToTwoCharStr(uint16_t w) {
    QByteArray b(2, '\0');
    b[0] = char(w >> 8);
    b[1] = char(w & 0xFF);
    return b;
}

uint16_t TwoCharToWord(QByteArrayView msg, int pos) {
    return uint16_t((byteAt(msg, pos) << 8) | byteAt(msg, pos + 1));
}

uint32_t FourCharToCardinal(QByteArrayView msg, int pos) {
    return (uint32_t(byteAt(msg, pos)) << 24) | (uint32_t(byteAt(msg, pos + 1)) << 16) |
           (uint32_t(byteAt(msg, pos + 2)) << 8) | uint32_t(byteAt(msg, pos + 3));
}

// Empty labels are skipped, so "a..local." encodes like "a.local". Labels are cut to 63 bytes
// because a length byte with its top two bits set marks a pointer. No terminating zero is added;
// CreateQuery appends it.
QByteArray DoDomainName(const QString& name) {
    QByteArray out;
    const QList<QByteArray> labels = name.toUtf8().split('.');
    for (const QByteArray& label : labels) {
        if (label.isEmpty()) continue;
        const QByteArray l = label.left(63);
        out.append(char(l.size()));
        out.append(l);
    }
    return out;
}

QByteArray CreateQuery(const TMDNSHeader& header, bool allowRecursive, QueryRecordSet records,
                       const QString& domain, int* questionLength) {
    uint16_t count = 0;
    for (int t = 0; t < kQueryRecordTypeCount; ++t)
        if (records & queryRecordBit(TQueryRecordTypes(t))) ++count;
    if (questionLength) *questionLength = 0;
    // With no record type selected there is no message and questionLength stays 0.
    if (count == 0) return {};
    // 0x100 is the recursion-desired bit.
    const uint16_t flags = allowRecursive ? 0x100 : 0;
    QByteArray msg = WordToTwoCharStr(header.FID) + WordToTwoCharStr(flags) + WordToTwoCharStr(count);
    // The answer, authority and additional counts are all zero.
    msg.append(6, '\0');
    const QByteArray qname = DoDomainName(domain) + QByteArray(1, '\0');
    for (int t = 0; t < kQueryRecordTypeCount; ++t) {
        if (!(records & queryRecordBit(TQueryRecordTypes(t)))) continue;
        msg += qname + WordToTwoCharStr(queryTypeCode(TQueryRecordTypes(t))) + WordToTwoCharStr(1);
    }
    // "_http._tcp.local" with one type: 18 name bytes (terminator included) plus 4 for type and
    // class give 22, in a 34-byte message.
    if (questionLength) *questionLength = int(msg.size()) - 12;
    return msg;
}

// ---- names and strings ------------------------------------------------------------------------------

QString TMQueryResult::DNSStrToDomain(QByteArrayView msg, int& pos) {
    QByteArray name;
    int p = pos;
    // For "cam" at 40 followed by a pointer at 44, pos ends at 46: just past the first pointer,
    // not past wherever the pointer led.
    int after = -1;  // position after the first pointer followed
    int jumps = 0;
    for (;;) {
        if (p >= msg.size()) {
            // The end of the message ends the name, like a zero byte would; but a name may not
            // start beyond the message.
            if (p > msg.size()) raise(dnsInvalidPacketSize, int(msg.size()));
            break;
        }
        const uint8_t len = uint8_t(msg[p]);
        if (len == 0) {
            ++p;
            break;
        }
        // The top two bits set mark a pointer whose 14-bit offset spans this byte and the next.
        if ((len & 0xC0) == 0xC0) {
            const int offset = ((len & 0x3F) << 8) | byteAt(msg, p + 1);
            if (after < 0) after = p + 2;
            // Capping the jumps ends pointer loops, such as a pointer to itself, with an error
            // instead of a hang.
            if (++jumps > kMaxPointerJumps || offset >= msg.size())
                raise(dnsInvalidPacketSize, int(msg.size()));
            p = offset;
            continue;
        }
        // A label must lie within the message.
        if (p + 1 + len > msg.size()) raise(dnsInvalidPacketSize, int(msg.size()));
        name.append(msg.data() + p + 1, len);
        name.append('.');
        p += 1 + len;
    }
    pos = after >= 0 ? after : p;
    if (name.endsWith('.')) name.chop(1);
    return QString::fromUtf8(name);
}

// Reads one length-prefixed string clipped to end; a zero length returns empty and skips one byte.
// pos advances by the full length even when clipped: end 10, pos 5, length 8 reads 4 bytes and
// sets pos to 14, so the next call returns empty.
QString TMQueryResult::NextDNSLabel(QByteArrayView msg, int& pos, int end) {
    end = std::min<int>(end, int(msg.size()));
    if (pos >= end) return {};
    const int n = uint8_t(msg[pos]);
    if (n == 0) {
        pos += 1;
        return {};
    }
    const int available = std::min(n, end - pos - 1);
    const QString s = QString::fromLatin1(msg.data() + pos + 1, available);
    pos += 1 + n;
    return s;
}

// ---- record classes ---------------------------------------------------------------------------------

void TMARecord::Parse(QByteArrayView msg, int pos) {
    FIPAddress = QStringLiteral("%1.%2.%3.%4")
                     .arg(byteAt(msg, pos))
                     .arg(byteAt(msg, pos + 1))
                     .arg(byteAt(msg, pos + 2))
                     .arg(byteAt(msg, pos + 3));
}

void TMNAMERecord::Parse(QByteArrayView msg, int pos) {
    FHostName = TMQueryResult::DNSStrToDomain(msg, pos);
}

// Priority, weight and port take six bytes; the target name follows.
void TMSRVRecord::Parse(QByteArrayView msg, int pos) {
    FPriority = TwoCharToWord(msg, pos);
    FWeight = TwoCharToWord(msg, pos + 2);
    FPort = TwoCharToWord(msg, pos + 4);
    int p = pos + 6;
    FHostName = TMQueryResult::DNSStrToDomain(msg, p);
}

// Each name read advances pos, so the five 32-bit values start after the second name.
void TMSOARecord::Parse(QByteArrayView msg, int pos) {
    FMNAME = TMQueryResult::DNSStrToDomain(msg, pos);
    FRNAME = TMQueryResult::DNSStrToDomain(msg, pos);
    FSerial = FourCharToCardinal(msg, pos);
    FRefresh = FourCharToCardinal(msg, pos + 4);
    FRetry = FourCharToCardinal(msg, pos + 8);
    FExpire = FourCharToCardinal(msg, pos + 12);
    FMinimumTTL = FourCharToCardinal(msg, pos + 16);
}

void TMWKSRecord::Parse(QByteArrayView msg, int pos) {
    FAddress = QStringLiteral("%1.%2.%3.%4")
                   .arg(byteAt(msg, pos))
                   .arg(byteAt(msg, pos + 1))
                   .arg(byteAt(msg, pos + 2))
                   .arg(byteAt(msg, pos + 3));
    FProtocol = byteAt(msg, pos + 4);
    // The address and protocol take five bytes; a shorter record gives 0, not a negative count.
    FByteCount = std::max(0, FRDataLength - 5);
    FData = FRData.mid(5);
}

void TMTextRecord::Parse(QByteArrayView msg, int pos) {
    const int end = pos + FRDataLength;
    // Reading stops at the end of the data or at the first empty string.
    for (;;) {
        const QString s = TMQueryResult::NextDNSLabel(msg, pos, end);
        if (s.isEmpty()) break;
        FText.append(s);
    }
}

void TMHINFORecord::Parse(QByteArrayView msg, int pos) {
    // The first string becomes CPU, the second OS; a missing one becomes an empty string.
    TMTextRecord::Parse(msg, pos);
    FCPU = FText.value(0);
    FOS = FText.value(1);
}

void TMMINFORecord::Parse(QByteArrayView msg, int pos) {
    FResponsiblePerson = TMQueryResult::DNSStrToDomain(msg, pos);
    FErrorMailbox = TMQueryResult::DNSStrToDomain(msg, pos);
}

void TMMXRecord::Parse(QByteArrayView msg, int pos) {
    FPreference = TwoCharToWord(msg, pos);
    pos += 2;
    FExchangeServer = TMQueryResult::DNSStrToDomain(msg, pos);
}

namespace {
// Types 2 and 12 get their own classes; unknown types get the base record, which keeps only the
// raw data.
std::unique_ptr<TMResultRecord> recordFor(uint16_t type) {
    switch (type) {
        case 1:
            return std::make_unique<TMARecord>();
        case 2:
            return std::make_unique<TMNSRecord>();
        case 5:
            return std::make_unique<TMNAMERecord>();
        case 6:
            return std::make_unique<TMSOARecord>();
        case 11:
            return std::make_unique<TMWKSRecord>();
        case 12:
            return std::make_unique<TMPTRRecord>();
        case 13:
            return std::make_unique<TMHINFORecord>();
        case 14:
            return std::make_unique<TMMINFORecord>();
        case 15:
            return std::make_unique<TMMXRecord>();
        case 16:
            return std::make_unique<TMTextRecord>();
        case 33:
            return std::make_unique<TMSRVRecord>();
        default:
            return std::make_unique<TMResultRecord>();
    }
}
}  // namespace

// The owner name is followed by type, class, TTL, data length and data: an owner name ending at 30
// puts the type at 30, class at 32, TTL at 34, length at 38 and data at 40.
void TMQueryResult::Add(QByteArrayView msg, int& pos) {
    const QString owner = DNSStrToDomain(msg, pos);
    const uint16_t type = TwoCharToWord(msg, pos);
    const uint16_t klass = TwoCharToWord(msg, pos + 2);
    const uint32_t ttl = FourCharToCardinal(msg, pos + 4);
    const uint16_t n = TwoCharToWord(msg, pos + 8);
    const int data = pos + 10;
    if (data + n > msg.size()) raise(dnsInvalidPacketSize, int(msg.size()));
    std::unique_ptr<TMResultRecord> rec = recordFor(type);
    rec->FTypeCode = type;
    // Codes 1 to 16 map to enum values 0 to 15, 33 to qtSRV; any other code also gets qtA, so
    // readers check the record's class as well.
    rec->FRecType = (type >= 1 && type <= 16) ? TQueryRecordTypes(type - 1) : type == 33 ? qtSRV : qtA;
    rec->FRecClass = klass;
    rec->FName = owner;
    rec->FTTL = ttl;
    rec->FRDataLength = n;
    rec->FRData = msg.sliced(data, n).toByteArray();
    // A record's data may only refer to what came before its end.
    rec->Parse(msg.first(data + n), data);
    items.push_back(std::move(rec));
    // pos moves by the declared data length, whatever Parse read.
    pos = data + n;
}

DnsParseOutcome parseDnsMessage(QByteArrayView msg) {
    DnsParseOutcome out;
    // Four bytes or fewer give the default outcome, not an error.
    if (msg.size() <= 4) return out;
    try {
        if (msg.size() < 12) raise(dnsLessThan12, int(msg.size()));
        const uint16_t flags = TwoCharToWord(msg, 2);
        // Zero flags mark a query, which carries nothing to parse.
        if (flags == 0) {
            out.kind = DnsParseOutcome::Query;
            return out;
        }
        // Answer, authority and additional counts are summed; parsing starts right after the
        // header at byte 12 and the question count at byte 4 is not read. The loop also stops when
        // pos reaches the end.
        const int count = TwoCharToWord(msg, 6) + TwoCharToWord(msg, 8) + TwoCharToWord(msg, 10);
        auto result = std::make_unique<TMQueryResult>();
        if (count > 0 && msg.size() > 12) {
            int pos = 12;
            for (int i = 0; i < count && pos < msg.size(); ++i) result->Add(msg, pos);
        }
        out.kind = DnsParseOutcome::Answer;
        out.result = std::move(result);
    } catch (const EDNSResolverError& e) {
        // Records parsed before the error are discarded with the reset.
        out = DnsParseOutcome{};
        out.kind = DnsParseOutcome::Error;
        out.error = e.message();
    }
    return out;
}

// ---- the device walk --------------------------------------------------------------------------------

const char* DnsDevice::geraet() const {
    // The first set flag wins, in this order; with none set the code is empty.
    if (mobotix) return "MOBOT";
    if (axis) return "AXIS_";
    if (varnek) return "VARNE";
    if (hik) return "HIKVI";
    if (viper) return "VIPER";
    return "";
}

std::optional<DnsDevice> classifyDnsAnswer(const TMQueryResult& result) {
    DnsDevice d;
    bool haveAddress = false;
    static const QString varnekVideo = QStringLiteral("_varnek-video._tcp.local");
    for (const auto& item : result.items) {
        const TMResultRecord* rec = item.get();
        if (const auto* a = dynamic_cast<const TMARecord*>(rec); a && rec->FRecType == qtA) {
            // The first A record gives the address and the host label, the first label of its
            // owner name: "cam1.local" gives "cam1".
            if (!haveAddress) {
                haveAddress = true;
                d.address = a->FIPAddress;
                d.hostLabel = rec->FName.section(QLatin1Char('.'), 0, 0);
            }
        } else if (const auto* ptr = dynamic_cast<const TMPTRRecord*>(rec)) {
            const bool door = ptr->FHostName.startsWith(QLatin1String("Doorstation"));
            // Each PTR record sets one kind and clears others, so a later PTR can override an
            // earlier one.
            if (rec->FName == varnekVideo) {
                d.viper = true;
                d.varnek = d.axis = d.hik = false;
            } else if (rec->FName == QLatin1String("_axis-video._tcp.local")) {
                // A "Doorstation" target counts as varnek, unless axis was already set by an
                // earlier record.
                if (door && !d.axis) {
                    d.varnek = true;
                    d.axis = false;
                } else {
                    d.axis = true;
                    d.varnek = false;
                }
                d.hik = d.viper = false;
            } else if (rec->FName == QLatin1String("_http._tcp.local")) {
                // Under the http service only a "Doorstation" target sets axis.
                d.axis = door;
                d.varnek = d.hik = d.viper = false;
            }
        } else if (const auto* txt = dynamic_cast<const TMTextRecord*>(rec);
                   txt && !dynamic_cast<const TMHINFORecord*>(rec)) {
            // endsWith matches instance names such as "Cam._varnek-video._tcp.local".
            // "width_reduction=2" gives reduction 2.
            if (rec->FName.endsWith(varnekVideo)) {
                for (const QString& s : txt->FText) {
                    if (s.startsWith(QLatin1String("mjpg=")))
                        d.path = s.mid(5);
                    else if (s.startsWith(QLatin1String("width_reduction=")))
                        d.reduction = s.mid(16).toInt();
                }
            }
            // This check covers every text record, whatever its owner; geraet() then prefers
            // mobotix over all other kinds.
            for (const QString& s : txt->FText)
                if (s.startsWith(QLatin1String("full_name.mobotix.com="))) d.mobotix = true;
        }
    }
    // A device needs both an address and a kind.
    if (!d.anyKind() || !haveAddress) return std::nullopt;
    return d;
}

std::optional<RelayedDevice> relayedDevice(const DnsDevice& d) {
    if (!d.anyKind() || d.hostLabel.isEmpty()) return std::nullopt;
    const QByteArray label = d.hostLabel.toLatin1();
    const QByteArray kind = d.geraet();
    if (kind == "MOBOT") return RelayedDevice{"MOB", label};
    if (kind == "AXIS_") return RelayedDevice{"AXI", label};
    if (kind == "VARNE") return RelayedDevice{"VAR", label};
    if (kind == "HIKVI") return RelayedDevice{"HIK", label};
    // Any other kind gets the VIP payload: the label, a zero byte, the path, a zero byte and the
    // reduction in decimal.
    return RelayedDevice{"VIP", label + '\0' + d.path.toLatin1() + '\0' + QByteArray::number(d.reduction)};
}

std::optional<ViperAnnouncement> parseViperPayload(const QByteArray& payload) {
    const QList<QByteArray> parts = payload.split('\0');
    // An empty name means no announcement; a missing path reads as empty and a missing or
    // non-numeric reduction as 0.
    if (parts.isEmpty() || parts[0].isEmpty()) return std::nullopt;
    ViperAnnouncement v;
    v.name = QString::fromLatin1(parts[0]);
    v.path = QString::fromLatin1(parts.value(1));
    v.reduction = parts.value(2).toInt();
    return v;
}

}  // namespace portvue
