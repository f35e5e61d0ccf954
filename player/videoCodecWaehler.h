#pragma once
// TvideoCodecChoose asks which codec an exported video is compressed with. The caller fills ComboBox1
// with the codecs' descriptions and reads the choice after OK.

#include "ui/BannerDialog.h"

class QComboBox;
class QLabel;

namespace portvue::player {

class TvideoCodecChoose : public BannerDialog {
    Q_OBJECT
  public:
    explicit TvideoCodecChoose(QWidget* parent = nullptr);

    QLabel* adminpass = nullptr;  // the question
    QComboBox* ComboBox1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace portvue::player
