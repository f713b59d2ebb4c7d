/*
 * Checks that FlipVertical mirrors heights, points and rectangles against the primary screen's
 * height, read anew from the current screen list on each call.
 */
#include "Shared/DisplayUtils.h"

#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace {

using rovantest::ScreensTest;

class DisplayUtilsTest : public ScreensTest {};

TEST_F(DisplayUtilsTest, MirrorsAgainstThePrimaryScreensHeight) {
    // The second screen is taller: only the primary one counts.
    SetScreens({Plain(QOMakeRect(0, 0, 1440, 900)), Plain(QOMakeRect(1440, 0, 1920, 1200))});
    const QORect r = QOMakeRect(10, 100, 50, 20);
    // A rectangle is mirrored by its far edge, so its own height counts too: 900 - 100 - 20 = 780.
    EXPECT_EQ(DisplayUtils::FlipVertical(r), QOMakeRect(10, 780, 50, 20));
    EXPECT_EQ(DisplayUtils::FlipVertical(DisplayUtils::FlipVertical(r)), r);
    EXPECT_EQ(DisplayUtils::FlipVertical(QOMakePoint(5, 0)), QOMakePoint(5, 900));
    EXPECT_EQ(DisplayUtils::FlipVertical(QOMakePoint(5, 900)), QOMakePoint(5, 0));
    EXPECT_EQ(DisplayUtils::FlipVertical(300.0), 600.0);
}

TEST_F(DisplayUtilsTest, WithoutAScreenTheHeightIsZero) {
    // With height 0 the same sum gives 0 - 100 - 20 = -120; a missing screen is no failure.
    EXPECT_EQ(DisplayUtils::FlipVertical(QOMakeRect(10, 100, 50, 20)), QOMakeRect(10, -120, 50, 20));
    EXPECT_EQ(DisplayUtils::FlipVertical(QOMakePoint(5, 7)), QOMakePoint(5, -7));
    EXPECT_EQ(DisplayUtils::FlipVertical(3.0), -3.0);
}

TEST_F(DisplayUtilsTest, FollowsAChangeOfTheScreenList) {
    SetScreens({Plain(QOMakeRect(0, 0, 800, 600))});
    EXPECT_EQ(DisplayUtils::FlipVertical(100.0), 500.0);
    // The same input gives a new result, so a height kept from the first call would fail here.
    SetScreens({Plain(QOMakeRect(0, 0, 800, 1000))});
    EXPECT_EQ(DisplayUtils::FlipVertical(100.0), 900.0);
}

} // namespace
