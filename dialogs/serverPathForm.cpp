/*
 * Stream-path prompt with a visible edit. The title stays plain while the banner adds the station
 * after a colon, and `isCamera` chooses the explanation.
 */
#include "dialogs/serverPathForm.h"

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {

TserverPathFormular::TserverPathFormular(QWidget* parent)
    : TextPromptForm(QStringLiteral("serverPathForm"), false, parent) {}

QString TserverPathFormular::promptTitle() const {
    return msg(txt::EnterStreamPathTitle);
}
QString TserverPathFormular::promptBanner() const {
    return msg(txt::EnterStreamPathTitle) + QStringLiteral(": ") + station;
}
QString TserverPathFormular::promptText() const {
    return msg(isCamera ? txt::EnterStreamPathCamera : txt::EnterStreamPathVideoServer);
}

}  // namespace portvue
