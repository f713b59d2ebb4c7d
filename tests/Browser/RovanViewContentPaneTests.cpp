// The embeddable browser's content pane: the bound container's view pinned inside the pane, a
// second container taking the first one's place, the same container bound again, and tear-down.
#include "Browser/RV_TBrowserContentViewController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tests bind containers to a pane controller through setBrowserContainerController and read
// the outcome off the pane view: superview links, subview count and constraint list. The fixture's
// view and controller are built anew for each test, so no binding carries over. No run loop is
// spun, so each effect must be there when the call returns.
class RovanViewContentPane : public ::testing::Test {
protected:
    TQORef<RV_TBrowserContainerController> MakeContainer() {
        return AdoptQORef((new RV_TBrowserContainerController)->init());
    }
    // The pointers are borrowed, not retained: they serve for counting and identity comparison
    // only. A null constraint array gives an empty result.
    std::vector<QOObject*> PaneConstraints() const {
        std::vector<QOObject*> result;
        QOArray* constraints = fPaneView->constraints();
        for (QOUInteger i = 0; constraints && i < constraints->count(); ++i) result.push_back(constraints->objectAtIndex(i));
        return result;
    }

    // Must stay declared before fPane: members initialise in declaration order, and the
    // controller's initialiser is handed this view.
    TQORef<RV_TView> fPaneView =
        AdoptQORef(static_cast<RV_TView*>((new RV_TView)->initWithFrame(QOMakeRect(0, 0, 400, 300))));
    TQORef<RV_TBrowserContentViewController> fPane =
        AdoptQORef((new RV_TBrowserContentViewController)
                       ->initWithContentView_containerLayoutManager(fPaneView.get(), nullptr));
};

TEST_F(RovanViewContentPane, SecondContainerReplacesTheFirstOnesViewPinnedToAllEdges) {
    TQORef<RV_TBrowserContainerController> first = MakeContainer();
    TQORef<RV_TBrowserContainerController> second = MakeContainer();

    fPane->setBrowserContainerController(first.get());
    ASSERT_EQ(first->view()->superview(), fPaneView.get());
    EXPECT_EQ(fPane->browserContainerController(), first.get());
    EXPECT_EQ(PaneConstraints().size(), 4u);

    fPane->setBrowserContainerController(second.get());
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(second->view()->superview(), fPaneView.get());
    EXPECT_EQ(fPaneView->subviews()->count(), 1u);
    // Four is one constraint per edge; had the first view's set stayed behind, the count would be
    // 8.
    EXPECT_EQ(PaneConstraints().size(), 4u) << "the first view's constraints leave with it";
    EXPECT_EQ(fPane->browserContainerController(), second.get());

    // Binding null empties the pane: the view leaves its superview and the getter returns null.
    fPane->setBrowserContainerController(nullptr);
    EXPECT_EQ(second->view()->superview(), nullptr);
    EXPECT_EQ(fPane->browserContainerController(), nullptr);
}

TEST_F(RovanViewContentPane, SameContainerBoundTwiceKeepsItsViewAndConstraints) {
    TQORef<RV_TBrowserContainerController> container = MakeContainer();
    fPane->setBrowserContainerController(container.get());
    const std::vector<QOObject*> before = PaneConstraints();

    fPane->setBrowserContainerController(container.get());
    EXPECT_EQ(container->view()->superview(), fPaneView.get());
    // Compares addresses in order, so a rebind that swapped in newly made, equal constraints would
    // not pass as unchanged.
    EXPECT_EQ(PaneConstraints(), before);
}

TEST_F(RovanViewContentPane, TearDownTearsTheContainerDownAndTakesItsViewOut) {
    TQORef<RV_TBrowserContainerController> container = MakeContainer();
    fPane->setBrowserContainerController(container.get());

    // The test's own reference keeps the container alive past the pane's tear-down, so its state
    // can still be read.
    fPane->aboutToTearDown();
    EXPECT_TRUE(container->isTornDown());
    EXPECT_EQ(container->view()->superview(), nullptr);
    EXPECT_EQ(fPane->browserContainerController(), nullptr);
    EXPECT_TRUE(fPane->isTornDown());
}

TEST_F(RovanViewContentPane, FixedAnswers) {
    // These answers are read with no container bound.
    EXPECT_TRUE(fPane->isInBrowseMode());
    EXPECT_FALSE(fPane->isStatusBarVisible());
    EXPECT_EQ(fPane->statusBarHeight(), 0.0);
    EXPECT_EQ(fPane->view(), fPaneView.get());
}

} // namespace
