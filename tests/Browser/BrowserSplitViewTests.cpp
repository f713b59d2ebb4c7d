// The browser's split view (divider positions with collapsed and hidden dividers, the animated
// divider move, the divider thickness, the notification at the end of a live resize) and the
// browser split view controller with its tags column (width floor and storage, expanding and
// collapsing, the browser view, the focus question).

#include "Browser/RV_TBrowserSplitViewController.h"
#include "Browser/RV_TSplitView.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "support/RunLoopSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The system's holders: new objects adopted from their initialisers.
template <class V> TQORef<V> MakeView(QORect frame) {
    // The initialiser's result needs a cast back to V. AdoptQORef takes over the reference that
    // comes with the new object, so the holder is its owner from the start.
    return AdoptQORef(static_cast<V*>((new V)->initWithFrame(frame)));
}

template <class T> TQORef<T> MakeObject() {
    return AdoptQORef(static_cast<T*>((new T)->init()));
}

// TAutoRef holds the reference from the initialiser and gives it up on return. The returned TQORef
// is built before that happens and has its own hold, so the window survives the hand-over.
TQORef<QOWindow> MakeWindow(QORect content, QOWindowStyleMask style) {
    TAutoRef<QOWindow*> window(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(content, style, QOBackingStoreBuffered, false));
    return TQORef<QOWindow>(window.get());
}

// The width of the tags column is stored under 200 and the switch for slow animation under 27.
// Both outlive a test, so the fixtures that use them remove them again.
constexpr auto kTagsColumnWidthID = UDefaults::RegistryID(200);
constexpr auto kSlowAnimationID = UDefaults::RegistryID(27);

// Hides the dividers it is told to (asked only where the split view asks).
class TBSplHidingDelegate : public QOObject, public QOSplitViewDelegate {
    QO_CLASS(TBSplHidingDelegate, QOObject)
public:
    bool splitView_shouldHideDividerAtIndex(QOSplitView*, long index) override { return index == hide; }
    // No divider has index -1, so the delegate hides nothing until a test sets this.
    long hide = -1;
};

QO_DEFINE_CLASS(TBSplHidingDelegate, QOObject)
QO_ADOPTS(QOSplitViewDelegate)
QO_METHOD(splitView_shouldHideDividerAtIndex, "splitView:shouldHideDividerAtIndex:")
QO_END_CLASS

class TBSplNoteCounter : public QOObject {
    QO_CLASS(TBSplNoteCounter, QOObject)
public:
    void note(QONotification* n) {
        ++count;
        lastObject = n->object();
    }
    int count = 0;
    // Kept only to compare addresses. The counter does not keep the sender alive, so the pointer
    // must not be followed.
    const QOObject* lastObject = nullptr;
};

QO_DEFINE_CLASS(TBSplNoteCounter, QOObject)
QO_METHOD(note, "note:")
QO_END_CLASS

// A vertical RV_TSplitView with a 1-point divider holding subviews of the widths, placed end to
// end.
TQORef<RV_TSplitView> MakeSplit(const std::vector<double>& widths, std::vector<QOView*>* views) {
    // Each subview counts its width plus one point for a divider, and the frame then takes one
    // point off because no divider follows the last subview. Widths 200, 500 and 100 give 803, so
    // the split view is 802 wide.
    double total = 0;
    for (double w : widths)
        total += w + 1;
    TQORef<RV_TSplitView> split = MakeView<RV_TSplitView>({{0, 0}, {total - 1, 100}});
    split->setVertical(true);
    // The thickness has to be set before the dividers are placed, because the positions below
    // count one point for each of them.
    split->setDividerThickness(1);
    for (double w : widths) {
        TQORef<QOView> v = MakeView<QOView>({{0, 0}, {w, 100}});
        split->addArrangedSubview(v);
        // Only plain pointers are handed out, and the local holder ends with each pass of the
        // loop. The split view keeps the subviews alive, so the pointers are good for as long as
        // it is.
        views->push_back(v.get());
    }
    double at = 0;
    // Dividers are placed from left to right, each at the end of its subview, and the extra point
    // steps over the divider itself. With 200, 500 and 100 they land at 200 and 701. The last
    // subview has no divider and takes what is left.
    for (size_t i = 0; i + 1 < widths.size(); ++i) {
        at += widths[i];
        split->setPosition_ofDividerAtIndex(at, static_cast<long>(i));
        at += 1;
    }
    return split;
}

// A divider's position is the sum of the subviews and visible dividers before it. A collapsed
// subview adds nothing, and its divider adds nothing either if the delegate hides it.
TEST(BrowserSplitView, DividerPositionsCountCollapsedSubviewsAsEmpty) {
    QOAutoreleasePool pool;
    std::vector<QOView*> views;
    TQORef<RV_TSplitView> split = MakeSplit({200, 500, 100}, &views);
    // The last subview takes the room a collapsed one gives up.
    split->setHoldingPriority_forSubviewAtIndex(300, 0);
    split->setHoldingPriority_forSubviewAtIndex(300, 1);
    auto delegate = MakeObject<TBSplHidingDelegate>();
    split->setDelegate(delegate.get());

    struct Case {
        const char* what;
        bool collapseFirst;
        long hide;
        double divider0, divider1;
    };
    // Divider 1 lies at 200 + 1 + 500 = 701 with nothing collapsed, at 0 + 1 + 500 = 501 with the
    // first subview collapsed, and at 0 + 0 + 500 = 500 when divider 0 is hidden as well.
    const Case cases[] = {
        {"nothing collapsed", false, -1, 200, 701},
        {"nothing collapsed, divider 0 hidden: a non-empty subview keeps its divider", false, 0, 200, 701},
        {"first collapsed", true, -1, 0, 501},
        {"first collapsed and divider 0 hidden", true, 0, 0, 500},
    };
    for (const Case& c : cases) {
        // The delegate's answer is set before the collapse, so it is already in force when the
        // split view lays itself out for this row.
        delegate->hide = c.hide;
        split->_setSubview_collapsed(views[0], c.collapseFirst);
        // The middle subview has to keep its 500 points in each row, because the expected position
        // of divider 1 is worked out from that width.
        EXPECT_EQ(split->sizeOfSubviewAtIndex(1).width, 500) << c.what;
        EXPECT_EQ(split->positionOfDividerAtIndex(0), c.divider0) << c.what;
        EXPECT_EQ(split->positionOfDividerAtIndex(1), c.divider1) << c.what;
    }
    // A collapsed subview's frame may keep a width; its size along the split is 0 all the same.
    EXPECT_EQ(split->sizeOfSubviewAtIndex(0), (QOSize{0, 100}));
    // An index past the last subview gives a zero size and does not fail.
    EXPECT_EQ(split->sizeOfSubviewAtIndex(7), QOZeroSize);
    // The delegate is declared after the split view and so is released before it. Clearing the
    // pointer keeps the split view from being left with a delegate that has gone.
    split->setDelegate(nullptr);
}

TEST(BrowserSplitView, TheDividerThicknessIsTheStoredOneUntilMinusOne) {
    QOAutoreleasePool pool;
    TQORef<RV_TSplitView> split = MakeView<RV_TSplitView>({{0, 0}, {100, 100}});
    split->setDividerStyle(QOSplitViewDividerStyleThin);
    // The qualified call passes by the override and asks the toolkit's class directly. This is the
    // value that must come back whenever no thickness has been stored.
    const double toolkits = split->QOSplitView::dividerThickness();
    EXPECT_EQ(split->dividerThickness(), toolkits);
    split->setDividerThickness(5);
    EXPECT_EQ(split->dividerThickness(), 5);
    // Setting -1 takes the stored thickness away again, so the toolkit's value for the divider
    // style applies as it did at the start.
    split->setDividerThickness(-1);
    EXPECT_EQ(split->dividerThickness(), toolkits);
    EXPECT_FALSE(split->isSpringLoaded());
    EXPECT_TRUE(split->isOpaque());
}

class BrowserSplitViewAnimation : public toolkittest::ToolkitFakeClockFixture {
protected:
    void TearDown() override {
        // Five seconds is longer than the slowest move tested here, 1.8 seconds, so no animation
        // runs on into the next test. The base fixture is taken down last because the run loop is
        // still needed for this.
        rovantest::SpinMainRunLoopFor(5);
        rovantest::DrainMainRunLoop();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kSlowAnimationID);
        ToolkitFakeClockFixture::TearDown();
    }
};

TEST_F(BrowserSplitViewAnimation, AnimatedMovesShareTheRoomOrCollapseOneSide) {
    QOAutoreleasePool pool;
    struct Case {
        const char* what;
        double position;
        QORect first, second;
    };
    // Subviews from 0 to 200 and from 201 to 700; the far edge of the second stays at 700.
    const Case cases[] = {
        {"inside", 150, {{0, 0}, {150, 100}}, {{151, 0}, {549, 100}}},
        {"beyond the second's end", 800, {{0, 0}, {699, 100}}, {{700, 0}, {0, 100}}},
        {"before the first's start", -10, {{0, 0}, {0, 100}}, {{1, 0}, {699, 100}}},
    };
    for (const Case& c : cases) {
        std::vector<QOView*> views;
        TQORef<RV_TSplitView> split = MakeSplit({200, 499}, &views);
        split->animatePosition_ofDividerAtIndex(c.position, 0);
        // A plain move lasts 0.3 seconds, so the frames are read just as it ends, when they must
        // match the targets exactly.
        rovantest::SpinMainRunLoopFor(0.3);
        EXPECT_EQ(views[0]->frame(), c.first) << c.what;
        EXPECT_EQ(views[1]->frame(), c.second) << c.what;
    }
}

TEST_F(BrowserSplitViewAnimation, TheMoveLetsGoOfTheSplitViewWhenItEnds) {
    // Declared outside the block so that it can still be asked after the split view's holder and
    // the pool are gone.
    TQOWeakPtr<RV_TSplitView> weak;
    {
        // The pool is declared first in the block and so is emptied last, after the holder has let
        // go. References left in it would otherwise keep the split view alive and fail the check
        // at the end.
        QOAutoreleasePool pool;
        std::vector<QOView*> views;
        TQORef<RV_TSplitView> split = MakeSplit({200, 499}, &views);
        weak = TQOWeakPtr<RV_TSplitView>(split.get());
        split->animatePosition_ofDividerAtIndex(150, 0);
        EXPECT_TRUE(split->wantsLayer()) << "layer-backed while the move runs";
        rovantest::SpinMainRunLoopFor(0.5);
        EXPECT_FALSE(split->wantsLayer()) << "its own layer-backing flag given back";
    }
    // Work still queued on the main run loop could hold the split view, so it is run before the
    // weak pointer is checked.
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(weak.Expired()) << "nothing keeps the split view alive after the move";
}

TEST_F(BrowserSplitViewAnimation, ShiftWithSlowAnimationTakesSixTimesAsLong) {
    QOAutoreleasePool pool;
    struct Case {
        const char* what;
        QOEventModifierFlags flags;
        bool slowAnimation;
        double duration;
    };
    const Case cases[] = {
        {"plain", 0, true, 0.3},
        {"Shift", QOEventModifierFlagShift, true, 1.8},
        {"Shift with slow animation off", QOEventModifierFlagShift, false, 0.3},
        {"Shift and Command", QOEventModifierFlagShift | QOEventModifierFlagCommand, true, 0.3},
    };
    for (const Case& c : cases) {
        RV_TUserDefaults::setBool_forRegID(c.slowAnimation, kSlowAnimationID);
        std::vector<QOView*> views;
        TQORef<RV_TSplitView> split = MakeSplit({200, 499}, &views);
        // The modifiers are set just for the call that starts the move and cleared straight after
        // it. The 1.8 seconds in the Shift row therefore also show that the duration is settled at
        // the start and not asked for again while the move runs.
        QOEventSetCurrentModifierFlags(c.flags);
        split->animatePosition_ofDividerAtIndex(150, 0);
        QOEventSetCurrentModifierFlags(0);
        const QOTimeInterval start = QOClockNow();
        // The width shrinks from 200 to 150, so 0.05 seconds before the end it must still be above
        // 150. Together with the exact check at the end this pins the duration from both sides.
        rovantest::SpinMainRunLoopUntilDate(start + c.duration - 0.05);
        EXPECT_GT(views[0]->frame().size.width, 150) << c.what << ": still moving";
        rovantest::SpinMainRunLoopUntilDate(start + c.duration);
        EXPECT_EQ(views[0]->frame().size.width, 150) << c.what;
        // Gives the work at the end of the move time to run before this row's split view is
        // released.
        rovantest::SpinMainRunLoopFor(1);
    }
}

TEST(BrowserSplitView, ALiveResizePostsTheSplitterChangeOnceAtItsEnd) {
    QOAutoreleasePool pool;
    toolkittest::ResetApplication();
    TQORef<QOWindow> window =
        MakeWindow({{100, 100}, {400, 200}}, QOWindowStyleMaskTitled | QOWindowStyleMaskResizable);
    std::vector<QOView*> views;
    TQORef<RV_TSplitView> split = MakeSplit({200, 199}, &views);
    // The split view follows the content view's size, so resizing the window below reaches it as
    // well.
    split->setAutoresizingMask(QOViewWidthSizable | QOViewHeightSizable);
    window->contentView()->addSubview(split);
    window->orderFront(nullptr);
    auto counter = MakeObject<TBSplNoteCounter>();
    // No sender is given, so the counter hears the notification from any object. The test can then
    // check for itself that the sender is the window and not the split view.
    QONotificationCenter::defaultCenter()->addObserver_selector_name_object(
        counter.get(), QOSel("note:"), kSplitterChangeNotification, nullptr);

    // Two size changes fall inside one live resize. The count has to stay 0 through both and go to
    // 1 at the end, so listeners are told once for a resize and not for each step of it.
    window->_startLiveResize();
    window->setContentSize({500, 200});
    window->setContentSize({600, 200});
    EXPECT_EQ(counter->count, 0) << "nothing while the resize lasts";
    window->_endLiveResize();
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(counter->lastObject, window.get());
    // A divider drag is a live resize of the split view too.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {150, 50}, window.get()), false);
    // The drag and the release are queued before the press is sent, because the press is handled
    // by following the mouse until it is released. Both go to the end of the queue, so the drag to
    // 150 is taken before the release.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, {150, 50}, window.get()), false);
    window->makeKeyAndOrderFront(nullptr);
    // The window resize may have moved the divider, so the press asks for its present position and
    // does not rely on the 200 it started with.
    QOApp->sendEvent(
        toolkittest::Mouse(QOEventTypeLeftMouseDown, {split->positionOfDividerAtIndex(0), 50}, window.get()));
    EXPECT_EQ(counter->count, 2);
    EXPECT_EQ(views[0]->frame().size.width, 150);

    // The observer is removed while the counter still exists, so the notification centre is not
    // left with an object that has gone.
    QONotificationCenter::defaultCenter()->removeObserver(counter.get());
    window->orderOut(nullptr);
    toolkittest::ResetApplication();
}

// -- The browser split view controller

class TBSplTagDelegate : public QOObject, public TTagColumnTableViewControllerDelegate {
    // The smallest delegate that the tags column can be expanded with: it offers no browser view
    // controller and ignores changes of the selected tag.
    QO_CLASS(TBSplTagDelegate, QOObject)
public:
    QOViewController* browserViewControllerForTagColumn(RV_TTagColumnTableViewController*) override {
        return nullptr;
    }
    void tagColumnTableViewController_selectedTagNodeChanged(RV_TTagColumnTableViewController*,
                                                             const TRENode&) override {}
};

QO_DEFINE_CLASS(TBSplTagDelegate, QOObject)
QO_ADOPTS(TTagColumnTableViewControllerDelegate)
QO_END_CLASS

class TBSplKeyCounter : public QOObject {
    QO_CLASS(TBSplKeyCounter, QOObject)
public:
    // Only the key paths are kept, one entry for each notification, so the number of entries tells
    // how often a change was announced.
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject*, QODictionary*,
                                                        void*) override {
        keys.push_back(keyPath->utf8());
    }
    std::vector<std::string> keys;
};

QO_DEFINE_CLASS(TBSplKeyCounter, QOObject)
QO_END_CLASS

class BrowserSplitViewControllerTest : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // With no width stored, the tags column opens at its default of 190, which the dragging
        // test relies on.
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kTagsColumnWidthID);
        TAutoRef<RV_TBrowserSplitViewController*> made(
            (new RV_TBrowserSplitViewController)->initWithFrame({{0, 0}, {800, 400}}));
        controller = made.get();
        // The 10 by 10 frame is deliberately unlike the column's, so that the view filling the
        // column can only come from its being pinned there.
        browserView = MakeView<QOView>({{0, 0}, {10, 10}});
        controller->setBrowserView(browserView.get());
        window = MakeWindow({{100, 100}, {800, 400}}, QOWindowStyleMaskBorderless);
        QOView* split = controller->view();
        window->contentView()->addSubview(split);
        // The split view is tied to all edges of the content view, which gives the 800 by 400 that
        // the frames in these tests are worked out from.
        ResizeWithSuperview(split, TString(), kViewEdgeAll);
        window->makeKeyAndOrderFront(nullptr);
        window->layoutIfNeeded();
        delegate = MakeObject<TBSplTagDelegate>();
    }
    void TearDown() override {
        // The controller is told to tear down while its window and views still exist, and only
        // then released. The stored width is removed after that, so that a width stored by the
        // controller is not left for the next test.
        controller->aboutToTearDown();
        window->orderOut(nullptr);
        controller = nullptr;
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kTagsColumnWidthID);
        ToolkitFixture::TearDown();
    }
    void expand() { controller->expandTagsColumn_containerLayoutManager(delegate.get(), nullptr); }
    double storedWidth() { return RV_TUserDefaults::doubleForRegID(kTagsColumnWidthID); }

    // Members are destroyed in reverse order, so the pool, being first, is emptied after the
    // holders below it have let go.
    QOAutoreleasePool pool;
    TQORef<RV_TBrowserSplitViewController> controller;
    TQORef<QOView> browserView;
    TQORef<QOWindow> window;
    TQORef<TBSplTagDelegate> delegate;
};

TEST_F(BrowserSplitViewControllerTest,
       TheBrowserColumnHoldsTheBrowserViewPinnedAndSettingItAgainDoesNothing) {
    RV_TSplitView* split = controller->splitView();
    EXPECT_TRUE(split->isVertical());
    EXPECT_EQ(split->dividerStyle(), QOSplitViewDividerStyleThin);
    EXPECT_FALSE(split->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(split->delegate(), static_cast<QOSplitViewDelegate*>(controller.get()));
    QOView* column = controller->browserColumnView();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(browserView->superview(), column);
    EXPECT_EQ(browserView->frame(), column->bounds());
    EXPECT_EQ(column->frame().size, (QOSize{800, 400}));
    EXPECT_TRUE(controller->isTagsColumnCollapsed());
    EXPECT_EQ(split->arrangedSubviews()->count(), 1u);

    // The count is the measure for both steps below. Setting the same view again must add no
    // constraints, and putting in another view must end with the same number, so the old view's
    // constraints have to go with it.
    const QOUInteger constraints = column->constraints()->count();
    controller->setBrowserView(browserView.get());
    EXPECT_EQ(column->constraints()->count(), constraints);
    EXPECT_EQ(browserView->superview(), column);

    // Another view takes the old one's place; the old one leaves.
    TQORef<QOView> other = MakeView<QOView>({{0, 0}, {10, 10}});
    controller->setBrowserView(other.get());
    EXPECT_EQ(browserView->superview(), nullptr);
    EXPECT_EQ(other->superview(), column);
    EXPECT_EQ(column->constraints()->count(), constraints);
}

TEST_F(BrowserSplitViewControllerTest, AStoredNarrowWidthGivesAFrameTheConstraintHoldsTo150) {
    // 120 lies below the smallest width of 150, which makes the stored width and the width held by
    // the constraint differ.
    RV_TUserDefaults::setInteger_forRegID(120, kTagsColumnWidthID);
    auto counter = MakeObject<TBSplKeyCounter>();
    controller->addObserver_forKeyPath_options_context(counter.get(), QOSTR("isTagsColumnCollapsed"), 0,
                                                       nullptr);
    expand();
    // The observer is removed before the first check, so a failed assertion further down cannot
    // leave the controller with an observer that has gone.
    controller->removeObserver_forKeyPath(counter.get(), QOSTR("isTagsColumnCollapsed"));
    EXPECT_FALSE(counter->keys.empty()) << "observers of isTagsColumnCollapsed hear the expansion";
    EXPECT_FALSE(controller->isTagsColumnCollapsed());

    QOView* tags = controller->tagsColumnView();
    ASSERT_NE(tags, nullptr);
    RV_TTagColumnTableViewController* table = controller->tagColumnTableViewController();
    ASSERT_NE(table, nullptr);
    QOScrollView* scroll = table->enclosingScrollView();
    EXPECT_EQ(scroll->superview(), tags);
    EXPECT_EQ(table->tableView()->numberOfRows(), 0);
    // The column sits left of the browser, with the browser's holding priority plus 1.
    RV_TSplitView* split = controller->splitView();
    EXPECT_EQ(split->arrangedSubviews()->objectAtIndex(0), tags);
    EXPECT_EQ(controller->tagsSplitViewItem()->holdingPriority(),
              controller->browserSplitViewItem()->holdingPriority() + 1);
    bool found = false;
    // The constraint is found by its identifier. Other constraints may have none, so a null
    // identifier is ruled out before the comparison.
    for (QOUInteger i = 0; i < tags->constraints()->count(); ++i) {
        auto* c = static_cast<QOLayoutConstraint*>(tags->constraints()->objectAtIndex(i));
        if (c->identifier() && c->identifier()->isEqualToString(QOSTR("tagsColumnView minWidth"))) {
            found = true;
            EXPECT_EQ(c->constant(), 150);
            EXPECT_EQ(c->relation(), QOLayoutRelationGreaterThanOrEqual);
        }
    }
    EXPECT_TRUE(found);

    // The table's scroll view was given the stored width; the column is held at 150, and the
    // next layout pass gives the scroll view, pinned inside it, the same.
    EXPECT_EQ(scroll->frame().size.width, 120);
    EXPECT_EQ(tags->frame().size.width, 150);
    window->layoutIfNeeded();
    EXPECT_EQ(tags->frame().size.width, 150);
    EXPECT_EQ(scroll->frame().size.width, 150);
    // The browser column starts after the tags column and the divider, at 150 + 1 = 151, and takes
    // the remaining 800 - 151 = 649 points.
    EXPECT_EQ(controller->browserColumnView()->frame(), (QORect{{151, 0}, {649, 400}}));
    EXPECT_EQ(storedWidth(), 150) << "the held width is stored";

    struct Case {
        double width, stored;
    };
    // Fractions are cut off and the result is never below 150. So 212.6 is stored as 212, while
    // 120.7 and -3 both become 150. The cached width has to match the stored one each time.
    for (const Case& c : {Case{120.7, 150}, Case{212.6, 212}, Case{150, 150}, Case{-3, 150}}) {
        controller->saveTagsColumnWidthToDisk(c.width);
        EXPECT_EQ(storedWidth(), c.stored) << c.width;
        EXPECT_EQ(controller->tagsColumnWidthCache(), c.stored) << c.width;
    }
}

TEST_F(BrowserSplitViewControllerTest, DraggingTheDividerStoresTheFlooredWidth) {
    expand();
    window->layoutIfNeeded();
    RV_TSplitView* split = controller->splitView();
    ASSERT_EQ(split->positionOfDividerAtIndex(0), 190);
    // As in the live resize test, the drag and the release are queued first, and the press sent
    // last sets the whole drag going.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {212.6, 50}, window.get()),
                             false);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, {212.6, 50}, window.get()), false);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, {190, 50}, window.get()));
    // Only the stored width loses its fraction. The column itself stays at 212.6, so the next
    // press has to be made at 212.6 to hit the divider.
    EXPECT_EQ(controller->tagsColumnView()->frame().size.width, 212.6);
    EXPECT_EQ(storedWidth(), 212);
    // A drag below the floor is held at 150.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {40, 50}, window.get()), false);
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, {40, 50}, window.get()), false);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, {212.6, 50}, window.get()));
    EXPECT_EQ(controller->tagsColumnView()->frame().size.width, 150);
    EXPECT_EQ(storedWidth(), 150);
}

TEST_F(BrowserSplitViewControllerTest, ExpandingTwiceAndCollapsingTwiceChangeNothing) {
    auto counter = MakeObject<TBSplKeyCounter>();
    controller->addObserver_forKeyPath_options_context(counter.get(), QOSTR("tagsSplitViewItem"), 0, nullptr);
    expand();
    EXPECT_EQ(counter->keys.size(), 1u);
    QOSplitViewItem* item = controller->tagsSplitViewItem();
    // A holder and not a plain pointer, because the controller gives this object up when it
    // collapses. The test still has to ask whether it was torn down, and keeping it alive also
    // means that a later controller cannot turn up at the same address.
    TQORef<RV_TTagColumnTableViewController> table = controller->tagColumnTableViewController();
    window->layoutIfNeeded();
    // 230 differs from the column's actual width. It still being stored after the second expand()
    // shows that expanding an open column neither reads nor writes the width.
    controller->saveTagsColumnWidthToDisk(230);

    expand();
    EXPECT_EQ(counter->keys.size(), 1u);
    EXPECT_EQ(controller->tagsSplitViewItem(), item);
    EXPECT_EQ(controller->tagColumnTableViewController(), table.get());
    EXPECT_EQ(controller->splitView()->arrangedSubviews()->count(), 2u);
    EXPECT_EQ(storedWidth(), 230);

    // Collapsing stores the column's width and removes it with its table controller.
    const double width = controller->tagsColumnView()->frame().size.width;
    controller->collapseTagsColumn();
    EXPECT_EQ(counter->keys.size(), 2u);
    EXPECT_EQ(storedWidth(), width);
    EXPECT_TRUE(controller->isTagsColumnCollapsed());
    EXPECT_EQ(controller->tagsSplitViewItem(), nullptr);
    EXPECT_EQ(controller->tagColumnTableViewController(), nullptr);
    EXPECT_TRUE(table->isTornDown());
    EXPECT_EQ(controller->splitView()->arrangedSubviews()->count(), 1u);
    EXPECT_EQ(controller->browserColumnView()->frame().size.width, 800);

    // With the column already gone there is no width to store, so a second collapse must leave the
    // 240 alone and announce no change.
    controller->saveTagsColumnWidthToDisk(240);
    controller->collapseTagsColumn();
    EXPECT_EQ(counter->keys.size(), 2u);
    EXPECT_EQ(storedWidth(), 240);
    controller->removeObserver_forKeyPath(counter.get(), QOSTR("tagsSplitViewItem"));

    // Expanded again: built afresh at the stored width.
    expand();
    // Expanding does not bring the old table controller back. Only the stored 240 carries over
    // from the earlier column.
    EXPECT_NE(controller->tagColumnTableViewController(), table.get());
    window->layoutIfNeeded();
    EXPECT_EQ(controller->tagsColumnView()->frame().size.width, 240);
}

TEST_F(BrowserSplitViewControllerTest, TheTagsColumnHasTheFocusOnlyWhileExpanded) {
    expand();
    RV_TTagColumnTableViewController* table = controller->tagColumnTableViewController();
    ASSERT_TRUE(window->makeFirstResponder(table->tableView()));
    EXPECT_TRUE(controller->tagsColumnHasFocus());
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(controller->tagsColumnHasFocus());
    // The table is given the focus again so that the collapse happens while it is first responder.
    // The controller must then answer no, although nobody moved the focus away beforehand.
    window->makeFirstResponder(table->tableView());
    controller->collapseTagsColumn();
    EXPECT_FALSE(controller->tagsColumnHasFocus());
    // Selecting a tag selects nothing: the column has no rows yet.
    expand();
    // Clearing the selection on an empty table must be harmless: the selected node stays nil and
    // the row is -1, which means that no row is selected.
    controller->setTagsColumnSelection(TRENode::kNilNode);
    EXPECT_EQ(controller->tagColumnTableViewController()->selectedNode(), TRENode::kNilNode);
    EXPECT_EQ(controller->tagColumnTableViewController()->tableView()->selectedRow(), -1);
}

} // namespace
