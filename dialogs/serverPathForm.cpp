#include "dialogs/serverPathForm.h"

#include "l10n/sprachen.h"

namespace portvue {

TserverPathFormular::TserverPathFormular(QWidget* parent)
    : TextPromptForm(QStringLiteral("serverPathForm"), false, parent) {}

QString TserverPathFormular::promptTitle() const {
    return msg(230);
}
QString TserverPathFormular::promptBanner() const {
    return msg(230) + QStringLiteral(": ") + station;
}
QString TserverPathFormular::promptText() const {
    return msg(isCamera ? 232 : 231);
}

}  // namespace portvue
