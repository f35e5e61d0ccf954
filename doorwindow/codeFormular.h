#pragma once
// ToeffnerForm: asks for the door code before the door is opened. Only digits, "*" and "#" are
// accepted; the entry is masked.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace portvue {

class ToeffnerForm : public QDialog {
    Q_OBJECT
  public:
    explicit ToeffnerForm(QWidget* parent = nullptr);

    QLabel* codeLabel = nullptr;
    QLineEdit* codeEdit = nullptr;
    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;

    // Removes the character just typed (the one before the caret) unless it is a digit, "*" or "#".
    void codeEditChange();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    // The controls at their design places; centred when the dialog is widened for its title.
    QWidget* m_body = nullptr;
};

// The one code dialog that may be open (so that ending a call can cancel it).
ToeffnerForm* openCodeForm();

}  // namespace portvue
