#pragma once
// Multicast DNS messages: building the PTR query the listener sends, and reading every response
// into result records (A, NS, CNAME, SOA, WKS, PTR, HINFO, MINFO, MX, TXT, SRV; anything else raw),
// with compression pointers. Pure functions over bytes; the socket side is TMIdDNSResolver.
//
// Positions are 0-based offsets into the message. A parse never reads past the message: a name,
// record or pointer that would abandons the whole message with one of the resolver's error texts.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace portvue {

enum TQueryRecordTypes : int {
    qtA,
    qtNS,
    qtMD,
    qtMF,
    qtName,
    qtSOA,
    qtMB,
    qtMG,
    qtMR,
    qtNull,
    qtWKS,
    qtPTR,
    qtHINFO,
    qtMINFO,
    qtMX,
    qtTXT,
    qtSRV,
    qtSTAR
};
constexpr int kQueryRecordTypeCount = qtSTAR + 1;
// The DNS type code a member stands for in a query.
uint16_t queryTypeCode(TQueryRecordTypes t);
// A set of record types, one bit per member.
using QueryRecordSet = uint32_t;
constexpr QueryRecordSet queryRecordBit(TQueryRecordTypes t) {
    return QueryRecordSet(1) << t;
}

struct TMDNSHeader {
    uint16_t FID = 0;
    uint16_t FBitCode = 0;
    uint16_t FQDCount = 0;
    uint16_t FANCount = 0;
    uint16_t FNSCount = 0;
    uint16_t FARCount = 0;
};

// The resolver's error texts, codes 1 to 6.
QString GetErrorStr(int code, int value);
enum DnsError {
    dnsInvalidQueryCount = 1,
    dnsInvalidPacketSize = 2,
    dnsLessThan4 = 3,
    dnsInvalidHeaderId = 4,
    dnsLessThan12 = 5,
    dnsTooSmall = 6
};

// Raised inside the parser; never leaves parseDnsMessage().
struct EDNSResolverError {
    int code = 0;
    int value = 0;
    QString message() const { return GetErrorStr(code, value); }
};

QByteArray WordToTwoCharStr(uint16_t w);
// Big-endian reads at `pos`; raise dnsInvalidPacketSize when the bytes are not there.
uint16_t TwoCharToWord(QByteArrayView msg, int pos);
uint32_t FourCharToCardinal(QByteArrayView msg, int pos);
// "a.b.c" as length-prefixed labels (without the closing zero byte). Labels longer than 63 bytes are
// cut to 63 so that a label is never read as a pointer.
QByteArray DoDomainName(const QString& name);
inline bool IsPointer(uint8_t b) {
    return (b & 0xC0) != 0;
}

// Builds a query for `domain` with one question per member of `records` (in enumeration order).
// Empty when `records` is empty. `questionLength` receives the length of the question section.
QByteArray CreateQuery(const TMDNSHeader& header, bool allowRecursive, QueryRecordSet records,
                       const QString& domain, int* questionLength = nullptr);

class TMResultRecord {
  public:
    virtual ~TMResultRecord() = default;
    TQueryRecordTypes FRecType = qtA;
    uint16_t FTypeCode = 0;  // the type code as received
    uint16_t FRecClass = 0;
    QString FName;
    uint32_t FTTL = 0;
    QByteArray FRData;
    int32_t FRDataLength = 0;
    // `msg` is the message up to the end of this record, `pos` the position of the record data.
    virtual void Parse(QByteArrayView msg, int pos) {
        (void)msg;
        (void)pos;
    }
};
class TMRDATARecord : public TMResultRecord {};
class TMARecord : public TMRDATARecord {
  public:
    QString FIPAddress;
    void Parse(QByteArrayView msg, int pos) override;
};
class TMNAMERecord : public TMResultRecord {
  public:
    QString FHostName;
    void Parse(QByteArrayView msg, int pos) override;
};
class TMNSRecord : public TMNAMERecord {};
class TMPTRRecord : public TMNAMERecord {};
// SRV: priority, weight and port come first; the target name follows them.
class TMSRVRecord : public TMNAMERecord {
  public:
    uint16_t FPriority = 0, FWeight = 0, FPort = 0;
    void Parse(QByteArrayView msg, int pos) override;
};
class TMSOARecord : public TMResultRecord {
  public:
    QString FMNAME, FRNAME;
    uint32_t FSerial = 0, FRefresh = 0, FRetry = 0, FExpire = 0, FMinimumTTL = 0;
    void Parse(QByteArrayView msg, int pos) override;
};
class TMWKSRecord : public TMResultRecord {
  public:
    QString FAddress;
    uint8_t FProtocol = 0;
    QByteArray FData;
    int FByteCount = 0;
    void Parse(QByteArrayView msg, int pos) override;
};
class TMTextRecord : public TMResultRecord {
  public:
    QStringList FText;
    void Parse(QByteArrayView msg, int pos) override;
};
class TMHINFORecord : public TMTextRecord {
  public:
    QString FCPU, FOS;
    void Parse(QByteArrayView msg, int pos) override;
};
class TMMINFORecord : public TMResultRecord {
  public:
    QString FResponsiblePerson, FErrorMailbox;
    void Parse(QByteArrayView msg, int pos) override;
};
class TMMXRecord : public TMResultRecord {
  public:
    uint16_t FPreference = 0;
    QString FExchangeServer;
    void Parse(QByteArrayView msg, int pos) override;
};

class TMQueryResult {
  public:
    std::vector<std::unique_ptr<TMResultRecord>> items;
    QStringList FQueryPointerList;
    int count() const { return int(items.size()); }
    TMResultRecord* at(int i) const { return items[size_t(i)].get(); }

    // Parses one record at `pos` and advances `pos` past it.
    void Add(QByteArrayView msg, int& pos);
    // Reads a possibly compressed name at `pos`; `pos` ends after the first pointer followed, or
    // after the closing zero byte. The name has no final dot.
    static QString DNSStrToDomain(QByteArrayView msg, int& pos);
    // One length-prefixed character string at `pos`, not reaching `end`; advances `pos`.
    static QString NextDNSLabel(QByteArrayView msg, int& pos, int end);
};

// What a received datagram turned out to be.
struct DnsParseOutcome {
    enum Kind { Ignored, Error, Query, Answer } kind = Ignored;
    QString error;                          // Error: the resolver's text
    std::unique_ptr<TMQueryResult> result;  // Answer
};
// FillResult + ParseAnswers: 4 bytes or less are ignored; under 12 bytes is an error; flags 0 is a
// query (our own, looped back); otherwise AN+NS+AR records are read from byte 12 on.
DnsParseOutcome parseDnsMessage(QByteArrayView msg);

// ---- what a multicast DNS answer says about a device -------------------------------------------------
struct DnsDevice {
    bool mobotix = false, axis = false, varnek = false, hik = false, viper = false;
    QString address;    // of the first A record
    QString hostLabel;  // its owner name up to the first "."
    QString path;       // "mjpg=" of a varnek-video TXT record
    int reduction = 0;  // "width_reduction=" of the same
    bool anyKind() const { return mobotix || axis || varnek || hik || viper; }
    // The kind by priority: Mobotix, Axis, Varnek, Hik, Viper ("" when none).
    const char* geraet() const;
};
// The walk over the records of one answer. Nothing when no kind flag is set or no A record came.
std::optional<DnsDevice> classifyDnsAnswer(const TMQueryResult& result);

// ---- devices found by multicast DNS behind a relay server ------------------------------------------
// The relay server asks multicast DNS on its side of the network and forwards each device it finds
// as the relay line of its kind, from the device's address: "MOB", "AXI" or "VAR" with the host name
// as payload (as its own device-name search does), and "VIP" with the host name, the stream path and
// the width reduction, separated by NUL bytes.
struct RelayedDevice {
    QByteArray kind;
    QByteArray payload;
};
std::optional<RelayedDevice> relayedDevice(const DnsDevice& d);
// The Viper camera of a "VIP" payload (a NUL may follow it); nothing without a host name.
struct ViperAnnouncement {
    QString name;
    QString path;
    int reduction = 0;
};
std::optional<ViperAnnouncement> parseViperPayload(const QByteArray& payload);

}  // namespace portvue
