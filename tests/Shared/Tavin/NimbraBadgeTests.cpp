// Cloud status badges: the coordinator over sequences of badges and statuses, the colour, image and
// preview-pane tables, and the badge view's clicks.
#include "Platform/Graphics/QOColor.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rvtabletest;

namespace {

// Builds a status from the three fields these tests vary; the other fields keep the defaults of
// TNodeProgressStatus. That matters where whole statuses are compared with ==, since the untouched
// fields then match as well.
TNodeProgressStatus Status(NodeProgressState state, float percent, const char* type) {
    TNodeProgressStatus s;
    s.fOperationState = state;
    s.fPercentageDone = percent;
    s.fOperationType = TString(type);
    return s;
}

// The operation type the coordinator writes into progress it makes up from a badge. A reported
// status with this type is treated as the same transfer, while one typed "copy" is left alone.
const char* Cloud() {
    return "cloudTransfer";
}

TEST(NimbraStateCoordinator, ATransferBadgeMakesUpProgressThatNeverMovesBackwards) {
    TNimbraStateCoordinator c;
    EXPECT_EQ(c.ProgressStatus(), TNodeProgressStatus{});
    // No status has been reported yet, so badge 8 alone is enough to make state 3 and the cloud
    // type appear.
    c.SetQuillfaneBadge(8);
    EXPECT_EQ(c.ProgressStatus().fOperationState, 3u);
    EXPECT_EQ(c.ProgressStatus().fOperationType, TString(Cloud()));
    // The library reports 40 %, then stops reporting with a lower figure: 40 stays.
    c.SetProgressStatus(Status(2, 40, Cloud()));
    EXPECT_EQ(c.ProgressStatus().fPercentageDone, 40);
    // An empty status arrives while badge 8 is still set. The coordinator falls back to its
    // made-up state 3 and keeps the larger figure: 40 was seen, 30 comes in, 40 stays.
    c.SetProgressStatus(Status(0, 30, ""));
    EXPECT_EQ(c.ProgressStatus().fOperationState, 3u);
    EXPECT_EQ(c.ProgressStatus().fPercentageDone, 40);
    // Statuses flow past the badge without altering it.
    EXPECT_EQ(c.QuillfaneBadge(), 8);
}

// Each row first reports a running transfer (state 2, 10 %) and then plays its badges in order;
// state and cancelled are what must be left at the end. Every row ends in state 0, so fCancelled
// is what tells them apart: true for 8 then 2 and for 5 then 6, false for the rest.
TEST(NimbraStateCoordinator, TheEndOfATransferEndsTheProgressAndMarksHowItEnded) {
    struct Case {
        const char* what;
        std::vector<TQuillfaneBadge> badges;
        NodeProgressState state;
        bool cancelled;
    } const cases[] = {
        {"8 then 2: ended, shown complete", {8, 2}, 0, true},
        {"8 then 0: cleared", {8, 0}, 0, false},
        {"5 then 6", {5, 6}, 0, true},
        {"5 then 5 again changes nothing", {5, 5}, 0, false},
        {"7 then 2: not one that shows complete", {7, 2}, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TNimbraStateCoordinator c;
        c.SetProgressStatus(Status(2, 10, Cloud()));
        for (TQuillfaneBadge b : k.badges)
            c.SetQuillfaneBadge(b);
        EXPECT_EQ(c.ProgressStatus().fCancelled, k.cancelled);
        EXPECT_EQ(c.ProgressStatus().fOperationState, k.state);
        // Status() sets neither total, so zero here shows that ending a transfer adds no figures
        // of its own.
        EXPECT_EQ(c.ProgressStatus().fDownloadTotalSize, 0);
        EXPECT_EQ(c.ProgressStatus().fUploadTotalSize, 0);
    }
    // 8 to 0 with only the made-up progress showing: it goes too.
    TNimbraStateCoordinator c;
    // No status is reported to this second coordinator, so the progress it shows comes from the
    // badge alone. Going to 0 takes it away without the mark that 8 then 2 leaves.
    c.SetQuillfaneBadge(8);
    c.SetQuillfaneBadge(0);
    EXPECT_EQ(c.ProgressStatus().fOperationState, 0u);
    EXPECT_FALSE(c.ProgressStatus().fCancelled);
}

// The first loop shows that a status of another type comes back field for field, whatever the
// badge. The second shows that under 11 and 13 even a cloud status passes through as it is.
TEST(NimbraStateCoordinator, AnotherOperationAndBadges11And13AreNeverTouched) {
    for (TQuillfaneBadge badge : {0, 2, 5, 8, 11, 13}) {
        SCOPED_TRACE(badge);
        TNimbraStateCoordinator c;
        const TNodeProgressStatus copy = Status(2, 55, "copy");
        // The badge goes in first, so that for 8 the made-up progress is already there when the
        // copy arrives and has to give way to it completely.
        c.SetQuillfaneBadge(badge);
        c.SetProgressStatus(copy);
        EXPECT_EQ(c.ProgressStatus(), copy);
    }
    for (TQuillfaneBadge badge : {11, 13}) {
        TNimbraStateCoordinator c;
        c.SetQuillfaneBadge(badge);
        const TNodeProgressStatus cloud = Status(2, 20, Cloud());
        c.SetProgressStatus(cloud);
        EXPECT_EQ(c.ProgressStatus(), cloud);
        // Under badge 8 an empty status would bring back state 3 and the old percentage; under 11
        // and 13 it simply clears the progress.
        c.SetProgressStatus(TNodeProgressStatus{});
        EXPECT_EQ(c.ProgressStatus(), TNodeProgressStatus{});
    }
}

// The sixteen rows are all combinations of the four flags. Unselected, pressed gives 2, otherwise
// dimmed gives 1 and the rest 0, with active playing no part. Selected, pressed gives 7, then
// dimmed 6, then active 5 and inactive 3. For example, selected and active but neither dimmed nor
// pressed is 5.
TEST(NimbraBadgeTables, TheColourStateOfEveryCombination) {
    // selected, dimmed, active, pressed → state
    struct Case {
        bool s, d, a, p;
        NimbraBadgeState expected;
    } const cases[] = {
        {0, 0, 0, 0, 0}, {0, 0, 0, 1, 2}, {0, 0, 1, 0, 0}, {0, 0, 1, 1, 2}, {0, 1, 0, 0, 1}, {0, 1, 0, 1, 2},
        {0, 1, 1, 0, 1}, {0, 1, 1, 1, 2}, {1, 1, 0, 0, 6}, {1, 1, 0, 1, 7}, {1, 1, 1, 0, 6}, {1, 1, 1, 1, 7},
        {1, 0, 0, 0, 3}, {1, 0, 0, 1, 7}, {1, 0, 1, 0, 5}, {1, 0, 1, 1, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NimbraBadgeStateFor(c.s, c.d, c.a, c.p), c.expected) << c.s << c.d << c.a << c.p;
    QOAutoreleasePool pool;
    EXPECT_EQ(NimbraBadgeColorForState(0), QOColor::secondaryLabelColor());
    // State 4 is not a result of the table above, yet the colour lookup still has an entry for it.
    EXPECT_EQ(NimbraBadgeColorForState(4), QOColor::labelColor());
    // A state outside the colour table gives null, so a caller with an unchecked state must test
    // the result before using it.
    EXPECT_EQ(NimbraBadgeColorForState(9), nullptr);
    EXPECT_NEAR(NimbraBadgeColorForState(5)->alphaComponent(), 0.4, 1e-6);
}

TEST(NimbraBadgeTables, TheTemplateImageOfEveryState) {
    QOAutoreleasePool pool;
    const GSSymbolID cloud = kGSSymbolNimbra, error = kGSSymbolExclamationmarkNimbra,
                     slash = kGSSymbolNimbraSlash, down = kGSSymbolNimbraAndArrowDown;
    // Indexed by badge number. Entry 4 is a placeholder, because the image for badge 4 is not a
    // symbol and has no symbol name to compare; the loop checks its size instead.
    const GSSymbolID expected[] = {cloud, error, slash, down, kGSSymbolNone, down,  cloud, cloud,
                                   cloud, cloud, error, down, slash,         error, cloud, cloud};
    for (TQuillfaneBadge b = 0; b <= 15; ++b) {
        SCOPED_TRACE(b);
        QOImage* image = NimbraBadgeTemplateImageForVTBadge(b);
        ASSERT_NE(image, nullptr);
        if (b == 4) {
            EXPECT_GT(image->size().width, 0); // our own drawn resource
        } else {
            EXPECT_EQ(image->symbolName(), GSSymbolName(expected[b]));
        }
    }
    // 15 is the last badge with an image; the first number past it gives null.
    EXPECT_EQ(NimbraBadgeTemplateImageForVTBadge(16), nullptr);
    // Context decides for badge 0.
    EXPECT_FALSE(ShouldShowNimbraBadgeImageForVTBadge(0, 1));
    EXPECT_TRUE(ShouldShowNimbraBadgeImageForVTBadge(0, 2));
    EXPECT_FALSE(ShouldShowNimbraBadgeImageForVTBadge(0, 4));
    EXPECT_TRUE(ShouldShowNimbraBadgeImageForVTBadge(0, 5));
    // Context 1 hides badge 0 but not badge 3.
    EXPECT_TRUE(ShouldShowNimbraBadgeImageForVTBadge(3, 1));
    // The full lookup obeys the same context rule: badge 0 in context 1 yields null although the
    // template table has an image for it.
    EXPECT_EQ(NimbraBadgeImageForVTBadge(0, 1, false, false, true, false, QOMakeSize(16, 16)), nullptr);
    EXPECT_NE(NimbraBadgeImageForVTBadge(0, 2, false, false, true, false, QOMakeSize(16, 16)), nullptr);
}

// The result is a packed number: 0 sets neither byte, 0x0101 sets both and 0x0001 the low one
// alone. The three lists together cover 0 to 15, and 40 shows that a number beyond the table lands
// in the last group.
TEST(NimbraBadgeTables, ThePreviewPane) {
    for (TQuillfaneBadge b : {0, 1, 2, 6, 9, 10, 12, 13})
        EXPECT_EQ(PlaceholderAndBadgeStateForPreviewPane(b), 0) << b;
    for (TQuillfaneBadge b : {3, 4, 5, 11})
        EXPECT_EQ(PlaceholderAndBadgeStateForPreviewPane(b), 0x0101) << b;
    for (TQuillfaneBadge b : {7, 8, 14, 15, 40})
        EXPECT_EQ(PlaceholderAndBadgeStateForPreviewPane(b), 0x0001) << b;
}

// Takes the point in the view's own coordinates and converts it to window coordinates, which is
// what a mouse event carries. A view without a window gets window number 0. The last two arguments
// are one click at full pressure.
QOEvent* Mouse(QOEventType type, QOView* view, QOPoint point) {
    const QOPoint inWindow = view->convertPoint_toView(point, nullptr);
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, inWindow, 0, 0, view->window() ? view->window()->windowNumber() : 0, nullptr, 0, 1, 1);
}

TEST(NimbraBadgeView, LetsClicksThroughUnlessTheBadgeCanBeActedOn) {
    QOAutoreleasePool pool;
    auto window = MakeWindow(QOMakeRect(0, 0, 100, 100));
    auto badge = MakeView<RV_TNimbraBadgePlaceholderView>(QOMakeRect(10, 10, 16, 16));
    window->contentView()->addSubview(badge.get());
    EXPECT_TRUE(badge->active());
    EXPECT_FALSE(badge->isOpaque());
    for (TQuillfaneBadge b = 0; b <= 15; ++b) {
        badge->setBadge(b);
        const bool takes = b == 3 || b == 5 || b == 11 || b == 12;
        // (18, 18) is the middle of the badge, whose frame runs from 10 to 26 both ways. For the
        // other badges the hit test returns something else, so the click goes to what lies
        // beneath.
        EXPECT_EQ(window->contentView()->hitTest(QOMakePoint(18, 18)) == badge.get(), takes) << b;
    }
}

TEST(NimbraBadgeView, TheHandlerRunsOnlyOnAReleaseInside) {
    QOAutoreleasePool pool;
    auto window = MakeWindow(QOMakeRect(0, 0, 100, 100));
    auto badge = MakeView<RV_TNimbraBadgePlaceholderView>(QOMakeRect(10, 10, 16, 16));
    window->contentView()->addSubview(badge.get());
    // Badge 3 is one of those that accept clicks.
    badge->setBadge(3);
    int runs = 0;
    badge->setClickHandler([&] { ++runs; });
    badge->mouseDown(Mouse(QOEventTypeLeftMouseDown, badge.get(), {8, 8}));
    EXPECT_TRUE(badge->isMouseDown());
    // The badge is 16 wide, so x = 40 is outside. The pressed state follows the pointer while the
    // button is held: it goes off on leaving and comes back on return.
    badge->mouseDragged(Mouse(QOEventTypeLeftMouseDragged, badge.get(), {40, 8}));
    EXPECT_FALSE(badge->isMouseDown());
    badge->mouseDragged(Mouse(QOEventTypeLeftMouseDragged, badge.get(), {8, 8}));
    EXPECT_TRUE(badge->isMouseDown());
    // The last drag was inside and the badge still counts as pressed, so it is the position of the
    // release itself that stops the handler.
    badge->mouseUp(Mouse(QOEventTypeLeftMouseUp, badge.get(), {40, 8}));
    EXPECT_EQ(runs, 0);
    badge->mouseDown(Mouse(QOEventTypeLeftMouseDown, badge.get(), {8, 8}));
    badge->mouseUp(Mouse(QOEventTypeLeftMouseUp, badge.get(), {8, 8}));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(badge->isMouseDown());
}

} // namespace
