#pragma once
// What both door views keep of the call they show, for the door opener, the light, the input and the
// snapshot: taken from the station's record and its plan when a call starts.

#include <QString>

#include "config/cfgTypes.h"

namespace portvue {

struct DoorCallPlan;

class TDoorCallState {
  protected:
    void takeRecord(const TSingleConfig& cfg, const DoorCallPlan& plan);

    bool FVideoOnly = false;
    bool FHasIPPhone = false;
    QString FVideoIP;
    QString FTelefonIP;
    int32_t FVideoPort = 80;
    QString FUserName, FPassword;
    QString pictOn, pictOff, labelOn, labelOff;
    QString moxaIP;
    QString myName;
    TVideoServerType serverType = VarnekServer;
    QString doorCode;
    int32_t doorDuration = 0;  // the station's door time in seconds; also a video-only call's lifetime
    bool camAusgang = false;
    bool FOhneBT = false;
};

}  // namespace portvue
