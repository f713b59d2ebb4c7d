// Views: coordinate conversion in flipped and unflipped trees, hit testing, autoresizing, visible
// rectangles, the order of the move hooks, dirty regions, frame changes through the virtual
// setters, animation through the animator, appearance inheritance and tool tips.

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOScrollView.h"

#include "Platform/Toolkit/ToolkitTestSupport.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkittest;

namespace {

// Its y axis runs down from the top edge, so the frames of its subviews count from the top. The
// conversion and hit tests put it between ordinary views.
class TVFlippedView : public QOView {
    QO_CLASS(TVFlippedView, QOView)
public:
    bool isFlipped() const override { return true; }
};
QO_DEFINE_CLASS(TVFlippedView, QOView)
QO_END_CLASS

// Records its hooks into a shared log under its name.
std::vector<std::string> gHookLog;

class TVHookView : public QOView {
    QO_CLASS(TVHookView, QOView)
public:
    std::string name;
    void log(const std::string& what) { gHookLog.push_back(name + "." + what); }
    // A null window or superview is logged with "(nil)", which separates leaving from entering.
    void viewWillMoveToWindow(QOWindow* w) override { log(w ? "willMoveToWindow" : "willMoveToWindow(nil)"); }
    void viewDidMoveToWindow() override { log("didMoveToWindow"); }
    void viewWillMoveToSuperview(QOView* s) override {
        log(s ? "willMoveToSuperview" : "willMoveToSuperview(nil)");
    }
    void viewDidMoveToSuperview() override { log("didMoveToSuperview"); }
    // This hook and willRemoveSubview run on the superview, so their entries carry the parent's
    // name, not that of the view being moved.
    void didAddSubview(QOView*) override { log("didAddSubview"); }
    void willRemoveSubview(QOView*) override { log("willRemoveSubview"); }
    void viewDidHide() override { log("didHide"); }
    void viewDidUnhide() override { log("didUnhide"); }
};
QO_DEFINE_CLASS(TVHookView, QOView)
QO_END_CLASS

QOStrong<TVHookView> HookView(const char* name) {
    QOStrong<TVHookView> v = MakeView<TVHookView>(QOMakeRect(0, 0, 10, 10));
    v->name = name;
    return v;
}

// Never larger than 50 × 50, whichever setter changes the size.
class TVClampView : public QOView {
    QO_CLASS(TVClampView, QOView)
public:
    // The limit holds for setFrame and autoresizing only as long as both pass through this setter.
    // The literals are doubles because std::min needs both arguments to have one type.
    void setFrameSize(QOSize size) override {
        QOView::setFrameSize(QOMakeSize(std::min(size.width, 50.0), std::min(size.height, 50.0)));
    }
};
QO_DEFINE_CLASS(TVClampView, QOView)
QO_END_CLASS

class TVCounter : public QOObject {
    QO_CLASS(TVCounter, QOObject)
public:
    // Key-value changes and notifications feed the same number, so a test that wants to tell them
    // apart uses two counters.
    int count = 0;
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        count++;
    }
    // The notification centre finds this method by its selector, so it must also be registered as
    // "note:" below.
    void note(QONotification*) { count++; }
};
QO_DEFINE_CLASS(TVCounter, QOObject)
QO_METHOD(note, "note:")
QO_END_CLASS

class TVAnimationDelegate : public QOObject, public QOAnimationDelegate {
    QO_CLASS(TVAnimationDelegate, QOObject)
public:
    int starts = 0;
    int stops = 0;
    // Holds the flag of the latest stop only, and means nothing while stops is 0.
    bool lastFinished = false;
    void animationDidStart(QOAnimation*) override { starts++; }
    void animationDidStop_finished(QOAnimation*, bool finished) override {
        stops++;
        lastFinished = finished;
    }
};
QO_DEFINE_CLASS(TVAnimationDelegate, QOObject)
QO_METHOD(animationDidStart, "animationDidStart:")
QO_METHOD(animationDidStop_finished, "animationDidStop:finished:")
QO_ADOPTS(QOAnimationDelegate)
QO_END_CLASS

class TVTipOwner : public QOObject, public QOViewToolTipOwner {
    QO_CLASS(TVTipOwner, QOObject)
public:
    // The tag and pointer of the latest question are kept so that a test can compare them with
    // what it registered.
    long lastTag = 0;
    void* lastData = nullptr;
    QOString* view_stringForToolTip_point_userData(QOView*, long tag, QOPoint, void* data) override {
        lastTag = tag;
        lastData = data;
        return QOSTR("from owner");
    }
};
QO_DEFINE_CLASS(TVTipOwner, QOObject)
QO_ADOPTS(QOViewToolTipOwner)
QO_END_CLASS

class ToolkitView : public ToolkitFixture {};

// EXPECT_DOUBLE_EQ allows a few units in the last place, so flips and scales need not be bit
// exact. A failure is reported here, not at the calling line.
void ExpectPoint(QOPoint p, double x, double y) {
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
}

void ExpectRect(QORect r, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.size.width, w);
    EXPECT_DOUBLE_EQ(r.size.height, h);
}

// -- Conversions.

TEST_F(ToolkitView, ConversionsFollowFlippedAndUnflippedAncestors) {
    // window content (unflipped) > a (unflipped) > b (flipped) > c (unflipped)
    QOStrong<QOWindow> window = MakeWindow(QOMakeRect(100, 100, 300, 200));
    QOStrong<QOView> a = MakeView(QOMakeRect(10, 20, 100, 50));
    QOStrong<TVFlippedView> b = MakeView<TVFlippedView>(QOMakeRect(5, 5, 40, 30));
    QOStrong<QOView> c = MakeView(QOMakeRect(2, 3, 10, 10));
    window->contentView()->addSubview(a);
    a->addSubview(b);
    b->addSubview(c);

    // The origin of c is its bottom left corner. In flipped b that is x 2, y 3 + 10 = 13 from the
    // top. In a it is x 5 + 2 = 7, y 5 + (30 - 13) = 22. Adding a's origin gives (17, 42).
    ExpectPoint(c->convertPoint_toView(QOZeroPoint, nullptr), 17, 42);
    ExpectPoint(c->convertPoint_fromView(QOMakePoint(17, 42), nullptr), 0, 0);
    ExpectPoint(c->convertPoint_toView(QOZeroPoint, b), 2, 13);
    ExpectRect(c->convertRect_toView(c->bounds(), nullptr), 17, 42, 10, 10);
    // Compare the point above, which landed at y 13: a rectangle's origin is its smallest y, and
    // in a flipped view that is the top edge, so the result has y 3.
    ExpectRect(b->convertRect_fromView(c->bounds(), c), 2, 3, 10, 10);
    // A round trip through an unrelated branch comes back.
    QOStrong<QOView> sibling = MakeView(QOMakeRect(150, 10, 60, 60));
    window->contentView()->addSubview(sibling);
    // The point (4, 6) of c is (21, 48) in the window and (-129, 38) in the sibling. It lies
    // outside the sibling's bounds, and conversion must not clip it.
    QOPoint there = sibling->convertPoint_fromView(QOMakePoint(4, 6), c);
    ExpectPoint(c->convertPoint_fromView(there, sibling), 4, 6);
    // Into the screen through the window.
    ExpectPoint(window->convertPointToScreen(c->convertPoint_toView(QOZeroPoint, nullptr)), 117, 142);
}

TEST_F(ToolkitView, BoundsOriginAndScaleMoveAndScaleTheSubviews) {
    QOStrong<QOView> a = MakeView(QOMakeRect(0, 0, 100, 100));
    QOStrong<QOView> c = MakeView(QOMakeRect(20, 20, 10, 10));
    a->addSubview(c);
    // The bounds origin is the point shown at the view's corner, so subviews move the opposite
    // way: (20, 20) less (10, 5) is (10, 15).
    a->setBoundsOrigin(QOMakePoint(10, 5));
    ExpectPoint(c->convertPoint_toView(QOZeroPoint, nullptr), 10, 15);
    // The scale is 100 / 50 = 2 and applies after the bounds origin is taken off: (20 - 10) * 2 =
    // 20 and (20 - 5) * 2 = 30.
    a->setBoundsSize(QOMakeSize(50, 50)); // two points of frame per point of bounds
    ExpectPoint(c->convertPoint_toView(QOZeroPoint, nullptr), 20, 30);
    EXPECT_EQ(c->convertSize_toView(QOMakeSize(10, 10), nullptr), QOMakeSize(20, 20));
    // The frame keeps its size when the bounds are scaled; a later frame change keeps the scale.
    ExpectRect(a->frame(), 0, 0, 100, 100);
    // With the scale of 2 kept, a frame of 200 shows 200 / 2 = 100 points of bounds.
    a->setFrameSize(QOMakeSize(200, 200));
    EXPECT_EQ(a->bounds().size, QOMakeSize(100, 100));
}

// -- Hit testing.

TEST_F(ToolkitView, HitTestTakesTheFrontmostVisibleViewAndNeverAHiddenOne) {
    QOStrong<QOView> root = MakeView(QOMakeRect(0, 0, 100, 100));
    QOStrong<QOView> back = MakeView(QOMakeRect(0, 0, 60, 60));
    QOStrong<QOView> front = MakeView(QOMakeRect(20, 20, 60, 60));
    QOStrong<QOView> inner = MakeView(QOMakeRect(5, 5, 10, 10));
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(inner);

    // (30, 30) lies in both back and front. The later sibling is in front, and there the point is
    // (10, 10), inside inner, which spans 5 to 15. At (40, 40) it becomes (20, 20), past inner, so
    // front itself answers.
    EXPECT_EQ(root->hitTest(QOMakePoint(30, 30)), inner.get());
    EXPECT_EQ(root->hitTest(QOMakePoint(40, 40)), front.get());
    EXPECT_EQ(root->hitTest(QOMakePoint(10, 10)), back.get());
    EXPECT_EQ(root->hitTest(QOMakePoint(150, 10)), nullptr);
    front->setHidden(true);
    // The hidden view and everything under it are passed over.
    EXPECT_EQ(root->hitTest(QOMakePoint(30, 30)), back.get());
    // Back ends at 60, so with front hidden no subview covers (70, 70) and the root answers for
    // itself.
    EXPECT_EQ(root->hitTest(QOMakePoint(70, 70)), root.get());
    EXPECT_TRUE(inner->isHiddenOrHasHiddenAncestor());
    // Hiding counts for the view that is asked as well, not only for its subviews.
    root->setHidden(true);
    EXPECT_EQ(root->hitTest(QOMakePoint(10, 10)), nullptr);
}

TEST_F(ToolkitView, HitTestEdgesDependOnTheSuperviewsFlip) {
    // Points are in the superview's coordinates: in a flipped superview the top edge (min y)
    // belongs to the view and the bottom edge does not; unflipped, the other way round.
    QOStrong<TVFlippedView> flipped = MakeView<TVFlippedView>(QOMakeRect(0, 0, 100, 100));
    QOStrong<QOView> v = MakeView(QOMakeRect(10, 10, 20, 20));
    flipped->addSubview(v);
    // The view spans y 10 to 30, and just one of those two edges counts. That way, a point on the
    // border between two stacked views belongs to one of them.
    EXPECT_EQ(v->hitTest(QOMakePoint(15, 10)), v.get());
    EXPECT_EQ(v->hitTest(QOMakePoint(15, 30)), nullptr);
    QOStrong<QOView> plain = MakeView(QOMakeRect(0, 0, 100, 100));
    QOStrong<QOView> w = MakeView(QOMakeRect(10, 10, 20, 20));
    plain->addSubview(w);
    EXPECT_EQ(w->hitTest(QOMakePoint(15, 10)), nullptr);
    EXPECT_EQ(w->hitTest(QOMakePoint(15, 30)), w.get());
    // A flipped root measures its own frame in unflipped base coordinates.
    EXPECT_EQ(flipped->hitTest(QOMakePoint(15, 85)), v.get());
}

// -- Autoresizing.

TEST_F(ToolkitView, AutoresizingSpreadsTheChangeOverTheFlexibleParts) {
    // The superview grows from 100 by 100 to 200 by 150, so 100 points are shared horizontally and
    // 50 vertically. One flexible part takes them all, as when width 20 becomes 120. Several share
    // by their old sizes: margins 10 and 70 give 10 + 100 * 10 / 80 = 22.5. For the lower margin
    // 10 and height 20, the margin becomes 10 + 50 / 3 and the height 20 + 100 / 3.
    struct Case {
        QOAutoresizingMaskOptions mask;
        QORect expected;
    } cases[] = {
        {QOViewNotSizable, QOMakeRect(10, 10, 20, 20)},
        {QOViewWidthSizable, QOMakeRect(10, 10, 120, 20)},
        {QOViewMinXMargin, QOMakeRect(110, 10, 20, 20)},
        {QOViewMaxXMargin, QOMakeRect(10, 10, 20, 20)},
        // Margins 10 and 70 share the 100 points in proportion.
        {QOViewMinXMargin | QOViewMaxXMargin, QOMakeRect(22.5, 10, 20, 20)},
        {QOViewMinXMargin | QOViewWidthSizable | QOViewMaxXMargin, QOMakeRect(20, 10, 40, 20)},
        {QOViewHeightSizable | QOViewMinYMargin, QOMakeRect(10, 26.666666666666664, 20, 53.333333333333336)},
        {QOViewWidthSizable | QOViewHeightSizable, QOMakeRect(10, 10, 120, 70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        QOStrong<QOView> super = MakeView(QOMakeRect(0, 0, 100, 100));
        QOStrong<QOView> sub = MakeView(QOMakeRect(10, 10, 20, 20));
        sub->setAutoresizingMask(c.mask);
        super->addSubview(sub);
        super->setFrameSize(QOMakeSize(200, 150));
        ExpectRect(sub->frame(), c.expected.origin.x, c.expected.origin.y, c.expected.size.width,
                   c.expected.size.height);
        // Growing and shrinking back puts the view where it was.
        super->setFrameSize(QOMakeSize(100, 100));
        QORect back = sub->frame();
        // Thirds are not exact in binary, so the way back is compared with a tolerance. For the y
        // case, 26.67 of the flexible 80 points gives up a third of 50 and returns to 10.
        EXPECT_NEAR(back.origin.x, 10, 1e-9);
        EXPECT_NEAR(back.origin.y, 10, 1e-9);
        EXPECT_NEAR(back.size.width, 20, 1e-9);
        EXPECT_NEAR(back.size.height, 20, 1e-9);
    }
}

TEST_F(ToolkitView, EveryFrameChangeGoesThroughTheVirtualSizeSetter) {
    QOStrong<QOView> super = MakeView(QOMakeRect(0, 0, 40, 40));
    QOStrong<TVClampView> v = MakeView<TVClampView>(QOMakeRect(0, 0, 10, 10));
    // Only the size is limited; the origin (5, 5) passes through unchanged.
    v->setFrame(QOMakeRect(5, 5, 100, 100));
    ExpectRect(v->frame(), 5, 5, 50, 50);
    v->setFrameSize(QOMakeSize(20, 20));
    v->setAutoresizingMask(QOViewWidthSizable | QOViewHeightSizable);
    super->addSubview(v);
    // The superview grows by 360, which would make the view 380 wide and high. It ends at 50
    // because autoresizing also goes through the overridden setter.
    super->setFrameSize(QOMakeSize(400, 400));
    EXPECT_EQ(v->frame().size, QOMakeSize(50, 50));
    // With autoresizing off, the superview's shrinking must leave the view alone. The size of 30
    // is below the limit, so a change could not be hidden by the clamp.
    super->setAutoresizesSubviews(false);
    v->setFrameSize(QOMakeSize(30, 30));
    super->setFrameSize(QOMakeSize(40, 40));
    EXPECT_EQ(v->frame().size, QOMakeSize(30, 30));
}

TEST_F(ToolkitView, AFrameChangeIsAnnouncedOnceToObserversAndTheNotificationCentre) {
    QOStrong<QOView> v = MakeView(QOMakeRect(0, 0, 10, 10));
    QOStrong<TVCounter> kvo = QOStrong<TVCounter>::Adopt(new TVCounter);
    QOStrong<TVCounter> notes = QOStrong<TVCounter>::Adopt(new TVCounter);
    // Without the option for an initial value, registering announces nothing, so the count starts
    // at 0.
    v->addObserver_forKeyPath_options_context(kvo, QOSTR("frame"), QOKeyValueObservingOptionNew, nullptr);
    QONotificationCenter::defaultCenter()->addObserver_selector_name_object(
        notes, QOSel("note:"), QOViewFrameDidChangeNotification, v);
    // Both origin and size change here, yet observers must hear of one change and not of two.
    v->setFrame(QOMakeRect(1, 2, 30, 40));
    EXPECT_EQ(kvo->count, 1);
    EXPECT_EQ(notes->count, 1);
    v->setFrame(QOMakeRect(1, 2, 30, 40)); // no change, no announcement
    v->setFrameOrigin(QOMakePoint(5, 5));
    EXPECT_EQ(kvo->count, 2);
    EXPECT_EQ(notes->count, 2);
    // The switch silences the notification centre only. The size change below therefore leaves
    // notes at 2 while the key-value count goes on to 3.
    v->setPostsFrameChangedNotifications(false);
    v->setFrameSize(QOMakeSize(1, 1));
    EXPECT_EQ(notes->count, 2);
    EXPECT_EQ(kvo->count, 3);
    // Locals are destroyed in reverse order, so the counters would go before the view. Both are
    // unregistered first.
    v->removeObserver_forKeyPath(kvo, QOSTR("frame"));
    QONotificationCenter::defaultCenter()->removeObserver(notes);
}

// -- Visible rectangles.

TEST_F(ToolkitView, VisibleRectIsClippedByEveryAncestor) {
    QOStrong<QOWindow> window = MakeWindow(QOMakeRect(0, 0, 200, 200));
    QOStrong<QOView> clip = MakeView(QOMakeRect(10, 10, 50, 50));
    QOStrong<QOView> doc = MakeView(QOMakeRect(-20, 30, 100, 100));
    window->contentView()->addSubview(clip);
    clip->addSubview(doc);
    // The document shows where it overlaps the clip: x 0..50 and y 30..50 of the clip, that is
    // doc x 20..70, y 0..20.
    ExpectRect(doc->visibleRect(), 20, 0, 50, 20);
    // The clip is 50 wide, so a document starting at x 60 no longer overlaps it. Only emptiness is
    // checked here, since the origin of an empty overlap is not part of the rule.
    doc->setFrameOrigin(QOMakePoint(60, 0));
    EXPECT_TRUE(QORectIsEmpty(doc->visibleRect()));
    // Back to a place where the document would show, so that the hidden clip alone accounts for
    // the empty result. Likewise, the clip is shown again before it is removed below.
    doc->setFrameOrigin(QOMakePoint(0, 0));
    clip->setHidden(true);
    EXPECT_EQ(doc->visibleRect(), QOZeroRect);
    clip->setHidden(false);
    clip->removeFromSuperview();
    EXPECT_EQ(doc->visibleRect(), QOZeroRect); // outside a window
}

// -- The tree and its hooks.

TEST_F(ToolkitView, MoveHooksRunInOrderOverTheWholeSubtree) {
    QOStrong<QOWindow> window = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<TVHookView> super = HookView("super");
    window->contentView()->addSubview(super);
    QOStrong<TVHookView> child = HookView("child");
    QOStrong<TVHookView> grand = HookView("grand");
    child->addSubview(grand);
    // Building the trees ran hooks too; only the move itself is to be compared.
    gHookLog.clear();

    super->addSubview(child);
    // The moved view hears the superview hooks first and last. Between them the window hooks pass
    // over the subtree in two full sweeps, so by the first didMoveToWindow every view has had its
    // will-call. The new parent is told at the very end.
    EXPECT_EQ(gHookLog, (std::vector<std::string>{"child.willMoveToSuperview", "child.willMoveToWindow",
                                                  "grand.willMoveToWindow", "child.didMoveToWindow",
                                                  "grand.didMoveToWindow", "child.didMoveToSuperview",
                                                  "super.didAddSubview"}));
    EXPECT_EQ(grand->window(), window.get());
    gHookLog.clear();

    child->removeFromSuperview();
    // On removal the old parent is told first instead of last. The rest keeps the order of an
    // insertion, with null arguments.
    EXPECT_EQ(gHookLog, (std::vector<std::string>{"super.willRemoveSubview", "child.willMoveToSuperview(nil)",
                                                  "child.willMoveToWindow(nil)",
                                                  "grand.willMoveToWindow(nil)", "child.didMoveToWindow",
                                                  "grand.didMoveToWindow", "child.didMoveToSuperview"}));
    EXPECT_EQ(grand->window(), nullptr);
    EXPECT_EQ(child->superview(), nullptr);
    gHookLog.clear();

    // Outside a window only the superview hooks run.
    QOStrong<TVHookView> loose = HookView("loose");
    // The child already left its window, and loose is in none. So there is no window change to
    // report, and grand, whose own superview stays the same, hears nothing.
    loose->addSubview(child);
    EXPECT_EQ(gHookLog, (std::vector<std::string>{"child.willMoveToSuperview", "child.didMoveToSuperview",
                                                  "loose.didAddSubview"}));
}

TEST_F(ToolkitView, MovingAViewBetweenSuperviewsLeavesTheOldOne) {
    QOStrong<QOView> a = MakeView(QOMakeRect(0, 0, 10, 10));
    QOStrong<QOView> b = MakeView(QOMakeRect(0, 0, 10, 10));
    QOStrong<QOView> v = MakeView(QOMakeRect(0, 0, 1, 1));
    QOStrong<QOView> w = MakeView(QOMakeRect(0, 0, 1, 1));
    a->addSubview(v);
    a->addSubview(w);
    // Adding to the second superview is also the removal from the first; no call asks for it.
    b->addSubview(v);
    EXPECT_EQ(toolkittest::Pointers(a->_subviews()), (std::vector<QOView*>{w.get()}));
    EXPECT_EQ(toolkittest::Pointers(b->_subviews()), (std::vector<QOView*>{v.get()}));
    EXPECT_EQ(v->nextResponder(), b.get());
    // Positioned below, above, and replaced in place.
    QOStrong<QOView> x = MakeView(QOMakeRect(0, 0, 1, 1));
    // The list runs from back to front, so a view placed below v comes before it.
    b->addSubview_positioned_relativeTo(x, QOWindowBelow, v);
    EXPECT_EQ(toolkittest::Pointers(b->_subviews()), (std::vector<QOView*>{x.get(), v.get()}));
    // w still belongs to a at this point. It has to take the place of x in the list and leave a as
    // well, which is why a ends up empty.
    b->replaceSubview_with(x, w);
    EXPECT_EQ(toolkittest::Pointers(b->_subviews()), (std::vector<QOView*>{w.get(), v.get()}));
    EXPECT_EQ(x->superview(), nullptr);
    EXPECT_TRUE(a->_subviews().empty());
}

TEST_F(ToolkitView, AViewCannotHoldItselfOrAnAncestor) {
    QOStrong<QOView> a = MakeView(QOMakeRect(0, 0, 10, 10));
    QOStrong<QOView> b = MakeView(QOMakeRect(0, 0, 10, 10));
    a->addSubview(b);
    // This would close a loop in which a walk up the superviews never ends. The call, like the one
    // below, must be ignored and leave the existing tree as it was.
    b->addSubview(a);
    a->addSubview(a);
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(b->_subviews().size(), 0u);
    EXPECT_EQ(toolkittest::Pointers(a->_subviews()), (std::vector<QOView*>{b.get()}));
}

TEST_F(ToolkitView, HidingTellsTheVisibleSubtreeOnce) {
    QOStrong<TVHookView> a = HookView("a");
    QOStrong<TVHookView> b = HookView("b");
    QOStrong<TVHookView> c = HookView("c");
    a->addSubview(b);
    a->addSubview(c);
    // Hidden on its own before the log is cleared, so its own entry does not count below.
    c->setHidden(true);
    gHookLog.clear();
    a->setHidden(true);
    // c was hidden already: it hears nothing.
    EXPECT_EQ(gHookLog, (std::vector<std::string>{"a.didHide", "b.didHide"}));
    gHookLog.clear();
    b->setHidden(true); // under a hidden ancestor: nothing changes for anyone
    EXPECT_TRUE(gHookLog.empty());
}

TEST_F(ToolkitView, FindsTaggedViewsAndTheEnclosingScrollView) {
    QOStrong<QOScrollView> scroll =
        QOStrong<QOScrollView>::Adopt((new QOScrollView)->initWithFrame(QOMakeRect(0, 0, 100, 100)));
    QOStrong<QOView> inner = MakeView(QOMakeRect(0, 0, 10, 10));
    QOStrong<QOView> deeper = MakeView(QOMakeRect(0, 0, 5, 5));
    // The view is added directly rather than as a document, which is enough here: the search only
    // follows superviews.
    scroll->addSubview(inner);
    inner->addSubview(deeper);
    deeper->setTag(7);
    EXPECT_EQ(deeper->enclosingScrollView(), scroll.get());
    // The search starts above the view, so a scroll view does not enclose itself.
    EXPECT_EQ(scroll->enclosingScrollView(), nullptr);
    EXPECT_EQ(scroll->viewWithTag(7), deeper.get());
    EXPECT_EQ(scroll->viewWithTag(8), nullptr);
    // A view counts as its own ancestor here: inner is the superview of deeper, so the shared one
    // is inner itself.
    EXPECT_EQ(deeper->ancestorSharedWithView(inner), inner.get());
}

// -- Display.

TEST_F(ToolkitView, DirtyRegionsMergeAndReachTheWindowOnce) {
    // The backend is declared before the object that installs it. Destruction runs in reverse, so
    // it is taken out of use before it goes.
    RecordingBackend backend;
    ScopedBackend use(&backend);
    QOStrong<QOWindow> window = MakeWindow(QOMakeRect(0, 0, 200, 200));
    window->orderFront(nullptr);
    // Showing the window and adding the view both cause drawing of their own. Each is drained and
    // its records dropped, so that only the marks made below are counted.
    rovantest::DrainMainRunLoop();
    backend.presented.clear();
    QOStrong<QOView> v = MakeView(QOMakeRect(50, 50, 100, 100));
    window->contentView()->addSubview(v);
    rovantest::DrainMainRunLoop();
    backend.presented.clear();
    v->setNeedsDisplay(false);

    v->setNeedsDisplayInRect(QOMakeRect(0, 0, 20, 20));
    v->setNeedsDisplayInRect(QOMakeRect(5, 5, 5, 5));       // inside the first: nothing new
    v->setNeedsDisplayInRect(QOMakeRect(90, 90, 50, 50));   // clipped to the bounds
    v->setNeedsDisplayInRect(QOMakeRect(300, 300, 10, 10)); // outside: ignored
    // What is left is (0, 0, 20, 20) and the clipped (90, 90, 10, 10). They stay separate in the
    // list, while _dirtyRect gives the one rectangle around both, the full 100 by 100.
    ASSERT_EQ(v->_dirtyRects().size(), 2u);
    ExpectRect(v->_dirtyRects()[1], 90, 90, 10, 10);
    ExpectRect(v->_dirtyRect(), 0, 0, 100, 100);
    // The window's region is in its own coordinates, so it is moved by the view's origin (50, 50).
    ExpectRect(window->_dirtyRect(), 50, 50, 100, 100);
    // A big rectangle swallows the small ones.
    v->setNeedsDisplayInRect(QOMakeRect(0, 0, 100, 100));
    EXPECT_EQ(v->_dirtyRects().size(), 1u);

    rovantest::DrainMainRunLoop();
    ASSERT_EQ(backend.presented.size(), 1u);
    EXPECT_EQ(backend.presented[0].window, window.get());
    ExpectRect(backend.presented[0].rect, 50, 50, 100, 100);
    EXPECT_FALSE(window->viewsNeedDisplay());
    // Presenting clears the marks, so another drain has nothing to present.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(backend.presented.size(), 1u);

    // A window that is not on screen keeps its dirt until it is.
    window->orderOut(nullptr);
    // The marks made off screen present nothing, so the count stays at 1. Ordering the window in
    // then brings it to 2.
    v->setNeedsDisplay(true);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(backend.presented.size(), 1u);
    window->orderFront(nullptr);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(backend.presented.size(), 2u);
}

// A window on a recording backend, shown with one view at (50, 50, 100, 100), for the display
// deferral tests.
struct DeferralWindow {
    // Member order matters: the backend is installed before the window is made, and in reverse
    // destruction the view and window go while it is still installed.
    RecordingBackend backend;
    ScopedBackend use{&backend};
    QOStrong<QOWindow> window = MakeWindow(QOMakeRect(0, 0, 200, 200));
    QOStrong<QOView> view = MakeView(QOMakeRect(50, 50, 100, 100));
    DeferralWindow() {
        window->orderFront(nullptr);
        window->contentView()->addSubview(view);
        // Gets the first display out of the way. Its presentations stay recorded, so a test clears
        // them before counting.
        rovantest::DrainMainRunLoop();
    }
};

// A deferred display skips the turn after the deferral: what was marked, before or after, is
// presented once, in the turn after that; an explicit display still draws at once.
TEST_F(ToolkitView, ADeferredDisplayWaitsOneTurnAndThenPresentsOnce) {
    DeferralWindow shown;
    RecordingBackend& backend = shown.backend;
    QOWindow* window = shown.window.get();
    QOView* v = shown.view.get();
    // Handles at most one source and returns, which steps the loop turn by turn. Draining would
    // run through all the turns at once and hide the wait.
    const auto onePass = [] { QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 1.0, true); };

    for (const bool markedBefore : {false, true}) {
        SCOPED_TRACE(markedBefore ? "marked before the deferral" : "marked after the deferral");
        backend.presented.clear();
        // Marking first means a display may already be scheduled when the deferral is asked for;
        // that one has to wait as well.
        if (markedBefore) v->setNeedsDisplayInRect(QOMakeRect(0, 0, 10, 10));
        window->_deferScheduledDisplayOneTurn();
        v->setNeedsDisplayInRect(QOMakeRect(90, 90, 10, 10));
        onePass();
        EXPECT_TRUE(backend.presented.empty());
        // The marks survive the skipped turn; it only puts the drawing off.
        EXPECT_TRUE(window->viewsNeedDisplay());
        onePass();
        ASSERT_EQ(backend.presented.size(), 1u);
        // Marked before, the corners at 0 and at 90 join to the whole view, (50, 50, 100, 100) in
        // the window. Otherwise only the second mark exists, and 50 + 90 puts it at 140.
        if (markedBefore)
            ExpectRect(backend.presented[0].rect, 50, 50, 100, 100);
        else
            ExpectRect(backend.presented[0].rect, 140, 140, 10, 10);
        // A display left over from the first schedule would show up here as a second presentation.
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(backend.presented.size(), 1u);
    }

    backend.presented.clear();
    window->_deferScheduledDisplayOneTurn();
    v->setNeedsDisplay(true);
    // Draws although the deferral is still pending. The drain afterwards must find nothing left to
    // present.
    window->displayIfNeeded();
    EXPECT_EQ(backend.presented.size(), 1u);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(backend.presented.size(), 1u);
}

// The longer deferral lays the views out in the second turn without drawing, and presents once in
// the third; an explicit display still draws (and lays out) at once.
TEST_F(ToolkitView, ADisplayDeferredWithItsLayoutApartLaysOutInTheSecondTurnAndDrawsInTheThird) {
    DeferralWindow shown;
    RecordingBackend& backend = shown.backend;
    QOWindow* window = shown.window.get();
    QOView* v = shown.view.get();
    const auto onePass = [] { QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 1.0, true); };

    backend.presented.clear();
    window->_deferScheduledDisplayLayingOutFirst();
    // Otherwise the frame itself would be turned into constraints, and its width of 100 would
    // conflict with the 42 below.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The width serves as a probe for layout: it reads 100 until the views are laid out and 42
    // from then on, whether or not anything is drawn.
    v->widthAnchor()->constraintEqualToConstant(42)->setActive(true);
    v->setNeedsDisplay(true);
    onePass();
    EXPECT_TRUE(backend.presented.empty());
    // The first turn does neither part of the work, so the old width still stands.
    EXPECT_EQ(v->frame().size.width, 100);
    onePass();
    EXPECT_TRUE(backend.presented.empty());
    // The second turn has laid out but not drawn: the width is new, nothing is presented and the
    // window still needs display.
    EXPECT_EQ(v->frame().size.width, 42);
    EXPECT_TRUE(window->viewsNeedDisplay());
    onePass();
    ASSERT_EQ(backend.presented.size(), 1u);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(backend.presented.size(), 1u);

    backend.presented.clear();
    window->_deferScheduledDisplayLayingOutFirst();
    // Marks the window as a whole this time. The explicit display must not wait for either of the
    // deferred turns.
    window->setViewsNeedDisplay(true);
    window->displayIfNeeded();
    EXPECT_EQ(backend.presented.size(), 1u);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(backend.presented.size(), 1u);
}

// -- Animation.

using ToolkitViewAnimation = ToolkitFakeClockFixture;

TEST_F(ToolkitViewAnimation, TheAnimatorAnimatesTheFrameAndTellsTheDelegateOnce) {
    QOStrong<QOView> v = MakeView(QOMakeRect(0, 0, 10, 10));
    QOStrong<TVAnimationDelegate> delegate = QOStrong<TVAnimationDelegate>::Adopt(new TVAnimationDelegate);
    QOBasicAnimation* animation = QOBasicAnimation::animation();
    animation->setDelegate(delegate.get());
    // Setting the frame changes both size and origin, so the same animation is registered under
    // both keys. The delegate must still hear of one start and one stop.
    v->setAnimations(QODictionary::dictionaryWithPairs(
        {{QOSTR("frameSize"), animation}, {QOSTR("frameOrigin"), animation}}));

    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* context) {
            context->setDuration(0.5);
            v->animator()->setFrame(QOMakeRect(100, 0, 110, 10));
        },
        nullptr);
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_EQ(delegate->stops, 0);
    EXPECT_LT(v->frame().origin.x, 100); // still on its way
    // Half of the 0.5 seconds on the fake clock. Only the limits 0 and 100 are checked, so the
    // test does not depend on the timing curve.
    rovantest::SpinMainRunLoopFor(0.25);
    EXPECT_GT(v->frame().origin.x, 0);
    EXPECT_LT(v->frame().origin.x, 100);
    // Well past the end, at 1.25 seconds in total, so the exact final frame and the single stop
    // can be checked.
    rovantest::SpinMainRunLoopFor(1.0);
    ExpectRect(v->frame(), 100, 0, 110, 10);
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_EQ(delegate->stops, 1);
    EXPECT_TRUE(delegate->lastFinished);

    // Outside a group, or with duration 0, the change is immediate and nobody is told.
    v->animator()->setFrameOrigin(QOMakePoint(3, 4));
    ExpectPoint(v->frame().origin, 3, 4);
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* context) {
            context->setDuration(0);
            v->animator()->setAlphaValue(0.5);
        },
        nullptr);
    EXPECT_DOUBLE_EQ(v->alphaValue(), 0.5);
    EXPECT_EQ(delegate->starts, 1);
}

// -- Appearance and tool tips.

TEST_F(ToolkitView, EffectiveAppearanceIsInheritedAndObservable) {
    QOStrong<QOWindow> window = MakeWindow(QOMakeRect(0, 0, 100, 100));
    QOStrong<QOView> v = MakeView(QOMakeRect(0, 0, 10, 10));
    QOStrong<QOView> mine = MakeView(QOMakeRect(0, 0, 10, 10));
    window->contentView()->addSubview(v);
    window->contentView()->addSubview(mine);
    QOAppearance* dark = QOAppearance::appearanceNamed(QOAppearanceNameDark);
    QOAppearance* light = QOAppearance::appearanceNamed(QOAppearanceNameLight);
    mine->setAppearance(light);
    // Nothing is set on the view, the window or, after the fixture's reset, the application, so
    // this is the default appearance.
    EXPECT_EQ(v->effectiveAppearance(), light);

    QOStrong<TVCounter> observer = QOStrong<TVCounter>::Adopt(new TVCounter);
    QOStrong<TVCounter> mineObserver = QOStrong<TVCounter>::Adopt(new TVCounter);
    v->addObserver_forKeyPath_options_context(observer, QOSTR("effectiveAppearance"),
                                              QOKeyValueObservingOptionNew, nullptr);
    mine->addObserver_forKeyPath_options_context(mineObserver, QOSTR("effectiveAppearance"),
                                                 QOKeyValueObservingOptionNew, nullptr);
    // The nearest setting wins: the view's own, then the window's, then the application's. Here v
    // turns dark, while mine keeps its own light one and its observer hears nothing.
    QOApp->setAppearance(dark);
    EXPECT_EQ(v->effectiveAppearance(), dark);
    EXPECT_EQ(mine->effectiveAppearance(), light);
    EXPECT_EQ(observer->count, 1);
    EXPECT_EQ(mineObserver->count, 0);
    // The window's setting now hides the application's dark one. The view turns light again, which
    // is its second announced change.
    window->setAppearance(light);
    EXPECT_EQ(v->effectiveAppearance(), light);
    EXPECT_EQ(observer->count, 2);
    // Light is listed first, yet dark is the answer: an exact match counts for more than the order
    // of the names.
    EXPECT_EQ(dark->bestMatchFromAppearancesWithNames(
                  QOArray::arrayWithObjects({QOAppearanceNameLight, QOAppearanceNameDark})),
              QOAppearanceNameDark);
    // The counters were declared after the views and would be destroyed first, so they are
    // unregistered here.
    v->removeObserver_forKeyPath(observer, QOSTR("effectiveAppearance"));
    mine->removeObserver_forKeyPath(mineObserver, QOSTR("effectiveAppearance"));
}

TEST_F(ToolkitView, ToolTipRectanglesAskTheirOwner) {
    QOStrong<QOView> v = MakeView(QOMakeRect(0, 0, 100, 100));
    QOStrong<TVTipOwner> owner = QOStrong<TVTipOwner>::Adopt(new TVTipOwner);
    int data = 0;
    // The plain text is the fallback for points that no rectangle covers.
    v->setToolTip(QOSTR("plain"));
    long tag = v->addToolTipRect_owner_userData(QOMakeRect(0, 0, 50, 50), owner, &data);
    // A string can be the owner too, and is then itself the text, so it needs no user data.
    long stringTag = v->addToolTipRect_owner_userData(QOMakeRect(50, 50, 50, 50), QOSTR("fixed"), nullptr);
    EXPECT_NE(tag, stringTag);
    EXPECT_TRUE(v->_toolTipAtPoint(QOMakePoint(10, 10))->isEqual(QOSTR("from owner")));
    EXPECT_EQ(owner->lastTag, tag);
    EXPECT_EQ(owner->lastData, &data);
    EXPECT_TRUE(v->_toolTipAtPoint(QOMakePoint(60, 60))->isEqual(QOSTR("fixed")));
    // The rectangles cover the lower left and upper right quarters. (10, 90) is in neither, so the
    // view's own text answers.
    EXPECT_TRUE(v->_toolTipAtPoint(QOMakePoint(10, 90))->isEqual(QOSTR("plain")));
    // Removing by tag takes that rectangle alone, and its quarter falls back to the plain text.
    v->removeToolTip(tag);
    EXPECT_TRUE(v->_toolTipAtPoint(QOMakePoint(10, 10))->isEqual(QOSTR("plain")));
    // This removes the rectangle still registered at (60, 60) but leaves the view's own text in
    // place.
    v->removeAllToolTips();
    EXPECT_TRUE(v->_toolTipAtPoint(QOMakePoint(60, 60))->isEqual(QOSTR("plain")));
}

} // namespace
