#pragma once
// A picture control fed by a stream client: it owns the latest-frame sink the client writes into and
// takes the newest frame from it when told to (connect the client's frameShown to takeFrame). A frame
// within a few pixels of the control's size (the stream decodes to fit it, and a tile frame is
// composed at its size) is drawn 1:1 and centred; any other is stretched over the control with the
// fast scaler (the door window keeps the control in the picture's proportions). The picture it
// replaces goes back to the sink for a later frame. Text drawn into the shown picture (the snapshot
// caption) stays until the next frame arrives.

#include <QImage>
#include <QWidget>
#include <atomic>
#include <memory>

#include "video/FrameSink.h"

namespace portvue {

// Lets the two pictures of a door window trade places while both streams run: the client writes
// into this forwarder, which hands each frame to whichever picture it currently points at.
class TSwitchableSink : public video::IFrameSink {
  public:
    explicit TSwitchableSink(std::shared_ptr<video::IFrameSink> target) { setTarget(std::move(target)); }
    void setTarget(std::shared_ptr<video::IFrameSink> target) {
        std::atomic_store(&m_target, std::move(target));
    }
    std::shared_ptr<video::IFrameSink> target() const { return std::atomic_load(&m_target); }
    QSize targetSize() const override {
        auto t = target();
        return t ? t->targetSize() : QSize();
    }
    void present(video::TVideoFrame frame) override {
        if (auto t = target()) t->present(std::move(frame));
    }
    // The picture's own memory: after a swap the other picture's, which its client no longer uses.
    QImage buffer(QSize size) override {
        auto t = target();
        return t ? t->buffer(size) : video::IFrameSink::buffer(size);
    }

  private:
    std::shared_ptr<video::IFrameSink> m_target;
};

class TPictureBox : public QWidget {
    Q_OBJECT
  public:
    explicit TPictureBox(QWidget* parent = nullptr);
    ~TPictureBox() override;

    std::shared_ptr<video::TLatestFrameSink> sink() const { return m_sink; }
    // Takes the newest frame from the sink, if there is a new one, and repaints. True when it took one.
    bool takeFrame();
    // Fills the picture white and forgets the last frame.
    void fillWhite();
    // The picture as shown now (the last frame, with any text drawn into it). Whoever may draw into it
    // gets the next frame painted whole.
    QImage& picture() {
        m_picturePart = QRect();
        return m_image;
    }
    bool hasPicture() const { return !m_image.isNull(); }
    quint64 framesPainted() const { return m_painted; }
    // The caption of the frame shown now: camera name, date and time.
    QString caption() const { return m_caption; }

  signals:
    void doubleClicked();
    void framePainted();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    std::shared_ptr<video::TLatestFrameSink> m_sink;
    QImage m_image;
    QString m_caption;
    // Where the camera picture lies in the composed tile frame shown now (empty for anything else):
    // a next frame that differs only there repaints only there.
    QRect m_picturePart;
    quint64 m_painted = 0;
};

}  // namespace portvue
