#pragma once
// JPEG decoding and encoding through the TurboJPEG API.
//
// Live video is decoded in libjpeg-turbo's fastest mode (fast integer DCT, fast upsampling) straight
// into 32-bit BGRX, which is QImage::Format_RGB32 on little-endian machines, so no conversion pass
// follows. Live pictures are scaled in the DCT domain only by 1/2, 1/4 or 1/8: libjpeg-turbo has
// SIMD inverse transforms for those alone, and its other factors (7/8, 3/4, 5/8, 3/8) cost more than
// a full-size decode. A tile that shows a 1280x720 camera at 320x180 decodes at 1/4; whatever size is
// left over is scaled where the picture is drawn.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

namespace portvue::video {

struct JpegScale {
    int num = 1;
    int denom = 1;
    bool operator==(const JpegScale&) const = default;
    // The size TurboJPEG produces for `full` at this scale (rounded up, like TJSCALED).
    QSize apply(QSize full) const;
};

class JpegDecoder {
  public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the picture size from the JPEG header; false when the data is not a readable JPEG or the
    // picture is larger than any picture may be (pictureSizeAllowed). Every decode checks this first.
    bool readSize(const QByteArray& jpeg, QSize& size);
    // The smallest of 1/1, 1/2, 1/4 and 1/8 whose result is still at least `target` in both
    // directions. A target that is empty or larger than the picture gives 1/1 (never enlarge:
    // painting scales up cheaper).
    static JpegScale chooseScale(QSize full, QSize target);
    // Decodes at `scale`. A null image on failure, with the reason in lastError(). Corrupt-data
    // warnings (a truncated tail, for example) still give the picture, as every camera viewer does.
    QImage decode(const QByteArray& jpeg, JpegScale scale = {});
    // Decodes at `scale` into `out`, reusing its memory when it already has the right size and
    // format and nobody else shares it (a live stream then decodes every frame into the same
    // buffer). False on failure, with the reason in lastError(); `out` is then unspecified.
    bool decodeInto(const QByteArray& jpeg, JpegScale scale, QImage& out);
    // Decodes at `scale` a few rows at a time, with the same pixels as decode(), and hands each row
    // to `row(y, pixels)` in order (BGRX, the scaled width): no picture-sized buffer is needed. False
    // on failure, with the reason in lastError(); rows handed on before it are not taken back.
    bool decodeRows(const QByteArray& jpeg, JpegScale scale,
                    const std::function<void(int, const quint32*)>& row);
    // readSize + chooseScale + decode. `fullSize` receives the picture's own size.
    QImage decodeFor(const QByteArray& jpeg, QSize target, QSize* fullSize = nullptr);

    QString lastError() const { return m_error; }

  private:
    struct Rows;
    void* m_handle = nullptr;
    std::unique_ptr<Rows> m_rows;  // the row decoder, made on first use
    QString m_error;
};

class JpegEncoder {
  public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;
    // Encodes with 4:2:0 subsampling; empty on failure.
    QByteArray encode(const QImage& image, int quality = 90);

  private:
    void* m_handle = nullptr;
};

// One-shot helper: encode with quality 90 and write the file (replacing one of that name), private and
// whole or not at all (platform/PrivateFiles.h). False on any failure, a full disk included.
bool saveJpeg(const QImage& image, const QString& fileName, int quality = 90);

}  // namespace portvue::video
