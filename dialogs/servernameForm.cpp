#include "dialogs/servernameForm.h"

#include "l10n/sprachen.h"

namespace portvue {

TserverNameFormular::TserverNameFormular(QWidget* parent)
    : TextPromptForm(QStringLiteral("serverNameForm"), false, parent) {}

QString TserverNameFormular::promptTitle() const {
    return msg(75);
}
QString TserverNameFormular::promptBanner() const {
    return msg(75) + QStringLiteral(": ") + station;
}
QString TserverNameFormular::promptText() const {
    return msg(isCamera ? 77 : 76);
}

}  // namespace portvue
