// The self-spinning progress indicator and the loading placeholder: when the indicator spins,
// the scroll view settings the placeholder takes away and gives back, and the panel's rounded
// mask.
#include "Platform/Graphics/GXPath.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TProgressIndicator.h"
#include "Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each test starts with an empty window of its own, and any indicator it makes begins with no
// superview.
class ProgressAndLoadingTest : public ::testing::Test {
protected:
    void SetUp() override { window = rvtabletest::MakeWindow({{100, 100}, {300, 200}}); }
    // The indicator is returned outside any view tree, so the test chooses when it enters the
    // window and can look at it before and after.
    static TQORef<RV_TProgressIndicator> Indicator() {
        return rvtabletest::MakeView<RV_TProgressIndicator>({{0, 0}, {32, 32}});
    }
    // Members are destroyed in reverse order, so window gives up its reference while the pool
    // still exists. Keep pool declared first.
    QOAutoreleasePool pool;
    TQORef<QOWindow> window;
};

TEST_F(ProgressAndLoadingTest, AnIndeterminateIndicatorSpinsOnceInAWindow) {
    // The test's own reference keeps the indicator alive between its removal and the second
    // addSubview.
    TQORef<RV_TProgressIndicator> spinner = Indicator();
    spinner->setStyle(QOProgressIndicatorStyleSpinning);
    EXPECT_TRUE(spinner->animateWhenIndeterminate());
    EXPECT_TRUE(spinner->isIndeterminate());
    // Both flags are already true here, yet nothing moves: without a window there is no motion.
    EXPECT_FALSE(spinner->_isMoving());
    window->contentView()->addSubview(spinner.get());
    // No start call is made; being added to the window's content view is enough.
    EXPECT_TRUE(spinner->_isAnimating());
    EXPECT_TRUE(spinner->_isMoving());
    // Out of the window the motion stops; back in, it spins again.
    spinner->removeFromSuperview();
    EXPECT_FALSE(spinner->_isMoving());
    window->contentView()->addSubview(spinner.get());
    EXPECT_TRUE(spinner->_isMoving());
}

// Spinning needs both flags at once, and each row's last value is the AND of the two before it.
// State carries over from row to row, so reordering the rows changes which transitions are tested.
TEST_F(ProgressAndLoadingTest, AnimateWhenIndeterminateSwitchesTheSpinning) {
    struct Step {
        const char* what;
        bool indeterminate;
        bool animateWhenIndeterminate;
        bool spinning;
    };
    // Applied in order to one indicator in a window.
    const Step steps[] = {
        {"start", true, true, true},
        {"turned off", true, false, false},
        {"turned on again", true, true, true},
        {"determinate", false, true, false},
        {"determinate, off", false, false, false},
        {"determinate, on", false, true, false},
        {"indeterminate again", true, true, true},
        {"off, then indeterminate set again", true, false, false},
    };
    TQORef<RV_TProgressIndicator> bar = Indicator();
    window->contentView()->addSubview(bar.get());
    for (const Step& s : steps) {
        // The animate flag is set first and the indeterminate flag second. In the last row the
        // first call stops the spinning, and the second, which repeats true, must not start it
        // again.
        bar->setAnimateWhenIndeterminate(s.animateWhenIndeterminate);
        bar->setIndeterminate(s.indeterminate);
        EXPECT_EQ(bar->_isAnimating(), s.spinning) << s.what;
    }
    // A determinate indicator coming into a window does not spin.
    TQORef<RV_TProgressIndicator> determinate = Indicator();
    // Set before the indicator enters the window, so the check below covers addSubview alone.
    determinate->setIndeterminate(false);
    window->contentView()->addSubview(determinate.get());
    EXPECT_FALSE(determinate->_isAnimating());
}

TEST_F(ProgressAndLoadingTest, PlaceholderTakesOverlayScrollersAwayAndGivesThemBack) {
    struct Case {
        QOScrollerStyle style;
        bool vertical, horizontal;
        QOScrollElasticity verticalElasticity, horizontalElasticity;
    };
    // The two axes get different elasticities in the overlay rows, so mixing them up would show.
    // The first row has no horizontal scroller, so an undo that simply turned both on would fail.
    const Case cases[] = {
        {QOScrollerStyleOverlay, true, false, QOScrollElasticityAllowed, QOScrollElasticityAutomatic},
        {QOScrollerStyleOverlay, true, true, QOScrollElasticityAutomatic, QOScrollElasticityAllowed},
        {QOScrollerStyleLegacy, true, true, QOScrollElasticityAllowed, QOScrollElasticityAllowed},
    };
    for (const Case& c : cases) {
        TQORef<QOScrollView> scroll = rvtabletest::MakeView<QOScrollView>({{0, 0}, {200, 150}});
        scroll->setScrollerStyle(c.style);
        scroll->setHasVerticalScroller(c.vertical);
        scroll->setHasHorizontalScroller(c.horizontal);
        scroll->setVerticalScrollElasticity(c.verticalElasticity);
        scroll->setHorizontalScrollElasticity(c.horizontalElasticity);
        // A new controller for each case means no saved settings pass from one scroll view to the
        // next.
        TQORef<RV_TLoadingViewController> loading = AdoptQORef((new RV_TLoadingViewController)->init());
        loading->configForOverlay(scroll.get());
        // For the first row the settings go from true, false, Allowed, Automatic to false, false,
        // None, None. In the legacy row they must stay as they were.
        const bool overlay = c.style != QOScrollerStyleLegacy;
        EXPECT_EQ(scroll->hasVerticalScroller(), overlay ? false : c.vertical);
        EXPECT_EQ(scroll->hasHorizontalScroller(), overlay ? false : c.horizontal);
        EXPECT_EQ(scroll->verticalScrollElasticity(),
                  overlay ? QOScrollElasticityNone : c.verticalElasticity);
        EXPECT_EQ(scroll->horizontalScrollElasticity(),
                  overlay ? QOScrollElasticityNone : c.horizontalElasticity);
        // The undo runs for the legacy row too, where it must change nothing.
        loading->undoConfigForOverlay(scroll.get());
        EXPECT_EQ(scroll->hasVerticalScroller(), c.vertical);
        EXPECT_EQ(scroll->hasHorizontalScroller(), c.horizontal);
        EXPECT_EQ(scroll->verticalScrollElasticity(), c.verticalElasticity);
        EXPECT_EQ(scroll->horizontalScrollElasticity(), c.horizontalElasticity);
    }
}

TEST_F(ProgressAndLoadingTest, LoadingViewIsARoundedPanelWithASpinner) {
    TQORef<RV_TLoadingViewController> loading = AdoptQORef((new RV_TLoadingViewController)->init());
    // panel is a plain pointer that holds no reference, so loading stays in scope for the whole
    // test.
    auto* panel = qo_cast<RV_TLoadingView>(loading->view());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isOpaque());
    EXPECT_TRUE(panel->wantsUpdateLayer());
    RV_TProgressIndicator* spinner = nullptr;
    for (QOView* sub : panel->_subviewsSnapshot())
        if (auto* s = qo_cast<RV_TProgressIndicator>(sub)) spinner = s;
    ASSERT_NE(spinner, nullptr);
    // The spinner enters the window inside the panel, and that alone must start it.
    window->contentView()->addSubview(panel);
    EXPECT_TRUE(spinner->_isAnimating());

    // Called directly so that the mask is built without waiting for a display pass.
    panel->updateLayer();
    ASSERT_NE(panel->layer(), nullptr);
    auto* mask = qo_cast<QOShapeLayer>(panel->layer()->mask());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->frame(), panel->bounds());
    ASSERT_NE(mask->path(), nullptr);
    const QORect b = panel->bounds();
    // Inside the rounded rectangle, but not in its corner.
    EXPECT_TRUE(
        GXPathContainsPoint(mask->path(), nullptr, QOPoint{b.size.width / 2, b.size.height / 2}, false));
    EXPECT_TRUE(GXPathContainsPoint(mask->path(), nullptr, QOPoint{3, b.size.height / 2}, false));
    // For a circular corner this point falls outside once the radius is above about 1.7: with
    // radius 2 it lies 2.12 from the arc's centre. A square mask would contain it.
    EXPECT_FALSE(GXPathContainsPoint(mask->path(), nullptr, QOPoint{0.5, 0.5}, false));
}

} // namespace
