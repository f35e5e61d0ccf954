#pragma once
// How the door opener and the light of one door are sent, decided in one place for the door window's
// buttons and for anybody else who opens the same door (the smart-home bridge), so that a door is
// opened remotely exactly as by a click: over the serial intercom bus through its gateway, as a
// Baudisch telegram to the door station, by pulsing the camera's output, or by the camera's form POST.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "config/cfgTypes.h"
#include "doorwindow/DoorFeedback.h"
#include "doorwindow/helper.h"

namespace portvue {

class TActionTracker;

// The intercom link's senders, as the main window hands them to the door windows.
using TBusSendFunction =
    std::function<void(const QByteArray& telegram, const QString& destination, TActionReport report)>;
using TBaudischSendFunction =
    std::function<void(const QString& command, const QString& destination, TActionReport report)>;

// What the door window knows of a door when its button is pressed.
struct TDoorOpenerSetup {
    TVideoServerType type = VarnekServer;
    bool hasIPPhone = false;
    bool camAusgang = false;  // the camera's own output opens the door
    QString destination;      // the serial gateway of the call (bus) or the door station (Baudisch)
    QString doorCode;         // the stored release-buzzer code
    int doorDuration = 0;
    QString videoIP;
    int videoPort = 80;
    QString user;
    QString password;

    // As the door window sets itself up for record `cfg` (its moxaIP is the gateway of the call).
    static TDoorOpenerSetup fromRecord(const TSingleConfig& cfg);
    // The door is opened over the serial intercom bus: no code is asked, no log written.
    bool overBus() const { return type == VarnekServer && !hasIPPhone; }
};

struct TDoorOpenerPlan {
    enum class Kind {
        BusTelegram,    // `telegram` to the gateway `destination`
        Baudisch,       // `command` to the door station `destination`
        CameraRequest,  // `request` through the door request queue
    };
    Kind kind = Kind::Baudisch;
    QString destination;
    QByteArray telegram;
    QString command;
    TDoorRequest request;
};

// The opener for `s`. `enteredCode` is the code the user typed when asked for one; without it the
// stored code is used (filled with "F" as the station expects).
TDoorOpenerPlan planDoorOpener(const TDoorOpenerSetup& s,
                               const std::optional<QString>& enteredCode = std::nullopt);
// The light request; only Axis cameras have one.
std::optional<TDoorRequest> lightRequest(const TDoorOpenerSetup& s);

// Sends `plan`: telegrams through the intercom link's senders (nothing when the sender is not set),
// camera requests through the door request queue; `tracker` follows the send and says how it ended.
void sendDoorOpener(const TDoorOpenerPlan& plan, const TBusSendFunction& bus,
                    const TBaudischSendFunction& baudisch, TActionTracker& tracker);

}  // namespace portvue
