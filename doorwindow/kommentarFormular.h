#pragma once
// TkommentarFrame: asks for a comment that goes into the door-opening log picture. Cancelling it
// cancels the opening.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace portvue {

class TkommentarFrame : public QDialog {
    Q_OBJECT
  public:
    explicit TkommentarFrame(QWidget* parent = nullptr);

    QLabel* kommentarLabel = nullptr;
    QLineEdit* kommentarEdit = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    // The controls at their design places; centred when the dialog is widened for its title.
    QWidget* m_body = nullptr;
};

// The one comment dialog that may be open.
TkommentarFrame* openKommentarForm();

}  // namespace portvue
