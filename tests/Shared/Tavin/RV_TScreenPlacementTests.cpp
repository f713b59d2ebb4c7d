#include "Shared/Tavin/RV_TScreen.h"

#include "../ScreenTestSupport.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

namespace {

using rovantest::ScreensTest;
using rovantest::TestScreen;

class TavinGeometryScreenPlacement : public ScreensTest {
protected:
    QOAutoreleasePool fPool;
};

TEST_F(TavinGeometryScreenPlacement, BackupWindowSizeComesFromTheMainDisplay) {
    EXPECT_EQ(RV_TScreen::minimumBackupDistanceFromMonitorEdge(), 240.0);
    // The primary screen's whole frame counts (not its visible frame), and only the primary one.
    SetScreens({TestScreen{QOMakeRect(0, 0, 1440, 900), QOMakeRect(0, 0, 1440, 875), 2, 1},
                Plain(QOMakeRect(1440, 0, 2560, 1440))});
    EXPECT_EQ(RV_TScreen::backupWindowMaximumSize(), QOMakeSize(960, 555));
}

TEST_F(TavinGeometryScreenPlacement, BackupWindowSizeWithoutAScreen) {
    EXPECT_EQ(RV_TScreen::backupWindowMaximumSize(), QOMakeSize(-480, -345));
}

TEST_F(TavinGeometryScreenPlacement, WindowsOffThePrimaryDisplayAreBroughtOntoIt) {
    SetScreens({TestScreen{QOMakeRect(0, 0, 1440, 900), QOMakeRect(0, 40, 1440, 835), 1, 1},
                Plain(QOMakeRect(1440, 0, 1920, 1080))});
    struct Case {
        const char* what;
        QOPoint origin;
        bool moves;
    } cases[] = {
        {"on the primary screen", {100, 100}, false},
        {"on the second screen", {1600, 200}, true},
        {"off every screen", {-5000, -5000}, true},
        // Only the origin counts: a window reaching into the second screen stays.
        {"origin on the primary screen near its edge", {1400, 100}, false},
    };
    for (const Case& c : cases) {
        TAutoRef<QOWindow*> window((new QOWindow)
                                       ->initWithContentRect_styleMask_backing_defer(
                                           QOMakeRect(c.origin.x, c.origin.y, 300, 200),
                                           QOWindowStyleMaskBorderless, QOBackingStoreBuffered, true));
        const QORect before = window->frame();
        EXPECT_EQ(RV_TScreen::forceWindowOntoPrimaryDisplay_offsetFromBottom(window, 25), c.moves) << c.what;
        if (c.moves) {
            EXPECT_EQ(window->frame(), QOMakeRect(0, 65, before.size.width, before.size.height)) << c.what;
        } else {
            EXPECT_EQ(window->frame(), before) << c.what;
        }
    }
    EXPECT_FALSE(RV_TScreen::forceWindowOntoPrimaryDisplay_offsetFromBottom(nullptr, 0));
}

TEST_F(TavinGeometryScreenPlacement, WithoutScreensNoWindowMoves) {
    TAutoRef<QOWindow*> window(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(
                QOMakeRect(3000, 3000, 300, 200), QOWindowStyleMaskBorderless, QOBackingStoreBuffered, true));
    EXPECT_FALSE(RV_TScreen::forceWindowOntoPrimaryDisplay_offsetFromBottom(window, 25));
    EXPECT_EQ(window->frame().origin, QOMakePoint(3000, 3000));
}

} // namespace
