#include "dialogs/adminPass.h"

#include "l10n/sprachen.h"

namespace portvue {

TadminPassForm::TadminPassForm(QWidget* parent)
    : TextPromptForm(QStringLiteral("adminPassForm"), true, parent) {}

QString TadminPassForm::promptTitle() const {
    return msg(28) + station;
}
QString TadminPassForm::promptText() const {
    return msg(video ? 27 : 26);
}

}  // namespace portvue
