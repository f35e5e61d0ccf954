// Feeds arbitrary datagrams to the serial gateway telegram check and parser, as the port-4001
// receiver does with whatever arrives: no input may crash it or read past the datagram.

#include <QByteArray>
#include <cstdint>

#include "app/GatewayLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The receiver takes at most this many bytes of a datagram.
    const qsizetype n = qsizetype(std::min<size_t>(size, portvue::TGatewayLink::kMaxDatagram));
    const QByteArray bytes(reinterpret_cast<const char*>(data), n);
    if (!portvue::gatewayCheckOk(bytes)) return 0;
    const portvue::GatewayTelegram t = portvue::parseGatewayTelegram(bytes);
    // A call number is made of the bytes between 0x04 and 0x05: never longer than the telegram.
    if (t.kind == portvue::GatewayTelegram::Call && t.number.size() >= n) __builtin_trap();
    return 0;
}
