#pragma once
// The picture of one surveillance tile: it shows what the tile's stream client composed for it (or
// the disturbance cross) and accepts a device dragged from the configuration dialog's device list.

#include "doorwindow/PictureBox.h"

namespace portvue {

class TTilePicture : public TPictureBox {
    Q_OBJECT
  public:
    explicit TTilePicture(int number, QWidget* parent = nullptr);
    int number() const { return m_number; }

    // Shows `picture` until the next frame arrives.
    void showStill(const QImage& picture);

    // The camera a tile shows, for screen readers (its name is otherwise only drawn into the
    // picture). A tile that goes clears it only while it is still its own: the next tile of the same
    // picture may have been made before the old one goes.
    void setCamera(const QObject* tile, const QString& name);
    void clearCamera(const QObject* tile);

  signals:
    // A device was dropped on the tile; `key` is its "address:port".
    void deviceDropped(int number, const QString& key);

  protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    int m_number;
    const QObject* m_cameraTile = nullptr;
};

}  // namespace portvue
