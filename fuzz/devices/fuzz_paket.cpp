// PCEdit reply records: whatever arrives, a record is read only from 61 or 62 bytes, and what is read
// writes back to the same bytes (the missing last byte of a short reply as 0).
#include <cstddef>
#include <cstdint>

#include "devices/Paket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace portvue;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto p = parsePaket(bytes);
    if (p.has_value() != (size == 61 || size == 62)) __builtin_trap();
    if (!p) return 0;
    QByteArray expected = bytes;
    expected.resize(62, '\0');
    if (serializePaket(*p) != expected) __builtin_trap();
    (void)getType(*p);
    (void)fieldText(p->name);
    (void)fieldTextSkippingNul(p->port1);
    return 0;
}
