#pragma once
// Lets the user pick which configured video server's picture to show. The caller fills serverBox,
// preselects an entry and reads the choice after OK.

#include "ui/BannerDialog.h"

class QComboBox;
class QLabel;

namespace portvue {

class TvideoWaehl : public BannerDialog {
    Q_OBJECT
  public:
    explicit TvideoWaehl(QWidget* parent = nullptr);

    QComboBox* serverBox() const { return m_box; }
    QLabel* textLabel() const { return m_text; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* m_text = nullptr;
    QComboBox* m_box = nullptr;
};

}  // namespace portvue
