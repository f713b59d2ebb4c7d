// The pie of a row's inline progress on the fake clock: the circular layer's angle (at once or
// animated, never backwards, changes under a degree ignored), its completion reported once, the
// pie's drawing checked by pixels, the pie view, and UpdateProgressViewInView's life of a pie.
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TInlineProgressView.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using imagetest::Picture;

namespace {

// The layer stands alone, with no view or window, so the tests set its bounds, colour and angle
// themselves. It starts empty at 90°, and a fraction f puts the end angle at 90 − 360·f, so full
// is −270°.
TQORef<RV_TPieChartProgressLayer> MakePie() {
    return AdoptQORef(static_cast<RV_TPieChartProgressLayer*>((new RV_TPieChartProgressLayer)->init()));
}

// Reads the presentation layer, which is what the screen shows at the current moment. The layer's
// own endAngle() already holds the target while an animation runs, so the two differ until it
// ends.
double ShownAngle(RV_TCircularProgressLayer* layer) {
    return qo_cast<RV_TCircularProgressLayer>(layer->presentationLayer())->endAngle();
}

// Runs `changes` inside an animation group that allows implicit animation.
void Animated(const std::function<void()>& changes) {
    // The group runs its block before it returns: callers check the result on the next line, and
    // their lambdas capture locals by reference.
    QOAnimationContext::runAnimationGroup(
        [&](QOAnimationContext* context) {
            // Has to come before the changes, since the layer decides between animating and
            // applying at once when the value is set.
            context->setAllowsImplicitAnimation(true);
            changes();
        },
        nullptr);
}

// The percentage is on a 0 to 100 scale, unlike the 0 to 1 fractions of the layer and the view. It
// is passed on unclamped, and one test uses −20.
TNodeProgressStatus Status(NodeProgressState state, float percent, bool cancelled = false) {
    TNodeProgressStatus s;
    s.fOperationState = state;
    s.fPercentageDone = percent;
    s.fCancelled = cancelled;
    return s;
}

class InlineProgressPie : public toolkittest::ToolkitFakeClockFixture {
protected:
    void TearDown() override {
        // Five seconds outlast the half-second pie animations, so their completions run before the
        // base fixture is torn down.
        rovantest::SpinMainRunLoopFor(5);
        rovantest::DrainMainRunLoop();
        ToolkitFakeClockFixture::TearDown();
    }
    // As a member, the pool outlives the test body and TearDown, so autoreleased objects stay
    // valid through both.
    QOAutoreleasePool pool;
};

TEST_F(InlineProgressPie, OutsideAnImplicitContextEveryChangeAppliesAtOnce) {
    TQORef<RV_TPieChartProgressLayer> pie = MakePie();
    EXPECT_EQ(pie->endAngle(), 90);
    EXPECT_EQ(pie->animationDuration(), kCircularProgressAnimationDuration);
    EXPECT_TRUE(pie->masksToBounds());
    EXPECT_TRUE(pie->needsDisplayOnBoundsChange());
    EXPECT_TRUE(pie->fillColor()->isEqual(QOColor::redColor()));
    int completions = 0;
    pie->setProgressDidCompleteHandler([&] { ++completions; });
    // Changes of less than a degree, and backwards ones, all apply.
    for (double f : {0.3, 0.3 + 0.5 / 360, 0.1}) {
        // The three angles are −18°, −18.5° and 54°: a normal step, a step of half a degree, and a
        // step back. The last two are the kinds that an animated change would ignore.
        pie->setFractionComplete(f);
        EXPECT_NEAR(pie->endAngle(), 90 - 360 * f, 1e-9);
        EXPECT_EQ(pie->animationForKey(kCircularProgressEndAngleKey), nullptr);
    }
    EXPECT_EQ(completions, 0);
    pie->setFractionComplete(1);
    // With no animation to wait for, the handler has run by the time the setter returns.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(pie->isProgressAnimationCompleted());
    // Never twice, even when it is set to full again.
    pie->setFractionComplete(0.5);
    // The pie went back to −90° in between, so this really reaches full a second time; the
    // completed state outlasts the step back.
    pie->setFractionComplete(1);
    EXPECT_EQ(completions, 1);
    // A hidden layer applies at once even where animation is allowed.
    TQORef<RV_TPieChartProgressLayer> hidden = MakePie();
    // Hidden first, because the choice to animate is made at the moment the fraction is set.
    hidden->setHidden(true);
    Animated([&] { hidden->setFractionComplete(0.5); });
    EXPECT_EQ(hidden->endAngle(), -90);
    EXPECT_EQ(hidden->animationForKey(kCircularProgressEndAngleKey), nullptr);
}

TEST_F(InlineProgressPie, AnimatedChangesRunForwardAndCompleteOnlyWhenShownFull) {
    TQORef<RV_TPieChartProgressLayer> pie = MakePie();
    int completions = 0;
    pie->setProgressDidCompleteHandler([&] { ++completions; });
    Animated([&] { pie->setFractionComplete(0.5); });
    QOBasicAnimation* a = qo_cast<QOBasicAnimation>(pie->animationForKey(kCircularProgressEndAngleKey));
    ASSERT_NE(a, nullptr);
    // The animation starts from the angle shown, 90° for an empty pie, and runs down to 90 − 360 ·
    // 0.5 = −90°. Angles fall as the pie grows.
    EXPECT_EQ(qo_cast<QONumber>(a->fromValue())->doubleValue(), 90);
    EXPECT_EQ(qo_cast<QONumber>(a->toValue())->doubleValue(), -90);
    EXPECT_EQ(a->duration(), 0.5);
    // The layer's own value jumps to the target as soon as the animation is added; only the
    // presentation layer moves gradually.
    EXPECT_EQ(pie->endAngle(), -90);
    // Under a degree: ignored.
    Animated([&] { pie->setFractionComplete(0.5 + 0.9 / 360); });
    // The refused target was −90.9°. The value must stay exactly −90, so a tiny step is dropped
    // and not merely left unanimated.
    EXPECT_EQ(pie->endAngle(), -90);
    rovantest::SpinMainRunLoopFor(0.25);
    // Halfway through the half second only the open range is checked, so the test does not depend
    // on the timing curve.
    EXPECT_GT(ShownAngle(pie), -90);
    EXPECT_LT(ShownAngle(pie), 90);
    // Backwards from what is shown: nothing changes.
    Animated([&] { pie->setEndAngleAnimated(80); });
    // An end angle of 80° is a pie of only 10°, smaller than the one on screen, so the run towards
    // −90° goes on undisturbed.
    EXPECT_EQ(pie->endAngle(), -90);
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(ShownAngle(pie), -90);

    // Stops at −269.5°, half a degree short of full, so that the next change is smaller than the
    // one-degree limit.
    Animated([&] { pie->setFractionComplete(1 - 0.5 / 360); });
    rovantest::SpinMainRunLoopFor(1);
    EXPECT_NEAR(pie->endAngle(), -269.5, 1e-9);
    // Full is never ignored, however small the step; it completes when the pie shows −270°.
    Animated([&] { pie->setFractionComplete(1); });
    EXPECT_EQ(pie->endAngle(), -270);
    // The layer's value is already −270° here, but completion follows the shown angle. Even this
    // half-degree step is still running after 0.25 s.
    EXPECT_EQ(completions, 0);
    rovantest::SpinMainRunLoopFor(0.25);
    EXPECT_EQ(completions, 0);
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(ShownAngle(pie), -270);
}

TEST_F(InlineProgressPie, OnlyTheAngleAnimatesAndTheColourRedrawsWhenItChanges) {
    TQORef<RV_TPieChartProgressLayer> pie = MakePie();
    // A null action means that a change of this key starts no implicit animation.
    EXPECT_EQ(pie->actionForKey(QOSTR("opacity")), nullptr);
    EXPECT_EQ(pie->actionForKey(QOSTR("bounds")), nullptr);
    pie->setBounds(QOMakeRect(0, 0, 16, 16));
    // Displaying clears the redraw flag, so the checks that follow see only what the colour change
    // does.
    pie->display();
    pie->setFillColor(QOColor::colorWithSRGBRed_green_blue_alpha(1, 0, 0, 1)); // equal to red
    EXPECT_FALSE(pie->needsDisplay());
    pie->setFillColor(QOColor::blackColor());
    EXPECT_TRUE(pie->needsDisplay());
    pie->display();
    pie->setEndAngle(0);
    EXPECT_TRUE(pie->needsDisplay());
    // The fraction is derived back from the angle: (90 − 0) / 360 = 0.25.
    EXPECT_DOUBLE_EQ(pie->fractionComplete(), 0.25);
}

// Whether the pie drawn into a 40 × 40 picture covers the point at radius 10 from the centre,
// `degrees` clockwise from 12 o'clock.
bool Covers(const Picture& picture, double degrees) {
    // Turns clockwise from 12 o'clock into the usual counterclockwise angle from 3 o'clock. For
    // example, 90 gives a = 0 and the point (30, 20), while 180 gives a = −90° and a point below
    // the centre.
    const double a = (90 - degrees) * M_PI / 180;
    const auto x = static_cast<size_t>(20 + 10 * std::cos(a));
    const auto y = static_cast<size_t>(20 + 10 * std::sin(a));
    // The fill is opaque black, so a high alpha means the pixel is covered, and a faintly covered
    // edge pixel does not count.
    return picture.At(x, y).a > 200;
}

TEST_F(InlineProgressPie, RowStatusesAt0_50And100ShowA5PercentWedge52AndAHalfAndAFullDisc) {
    struct Case {
        float percent;
        // The shown fraction is 0.05 + 0.95 · percent / 100. At 0 % the wedge is 18° wide, so 8°
        // is covered and 30° is clear; at 50 % it is 189°, so 180° is covered and 200° is clear.
        double shown;
        std::vector<double> covered, clear; // degrees clockwise from 12 o'clock
    } cases[] = {
        {0, 0.05, {8}, {30, 90, 180, 270}},
        {50, 0.525, {8, 90, 180}, {200, 270, 340}},
        {100, 1.0, {8, 90, 180, 200, 270, 340}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        TQORef<QOView> row = rvtabletest::MakeView(QOMakeRect(0, 0, 200, 20));
        TQORef<RV_TInlineProgressView> holder;
        int completions = 0;
        UpdateProgressViewInView(row, holder, Status(kNodeProgressStateRunning, c.percent), false,
                                 [&] { ++completions; });
        // A running row at 100 % shows full at once, which ends its pie.
        EXPECT_EQ(!holder, c.percent == 100);
        EXPECT_EQ(completions, c.percent == 100 ? 1 : 0);
        if (holder) {
            EXPECT_NEAR(holder->progress(), c.shown, 1e-6);
        }
        // A separate layer is drawn, since at 100 % the row's own pie has gone, and 40 points give
        // the sample points room.
        TQORef<RV_TPieChartProgressLayer> pie = MakePie();
        pie->setFractionComplete(c.shown);
        pie->setBounds(QOMakeRect(0, 0, 40, 40));
        pie->setFillColor(QOColor::blackColor());
        Picture picture(40, 40);
        pie->drawInContext(picture.Context());
        // Flushed so that the drawing has reached the pixels before they are read.
        GXContextFlush(picture.Context());
        for (double d : c.covered)
            EXPECT_TRUE(Covers(picture, d)) << d << "°";
        for (double d : c.clear)
            EXPECT_FALSE(Covers(picture, d)) << d << "°";
        // Outside the disc stays clear.
        EXPECT_EQ(picture.At(0, 0).a, 0);
        EXPECT_EQ(picture.At(39, 39).a, 0);
    }
}

TEST_F(InlineProgressPie, BadFractionsAndAnEmptyBoundsDrawWithoutFault) {
    TQORef<RV_TPieChartProgressLayer> pie = MakePie();
    pie->setFillColor(QOColor::blackColor());
    struct Case {
        double fraction;
        QORect bounds;
        bool ink;
    } cases[] = {
        {-0.1, QOMakeRect(0, 0, 40, 40), false},
        {1.5, QOMakeRect(0, 0, 40, 40), true},
        {0.5, QOZeroRect, false},
        {0.5, QOMakeRect(0, 0, 2, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        // One layer serves all the cases. Outside an animation each fraction applies at once, so
        // 0.5 after 1.5 is not refused as a backwards step.
        pie->setFractionComplete(c.fraction);
        pie->setBounds(c.bounds);
        Picture picture(40, 40);
        pie->drawInContext(picture.Context());
        GXContextFlush(picture.Context());
        EXPECT_EQ(!picture.IsClear(), c.ink);
    }
}

TEST_F(InlineProgressPie, ThePieViewMasksATemplateImageAndOffersItsProgress) {
    auto window = rvtabletest::MakeWindow(QOMakeRect(0, 0, 100, 100));
    auto view = rvtabletest::MakeView<RV_TInlineProgressView>(QOMakeRect(10, 10, 16, 16));
    window->contentView()->addSubview(view);
    EXPECT_EQ(view->intrinsicContentSize(), (QOSize{16, 16}));
    EXPECT_FALSE(view->isOpaque());
    view->layoutSubtreeIfNeeded();
    // Laying out a second time must leave the same arrangement, which the checks below describe.
    view->layout();
    QOImageView* image = view->templateImageView();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->superview(), view.get());
    EXPECT_EQ(image->frame(), view->bounds());
    EXPECT_EQ(view->pieChartLayer()->frame(), view->bounds());
    // The pie layer is the mask of the image's layer: the image shows only where the pie is
    // filled, and the fill's alpha sets how strongly.
    EXPECT_EQ(image->layer()->mask(), view->pieChartLayer());
    EXPECT_TRUE(image->image()->isTemplate());
    EXPECT_EQ(image->image()->size(), (QOSize{16, 16}));
    EXPECT_FALSE(image->isAccessibilityElement());

    EXPECT_EQ(qo_cast<QONumber>(view->accessibilityMinValue())->doubleValue(), 0);
    EXPECT_EQ(qo_cast<QONumber>(view->accessibilityMaxValue())->doubleValue(), 1);
    view->setProgress(0.25);
    // The view keeps the fraction as given. The 5 % head start is added by
    // UpdateProgressViewInView, not here.
    EXPECT_DOUBLE_EQ(view->progress(), 0.25);
    EXPECT_DOUBLE_EQ(qo_cast<QONumber>(view->accessibilityValue())->doubleValue(), 0.25);

    // Dimmed rows draw the pie lighter.
    struct Case {
        // The view starts undimmed, so each case flips the flag; setting the same value again
        // would not ask for a redraw.
        bool dimmed;
        double alpha;
    } cases[] = {{true, 0.5}, {false, 0.8}, {true, 0.5}};
    for (const Case& c : cases) {
        view->setNeedsDisplay(false);
        view->setDimmed(c.dimmed);
        EXPECT_TRUE(view->needsDisplay());
        view->updateLayer();
        EXPECT_NEAR(view->pieChartLayer()->fillColor()->alphaComponent(), c.alpha, 1e-6);
    }
    view->setNeedsDisplay(false);
    view->setDimmed(true); // unchanged: nothing to redraw
    EXPECT_FALSE(view->needsDisplay());

    window->_setSurfaceBackingScale(2);
    EXPECT_EQ(view->layer()->contentsScale(), 2);
    // The pie layer is a mask and not the view's own layer, so the window's new scale has to be
    // handed on to it as well.
    EXPECT_EQ(view->pieChartLayer()->contentsScale(), 2);
}

// ---------------------------------------------------------------------------------------------
// A row's pie through UpdateProgressViewInView.

TEST_F(InlineProgressPie, ARowsPieIsMadeAdvancedCompletedAndRemoved) {
    TQORef<QOView> row = rvtabletest::MakeView(QOMakeRect(0, 0, 200, 20));
    TQORef<RV_TInlineProgressView> holder;
    int completions = 0;
    auto done = [&] { ++completions; };

    UpdateProgressViewInView(row, holder, Status(kNodeProgressStateNone, 50), false, done);
    // A pie is made by a running status only; the 50 % that comes with this one does not matter.
    EXPECT_FALSE(holder);
    EXPECT_EQ(row->_subviews().size(), 0u);

    UpdateProgressViewInView(row, holder, Status(kNodeProgressStateRunning, 60), true, done);
    ASSERT_TRUE(holder);
    // A second reference keeps the view alive after the holder is emptied, so its identity and
    // superview can still be checked.
    TQORef<RV_TInlineProgressView> first = holder;
    EXPECT_EQ(first->superview(), row.get());
    EXPECT_TRUE(first->isDimmed());
    // 0.05 + 0.95 · 0.6 = 0.62.
    EXPECT_NEAR(first->progress(), 0.62, 1e-6);
    // Never backwards: 40 % would show 43 %.
    UpdateProgressViewInView(row, holder, Status(kNodeProgressStateRunning, 40), false, done);
    EXPECT_EQ(holder.get(), first.get());
    EXPECT_NEAR(first->progress(), 0.62, 1e-6);
    // Dimming follows each update, even one whose progress is refused.
    EXPECT_FALSE(first->isDimmed());
    UpdateProgressViewInView(row, holder, Status(kNodeProgressStateRunning, 80), false, done);
    EXPECT_NEAR(first->progress(), 0.81, 1e-6);
    // A percentage below 0 keeps s = p, which never beats what is shown.
    UpdateProgressViewInView(row, holder, Status(kNodeProgressStateRunning, -20), false, done);
    EXPECT_NEAR(first->progress(), 0.81, 1e-6);

    // State 0 runs the pie to full; then the host's completion runs and the pie goes.
    UpdateProgressViewInView(row, holder, Status(kNodeProgressStateNone, 0), false, done);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(holder);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(row->_subviews().size(), 0u);
    UpdateProgressViewInView(row, holder, Status(kNodeProgressStateNone, 0), false, done);
    // With the holder empty there is no pie to finish, so a repeated state 0 reports nothing.
    EXPECT_EQ(completions, 1);

    // A later running status makes a new pie.
    UpdateProgressViewInView(row, holder, Status(kNodeProgressStateRunning, 10), false, done);
    ASSERT_TRUE(holder);
    EXPECT_NE(holder.get(), first.get());
    EXPECT_EQ(row->_subviews().size(), 1u);
}

TEST_F(InlineProgressPie, InsideAnAnimationTheRowsPieRunsToFullBeforeItGoes) {
    TQORef<QOView> row = rvtabletest::MakeView(QOMakeRect(0, 0, 200, 20));
    TQORef<RV_TInlineProgressView> holder;
    int completions = 0;
    auto update = [&](const TNodeProgressStatus& status) {
        Animated([&] {
            UpdateProgressViewInView(row, holder, status, false, [&] { ++completions; });
            // Checked inside the group, straight after the call, so a change of the flag within
            // the update cannot leak into the caller's later changes.
            EXPECT_TRUE(QOAnimationContext::currentContext()->allowsImplicitAnimation()); // put back
        });
    };
    update(Status(kNodeProgressStateRunning, 50));
    ASSERT_TRUE(holder);
    rovantest::SpinMainRunLoopFor(1);
    update(Status(kNodeProgressStateNone, 0));
    // The pie stays in the holder while it runs to full; the completion and the removal wait for
    // the animation's end.
    EXPECT_TRUE(holder);
    EXPECT_EQ(completions, 0);
    rovantest::SpinMainRunLoopFor(1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(holder);

    // A cancelled status goes to full at once, even inside an animation.
    update(Status(kNodeProgressStateRunning, 50));
    ASSERT_TRUE(holder);
    rovantest::SpinMainRunLoopFor(1);
    update(Status(kNodeProgressStateRunning, 50, true));
    // Checked without running the clock, which shows that the cancelled pie did not animate
    // although its group allowed it.
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(holder);
}

TEST_F(InlineProgressPie, AHostGoneBeforeThePieIsFullIsLeftAlone) {
    TQORef<RV_TInlineProgressView> holder;
    TQORef<RV_TInlineProgressView> pie;
    int completions = 0;
    {
        TQORef<QOView> row = rvtabletest::MakeView(QOMakeRect(0, 0, 200, 20));
        UpdateProgressViewInView(row, holder, Status(kNodeProgressStateRunning, 50), false,
                                 [&] { ++completions; });
        // This reference, and taking the pie out of the row, let the pie outlive the row's scope.
        pie = holder;
        pie->removeFromSuperview();
    }
    // Reaches full at once, yet the host's completion is not called and the holder is not emptied,
    // since the pie no longer has its row.
    pie->setProgress(1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(holder.get(), pie.get());
}

} // namespace
