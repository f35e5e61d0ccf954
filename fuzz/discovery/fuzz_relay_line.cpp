// Relay lines: the input is taken both as a raw line (Base64 as it arrives) and, wrapped, as the
// decoded frame text, so the fuzzer reaches the frame parser without having to learn Base64. Every
// accepted frame goes through the listener's dispatch to the event handlers.

#include <cstddef>
#include <cstdint>

#include "FuzzListener.h"
#include "discovery/Telegrams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace portvue::telegram;
    if (size > 2 * kMaxRelayLineLength) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzzListener().handleRelayLine(bytes);
    const QByteArray asLine = bytes.toBase64();
    if (const auto f = parseRelayLine(asLine)) {
        if (!bytes.startsWith("<SOT>")) __builtin_trap();
        if (f->payload.size() >= bytes.size()) __builtin_trap();
        fuzzListener().dispatchRelayFrame(*f);
    }
    return 0;
}
