/*
 * Gives the payload objects their creation stamp, and the partial copies that refresh a known
 * station or device from a new report.
 */
#include "appmsg/AppPayloads.h"

#include "platform/Clock.h"

namespace portvue {

telefonObjekt::telefonObjekt() : FMilliseconds(Clock::ticks()) {}

void telefonObjekt::Assign(const telefonObjekt& source) {
    // Self-assignment returns at once; the fields not listed keep their values.
    if (&source == this) return;
    FStatus = source.FStatus;
    FNummer = source.FNummer;
    FIpAdresse = source.FIpAdresse;
    statusnummer = source.statusnummer;
    FPacket = source.FPacket;
}

void stateChangeObjekt::Assign(const stateChangeObjekt& source) {
    if (&source == this) return;
    FStatus1 = source.FStatus1;
    FStatus2 = source.FStatus2;
    FIpAdresse = source.FIpAdresse;
    FPort = source.FPort;
}

}  // namespace portvue
