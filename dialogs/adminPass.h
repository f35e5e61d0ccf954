#pragma once
// Asks for an administrator password: of this program (the tray's "Configure" and "Show video") or of
// a video server or gateway that is about to be written. The caller checks the answer.

#include "dialogs/TextPromptForm.h"

namespace portvue {

class TadminPassForm : public TextPromptForm {
    Q_OBJECT
  public:
    explicit TadminPassForm(QWidget* parent = nullptr);

    bool video = false;  // set by the caller: the password of a video server, not of this program

  protected:
    QString promptTitle() const override;
    QString promptBanner() const override { return promptTitle(); }
    QString promptText() const override;
};

}  // namespace portvue
