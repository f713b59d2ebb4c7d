/*
 * Checks what a top bar does with a mouse-down and what a separator view reports about its size
 * and colour. Each bar test builds a window, lets the fixture place a recording content view and
 * the bar in it, calls mouseDown on the bar directly, then reads two counters: drags on the window
 * and mouse-downs on the content view. A click is expected to move one of the two and leave the
 * other at zero, which tells a drag from a click handed on. The separator test needs no window and
 * reads the view's properties before and after a colour change.
 */
#include "Shared/Tavin/RVTopBarContainerView.h"
#include "Shared/Tavin/RV_TSeparatorView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutTypes.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A window that answers the optional drag query and records the drags it is asked for.
class TBDragWindow : public QOWindow {
    QO_CLASS(TBDragWindow, QOWindow)
public:
    // Neither this method nor the next is marked override; the entries in the class table below
    // tie them to their selectors.
    bool _toolbarLikeAreaShouldDragWindow() { return shouldDrag; }
    void performWindowDragWithEvent(QOEvent* event) {
        ++drags;
        lastDragEvent = event;
    }
    bool shouldDrag = true;
    int drags = 0;
    // Kept as a bare pointer, since the test only compares its address.
    QOEvent* lastDragEvent = nullptr;
};
QO_DEFINE_CLASS(TBDragWindow, QOWindow)
QO_METHOD(_toolbarLikeAreaShouldDragWindow, "_toolbarLikeAreaShouldDragWindow")
QO_METHOD(performWindowDragWithEvent, "performWindowDragWithEvent:")
QO_END_CLASS

// A content view that counts the mouse-downs handed on to it.
class TBRecorderView : public QOView {
    QO_CLASS(TBRecorderView, QOView)
public:
    // Does not call the base class, so a click handed on ends here and is counted once.
    void mouseDown(QOEvent*) override { ++mouseDowns; }
    int mouseDowns = 0;
};
QO_DEFINE_CLASS(TBRecorderView, QOView)
QO_METHOD(mouseDown, "mouseDown:")
QO_END_CLASS

template <class W> TAutoRef<W*> MakeWindow() {
    TAutoRef<W*> window(static_cast<W*>((new W)->initWithContentRect_styleMask_backing_defer(
        QOMakeRect(100, 100, 400, 300), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false)));
    return window;
}

QOEvent* MouseDown(QOWindow* window) {
    // The fixture's bar covers x 0 to 400 and y 260 to 300, so the point (20, 290) falls inside
    // it.
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeLeftMouseDown, QOMakePoint(20, 290), 0, 0, window->windowNumber(), nullptr, 1, 1, 1);
}

// A top bar at the top of the window's content, over a content view that records forwarding.
struct TopBarFixture {
    // The local references end with this constructor. From then on the window holds the content
    // view and the content view holds the bar, so the bare pointers stay good only as long as the
    // window and that view tree do.
    explicit TopBarFixture(QOWindow* window) : fWindow(window) {
        TAutoRef<TBRecorderView*> content(
            static_cast<TBRecorderView*>((new TBRecorderView)->initWithFrame(QOMakeRect(0, 0, 400, 300))));
        recorder = content.get();
        window->setContentView(content);
        TAutoRef<RVTopBarContainerView*> bar(static_cast<RVTopBarContainerView*>(
            (new RVTopBarContainerView)->initWithFrame(QOMakeRect(0, 260, 400, 40))));
        topBar = bar.get();
        content->addSubview(bar);
    }
    QOWindow* fWindow;
    TBRecorderView* recorder = nullptr;
    RVTopBarContainerView* topBar = nullptr;
};

} // namespace

TEST(TavinEffectTopBar, ClickActsAtOnceAndDragsTheWindow) {
    auto window = MakeWindow<TBDragWindow>();
    TopBarFixture fixture(window);
    QOEvent* event = MouseDown(window);

    EXPECT_TRUE(fixture.topBar->acceptsFirstMouse(event));
    // The answer must not depend on the event, so it is also asked for with none.
    EXPECT_TRUE(fixture.topBar->acceptsFirstMouse(nullptr));

    fixture.topBar->mouseDown(event);
    EXPECT_EQ(window->drags, 1);
    // The drag has to start from the very event passed in, not from a copy or a later one.
    EXPECT_EQ(window->lastDragEvent, event);
    EXPECT_EQ(fixture.recorder->mouseDowns, 0);
}

// Every case where the bar must not drag hands the click on to the platform's handling.
TEST(TavinEffectTopBar, NoDragHandsTheClickOn) {
    {
        SCOPED_TRACE("the window says no");
        auto window = MakeWindow<TBDragWindow>();
        // The window is neither a sheet nor marked immovable, so the refusal rests on this answer
        // alone.
        window->shouldDrag = false;
        TopBarFixture fixture(window);
        fixture.topBar->mouseDown(MouseDown(window));
        EXPECT_EQ(window->drags, 0);
        EXPECT_EQ(fixture.recorder->mouseDowns, 1);
    }
    {
        SCOPED_TRACE("the window is a sheet");
        auto parent = MakeWindow<QOWindow>();
        // shouldDrag stays true here, so being a sheet has to outweigh the window's own consent.
        auto sheet = MakeWindow<TBDragWindow>();
        TopBarFixture fixture(sheet);
        parent->beginSheet_completionHandler(sheet, [](QOModalResponse) {});
        // If the sheet had not begun, the checks below would be testing an ordinary window.
        ASSERT_TRUE(sheet->isSheet());
        fixture.topBar->mouseDown(MouseDown(sheet));
        EXPECT_EQ(sheet->drags, 0);
        EXPECT_EQ(fixture.recorder->mouseDowns, 1);
        // Ends the sheet while both windows are still held by this block.
        parent->endSheet(sheet);
    }
    {
        SCOPED_TRACE("the window cannot be moved");
        auto window = MakeWindow<QOWindow>();
        window->setMovable(false);
        TopBarFixture fixture(window);
        fixture.topBar->mouseDown(MouseDown(window));
        // A plain window lacks the recording members of TBDragWindow, so the platform's own drag
        // count is read.
        EXPECT_EQ(window->_windowDragCount(), 0u);
        EXPECT_EQ(fixture.recorder->mouseDowns, 1);
    }
}

// The same set-up as the immovable case above, but the window is left movable: a window class that
// adds no answer to the drag query is dragged by default.
TEST(TavinEffectTopBar, APlainWindowIsDraggedByItsTopBar) {
    auto window = MakeWindow<QOWindow>();
    TopBarFixture fixture(window);
    fixture.topBar->mouseDown(MouseDown(window));
    EXPECT_EQ(window->_windowDragCount(), 1u);
    EXPECT_EQ(fixture.recorder->mouseDowns, 0);
}

TEST(TavinEffectSeparator, OnePointLineInTheSeparatorColour) {
    TAutoRef<RV_TSeparatorView*> separator(
        static_cast<RV_TSeparatorView*>((new RV_TSeparatorView)->initWithFrame(QOMakeRect(0, 0, 200, 1))));
    // The width is 1 although the frame is 200 points wide, so the size does not follow the frame.
    EXPECT_EQ(separator->intrinsicContentSize().width, 1);
    EXPECT_EQ(separator->intrinsicContentSize().height, 1);
    for (QOLayoutConstraintOrientation o :
         {QOLayoutConstraintOrientationHorizontal, QOLayoutConstraintOrientationVertical}) {
        // Low hugging lets layout stretch the line, while a resistance of 1000 keeps it from being
        // squeezed below its one point.
        EXPECT_EQ(separator->contentHuggingPriorityForOrientation(o), 240);
        EXPECT_EQ(separator->contentCompressionResistancePriorityForOrientation(o), 1000);
    }
    EXPECT_TRUE(separator->wantsLayer());
    EXPECT_EQ(separator->separatorColor(), QOColor::quaternaryLabelColor());

    separator->setSeparatorColor(QOColor::redColor());
    // One setter moves both getters, so the separator colour and the view's background colour stay
    // one value.
    EXPECT_EQ(separator->backgroundColor(), QOColor::redColor());
    EXPECT_EQ(separator->separatorColor(), QOColor::redColor());
}
