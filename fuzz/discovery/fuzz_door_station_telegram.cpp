// Door-station telegrams (UDP 8112): the parser, the interpretation, the configuration answer match
// and the whole handler with its station table.

#include <cstddef>
#include <cstdint>

#include "FuzzListener.h"
#include "discovery/Telegrams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace portvue::telegram;
    if (size > 4096) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto t = parseDoorStationTelegram(bytes)) {
        if (t->payload.size() + 8 != t->raw.size()) __builtin_trap();
        (void)interpretDoorStationTelegram(*t);
    }
    const auto a = matchConfigAnswer(bytes, "C0A80114", 'a', "AA00", "BSREMC0A8011400F5A37FF3D");
    if (a.readValue.size() > 15) __builtin_trap();
    (void)matchConfigAnswer(bytes, "C0A80114", 'e', "AA00", "BSREMC0A8011400F5A37FF3D");
    // The sender varies with the first byte so the station table sees many stations.
    fuzzListener().UDPEmpfaengerReadTel(bytes, QStringLiteral("10.0.0.%1").arg(size ? data[0] : 0));
    if (fuzzListener().telefonCopies().size() > portvue::suchThread::kMaxStations) __builtin_trap();
    return 0;
}
