#pragma once
// Asks for the path of a camera's Motion-JPEG stream. The edit is plain text; the caller may fill it with the
// current value.

#include "l10n/BannerDialog.h"

class QLabel;
class QLineEdit;

namespace portvue {

class TserverPathFormular : public BannerDialog {
    Q_OBJECT
  public:
    explicit TserverPathFormular(QWidget* parent = nullptr);

    bool isCamera = false;  // set by the caller: a camera rather than a video server
    QString station;        // set by the caller: shown in the banner
    QString password;       // the entered path, after OK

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
