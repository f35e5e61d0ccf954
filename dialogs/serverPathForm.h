#pragma once
// Asks for the path of a camera's Motion-JPEG stream. The edit is plain text; the caller may fill it with the
// current value.

#include "dialogs/TextPromptForm.h"

namespace portvue {

class TserverPathFormular : public TextPromptForm {
    Q_OBJECT
  public:
    explicit TserverPathFormular(QWidget* parent = nullptr);

    bool isCamera = false;  // set by the caller: a camera rather than a video server

  protected:
    QString promptTitle() const override;
    QString promptBanner() const override;
    QString promptText() const override;
};

}  // namespace portvue
