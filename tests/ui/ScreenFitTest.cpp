/*
 * Tests the helpers that place a window's client rectangle so that, with its frame margins added,
 * it lies wholly inside a screen's available area. A grid of screens and stored rectangles checks
 * the general guarantees of fitClientIntoArea. Worked cases then pin exact corrections, minimum
 * size, cascading, choice of screen among several and moving a preview off an occupied spot. A
 * last test places a real widget on the screens Qt reports. Every expected number follows from the
 * shared frame: 4 pixels at the sides and bottom, 28 on top.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "ui/ScreenFit.h"

namespace portvue {
namespace {

// A title bar of 28 pixels and 4-pixel borders, as a typical window manager draws them.
const QMargins kFrame(4, 28, 4, 4);

// Formats a rectangle as "x,y wxh" so failure messages show the rectangle readably.
std::string str(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Available areas of screens of several sizes, with panels where desktops usually put them.
struct Screen {
    const char* name;
    QRect area;
};
// Several areas start away from the origin (top panel, left dock, a monitor to the right, a
// monitor above at negative y), so a fit must respect the area's position and not only its size.
const Screen kScreens[] = {
    {"800x600, bottom panel", QRect(0, 0, 800, 576)},
    {"1024x768", QRect(0, 0, 1024, 768)},
    {"1280x800, top panel", QRect(0, 27, 1280, 773)},
    {"1920x1080, left dock", QRect(64, 0, 1856, 1080)},
    {"3840x2160", QRect(0, 0, 3840, 2160)},
    {"second monitor right of a first", QRect(1920, 0, 1280, 1024)},
    {"monitor above another", QRect(0, -900, 1440, 900)},
};

// Stored door window rectangles (client coordinates) as they turn up: the default, one saved while
// maximised to keep 4:3 on a small screen, one from a larger monitor, one at the origin, one with its
// title bar above the screen, one far away.
const QRect kStored[] = {
    QRect(80, 40, 648, 552),   QRect(0, 0, 1280, 1005),   QRect(2500, 1400, 1200, 900),
    QRect(0, 0, 648, 552),     QRect(100, -20, 640, 480), QRect(-5000, 9000, 400, 300),
    QRect(1930, 10, 636, 521),
};

TEST(ScreenFit, StoredWindowRectanglesEndUpWhollyOnEveryScreenSize) {
    for (const Screen& s : kScreens) {
        for (const QRect& stored : kStored) {
            SCOPED_TRACE(std::string(s.name) + ": stored " + str(stored));
            // The minimum size of 11x75 never binds here, because the smallest area still leaves
            // 792x544 for the client.
            const QRect got = fitClientIntoArea(stored, kFrame, s.area, QSize(11, 75));
            EXPECT_TRUE(s.area.contains(got.marginsAdded(kFrame))) << str(got);
            EXPECT_LE(got.width(), stored.width());
            EXPECT_LE(got.height(), stored.height());
            // 8 and 32 are the frame's left plus right and top plus bottom margins, the room a
            // client needs beyond its own size.
            const bool sizeFits =
                stored.width() + 8 <= s.area.width() && stored.height() + 32 <= s.area.height();
            if (sizeFits) {
                EXPECT_EQ(got.size(), stored.size());  // only moved, never shrunk without need
            }
            if (s.area.contains(stored.marginsAdded(kFrame))) {
                EXPECT_EQ(got, stored);  // a fitting one stays
            }
        }
    }
}

TEST(ScreenFit, CorrectionsMoveTheLeastAndShrinkOnlyWhatIsTooLarge) {
    struct Case {
        const char* what;
        QRect stored, area, expected;
    };
    // With this frame, a 1920x1080 area allows client x up to 1920-4-648 = 1268 and y up to
    // 1080-4-552 = 524. An 800x576 area caps the client at 792x544 placed at 4,28. A top panel
    // ending at y 27 pushes y to 27+28 = 55.
    const Case cases[] = {
        {"saved maximised 4:3 on an 800-pixel screen", QRect(0, 0, 1280, 1005), QRect(0, 0, 800, 576),
         QRect(4, 28, 792, 544)},
        {"at the origin: the title bar comes onto the screen", QRect(0, 0, 648, 552), QRect(0, 0, 1920, 1080),
         QRect(4, 28, 648, 552)},
        {"below a top panel", QRect(80, 10, 648, 552), QRect(0, 27, 1280, 773), QRect(80, 55, 648, 552)},
        {"beyond the right and bottom edges", QRect(1700, 900, 648, 552), QRect(0, 0, 1920, 1080),
         QRect(1268, 524, 648, 552)},
        {"too wide only", QRect(10, 40, 1000, 300), QRect(0, 0, 800, 600), QRect(4, 40, 792, 300)},
        {"already fits", QRect(80, 40, 648, 552), QRect(0, 0, 1920, 1080), QRect(80, 40, 648, 552)},
    };
    for (const Case& c : cases) EXPECT_EQ(fitClientIntoArea(c.stored, kFrame, c.area), c.expected) << c.what;
}

TEST(ScreenFit, MinimumSizeWinsOverATinyArea) {
    // The 50x50 area allows a client of only 42x18, so the height is raised to the minimum of 75
    // while the width stays at 42; the minimum is kept even though the frame then leaves the area.
    const QRect got = fitClientIntoArea(QRect(0, 0, 300, 300), kFrame, QRect(0, 0, 50, 50), QSize(11, 75));
    EXPECT_EQ(got.size(), QSize(42, 75));
    EXPECT_EQ(got.topLeft(), QPoint(4, 28));
}

TEST(ScreenFit, CascadedWindowsStayOnScreenAndDoNotCoverEachOther) {
    for (const Screen& s : kScreens) {
        for (const QRect& stored :
             {QRect(80, 40, 648, 552), QRect(0, 0, 400, 300), QRect(500, 300, 640, 480)}) {
            SCOPED_TRACE(std::string(s.name) + ": stored " + str(stored));
            const QRect base = fitClientIntoArea(stored, kFrame, s.area);
            // Seeding with the uncascaded fit makes k=0 differ from where the first window would
            // sit by itself.
            QList<QPoint> used{base.topLeft()};
            for (int k = 0; k < 6; ++k) {
                const QRect got = cascadeClientRect(stored, k, kFrame, s.area);
                EXPECT_TRUE(s.area.contains(got.marginsAdded(kFrame))) << "k=" << k << " " << str(got);
                EXPECT_EQ(got.size(), base.size()) << "k=" << k;
                EXPECT_NE(got.topLeft(), used.last()) << "k=" << k << " lies exactly on the window before";
                used << got.topLeft();
            }
        }
    }
}

TEST(ScreenFit, CascadeKeepsHalfWindowStepsWhereTheyFit) {
    const QRect area(0, 0, 3840, 2160);
    const QRect stored(80, 40, 600, 400);
    // Each step adds half the size: k=0 gives 80+300, 40+200 and k=1 adds the same again.
    EXPECT_EQ(cascadeClientRect(stored, 0, kFrame, area), QRect(380, 240, 600, 400));
    EXPECT_EQ(cascadeClientRect(stored, 1, kFrame, area), QRect(680, 440, 600, 400));
    // On an 800-pixel screen the first half step already leaves it: small steps instead.
    const QRect small = cascadeClientRect(QRect(80, 40, 640, 480), 0, kFrame, QRect(0, 0, 800, 600));
    EXPECT_EQ(small, QRect(80 + kCascadeStep, 40 + kCascadeStep, 640, 480));
}

TEST(ScreenFit, TheScreenAWindowBelongsTo) {
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* what;
        QRect rect;
        QRect expected;
    };
    const Case cases[] = {
        {"mostly on the first", QRect(1500, 100, 600, 400), two[0]},
        {"mostly on the second", QRect(1800, 100, 600, 400), two[1]},
        {"on no screen, right of both", QRect(5000, 100, 600, 400), two[1]},
        {"on no screen, far left", QRect(-3000, 100, 600, 400), two[0]},
    };
    // A rectangle touching no screen goes to the nearer one: right of both gives the second, far
    // left gives the first.
    for (const Case& c : cases) EXPECT_EQ(areaForRect(c.rect, two), c.expected) << c.what;
    // With no screens there is no area, and the result is a null rectangle.
    EXPECT_TRUE(areaForRect(QRect(0, 0, 10, 10), {}).isNull());
}

TEST(ScreenFit, APreviewDoesNotOpenExactlyOnARunningCall) {
    const QRect area(0, 0, 1280, 800);
    struct Case {
        const char* what;
        QRect wanted, occupied, expected;
    };
    // At 676 the right frame edge is 676+600+4 = 1280, exactly the area's edge, so a step right
    // cannot fit and the window steps up and left instead.
    const Case cases[] = {
        {"elsewhere: unchanged", QRect(80, 40, 600, 400), QRect(200, 40, 600, 400), QRect(80, 40, 600, 400)},
        {"same place: one step down and right", QRect(80, 40, 600, 400), QRect(80, 40, 600, 400),
         QRect(80 + kCascadeStep, 40 + kCascadeStep, 600, 400)},
        {"same place in the bottom right corner: one step up and left", QRect(676, 368, 600, 400),
         QRect(676, 368, 600, 400), QRect(676 - kCascadeStep, 368 - kCascadeStep, 600, 400)},
    };
    for (const Case& c : cases) {
        const QRect got = avoidExactOverlap(c.wanted, c.occupied, kFrame, area);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_TRUE(area.contains(got.marginsAdded(kFrame))) << c.what;
    }
    // A window as large as the screen still moves off the exact spot.
    const QRect full = fitClientIntoArea(QRect(0, 0, 2000, 2000), kFrame, area);
    EXPECT_NE(avoidExactOverlap(full, full, kFrame, area).topLeft(), full.topLeft());
}

TEST(ScreenFit, PlacingAWidgetUsesTheScreensQtReports) {
    QWidget w;
    // The requested rectangle covers every screen, so placement must shrink and move it into one
    // real available area.
    const QRect got = placeOnScreen(&w, QRect(-4000, -4000, 50000, 50000), QSize(11, 75));
    const QMargins frame = windowFrameMargins(&w);
    bool inside = false;
    for (const QRect& a : availableAreas()) inside = inside || a.contains(got.marginsAdded(frame));
    EXPECT_TRUE(inside) << str(got);
    EXPECT_EQ(w.geometry(), got);
    EXPECT_GT(frame.top(), 0);  // never shown: a title bar is assumed, not forgotten
}

}  // namespace
}  // namespace portvue
