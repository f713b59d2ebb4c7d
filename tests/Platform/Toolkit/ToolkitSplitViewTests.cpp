// Split views and split view controllers: sizing by holding priority and minimum thickness,
// collapsing, placing dividers, hidden dividers, a divider drag as a nested tracking loop on
// scripted events, the controller's items, and the dividers' drawing.

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOSplitView.h"
#include "Platform/Toolkit/QOSplitViewController.h"

#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using toolkittest::Adopt;
using toolkittest::MakeObject;
using toolkittest::MakeView;

// Records the resize notifications (with the divider index, -1 without) and answers the
// delegate's questions as told.
class TSplDelegate : public QOObject, public QOSplitViewDelegate {
    QO_CLASS(TSplDelegate, QOObject)
public:
    double splitView_constrainSplitPosition_ofSubviewAt(QOSplitView*, double proposed, long index) override {
        // Logged before any snapping, so the list holds the position the split view proposed, not
        // the one handed back.
        constrained.push_back(proposed);
        // Snapping applies to divider 0 alone, and a negative snapTo turns it off so that the
        // proposal passes through unchanged.
        return snapTo >= 0 && index == 0 ? snapTo : proposed;
    }
    // With hide left at -1 no divider matches, so dividers stay visible until a test names one.
    bool splitView_shouldHideDividerAtIndex(QOSplitView*, long index) override { return index == hide; }
    void splitViewWillResizeSubviews(QONotification* n) override { record("will", n); }
    void splitViewDidResizeSubviews(QONotification* n) override { record("did", n); }
    // Shared by both notifications; it folds each into one string, such as "will:0", so a test can
    // compare kind, order and divider index in a single vector comparison.
    void record(const char* what, QONotification* n) {
        // -1 stands for both a missing userInfo and a userInfo without the divider key, so the log
        // doesn't tell those two apart.
        long index = -1;
        if (QODictionary* info = n->userInfo())
            if (auto* number = static_cast<QONumber*>(info->objectForKey(QOSplitViewDividerIndex)))
                index = number->integerValue();
        log.push_back(std::string(what) + ":" + std::to_string(index));
    }
    std::vector<std::string> log;
    std::vector<double> constrained;
    double snapTo = -1;
    long hide = -1;
};

QO_DEFINE_CLASS(TSplDelegate, QOObject)
QO_ADOPTS(QOSplitViewDelegate)
QO_METHOD(splitView_constrainSplitPosition_ofSubviewAt, "splitView:constrainSplitPosition:ofSubviewAt:")
QO_METHOD(splitView_shouldHideDividerAtIndex, "splitView:shouldHideDividerAtIndex:")
QO_METHOD(splitViewWillResizeSubviews, "splitViewWillResizeSubviews:")
QO_METHOD(splitViewDidResizeSubviews, "splitViewDidResizeSubviews:")
QO_END_CLASS

// Counts its live resizes and the resets after a user drag.
class TSplCountingSplitView : public QOSplitView {
    QO_CLASS(TSplCountingSplitView, QOSplitView)
public:
    void viewWillStartLiveResize() override {
        // The base class runs first, so the count adds to the normal live resize handling and
        // doesn't replace it.
        QOSplitView::viewWillStartLiveResize();
        ++starts;
    }
    void viewDidEndLiveResize() override {
        QOSplitView::viewDidEndLiveResize();
        ++ends;
    }
    // The base version is deliberately not called: a test sees that the reset was requested, while
    // the reset itself doesn't run.
    void _resetUserPreferredThicknessAfterUserResizeWithDelay() override { ++resets; }
    int starts = 0, ends = 0, resets = 0;
};

QO_DEFINE_CLASS(TSplCountingSplitView, QOSplitView)
QO_END_CLASS

double Width(QOView* v) {
    return v->frame().size.width;
}

// A vertical split of the given width (height 100, thin divider) holding subviews of the widths.
template <class S = QOSplitView>
QOStrong<S> MakeSplit(double width, const std::vector<double>& widths, std::vector<QOView*>* views) {
    // The height is fixed at 100 and thin dividers are 1 point, so widths that are to fit exactly
    // must add up to the split's width less one point per divider. The last subview takes whatever
    // is left, whatever its entry in widths says.
    QOStrong<S> split = MakeView<S>({{0, 0}, {width, 100}});
    split->setVertical(true);
    split->setDividerStyle(QOSplitViewDividerStyleThin);
    for (double w : widths) {
        QOStrong<QOView> v = MakeView<QOView>({{0, 0}, {w, 100}});
        split->addArrangedSubview(v);
        // The caller gets a plain pointer. The local strong reference ends with this pass of the
        // loop, so the pointers are good only while the split holds its subviews.
        views->push_back(v.get());
    }
    // Each new subview took its room from the others; put the widths asked for back.
    double at = 0;
    // N subviews have N - 1 dividers. Writing the bound as i + 1 < size also keeps an empty list
    // from wrapping around, which size() - 1 would do.
    for (size_t i = 0; i + 1 < widths.size(); ++i) {
        // For widths 100, 100, 98 in 300: divider 0 goes to 100, at becomes 101 past the divider,
        // divider 1 goes to 201, and 300 - 202 leaves 98 for the last subview.
        at += widths[i];
        split->setPosition_ofDividerAtIndex(at, static_cast<long>(i));
        at += 1;
    }
    return split;
}

std::vector<double> Widths(const std::vector<QOView*>& views) {
    std::vector<double> out;
    for (QOView* v : views)
        out.push_back(Width(v));
    return out;
}

// Each row starts from the same 100, 100, 98 layout, changes only the total width, and compares
// the result with what priorities and minimums allow. The two dividers take 2 points throughout,
// so a new width of 400 leaves 398 for the subviews and the extra 100 is what gets handed out.
TEST(ToolkitSplitView, ASizeChangeGoesToTheLowestHoldingPriorityFirst) {
    QOAutoreleasePool pool;
    struct Case {
        const char* what;
        std::vector<float> priorities;
        std::vector<double> minimums;
        double newWidth;
        std::vector<double> expected;
    };
    // Three subviews of 100, 100 and 98 with two 1-point dividers fill 300.
    const Case cases[] = {
        {"growing: the lowest takes it all", {260, 250, 270}, {0, 0, 0}, 400, {100, 200, 98}},
        {"growing: equals share evenly", {250, 250, 270}, {0, 0, 0}, 400, {150, 150, 98}},
        {"shrinking past a minimum: the next lowest gives the rest",
         {250, 260, 270},
         {60, 0, 0},
         200,
         {60, 40, 98}},
        {"shrinking below every minimum: all the way down in priority order",
         {250, 260, 270},
         {60, 60, 60},
         62,
         {0, 0, 60}},
    };
    // A new split for each row, since priorities, minimums and widths would otherwise carry over
    // into the next one.
    for (const Case& c : cases) {
        std::vector<QOView*> views;
        QOStrong<QOSplitView> split = MakeSplit(300, {100, 100, 98}, &views);
        for (long i = 0; i < 3; ++i) {
            split->setHoldingPriority_forSubviewAtIndex(c.priorities[static_cast<size_t>(i)], i);
            split->_setMinimumThickness_forSubviewAtIndex(c.minimums[static_cast<size_t>(i)], i);
        }
        // The resize alone must redistribute the room. For 200 there are 198 points left, so 100
        // must go: the first gives 40 and stops at its minimum of 60, the second gives the other
        // 60. For 62 only 60 points remain, less than the minimums' sum of 180, so the first two
        // drop to 0 and the third gives 38.
        split->setFrameSize({c.newWidth, 100});
        EXPECT_EQ(Widths(views), c.expected) << c.what;
        // The subviews follow one another with the dividers between them, and fill the height.
        EXPECT_EQ(views[1]->frame().origin.x, Width(views[0]) + 1) << c.what;
        // Two dividers lie before the third subview, hence the 2.
        EXPECT_EQ(views[2]->frame().origin.x, Width(views[0]) + Width(views[1]) + 2) << c.what;
        EXPECT_EQ(views[2]->frame().size.height, 100) << c.what;
    }
}

TEST(ToolkitSplitView, ARequiredMinimumWidthConstraintOfASubviewHoldsItAgainstTheSplit) {
    QOAutoreleasePool pool;
    std::vector<QOView*> views;
    QOStrong<QOSplitView> split = MakeSplit(300, {120, 179}, &views);
    // A raised holding priority makes the first subview the one to keep its width, so a change
    // from 120 must come from the constraint added below.
    split->setHoldingPriority_forSubviewAtIndex(260, 0);
    // Without this, constraints made from the current 120-point frame could compete with the
    // minimum of 150.
    views[0]->setTranslatesAutoresizingMaskIntoConstraints(false);
    QOLayoutConstraint* minimum = views[0]->widthAnchor()->constraintGreaterThanOrEqualToConstant(150);
    minimum->setActive(true);
    // The new constraint is applied by asking for the sizes again: the first subview is raised to
    // 150, and 300 - 1 - 150 leaves 149 for the second.
    split->adjustSubviews();
    EXPECT_EQ(Widths(views), (std::vector<double>{150, 149}));
    // A layout pass agrees with the split view about the subview placed by constraints.
    split->layoutSubtreeIfNeeded();
    EXPECT_EQ(Widths(views), (std::vector<double>{150, 149}));
    // The second subview starts after 150 points and the 1-point divider.
    EXPECT_EQ(views[1]->frame().origin.x, 151);
}

TEST(ToolkitSplitView, CollapsingGivesTheRoomAwayAndExpandingTakesTheOldLengthBack) {
    QOAutoreleasePool pool;
    std::vector<QOView*> views;
    QOStrong<QOSplitView> split = MakeSplit(300, {100, 199}, &views);
    // The higher priority marks the first subview as the one to hold its length, so on expanding
    // it should return to 100 and the second should give the room back.
    split->setHoldingPriority_forSubviewAtIndex(260, 0);
    split->_setSubview_collapsed(views[0], true);
    EXPECT_TRUE(split->isSubviewCollapsed(views[0]));
    EXPECT_TRUE(views[0]->isHidden());
    // The divider stays; the other subview takes the room.
    EXPECT_EQ(Width(views[0]), 0);
    // The divider keeps its point at x = 0, so the second subview starts at 1 and gets 300 - 1 =
    // 299.
    EXPECT_EQ(views[1]->frame(), (QORect{{1, 0}, {299, 100}}));
    EXPECT_EQ(split->_dividerRectAtIndex(0), (QORect{{0, 0}, {1, 100}}));

    split->_setSubview_collapsed(views[0], false);
    EXPECT_FALSE(split->isSubviewCollapsed(views[0]));
    EXPECT_FALSE(views[0]->isHidden());
    EXPECT_EQ(Widths(views), (std::vector<double>{100, 199}));

    // A delegate that hides the divider takes its room away too.
    auto delegate = MakeObject<TSplDelegate>();
    // Set before the delegate is attached, so the split view finds divider 0 hidden from its first
    // question on.
    delegate->hide = 0;
    split->setDelegate(delegate.get());
    split->_setSubview_collapsed(views[0], true);
    // With the divider gone as well, the second subview starts at 0 and gets the full 300, one
    // point more than in the first collapse.
    EXPECT_EQ(views[1]->frame(), (QORect{{0, 0}, {300, 100}}));
    EXPECT_TRUE(QORectIsEmpty(split->_dividerRectAtIndex(0)));
    // The delegate is declared after the split, so its strong reference goes first at the end of
    // the scope. Detaching it here, while both exist, leaves no link between them during teardown.
    split->setDelegate(nullptr);
}

TEST(ToolkitSplitView, SettingADividerPositionKeepsTheFarEdgeAndAnnouncesItWithoutAnIndex) {
    QOAutoreleasePool pool;
    std::vector<QOView*> views;
    // The numbers add up exactly: 100 + 1 + 100 + 1 + 100 = 302.
    QOStrong<QOSplitView> split = MakeSplit(302, {100, 100, 100}, &views);
    auto delegate = MakeObject<TSplDelegate>();
    // Attached after MakeSplit, which moves dividers itself; those moves would otherwise be in the
    // log.
    split->setDelegate(delegate.get());
    struct Case {
        double position;
        std::vector<double> expected;
    };
    // Subview 1 starts at 101. Position 150 gives it 49 and starts the last subview at 151,
    // leaving 151 up to 302. Position 50 lies before 101, so the divider stops at 101 and the last
    // subview gets 302 - 102 = 200. Position 400 stops at 301, leaving 200 and 0.
    const Case cases[] = {
        {150, {100, 49, 151}}, // divider 1: subviews 1 and 2 share, the last keeps its far edge
        {50, {100, 0, 200}},   // before subview 1's start: it shrinks to nothing, never below
        {400, {100, 200, 0}},  // beyond the end
    };
    // The rows run on one split, each starting from the widths the previous one left. Their order
    // matters to the checks after the loop, which rely on the divider still resting where position
    // 400 put it.
    for (const Case& c : cases) {
        split->setPosition_ofDividerAtIndex(c.position, 1);
        EXPECT_EQ(Widths(views), c.expected) << c.position;
        EXPECT_EQ(QORectGetMaxX(views[2]->frame()), 302) << c.position;
    }
    // One will and one did per move. The -1 shows that moving a divider from code carries no
    // divider index, unlike a drag by the user.
    EXPECT_EQ(delegate->log,
              (std::vector<std::string>{"will:-1", "did:-1", "will:-1", "did:-1", "will:-1", "did:-1"}));
    // The same position again moves nothing and says nothing; an index without two neighbours
    // does nothing.
    delegate->log.clear();
    split->setPosition_ofDividerAtIndex(400, 1);
    // Three subviews have dividers 0 and 1, so 2 is the first index past the end.
    split->setPosition_ofDividerAtIndex(10, 2);
    split->setPosition_ofDividerAtIndex(10, -1);
    EXPECT_TRUE(delegate->log.empty());
    split->setDelegate(nullptr);
}

TEST(ToolkitSplitView, AHorizontalSplitStacksItsSubviewsFromTheTop) {
    QOAutoreleasePool pool;
    // The height of 109 holds two subviews of 50 and a divider of 9 points. Orientation isn't set,
    // so this also checks that a split is horizontal by default.
    QOStrong<QOSplitView> split = MakeView<QOSplitView>({{0, 0}, {50, 109}});
    split->setDividerStyle(QOSplitViewDividerStylePaneSplitter);
    QOStrong<QOView> top = MakeView<QOView>({{0, 0}, {50, 50}});
    QOStrong<QOView> bottom = MakeView<QOView>({{0, 0}, {50, 50}});
    split->addArrangedSubview(top);
    split->addArrangedSubview(bottom);
    // The top subview gets 30, the divider covers 30 to 39, and the bottom one gets 109 - 39 = 70.
    split->setPosition_ofDividerAtIndex(30, 0);
    EXPECT_TRUE(split->isFlipped());
    EXPECT_EQ(top->frame(), (QORect{{0, 0}, {50, 30}}));
    EXPECT_EQ(bottom->frame(), (QORect{{0, 39}, {50, 70}}));
    EXPECT_EQ(split->_dividerRectAtIndex(0), (QORect{{0, 30}, {50, 9}}));
    // Turned vertical, the same lengths run from the left.
    split->setFrameSize({109, 50});
    // The frame was turned to 109 by 50 first, so the length along the split is the same 109 as
    // before the change of direction.
    split->setVertical(true);
    EXPECT_EQ(top->frame().origin, (QOPoint{0, 0}));
    // How the two share the room isn't fixed here; the checks ask for the 9-point gap and, below,
    // that the pair fills the width.
    EXPECT_EQ(bottom->frame().origin.x, top->frame().size.width + 9);
    EXPECT_EQ(QORectGetMaxX(bottom->frame()), 109);
}

class ToolkitSplitViewDrag : public toolkittest::ToolkitFixture {};

// Two drags and one plain press run in turn on the same split. Widths and the three counters carry
// over between them, while the delegate's lists are cleared, so later counter values are running
// totals.
TEST_F(ToolkitSplitViewDrag, ADividerDragIsATrackingLoopThatAsksTheDelegateAndIsOneLiveResize) {
    QOAutoreleasePool pool;
    QOStrong<QOWindow> window =
        toolkittest::MakeWindow({{100, 100}, {301, 100}}, QOWindowStyleMaskBorderless);
    std::vector<QOView*> views;
    // 150 + 1 + 150 = 301, which puts the divider between x = 150 and 151.
    QOStrong<TSplCountingSplitView> split = MakeSplit<TSplCountingSplitView>(301, {150, 150}, &views);
    window->setContentView(split.get());
    window->makeKeyAndOrderFront(nullptr);
    auto delegate = MakeObject<TSplDelegate>();
    split->setDelegate(delegate.get());

    // Grabbed one point right of the divider's edge (inside the slop of a thin divider), dragged
    // twice, released. The second move is snapped by the delegate.
    auto mouse = [&](QOEventType type, double x) { return toolkittest::Mouse(type, {x, 50}, window.get()); };
    // The rest of the drag is queued before the mouse down is sent, because sendEvent doesn't
    // return until the tracking loop has seen the mouse up. Passing false appends to the queue,
    // which keeps the moves in order; with no mouse up waiting, the loop would have nothing to end
    // it.
    QOApp->postEvent_atStart(mouse(QOEventTypeLeftMouseDragged, 121), false);
    QOApp->postEvent_atStart(mouse(QOEventTypeLeftMouseDragged, 201), false);
    QOApp->postEvent_atStart(mouse(QOEventTypeLeftMouseUp, 201), false);
    // Snapping is off for this drag, so both proposed positions are used as they are.
    delegate->snapTo = -1;
    QOApp->sendEvent(mouse(QOEventTypeLeftMouseDown, 151));
    EXPECT_EQ(Widths(views), (std::vector<double>{200, 100}));
    // The press at 151 is 1 point past the divider's start, and that offset is kept throughout the
    // drag: 121 becomes 120 and 201 becomes 200.
    EXPECT_EQ(delegate->constrained, (std::vector<double>{120, 200}));
    // Here the notifications name divider 0, with one pair for each move.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"will:0", "did:0", "will:0", "did:0"}));
    // Two moves still make one live resize: it spans the whole tracking loop, from press to
    // release.
    EXPECT_EQ(split->starts, 1);
    EXPECT_EQ(split->ends, 1);
    EXPECT_EQ(split->resets, 1);

    delegate->log.clear();
    delegate->constrained.clear();
    // The divider now starts at 200, so the press there has no offset and the move to 230 proposes
    // 230. The delegate answers 180, which leaves 301 - 181 = 120 for the second subview.
    delegate->snapTo = 180;
    QOApp->postEvent_atStart(mouse(QOEventTypeLeftMouseDragged, 230), false);
    QOApp->postEvent_atStart(mouse(QOEventTypeLeftMouseUp, 230), false);
    QOApp->sendEvent(mouse(QOEventTypeLeftMouseDown, 200));
    EXPECT_EQ(Widths(views), (std::vector<double>{180, 120}));
    EXPECT_EQ(delegate->constrained, (std::vector<double>{230}));

    // A press away from every divider goes to the subview and moves nothing.
    delegate->log.clear();
    // x = 60 lies inside the first subview, which covers 0 to 180. The release is queued
    // beforehand here too, so any loop started by the press can finish.
    QOApp->postEvent_atStart(mouse(QOEventTypeLeftMouseUp, 60), false);
    QOApp->sendEvent(mouse(QOEventTypeLeftMouseDown, 60));
    EXPECT_TRUE(delegate->log.empty());
    // Still 2, one for each of the two drags, so the plain press began no live resize.
    EXPECT_EQ(split->starts, 2);
    EXPECT_EQ(split->resets, 2);
    split->setDelegate(nullptr);
    window->orderOut(nullptr);
}

// -- Controllers and items

class TSplCollapsedObserver : public QOObject {
    QO_CLASS(TSplCollapsedObserver, QOObject)
public:
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        // Counts each notification whatever its key path or values, so an observer should be
        // registered for a single key path for the number to mean something.
        ++changes;
    }
    int changes = 0;
};

QO_DEFINE_CLASS(TSplCollapsedObserver, QOObject)
QO_END_CLASS

QOStrong<QOViewController> MakeChild(double width) {
    QOStrong<QOViewController> child = MakeObject<QOViewController>();
    // The temporary strong reference ends with this statement; from then on the view lives through
    // its controller, which is why the tests reach it by view().
    child->setView(MakeView<QOView>({{0, 0}, {width, 100}}).get());
    return child;
}

TEST(ToolkitSplitViewController, ItemsBecomeArrangedSubviewsWithTheirValuesAndFollowCollapsing) {
    QOAutoreleasePool pool;
    QOStrong<QOSplitViewController> controller = MakeObject<QOSplitViewController>();
    QOStrong<QOSplitView> split = MakeView<QOSplitView>({{0, 0}, {301, 100}});
    split->setVertical(true);
    split->setDividerStyle(QOSplitViewDividerStyleThin);
    // The split view is handed over before anything asks for view(), so the controller takes this
    // one as its view.
    controller->setSplitView(split.get());

    QOStrong<QOViewController> main = MakeChild(300), side = MakeChild(100);
    QOSplitViewItem* mainItem = QOSplitViewItem::splitViewItemWithViewController(main.get());
    QOSplitViewItem* sideItem = QOSplitViewItem::sidebarWithViewController(side.get());
    // Set before the item is added, so the value has to be carried over to the split view on
    // insertion.
    sideItem->setMinimumThickness(80);
    controller->addSplitViewItem(mainItem); // before the view loads
    // The order of these checks matters: splitView() can be read without loading the view, whereas
    // view() loads it and makes the controller the split view's delegate.
    EXPECT_EQ(controller->splitView(), split.get());
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(controller->view(), split.get());
    EXPECT_EQ(split->delegate(), static_cast<QOSplitViewDelegate*>(controller.get()));
    // Inserted ahead of the existing item, so the sidebar is subview 0 and the main view moves to
    // index 1. The child controllers follow the same order.
    controller->insertSplitViewItem_atIndex(sideItem, 0); // after
    EXPECT_EQ(split->arrangedSubviews()->count(), 2u);
    EXPECT_EQ(split->arrangedSubviews()->objectAtIndex(0), side->view());
    EXPECT_EQ(controller->childViewControllers()->objectAtIndex(0), side.get());
    EXPECT_EQ(split->holdingPriorityForSubviewAtIndex(0), 260);
    EXPECT_EQ(split->holdingPriorityForSubviewAtIndex(1), QOLayoutPriorityDefaultLow);
    EXPECT_EQ(split->_minimumThicknessForSubviewAtIndex(0), 80);
    EXPECT_EQ(controller->splitViewItemForViewController(side.get()), sideItem);
    EXPECT_EQ(controller->_splitViewItemForSubview(main->view()), mainItem);
    // The lower priority gave up the room the new item needed.
    EXPECT_EQ(Width(side->view()), 100);
    // 301 - 1 - 100 = 200: the sidebar keeps its 100 at priority 260, and the main view pays for
    // it and the divider.
    EXPECT_EQ(Width(main->view()), 200);

    // The sidebar item's looks are plain values.
    EXPECT_EQ(sideItem->behavior(), QOSplitViewItemBehaviorSidebar);
    EXPECT_TRUE(sideItem->canCollapse());
    EXPECT_TRUE(sideItem->canCollapseFromWindowResize());
    EXPECT_EQ(mainItem->behavior(), QOSplitViewItemBehaviorDefault);
    EXPECT_FALSE(mainItem->canCollapse());

    // "collapsed" is observable and collapses the view in the split view; the same value again is
    // no change.
    auto observer = MakeObject<TSplCollapsedObserver>();
    // Registered after the items are in place, so the count starts at 0 for the collapses below.
    sideItem->addObserver_forKeyPath_options_context(observer.get(), QOSTR("collapsed"), 0, nullptr);
    sideItem->setCollapsed(true);
    sideItem->setCollapsed(true);
    EXPECT_EQ(observer->changes, 1);
    EXPECT_TRUE(split->isSubviewCollapsed(side->view()));
    // The divider is still shown, so the main view gets 301 - 1 = 300.
    EXPECT_EQ(Width(main->view()), 300);

    // A user drag that opens the collapsed subview expands its item.
    QOStrong<QOWindow> window =
        toolkittest::MakeWindow({{100, 100}, {301, 100}}, QOWindowStyleMaskBorderless);
    window->setContentView(split.get());
    window->makeKeyAndOrderFront(nullptr);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {90, 50}, window.get()), false);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, {90, 50}, window.get()), false);
    // With the sidebar collapsed the divider lies at x = 0, so that is where it is grabbed. The
    // queued move to 90 is past the minimum of 80 and becomes the sidebar's width.
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, {0, 50}, window.get()));
    EXPECT_FALSE(sideItem->isCollapsed());
    // The drag changes the item through the observable property too, which adds one notification
    // to the one from collapsing.
    EXPECT_EQ(observer->changes, 2);
    EXPECT_EQ(Width(side->view()), 90);
    // Unregistered while both the item and the observer are alive, so that removing the item below
    // can't reach the observer.
    sideItem->removeObserver_forKeyPath(observer.get(), QOSTR("collapsed"));

    // Removing an item takes its view and its controller out.
    controller->removeSplitViewItem(sideItem);
    EXPECT_EQ(split->arrangedSubviews()->count(), 1u);
    EXPECT_EQ(side->view()->superview(), nullptr);
    EXPECT_EQ(side->parentViewController(), nullptr);
    // A single subview has no divider, so it gets the whole 301.
    EXPECT_EQ(Width(main->view()), 301);
    window->orderOut(nullptr);
}

} // namespace

namespace {

class TSplFilledView : public QOView {
    QO_CLASS(TSplFilledView, QOView)
public:
    double red = 0, blue = 0;
    void drawRect(QORect) override {
        GXContext* gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, red, 0, blue, 1);
        // Fills the whole bounds, not just the rectangle passed in, so a pixel inside the view has
        // its colour whichever part was asked to be redrawn.
        GXContextFillRect(gx, bounds());
    }
};

QO_DEFINE_CLASS(TSplFilledView, QOView)
QO_END_CLASS

class TSplBlackDividers : public QOSplitView {
    QO_CLASS(TSplBlackDividers, QOSplitView)
public:
    // Replaces the standard drawing completely and keeps each rectangle, so a test can check both
    // where the divider was drawn and that this override painted it.
    void drawDividerInRect(QORect rect) override {
        rects.push_back(rect);
        GXContext* gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, 0, 0, 0, 1);
        GXContextFillRect(gx, rect);
    }
    std::vector<QORect> rects;
};

QO_DEFINE_CLASS(TSplBlackDividers, QOSplitView)
QO_END_CLASS

TEST(ToolkitSplitViewDrawing, DividersAreDrawnBetweenTheSubviewsThroughTheGraphicsLayer) {
    QOAutoreleasePool pool;
    // Reset here and again at the end, so windows and state from other tests don't mix with the
    // ones drawn here.
    toolkittest::ResetApplication();
    // The first pass checks the built-in divider drawing, the second that a subclass can take it
    // over.
    for (bool custom : {false, true}) {
        QOStrong<QOWindow> window =
            toolkittest::MakeWindow({{100, 100}, {209, 50}}, QOWindowStyleMaskBorderless);
        // Both arms must give a strong reference to the base type, so the subclass instance is
        // wrapped again from its plain pointer before the temporary lets go of it.
        QOStrong<QOSplitView> split =
            custom ? QOStrong<QOSplitView>(MakeView<TSplBlackDividers>({{0, 0}, {209, 50}}).get())
                   : MakeView<QOSplitView>({{0, 0}, {209, 50}});
        split->setVertical(true); // thick dividers: 9 points
        auto left = MakeView<TSplFilledView>({{0, 0}, {100, 50}});
        auto right = MakeView<TSplFilledView>({{0, 0}, {100, 50}});
        left->red = 1;
        right->blue = 1;
        split->addArrangedSubview(left);
        split->addArrangedSubview(right);
        // The red view covers 0 to 100, the divider 100 to 109, and the blue view 109 to 209.
        split->setPosition_ofDividerAtIndex(100, 0);
        window->setContentView(split.get());
        window->orderFront(nullptr);
        // Drawing has to happen before the window's image is fetched, or the pixels below would
        // not yet show the views.
        window->displayIfNeeded();
        QOBitmapImageRep* picture = QOOffscreenBackend::Current()->imageOfWindow(window.get());
        EXPECT_TRUE(drawingtest::Near(drawingtest::PixelAt(picture, 50, 25), {255, 0, 0, 255}));
        EXPECT_TRUE(drawingtest::Near(drawingtest::PixelAt(picture, 160, 25), {0, 0, 255, 255}));
        // The middle of the divider, 100 + 4.5, is the point furthest from both subviews.
        drawingtest::RGBA divider = drawingtest::PixelAt(picture, 104.5, 25);
        if (custom) {
            EXPECT_TRUE(drawingtest::Near(divider, drawingtest::kBlack)) << divider;
            // The cast holds only on the custom pass, where the split was created as this
            // subclass. The last rectangle is used because the divider may be drawn more than
            // once.
            EXPECT_EQ(static_cast<TSplBlackDividers*>(split.get())->rects.back(),
                      (QORect{{100, 0}, {9, 50}}));
        } else {
            // The separator colour over the window's background: neither subview shows there.
            EXPECT_FALSE(drawingtest::Near(divider, {255, 0, 0, 255}, 60)) << divider;
            EXPECT_FALSE(drawingtest::Near(divider, {0, 0, 255, 255}, 60)) << divider;
        }
        window->orderOut(nullptr);
    }
    toolkittest::ResetApplication();
}

} // namespace
