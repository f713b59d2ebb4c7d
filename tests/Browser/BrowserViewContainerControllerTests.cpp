// The box around a browser view: the path bar shown and hidden once each, placed in its layout
// guide and re-placed when the view enters a window; no accessory, no guide constraints; the
// browser split view made once and given a new browser view controller in place; tear-down.
#include "Browser/RV_TBrowserViewContainerController.h"

#include "Browser/RV_TBrowserSplitViewController.h"
#include "Browser/RV_TPathBarController.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "support/TableBrowserViewController.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The identifiers of the constraints, in order.
std::vector<std::string> Identifiers(QOArray* constraints) {
    std::vector<std::string> out;
    // A null array gives an empty vector, so a test can compare the result without checking first.
    for (QOUInteger i = 0; constraints && i < constraints->count(); ++i) {
        auto* constraint = qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(i));
        // An element that is no layout constraint, or has no identifier, still adds an entry, so
        // the vector's length always equals the array's count.
        out.push_back(constraint && constraint->identifier() ? constraint->identifier()->utf8() : "?");
    }
    return out;
}

// True for a null or empty array as well, so the tests pair it with a check of the identifiers or
// the count.
bool AllActive(QOArray* constraints) {
    for (QOUInteger i = 0; constraints && i < constraints->count(); ++i)
        if (!static_cast<QOLayoutConstraint*>(constraints->objectAtIndex(i))->isActive()) return false;
    return true;
}

// Looks at direct children and compares pointers. A view added twice would count as 2, which is
// how the tests tell "made once" from "made again".
int CountSubviews(QOView* view, QOView* child) {
    int n = 0;
    for (QOView* subview : view->_subviews())
        n += subview == child;
    return n;
}

// The content view starts outside any window. Each test decides when, or whether, to call
// EnterWindow, because constraints to the layout guide depend on it.
class BrowserViewContainer : public ::testing::Test {
protected:
    void SetUp() override {
        fWindow = rvtabletest::MakeWindow(QOMakeRect(100, 100, 600, 400));
        fContent =
            AdoptQORef(static_cast<RV_TView*>((new RV_TView)->initWithFrame(QOMakeRect(0, 0, 600, 400))));
        // Built in order of need: the manager takes the content view, and the container then takes
        // both. The manager gets no toolbar or bottom view anchor.
        fManager = AdoptQORef(
            (new RV_TContainerLayoutManager)
                ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(fContent, nullptr, nullptr));
        fContainer = AdoptQORef((new RV_TBrowserViewContainerController)
                                    ->initWithContentView_containerLayoutManager(fContent, fManager));
    }
    // Runs after tests that have already torn the container down themselves, so aboutToTearDown
    // has to bear being called again.
    void TearDown() override {
        fContainer->aboutToTearDown();
        fContent->removeFromSuperview();
    }

    // Puts the content view into the window, filling it.
    void EnterWindow() {
        // The frame is set before the view is added, so the container already has its final size
        // when it hears of the window.
        fContent->setFrame(fWindow->contentView()->bounds());
        fWindow->contentView()->addSubview(fContent);
    }
    void Layout() { fWindow->layoutIfNeeded(); }

    // Declared first and therefore destroyed last: the container, manager, content view and window
    // let go of their objects while the pool still exists.
    QOAutoreleasePool fPool;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RV_TBrowserViewContainerController> fContainer;
};

TEST_F(BrowserViewContainer, ThePathBarShownTwiceIsMadeOnceAndHiddenOnce) {
    EnterWindow();
    int visibilityChanges = 0;
    TKeyValueObserver observer;
    // The block counts changes of the observed key. The count is expected to be 1 after the first
    // show, so registering must not call the block by itself.
    observer.StartObservingPriv(TKeyValueObserver::CreateObserver([&] { ++visibilityChanges; },
                                                                  {fContainer.get()},
                                                                  TString("isPathBarVisible")),
                                fContainer, TString("isPathBarVisible"), 0);

    EXPECT_TRUE(fContainer->configurePathBar_browserContainerController(true, nullptr));
    // This reference keeps the controller alive past the hiding below, where its torn-down state
    // and its view are still asked for.
    TQORef<RV_TPathBarController> pathBar = fContainer->pathBarController();
    ASSERT_TRUE(pathBar);
    // The result tells whether this call brought the bar in: true for the first show, false for a
    // repeated show and also for hiding.
    EXPECT_FALSE(fContainer->configurePathBar_browserContainerController(true, nullptr));
    EXPECT_EQ(fContainer->pathBarController(), pathBar.get());
    EXPECT_TRUE(fContainer->isPathBarVisible());
    EXPECT_EQ(visibilityChanges, 1);
    EXPECT_EQ(CountSubviews(fContent, fContainer->pathBarView()), 1);

    // Tied top and bottom to its guide, which takes the bar's height.
    EXPECT_EQ(Identifiers(fContainer->layoutConstraints()),
              (std::vector<std::string>{"PathBarViewConstraint", "PathBarViewConstraint"}));
    EXPECT_TRUE(AllActive(fContainer->layoutConstraints()));
    // Frames are up to date only after a layout pass, so it comes before the bar and the guide are
    // read.
    Layout();
    const QORect bar = fContainer->pathBarView()->frame();
    const QORect guide = fManager->pathBarLayoutGuide()->frame();
    EXPECT_EQ(bar.size.height, RV_TPathBarController::defaultPathBarHeight());
    EXPECT_EQ(guide.size.height, bar.size.height);
    EXPECT_EQ(guide.origin.y, bar.origin.y);
    EXPECT_EQ(bar.size.width, fContent->bounds().size.width);

    // Hidden: torn down, its view gone, its guide back to no height.
    EXPECT_FALSE(fContainer->configurePathBar_browserContainerController(false, nullptr));
    EXPECT_FALSE(fContainer->isPathBarVisible());
    EXPECT_TRUE(pathBar->isTornDown());
    // Hiding takes the bar's view out of the content view. Tearing down the whole container, by
    // contrast, leaves it in place, as a later test checks.
    EXPECT_EQ(pathBar->view()->superview(), nullptr);
    EXPECT_EQ(visibilityChanges, 2);
    EXPECT_FALSE(fContainer->configurePathBar_browserContainerController(false, nullptr));
    // The second hide finds nothing to change and must send no notification: one show and one hide
    // make 2.
    EXPECT_EQ(visibilityChanges, 2);
    fContainer->activateLayoutGuideRelatedConstraintsIfNeeded();
    EXPECT_EQ(fContainer->layoutConstraints()->count(), 0u);
    // A second pass is needed for the guide to lose the height it took from the bar in the first
    // one.
    Layout();
    EXPECT_EQ(fManager->pathBarLayoutGuide()->frame().size.height, 0);
    // Observation ends while the counter, which the block holds by reference, is still in scope.
    // The fixture tears the observed container down after that.
    observer.StopObserving();
}

TEST_F(BrowserViewContainer, NoAccessoryLeavesNoGuideConstraints) {
    EnterWindow();
    fContainer->activateLayoutGuideRelatedConstraintsIfNeeded();
    // The count is read straight from the result, so with no accessory the container has to give
    // an empty array and not null.
    EXPECT_EQ(fContainer->layoutConstraints()->count(), 0u);
    EXPECT_FALSE(fContainer->bannerViewIsVisible());
    EXPECT_FALSE(fContainer->isSearchSliceViewVisible());
    // Hiding what is not shown changes nothing.
    fContainer
        ->configureSearchSliceView_showSliceContainer_showSearchStringSlice_searchFilterUTIs_toolbarSearchField_browserContainerController(
            true, false, false, nullptr, nullptr, nullptr);
    // Tearing down accessories that were never made must be harmless. The constraints are then
    // asked for once more, to show that none came from either call.
    fContainer->tearDownAccessoryViews();
    fContainer->activateLayoutGuideRelatedConstraintsIfNeeded();
    EXPECT_EQ(fContainer->layoutConstraints()->count(), 0u);
}

TEST_F(BrowserViewContainer, AccessoriesArePlacedWhenTheViewEntersAWindow) {
    // Shown outside any window: nothing can be tied to the guide yet.
    ASSERT_TRUE(fContainer->configurePathBar_browserContainerController(true, nullptr));
    // The bar itself exists by now, since the call above returned true; what waits for the window
    // is its constraints.
    EXPECT_EQ(fContainer->layoutConstraints()->count(), 0u);
    EnterWindow();
    // Nothing here calls activateLayoutGuideRelatedConstraintsIfNeeded: entering the window alone
    // has to bring the constraints in.
    EXPECT_EQ(Identifiers(fContainer->layoutConstraints()),
              (std::vector<std::string>{"PathBarViewConstraint", "PathBarViewConstraint"}));
    EXPECT_TRUE(AllActive(fContainer->layoutConstraints()));

    // Moving to another window rebuilds them as a whole: still two, the old ones inactive.
    TQORef<QOArray> before = static_cast<QOArray*>(Autorelease(fContainer->layoutConstraints()->copy()));
    TQORef<QOWindow> other = rvtabletest::MakeWindow(QOMakeRect(0, 0, 600, 400));
    // Adding the view to the second window's content view also takes it out of the first, so the
    // container sees a direct change from window to window.
    other->contentView()->addSubview(fContent);
    EXPECT_EQ(fContainer->layoutConstraints()->count(), 2u);
    EXPECT_TRUE(AllActive(fContainer->layoutConstraints()));
    // The copied array keeps the old constraints alive after the container has replaced them, so
    // their state can still be read.
    EXPECT_FALSE(static_cast<QOLayoutConstraint*>(before->objectAtIndex(0))->isActive());

    // Torn down: the path bar is told (its view stays where it is), and later moves do nothing.
    TQORef<RV_TPathBarController> pathBar = fContainer->pathBarController();
    fContainer->aboutToTearDown();
    EXPECT_TRUE(pathBar->isTornDown());
    EXPECT_EQ(pathBar->view()->superview(), fContent.get());
    EXPECT_EQ(fContainer->pathBarController(), nullptr);
    // A change of window after tear-down, with the bar's view still inside the content view, must
    // not make the container place anything again.
    fWindow->contentView()->addSubview(fContent);
    fContainer->aboutToTearDown();
}

TEST_F(BrowserViewContainer, ThePathBarHearsTheTargetOnlyWhileShown) {
    rovantest::TempDir dir;
    const TRENode folder = nodetest::NodeAt(std::filesystem::canonical(dir.path()));
    ASSERT_TRUE(folder);
    fContainer->setPathBarTarget_selectedNodes(folder, TRENodeVector{folder});
    // The target was set before the bar existed and is not replayed to it: the new bar starts with
    // an empty selection, not with the one folder given above.
    ASSERT_TRUE(fContainer->configurePathBar_browserContainerController(true, nullptr));
    EXPECT_TRUE(fContainer->pathBarController()->observedSelection().empty());
    // The same folder twice gives a size of 2, so the selection is passed on without removing
    // duplicates.
    fContainer->setPathBarTarget_selectedNodes(folder, TRENodeVector{folder, folder});
    EXPECT_EQ(fContainer->pathBarController()->observedSelection().size(), 2u);
}

TEST_F(BrowserViewContainer, TheSplitViewIsMadeOnceAndTakesANewBrowserViewInPlace) {
    EnterWindow();
    rovantest::TempDir dir;
    const TRENode folder = nodetest::NodeAt(std::filesystem::canonical(dir.path()));
    // Both browser controllers share the container's layout manager and have no container
    // controller of their own.
    auto makeBrowser = [&] {
        return AdoptQORef(static_cast<RVTestTableBrowserViewController*>(
            (new RVTestTableBrowserViewController)
                ->initWithTargetPath_containerLayoutManager_containerController(TRENodeVector{folder},
                                                                                fManager, nullptr)));
    };
    TQORef<RVTestTableBrowserViewController> first = makeBrowser();

    fContainer->configureBrowserSplitViewWithBrowserViewController(first);
    TQORef<RV_TBrowserSplitViewController> split = fContainer->browserSplitViewController();
    ASSERT_TRUE(split);
    // Giving the same controller again must leave the split controller and its single wrapper as
    // they were.
    fContainer->configureBrowserSplitViewWithBrowserViewController(first);
    EXPECT_EQ(fContainer->browserSplitViewController(), split.get());
    EXPECT_EQ(CountSubviews(fContent, fContainer->browserSplitViewWrapper()), 1);
    EXPECT_EQ(fContainer->browserSplitView(), split->splitView());
    EXPECT_EQ(split->browserView(), first->view());
    EXPECT_EQ(first->view()->superview(), split->browserColumnView());
    EXPECT_EQ(split->browserViewController(), first.get());
    Layout();
    EXPECT_EQ(fContainer->browserSplitViewWrapper()->frame(), fContent->bounds());

    // The path bar goes above the browser view.
    ASSERT_TRUE(fContainer->configurePathBar_browserContainerController(true, nullptr));
    EXPECT_EQ(fContainer->pathBarView()->superview(), fContent.get());

    TQORef<RVTestTableBrowserViewController> second = makeBrowser();
    // The split controller stays and only its content changes: the second view takes the browser
    // column and the first is left without a superview.
    fContainer->configureBrowserSplitViewWithBrowserViewController(second);
    EXPECT_EQ(fContainer->browserSplitViewController(), split.get());
    EXPECT_EQ(split->browserView(), second->view());
    EXPECT_EQ(second->view()->superview(), split->browserColumnView());
    EXPECT_EQ(first->view()->superview(), nullptr);

    fContainer->aboutToTearDown();
    EXPECT_EQ(fContainer->browserSplitViewController(), nullptr);
    // The test holds both browser controllers itself, so it tears them down here, after the
    // container has let go of its split controller.
    first->aboutToTearDown();
    second->aboutToTearDown();
}

} // namespace
