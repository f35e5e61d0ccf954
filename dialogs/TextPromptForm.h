#pragma once
// The shape shared by the small one-line prompts (administrator password, server name, stream path):
// a banner, an explanatory text, one edit, OK and Cancel. Subclasses only say which texts to show and
// whether the edit hides what is typed.

#include "ui/BannerDialog.h"

class QLabel;
class QLineEdit;

namespace portvue {

class TextPromptForm : public BannerDialog {
    Q_OBJECT
  public:
    QString station;   // set by the caller: shown in the banner
    QString password;  // the entered text, after OK (the field keeps the name its callers know)

    QLineEdit* adminPassEdit() const { return m_edit; }
    QLabel* textLabel() const { return m_text; }

  public slots:
    void accept() override;

  protected:
    TextPromptForm(const QString& objectName, bool hideInput, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    // Window title (also the banner text before the station part) and explanatory text, in the
    // current language, at the moment the prompt is shown.
    virtual QString promptTitle() const = 0;
    virtual QString promptBanner() const = 0;
    virtual QString promptText() const = 0;

  private:
    QLabel* m_text = nullptr;
    QLineEdit* m_edit = nullptr;
};

}  // namespace portvue
