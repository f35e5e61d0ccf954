/*
 * Name prompt with a visible edit. As in the stream-path prompt, only the banner carries the
 * station, and `isCamera` chooses the camera or video-server explanation.
 */
#include "dialogs/servernameForm.h"

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {

TserverNameFormular::TserverNameFormular(QWidget* parent)
    : TextPromptForm(QStringLiteral("serverNameForm"), false, parent) {}

QString TserverNameFormular::promptTitle() const {
    return msg(txt::EnterName);
}
QString TserverNameFormular::promptBanner() const {
    return msg(txt::EnterName) + QStringLiteral(": ") + station;
}
QString TserverNameFormular::promptText() const {
    return msg(isCamera ? txt::EnterCameraName : txt::EnterVideoServerName);
}

}  // namespace portvue
