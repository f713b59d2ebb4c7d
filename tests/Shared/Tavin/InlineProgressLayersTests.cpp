// The layers of the flat inline progress bar and the desktop progress view over an icon, on the
// fake clock: the bar's animations, the end of the progress, presentation copies, the cancel
// button's placement and hit test, and the view's handling of scripted mouse events.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOLayerRenderer.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TDesktopInlineProgressView.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/RV_TInlineProgressHostLayer.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the animation reports it hears.
class TProgressAnimationRecorder : public QOObject, public QOAnimationDelegate {
    QO_CLASS(TProgressAnimationRecorder, QOObject)
public:
    void animationDidStart(QOAnimation*) override { ++starts; }
    void animationDidStop_finished(QOAnimation*, bool finished) override {
        ++stops;
        lastFinished = finished;
    }
    int starts = 0, stops = 0;
    bool lastFinished = false;
};

// The icon view under the progress view: records the clicks that reach it.
class TIconViewRecorder : public RV_TView {
    QO_CLASS(TIconViewRecorder, RV_TView)
public:
    // Doesn't call the base class, so a click stops here and the counts show what the progress
    // view above let through.
    void mouseDown(QOEvent*) override { ++downs; }
    void mouseUp(QOEvent*) override { ++ups; }
    bool acceptsFirstMouse(QOEvent*) override { return true; }
    int downs = 0, ups = 0;
};

} // namespace

QO_DEFINE_CLASS(TProgressAnimationRecorder, QOObject)
QO_METHOD(animationDidStart, "animationDidStart:")
QO_METHOD(animationDidStop_finished, "animationDidStop:finished:")
QO_ADOPTS(QOAnimationDelegate)
QO_END_CLASS

QO_DEFINE_CLASS(TIconViewRecorder, RV_TView)
QO_END_CLASS

namespace {

TQORef<RV_TInlineProgressHostLayer> MakeHost(bool canCancel = false, double percent = 0) {
    return AdoptQORef(
        (new RV_TInlineProgressHostLayer)->initWithCancel_initialPercentComplete(canCancel, percent));
}

// Gives null when the bar isn't animating, which the tests of an immediate removal rely on.
QOBasicAnimation* BarAnimation(RV_TInlineProgressHostLayer* host) {
    return qo_cast<QOBasicAnimation>(
        host->progressLayer()->animationForKey(kInlineProgressPercentCompleteKey));
}

// Reads the value on show at this moment, not the model's, which already holds the target while an
// animation runs. -1 lies outside 0 to 100 and marks a missing presentation layer.
double ShownPercent(RV_TInlineProgressHostLayer* host) {
    auto* shown = qo_cast<RV_TInlineProgressBarLayer>(host->progressLayer()->presentationLayer());
    return shown ? shown->percentComplete() : -1;
}

void ExpectRect(QORect r, QORect expected) {
    EXPECT_EQ(r.origin.x, expected.origin.x);
    EXPECT_EQ(r.origin.y, expected.origin.y);
    EXPECT_EQ(r.size.width, expected.size.width);
    EXPECT_EQ(r.size.height, expected.size.height);
}

// Provides a root layer without a window. A finished host layer can be seen to leave it when its
// superlayer() becomes null.
class InlineProgressLayers : public toolkittest::ToolkitFakeClockFixture {
protected:
    void SetUp() override {
        ToolkitFakeClockFixture::SetUp();
        root = AdoptQORef((new QOLayer)->init());
    }
    void TearDown() override {
        // Nothing of one test may run into the next.
        rovantest::SpinMainRunLoopFor(5);
        rovantest::DrainMainRunLoop();
        root = nullptr;
        ToolkitFakeClockFixture::TearDown();
    }
    QOAutoreleasePool pool;
    TQORef<QOLayer> root;
};

// The curve depends on both ends of the run: starting at 0 eases in, ending at 100 eases out, and
// neither gives the default. From 0 to 100 both apply and the start wins.
TEST_F(InlineProgressLayers, TheTimingFunctionFollowsTheStartAndTheEnd) {
    struct Case {
        double from, to;
        double runFirst; // seconds of a 0 → from run before the change (0: the model jumps there)
        const char* timing;
    } cases[] = {
        {0, 40, 0, kQOMediaTimingFunctionEaseIn},
        {40, 100, 0, kQOMediaTimingFunctionEaseOut},
        {0, 100, 0, kQOMediaTimingFunctionEaseIn},
        {40, 60, 0, kQOMediaTimingFunctionDefault},
        // Mid-run the start is what the bar shows, not 0 and not the model's 40.
        {40, 60, 0.4, kQOMediaTimingFunctionDefault},
        {40, 100, 0.4, kQOMediaTimingFunctionEaseOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " → " + std::to_string(c.to) + " after " +
                     std::to_string(c.runFirst));
        TQORef<RV_TInlineProgressHostLayer> host = MakeHost();
        root->addSublayer(host);
        double start = c.from;
        if (c.runFirst > 0) {
            host->setPercentComplete(c.from);
            // Stopping 0.4 seconds into the run to 40 leaves the bar somewhere between 0 and 40.
            // Were the next run started from 0, its curve would be ease-in; were it started from
            // 40, fromValue would differ from the value shown.
            rovantest::SpinMainRunLoopFor(c.runFirst);
            start = ShownPercent(host);
            ASSERT_GT(start, 0);
            ASSERT_LT(start, c.from);
        } else {
            // Without animation the bar simply stands at this value when the change under test
            // starts.
            host->setPercentComplete_animated(c.from, false);
        }
        host->setPercentComplete(c.to);
        QOBasicAnimation* a = BarAnimation(host);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->timingFunction()->name(), c.timing);
        EXPECT_NEAR(qo_cast<QONumber>(a->fromValue())->doubleValue(), start, 1e-9);
        EXPECT_EQ(a->duration(), kInlineProgressAnimationDuration);
        EXPECT_TRUE(a->isCumulative());
        EXPECT_EQ(a->fillMode(), kQOFillModeBackwards);
        EXPECT_EQ(a->delegateObject(), host.get());
        // The model has the new value at once; only what is shown lags behind.
        EXPECT_EQ(host->percentComplete(), c.to);
        host->removeFromSuperlayer();
        // Lets whatever the removed layer still had running end before the next case.
        rovantest::SpinMainRunLoopFor(1);
    }
}

TEST_F(InlineProgressLayers, TheSamePercentageTwiceStartsOneAnimation) {
    TQORef<RV_TInlineProgressHostLayer> host = MakeHost();
    root->addSublayer(host);
    TAutoRef<TProgressAnimationRecorder*> rec(new TProgressAnimationRecorder);
    host->setAnimationDelegate(rec.get());
    host->setPercentComplete(50);
    // Repeating the target, at once and again after 0.4 seconds in the middle of the run, neither
    // restarts the animation nor adds a report, so one start and one finished stop remain.
    host->setPercentComplete(50);
    rovantest::SpinMainRunLoopFor(0.4);
    host->setPercentComplete(50);
    rovantest::SpinMainRunLoopFor(1);
    EXPECT_EQ(rec->starts, 1);
    EXPECT_EQ(rec->stops, 1);
    EXPECT_TRUE(rec->lastFinished);
    EXPECT_EQ(host->animationCount(), 0u);
    // A bar without a host layer above it animates with no delegate.
    TAutoRef<RV_TInlineProgressBarLayer*> bar((new RV_TInlineProgressBarLayer)->initVariant(0));
    root->addSublayer(bar.get());
    bar->setPercentCompleteAnimated(10);
    ASSERT_NE(bar->animationForKey(kInlineProgressPercentCompleteKey), nullptr);
    EXPECT_EQ(bar->animationForKey(kInlineProgressPercentCompleteKey)->delegateObject(), nullptr);
}

TEST_F(InlineProgressLayers, CompletingRunsTheTransferToTheEndBeforeTheLayerGoes) {
    TQORef<RV_TInlineProgressHostLayer> host = MakeHost(false, 60);
    root->addSublayer(host);
    TAutoRef<TProgressAnimationRecorder*> rec(new TProgressAnimationRecorder);
    host->setAnimationDelegate(rec.get());
    // In the transfer state completing runs the bar on to 100; the other states tried in the next
    // test remove the layer at once.
    host->setState(kNodeProgressStateTransfer);
    host->completeAnimation();
    // The model jumps to 100 immediately, and the cleanup flag marks the layer for removal at the
    // end of the run. Until then it stays under the root.
    EXPECT_EQ(host->percentComplete(), 100);
    EXPECT_TRUE(host->cleanupWhenFinished());
    EXPECT_EQ(host->superlayer(), root.get());
    // Kept to compare by address: a second completeAnimation() must neither replace the running
    // animation nor remove the layer early.
    const QOAnimation* running = BarAnimation(host);
    host->completeAnimation(); // already completing: nothing
    EXPECT_EQ(host->superlayer(), root.get());
    EXPECT_EQ(BarAnimation(host), running);
    // After 0.5 seconds the bar is still between 60 and 100; by 0.9 seconds the run has ended and
    // the host has left the root.
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(host->superlayer(), root.get());
    EXPECT_GT(ShownPercent(host), 60);
    EXPECT_LT(ShownPercent(host), 100);
    rovantest::SpinMainRunLoopFor(0.4);
    EXPECT_EQ(host->superlayer(), nullptr);
    // The delegate heard the stop after the layer had gone.
    EXPECT_EQ(rec->starts, 1);
    EXPECT_EQ(rec->stops, 1);
}

TEST_F(InlineProgressLayers, CompletingAtTheEndOrInAnotherStateRemovesAtOnce) {
    // Nothing is left to run when the bar already stands at 100 or the state isn't the transfer.
    // Then no animation starts and the cleanup flag stays clear.
    struct Case {
        NodeProgressState state;
        double percent;
    } cases[] = {{kNodeProgressStateTransfer, 100},
                 {kNodeProgressStateRunning, 60},
                 {kNodeProgressStatePreparing, 0},
                 {kNodeProgressStateNone, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " at " + std::to_string(c.percent));
        TQORef<RV_TInlineProgressHostLayer> host = MakeHost(false, c.percent);
        root->addSublayer(host);
        host->setState(c.state);
        host->completeAnimation();
        EXPECT_EQ(host->superlayer(), nullptr);
        EXPECT_EQ(BarAnimation(host), nullptr);
        EXPECT_FALSE(host->cleanupWhenFinished());
    }
}

TEST_F(InlineProgressLayers, PresentationCopiesCarryTheCopiedFields) {
    // The application's direction is set to left-to-right, so the 1 found in the copy below comes
    // from the host's own setter.
    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    TQORef<RV_TInlineProgressHostLayer> host = MakeHost(true, 20);
    root->addSublayer(host);
    host->setState(kNodeProgressStateTransfer);
    host->setSelected(true);
    host->setUserInterfaceLayoutDirection(1);
    host->setIconFrame_baselineOffset(QOMakeRect(10, 10, 64, 64), 0);
    host->setCancelIsPressed(true);
    host->completeAnimation(); // runs 20 → 100, cleanup pending
    // After 0.3 seconds the run is still under way, so the copy's bar must show a value between 20
    // and 100.
    rovantest::SpinMainRunLoopFor(0.3);

    auto* shown = qo_cast<RV_TInlineProgressHostLayer>(host->presentationLayer());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isPresentationCopy());
    RV_TInlineProgressBarLayer* bar = shown->progressLayer();
    ASSERT_NE(bar, nullptr);
    // The copy has a bar and a cancel layer of its own. The model's bar already holds 100, so
    // sharing it would lose the value on show.
    EXPECT_NE(bar, host->progressLayer());
    EXPECT_GT(bar->percentComplete(), 20);
    EXPECT_LT(bar->percentComplete(), 100);
    EXPECT_EQ(bar->state(), kNodeProgressStateTransfer);
    EXPECT_EQ(bar->flatProgressVariant(), 1);
    EXPECT_TRUE(bar->selected());
    EXPECT_EQ(bar->userInterfaceLayoutDirection(), 1);
    ASSERT_NE(shown->cancelLayer(), nullptr);
    EXPECT_NE(shown->cancelLayer(), host->cancelLayer());
    EXPECT_TRUE(shown->cancelLayer()->pressed());
    EXPECT_EQ(shown->iconFrame(), host->iconFrame());
    EXPECT_EQ(shown->animationCount(), 1u);
    EXPECT_TRUE(shown->cleanupWhenFinished());
    EXPECT_EQ(shown->userInterfaceLayoutDirection(), 1);
}

TEST_F(InlineProgressLayers, NamesDirectionAndTheCancelButton) {
    // Right-to-left applies only while the host is made. The 1 read after switching back shows
    // that the bar took the direction at its creation and doesn't follow the application later.
    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
    TQORef<RV_TInlineProgressHostLayer> host = MakeHost();
    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    EXPECT_EQ(host->name()->utf8(), "TInlineProgressHostLayer");
    EXPECT_EQ(host->progressLayer()->name()->utf8(), "_progressLayer");
    EXPECT_EQ(host->progressLayer()->superlayer(), host.get());
    // The bar took the application's direction when it was made; the host's own direction is
    // passed on to it.
    EXPECT_EQ(host->progressLayer()->userInterfaceLayoutDirection(), 1);
    host->setUserInterfaceLayoutDirection(0);
    EXPECT_EQ(host->progressLayer()->userInterfaceLayoutDirection(), 0);
    EXPECT_EQ(host->userInterfaceLayoutDirection(), 0);

    // No cancel layer: no hit, a zero frame.
    host->setIconFrame_baselineOffset(QOMakeRect(10, 10, 64, 64), 0);
    EXPECT_FALSE(host->canCancel());
    EXPECT_FALSE(host->hitTestCancelLayer(QOMakePoint(20, 73)));
    ExpectRect(host->cancelFrame(), QOZeroRect);
    host->setCanCancel(true);
    // The second call must not add another button; the loop below counts the cancel layers among
    // the sublayers to prove it.
    host->setCanCancel(true);
    size_t cancels = 0;
    for (const auto& sub : host->sublayerList())
        cancels += qo_cast<RV_TInlineCancelButtonLayer>(sub.get()) != nullptr;
    EXPECT_EQ(cancels, 1u);
    EXPECT_EQ(host->cancelLayer()->name()->utf8(), "_cancelLayer");
    // Placed at once from the stored icon frame: (−3, −12, 26, 26) from the icon's top left.
    ExpectRect(host->cancelFrame(), QOMakeRect(7, 60, 26, 26));
    // The icon's top is 10 + 64 = 74. The button rises 12 above it and is 26 high, so it spans y
    // 60 to 86, and x from 10 - 3 = 7 to 33. The point (20, 73) is its centre, while x 40 is past
    // its right edge.
    EXPECT_TRUE(host->hitTestCancelLayer(QOMakePoint(20, 73)));
    EXPECT_FALSE(host->hitTestCancelLayer(QOMakePoint(40, 73)));
    host->setCancelIsPressed(true);
    EXPECT_TRUE(host->cancelIsPressed());
    // Turning the button off removes its layer and with it the pressed state, leaving the bar as
    // the one sublayer.
    host->setCanCancel(false);
    EXPECT_EQ(host->cancelLayer(), nullptr);
    EXPECT_EQ(host->sublayerCount(), 1u);
    EXPECT_FALSE(host->cancelIsPressed());
}

TEST_F(InlineProgressLayers, TheIconFramePlacesTheBarAndAWidthOfZeroLeavesTheButton) {
    TQORef<RV_TInlineProgressHostLayer> host = MakeHost(true);
    host->setIconFrame_baselineOffset(QOMakeRect(10, 10, 64, 64), 0);
    // InlineProgressFrame(64, 0) measured from the icon's top, turned into y-up coordinates.
    const QORect f = InlineProgressFrame(64, 0);
    // f is measured downwards from the icon's top, so its lower edge, f.origin.y + f.size.height,
    // is subtracted from the top at 10 + 64 to get the y-up origin.
    ExpectRect(
        host->progressLayer()->frame(),
        QOMakeRect(10 + f.origin.x, 10 + 64 - (f.origin.y + f.size.height), f.size.width, f.size.height));
    // Saved before the change: with an icon width of 0 the bar shrinks to nothing, but the button
    // keeps its earlier place, even though the icon's origin moves from 10 to 30.
    const QORect cancel = host->cancelFrame();
    host->setIconFrame_baselineOffset(QOMakeRect(30, 30, 0, 64), 0);
    EXPECT_EQ(host->progressLayer()->frame().size.width, 0);
    ExpectRect(host->cancelFrame(), cancel);
    // Bad input places without fault.
    host->setIconFrame_baselineOffset(QOZeroRect, -5);
    EXPECT_EQ(host->progressLayer()->frame().size.width, 0);
    // Neither value is checked afterwards; the calls just have to return, and the drawing below
    // runs with 250, the last one set.
    host->setPercentComplete_animated(-20, false);
    host->setPercentComplete_animated(250, false);
    GXContext* ctx = QOLayerRenderer::createBitmapContextOfLayer(host.get(), 2);
    // A null context is accepted here; otherwise it is the caller's to release.
    if (ctx) ctx->release();
}

// ---------------------------------------------------------------------------------------------
// The desktop view, by scripted mouse events.

QOEvent* Mouse(QOEventType type, QOWindow* window, QOPoint inWindow) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, inWindow, 0, QOClockNow(), window->windowNumber(), nullptr, 0, 1, 1);
}

// Stacks the progress view on an icon view of the same size that records clicks, in a borderless
// window. Window and views thus share one coordinate system, and a point given to Send() can be
// read in any of them.
class DesktopInlineProgress : public InlineProgressLayers {
protected:
    void SetUp() override {
        InlineProgressLayers::SetUp();
        window = rvtabletest::MakeWindow(QOMakeRect(100, 100, 200, 200), QOWindowStyleMaskBorderless);
        icons = rvtabletest::MakeView<TIconViewRecorder>(QOMakeRect(0, 0, 200, 200));
        window->contentView()->addSubview(icons);
        view = AdoptQORef((new RV_TDesktopInlineProgressView)
                              ->initWithFrame_canCancel_initialPercentComplete(icons->bounds(), true, 0));
        icons->addSubview(view);
        // The button's left edge is 50 - 3 = 47 and its top 50 + 64 + 12 = 126. At 26 points each
        // way it ends at x 73 and starts at y 100.
        view->setIconFrame_baselineOffset(QOMakeRect(50, 50, 64, 64), 0);
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        // The views and the window go first, before the base class runs the loop out and takes the
        // clock down.
        view = nullptr;
        icons = nullptr;
        window = nullptr;
        InlineProgressLayers::TearDown();
    }
    // Goes through the window, so hit testing decides which view gets the event, as with a real
    // click.
    void Send(QOEventType type, QOPoint p) { window->sendEvent(Mouse(type, window, p)); }
    bool Pressed() const { return view->hostLayer()->cancelIsPressed(); }

    // The cancel button covers (47, 100) to (73, 126) in the view.
    static constexpr QOPoint kOnButton{60, 113};
    static constexpr QOPoint kOnBar{82, 60};
    static constexpr QOPoint kAway{160, 30};
    TQORef<QOWindow> window;
    TQORef<TIconViewRecorder> icons;
    TQORef<RV_TDesktopInlineProgressView> view;
};

TEST_F(DesktopInlineProgress, OnlyTheCancelButtonTakesClicks) {
    EXPECT_FALSE(view->clipsToBounds());
    EXPECT_TRUE(view->delayWindowOrderingOnClickThrough());
    EXPECT_TRUE(view->acceptsFirstMouse(nullptr));
    EXPECT_FALSE(view->isAccessibilityElement());
    EXPECT_EQ(view->hostLayer()->superlayer(), view->layer());
    ExpectRect(view->hostLayer()->frame(), view->bounds());
    // Neither the bar nor the empty area around the icon takes a click, so both pairs of events
    // reach the icon view underneath.
    for (QOPoint p : {kOnBar, kAway}) {
        Send(QOEventTypeLeftMouseDown, p);
        Send(QOEventTypeLeftMouseUp, p);
    }
    EXPECT_EQ(icons->downs, 2);
    EXPECT_EQ(icons->ups, 2);
    EXPECT_EQ(window->contentView()->hitTest(kOnButton), view.get());
    view->setHidden(true);
    EXPECT_EQ(window->contentView()->hitTest(kOnButton), icons.get());
    view->setHidden(false);
    icons->setHidden(true); // an ancestor
    // Asked of the view itself: from the content view the search would already stop at the hidden
    // icon view, and the check for a hidden ancestor wouldn't be exercised.
    EXPECT_EQ(view->hitTest(kOnButton), nullptr);
    icons->setHidden(false);
    // Without a button nothing in the view can be hit, so the same point falls through to the icon
    // view.
    view->setCanCancel(false);
    EXPECT_EQ(window->contentView()->hitTest(kOnButton), icons.get());
}

TEST_F(DesktopInlineProgress, DraggingOutAndReleasingOutsideRunsNothing) {
    int cancels = 0;
    view->setCancelButtonHandler([&] { ++cancels; });
    // Pressing adds a tracking area over the button's frame, which is gone again after the
    // release.
    Send(QOEventTypeLeftMouseDown, kOnButton);
    EXPECT_TRUE(Pressed());
    ASSERT_NE(view->cancelButtonTrackingArea(), nullptr);
    ExpectRect(view->cancelButtonTrackingArea()->rect(), view->hostLayer()->cancelFrame());
    // The pressed state follows the pointer: off when dragged away, on again when dragged back.
    Send(QOEventTypeLeftMouseDragged, kAway);
    EXPECT_FALSE(Pressed());
    Send(QOEventTypeLeftMouseDragged, kOnButton);
    EXPECT_TRUE(Pressed());
    Send(QOEventTypeLeftMouseDragged, kAway);
    EXPECT_FALSE(Pressed());
    // Released outside, the handler doesn't run, and the icon view gets this release although it
    // never got the press.
    Send(QOEventTypeLeftMouseUp, kAway);
    EXPECT_FALSE(Pressed());
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(view->cancelButtonTrackingArea(), nullptr);
    EXPECT_EQ(icons->downs, 0);

    // Released on the button: the handler runs once and the release goes no further.
    Send(QOEventTypeLeftMouseDown, kOnButton);
    Send(QOEventTypeLeftMouseUp, kOnButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(icons->ups, 1); // the first release, outside, went to the base class
}

TEST_F(DesktopInlineProgress, ReleasingOnTheButtonWithoutAHandlerGoesToTheBaseClass) {
    Send(QOEventTypeLeftMouseDown, kOnButton);
    EXPECT_EQ(icons->downs, 0);
    // With no handler set, the release on the button isn't used up: it travels on to the icon
    // view, and the pressed state is cleared all the same.
    Send(QOEventTypeLeftMouseUp, kOnButton);
    EXPECT_EQ(icons->ups, 1);
    EXPECT_FALSE(Pressed());
}

TEST_F(DesktopInlineProgress, TurningTheButtonOffWhilePressedRemovesItsTrackingArea) {
    // An unrelated tracking area, to show that switching the button off removes the button's area
    // alone.
    TAutoRef<QOTrackingArea*> other(
        (new QOTrackingArea)
            ->initWithRect_options_owner_userInfo(QOMakeRect(0, 0, 10, 10),
                                                  QOTrackingMouseEnteredAndExited | QOTrackingActiveAlways,
                                                  view.get(), nullptr));
    view->addTrackingArea(other.get());
    Send(QOEventTypeLeftMouseDown, kOnButton);
    ASSERT_NE(view->cancelButtonTrackingArea(), nullptr);
    view->setCanCancel(false);
    EXPECT_EQ(view->cancelButtonTrackingArea(), nullptr);
    EXPECT_FALSE(view->canCancel());
    ASSERT_EQ(view->_trackingAreas()->size(), 1u);
    EXPECT_EQ((*view->_trackingAreas())[0].get(), other.get());
    // This release comes after its button has gone and must leave the other area in place.
    Send(QOEventTypeLeftMouseUp, kOnButton);
    EXPECT_EQ(view->_trackingAreas()->size(), 1u);
}

TEST_F(DesktopInlineProgress, MovingTheButtonRefreshesItsTrackingAreaAndABaselineDoesNot) {
    Send(QOEventTypeLeftMouseDown, kOnButton);
    QOTrackingArea* first = view->cancelButtonTrackingArea();
    ASSERT_NE(first, nullptr);
    // Holding a reference keeps the replaced area alive: its options are read further down, and
    // its address can't be reused by the new area, which would spoil the comparison.
    TQORef<QOTrackingArea> keep(first);
    view->setIconFrame_baselineOffset(QOMakeRect(50, 50, 64, 64), 20); // the button stays
    EXPECT_EQ(view->cancelButtonTrackingArea(), first);
    EXPECT_EQ(view->baselineOffset(), 20);
    view->setIconFrame_baselineOffset(QOMakeRect(60, 40, 64, 64), 20);
    QOTrackingArea* renewed = view->cancelButtonTrackingArea();
    ASSERT_NE(renewed, nullptr);
    EXPECT_NE(renewed, first);
    ExpectRect(renewed->rect(), view->hostLayer()->cancelFrame());
    // The left edge is 60 - 3 = 57, and the top 40 + 64 + 12 = 116, less the height of 26, gives
    // 90.
    ExpectRect(renewed->rect(), QOMakeRect(57, 90, 26, 26));
    EXPECT_EQ(renewed->options(), first->options());
    EXPECT_EQ(renewed->owner(), view.get());
    EXPECT_NE(renewed->userInfo()->objectForKey(kIsCancelButtonTrackingKey), nullptr);
    ExpectRect(view->iconFrame(), QOMakeRect(60, 40, 64, 64));
    // Ends the press begun at the top before the fixture is taken down.
    Send(QOEventTypeLeftMouseUp, kAway);
}

TEST_F(DesktopInlineProgress, CompletingKeepsTheViewUntilTheTransferHasRunToTheEnd) {
    view->setState(kNodeProgressStateTransfer);
    view->setPercentComplete(40);
    // Lets the run to 40 end first, so completing starts from a bar at rest at 40.
    rovantest::SpinMainRunLoopFor(1);
    view->completeAnimation();
    EXPECT_EQ(view->superview(), icons.get());
    // At 0.5 seconds the transfer is still running and the view must stay; by 0.9 it has left the
    // icon view. The fixture's own reference keeps it alive, so its percentage can still be read.
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(view->superview(), icons.get());
    rovantest::SpinMainRunLoopFor(0.4);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(view->percentComplete(), 100);

    auto other = AdoptQORef((new RV_TDesktopInlineProgressView)
                                ->initWithFrame_canCancel_initialPercentComplete(icons->bounds(), false, 30));
    icons->addSubview(other);
    // With no transfer to run out, the view leaves during completeAnimation() itself, before any
    // time passes on the clock.
    other->setState(kNodeProgressStateNone);
    other->completeAnimation();
    EXPECT_EQ(other->superview(), nullptr);
}

TEST_F(DesktopInlineProgress, TheHostLayersContentsScaleFollowsItsWindow) {
    // Starting from 1 makes the following 2 a real change, which has to reach the host layer and
    // both of its sublayers.
    window->_setSurfaceBackingScale(1);
    EXPECT_EQ(view->hostLayer()->contentsScale(), 1);
    window->_setSurfaceBackingScale(2);
    EXPECT_EQ(view->hostLayer()->contentsScale(), 2);
    EXPECT_EQ(view->hostLayer()->progressLayer()->contentsScale(), 2);
    EXPECT_EQ(view->hostLayer()->cancelLayer()->contentsScale(), 2);
    // A view made in a window of scale 2 starts at its layer's scale.
    auto later = AdoptQORef((new RV_TDesktopInlineProgressView)
                                ->initWithFrame_canCancel_initialPercentComplete(icons->bounds(), true, 0));
    icons->addSubview(later);
    EXPECT_EQ(later->hostLayer()->contentsScale(), 2);
    EXPECT_EQ(later->hostLayer()->cancelLayer()->contentsScale(), 2);
}

} // namespace
