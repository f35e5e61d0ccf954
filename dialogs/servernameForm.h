#pragma once
// Asks for a name for a camera or video server ("Rename camera", the pairing search). The edit is plain text;
// the caller may fill it with the current value.

#include "dialogs/TextPromptForm.h"

namespace portvue {

class TserverNameFormular : public TextPromptForm {
    Q_OBJECT
  public:
    explicit TserverNameFormular(QWidget* parent = nullptr);

    bool isCamera = false;  // set by the caller: a camera rather than a video server

  protected:
    QString promptTitle() const override;
    QString promptBanner() const override;
    QString promptText() const override;
};

}  // namespace portvue
