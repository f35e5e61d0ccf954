// Text replies to "IPQUERY,0": an accepted reply always says IPREPLY, has a port of at most five
// characters and a name of at most 18.
#include <cstddef>
#include <cstdint>

#include "devices/Paket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace portvue;
    if (size > 4096) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto p = parseIpReply(bytes);
    if (!p) return 0;
    if (!bytes.startsWith("IPREPLY,")) __builtin_trap();
    if (getType(*p) != VarnekCam) __builtin_trap();
    if (fieldText(p->port1).size() > 5 || fieldText(p->name).size() > 18) __builtin_trap();
    QStringList pieces;
    splitstring(QString::fromLatin1(bytes), QLatin1Char(','), pieces);
    return 0;
}
