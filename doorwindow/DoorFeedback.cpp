/*
 * Maps door actions and their outcomes to localized lines with a kind, builds the missing-controls
 * notice, and checks the registry for the save-picture choice.
 */
#include "doorwindow/DoorFeedback.h"

#include "config/cfgUnit.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "platform/Registry.h"

namespace portvue {

TActionFeedback actionPendingFeedback(TDoorAction action) {
    return {msg(action == TDoorAction::Opener ? txt::OpenerPending : txt::LightPending),
            TActionFeedback::Pending};
}

TActionFeedback actionFeedback(TDoorAction action, TActionOutcome outcome, const QString& device) {
    const bool opener = action == TDoorAction::Opener;
    switch (outcome.result) {
        case TActionResult::Confirmed:
            return {msg(opener ? txt::OpenerConfirmed : txt::LightConfirmed), TActionFeedback::Done};
        case TActionResult::Sent:
            // Only the opener's form POST goes out without an answer; the light always has one.
            return {msg(opener ? txt::OpenerSent : txt::LightConfirmed), TActionFeedback::Done};
        case TActionResult::NoAnswer:
            // Problem lines name the device through the message's placeholder; Refused also fills
            // in the HTTP status.
            return {msg(opener ? txt::OpenerNoAnswer : txt::LightNoAnswer).arg(device),
                    TActionFeedback::Problem};
        case TActionResult::Refused:
            return {msg(opener ? txt::OpenerRefused : txt::LightRefused).arg(device).arg(outcome.httpStatus),
                    TActionFeedback::Problem};
        case TActionResult::NotSent:
            return {msg(opener ? txt::OpenerNotSent : txt::LightNotSent), TActionFeedback::Problem};
        case TActionResult::Dropped:
            break;
    }
    // Dropped falls through to an empty feedback of kind Nothing, which the tracker uses to clear
    // a pending text or stay silent.
    return {};
}

QString missingControlsNotice(bool hasOpener, bool savePictureNeverChosen) {
    QStringList lines;
    if (!hasOpener) lines << msg(txt::DoorNoOpener).arg(msg(txt::IpDoorIntercoms));
    if (savePictureNeverChosen)
        lines << msg(txt::DoorSavePictureOff)
                     .arg(msg(txt::SavePicture), msg(txt::AllowSavePicture), msg(txt::CommonSetup));
    // Each missing control adds one line. With nothing missing, the result is an empty string.
    return lines.join(QLatin1Char('\n'));
}

bool savePictureChosen(const TVideoConfig& config) {
    Registry reg(config.registryFile());
    // Only the value's presence is checked, not its content, so a stored "off" also counts as
    // chosen. A key that does not open gives false.
    return reg.openKey(kRootKey, false) && reg.valueExists(QStringLiteral("allowCapture"));
}

}  // namespace portvue
