// The geometry and pixel work of showing a decoded picture at another size: letterbox and 1:1 rules
// as tables, nearest-neighbour scaling and the cached caption against what a painter draws.

#include <gtest/gtest.h>

#include <QPainter>

#include "video/FrameScaling.h"

using namespace portvue::video;

namespace {

struct RectCase {
    QSize source, area;
    QRect expected;
};

class LetterboxTest : public ::testing::TestWithParam<RectCase> {};
TEST_P(LetterboxTest, FitsAndCentres) {
    EXPECT_EQ(letterboxRect(GetParam().source, GetParam().area), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Sizes, LetterboxTest,
                         ::testing::Values(RectCase{{640, 480}, {480, 270}, {60, 0, 360, 270}},
                                           RectCase{{640, 480}, {400, 150}, {100, 0, 200, 150}},
                                           RectCase{{1280, 720}, {480, 270}, {0, 0, 480, 270}},
                                           RectCase{{1280, 720}, {300, 300}, {0, 66, 300, 168}},
                                           RectCase{{640, 480}, {321, 241}, {0, 0, 321, 240}},
                                           RectCase{{640, 480}, {}, {}}, RectCase{{}, {480, 270}, {}}));

class FillRectTest : public ::testing::TestWithParam<RectCase> {};
TEST_P(FillRectTest, OneToOneWithinAFewPixelsElseStretched) {
    EXPECT_EQ(fillRect(GetParam().source, GetParam().area), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Sizes, FillRectTest,
                         ::testing::Values(RectCase{{640, 480}, {640, 480}, {0, 0, 640, 480}},
                                           RectCase{{640, 480}, {636, 477}, {-2, -1, 640, 480}},
                                           RectCase{{640, 480}, {644, 484}, {2, 2, 640, 480}},
                                           RectCase{{640, 480}, {635, 480}, {0, 0, 635, 480}},
                                           RectCase{{640, 480}, {640, 474}, {0, 0, 640, 474}},
                                           RectCase{{320, 240}, {636, 477}, {0, 0, 636, 477}},
                                           RectCase{{}, {100, 50}, {0, 0, 100, 50}}));

// A picture whose every pixel says where it came from.
QImage numbered(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x, y, 7));
    return img;
}

TEST(ScaleNearest, CopiesOneToOneIncludingASourceRectangleAndClipping) {
    const QImage src = numbered(100, 60);
    QImage dst(50, 40, QImage::Format_RGB32);
    dst.fill(Qt::black);
    // Columns 20..69 of rows 5..44, placed at (0, -2): the top two rows fall outside.
    scaleNearest(src, QRect(20, 5, 50, 40), dst, QRect(0, -2, 50, 40));
    EXPECT_EQ(dst.pixel(0, 0), qRgb(20, 7, 7));
    EXPECT_EQ(dst.pixel(49, 37), qRgb(69, 44, 7));
    EXPECT_EQ(dst.pixel(10, 38), qRgb(0, 0, 0));  // below the placed rows: untouched
}

TEST(ScaleNearest, PicksThePixelUnderEachCentre) {
    const QImage src = numbered(8, 4);
    QImage half(4, 2, QImage::Format_RGB32);
    scaleNearest(src, half, half.rect());
    // Destination pixel x covers source 2x .. 2x+1; its centre falls on 2x+1.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(half.pixel(x, 1), qRgb(2 * x + 1, 3, 7)) << x;
    QImage twice(16, 8, QImage::Format_RGB32);
    scaleNearest(src, twice, twice.rect());
    for (int x = 0; x < 16; ++x) EXPECT_EQ(twice.pixel(x, 5), qRgb(x / 2, 2, 7)) << x;
    // Odd factors never read outside the source.
    QImage odd(11, 3, QImage::Format_RGB32);
    scaleNearest(src, odd, odd.rect());
    EXPECT_EQ(odd.pixel(10, 2), qRgb(7, 3, 7));
}

// Pixels are written four at a time once the destination is aligned: every start within a row, every
// short and odd width, shrinking and enlarging, against the rule worked out pixel by pixel here. The
// pixels around the destination rectangle stay untouched.
TEST(ScaleNearest, EveryStartAndWidthAgainstThePixelRule) {
    const QImage src = numbered(23, 5);
    for (int left = 0; left < 8; ++left) {
        for (int width = 1; width <= 13; ++width) {
            QImage dst(24, 4, QImage::Format_RGB32);
            dst.fill(Qt::black);
            const QRect to(left, 1, width, 2);
            scaleNearest(src, dst, to);
            for (int y = 0; y < dst.height(); ++y) {
                for (int x = 0; x < dst.width(); ++x) {
                    QRgb want = qRgb(0, 0, 0);
                    if (to.contains(x, y)) {
                        const int sx = (2 * (x - left) + 1) * src.width() / (2 * width);
                        const int sy = (2 * (y - 1) + 1) * src.height() / (2 * 2);
                        want = qRgb(sx, sy, 7);
                    }
                    ASSERT_EQ(dst.pixel(x, y), want)
                        << "left " << left << " width " << width << " at " << x << "," << y;
                }
            }
        }
    }
}

// The row-by-row scaler (fed by a decoder that delivers a few rows at a time) must put exactly the
// pixels the whole-picture scaler puts, wherever the rectangles lie.
struct RowScalerCase {
    const char* name;
    QRect from;
    QRect to;
};
class RowScalerTest : public ::testing::TestWithParam<RowScalerCase> {};

TEST_P(RowScalerTest, GivesTheWholePictureScalersPixels) {
    const RowScalerCase& c = GetParam();
    const QImage src = numbered(100, 60);
    QImage whole(64, 48, QImage::Format_RGB32), rows(64, 48, QImage::Format_RGB32);
    whole.fill(Qt::black);
    rows.fill(Qt::black);
    scaleNearest(src, c.from, whole, c.to);
    TRowScaler scaler(rows, c.from, src.height(), c.to);
    for (int y = 0; y < src.height(); ++y)
        scaler.feed(y, reinterpret_cast<const quint32*>(src.constScanLine(y)));
    EXPECT_EQ(rows, whole) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowScalerTest,
    ::testing::Values(RowScalerCase{"same size", QRect(10, 4, 64, 48), QRect(0, 0, 64, 48)},
                      RowScalerCase{"smaller", QRect(0, 0, 100, 60), QRect(5, 3, 50, 37)},
                      RowScalerCase{"larger", QRect(30, 20, 20, 15), QRect(0, 0, 64, 48)},
                      RowScalerCase{"odd factors", QRect(3, 1, 91, 57), QRect(2, 1, 59, 41)},
                      RowScalerCase{"overhanging the target", QRect(0, 0, 100, 60), QRect(-4, -3, 72, 54)},
                      RowScalerCase{"source cut at the sides", QRect(12, 0, 76, 60), QRect(0, 6, 64, 36)}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(FillOutside, WhitensOnlyTheBars) {
    QImage img(10, 6, QImage::Format_RGB32);
    img.fill(Qt::black);
    fillOutside(img, QRect(3, 0, 4, 6));
    EXPECT_EQ(img.pixel(2, 3), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(6, 5), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(7, 0), qRgb(255, 255, 255));
}

TEST(ScratchImage, BuffersAreLentOnceAtATimeAndComeBack) {
    const QSize size(123, 45);  // a size no other test uses
    const uchar* first = nullptr;
    {
        TScratchImage a, b;
        QImage& ia = a.borrow(size);
        QImage& ib = b.borrow(size);
        EXPECT_EQ(ia.size(), size);
        EXPECT_NE(ia.constBits(), ib.constBits());  // two at the same moment: two buffers
        first = ia.constBits();
    }
    TScratchImage c;
    const uchar* again = c.borrow(size).constBits();
    TScratchImage d;
    const uchar* other = d.borrow(size).constBits();
    // Both came back and are lent again.
    EXPECT_TRUE(again == first || other == first);
    EXPECT_NE(again, other);
}

// The stamp's white box may be a pixel wider than the painter's opaque background (it is rounded up
// to whole pixels); every other pixel is the same.
int differencesBesidesTheBox(const QImage& stamped, const QImage& direct) {
    int n = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x)
            if (stamped.pixel(x, y) != direct.pixel(x, y) && stamped.pixel(x, y) != qRgb(255, 255, 255)) ++n;
    return n;
}

TEST(CaptionStamp, LooksLikeTextDrawnStraightIntoThePicture) {
    const QString text = QStringLiteral("Entrance  07.03.2024  18:05:09");
    QImage direct(300, 60, QImage::Format_RGB32);
    direct.fill(Qt::darkBlue);
    {
        QPainter p(&direct);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::white);
        p.setPen(Qt::black);
        const QRect r = p.boundingRect(QRect(5, 5, 300, 60), Qt::AlignLeft | Qt::AlignTop, text);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
    }
    QImage stamped(300, 60, QImage::Format_RGB32);
    stamped.fill(Qt::darkBlue);
    TCaptionStamp stamp;
    stamp.draw(stamped, QPoint(5, 5), text);
    EXPECT_NE(stamped.pixel(5, 5), qRgb(0, 0, 128));
    EXPECT_EQ(differencesBesidesTheBox(stamped, direct), 0);
    // Drawn again (now from the cache), and after the text changed.
    stamped.fill(Qt::darkBlue);
    stamp.draw(stamped, QPoint(5, 5), text);
    EXPECT_EQ(differencesBesidesTheBox(stamped, direct), 0);
    stamp.draw(stamped, QPoint(5, 5), QStringLiteral("Yard"));
    EXPECT_GT(differencesBesidesTheBox(stamped, direct), 0);
}

}  // namespace
