/*
 * Converts the fixed-size device record paket to and from bytes, field by field, and fills paket
 * records from two other sources: a comma-separated "IPREPLY" text and a name announcement.
 * parsePaket and serializePaket must walk the fields in the same order, since take and put copy
 * each array's full size with no padding or separators. Helpers turn NUL-padded fields into text
 * and map the five-character kind field to a server type.
 */
#include "devices/Paket.h"

#include <cstring>

namespace portvue {

namespace {
// Copies field.size() bytes and advances p; the caller must make sure that many bytes remain.
template <typename A>
void take(A& field, const char*& p) {
    std::memcpy(field.data(), p, field.size());
    p += field.size();
}
template <typename A>
void put(const A& field, QByteArray& out) {
    out.append(reinterpret_cast<const char*>(field.data()), qsizetype(field.size()));
}
}  // namespace

std::optional<paket> parsePaket(const QByteArray& bytes) {
    // Only the two exact sizes are accepted.
    if (bytes.size() != paket::kSize && bytes.size() != paket::kShortSize) return std::nullopt;
    // A short reply is read as if its missing last byte were 0.
    QByteArray full = bytes;
    // The padding guarantees every take below stays inside the buffer.
    full.resize(paket::kSize, '\0');
    const char* p = full.constData();
    paket r;
    take(r.geraet, p);
    r.vollst = uint8_t(*p++);
    take(r.nwIntf, p);
    take(r.ipAddr, p);
    take(r.na1, p);
    take(r.subnet, p);
    r.na2 = uint8_t(*p++);
    take(r.gw, p);
    take(r.stdgat, p);
    r.na3 = uint8_t(*p++);
    take(r.name, p);
    take(r.port1, p);
    take(r.port2, p);
    r.dhcp = uint8_t(*p++);
    r.na = uint8_t(*p++);
    return r;
}

QByteArray serializePaket(const paket& r) {
    QByteArray out;
    out.reserve(paket::kSize);
    put(r.geraet, out);
    out.append(char(r.vollst));
    put(r.nwIntf, out);
    put(r.ipAddr, out);
    put(r.na1, out);
    put(r.subnet, out);
    out.append(char(r.na2));
    put(r.gw, out);
    put(r.stdgat, out);
    out.append(char(r.na3));
    put(r.name, out);
    put(r.port1, out);
    put(r.port2, out);
    out.append(char(r.dhcp));
    out.append(char(r.na));
    return out;
}

// Stops at the first NUL or at `size`, so a field filled to its end without a NUL yields all its
// bytes.
QString fieldText(const char* data, int size) {
    int n = 0;
    while (n < size && data[n] != '\0') ++n;
    return QString::fromLatin1(data, n);
}

// Only an exact match of one of these kind texts gives a known type; anything else is unknown.
TVideoServerType getType(const paket& p) {
    const QString kind = fieldText(p.geraet);
    if (kind == QLatin1String("IPCam")) return VarnekServer;
    if (kind == QLatin1String("CPCam")) return BaudischCam;
    if (kind == QLatin1String("MOBOT")) return MobotixCam;
    if (kind == QLatin1String("A9070")) return VarnekCam;
    if (kind == QLatin1String("AXIS_")) return AxisCam;
    if (kind == QLatin1String("VARNE")) return VarnekCam1000duro;
    if (kind == QLatin1String("HIKVI")) return HikVision;
    if (kind == QLatin1String("VIPER")) return ViperCam;
    return unknown;
}

QString dottedAddress(const std::array<uint8_t, 4>& a) {
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

// Appends to `list` without clearing it; empty fields between separators are kept, but a trailing
// empty one is dropped: "a,,b," gives "a", "", "b".
void splitstring(const QString& text, QChar separator, QStringList& list) {
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0) break;
        list.append(text.mid(start, at - start));
        start = at + 1;
    }
    const QString rest = text.mid(start);
    if (!rest.isEmpty()) list.append(rest);
}

std::optional<paket> parseIpReply(const QByteArray& datagram) {
    // Only the text before the first NUL is split.
    if (datagram.size() <= 10) return std::nullopt;
    const qsizetype nul = datagram.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? datagram : datagram.left(nul));
    QStringList fields;
    splitstring(text, QLatin1Char(','), fields);
    if (fields.size() < 7 || fields[0] != QLatin1String("IPREPLY")) return std::nullopt;
    QStringList hostPort;
    splitstring(fields[3], QLatin1Char(':'), hostPort);
    // A host field without ':' is refused; "host:" passes with an empty port, because splitstring
    // drops the empty part after the colon.
    if (!fields[3].contains(QLatin1Char(':'))) return std::nullopt;
    const QString port = hostPort.value(1);
    if (port.size() > 5) return std::nullopt;
    paket r;
    // Only kind, name (field 6) and first port are filled; every other field keeps its default.
    setField(r.geraet, QByteArray(kKindVarnekCam, 5));
    setField(r.name, fields[6].toLatin1(), 18);
    setField(r.port1, port.toLatin1(), 5);
    return r;
}

paket nameRecord(const char (&geraet)[6], const QByteArray& name, int maxNameChars) {
    paket r;
    setField(r.geraet, QByteArray(geraet, 5));
    // The field keeps room for the terminating NUL when the name was cut.
    setField(r.name, name, std::min(maxNameChars, int(r.name.size())));
    return r;
}

}  // namespace portvue
