// The surveillance window's geometry: every layout at two client sizes (the tile size, the big tile,
// the last tile), the full placement of the layout with a big tile, its separators, and the rules
// that hold for every layout (tiles inside the client area and apart from each other, record button
// and caption inside their tile, minimum size).

#include <gtest/gtest.h>

#include <set>

#include "surveillance/SurveillanceLayout.h"

namespace portvue {
namespace {

struct LayoutCase {
    TLayoutTyp layout;
    QSize client;
    int tiles;
    QSize cell;      // every tile except a big tile 0
    QRect first;     // tile 0
    QRect last;      // the highest-numbered tile
    int separators;  // vertical and horizontal lines
};

const LayoutCase kCases[] = {
    {r2x2, {600, 450}, 4, {299, 224}, {0, 0, 299, 224}, {301, 226, 299, 224}, 2},
    {r1x2, {600, 450}, 2, {600, 224}, {0, 0, 600, 224}, {0, 226, 600, 224}, 1},
    {r2x1, {600, 450}, 2, {299, 450}, {0, 0, 299, 450}, {301, 0, 299, 450}, 1},
    {r3x2, {600, 450}, 6, {198, 224}, {0, 0, 198, 224}, {400, 226, 198, 224}, 3},
    {r2x3, {600, 450}, 6, {299, 148}, {0, 0, 299, 148}, {301, 300, 299, 148}, 3},
    {r3x3, {600, 450}, 9, {198, 148}, {0, 0, 198, 148}, {400, 300, 198, 148}, 4},
    {r3x4, {600, 450}, 12, {198, 111}, {0, 0, 198, 111}, {400, 339, 198, 111}, 5},
    {r4x3, {600, 450}, 12, {148, 148}, {0, 0, 148, 148}, {450, 300, 148, 148}, 5},
    {r4x4, {600, 450}, 16, {148, 111}, {0, 0, 148, 111}, {450, 339, 148, 111}, 6},
    {r3x3G, {600, 450}, 6, {198, 148}, {0, 0, 396, 296}, {400, 300, 198, 148}, 4},
    {r4x4G, {600, 450}, 8, {148, 111}, {0, 0, 444, 333}, {450, 339, 148, 111}, 6},

    {r2x2, {1280, 800}, 4, {639, 399}, {0, 0, 639, 399}, {641, 401, 639, 399}, 2},
    {r1x2, {1280, 800}, 2, {1280, 399}, {0, 0, 1280, 399}, {0, 401, 1280, 399}, 1},
    {r2x1, {1280, 800}, 2, {639, 800}, {0, 0, 639, 800}, {641, 0, 639, 800}, 1},
    {r3x2, {1280, 800}, 6, {425, 399}, {0, 0, 425, 399}, {854, 401, 425, 399}, 3},
    {r2x3, {1280, 800}, 6, {639, 265}, {0, 0, 639, 265}, {641, 534, 639, 265}, 3},
    {r3x3, {1280, 800}, 9, {425, 265}, {0, 0, 425, 265}, {854, 534, 425, 265}, 4},
    {r3x4, {1280, 800}, 12, {425, 198}, {0, 0, 425, 198}, {854, 600, 425, 198}, 5},
    {r4x3, {1280, 800}, 12, {318, 265}, {0, 0, 318, 265}, {960, 534, 318, 265}, 5},
    {r4x4, {1280, 800}, 16, {318, 198}, {0, 0, 318, 198}, {960, 600, 318, 198}, 6},
    {r3x3G, {1280, 800}, 6, {425, 265}, {0, 0, 850, 530}, {854, 534, 425, 265}, 4},
    {r4x4G, {1280, 800}, 8, {318, 198}, {0, 0, 954, 594}, {960, 600, 318, 198}, 6},
};

TEST(SurveillanceLayout, EveryLayoutAtTwoSizes) {
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "layout " << int(c.layout) << " in " << c.client.width() << "x" << c.client.height());
        const SurveillanceGeometry g = surveillanceGeometry(c.layout, c.client);
        ASSERT_EQ(g.tiles.size(), c.tiles);
        EXPECT_EQ(layoutGrid(c.layout).tileCount(), c.tiles);
        EXPECT_EQ(g.tiles.first(), c.first);
        EXPECT_EQ(g.tiles.last(), c.last);
        for (qsizetype i = 1; i < g.tiles.size(); ++i) EXPECT_EQ(g.tiles[i].size(), c.cell) << "tile " << i;
        EXPECT_EQ(g.separators.size(), c.separators);

        const QRect area(QPoint(0, 0), c.client);
        for (qsizetype i = 0; i < g.tiles.size(); ++i) {
            EXPECT_TRUE(area.contains(g.tiles[i])) << "tile " << i;
            for (bool record : {false, true}) {
                const TileParts parts = tileParts(g.tiles[i], tileStripHeight(14), record);
                EXPECT_TRUE(g.tiles[i].contains(parts.record)) << "button of tile " << i;
                EXPECT_TRUE(g.tiles[i].contains(parts.caption)) << "caption of tile " << i;
                EXPECT_TRUE(g.tiles[i].contains(parts.picture)) << "picture of tile " << i;
                // The picture lies below the caption, and the button is clear of it.
                EXPECT_FALSE(parts.caption.intersects(parts.picture)) << "tile " << i;
                if (record) EXPECT_FALSE(parts.record.intersects(parts.picture)) << "tile " << i;
            }
            for (qsizetype k = i + 1; k < g.tiles.size(); ++k)
                EXPECT_FALSE(g.tiles[i].intersects(g.tiles[k])) << "tiles " << i << " and " << k;
            // Row by row, left to right.
            if (i > 0) {
                const QRect& p = g.tiles[i - 1];
                EXPECT_TRUE(g.tiles[i].top() > p.top() || g.tiles[i].left() > p.left()) << "tile " << i;
            }
        }
    }
}

TEST(SurveillanceLayout, BigTileOfThreeByThreeIn600x450) {
    const SurveillanceGeometry g = surveillanceGeometry(r3x3G, {600, 450});
    const QList<QRect> tiles = {{0, 0, 396, 296},   {400, 0, 198, 148},   {400, 150, 198, 148},
                                {0, 300, 198, 148}, {200, 300, 198, 148}, {400, 300, 198, 148}};
    EXPECT_EQ(g.tiles, tiles);
    // Beside the big tile the lines only run along the cells outside it.
    const QList<QRect> lines = {{199, 299, 2, 150}, {399, 0, 2, 450}, {399, 149, 200, 2}, {0, 299, 600, 2}};
    EXPECT_EQ(g.separators, lines);
}

TEST(SurveillanceLayout, TheSmallestWindowFitsOnTheScreen) {
    const QSize sixteen = minimumClientSize(r4x4);
    EXPECT_EQ(minimumWithin(sixteen, {1280, 800}, {8, 32}), QSize(600, 600));
    // 1280 x 800 at scale factor 2: 640 x 400 of free area.
    EXPECT_EQ(minimumWithin(sixteen, {640, 400}, {8, 32}), QSize(600, 368));
    EXPECT_EQ(minimumWithin(sixteen, {}, {8, 32}), QSize(600, 600)) << "no screen known";
}

// A tile: the strip with the caption (and the record button at its end) along its top, the picture
// below it. A tile too narrow for the button beside a caption keeps it over the picture's corner.
TEST(SurveillanceLayout, TilePartsPutThePictureBelowTheCaption) {
    const struct {
        QRect tile;
        int strip;
        bool record;
        QRect caption, button, picture;
    } cases[] = {
        {{200, 300, 198, 148}, 25, true, {200, 300, 116, 25}, {317, 300, 81, 25}, {200, 325, 198, 123}},
        {{200, 300, 198, 148}, 25, false, {200, 300, 198, 25}, {316, 422, 81, 25}, {200, 325, 198, 123}},
        {{0, 0, 396, 296}, 30, true, {0, 0, 314, 30}, {315, 2, 81, 25}, {0, 30, 396, 266}},
        {{0, 0, 100, 150}, 25, true, {0, 0, 100, 25}, {18, 124, 81, 25}, {0, 25, 100, 125}},
    };
    for (const auto& c : cases) {
        const TileParts p = tileParts(c.tile, c.strip, c.record);
        EXPECT_EQ(p.caption, c.caption);
        EXPECT_EQ(p.record, c.button);
        EXPECT_EQ(p.picture, c.picture);
    }
    // As high as the record button, and higher for a large caption font.
    EXPECT_EQ(tileStripHeight(12), 25);
    EXPECT_EQ(tileStripHeight(30), 34);
}

TEST(SurveillanceLayout, SeparatorsOfTheFourByFourWithBigTileAndOfAPlainGrid) {
    const QList<QRect> big = {{319, 599, 2, 200}, {639, 599, 2, 200}, {959, 0, 2, 800},
                              {959, 199, 320, 2}, {959, 399, 320, 2}, {0, 599, 1280, 2}};
    EXPECT_EQ(surveillanceGeometry(r4x4G, {1280, 800}).separators, big);
    const QList<QRect> plain = {{199, 0, 2, 450}, {399, 0, 2, 450}, {0, 224, 600, 2}};
    EXPECT_EQ(surveillanceGeometry(r3x2, {600, 450}).separators, plain);
}

TEST(SurveillanceLayout, EveryRowOfTheLayoutTableIsOneLayout) {
    // The stored number, the grid and the offered text all come from one row per layout.
    std::set<int> texts;
    for (int i = 0; i < kLayoutCount; ++i) {
        const TLayoutRow& row = kLayoutTable[i];
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_EQ(int(row.layout), i);
        EXPECT_EQ(layoutTypFromInt(i), row.layout);
        EXPECT_EQ(&layoutRow(row.layout), &row);
        EXPECT_EQ(layoutGrid(row.layout).columns, row.columns);
        EXPECT_EQ(layoutGrid(row.layout).rows, row.rows);
        EXPECT_TRUE(texts.insert(row.textId).second) << "text offered twice";
        const QSize client(150 * row.columns, 150 * row.rows);
        const SurveillanceGeometry g = surveillanceGeometry(row.layout, client);
        EXPECT_EQ(g.tiles.size(), layoutGrid(row.layout).tileCount());
        EXPECT_EQ(g.separators.size(), row.columns - 1 + row.rows - 1);
        for (const QRect& line : g.separators)
            EXPECT_TRUE(QRect(-1, -1, client.width() + 2, client.height() + 2).contains(line));
    }
    // A stored number no row has falls back to the first layout.
    EXPECT_EQ(layoutTypFromInt(-1), r2x2);
    EXPECT_EQ(layoutTypFromInt(kLayoutCount), r2x2);
}

TEST(SurveillanceLayout, MinimumSizeIs150PerColumnAndRow) {
    const struct {
        TLayoutTyp layout;
        QSize minimum;
    } table[] = {{r2x2, {300, 300}}, {r1x2, {150, 300}},  {r2x1, {300, 150}}, {r3x2, {450, 300}},
                 {r2x3, {300, 450}}, {r3x3, {450, 450}},  {r3x4, {450, 600}}, {r4x3, {600, 450}},
                 {r4x4, {600, 600}}, {r3x3G, {450, 450}}, {r4x4G, {600, 600}}};
    for (const auto& row : table) EXPECT_EQ(minimumClientSize(row.layout), row.minimum) << int(row.layout);
}

TEST(SurveillanceLayout, StoredPlaceIsKeptOnTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    const struct {
        QRect stored;
        QSize minimum;
        QRect expected;
    } table[] = {
        {{10, 10, 640, 480}, {300, 300}, {10, 10, 640, 480}},     // fits: unchanged
        {{5000, 10, 640, 480}, {300, 300}, {640, 10, 640, 480}},  // beyond the right edge
        {{-200, -50, 640, 480}, {300, 300}, {0, 0, 640, 480}},    // above and left of it
        {{100, 100, 2000, 1000}, {300, 300}, {0, 0, 1280, 800}},  // larger than the screen
        {{10, 10, 100, 100}, {600, 600}, {10, 10, 600, 600}},     // below the layout's minimum
    };
    for (const auto& row : table) EXPECT_EQ(keepOnScreen(row.stored, screen, row.minimum), row.expected);
}

}  // namespace
}  // namespace portvue
