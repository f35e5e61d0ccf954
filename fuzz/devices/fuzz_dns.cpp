// Multicast DNS messages: parsing never reads past the message, every outcome is one of the four
// kinds, and what an answer says about a device is read from any answer.
#include <cstddef>
#include <cstdint>

#include "devices/MDNSMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace portvue;
    if (size > 9000) return 0;
    // A copy of exactly the input, so the sanitizer sees any read beyond it.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const DnsParseOutcome out = parseDnsMessage(bytes);
    if (out.kind == DnsParseOutcome::Answer) {
        if (!out.result) __builtin_trap();
        for (const auto& r : out.result->items)
            if (r->FRData.size() != r->FRDataLength) __builtin_trap();
        (void)classifyDnsAnswer(*out.result);
    } else if (out.result) {
        __builtin_trap();
    }
    if (out.kind == DnsParseOutcome::Error && out.error.isEmpty()) __builtin_trap();
    return 0;
}
