#pragma once
// The cheap part of showing a picture at a size the JPEG decoder does not deliver: the decoder scales
// by powers of two only, and what is left over is done here (or by the painter, with the same rules).
// Nothing here allocates per frame: the target images are reused buffers.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

namespace portvue::video {

// Up to this many pixels of difference in each direction a picture is drawn 1:1, centred, instead of
// being rescaled: a 640x480 camera in a 636x477 picture area loses two pixels at each edge, which
// nobody sees, and rescaling would cost more than the decode.
inline constexpr int kSnapPixels = 4;

// Where a picture of `source` size goes in `area` keeping its proportions: fitted to the height when
// the area is at least as wide (relative to its height) as the picture, else to the width, centred;
// lengths are truncated. Empty for an empty source or area.
QRect letterboxRect(QSize source, QSize area);

// Where a picture of `image` size is drawn to fill `area`: 1:1 and centred when it is within
// kSnapPixels of the area in both directions (it may then overhang by those pixels and is clipped),
// otherwise stretched over the whole area.
QRect fillRect(QSize image, QSize area);

// Copies `srcRect` of `src` into `dstRect` of `dst` (clipped to `dst`), nearest neighbour, both
// RGB32. Rectangles of the same size are a plain row copy.
void scaleNearest(const QImage& src, const QRect& srcRect, QImage& dst, const QRect& dstRect);
inline void scaleNearest(const QImage& src, QImage& dst, const QRect& dstRect) {
    scaleNearest(src, src.rect(), dst, dstRect);
}

// scaleNearest fed one source row at a time, in order (a decoder that delivers a picture in bands
// needs no picture-sized buffer): the same pixels as scaleNearest over the whole source. `dst` must
// outlive it.
class TRowScaler {
  public:
    // `sourceHeight` rows will be fed; `srcRect` of them (within the rows' width) goes to `dstRect` of
    // `dst`, as scaleNearest.
    TRowScaler(QImage& dst, const QRect& srcRect, int sourceHeight, const QRect& dstRect);
    // The rows written are in memory, in order, for whoever takes the picture next.
    ~TRowScaler();
    TRowScaler(const TRowScaler&) = delete;
    TRowScaler& operator=(const TRowScaler&) = delete;
    // Source row `row` (rows come in increasing order; any not fed are left out of the picture).
    void feed(int row, const quint32* line);

  private:
    int sourceRow(int dstY) const;

    QRect m_from, m_to, m_clip;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    int m_nextY = 0;  // the next destination row to write
    std::vector<int> m_columns;
};

// Fills `dst` white outside `keep`; with `rows`, only in those rows.
void fillOutside(QImage& dst, const QRect& keep);
void fillOutside(QImage& dst, const QRect& keep, int firstRow, int lastRow);

// A decode buffer lent for the work on one frame (decode, test, compose), from one pool for every
// stream of the process: sixteen tiles then hold as many full-size buffers as decode at the same
// moment, not sixteen. Given back when it goes out of scope.
class TScratchImage {
  public:
    TScratchImage() = default;
    ~TScratchImage();
    TScratchImage(const TScratchImage&) = delete;
    TScratchImage& operator=(const TScratchImage&) = delete;
    // An RGB32 image of `size` (pixels undefined), lent until this object goes.
    QImage& borrow(QSize size);

    // How many buffers the pool keeps between frames.
    static constexpr size_t kKept = 4;

  private:
    QImage m_image;
};

// A caption drawn at a point of a picture, black on white, in the application's font. The text is
// rendered once and then only copied until it changes (a time caption changes once a second, a
// picture comes 25 times).
class TCaptionStamp {
  public:
    // Returns the rectangle drawn over (empty when nothing was drawn).
    QRect draw(QImage& dst, QPoint at, const QString& text);

  private:
    QString m_text;
    QImage m_rendered;
};

}  // namespace portvue::video
