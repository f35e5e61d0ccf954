#pragma once
// The 62-byte device record of PCEdit discovery replies, which also carries every discovery result
// (text replies, relay device names, multicast DNS answers) to a configure thread, and the pure
// parsers around it: device typing, the comma splitter and the "IPREPLY" text reply.
//
// Everything here is bytes in, struct out; nothing reads past its input.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "config/cfgTypes.h"

namespace portvue {

struct paket {
    static constexpr int kSize = 62;
    // A reply may lack the last byte (`na`), which nothing uses.
    static constexpr int kShortSize = 61;

    std::array<char, 5> geraet{};  // device kind
    uint8_t vollst = 0;            // 0 in an accepted reply
    std::array<uint8_t, 4> nwIntf{};
    std::array<uint8_t, 4> ipAddr{};  // the device's own address, one byte per part
    std::array<uint8_t, 6> na1{};
    std::array<uint8_t, 4> subnet{};
    uint8_t na2 = 0;
    std::array<uint8_t, 2> gw{};
    std::array<uint8_t, 4> stdgat{};  // default gateway
    uint8_t na3 = 0;
    std::array<char, 18> name{};
    std::array<char, 5> port1{};  // HTTP port, decimal text
    std::array<char, 5> port2{};
    uint8_t dhcp = 0;
    uint8_t na = 0;

    bool operator==(const paket&) const = default;
};

// Reads a record from exactly 61 or 62 bytes; anything else is rejected.
std::optional<paket> parsePaket(const QByteArray& bytes);
// The 62 bytes of a record.
QByteArray serializePaket(const paket& p);

// The device type by the kind field (up to its first NUL, at most 5 characters).
TVideoServerType getType(const paket& p);

// Text of a fixed-size character field up to its first NUL (Latin-1).
QString fieldText(const char* data, int size);
template <size_t N>
QString fieldText(const std::array<char, N>& f) {
    return fieldText(f.data(), int(N));
}
// Every non-NUL character of the field, in order (what a field with holes reads as).
template <size_t N>
QString fieldTextSkippingNul(const std::array<char, N>& f) {
    QString s;
    for (char c : f)
        if (c != '\0') s += QChar::fromLatin1(c);
    return s;
}
// Writes `text` into a fixed-size field: at most `maxChars` characters (clamped to the field), the
// rest NUL.
template <size_t N>
void setField(std::array<char, N>& f, const QByteArray& text, int maxChars = int(N)) {
    f.fill('\0');
    const int n = std::min({int(N), maxChars, int(text.size())});
    for (int i = 0; i < n; ++i) f[size_t(i)] = text[i];
}
// Four address bytes as dotted decimal text.
QString dottedAddress(const std::array<uint8_t, 4>& a);

// Cuts `text` at every `separator` and appends the pieces to `list`: a piece between two adjacent
// separators is appended empty; the piece after the last separator only when it is not empty.
void splitstring(const QString& text, QChar separator, QStringList& list);

// Text reply to "IPQUERY,0": "IPREPLY,x,y,<address>:<port>,z,w,<name>[,...]". The text ends at the
// first NUL. The result is the record a configure thread gets: kind "A9070", name (first 18
// characters), port1 (the port text after the first ":" of field 3). Rejected: 10 bytes or less,
// field 0 not "IPREPLY", fewer than 7 fields, no ":" in field 3, a port longer than 5 characters.
std::optional<paket> parseIpReply(const QByteArray& datagram);

// The record built from a relay device name or a multicast DNS answer: the kind and the name cut to
// `maxNameChars` characters followed by a NUL.
paket nameRecord(const char (&geraet)[6], const QByteArray& name, int maxNameChars);

// Kinds of the relay device-name handlers and of multicast DNS results.
inline constexpr char kKindMobotix[6] = "MOBOT";
inline constexpr char kKindAxis[6] = "AXIS_";
inline constexpr char kKindVarnek[6] = "VARNE";
inline constexpr char kKindHik[6] = "HIKVI";
inline constexpr char kKindViper[6] = "VIPER";
inline constexpr char kKindVarnekCam[6] = "A9070";

}  // namespace portvue
