/*
 * Exercises the shared screen list of QOScreen and the values a screen derives from its device
 * description. The tests build screens through one helper, install them with setScreens() and read
 * them back through screens(). That list is static state, so the fixture empties it after every
 * test to keep one test's screens out of the next. The last test reads the list from several
 * threads while the test's own thread keeps replacing it.
 */
#include "Platform/Toolkit/QOScreen.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Returns a reference the caller owns and must release. The visible frame is 25 points shorter
// than the frame, so a height of 900 gives 875.
QOScreen* NewScreen(double height, double scale, uint32_t displayID) {
    return (new QOScreen)
        ->initWithFrame_visibleFrame_backingScaleFactor_displayID(
            QOMakeRect(0, 0, 1000, height), QOMakeRect(0, 0, 1000, height - 25), scale, displayID);
}

class QOScreenTest : public ::testing::Test {
protected:
    void TearDown() override { QOScreen::setScreens(nullptr); }
};

TEST_F(QOScreenTest, NoScreensUntilTheHostSetsThem) {
    QOAutoreleasePool pool;
    // With nothing set the list is an empty array, not null, so callers can count it without a
    // check.
    ASSERT_NE(QOScreen::screens(), nullptr);
    EXPECT_EQ(QOScreen::screens()->count(), 0u);
}

TEST_F(QOScreenTest, ConvenienceInitialiserFillsTheDeviceDescription) {
    QOAutoreleasePool pool;
    QOScreen* screen = NewScreen(900, 2, 77);
    EXPECT_EQ(screen->frame(), QOMakeRect(0, 0, 1000, 900));
    EXPECT_EQ(screen->visibleFrame(), QOMakeRect(0, 0, 1000, 875));
    EXPECT_EQ(screen->backingScaleFactor(), 2.0);
    auto* number = static_cast<QONumber*>(screen->deviceDescription()->objectForKey(QOScreenNumber));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->longLongValue(), 77);
    auto* resolution = static_cast<QOValue*>(screen->deviceDescription()->objectForKey(QODeviceResolution));
    ASSERT_NE(resolution, nullptr);
    // The resolution is 72 per unit of scale: a scale of 2 gives 144 in both directions.
    EXPECT_EQ(resolution->sizeValue(), QOMakeSize(144, 144));
    screen->release();
}

TEST_F(QOScreenTest, ScaleComesFromTheDescriptionsResolution) {
    QOAutoreleasePool pool;
    // The scale is the resolution over 72, so 216 gives 3. The number and the point both carry
    // 144, which would give 2 if they were accepted; the expected 1 shows that the kind of value
    // is checked.
    struct Case {
        const char* what;
        QOObject* resolution;
        double scale;
    } cases[] = {
        {"no entry", nullptr, 1},
        {"216 dpi", QOValue::valueWithSize(QOMakeSize(216, 216)), 3},
        {"a number is not a resolution", QONumber::numberWithInt(144), 1},
        {"a point is not a resolution", QOValue::valueWithPoint(QOMakePoint(144, 144)), 1},
    };
    for (const Case& c : cases) {
        QODictionary* description =
            c.resolution ? QODictionary::dictionaryWithObject_forKey(c.resolution, QODeviceResolution)
                         : QODictionary::dictionary();
        QOScreen* screen =
            (new QOScreen)->initWithFrame_visibleFrame_deviceDescription(QOZeroRect, QOZeroRect, description);
        EXPECT_EQ(screen->backingScaleFactor(), c.scale) << c.what;
        screen->release();
    }
    // A null description still leaves the screen with an empty dictionary to query.
    QOScreen* bare =
        (new QOScreen)->initWithFrame_visibleFrame_deviceDescription(QOZeroRect, QOZeroRect, nullptr);
    ASSERT_NE(bare->deviceDescription(), nullptr);
    EXPECT_EQ(bare->deviceDescription()->count(), 0u);
    bare->release();
}

TEST_F(QOScreenTest, SettingReplacesTheWholeListAndKeepsOnlyScreens) {
    QOAutoreleasePool pool;
    QOScreen* a = NewScreen(900, 1, 1);
    QOScreen* b = NewScreen(1200, 2, 2);
    // The number in the middle is dropped, so b moves from index 2 of the input to index 1 of the
    // list.
    QOScreen::setScreens(QOArray::arrayWithObjects({a, QONumber::numberWithInt(3), b}));
    QOArray* first = QOScreen::screens();
    ASSERT_EQ(first->count(), 2u);
    EXPECT_EQ(first->objectAtIndex(0), a);
    EXPECT_EQ(first->objectAtIndex(1), b);

    // An earlier snapshot stays as it was after a replacement.
    QOScreen::setScreens(QOArray::arrayWithObject(b));
    EXPECT_EQ(first->count(), 2u);
    ASSERT_EQ(QOScreen::screens()->count(), 1u);
    EXPECT_EQ(QOScreen::screens()->objectAtIndex(0), b);

    QOScreen::setScreens(QOArray::array());
    EXPECT_EQ(QOScreen::screens()->count(), 0u);
    a->release();
    b->release();
}

// Readers on other threads always see one whole list while the main thread replaces it.
TEST_F(QOScreenTest, TsanReadersSeeWholeSnapshotsWhileTheMainThreadReplacesThem) {
    // There is no pool around the whole test. Every pass of the reader and writer loops opens its
    // own, which frees autoreleased objects as the loops run.
    QOScreen* one = NewScreen(900, 1, 1);
    QOScreen* two = NewScreen(1200, 2, 2);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                QOAutoreleasePool pool;
                QOArray* screens = QOScreen::screens();
                QOUInteger n = screens->count();
                // Lists are {}, {one} or {one, two}: the primary screen is always `one`.
                if (n > 2 || (n > 0 && screens->objectAtIndex(0) != one)) ++torn;
                // Only `two` has a height of 1200, so this checks the identity of the second
                // screen and also reads through the pointer.
                if (n == 2 && static_cast<QOScreen*>(screens->objectAtIndex(1))->frame().size.height != 1200)
                    ++torn;
            }
        });
    }
    // The passes cycle through two screens, one screen and none, so the length keeps changing
    // under the readers. The last pass, 1999, has remainder 1 and leaves {one} for TearDown to
    // clear.
    for (int i = 0; i < 2000; ++i) {
        QOAutoreleasePool pool;
        switch (i % 3) {
        case 0:
            QOScreen::setScreens(QOArray::arrayWithObjects({one, two}));
            break;
        case 1:
            QOScreen::setScreens(QOArray::arrayWithObject(one));
            break;
        default:
            QOScreen::setScreens(nullptr);
            break;
        }
    }
    // The readers use both screens until they are joined, so the joins must come before the
    // releases and before the final count is read.
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(torn.load(), 0);
    one->release();
    two->release();
}

} // namespace
