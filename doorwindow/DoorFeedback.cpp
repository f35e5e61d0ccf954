#include "doorwindow/DoorFeedback.h"

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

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
    return {};
}

}  // namespace portvue
