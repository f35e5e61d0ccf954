#pragma once
// Where a stream client delivers its pictures. The client never waits for the GUI: it hands each
// shown frame to a sink and goes on reading. TLatestFrameSink keeps only the newest frame: one that
// has not been taken yet is replaced, so a busy GUI drops frames instead of queueing them. The client's
// frameShown signal tells the owner when to take it.
//
// The sink also tells the client how large the picture will be drawn (targetSize()), so that the
// decoder can scale in the DCT domain and a small tile never pays for a full-size decode, and it lends
// the client the memory to draw each frame into: pictures the GUI has finished with come back, so a
// running stream allocates no image per frame.

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace portvue::video {

struct TVideoFrame {
    QImage image;      // as decoded (possibly DCT-scaled), cropped, or composed for a tile
    QSize sourceSize;  // the camera picture's own size (after cropping)
    QString caption;   // camera name, date and time
    quint64 sequence = 0;
    bool composed = false;  // the image already has the tile's size, letterbox and caption
    // Composed: where the camera picture lies. Outside it a composed frame differs from the one before
    // (of the same size and picture place) only when the caption text does.
    QRect picture;
};

class IFrameSink {
  public:
    virtual ~IFrameSink() = default;
    // Any thread: the size the picture will be shown at; empty means "full size".
    virtual QSize targetSize() const = 0;
    // Client thread: a new frame to show. Must not block on the GUI thread.
    virtual void present(TVideoFrame frame) = 0;
    // Client thread: an RGB32 image of `size` to draw the next frame into (its pixels are undefined).
    // The client owns it alone until it presents it.
    virtual QImage buffer(QSize size) { return QImage(size, QImage::Format_RGB32); }
};

class TLatestFrameSink : public IFrameSink {
  public:
    QSize targetSize() const override;
    void setTargetSize(QSize size);
    void present(TVideoFrame frame) override;
    QImage buffer(QSize size) override;

    // The newest frame not yet taken.
    std::optional<TVideoFrame> take();
    // The newest frame, taken or not, as a copy of its own (for snapshots).
    TVideoFrame current() const;
    // The taker hands back a picture it no longer shows (it keeps no other copy of it); the client
    // draws a later frame into it. A picture that is still shared elsewhere is simply dropped. A
    // composed picture comes back as it was taken: the client leaves its margins as they are.
    void recycle(QImage image);

    quint64 presentedCount() const { return m_presented.load(); }
    quint64 replacedCount() const { return m_replaced.load(); }

  private:
    void keepSpare(QImage&& image);

    mutable std::mutex m_mutex;
    std::optional<TVideoFrame> m_pending;
    TVideoFrame m_current;
    std::vector<QImage> m_spares;
    std::atomic<int> m_targetW{0};
    std::atomic<int> m_targetH{0};
    std::atomic<quint64> m_presented{0};
    std::atomic<quint64> m_replaced{0};
};

}  // namespace portvue::video
