#pragma once
// Moving test pictures for simulated cameras: a gradient that drifts, a bar that sweeps across, the
// device name and a clock, encoded as JPEG. A black picture (for the black-picture test) carries a
// little bright text in one corner, as a dark camera with its time overlay does.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace portvue::sim {

class PictureGenerator {
  public:
    PictureGenerator(QString name, int width, int height);
    // Frame `n` of the moving picture, or a black one.
    QByteArray jpeg(uint64_t n, bool black, int quality = 80);
    int width() const { return m_width; }
    int height() const { return m_height; }

  private:
    QString m_name;
    int m_width;
    int m_height;
    QImage m_image;
};

// JPEG of an RGB32 image through TurboJPEG; empty on failure.
QByteArray encodeJpeg(const QImage& image, int quality);

}  // namespace portvue::sim
