// The sidebar split view controller of a pane, both inside a window and outside any: the split's
// structure and the browser column it holds, its holding priorities, the browser column following
// the split's size, the notifications after resizes, the sidebar width in the preferences, the
// answers while there is no sidebar column, and tear-down.
#include "Browser/RV_TSidebarSplitViewController.h"

#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TSplitView.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "support/RunLoopSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr auto kSidebarWidthID = UDefaults::RegistryID(201);

// Counts one notification by name, keeping the last object.
class TSSplNoteCounter : public QOObject {
    QO_CLASS(TSSplNoteCounter, QOObject)
public:
    void note(QONotification* n) {
        ++count;
        lastObject = n->object();
    }
    int count = 0;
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

class SidebarSplitView : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kSidebarWidthID);
        fSidebarNotes = Observe(kSidebarDidChangeCollapsedStateNotification);
    }
    void TearDown() override {
        QONotificationCenter::defaultCenter()->removeObserver(fSidebarNotes.get());
        if (fController) fController->aboutToTearDown();
        if (fController) fController->view()->removeFromSuperview();
        if (fWindow) fWindow->orderOut(nullptr);
        fController = nullptr;
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kSidebarWidthID);
        ToolkitFixture::TearDown();
    }

    void Build(Placement placement, QORect frame = QOMakeRect(0, 0, 800, 400)) {
        if (fController) {
            fController->aboutToTearDown();
            fController->view()->removeFromSuperview();
        }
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
            fWindow->orderFront(nullptr);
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

    QOAutoreleasePool fPool;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RV_TSidebarSplitViewController> fController;
    TQORef<TSSplNoteCounter> fSidebarNotes;
};

constexpr Placement kPlacements[] = {Placement::kOffscreen, Placement::kInWindow};

TEST_F(SidebarSplitView, TheSplitHoldsOnlyTheBrowserColumnWithItsContainerAtTheLoneHoldingPriority) {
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

        // One item: the browser column, holding the browser view container controller.
        RV_TBrowserViewContainerController* browser = fController->browserViewContainerController();
        ASSERT_NE(browser, nullptr);
        QOSplitViewItem* item = fController->browserSplitViewItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->viewController(), static_cast<QOViewController*>(browser));
        EXPECT_FALSE(item->canCollapse());
        EXPECT_FALSE(item->isCollapsed());
        EXPECT_EQ(fController->splitViewItems()->count(), 1u);
        EXPECT_EQ(fController->sidebarSplitViewItem(), nullptr);
        EXPECT_EQ(fController->sidebarViewController(), nullptr);
        EXPECT_EQ(browser->containerLayoutManager(), fManager.get());

        QOView* column = fController->browserColumnView();
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE(qo_cast<RV_TUpdateLayerView>(column) != nullptr);
        EXPECT_TRUE(column->isOpaque());
        EXPECT_EQ(column->superview(), static_cast<QOView*>(split));
        EXPECT_EQ(split->subviewAtIndex(0), column);
        EXPECT_EQ(column->frame().size.width, 800);
        EXPECT_EQ(column->frame().size.height, 400);

        // Alone, the browser column holds at 250.
        EXPECT_EQ(item->holdingPriority(), RV_TSidebarSplitViewController::kBrowserHoldingPriorityAlone);
        EXPECT_EQ(split->holdingPriorityForSubviewAtIndex(0), 250);
        fController->updateHoldingPriorities();
        EXPECT_EQ(split->holdingPriorityForSubviewAtIndex(0), 250);
    }
}

TEST_F(SidebarSplitView, TheBrowserColumnFollowsTheSplitsSize) {
    struct Case {
        QOSize to;
    } const cases[] = {{{1000, 500}}, {{420, 300}}, {{800, 400}}};
    for (Placement placement : kPlacements) {
        SCOPED_TRACE(Name(placement));
        Build(placement);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.to.width) + " x " + std::to_string(c.to.height));
            Resize(placement, c.to);
            EXPECT_EQ(fController->splitView()->frame().size.width, c.to.width);
            QOView* column = fController->browserColumnView();
            EXPECT_EQ(column->frame().origin.x, 0);
            EXPECT_EQ(column->frame().size.width, c.to.width);
            EXPECT_EQ(column->frame().size.height, c.to.height);
        }
    }
}

TEST_F(SidebarSplitView, WithoutASidebarColumnItStaysCollapsedAndCollapsingOrExpandingPostsNothing) {
    for (Placement placement : kPlacements) {
        SCOPED_TRACE(Name(placement));
        Build(placement);
        fSidebarNotes->count = 0;
        int collapsedChanges = 0;
        TKeyValueObserver observer;
        observer.StartObservingPriv(TKeyValueObserver::CreateObserver([&] { ++collapsedChanges; },
                                                                      {fController.get()},
                                                                      TString("isSidebarColumnCollapsed")),
                                    fController.get(), TString("isSidebarColumnCollapsed"), 0);

        EXPECT_TRUE(fController->isSidebarColumnCollapsed());
        fController->expandSidebarColumn();
        EXPECT_TRUE(fController->isSidebarColumnCollapsed());
        fController->collapseSidebarColumn();
        fController->setSidebarColumnCollapsed(false);
        bool groupEnded = false;
        {
            // Inside a group that allows implicit animation: still nothing, not even at its end.
            StCoreAnimationGrouper group(
                0.25, [&] { groupEnded = true; }, true);
            ASSERT_TRUE(QOAnimationContext::currentContext()->allowsImplicitAnimation());
            fController->expandSidebarColumn();
        }
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return groupEnded; }, 30));
        EXPECT_TRUE(fController->isSidebarColumnCollapsed());
        EXPECT_EQ(fSidebarNotes->count, 0);
        EXPECT_EQ(collapsedChanges, 0);
        EXPECT_EQ(fController->splitViewItems()->count(), 1u) << "no sidebar column was made";
        EXPECT_EQ(RV_TUserDefaults::doubleForRegID(kSidebarWidthID), -1) << "no width was stored";

        // The answers of a collapsed sidebar.
        EXPECT_TRUE(!fController->selectedSidebarNode());
        EXPECT_EQ(fController->sidebarColumnWidth(), 0);
        EXPECT_EQ(fController->sidebarColumnOptimalSize().width, 0);
        EXPECT_EQ(fController->sidebarColumnOptimalSize().height, 0);
        EXPECT_TRUE(QOEqualRects(fController->sidebarColumnFrameInWindow(true), QOZeroRect));
        QORect selection = QOMakeRect(1, 2, 3, 4);
        EXPECT_EQ(fController->newSidebarImageForFullScreenAnimation(&selection), nullptr);
        EXPECT_TRUE(QOEqualRects(selection, QOZeroRect));
        selection = QOMakeRect(1, 2, 3, 4);
        EXPECT_EQ(fController->newSidebarImageForFullScreenAnimationInitialCoverWindow(&selection), nullptr);
        EXPECT_TRUE(QOEqualRects(selection, QOZeroRect));
        EXPECT_EQ(fController->splitView_constrainSplitPosition_ofSubviewAt(fController->splitView(), 193, 0),
                  193);
        observer.StopObserving();
    }
}

TEST_F(SidebarSplitView,
       ResizesPostNoCollapsedStateNoticeWhileTheStateStaysAndTheWindowHearsTheLiveResizeEnd) {
    Build(Placement::kInWindow);
    TQORef<TSSplNoteCounter> splitter = Observe(kSplitterChangeNotification);
    fSidebarNotes->count = 0;

    // A resize by the window: a live resize, no divider index.
    fWindow->_startLiveResize();
    Resize(Placement::kInWindow, {900, 400});
    Resize(Placement::kInWindow, {950, 420});
    fWindow->_endLiveResize();
    EXPECT_EQ(splitter->count, 1);
    EXPECT_EQ(splitter->lastObject, fWindow.get());
    EXPECT_EQ(fController->browserColumnView()->frame().size.width, 950);

    // A resize reported as the user's (with the divider index) and one that is not: the collapsed
    // state did not change, so neither is announced, and the collapsed sidebar's width is not
    // stored.
    for (bool byUser : {true, false}) {
        SCOPED_TRACE(byUser ? "by the user" : "by the program");
        QODictionary* info = byUser ? QODictionary::dictionaryWithObject_forKey(
                                          QONumber::numberWithInteger(0), QOSplitViewDividerIndex)
                                    : nullptr;
        QONotificationCenter::defaultCenter()->postNotification(
            QONotification::notificationWithName_object_userInfo(QOSplitViewDidResizeSubviewsNotification,
                                                                 fController->splitView(), info));
        fController->splitViewDidResizeSubviews(QONotification::notificationWithName_object_userInfo(
            QOSplitViewDidResizeSubviewsNotification, fController->splitView(), info));
    }
    EXPECT_EQ(fSidebarNotes->count, 0);
    EXPECT_EQ(RV_TUserDefaults::doubleForRegID(kSidebarWidthID), -1);
    EXPECT_TRUE(fController->isSidebarColumnCollapsed());
    QONotificationCenter::defaultCenter()->removeObserver(splitter.get());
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
    }
}

TEST_F(SidebarSplitView, TearDownDropsTheBrowserContainerOnceAndObserversHearIt) {
    for (Placement placement : kPlacements) {
        SCOPED_TRACE(Name(placement));
        Build(placement);
        TQORef<RV_TBrowserViewContainerController> browser = fController->browserViewContainerController();
        int changes = 0;
        TKeyValueObserver observer;
        observer.StartObservingPriv(
            TKeyValueObserver::CreateObserver([&] { ++changes; }, {fController.get()},
                                              TString("browserViewContainerController")),
            fController.get(), TString("browserViewContainerController"), 0);
        fController->aboutToTearDown();
        EXPECT_EQ(fController->browserViewContainerController(), nullptr);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(fController->browserColumnView(), nullptr);
        // Asked again (the window container tears down from more than one path): harmless.
        fController->aboutToTearDown();
        EXPECT_EQ(fController->browserViewContainerController(), nullptr);
        observer.StopObserving();
    }
}

} // namespace
