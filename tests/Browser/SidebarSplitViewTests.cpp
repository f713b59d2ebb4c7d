// The sidebar split view controller of a pane, both inside a window and outside any: the split's
// two columns and what each holds, their holding priorities, the sidebar's first width from the
// stored one or from its rows, the divider's snap to the sidebar's optimal width under a user's
// drag, collapsing and expanding with and without animation and the notice of each, resizes that
// post no notice, the relayed requests and pictures, removing the sidebar column, and tear-down.
#include "Browser/RV_TSidebarSplitViewController.h"

#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TSplitView.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOInertDevices.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "Sidebar/TSidebarController.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr auto kSidebarWidthID = UDefaults::RegistryID(201);

// Counts one notification by name, keeping the last object.
class TSSplNoteCounter : public QOObject {
    QO_CLASS(TSSplNoteCounter, QOObject)
public:
    void note(QONotification* n) {
        ++count;
        lastObject = n->object();
        if (onNote) onNote();
    }
    int count = 0;
    std::function<void()> onNote;
    const QOObject* lastObject = nullptr;
};

QO_DEFINE_CLASS(TSSplNoteCounter, QOObject)
QO_METHOD(note, "note:")
QO_END_CLASS

TQORef<TSSplNoteCounter> Observe(QOString* name) {
    TQORef<TSSplNoteCounter> counter =
        AdoptQORef(static_cast<TSSplNoteCounter*>((new TSSplNoteCounter)->init()));
    QONotificationCenter::defaultCenter()->addObserver_selector_name_object(counter.get(), QOSel("note:"),
                                                                            name, nullptr);
    return counter;
}

// Where the split lives: in a window (pinned to its content view) or in no window at all.
enum class Placement { kOffscreen, kInWindow };

const char* Name(Placement placement) {
    return placement == Placement::kInWindow ? "in a window" : "offscreen";
}

size_t HapticCalls() {
    return QOHapticFeedbackManager::defaultPerformer()->_calls().size();
}

// The sidebar model over scripted sidebar containers: favourites of three folders, one with a
// long name, and no other places.
class SidebarSplitView : public nodetest::NodeFactoryTest {
protected:
    static constexpr OSType kCodes[] = {'favs', 'vols', 'proj', 'dtag', 'cldd'};

    void SetUp() override {
        NodeFactoryTest::SetUp();
        toolkittest::ResetApplication();
        for (OSType code : kCodes)
            ns::UseScriptedSidebarContainerForTesting(code, true);
        std::vector<ns::SidebarItemSpec> favourites;
        for (const char* name : {"Papers", "The quarterly projects under way", "Music"}) {
            fPlaces.dir(name);
            fFolders.push_back(nodetest::NodeAt(fPlaces / name));
            ns::SidebarItemSpec spec;
            spec.target = fFolders.back().GetNodeRef();
            favourites.push_back(spec);
        }
        ns::ReplaceSidebarItems(ns::SidebarContainer('favs'), favourites);
        fModel = TSidebarController::Instance(true);
        Settle();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kSidebarWidthID);
        fSidebarNotes = Observe(kSidebarDidChangeCollapsedStateNotification);
    }
    void TearDown() override {
        QONotificationCenter::defaultCenter()->removeObserver(fSidebarNotes.get());
        Drop();
        if (fWindow) fWindow->orderOut(nullptr);
        fWindow = nullptr;
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kSidebarWidthID);
        fModel.reset();
        TSidebarController::Finalize();
        fFolders.clear();
        Drain();
        for (OSType code : kCodes)
            ns::UseScriptedSidebarContainerForTesting(code, false);
        toolkittest::ResetApplication();
        NodeFactoryTest::TearDown();
    }
    void Settle() {
        Drain();
        rovantest::SpinMainRunLoopFor(0.2);
        Drain();
    }

    void Drop() {
        if (!fController) return;
        fController->aboutToTearDown();
        fController->removeSidebarColumn();
        fController->view()->removeFromSuperview();
        fController = nullptr;
    }

    void Build(Placement placement, QORect frame = QOMakeRect(0, 0, 800, 400)) {
        Drop();
        fContent = AdoptQORef(static_cast<RV_TView*>((new RV_TView)->initWithFrame(frame)));
        fManager = AdoptQORef(
            (new RV_TContainerLayoutManager)
                ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(fContent, nullptr, nullptr));
        fController = AdoptQORef(
            (new RV_TSidebarSplitViewController)
                ->initWithFrame_containerLayoutManager_browserContainerController(frame, fManager, nullptr));
        if (placement == Placement::kInWindow) {
            if (!fWindow)
                fWindow = rvtabletest::MakeWindow(QOMakeRect(100, 100, frame.size.width, frame.size.height),
                                                  QOWindowStyleMaskTitled | QOWindowStyleMaskResizable);
            fWindow->setContentSize(frame.size);
            QOView* split = fController->view();
            fWindow->contentView()->addSubview(split);
            ResizeWithSuperview(split, TString(), kViewEdgeAll);
            fWindow->makeKeyAndOrderFront(nullptr);
            fWindow->layoutIfNeeded();
        }
    }

    // Resizes the split: through its window in a window, directly otherwise.
    void Resize(Placement placement, QOSize size) {
        if (placement == Placement::kInWindow) {
            fWindow->setContentSize(size);
            fWindow->layoutIfNeeded();
        } else {
            fController->splitView()->setFrameSize(size);
        }
    }

    // Waits for the sidebar to show the model's items (its first population comes from the model).
    void WaitForSidebarRows() {
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] {
                Drain();
                RV_TSidebarView* outline = fController->sidebarViewController()->sidebar();
                return outline && outline->numberOfRows() > 1 && fController->sidebarOptimalWidth() > 0;
            },
            30))
            << "the sidebar never showed its items: "
            << fController->sidebarViewController()->sidebar()->numberOfRows() << " rows, optimal width "
            << fController->sidebarOptimalWidth() << ", zones "
            << fController->sidebarViewController()->localZones().size();
    }

    void Expand() {
        fController->expandSidebarColumn();
        if (fWindow) fWindow->layoutIfNeeded();
    }

    // A user's drag of the sidebar's divider through the window's dispatch: pressed on the
    // divider, moved to each x in turn, released at the last.
    void DragDivider(const std::vector<double>& moves) {
        const double from = fController->splitView()->_positionOfDividerAtIndex(0);
        auto mouse = [&](QOEventType type, double x) {
            return toolkittest::Mouse(type, {x, 200}, fWindow.get());
        };
        for (double x : moves)
            QOApp->postEvent_atStart(mouse(QOEventTypeLeftMouseDragged, x), false);
        QOApp->postEvent_atStart(mouse(QOEventTypeLeftMouseUp, moves.empty() ? from : moves.back()), false);
        QOApp->sendEvent(mouse(QOEventTypeLeftMouseDown, from));
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fPlaces{"sidebar-split-places"};
    std::vector<TRENode> fFolders;
    std::shared_ptr<TSidebarController> fModel;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RV_TSidebarSplitViewController> fController;
    TQORef<TSSplNoteCounter> fSidebarNotes;
};

constexpr Placement kPlacements[] = {Placement::kOffscreen, Placement::kInWindow};

TEST_F(SidebarSplitView, TheSplitHoldsACollapsedSidebarColumnBeforeTheBrowserColumn) {
    for (Placement placement : kPlacements) {
        SCOPED_TRACE(Name(placement));
        Build(placement);
        RV_TSplitView* split = fController->splitView();
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(static_cast<QOView*>(split), fController->view())
            << "the split view is the controller's view";
        EXPECT_TRUE(split->isVertical());
        EXPECT_EQ(split->dividerStyle(), QOSplitViewDividerStyleThin);
        EXPECT_FALSE(split->translatesAutoresizingMaskIntoConstraints());
        EXPECT_TRUE(split->wantsLayer());
        EXPECT_EQ(split->delegate(), static_cast<QOSplitViewDelegate*>(fController.get()));

        // The browser column: the browser view container controller in an item that cannot collapse.
        RV_TBrowserViewContainerController* browser = fController->browserViewContainerController();
        ASSERT_NE(browser, nullptr);
        QOSplitViewItem* browserItem = fController->browserSplitViewItem();
        ASSERT_NE(browserItem, nullptr);
        EXPECT_EQ(browserItem->viewController(), static_cast<QOViewController*>(browser));
        EXPECT_FALSE(browserItem->canCollapse());
        EXPECT_FALSE(browserItem->isCollapsed());
        EXPECT_EQ(browser->containerLayoutManager(), fManager.get());
        QOView* column = fController->browserColumnView();
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE(qo_cast<RV_TUpdateLayerView>(column) != nullptr);
        EXPECT_TRUE(column->isOpaque());
        EXPECT_EQ(column->superview(), static_cast<QOView*>(split));

        // The sidebar column first, collapsed, with the sidebar view controller's view.
        ASSERT_EQ(fController->splitViewItems()->count(), 2u);
        RV_TSidebarViewController* sidebar = fController->sidebarViewController();
        ASSERT_NE(sidebar, nullptr);
        QOSplitViewItem* item = fController->sidebarSplitViewItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(fController->splitViewItems()->objectAtIndex(0), item);
        EXPECT_EQ(item->viewController(), static_cast<QOViewController*>(sidebar));
        EXPECT_EQ(fController->sidebarColumnView(), sidebar->view());
        EXPECT_EQ(split->subviewAtIndex(0), sidebar->view());
        EXPECT_EQ(split->subviewAtIndex(1), column);
        EXPECT_EQ(item->behavior(), QOSplitViewItemBehaviorSidebar);
        EXPECT_EQ(item->collapseBehavior(), QOSplitViewItemCollapseBehaviorDefault);
        EXPECT_FALSE(item->canCollapseFromWindowResize());
        EXPECT_TRUE(item->canCollapse());
        EXPECT_TRUE(item->isCollapsed());
        EXPECT_TRUE(item->_hasBaseVibrancyEffect());
        EXPECT_EQ(item->minimumThickness(), sidebar->minimumSidebarWidth());
        EXPECT_TRUE(fController->isSidebarColumnCollapsed());
        EXPECT_EQ(fController->isSpringLoaded(), item->isSpringLoaded());
        // Collapsed, the browser column has the whole split but the divider, which stays.
        EXPECT_EQ(column->frame().size.width, 800 - split->dividerThickness());
        EXPECT_EQ(column->frame().size.height, 400);

        // Holding priorities with a sidebar: 260 and 240.
        EXPECT_EQ(item->holdingPriority(), RV_TSidebarSplitViewController::kSidebarHoldingPriority);
        EXPECT_EQ(browserItem->holdingPriority(),
                  RV_TSidebarSplitViewController::kBrowserHoldingPriorityWithSidebar);
        EXPECT_EQ(split->holdingPriorityForSubviewAtIndex(0), 260);
        EXPECT_EQ(split->holdingPriorityForSubviewAtIndex(1), 240);
    }
}

TEST_F(SidebarSplitView, TheSidebarOpensAtItsStoredWidthAtLeast128AndAtLeastItsMinimum) {
    // -1 is "none stored": the sidebar's rows give the width then.
    struct Case {
        double stored;
        double opensAt; // before the minimum width is applied; 0: the optimal width
    } const cases[] = {{90, 128}, {300, 300}, {0, 128}, {127.5, 128}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored));
        if (c.stored >= 0)
            RV_TUserDefaults::setDouble_forRegID(c.stored, kSidebarWidthID);
        else
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kSidebarWidthID);
        Build(Placement::kInWindow);
        WaitForSidebarRows();
        RV_TSidebarViewController* sidebar = fController->sidebarViewController();
        const double minimum = sidebar->minimumSidebarWidth();
        // The optimal width, measured while the sidebar is collapsed (its outline narrower than
        // the rows' indentation), is the one measured at any width; the sidebar opens at it rounded
        // up to whole points, so that the views beside it stand on whole pixels.
        const double expected =
            std::max(c.opensAt > 0 ? c.opensAt : std::ceil(fController->sidebarOptimalWidth()), minimum);
        EXPECT_EQ(fController->sidebarColumnExpandedWidth(), expected) << "collapsed, the width cache";

        fSidebarNotes->count = 0;
        Expand();
        EXPECT_FALSE(fController->isSidebarColumnCollapsed());
        EXPECT_EQ(fController->sidebarColumnWidth(), expected);
        if (c.opensAt == 0)
            EXPECT_EQ(std::max(std::ceil(fController->sidebarOptimalWidth()), minimum), expected)
                << "measured again at the sidebar's width";
        EXPECT_DOUBLE_EQ(fController->browserColumnView()->frame().size.width, 800 - expected - 1)
            << "the browser column gives up the sidebar's width and the divider's";
        EXPECT_EQ(fSidebarNotes->count, 1);
        EXPECT_EQ(fSidebarNotes->lastObject, fController.get());
        // Nothing stored by opening: the stored value, or none, is as it was.
        EXPECT_EQ(RV_TUserDefaults::doubleForRegID(kSidebarWidthID), c.stored);
    }
}

// A pane expanded while its split view is still outside any window, at a placeholder size too
// narrow for the sidebar: nothing is stored, and once the split view lays out in a window the
// sidebar has the width it opened with, as wide as its rows need.
TEST_F(SidebarSplitView, ASidebarExpandedBeforeItsPaneIsPlacedOpensAtItsWidthOnceInAWindow) {
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kSidebarWidthID);
    Build(Placement::kOffscreen, QOMakeRect(0, 0, 100, 400));
    WaitForSidebarRows();
    const double opensAt = fController->sidebarColumnExpandedWidth();
    ASSERT_GT(opensAt, 100);
    Expand();
    EXPECT_LT(fController->sidebarColumnWidth(), opensAt) << "squeezed by the placeholder size";
    EXPECT_EQ(RV_TUserDefaults::doubleForRegID(kSidebarWidthID), -1) << "no width of the user's stored";

    fWindow = rvtabletest::MakeWindow(QOMakeRect(100, 100, 800, 400),
                                      QOWindowStyleMaskTitled | QOWindowStyleMaskResizable);
    QOView* split = fController->view();
    fWindow->contentView()->addSubview(split);
    split->setFrame(fWindow->contentView()->bounds());
    ResizeWithSuperview(split, TString(), kViewEdgeAll);
    fWindow->makeKeyAndOrderFront(nullptr);
    fWindow->layoutIfNeeded();
    EXPECT_EQ(fController->sidebarColumnWidth(), opensAt);
    EXPECT_EQ(RV_TUserDefaults::doubleForRegID(kSidebarWidthID), -1);
}

TEST_F(SidebarSplitView, TheOptimalWidthIsTheWidestOfTheFavoritesDevicesAndTagsZones) {
    Build(Placement::kInWindow);
    WaitForSidebarRows();
    RV_TSidebarViewController* sidebar = fController->sidebarViewController();
    const double widest = std::max(
        {sidebar->optimalWidthForZone(2), sidebar->optimalWidthForZone(1), sidebar->optimalWidthForZone(3)});
    EXPECT_GT(widest, 0);
    EXPECT_EQ(fController->sidebarOptimalWidth(), widest);

    // The optimal size: zero while collapsed, the sidebar's own once expanded.
    EXPECT_EQ(fController->sidebarColumnOptimalSize().width, 0);
    EXPECT_EQ(fController->sidebarColumnOptimalSize().height, 0);
    Expand();
    EXPECT_EQ(fController->sidebarColumnOptimalSize().width, sidebar->optimalWidth());
    EXPECT_EQ(fController->sidebarColumnOptimalSize().height, sidebar->optimalHeight());
}

TEST_F(SidebarSplitView, ADividerDragSnapsToTheOptimalWidthFromWithin9PointsAndNotFrom10) {
    RV_TUserDefaults::setDouble_forRegID(300, kSidebarWidthID);
    Build(Placement::kInWindow);
    WaitForSidebarRows();
    Expand();
    const double optimal = fController->sidebarViewController()->optimalWidth();
    ASSERT_GT(optimal, 150);
    ASSERT_LT(optimal, 500);
    struct Case {
        double offset;
        bool snaps;
    } const cases[] = {{9, true}, {-9, true}, {0.5, true}, {10, false}, {-10, false}, {40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("optimal " + std::to_string(optimal) + " + " + std::to_string(c.offset));
        fController->setSidebarColumnWidth(300);
        ASSERT_EQ(fController->sidebarColumnWidth(), 300);
        fSidebarNotes->count = 0;
        DragDivider({280, optimal + c.offset});
        const double ends = c.snaps ? optimal : optimal + c.offset;
        EXPECT_EQ(fController->sidebarColumnWidth(), ends);
        EXPECT_EQ(fController->splitView()->_positionOfDividerAtIndex(0), ends);
        // The user's width is stored, floored; the state did not change, so no notice.
        EXPECT_EQ(RV_TUserDefaults::doubleForRegID(kSidebarWidthID), std::floor(ends));
        EXPECT_EQ(fController->sidebarColumnWidthCache(), std::floor(ends));
        EXPECT_EQ(fSidebarNotes->count, 0);
    }

    // Asked directly: only divider 0 of an expanded sidebar snaps.
    RV_TSplitView* split = fController->splitView();
    EXPECT_EQ(fController->splitView_constrainSplitPosition_ofSubviewAt(split, optimal + 5, 0), optimal);
    EXPECT_EQ(fController->splitView_constrainSplitPosition_ofSubviewAt(split, optimal + 5, 1), optimal + 5);
    fController->collapseSidebarColumn();
    EXPECT_EQ(fController->splitView_constrainSplitPosition_ofSubviewAt(split, optimal + 5, 0), optimal + 5);
}

TEST_F(SidebarSplitView, TheSnapGivesFeedbackOnceEachTimeTheDragEntersTheBand) {
    RV_TUserDefaults::setDouble_forRegID(300, kSidebarWidthID);
    Build(Placement::kInWindow);
    WaitForSidebarRows();
    Expand();
    const double optimal = fController->sidebarViewController()->optimalWidth();
    QOHapticFeedbackManager::defaultPerformer()->_clearCalls();

    // In, staying in (three moves), out, in again, out: two entries, two ticks.
    DragDivider(
        {optimal + 30, optimal + 8, optimal + 2, optimal - 6, optimal + 30, optimal - 3, optimal + 40});
    EXPECT_EQ(HapticCalls(), 2u);
    for (const QOHapticFeedbackPerformer::Call& call :
         QOHapticFeedbackManager::defaultPerformer()->_calls()) {
        EXPECT_EQ(call.pattern, QOHapticFeedbackPatternGeneric);
        EXPECT_EQ(call.time, QOHapticFeedbackPerformanceTimeNow);
    }
    EXPECT_EQ(fController->sidebarColumnWidth(), optimal + 40);

    // Asked outside a mouse drag (no current event), the band still snaps but gives no feedback.
    QOHapticFeedbackManager::defaultPerformer()->_clearCalls();
    EXPECT_EQ(
        fController->splitView_constrainSplitPosition_ofSubviewAt(fController->splitView(), optimal + 1, 0),
        optimal);
    EXPECT_EQ(HapticCalls(), 0u);
}

TEST_F(SidebarSplitView, CollapsingStoresTheWidthAndPostsTheNoticeAtOnceWithoutAnimationAndAtItsEndWithIt) {
    RV_TUserDefaults::setDouble_forRegID(260, kSidebarWidthID);
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        Build(Placement::kInWindow);
        // Animated, the change of state starts an animation of 0.2 s in the collapse's own group
        // (as a column sliding in would): the notice waits for its end.
        int collapsedChanges = 0, animationsStarted = 0, animationsEnded = 0, endedAtNotice = -1;
        TKeyValueObserver observer;
        observer.StartObservingPriv(TKeyValueObserver::CreateObserver(
                                        [&] {
                                            ++collapsedChanges;
                                            if (!animated) return;
                                            ++animationsStarted;
                                            QOAnimationEngine::shared()->run(
                                                0.2, nullptr, [](double) {},
                                                [&](bool) { ++animationsEnded; });
                                        },
                                        {fController.get()}, TString("isSidebarColumnCollapsed")),
                                    fController.get(), TString("isSidebarColumnCollapsed"), 0);
        fSidebarNotes->count = 0;
        fSidebarNotes->onNote = [&] { endedAtNotice = animationsEnded; };

        auto run = [&](const std::function<void()>& change) {
            if (!animated) {
                const int before = fSidebarNotes->count;
                change();
                if (fSidebarNotes->count > before)
                    EXPECT_EQ(fSidebarNotes->count, before + 1) << "at once, once";
                return;
            }
            const int before = fSidebarNotes->count;
            {
                StCoreAnimationGrouper group(0.25, nullptr, true);
                ASSERT_TRUE(QOAnimationContext::currentContext()->allowsImplicitAnimation());
                change();
            }
            if (animationsStarted == animationsEnded) return; // nothing changed, nothing started
            EXPECT_EQ(fSidebarNotes->count, before) << "not before the animation ends";
            ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fSidebarNotes->count > before; }, 30));
            EXPECT_EQ(endedAtNotice, animationsStarted) << "posted once the animation had ended";
        };

        run([&] { fController->expandSidebarColumn(); });
        EXPECT_EQ(fSidebarNotes->count, 1);
        EXPECT_EQ(fSidebarNotes->lastObject, fController.get());
        EXPECT_FALSE(fController->isSidebarColumnCollapsed());
        EXPECT_EQ(collapsedChanges, 1);
        fWindow->layoutIfNeeded();
        EXPECT_EQ(fController->sidebarColumnWidth(), 260);

        // The user's width, then a collapse: that width is stored (floored).
        fController->setSidebarColumnWidth(231.6);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kSidebarWidthID);
        run([&] { fController->collapseSidebarColumn(); });
        EXPECT_EQ(fSidebarNotes->count, 2);
        EXPECT_TRUE(fController->isSidebarColumnCollapsed());
        EXPECT_EQ(collapsedChanges, 2);
        EXPECT_EQ(RV_TUserDefaults::doubleForRegID(kSidebarWidthID), 231);
        EXPECT_EQ(fController->sidebarColumnWidth(), 0);
        EXPECT_EQ(fController->sidebarColumnExpandedWidth(), 231);

        // Asked for the state it is in: nothing, not even at the end of an animation.
        run([&] { fController->collapseSidebarColumn(); });
        rovantest::SpinMainRunLoopFor(0.05);
        EXPECT_EQ(fSidebarNotes->count, 2);

        // Expanded again, at the width it had.
        run([&] { fController->setSidebarColumnCollapsed(false); });
        fWindow->layoutIfNeeded();
        EXPECT_EQ(fSidebarNotes->count, 3);
        EXPECT_DOUBLE_EQ(fController->sidebarColumnWidth(), 231.6);
        observer.StopObserving();
        RV_TUserDefaults::setDouble_forRegID(260, kSidebarWidthID);
    }
}

TEST_F(SidebarSplitView, ResizesByTheWindowPostNoNoticeAndAUserResizeThatChangedTheStatePostsOne) {
    RV_TUserDefaults::setDouble_forRegID(220, kSidebarWidthID);
    Build(Placement::kInWindow);
    Expand();
    TQORef<TSSplNoteCounter> splitter = Observe(kSplitterChangeNotification);
    fSidebarNotes->count = 0;

    // A live resize of the window: the sidebar holds its width (260 over 240), the browser takes
    // the change, and no notice is posted.
    fWindow->_startLiveResize();
    Resize(Placement::kInWindow, {900, 400});
    Resize(Placement::kInWindow, {950, 420});
    fWindow->_endLiveResize();
    EXPECT_EQ(splitter->count, 1);
    EXPECT_EQ(splitter->lastObject, fWindow.get());
    EXPECT_EQ(fController->sidebarColumnWidth(), 220);
    EXPECT_EQ(fController->browserColumnView()->frame().size.width, 950 - 220 - 1);
    EXPECT_EQ(fSidebarNotes->count, 0);
    EXPECT_EQ(RV_TUserDefaults::doubleForRegID(kSidebarWidthID), 220);

    // The item collapsed behind the controller's back, then resizes reported: by the program (no
    // divider index) nothing; by the user (with the index) one notice, once.
    fController->sidebarSplitViewItem()->setCollapsed(true);
    auto report = [&](bool byUser) {
        QODictionary* info = byUser ? QODictionary::dictionaryWithObject_forKey(
                                          QONumber::numberWithInteger(0), QOSplitViewDividerIndex)
                                    : nullptr;
        fController->splitViewDidResizeSubviews(QONotification::notificationWithName_object_userInfo(
            QOSplitViewDidResizeSubviewsNotification, fController->splitView(), info));
    };
    report(false);
    EXPECT_EQ(fSidebarNotes->count, 0);
    report(true);
    EXPECT_EQ(fSidebarNotes->count, 1);
    EXPECT_EQ(fSidebarNotes->lastObject, fController.get());
    report(true);
    EXPECT_EQ(fSidebarNotes->count, 1) << "the state is the one announced now";
    QONotificationCenter::defaultCenter()->removeObserver(splitter.get());
}

TEST_F(SidebarSplitView, RequestsAreRelayedToTheSidebarOnlyWhileItIsExpanded) {
    Build(Placement::kInWindow);
    WaitForSidebarRows();
    RV_TSidebarViewController* sidebar = fController->sidebarViewController();
    RV_TSidebarView* outline = sidebar->sidebar();
    QOScrollView* scroll = outline->enclosingScrollView();
    ASSERT_NE(scroll, nullptr);

    // Collapsed: no selected node, no picture, no scroller request.
    EXPECT_TRUE(!fController->selectedSidebarNode());
    QORect selection = QOMakeRect(1, 2, 3, 4);
    EXPECT_EQ(fController->newSidebarImageForFullScreenAnimation(&selection), nullptr);
    EXPECT_TRUE(QOEqualRects(selection, QOZeroRect));
    selection = QOMakeRect(1, 2, 3, 4);
    EXPECT_EQ(fController->newSidebarImageForFullScreenAnimationInitialCoverWindow(&selection), nullptr);
    EXPECT_TRUE(QOEqualRects(selection, QOZeroRect));
    EXPECT_TRUE(QOEqualRects(fController->sidebarColumnFrameInWindow(true), QOZeroRect));
    fController->lockOverlayScrollersToHiddenState();
    EXPECT_FALSE(scroll->_overlayScrollerStateIsLocked());

    Expand();
    // The scroller requests reach the scroll view around the outline.
    fController->lockOverlayScrollersToHiddenState();
    EXPECT_TRUE(scroll->_overlayScrollerStateIsLocked());
    EXPECT_EQ(scroll->_overlayScrollerLockedState(), 0);
    fController->unlockOverlayScrollerState();
    EXPECT_FALSE(scroll->_overlayScrollerStateIsLocked());
    fController->hideSidebarOverlayScrollers();
    EXPECT_TRUE(scroll->_overlayScrollersHidden());

    // The selected node is the sidebar's.
    EXPECT_TRUE(fController->selectedSidebarNode() == sidebar->selectedNode());

    // The pictures: the outline's visible part at the window's scale, the selection rectangle the
    // outline's, the selection's clearing held off only while the picture is taken.
    EXPECT_FALSE(outline->suppressSelectionClearForScreenCapture());
    selection = QOMakeRect(1, 2, 3, 4);
    GXImageRef image = fController->newSidebarImageForFullScreenAnimation(&selection);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GXImageGetWidth(image), static_cast<size_t>(std::lround(outline->visibleRect().size.width)));
    EXPECT_TRUE(QOEqualRects(selection, outline->selectionRect()));
    EXPECT_FALSE(outline->suppressSelectionClearForScreenCapture());
    GXRelease(image);
    image = fController->newSidebarImageForFullScreenAnimationInitialCoverWindow(&selection);
    ASSERT_NE(image, nullptr);
    const QOEdgeInsets insets = scroll->contentInsets();
    EXPECT_EQ(GXImageGetHeight(image),
              static_cast<size_t>(std::lround(scroll->visibleRect().size.height - insets.top)));
    GXRelease(image);

    // The frame in the window: the column, widened by the divider when asked.
    const QORect frame = fController->sidebarColumnFrameInWindow(false);
    EXPECT_EQ(frame.size.width, fController->sidebarColumnWidth());
    EXPECT_EQ(fController->sidebarColumnFrameInWindow(true).size.width, frame.size.width + 1);

    // The media types are stored and handed on.
    fController->setMediaBrowserShownTypes(6);
    EXPECT_EQ(fController->mediaBrowserShownTypes(), 6);
}

TEST_F(SidebarSplitView, TheMinimumWidthFollowsTheScrollerStyle) {
    Build(Placement::kInWindow);
    const QOScrollerStyle style = QOScroller::preferredScrollerStyle();
    for (QOScrollerStyle next : {QOScrollerStyleLegacy, QOScrollerStyleOverlay, style}) {
        QOScroller::_setPreferredScrollerStyle(next);
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(fController->sidebarSplitViewItem()->minimumThickness(),
                  fController->sidebarViewController()->minimumSidebarWidth());
    }
}

TEST_F(SidebarSplitView, RemovingTheSidebarColumnLeavesTheBrowserAloneAndACollapsedAnswer) {
    for (Placement placement : kPlacements) {
        SCOPED_TRACE(Name(placement));
        Build(placement);
        Expand();
        TQORef<RV_TSidebarViewController> sidebar = fController->sidebarViewController();
        int itemChanges = 0;
        TKeyValueObserver observer;
        observer.StartObservingPriv(TKeyValueObserver::CreateObserver([&] { ++itemChanges; },
                                                                      {fController.get()},
                                                                      TString("sidebarSplitViewItem")),
                                    fController.get(), TString("sidebarSplitViewItem"), 0);
        fController->removeSidebarColumn();
        EXPECT_EQ(itemChanges, 1);
        EXPECT_EQ(fController->sidebarSplitViewItem(), nullptr);
        EXPECT_EQ(fController->sidebarViewController(), nullptr);
        EXPECT_TRUE(sidebar->isTornDown());
        EXPECT_EQ(sidebar->view()->superview(), nullptr);
        ASSERT_EQ(fController->splitViewItems()->count(), 1u);
        EXPECT_EQ(fController->browserSplitViewItem()->holdingPriority(),
                  RV_TSidebarSplitViewController::kBrowserHoldingPriorityAlone);
        EXPECT_EQ(fController->splitView()->holdingPriorityForSubviewAtIndex(0), 250);

        // The answers of a pane without a sidebar.
        fSidebarNotes->count = 0;
        EXPECT_TRUE(fController->isSidebarColumnCollapsed());
        fController->expandSidebarColumn();
        EXPECT_TRUE(fController->isSidebarColumnCollapsed());
        EXPECT_EQ(fSidebarNotes->count, 0);
        EXPECT_TRUE(!fController->selectedSidebarNode());
        EXPECT_EQ(fController->sidebarOptimalWidth(), 0);
        EXPECT_EQ(fController->splitView_constrainSplitPosition_ofSubviewAt(fController->splitView(), 193, 0),
                  193);
        QOScroller::_setPreferredScrollerStyle(QOScroller::preferredScrollerStyle() == QOScrollerStyleOverlay
                                                   ? QOScrollerStyleLegacy
                                                   : QOScrollerStyleOverlay);
        QOScroller::_setPreferredScrollerStyle(QOScrollerStyleOverlay);

        // Again: nothing.
        fController->removeSidebarColumn();
        EXPECT_EQ(itemChanges, 1);
        observer.StopObserving();
    }
}

TEST_F(SidebarSplitView, ASavedWidthIsFlooredIntoTheCacheAndThePreference) {
    Build(Placement::kOffscreen);
    struct Case {
        double width;
        double stored;
    } const cases[] = {{233.7, 233}, {300, 300}, {90.99, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width));
        fController->saveSidebarColumnWidthToDisk_didUserResizeSidebar(c.width, true);
        EXPECT_EQ(fController->sidebarColumnWidthCache(), c.stored);
        EXPECT_EQ(RV_TUserDefaults::doubleForRegID(kSidebarWidthID), c.stored);
        // Collapsed, the expanded width is the cache.
        EXPECT_EQ(fController->sidebarColumnExpandedWidth(), c.stored);
    }
}

TEST_F(SidebarSplitView, AnimatingShowsTheColumnsAndOtherwiseTheyFollowTheExpandedState) {
    Build(Placement::kInWindow);
    struct Case {
        bool animating, expanded, hidden;
    } const cases[] = {
        {false, false, true}, {true, false, false}, {false, true, false},
        {true, true, false},  {false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.animating ? "animating" : "still") +
                     (c.expanded ? ", expanded" : ", collapsed"));
        fController->setAnimating_expanded(c.animating, c.expanded);
        EXPECT_EQ(fController->browserColumnView()->isHidden(), c.hidden);
        EXPECT_EQ(fController->sidebarColumnView()->isHidden(), c.hidden);
    }
}

TEST_F(SidebarSplitView, TearDownDropsBothControllersOnceAndObserversHearIt) {
    for (Placement placement : kPlacements) {
        SCOPED_TRACE(Name(placement));
        Build(placement);
        TQORef<RV_TBrowserViewContainerController> browser = fController->browserViewContainerController();
        TQORef<RV_TSidebarViewController> sidebar = fController->sidebarViewController();
        int changes = 0;
        TKeyValueObserver observer;
        observer.StartObservingPriv(
            TKeyValueObserver::CreateObserver([&] { ++changes; }, {fController.get()},
                                              TString("browserViewContainerController")),
            fController.get(), TString("browserViewContainerController"), 0);
        fController->aboutToTearDown();
        EXPECT_EQ(fController->browserViewContainerController(), nullptr);
        EXPECT_EQ(fController->sidebarViewController(), nullptr);
        EXPECT_TRUE(sidebar->isTornDown());
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(fController->browserColumnView(), nullptr);
        // Asked again (the window container tears down from more than one path): harmless.
        fController->aboutToTearDown();
        EXPECT_EQ(fController->browserViewContainerController(), nullptr);
        observer.StopObserving();
    }
}

} // namespace
