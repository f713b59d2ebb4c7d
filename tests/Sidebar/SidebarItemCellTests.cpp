// The sidebar's item cell and action button on the offscreen backend and the fake clock: the
// template cell's geometry read once, the rough button rectangle, the progress pie removed once
// (at once when it is full, else at its completion or after 1.5 animation durations), the name's
// frame beside the button left to right and right to left at scale 1 and 2, the width that shows
// the name whole, the disabled look, and a drag picture drawn without the button.

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TRef.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The outline view is what cells are made for; it is never filled with rows. Tests that need
// layout or a screen scale put the cell in a window of their own.
class SidebarItemCell : public toolkittest::ToolkitFakeClockFixture {
protected:
    void SetUp() override {
        ToolkitFakeClockFixture::SetUp();
        outline =
            AdoptQORef(static_cast<QOOutlineView*>((new QOOutlineView)->initWithFrame({{0, 0}, {220, 300}})));
    }
    void TearDown() override {
        // Lets removals and animations still pending run out on the fake clock while the toolkit
        // is up, so that none fires into the next test.
        rovantest::SpinMainRunLoopFor(5);
        // The direction is set for the whole application, so a right-to-left case would otherwise
        // carry over to later tests.
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        ToolkitFakeClockFixture::TearDown();
    }
    // A cell with an eject button shown, `width` points wide, in a window of its own.
    RV_TSidebarItemCell* cellWithButton(double width = 220) {
        RV_TSidebarItemCell* cell = RV_TSidebarItemCell::makeSidebarItemCellForView(outline);
        cell->setFrameSize({width, cell->frame().size.height});
        // The order matters: the cell gets its node, action kind and icon getter, then the button
        // is added, and only then does setAction act on a button that exists. Kind 1 shows the
        // button and kind 0 hides it.
        cell->finishMakingWithNode_actionKind_iconGetter(TRENode::kNilNode, 1, {});
        cell->finishAddingActionButtonIfNeeded({});
        cell->setAction(1);
        return cell;
    }
    // Declared before the outline, so it is destroyed after it: members go in reverse order.
    QOAutoreleasePool pool;
    TQORef<QOOutlineView> outline;
};

TEST_F(SidebarItemCell, TheTemplateGeometryIsReadOnceAndCellsAreMadeAtIt) {
    const TSidebarItemCellNibAttributes first = GetItemCellCachedNibAttributes(outline);
    EXPECT_GT(first.bounds.size.width, 0);
    EXPECT_GT(first.textFieldFrame.size.width, 0);
    EXPECT_GT(first.imageViewFrame.size.width, 0);
    EXPECT_EQ(first.buttonFrame.size.width, 18);
    // Later calls, with or without a view, answer the same rectangles.
    for (QOOutlineView* view : {static_cast<QOOutlineView*>(nullptr), outline.get()}) {
        // Null works here because the call with the outline above has already read the template.
        const TSidebarItemCellNibAttributes again = GetItemCellCachedNibAttributes(view);
        EXPECT_TRUE(QOEqualRects(again.bounds, first.bounds));
        EXPECT_TRUE(QOEqualRects(again.textFieldFrame, first.textFieldFrame));
        EXPECT_TRUE(QOEqualRects(again.buttonFrame, first.buttonFrame));
    }
    RV_TSidebarItemCell* cell = RV_TSidebarItemCell::makeSidebarItemCellForView(outline);
    EXPECT_TRUE(QOEqualRects(cell->frame(), first.bounds));
    EXPECT_TRUE(QOEqualRects(cell->imageView()->frame(), first.imageViewFrame));
    // This cell was not given a node or an action, so it answers as a zone and has no button yet.
    EXPECT_TRUE(cell->isZone());
    EXPECT_FALSE(RV_TSidebarItemCell::nodeForItem(nullptr));
    EXPECT_FALSE(cell->hasActionButton());
    EXPECT_EQ(cell->button(), nullptr);

    struct Case {
        QORect in, out;
    };
    // The rectangle is a square as high as the cell at its right edge. For the second case, x is
    // 10 + 30 - 18 = 22 and the width is 18. A cell no wider than it is high is returned
    // unchanged, as the square would reach out past its left edge.
    const Case cases[] = {
        {{{0, 0}, {100, 20}}, {{80, 0}, {20, 20}}},
        {{{10, 5}, {30, 18}}, {{22, 5}, {18, 18}}},
        {{{0, 0}, {20, 20}}, {{0, 0}, {20, 20}}}, // square: itself
        {{{0, 0}, {10, 30}}, {{0, 0}, {10, 30}}}, // taller than wide: itself
    };
    for (const Case& c : cases)
        EXPECT_TRUE(QOEqualRects(RV_TSidebarItemCell::roughActionButtonRectForCell(c.in), c.out))
            << c.in.origin.x << "," << c.in.size.width;
}

TEST_F(SidebarItemCell, TheIconsSizeFollowsTheRowSizeStyle) {
    RV_TSidebarItemCell* cell = RV_TSidebarItemCell::makeSidebarItemCellForView(outline);
    // Gathers the size passed with each request for an icon. The getter returns no image, so only
    // the request is tested.
    std::vector<double> asked;
    cell->finishMakingWithNode_actionKind_iconGetter(
        TRENode::kNilNode, 0, [&](bool, bool, bool, bool, QOTableViewRowSizeStyle, double size) -> QOImage* {
            asked.push_back(size);
            return nullptr;
        });
    const std::pair<QOTableViewRowSizeStyle, double> cases[] = {{QOTableViewRowSizeStyleLarge, 24},
                                                                {QOTableViewRowSizeStyleMedium, 18},
                                                                {QOTableViewRowSizeStyleSmall, 16},
                                                                {QOTableViewRowSizeStyleCustom, 16}};
    // The custom style has no size of its own here and gets 16, like the small one. Only the last
    // request is compared, so a style change may ask more than once.
    for (auto [style, size] : cases) {
        cell->setRowSizeStyle(style);
        EXPECT_EQ(cell->imageSize(), size);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), size);
    }
}

TEST_F(SidebarItemCell, AFullPieGoesAtOnceAndItsCompletionRunsOnce) {
    RV_TSidebarItemCell* cell = cellWithButton();
    cell->addProgressViewIfNeeded();
    // The reference keeps the pie alive after the button drops it, so it can still be asked
    // whether its animation completed.
    TQORef<RV_TInlineProgressView> pie(cell->button()->progressView());
    ASSERT_TRUE(pie);
    pie->setProgress(1.0);
    rovantest::SpinMainRunLoopFor(1);
    ASSERT_TRUE(pie->isProgressAnimationCompleted());
    // The pie's own completion removed it and cleared the action, which hides the button.
    EXPECT_EQ(cell->button()->progressView(), nullptr);
    EXPECT_EQ(cell->actionKind(), 0);
    EXPECT_TRUE(cell->button()->isHidden());
    int completions = 0;
    // A full pie whose removal is scheduled goes at once.
    cell->setAction(4);
    // The first pie came through the cell, whose completion removed it. This one is added on the
    // button itself, so that the removal of a pie already full can be scheduled by the test.
    cell->button()->addProgressViewIfNeeded();
    TQORef<RV_TInlineProgressView> second(cell->button()->progressView());
    second->setProgress(1.0);
    rovantest::SpinMainRunLoopFor(1);
    ASSERT_TRUE(second->isProgressAnimationCompleted());
    cell->scheduleRemoveProgressViewIfNeeded([&] { ++completions; });
    // No run loop turn lies between the call and this check, so the completion has to run inside
    // the call.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(cell->button()->progressView(), nullptr);
    EXPECT_EQ(second->superview(), nullptr);
    // Gives a late timer or a second completion time to run; the count must stay at one.
    rovantest::SpinMainRunLoopFor(2);
    EXPECT_EQ(completions, 1);
}

TEST_F(SidebarItemCell, APieThatNeverCompletesGoesAfterOneAndAHalfAnimationDurations) {
    RV_TSidebarItemCell* cell = cellWithButton();
    cell->button()->addProgressViewIfNeeded();
    TQORef<RV_TInlineProgressView> pie(cell->button()->progressView());
    ASSERT_TRUE(pie);
    pie->setProgress(0.3);
    ASSERT_FALSE(pie->isProgressAnimationCompleted());
    // Taken from the pie itself, so the test follows a change of the animation's length.
    const double fallback = 1.5 * pie->animationDuration();
    int completions = 0;
    cell->scheduleRemoveProgressViewIfNeeded([&] { ++completions; });
    // The two spins close in on the moment: 0.05 before it the pie is still there, and after 0.1
    // more, 0.05 past it, the pie is gone and the completion has run once.
    rovantest::SpinMainRunLoopFor(fallback - 0.05);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(cell->button()->progressView(), pie.get());
    rovantest::SpinMainRunLoopFor(0.1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(cell->button()->progressView(), nullptr);
    // The pie's completion, should it come later, runs nothing again.
    pie->setProgress(1.0);
    rovantest::SpinMainRunLoopFor(2);
    EXPECT_EQ(completions, 1);
}

TEST_F(SidebarItemCell, TheNameLeavesRoomForTheButtonOnEitherSideAndOnePointMoreAtScale2) {
    struct Case {
        const char* name;
        double scale;
        bool rtl;
    };
    const Case cases[] = {{"1x, left to right", 1, false},
                          {"2x, left to right", 2, false},
                          {"1x, right to left", 1, true},
                          {"2x, right to left", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window is made, so that the window takes its scale from this screen; the
        // ASSERT below confirms it.
        QOScreen::setScreens(
            QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {800, 600}}, c.scale, 1)));
        QOSetApplicationUserInterfaceLayoutDirection(c.rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                           : QOUserInterfaceLayoutDirectionLeftToRight);
        auto window = toolkittest::MakeWindow({{100, 100}, {300, 100}});
        RV_TSidebarItemCell* cell = cellWithButton();
        window->contentView()->addSubview(cell);
        window->orderFront(nullptr);
        ASSERT_EQ(window->backingScaleFactor(), c.scale);
        const TSidebarItemCellNibAttributes a = GetItemCellCachedNibAttributes(nullptr);
        // The cell's width less the template's margins on both sides of the name. Say the template
        // is 200 wide with the name from 30 to 190: the margins are 30 and 10, and a cell of 220
        // leaves 180. With the button, 162 remain at scale 1 and 161 at scale 2.
        const double plain = cell->frame().size.width - a.textFieldFrame.origin.x -
                             (a.bounds.size.width - QORectGetMaxX(a.textFieldFrame));
        const QORect t = cell->_textFieldFrame();
        EXPECT_EQ(t.size.width, plain - 18 - (c.scale == 2 ? 1 : 0));
        // Right to left the button takes 0 to 18 and the name begins where it ends. Left to right
        // the name's origin stays and only its width shrinks.
        EXPECT_EQ(t.origin.x, c.rtl ? 18 : a.textFieldFrame.origin.x);
        // The button stands beside the name: at the name's trailing edge, or at 0 right to left.
        window->display(); // the display pass lays the cell out
        const QORect b = cell->button()->frame();
        EXPECT_EQ(b.size.width, 18);
        EXPECT_EQ(b.origin.x, c.rtl ? 0 : QORectGetMaxX(t));
        EXPECT_TRUE(QOEqualRects(cell->textField()->frame(), t));
        // Without the button the name takes the whole width again.
        cell->setAction(0);
        EXPECT_TRUE(cell->button()->isHidden());
        // The button still exists but is hidden, and a hidden button takes no room, nor does the
        // extra point at scale 2.
        EXPECT_EQ(cell->_textFieldFrame().size.width, plain);
        window->orderOut(nullptr);
    }
}

// The width the cell measures for itself shows its name whole once the cell is laid out at it,
// beside a visible button too; two points narrower cuts the name.
TEST_F(SidebarItemCell, AtItsOptimalWidthTheLaidOutNameShowsWhole) {
    struct Case {
        const char* name;
        double scale;
        bool rtl, button;
    };
    const Case cases[] = {{"1x, no button", 1, false, false},
                          {"1x, button", 1, false, true},
                          {"2x, button", 2, false, true},
                          {"2x, right to left, button", 2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QOScreen::setScreens(
            QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {800, 600}}, c.scale, 1)));
        QOSetApplicationUserInterfaceLayoutDirection(c.rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                           : QOUserInterfaceLayoutDirectionLeftToRight);
        auto window = toolkittest::MakeWindow({{100, 100}, {600, 100}});
        // Starts at 100 points, a width unrelated to the name's, as the optimal width is to come
        // from measuring the name.
        RV_TSidebarItemCell* cell = cellWithButton(100);
        if (!c.button) cell->setAction(0);
        window->contentView()->addSubview(cell);
        window->orderFront(nullptr);
        cell->setStringValue(QOSTR("The quarterly projects under way, and those planned"));
        auto* text = qo_cast<QOTextField>(cell->textField());
        ASSERT_TRUE(text && text->cell());
        // Bounds far wider than the text, so this is the name's full width with nothing cut.
        const double whole = text->cell()->cellSizeForBounds({{0, 0}, {100000, 100}}).width;
        const double optimal = cell->optimalWidthForHeight(24);
        EXPECT_GT(optimal, whole);
        // The first width shows that the measure is large enough, the second that it is not too
        // generous: with two points less the name no longer fits.
        for (const double width : {optimal, optimal - 2}) {
            cell->setFrameSize({width, cell->frame().size.height});
            window->display(); // the display pass lays the cell out
            const QORect laidOut = text->frame();
            // Comparing doubles exactly is sound here, since width is a copy of optimal and not
            // computed again.
            if (width == optimal)
                EXPECT_GE(laidOut.size.width, whole) << "cut at the optimal width " << optimal;
            else
                EXPECT_LT(laidOut.size.width, whole) << "room to spare at " << width;
            // With a visible button the name must fit beside it, not under it, so the two frames
            // may not overlap.
            if (c.button) {
                const QORect b = cell->button()->frame();
                EXPECT_FALSE(QOIntersectsRect(b, laidOut)) << "the button stands on the name";
            }
        }
        window->orderOut(nullptr);
    }
}

TEST_F(SidebarItemCell, ADisabledCellShowsItsIconInGreyAndItsNameInTheDisabledLabelColour) {
    RV_TSidebarItemCell* cell = cellWithButton();
    std::vector<bool> enabledAsked;
    // The getter replaces the empty one from cellWithButton and records its second argument, the
    // enabled state the icon is asked for.
    cell->finishMakingWithNode_actionKind_iconGetter(
        TRENode::kNilNode, 1,
        [&](bool, bool enabled, bool, bool, QOTableViewRowSizeStyle, double) -> QOImage* {
            enabledAsked.push_back(enabled);
            return nullptr;
        });
    // An enabled cell has no tint at all, so enabling it again below has to remove the grey and
    // not just change it.
    EXPECT_EQ(cell->imageView()->contentTintColor(), nullptr);
    cell->setEnabled(false);
    QOColor* tint = cell->imageView()->contentTintColor();
    ASSERT_TRUE(tint);
    EXPECT_TRUE(tint->isEqual(QOColor::colorWithWhite_alpha(0.7, 1.0)));
    QOColor* text = cell->textField()->textColor();
    ASSERT_TRUE(text);
    EXPECT_EQ(static_cast<int>(text->systemEffect()), 3);
    ASSERT_FALSE(enabledAsked.empty());
    EXPECT_FALSE(enabledAsked.back());
    cell->setEnabled(true);
    EXPECT_EQ(cell->imageView()->contentTintColor(), nullptr);
    EXPECT_TRUE(cell->textField()->textColor()->isEqual(QOColor::labelColor()));
}

TEST_F(SidebarItemCell, ADragPictureIsDrawnWithoutTheButtonAndWithTheIconsDragVariant) {
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 100}});
    RV_TSidebarItemCell* cell = cellWithButton();
    window->contentView()->addSubview(cell);
    window->orderFront(nullptr);
    struct Ask {
        bool dragVariant;
        bool buttonHidden;
    };
    std::vector<Ask> asks;
    // The button's state is read inside the getter, at the moment the icon is asked for. That is
    // the only view the test has of the cell while it is drawing, before the button is shown
    // again.
    cell->finishMakingWithNode_actionKind_iconGetter(
        TRENode::kNilNode, 1, [&](bool, bool, bool, bool drag, QOTableViewRowSizeStyle, double) -> QOImage* {
            asks.push_back({drag, cell->button()->isHidden()});
            return nullptr;
        });
    ASSERT_FALSE(cell->button()->isHidden());
    // Drops the requests made while the cell was being set up, so the first one left belongs to
    // the drawing.
    asks.clear();
    cell->displayRectIgnoringOpacity_inContext(cell->bounds(), nullptr);
    ASSERT_FALSE(asks.empty());
    EXPECT_TRUE(asks.front().dragVariant);
    EXPECT_TRUE(asks.front().buttonHidden);
    // The drag look lasts only for the call: the button is visible again, the flag is off, and the
    // last request is for the normal icon, so the cell does not keep the drag variant.
    EXPECT_FALSE(cell->button()->isHidden());
    EXPECT_FALSE(cell->drawingDragImage());
    EXPECT_FALSE(asks.back().dragVariant);
    window->orderOut(nullptr);
}

} // namespace
