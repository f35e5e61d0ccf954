// State-change telegrams (UDP 5000): the parser and the handler.

#include <cstddef>
#include <cstdint>

#include "FuzzListener.h"
#include "discovery/Telegrams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace portvue::telegram;
    // Inputs over 4096 bytes are skipped before any parsing.
    if (size > 4096) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto t = parseStateChangeTelegram(bytes)) {
        // An accepted telegram must have a two-character command and a sequence within 0..255;
        // anything else traps, which the fuzzer records as a crash.
        if (t->command.size() != 2 || t->sequence < 0 || t->sequence > 255) __builtin_trap();
    }
    // The sender is 10.0.1.x, with x the input's last byte (0 for empty input).
    fuzzListener().UDPEmpfaengerRead2(bytes, QStringLiteral("10.0.1.%1").arg(size ? data[size - 1] : 0));
    return 0;
}
