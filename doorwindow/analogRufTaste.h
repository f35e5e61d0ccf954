#pragma once
// TanalogRT: which call buttons of an analogue door station with several buttons bring up the
// picture. Opened from the door intercom page of the configuration dialog.

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace portvue {

class TSingleConfig;

class TanalogRT : public QDialog {
    Q_OBJECT
  public:
    explicit TanalogRT(QWidget* parent = nullptr);

    QWidget* Panel1 = nullptr;
    QRadioButton* einRTbtn = nullptr;
    QRadioButton* mehrRTbtn = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* reagiertLabel = nullptr;
    std::array<QCheckBox*, 9> buttons{};  // btnEins ... btnNeun
    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;

    // Captions from the catalogue, radio and check boxes from the record.
    void fillFrom(const TSingleConfig& record);
    // After OK: the choice into the record; the buttons count only with "more than one button".
    void readInto(TSingleConfig& record) const;

  private:
    void radioClick();
};

}  // namespace portvue
