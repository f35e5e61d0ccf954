#pragma once
// Asks for an administrator password: of this program (the tray's "Configure" and "Show video") or of
// a video server or gateway that is about to be written. The caller checks the answer.

#include "l10n/BannerDialog.h"

class QLabel;
class QLineEdit;

namespace portvue {

class TadminPassForm : public BannerDialog {
    Q_OBJECT
  public:
    explicit TadminPassForm(QWidget* parent = nullptr);

    QString station;     // set by the caller: what the password is for
    QString password;    // the entered text, after OK
    bool video = false;  // set by the caller: the password of a video server, not of this program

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
