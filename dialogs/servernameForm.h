#pragma once
// Asks for a name for a camera or video server ("Rename camera", the pairing search). The edit is plain text;
// the caller may fill it with the current value.

#include "l10n/BannerDialog.h"

class QLabel;
class QLineEdit;

namespace portvue {

class TserverNameFormular : public BannerDialog {
    Q_OBJECT
  public:
    explicit TserverNameFormular(QWidget* parent = nullptr);

    bool isCamera = false;  // set by the caller: a camera rather than a video server
    QString station;        // set by the caller: shown in the banner
    QString password;       // the entered name, after OK

    QLineEdit* adminPassEdit() const { return m_edit; }
    QLabel* textLabel() const { return m_text; }

  public slots:
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* m_text = nullptr;
    QLineEdit* m_edit = nullptr;
};

}  // namespace portvue
