/*
 * Checks the rectangle helpers with numbers small enough to work out by hand: containment, union,
 * flipping inside bounds, and conversion to and from the 16-bit Rect record. The first three are
 * pure arithmetic and use plain tests. The conversion flips against the primary screen, so its
 * tests use a fixture and install a 1440 by 900 screen before they convert anything.
 */
#include "Shared/Tavin/TGeometry.h"

#include "../ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using rovantest::ScreensTest;

TEST(TavinGeometry, IncludesRectNeedsNonNegativeSizesAndContainment) {
    // The far edges lie at x 110 and y 60. An inner rectangle from 60 with width 50 ends exactly
    // at 110 and is included, while width 51 ends at 111 and is not; height 31 from y 30 ends at
    // 61.
    const QORect outer = QOMakeRect(10, 10, 100, 50);
    struct Case {
        const char* what;
        QORect outer, inner;
        bool included;
    } cases[] = {
        {"itself", outer, outer, true},
        {"inside touching the far edges", outer, QOMakeRect(60, 30, 50, 30), true},
        {"empty rectangle inside", outer, QOMakeRect(20, 20, 0, 0), true},
        {"sticks out to the right", outer, QOMakeRect(60, 30, 51, 30), false},
        {"sticks out at the top", outer, QOMakeRect(60, 30, 10, 31), false},
        {"starts left of the outer", outer, QOMakeRect(9, 30, 10, 10), false},
        {"starts below the outer", outer, QOMakeRect(20, 9, 10, 10), false},
        {"inner with a negative width", outer, QOMakeRect(50, 20, -5, 10), false},
        {"inner with a negative height", outer, QOMakeRect(50, 20, 5, -10), false},
        {"outer with a negative width includes nothing", QOMakeRect(200, 10, -100, 50),
         QOMakeRect(120, 20, 10, 10), false},
        {"negative width is not included even in itself", QOMakeRect(0, 0, -10, 10),
         QOMakeRect(0, 0, -10, 10), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QOIncludesRect(c.outer, c.inner), c.included) << c.what;
}

TEST(TavinGeometry, BoundingRectIgnoresOnlyTheExactZeroRectangle) {
    const QORect far = QOMakeRect(500, 600, 10, 20);
    EXPECT_EQ(BoundingRect(QOZeroRect, far), far);
    EXPECT_EQ(BoundingRect(far, QOZeroRect), far);
    EXPECT_EQ(BoundingRect(QOZeroRect, QOZeroRect), QOZeroRect);
    // The first rectangle has its origin at zero but a real size, so it counts: the union runs
    // from 0 to 25 and from 0 to 35.
    EXPECT_EQ(BoundingRect(QOMakeRect(0, 0, 10, 10), QOMakeRect(20, 30, 5, 5)), QOMakeRect(0, 0, 25, 35));
    // From -10 to the far edges 510 and 620 gives 520 by 630.
    EXPECT_EQ(BoundingRect(QOMakeRect(-10, -10, 5, 5), far), QOMakeRect(-10, -10, 520, 630));
}

TEST(TavinGeometry, FlipsInBoundsUseOnlyTheBoundsHeight) {
    const QORect bounds = QOMakeRect(0, 0, 50, 100);
    // The flipped y is height minus y minus the rectangle's own height, 100 - 0 - 10 = 90; a point
    // has no height, so 30 becomes 70.
    EXPECT_EQ(FlipRectInBounds(QOMakeRect(0, 0, 10, 10), bounds), QOMakeRect(0, 90, 10, 10));
    EXPECT_EQ(FlipPointInBounds(QOMakePoint(3, 30), bounds), QOMakePoint(3, 70));
    EXPECT_EQ(FlipYCoordInBounds(25, bounds), 75);
    // The origin of the bounds does not enter.
    const QORect moved = QOMakeRect(400, 300, 50, 100);
    EXPECT_EQ(FlipRectInBounds(QOMakeRect(0, 0, 10, 10), moved), QOMakeRect(0, 90, 10, 10));
    EXPECT_EQ(FlipYCoordInBounds(25, moved), 75);
    // Flipping twice gives the rectangle back.
    const QORect r = QOMakeRect(7, 12, 30, 40);
    EXPECT_EQ(FlipRectInBounds(FlipRectInBounds(r, bounds), bounds), r);
}

class TavinGeometryLegacyRect : public ScreensTest {};

TEST_F(TavinGeometryLegacyRect, ConvertsAgainstThePrimaryScreen) {
    // The record measures down from the top of this 900-point screen: a rectangle at y 800 with
    // height 50 has its top at 900 - 850 = 50 and its bottom at 100.
    SetScreens({Plain(QOMakeRect(0, 0, 1440, 900))});
    struct Case {
        QORect rect;
        Rect record; // top, left, bottom, right
    } cases[] = {
        {QOMakeRect(10, 800, 100, 50), {50, 10, 100, 110}},
        {QOMakeRect(0, 0, 1440, 900), {0, 0, 900, 1440}},
        // Fractions are cut off; the bottom is the truncated top plus the truncated height.
        {QOMakeRect(10.9, 799.5, 100.6, 50.7), {49, 10, 99, 111}},
    };
    // In the fractional case the top is 900 - 850.2 = 49.8, cut to 49, and the bottom is 49 + 50 =
    // 99. The right edge is cut only after adding, 10.9 + 100.6 = 111.5 to 111, where adding the
    // cut parts would give 110.
    for (const Case& c : cases) {
        EXPECT_EQ(QDRectFromQORect(c.rect), c.record) << c.rect.origin.x << "," << c.rect.origin.y << " "
                                                      << c.rect.size.width << "x" << c.rect.size.height;
    }
    // A record with whole edges converts back to the rectangle it came from.
    EXPECT_EQ(QORectFromQDRect(Rect{50, 10, 100, 110}), QOMakeRect(10, 800, 100, 50));
    EXPECT_EQ(QDRectFromQORect(QORectFromQDRect(Rect{-20, -30, 40, 70})), (Rect{-20, -30, 40, 70}));
}

TEST_F(TavinGeometryLegacyRect, ValuesBeyondSixteenBitsAreHeldAtTheLimits) {
    SetScreens({Plain(QOMakeRect(0, 0, 1440, 900))});
    // The right edge is -1e9 + 2e9 = 1e9, so it is held at the upper limit although the left edge
    // is held at the lower one; the top is 900 - 1e12.
    const Rect r = QDRectFromQORect(QOMakeRect(-1e9, 0, 2e9, 1e12));
    EXPECT_EQ(r.left, std::numeric_limits<int16_t>::min());
    EXPECT_EQ(r.right, std::numeric_limits<int16_t>::max());
    EXPECT_EQ(r.top, std::numeric_limits<int16_t>::min());
    // The bottom comes from the unclamped top, so it lands back on the screen's bottom edge.
    EXPECT_EQ(r.bottom, 900);
    // NaN compares false with both limits, so it needs an answer of its own, which is 0.
    const Rect n = QDRectFromQORect(QOMakeRect(std::numeric_limits<double>::quiet_NaN(), 0, 10, 10));
    EXPECT_EQ(n.left, 0);
}

} // namespace
