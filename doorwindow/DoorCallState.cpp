/*
 * Copies the record's and the plan's values into the fields the door views read later. Until
 * takeRecord runs, those fields keep their defaults.
 */
#include "doorwindow/DoorCallState.h"

#include "doorwindow/DoorCallPlan.h"

namespace portvue {

void TDoorCallState::takeRecord(const TSingleConfig& cfg, const DoorCallPlan& plan) {
    camAusgang = plan.camAusgang;
    FVideoOnly = cfg.videoOnly;
    serverType = cfg.typ;
    doorCode = cfg.tuerCode;
    doorDuration = cfg.tuerDauer;
    FTelefonIP = cfg.telefonIP;
    // An IP phone means telefonIP is set. moxaIP takes the plan's choice between the gateway and
    // the phone address.
    FHasIPPhone = !cfg.telefonIP.isEmpty();
    moxaIP = plan.moxaIP;
    pictOn = cfg.eingangBildEin;
    pictOff = cfg.eingangBildAus;
    labelOn = cfg.eingangSchriftEin;
    labelOff = cfg.eingangSchriftAus;
    myName = plan.name;
    FVideoIP = cfg.Ip;
    FVideoPort = cfg.Port.toInt();
    FUserName = cfg.UserName;
    FPassword = cfg.Passwort;
    FOhneBT = cfg.ohneBT;
}

}  // namespace portvue
