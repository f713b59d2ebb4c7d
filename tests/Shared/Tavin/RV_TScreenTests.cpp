/*
 * Checks the screen queries of RV_TScreen against made-up screen lists. A test either leaves the
 * list empty or installs its own through SetScreens or QOScreen::setScreens, then compares the
 * answers with entries of that same list by pointer. The list is shared state that the queries
 * read when called, so it has to be in place before a query or At is used. The tests go from the
 * empty answers through the primary screen and the scale factors to choosing a screen by overlap,
 * distance or display ID.
 */
#include "Shared/Tavin/RV_TScreen.h"

#include "../ScreenTestSupport.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

namespace {

using rovantest::ScreensTest;
using rovantest::TestScreen;

class RV_TScreenTest : public ScreensTest {
protected:
    // Takes the autoreleased arrays and dictionaries a test makes. As a member it outlives the
    // test body and is drained when the fixture is destroyed.
    QOAutoreleasePool fPool;
    // Reads the list afresh on each call, so after a second SetScreens the same index means a new
    // screen. The index must be below the number of installed screens.
    static QOScreen* At(QOUInteger i) {
        return static_cast<QOScreen*>(QOScreen::screens()->objectAtIndex(i));
    }
};

TEST_F(RV_TScreenTest, WithoutScreensEveryQueryHasItsEmptyAnswer) {
    EXPECT_EQ(RV_TScreen::primaryScreen(), nullptr);
    EXPECT_EQ(RV_TScreen::primaryScreenFrame(), QOZeroRect);
    EXPECT_EQ(RV_TScreen::primaryScreenVisibleFrame(), QOZeroRect);
    EXPECT_EQ(RV_TScreen::primaryScreenDisplayID(), 0u);
    // A null screen stands for the primary one; with no primary screen either, the factor falls
    // back to 1.
    EXPECT_EQ(RV_TScreen::gxScaleFactorForScreen(nullptr), 1.0);
    EXPECT_EQ(RV_TScreen::primaryScreenGXScaleFactor(), 1.0);
    EXPECT_TRUE(RV_TScreen::availableScaleFactors().empty());
    EXPECT_EQ(RV_TScreen::greatestAreaScreenForRect(QOZeroRect), nullptr);
    EXPECT_EQ(RV_TScreen::greatestAreaScreenForRect(QOMakeRect(0, 0, 10, 10)), nullptr);
    EXPECT_EQ(RV_TScreen::closestScreenForOffScreenRect(QOMakeRect(0, 0, 10, 10)), nullptr);
    EXPECT_EQ(RV_TScreen::availableWindowPositioningBoundsForPoint(QOMakePoint(1, 1)), QOZeroRect);
    EXPECT_EQ(RV_TScreen::screenWithDisplayID(1), nullptr);
    EXPECT_EQ(DisplayID(nullptr), 0u);
}

TEST_F(RV_TScreenTest, PrimaryScreenIsTheFirstOfTheList) {
    SetScreens({TestScreen{QOMakeRect(0, 0, 1440, 900), QOMakeRect(0, 0, 1440, 875), 2, 41},
                Plain(QOMakeRect(1440, 0, 1920, 1080), 1, 42)});
    EXPECT_EQ(RV_TScreen::primaryScreen(), At(0));
    EXPECT_EQ(RV_TScreen::primaryScreenFrame(), QOMakeRect(0, 0, 1440, 900));
    EXPECT_EQ(RV_TScreen::primaryScreenVisibleFrame(), QOMakeRect(0, 0, 1440, 875));
    EXPECT_EQ(RV_TScreen::primaryScreenDisplayID(), 41u);
    // Null resolves to the primary screen, whose factor is 2 here, so this answer differs from the
    // 1.0 given when no screen exists.
    EXPECT_EQ(RV_TScreen::gxScaleFactorForScreen(nullptr), 2.0);
    EXPECT_EQ(RV_TScreen::gxScaleFactorForScreen(At(1)), 1.0);
    EXPECT_EQ(RV_TScreen::primaryScreenGXScaleFactor(), 2.0);
}

TEST_F(RV_TScreenTest, ScaleFactorsAreAscendingWithoutDuplicates) {
    // The factors come in as 2, 1, 2 and must leave as 1, 2.
    SetScreens({Plain(QOMakeRect(0, 0, 100, 100), 2), Plain(QOMakeRect(100, 0, 100, 100), 1),
                Plain(QOMakeRect(200, 0, 100, 100), 2)});
    EXPECT_EQ(RV_TScreen::availableScaleFactors(), (std::set<double>{1.0, 2.0}));
}

TEST_F(RV_TScreenTest, ScaleFactorWithoutAResolutionEntryIsOne) {
    // The device description holds just the screen number, so the factor has no resolution to be
    // derived from, while the display ID can still be read.
    QOScreen* bare =
        (new QOScreen)
            ->initWithFrame_visibleFrame_deviceDescription(
                QOMakeRect(0, 0, 10, 10), QOMakeRect(0, 0, 10, 10),
                QODictionary::dictionaryWithObject_forKey(QONumber::numberWithInt(9), QOScreenNumber));
    QOScreen::setScreens(QOArray::arrayWithObject(bare));
    EXPECT_EQ(RV_TScreen::gxScaleFactorForScreen(nullptr), 1.0);
    EXPECT_EQ(DisplayID(bare), 9u);
    // Balances the new above, as no smart reference holds this screen.
    bare->release();
}

TEST_F(RV_TScreenTest, GreatestOverlapOfTheVisibleFrames) {
    // Two 100-point squares side by side; the first loses its top 25 points to the menu bar.
    SetScreens({TestScreen{QOMakeRect(0, 0, 100, 100), QOMakeRect(0, 0, 100, 75), 1, 1},
                Plain(QOMakeRect(100, 0, 100, 100), 2, 2)});
    struct Case {
        const char* what;
        QORect rect;
        int screen; // -1: none
    } cases[] = {
        {"100 and 300 square points", QOMakeRect(90, 0, 40, 10), 1},
        {"200 and 200: the earlier screen", QOMakeRect(80, 0, 40, 10), 0},
        {"inside the first", QOMakeRect(10, 10, 5, 5), 0},
        {"only under the first's menu bar", QOMakeRect(10, 80, 5, 5), -1},
        {"touching an edge is no overlap", QOMakeRect(200, 0, 10, 10), -1},
        {"off every screen", QOMakeRect(500, 500, 10, 10), -1},
        {"the zero rectangle", QOZeroRect, 0},
    };
    for (const Case& c : cases) {
        // A case with screen -1 expects null, and from that the zero rectangle as its positioning
        // bounds.
        QOScreen* expected = c.screen < 0 ? nullptr : At(c.screen);
        EXPECT_EQ(RV_TScreen::greatestAreaScreenForRect(c.rect), expected) << c.what;
        QORect bounds = expected ? expected->visibleFrame() : QOZeroRect;
        EXPECT_EQ(RV_TScreen::availableWindowPositioningBoundsForRect(c.rect), bounds) << c.what;
    }
    // The point (150, 50) lies in the second screen. The point (50, 90) below is inside the first
    // screen's frame but above its visible top of 75, so it gets no bounds.
    EXPECT_EQ(RV_TScreen::greatestAreaScreenForPoint(QOMakePoint(150, 50)), At(1));
    EXPECT_EQ(RV_TScreen::availableWindowPositioningBoundsForPoint(QOMakePoint(50, 90)), QOZeroRect);
    EXPECT_EQ(RV_TScreen::gxScaleFactorForGreatestAreaScreenRect(QOMakeRect(150, 50, 10, 10)), 2.0);
    // No screen: the primary screen's factor.
    EXPECT_EQ(RV_TScreen::gxScaleFactorForGreatestAreaScreenRect(QOMakeRect(500, 500, 10, 10)), 1.0);
}

TEST_F(RV_TScreenTest, ClosestScreenByTheSmallestNonNegativeDifference) {
    SetScreens({Plain(QOMakeRect(0, 0, 100, 100)), Plain(QOMakeRect(1000, 40, 100, 100))});
    // To the left of both: the first screen's smallest difference is 60 (top of the rectangle
    // over the screen's bottom), the second's 20.
    EXPECT_EQ(RV_TScreen::closestScreenForOffScreenRect(QOMakeRect(-500, 50, 10, 10)), At(1));
    // A point goes by the same rule as a rectangle and picks the same screen.
    EXPECT_EQ(RV_TScreen::closestScreenForOffScreenPoint(QOMakePoint(-500, 50)), At(1));
    // Every difference negative for both: the primary screen stays.
    EXPECT_EQ(RV_TScreen::closestScreenForOffScreenRect(QOMakeRect(-500, -500, 10, 10)), At(0));
    EXPECT_EQ(RV_TScreen::closestScreenForOffScreenRect(QOZeroRect), At(0));

    // Equal distances keep the earlier candidate.
    SetScreens({Plain(QOMakeRect(0, 0, 100, 100)), Plain(QOMakeRect(1000, 0, 100, 100))});
    // With both screens at bottom 0 the smallest difference is 50 + 10 - 0 = 60 for each.
    EXPECT_EQ(RV_TScreen::closestScreenForOffScreenRect(QOMakeRect(-500, 50, 10, 10)), At(0));
}

TEST_F(RV_TScreenTest, ScreenWithDisplayID) {
    SetScreens({Plain(QOMakeRect(0, 0, 100, 100), 1, 0), Plain(QOMakeRect(100, 0, 100, 100), 1, 5),
                Plain(QOMakeRect(200, 0, 100, 100), 1, 5)});
    EXPECT_EQ(RV_TScreen::screenWithDisplayID(0), nullptr); // even though the first reports 0
    // Two screens report 5, and the earlier one in the list is the answer.
    EXPECT_EQ(RV_TScreen::screenWithDisplayID(5), At(1));
    EXPECT_EQ(RV_TScreen::screenWithDisplayID(6), nullptr);
}

} // namespace
