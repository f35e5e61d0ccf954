// Tiles decode their pictures a few rows at a time through libjpeg's own interface; door pictures,
// snapshots and the black test decode whole through TurboJPEG. Both must give the same pixels at
// every fast scale, damaged pictures included, and refuse the same data with the same reason.

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "video/JpegCodec.h"

using namespace portvue::video;

namespace {

// Camera-like: noise over a gradient, 4:2:0 at quality 80, so every DCT and upsampling path works.
QByteArray noisyJpeg(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng.bounded(60));
            img.setPixel(
                x, y, qRgb((x * 255 / size.width() + n) % 256, (y * 255 / size.height() + n) % 256, n * 4));
        }
    return JpegEncoder().encode(img, 80);
}

QImage byRows(JpegDecoder& d, const QByteArray& jpeg, JpegScale scale, QSize full, bool* ok) {
    QImage out(scale.apply(full), QImage::Format_RGB32);
    out.fill(Qt::magenta);
    int expected = 0;
    *ok = d.decodeRows(jpeg, scale, [&](int y, const quint32* line) {
        EXPECT_EQ(y, expected++);  // in order, each once
        std::memcpy(out.scanLine(y), line, size_t(out.width()) * 4);
    });
    return out;
}

TEST(JpegRows, SamePixelsAsAWholeDecodeAtEveryFastScale) {
    JpegDecoder d;
    for (const QSize size : {QSize(640, 480), QSize(333, 211)}) {
        const QByteArray jpeg = noisyJpeg(size);
        // A picture cut off two thirds in: decoders warn and fill the rest, and still give it.
        const QByteArray cut = jpeg.left(jpeg.size() * 2 / 3);
        for (const QByteArray& data : {jpeg, cut})
            for (const JpegScale scale :
                 {JpegScale{1, 1}, JpegScale{1, 2}, JpegScale{1, 4}, JpegScale{1, 8}}) {
                const QImage whole = d.decode(data, scale);
                ASSERT_FALSE(whole.isNull());
                bool ok = false;
                const QImage rows = byRows(d, data, scale, size, &ok);
                EXPECT_TRUE(ok) << d.lastError().toStdString();
                EXPECT_EQ(rows, whole)
                    << size.width() << " 1/" << scale.denom << (data.size() < jpeg.size() ? " cut" : "");
            }
    }
}

TEST(JpegRows, RefusesWhatAWholeDecodeRefusesWithTheSameReason) {
    JpegDecoder d;
    const QByteArray jpeg = noisyJpeg(QSize(64, 48));
    for (const QByteArray& bad : {QByteArray("not a picture at all"), jpeg.left(40), QByteArray()}) {
        const QImage whole = d.decode(bad);
        const QString wholeReason = d.lastError();
        bool ok = true;
        byRows(d, bad, {}, QSize(64, 48), &ok);
        EXPECT_TRUE(whole.isNull());
        EXPECT_FALSE(ok);
        EXPECT_EQ(d.lastError(), wholeReason);
    }
    // The decoder is fine afterwards.
    bool ok = false;
    EXPECT_EQ(byRows(d, jpeg, {1, 2}, QSize(64, 48), &ok), d.decode(jpeg, {1, 2}));
    EXPECT_TRUE(ok);
}

}  // namespace
