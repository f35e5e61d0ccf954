/*
 * Draws the pictures the window makes for itself with QPainter: a cross, a failing tile made by
 * stretching that cross and writing the error number and text over it, and a strip of four
 * record-button glyphs that recordButtonIcon cuts back into one pixmap per button state. glyph,
 * recordGlyphStrip and recordButtonIcon all use kGlyph, so the offsets at which the strip is
 * painted and the ones at which it is cut apart agree only while they share it.
 */
#include "surveillance/TileGraphics.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

namespace portvue {

namespace {
constexpr int kGlyph = 16;

// A transparent kGlyph square with one antialiased circle; the 11-pixel circle sits 2.5 pixels in,
// so its 1.5-pixel ring is not clipped at the image's edge.
QImage glyph(const QColor& fill, const QColor& ring) {
    QImage g(kGlyph, kGlyph, QImage::Format_ARGB32_Premultiplied);
    g.fill(Qt::transparent);
    QPainter p(&g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return g;
}
}  // namespace

QImage crossPicture(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(236, 236, 236));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width(), h = size.height();
    // The stroke is a twelfth of the shorter side and at least 2: for the default 320 x 240 it is
    // 240 / 12 = 20.
    const int stroke = std::max(2, std::min(w, h) / 12);
    p.setPen(QPen(QColor(200, 20, 20), stroke, Qt::SolidLine, Qt::RoundCap));
    // The lines start one stroke in from each corner, so their round caps stay inside the image.
    const int m = stroke;
    p.drawLine(m, m, w - 1 - m, h - 1 - m);
    p.drawLine(w - 1 - m, m, m, h - 1 - m);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    // Inset by one pixel, so the 2-pixel pen, centred on the rectangle's edge, is not cut off at
    // the image border.
    p.drawRect(QRectF(1, 1, w - 2, h - 2));
    return img;
}

QImage disturbanceTile(QSize tile, const QImage& cross, int32_t errorNo, const QString& addInfo) {
    // An empty tile size still yields a 1 x 1 image rather than a null one.
    QImage out(tile.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(out.rect(), cross);
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    // Text is drawn on an opaque white ground, so it stays readable over the red cross.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    // A line wider than the tile wraps at word boundaries instead of running off its edge; returns
    // the height it took.
    const int room = std::max(20, out.width() - 20);
    const auto draw = [&](int x, int y, const QString& text) {
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        // The box is measured first, with the tile's full height as the limit, so the returned
        // height is that of the wrapped text.
        const QRect r = p.boundingRect(QRect(x, y, room, out.height()), flags, text);
        p.drawText(r, flags, text);
        return r.height();
    };
    draw(10, 30, QString::number(errorNo));
    // The two-character breaks come first in the pattern, so "\r\n" counts as one break and not as
    // two.
    QStringList lines = addInfo.split(QRegularExpression(QStringLiteral("\r\n|\n\r|\n|\r")));
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) lines.removeFirst();
    // An empty line moves down one font line; a drawn line moves down by its wrapped height, but
    // never less than one line.
    const int step = QFontMetrics(f).height();
    int y = 50;
    for (const QString& line : lines) {
        // Drawing stops once the next line would start below the image; the last line started
        // above the bottom may still be cut off.
        if (y > out.height()) break;
        y += line.isEmpty() ? step : std::max(step, draw(10, y, line));
    }
    return out;
}

QImage recordGlyphStrip() {
    QImage strip(4 * kGlyph, kGlyph, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.drawImage(0 * kGlyph, 0, glyph(QColor(150, 60, 60), QColor(90, 20, 20)));       // up
    p.drawImage(1 * kGlyph, 0, glyph(QColor(200, 200, 200), QColor(150, 150, 150)));  // disabled
    p.drawImage(2 * kGlyph, 0, glyph(QColor(255, 40, 40), QColor(120, 0, 0)));        // pressed
    p.drawImage(3 * kGlyph, 0, glyph(QColor(255, 0, 0), QColor(140, 0, 0)));          // down
    return strip;
}

QIcon recordButtonIcon(const QImage& strip) {
    // part(i) cuts the i-th glyph back out of the strip: i = 2 is the square from x = 32 to x =
    // 47.
    const auto part = [&](int i) { return QPixmap::fromImage(strip.copy(i * kGlyph, 0, kGlyph, kGlyph)); };
    QIcon icon;
    icon.addPixmap(part(0), QIcon::Normal, QIcon::Off);
    icon.addPixmap(part(1), QIcon::Disabled, QIcon::Off);
    // The pressed glyph is used only for the active, checked state; the down glyph serves the
    // checked state both normally and when disabled.
    icon.addPixmap(part(2), QIcon::Active, QIcon::On);
    icon.addPixmap(part(3), QIcon::Normal, QIcon::On);
    icon.addPixmap(part(3), QIcon::Disabled, QIcon::On);
    return icon;
}

}  // namespace portvue
