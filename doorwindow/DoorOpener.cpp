/*
 * Turns a door's configuration into a single send of its door opener. fromRecord builds the setup
 * from a record, and planDoorOpener picks one of three kinds and fills only that kind's fields.
 * sendDoorOpener then hands the plan to the matching sender or to the request queue. lightRequest
 * builds the separate light request from the same setup.
 */
#include "doorwindow/DoorOpener.h"

#include "doorwindow/ActionTracker.h"
#include "doorwindow/DoorActions.h"

namespace portvue {

TDoorOpenerSetup TDoorOpenerSetup::fromRecord(const TSingleConfig& cfg) {
    TDoorOpenerSetup s;
    s.type = cfg.typ;
    s.hasIPPhone = !cfg.telefonIP.isEmpty();
    s.camAusgang = cfg.camAusgang;
    // This is the same test as overBus: a bus door sends to the gateway moxaIP and every other
    // door to telefonIP, which the camera kinds later replace with videoIP.
    s.destination = (cfg.typ == VarnekServer && !s.hasIPPhone) ? cfg.moxaIP : cfg.telefonIP;
    s.doorCode = cfg.tuerCode;
    s.doorDuration = cfg.tuerDauer;
    s.videoIP = cfg.Ip;
    s.videoPort = cfg.Port.toInt();
    s.user = cfg.UserName;
    s.password = cfg.Passwort;
    return s;
}

TDoorOpenerPlan planDoorOpener(const TDoorOpenerSetup& s, const std::optional<QString>& enteredCode) {
    TDoorOpenerPlan p;
    p.destination = s.destination;
    if (s.overBus()) {
        p.kind = TDoorOpenerPlan::Kind::BusTelegram;
        p.telegram = busDoorOpenerTelegram();
        return p;
    }
    if (!s.camAusgang) {
        p.kind = TDoorOpenerPlan::Kind::Baudisch;
        // A typed code wins over the stored one, and either is padded before it goes into the
        // command.
        p.command = doorOpenerCommand(s.doorDuration, padDoorCode(enteredCode ? *enteredCode : s.doorCode));
        return p;
    }
    p.kind = TDoorOpenerPlan::Kind::CameraRequest;
    p.destination = s.videoIP;
    // The door time times 1000 is the request's first argument, so 5 gives 5000. Other camera
    // types get a raw POST to the same address and port.
    if (s.type == VarnekCam1000duro || s.type == AxisCam)
        p.request = TDoorRequest::get(s.doorDuration * 1000, cameraOutputPath(s.type, s.doorDuration),
                                      s.password, s.user, QString::number(s.videoPort), s.videoIP);
    else
        p.request = TDoorRequest::rawPost(s.videoIP, s.videoPort,
                                          remoteCgiPost(s.videoIP, s.user, s.password, s.doorDuration));
    return p;
}

std::optional<TDoorRequest> lightRequest(const TDoorOpenerSetup& s) {
    if (s.type != AxisCam) return std::nullopt;
    return TDoorRequest::get(20000, lightPath(), s.password, s.user, QString::number(s.videoPort), s.videoIP);
}

void sendDoorOpener(const TDoorOpenerPlan& plan, const TBusSendFunction& bus,
                    const TBaudischSendFunction& baudisch, TActionTracker& tracker) {
    switch (plan.kind) {
        case TDoorOpenerPlan::Kind::BusTelegram:
            // Without a sender nothing is sent and the tracker is not started.
            if (bus)
                bus(plan.telegram, plan.destination, tracker.started(TDoorAction::Opener, plan.destination));
            return;
        case TDoorOpenerPlan::Kind::Baudisch:
            if (baudisch)
                baudisch(plan.command, plan.destination,
                         tracker.started(TDoorAction::Opener, plan.destination));
            return;
        case TDoorOpenerPlan::Kind::CameraRequest:
            // Camera requests need neither sender.
            tracker.submit(TDoorAction::Opener, plan.request);
            return;
    }
}

}  // namespace portvue
