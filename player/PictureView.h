#pragma once
// The picture area of the player: a picture letterboxed on white, or, with nothing to show, the
// window's background colour.

#include <QImage>
#include <QWidget>

namespace portvue::player {

class TPictureView : public QWidget {
    Q_OBJECT
  public:
    explicit TPictureView(QWidget* parent = nullptr);

    // Shows the picture letterboxed (drawImage).
    void showPicture(const QImage& picture);
    // Shows nothing: the area takes the window's background colour.
    void clearPicture();
    const QImage& picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_picture;
};

}  // namespace portvue::player
