/*
 * Draws simulated camera frames with QPainter into one reused RGB32 image and compresses them with
 * libjpeg-turbo. The frame number drives hue and a moving bar, so successive frames differ; a
 * black variant carries only the timestamp.
 */
#include "SimPicture.h"

#include <turbojpeg.h>
#include <QDateTime>
#include <QPainter>

#include "platform/Clock.h"

namespace portvue::sim {

PictureGenerator::PictureGenerator(QString name, int width, int height)
    : m_name(std::move(name)),
      m_width(width),
      m_height(height),
      m_image(width, height, QImage::Format_RGB32) {}

// Each call repaints the whole image, so nothing from an earlier frame remains.
QByteArray PictureGenerator::jpeg(uint64_t n, bool black, int quality) {
    QPainter p(&m_image);
    const QString stamp = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (black) {
        m_image.fill(Qt::black);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(std::max(8, m_height / 40));
        p.setFont(f);
        p.drawText(4, 4 + f.pixelSize(), stamp);
        p.end();
        return encodeJpeg(m_image, quality);
    }
    // Hue cycles every 360 frames; the second gradient stop lies 120 degrees further.
    const int shift = int(n % 360);
    QLinearGradient g(0, 0, m_width, m_height);
    g.setColorAt(0, QColor::fromHsv(shift, 120, 200));
    g.setColorAt(1, QColor::fromHsv((shift + 120) % 360, 160, 120));
    p.fillRect(m_image.rect(), g);
    const int barW = std::max(8, m_width / 16);
    // The bar moves 7 pixels per frame and starts just off the left edge: width 640 gives barW 40,
    // n 0 gives x -40, n 100 gives 700 mod 680 - 40 = -20.
    const int x = int((n * 7) % uint64_t(m_width + barW)) - barW;
    p.fillRect(x, 0, barW, m_height, QColor(255, 255, 255, 90));
    QFont f = p.font();
    f.setPixelSize(std::max(10, m_height / 12));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(m_image.rect().adjusted(10, 10, -10, -10), Qt::AlignLeft | Qt::AlignTop, m_name);
    f.setPixelSize(std::max(9, m_height / 18));
    f.setBold(false);
    p.setFont(f);
    p.drawText(m_image.rect().adjusted(10, 10, -10, -10), Qt::AlignRight | Qt::AlignBottom,
               stamp + QStringLiteral("  #%1").arg(n));
    p.end();
    return encodeJpeg(m_image, quality);
}

// Returns empty when the compressor cannot start or compression fails; TJPF_BGRX matches RGB32's
// byte order on little-endian hosts. Uses 4:2:0 chroma subsampling and the fast DCT.
QByteArray encodeJpeg(const QImage& source, int quality) {
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    tjhandle tj = tjInitCompress();
    if (!tj) return {};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, image.constBits(), image.width(), int(image.bytesPerLine()),
                               image.height(), TJPF_BGRX, &out, &size, TJSAMP_420, quality, TJFLAG_FASTDCT);
    QByteArray result;
    if (rc == 0) result = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(tj);
    return result;
}

}  // namespace portvue::sim
