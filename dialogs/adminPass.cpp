/*
 * Administrator-password prompt: the edit hides what is typed, the title names `station`, and
 * `video` chooses which explanation is shown.
 */
#include "dialogs/adminPass.h"

#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {

TadminPassForm::TadminPassForm(QWidget* parent)
    : TextPromptForm(QStringLiteral("adminPassForm"), true, parent) {}

QString TadminPassForm::promptTitle() const {
    return msg(txt::AdminPasswordFor) + station;
}
QString TadminPassForm::promptText() const {
    return msg(video ? txt::EnterVideoServerAdminPassword : txt::EnterAdminPassword);
}

}  // namespace portvue
