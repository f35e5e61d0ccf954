#pragma once
// Asks for the user name and password of a camera that requires a login. The caller reads the edits.

#include "ui/BannerDialog.h"

class QLabel;
class QLineEdit;

namespace portvue {

class TZugangAbfrage : public BannerDialog {
    Q_OBJECT
  public:
    explicit TZugangAbfrage(QWidget* parent = nullptr);

    QString videoName;  // set by the caller: the camera's name

    QLineEdit* userNameEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_pass; }
    QLabel* userNameLabel() const { return m_userLabel; }
    QLabel* passwordLabel() const { return m_passLabel; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* m_userLabel = nullptr;
    QLabel* m_passLabel = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_pass = nullptr;
};

}  // namespace portvue
