/*
 * Checks the free functions that work on views, windows and tables: coordinate conversion, layout
 * questions, snapshots, simulated clicks, column copies and a few window queries. The fixture
 * installs one screen 800 points high, and flipped results are worked out against that height.
 * Small view classes with fixed baselines or fixed colours make the expected numbers exact. Many
 * tests also pass null, or a view without a window, because the helpers must answer those with
 * zero, false or null.
 */
#include "Shared/Tavin/TViewUtils.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/DisplayUtils.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using rvtabletest::MakeView;
using rvtabletest::MakeWindow;
using rvtabletest::MouseDownIn;

class TViewUtilsTest : public toolkittest::ToolkitFixture {
protected:
    // The base fixture is set up first, and the test's own screen then replaces whatever screens
    // are installed.
    void SetUp() override {
        ToolkitFixture::SetUp();
        // One screen 800 points high, so flipping has something to flip against.
        QOScreen* screen = (new QOScreen)
                               ->initWithFrame_visibleFrame_backingScaleFactor_displayID(
                                   QOMakeRect(0, 0, 1200, 800), QOMakeRect(0, 0, 1200, 775), 1, 1);
        QOScreen::setScreens(QOArray::arrayWithObject(screen));
        // The array keeps the screen alive from here on, so the reference from new is given up.
        screen->release();
    }
    QOAutoreleasePool pool;
};

// A view with its own baselines and alignment insets.
class RVTestBaselineView : public QOView {
    QO_CLASS(RVTestBaselineView, QOView)
public:
    // Top 3, left 1, bottom 4, right 2: all different, so a mixed-up edge shows in the result. The
    // alignment rectangle below uses the same numbers, with 3 = 1 + 2 off the width and 7 = 3 + 4
    // off the height.
    QOEdgeInsets alignmentRectInsets() const override { return {3, 1, 4, 2}; }
    QORect alignmentRectForFrame(QORect frame) const override {
        return QOMakeRect(frame.origin.x + 1, frame.origin.y + 4, frame.size.width - 3,
                          frame.size.height - 7);
    }
    double firstBaselineOffsetFromTop() const override { return 10; }
    double lastBaselineOffsetFromBottom() const override { return 6; }
};
QO_DEFINE_CLASS(RVTestBaselineView, QOView)
QO_END_CLASS

TEST_F(TViewUtilsTest, ConversionsWithoutAWindowAnswerZeroAndTheFlipOfZero) {
    // Never added to a window, so there is no way from its coordinates to the screen.
    auto view = MakeView({{10, 10}, {50, 50}});
    EXPECT_EQ(ConvertRectToScreen(view, QOMakeRect(1, 2, 3, 4)), QOZeroRect);
    // The zero answer is flipped like any other rectangle: y = 800 - (0 + 0) = 800. A caller
    // asking for flipped coordinates therefore cannot detect failure by comparing with QOZeroRect.
    EXPECT_EQ(ConvertRectToScreen(view, QOMakeRect(1, 2, 3, 4), true), QOMakeRect(0, 800, 0, 0));
    EXPECT_EQ(ConvertRectToScreen(view, QOMakeRect(1, 2, 3, 4), true),
              DisplayUtils::FlipVertical(QOZeroRect));
    EXPECT_EQ(ConvertPointToScreen(view, {5, 5}), QOZeroPoint);
    EXPECT_EQ(ConvertPointFromWindowToScreen(nullptr, {5, 5}), QOZeroPoint);
    EXPECT_EQ(ConvertPointToWindowFromScreen(nullptr, {5, 5}), QOZeroPoint);
    EXPECT_EQ(ConvertRectToScreen(nullptr, QOMakeRect(1, 2, 3, 4)), QOZeroRect);
    EXPECT_EQ(ConvertPointFromScreen(nullptr, {5, 5}), QOZeroPoint);
    EXPECT_EQ(FrameWidth(nullptr), 0);
    EXPECT_FALSE(IsEventLocatedInView(nullptr, nullptr));
}

TEST_F(TViewUtilsTest, ConversionsGoThroughTheWindowBothWaysFlippedOrNot) {
    auto window = MakeWindow({{100, 200}, {400, 300}});
    auto view = MakeView({{10, 20}, {100, 100}});
    window->contentView()->addSubview(view);

    // The origins add up: 100 + 10 + 1 = 111 and 200 + 20 + 2 = 222.
    const QORect screenRect = ConvertRectToScreen(view, QOMakeRect(1, 2, 30, 40));
    EXPECT_EQ(screenRect, QOMakeRect(111, 222, 30, 40));
    // Top-left origin on the 800-point screen: y = 800 − (222 + 40).
    EXPECT_EQ(ConvertRectToScreen(view, QOMakeRect(1, 2, 30, 40), true), QOMakeRect(111, 538, 30, 40));
    EXPECT_EQ(ConvertRectFromScreen(view, screenRect), QOMakeRect(1, 2, 30, 40));
    // The way back needs the same flipped flag as the way there, since the rectangle itself does
    // not say which origin it uses.
    EXPECT_EQ(ConvertRectFromScreen(view, QOMakeRect(111, 538, 30, 40), true), QOMakeRect(1, 2, 30, 40));

    EXPECT_EQ(ConvertPointToScreen(view, {5, 6}), QOMakePoint(115, 226));
    // A point has no height to take off, so y is 800 - 226 = 574.
    EXPECT_EQ(ConvertPointToScreen(view, {5, 6}, true), QOMakePoint(115, 574));
    EXPECT_EQ(ConvertPointFromScreen(view, {115, 574}, true), QOMakePoint(5, 6));
    EXPECT_EQ(ConvertPointFromWindowToScreen(window, {0, 0}), QOMakePoint(100, 200));
    EXPECT_EQ(ConvertPointToWindowFromScreen(window, {100, 200}), QOMakePoint(0, 0));
    EXPECT_EQ(ConvertSizeToScreen(view, {7, 8}), QOMakeSize(7, 8));
    // This flip is against the view's own height of 100, not the screen's: 100 - 30 = 70.
    EXPECT_EQ(FlipPoint(view, {5, 30}), QOMakePoint(5, 70));
}

TEST_F(TViewUtilsTest, FramesBaselinesAndLayoutQuestions) {
    auto view = MakeView<RVTestBaselineView>({{0, 0}, {40, 20}});
    // The view starts at 40 by 20; each setter must change its own side and leave the other alone.
    SetFrameWidth(view, 70);
    SetFrameHeight(view, 30);
    EXPECT_EQ(view->frame().size, QOMakeSize(70, 30));
    EXPECT_EQ(FrameWidth(view), 70);
    EXPECT_EQ(FrameHeight(view), 30);
    EXPECT_EQ(AlignmentRect(view), view->alignmentRectForFrame(view->frame()));
    // The left and right insets come off the frame's width, 70 - 1 - 2 = 67.
    EXPECT_EQ(AlignmentRectWidth(view), 70 - 1 - 2);
    // The offsets are measured from the frame's edges, so the top inset is added to the first
    // baseline and the bottom inset to the last one.
    EXPECT_EQ(FirstBaselineOffsetFromTop(view), 10 + 3);
    EXPECT_EQ(LastBaselineOffsetFromBottom(view), 6 + 4);

    // Turned off first, so that the call's effect of turning it on again can be seen.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    DisableTAMIC_Workaround27089186(view);
    EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(view->autoresizingMask(), 36u);

    EXPECT_TRUE(IsLTRLocalization(view));
    view->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
    EXPECT_FALSE(IsLTRLocalization(view));
}

TEST_F(TViewUtilsTest, AutoLayoutIsTheEngineOfTheWindowThatLaysTheViewOut) {
    auto window = MakeWindow({{0, 0}, {300, 200}});
    auto view = MakeView({{0, 0}, {50, 50}});
    EXPECT_FALSE(IsViewUsingAutoLayout(view));
    window->contentView()->addSubview(view);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    // An active constraint and a layout pass come before the question is asked again, since the
    // answer is about the engine that actually lays the view out.
    view->widthAnchor()->constraintEqualToConstant(80)->setActive(true);
    window->contentView()->layoutSubtreeIfNeeded();
    EXPECT_TRUE(IsViewUsingAutoLayout(view));
}

TEST_F(TViewUtilsTest, EventLocationsAndAppearance) {
    auto window = MakeWindow({{0, 0}, {300, 200}});
    auto view = MakeView({{10, 10}, {50, 50}});
    window->contentView()->addSubview(view);
    EXPECT_TRUE(IsEventLocatedInView(view, MouseDownIn(view, {10, 10})));
    EXPECT_FALSE(IsEventLocatedInView(view, MouseDownIn(view, {60, 10})));
    EXPECT_FALSE(IsEventLocatedInView(view, nullptr));

    EXPECT_FALSE(ViewUsesDarkBackground(view));
    // Set on the view itself while the application's appearance stays as it was, so the answer
    // must follow the view's own.
    view->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameDark));
    EXPECT_TRUE(ViewUsesDarkBackground(view));
}

TEST_F(TViewUtilsTest, ContentInsetsChangeOnlyWhenDifferent) {
    auto scroll = AdoptQORef((new QOScrollView)->initWithFrame({{0, 0}, {200, 200}}));
    EXPECT_FALSE(UpdateVerticalScrollViewContentInsets(nullptr, {1, 0, 0, 0}));
    // The result tells whether the insets changed. Setting the same values again gives false, so a
    // caller can skip the work that follows a change.
    EXPECT_TRUE(UpdateVerticalScrollViewContentInsets(scroll, {10, 0, 5, 0}));
    EXPECT_EQ(scroll->contentInsets(), (QOEdgeInsets{10, 0, 5, 0}));
    EXPECT_FALSE(UpdateVerticalScrollViewContentInsets(scroll, {10, 0, 5, 0}));
}

TEST_F(TViewUtilsTest, ExpandRectWithShadow) {
    auto shadow = AdoptQORef((new QOShadow)->init());
    // The blur adds 3 on every side and the offset moves the shadow. In x it runs from 0 - 3 + 2 =
    // -1 to 10 + 3 + 2 = 15, which is 16 wide. In y it starts at -3 - 2 = -5 unflipped and at -3 +
    // 2 = -1 flipped, because the offset's y then points the other way.
    shadow->setShadowOffset({2, -2});
    shadow->setShadowBlurRadius(3);
    struct Case {
        QOShadow* shadow;
        bool flipped;
        QORect expected;
    } cases[] = {
        {nullptr, false, QOMakeRect(0, 0, 10, 10)},
        {shadow, false, QOMakeRect(-1, -5, 16, 16)},
        {shadow, true, QOMakeRect(-1, -1, 16, 16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandRectWithShadow(QOMakeRect(0, 0, 10, 10), c.shadow, c.flipped), c.expected)
            << "flipped " << c.flipped << (c.shadow ? "" : " without a shadow");
}

TEST_F(TViewUtilsTest, ImagesOfAViewHoldWhatItDrew) {
    auto separator = TAutoRef<RV_TUpdateLayerView*>(CreateSeparatorView(QOMakeRect(0, 0, 40, 1)));
    EXPECT_EQ(separator->frame(), QOMakeRect(0, 0, 40, 1));
    EXPECT_TRUE(separator->backgroundColor()->isEqual(QOColor::quaternaryLabelColor()));

    auto view = MakeView<RV_TDrawRectView>({{0, 0}, {20, 10}});
    view->setBackgroundColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1));
    // An empty rectangle has no pixels to hold, so there is no representation.
    EXPECT_EQ(BitmapImageRepFromViewContents(view, QOZeroRect), nullptr);
    TAutoRef<QOImage*> image(CreateNSImageFromViewContents(view, view->bounds()));
    ASSERT_TRUE(image.get());
    EXPECT_EQ(image->size(), QOMakeSize(20, 10));
    GXImageRef cg = CreateCGImageFromViewContents(view, view->bounds());
    ASSERT_TRUE(cg);
    EXPECT_EQ(GXImageGetWidth(cg), 20u);
    // The caller owns the image that came back and has to release it by hand, unlike the ones held
    // in a TAutoRef.
    GXImageRelease(cg);
}

// A view red on its left half and blue on its right half.
class RVTestHalvesView : public QOView {
    QO_CLASS(RVTestHalvesView, QOView)
public:
    // Paints from the bounds and ignores the rectangle it is given, so a snapshot of a part shows
    // the colour that belongs to that place in the view.
    void drawRect(QORect) override {
        const QORect b = bounds();
        GXContext* gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, 1, 0, 0, 1);
        GXContextFillRect(gx, QOMakeRect(0, 0, b.size.width / 2, b.size.height));
        GXContextSetRGBFillColor(gx, 0, 0, 1, 1);
        GXContextFillRect(gx, QOMakeRect(b.size.width / 2, 0, b.size.width / 2, b.size.height));
    }
};
QO_DEFINE_CLASS(RVTestHalvesView, QOView)
QO_END_CLASS

TEST_F(TViewUtilsTest, SnapshotsOfAViewTakeItsWindowsBackingScale) {
    auto window = MakeWindow({{0, 0}, {200, 100}});
    auto view = AdoptQORef((new RVTestHalvesView)->initWithFrame(QOMakeRect(10, 10, 20, 10)));
    window->contentView()->addSubview(view);
    const drawingtest::RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // The pixel size is the rectangle's size times the scale: 10 by 5 points at scale 2 give 20 by
    // 10 pixels. That rectangle starts at x 10, where blue begins, so both of its ends are blue.
    const struct {
        double scale;
        QORect rect;
        size_t width, height;          // pixels
        drawingtest::RGBA left, right; // at the snapshot's first and last point
    } cases[] = {
        {1, {{0, 0}, {20, 10}}, 20, 10, red, blue},
        {2, {{0, 0}, {20, 10}}, 40, 20, red, blue},
        {2, {{10, 0}, {10, 5}}, 20, 10, blue, blue}, // the right half only
        {3, {{0, 0}, {10, 10}}, 30, 30, red, red},
    };
    for (const auto& c : cases) {
        // The same window and view serve all cases, so each snapshot must read the scale afresh.
        window->_setSurfaceBackingScale(c.scale);
        ASSERT_EQ(window->backingScaleFactor(), c.scale);
        GXImageRef gx = CreateGXImageFromViewContents(view, c.rect);
        ASSERT_TRUE(gx) << "scale " << c.scale;
        EXPECT_EQ(GXImageGetWidth(gx), c.width) << "scale " << c.scale;
        EXPECT_EQ(GXImageGetHeight(gx), c.height) << "scale " << c.scale;
        GXImageRelease(gx);

        TAutoRef<QOImage*> image(CreateQOImageFromViewContents(view, c.rect));
        ASSERT_TRUE(image.get());
        EXPECT_EQ(image->size(), c.rect.size) << "the image is measured in points";
        auto* rep = static_cast<QOBitmapImageRep*>(image->representations().at(0).get());
        EXPECT_EQ(size_t(rep->pixelsWide()), c.width);
        // Half a point in from each end is the middle of the first or last point, away from the
        // edge where colours could mix.
        EXPECT_TRUE(drawingtest::Near(drawingtest::PixelAt(rep, 0.5, 0.5), c.left)) << "scale " << c.scale;
        EXPECT_TRUE(drawingtest::Near(drawingtest::PixelAt(rep, c.rect.size.width - 0.5, 0.5), c.right))
            << "scale " << c.scale;
    }
    // Nothing for an empty rectangle or no view.
    EXPECT_EQ(CreateGXImageFromViewContents(view, QOZeroRect), nullptr);
    EXPECT_EQ(CreateQOImageFromViewContents(nullptr, QOMakeRect(0, 0, 5, 5)), nullptr);
}

TEST_F(TViewUtilsTest, SimulatedDoubleClickPostsFourEventsInTheViewsWindow) {
    auto window = MakeWindow({{0, 0}, {300, 200}});
    auto view = MakeView({{10, 20}, {50, 50}});
    window->contentView()->addSubview(view);
    // The view stands at (10, 20) in the window, so the events must carry (15, 25) in window
    // coordinates.
    SimulateDoubleClickInView(view, {5, 5});
    std::vector<std::string> got;
    // Takes events until none is left, so an extra fifth one would show up in the list; the queue
    // is empty afterwards.
    while (QOEvent* e = QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskAny, 0,
                                                                              kQODefaultRunLoopMode, true)) {
        got.push_back(std::string(e->type() == QOEventTypeLeftMouseDown ? "down " : "up ") +
                      std::to_string(e->clickCount()));
        EXPECT_EQ(e->locationInWindow(), QOMakePoint(15, 25));
        EXPECT_EQ(e->windowNumber(), window->windowNumber());
        EXPECT_EQ(e->modifierFlags(), 0u);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"down 1", "up 1", "down 2", "up 2"}));
}

TEST_F(TViewUtilsTest, TableViewRowInsetRoundsHalvesAwayFromZero) {
    struct Case {
        double frameX;
        bool rightToLeft;
        float expected;
    } cases[] = {
        // Left to right: column 0 stands at the table's x 0, so the inset is −frame x.
        {-20.5, false, 21},
        {-20.4, false, 20},
        {20.5, false, -21},
        // Right to left: the frame's right edge minus the column's.
        {20.5, true, 21},
        {20.4, true, 20},
    };
    for (const Case& c : cases) {
        auto table = AdoptQORef((new QOTableView)->initWithFrame({{0, 0}, {300, 100}}));
        if (c.rightToLeft) table->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
        auto column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        table->addTableColumn(column);
        // The sum below counts on a width of exactly 300, so the size is set again once the column
        // is in.
        table->setFrameSize({300, 100});
        // Read after the column is added and the size is set, since both can move the column.
        const QORect columnRect = table->rectOfColumn(0);
        // Put the frame so that the column stands where the case says.
        const double x =
            c.rightToLeft ? c.frameX - (300 - QORectGetMaxX(columnRect)) : c.frameX + columnRect.origin.x;
        // Right to left, the frame's right edge is x + 300, and taking off the column's right edge
        // leaves exactly the case's frame x: 20.5 becomes 21. Left to right, the column's own x
        // cancels out and leaves minus the frame x.
        table->setFrameOrigin({x, 0});
        EXPECT_EQ(TableViewRowInset(table), c.expected)
            << "frame x " << c.frameX << (c.rightToLeft ? " rtl" : "");
    }
    EXPECT_EQ(TableViewRowInset(nullptr), 0);
}

TEST_F(TViewUtilsTest, CopyColumnCopiesEverySettingAndTheCells) {
    auto column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("size")));
    // A width below the default minimum: the copy must not lose it to the default limits.
    column->setMinWidth(4);
    // Both limits are set before the width, so 6 already lies within 4 to 500 when it arrives.
    column->setMaxWidth(500);
    column->setWidth(6);
    column->setEditable(false);
    column->setSortDescriptorPrototype(
        QOSortDescriptor::sortDescriptorWithKey_ascending(QOSTR("size"), false));
    column->setResizingMask(QOTableColumnUserResizingMask);
    column->setHeaderToolTip(QOSTR("The size"));
    column->setHidden(true);
    column->setTitle(QOSTR("Size"));

    TAutoRef<QOTableColumn*> copy(CopyColumn(column));
    ASSERT_TRUE(copy.get());
    EXPECT_EQ(copy->qoClass(), column->qoClass());
    EXPECT_TRUE(copy->identifier()->isEqualToString(QOSTR("size")));
    EXPECT_EQ(copy->width(), 6);
    EXPECT_EQ(copy->minWidth(), 4);
    EXPECT_EQ(copy->maxWidth(), 500);
    EXPECT_FALSE(copy->isEditable());
    // The sort descriptor is the same object in both columns, unlike the cells checked below.
    EXPECT_EQ(copy->sortDescriptorPrototype(), column->sortDescriptorPrototype());
    EXPECT_EQ(copy->resizingMask(), QOTableColumnUserResizingMask);
    EXPECT_TRUE(copy->headerToolTip()->isEqualToString(QOSTR("The size")));
    EXPECT_TRUE(copy->isHidden());
    // The cells are copies, not the same objects.
    ASSERT_TRUE(copy->headerCell() && copy->dataCell());
    EXPECT_NE(copy->headerCell(), column->headerCell());
    EXPECT_NE(copy->dataCell(), column->dataCell());
    EXPECT_TRUE(copy->title()->isEqualToString(QOSTR("Size")));
    // Changing the original after the copy was made shows that the two share no title.
    column->setTitle(QOSTR("Changed"));
    EXPECT_TRUE(copy->title()->isEqualToString(QOSTR("Size")));
    EXPECT_EQ(copy->tableView(), nullptr);
    EXPECT_EQ(CopyColumn(nullptr), nullptr);
}

TEST_F(TViewUtilsTest, ConditionalAnimationGrouperOpensAGroupOnlyWhenAsked) {
    int completions = 0;
    // When no group is asked for, the completion is not run either; the count of exactly 1 at the
    // end covers this call too.
    EXPECT_EQ(ConditionalAnimationGrouper(false, 0.25, true, TString("easeIn"), [&] { ++completions; }),
              nullptr);
    {
        // The group lasts as long as the returned object, so the inner block is there to end it.
        auto grouper = ConditionalAnimationGrouper(true, 0.25, true, TString(""), [&] { ++completions; });
        EXPECT_NE(grouper, nullptr);
    }
    // The completion comes through the run loop after the group has ended, so it has to be waited
    // for.
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return completions == 1; }, 30));
    EXPECT_EQ(completions, 1);
}

TEST_F(TViewUtilsTest, WindowQuestions) {
    auto window = MakeWindow({{100, 100}, {300, 200}});
    auto full = MakeWindow({{100, 100}, {300, 200}}, QOWindowStyleMaskTitled | QOWindowStyleMaskFullScreen);
    EXPECT_FALSE(IsInFullScreenMode(window));
    EXPECT_TRUE(IsInFullScreenMode(full));
    EXPECT_FALSE(IsInFullScreenMode(nullptr));

    // Given in window coordinates: the content is 200 high from y 0, so the title bar starts at
    // 200 and takes the rest of the frame's height.
    const QORect titleBar = TitleBarFrame(window);
    EXPECT_EQ(titleBar.origin, QOMakePoint(0, 200));
    EXPECT_EQ(titleBar.size.width, window->frame().size.width);
    EXPECT_EQ(titleBar.size.height, window->frame().size.height - 200);
    EXPECT_EQ(TitleBarFrame(nullptr), QOZeroRect);

    // Every window but an open panel counts as a save panel.
    auto save = AdoptQORef(static_cast<QOSavePanel*>(
        (new QOSavePanel)
            ->initWithContentRect_styleMask_backing_defer({{0, 0}, {100, 100}}, QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false)));
    auto open = AdoptQORef(static_cast<QOOpenPanel*>(
        (new QOOpenPanel)
            ->initWithContentRect_styleMask_backing_defer({{0, 0}, {100, 100}}, QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false)));
    EXPECT_TRUE(IsSavePanel(window));
    EXPECT_TRUE(IsSavePanel(save));
    EXPECT_FALSE(IsSavePanel(open));
    EXPECT_FALSE(IsSavePanel(nullptr));
}

TEST_F(TViewUtilsTest, ProcessFromWindowNumberFindsOnlyWindowsOnScreen) {
    // Only one of the two windows is ordered in. Both have a window number, but the number alone
    // is not enough to find the process.
    auto shown = MakeWindow({{0, 0}, {100, 100}});
    auto hidden = MakeWindow({{0, 0}, {100, 100}});
    shown->orderFront(nullptr);
    EXPECT_EQ(ProcessFromWindowNumber(shown->windowNumber()), static_cast<int32_t>(getpid()));
    EXPECT_EQ(ProcessFromWindowNumber(hidden->windowNumber()), -1);
    // A number that belongs to no window here must give the same -1 as a window that is off the
    // screen.
    EXPECT_EQ(ProcessFromWindowNumber(987654), -1);
}

TEST_F(TViewUtilsTest, SubviewSorterSortsWithACopyOfItsComparator) {
    auto parent = MakeView({{0, 0}, {100, 100}});
    // Added out of order, so the sort has something to move.
    for (double x : {30.0, 10.0, 20.0})
        parent->addSubview(MakeView({{x, 0}, {5, 5}}));
    auto sorter = rvtabletest::MakeObject<RV_TSubviewSorter>();
    int calls = 0;
    // The comparator writes to calls by reference, and the sorter keeps it after the sort, so the
    // counter has to live as long as the sorter may use it.
    sorter->setSortComparator([&calls](QOView* a, QOView* b) {
        ++calls;
        const double ax = a->frame().origin.x, bx = b->frame().origin.x;
        return ax < bx ? QOOrderedAscending : ax > bx ? QOOrderedDescending : QOOrderedSame;
    });
    sorter->sortSubviewsForView(parent);
    std::vector<double> xs;
    for (QOView* v : parent->_subviews())
        xs.push_back(v->frame().origin.x);
    EXPECT_EQ(xs, (std::vector<double>{10, 20, 30}));
    // Shows that the order came from this comparator and not from some order of the sorter's own.
    EXPECT_GT(calls, 0);
    // Sorting must not use the stored comparator up; it is still there for the next view.
    EXPECT_TRUE(static_cast<bool>(sorter->sortComparator()));
}

} // namespace
