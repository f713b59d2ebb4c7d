// Stack views: arrangement by gravity and distribution, spacing and insets, detaching hidden and
// low-priority views (with the delegate's notices), and the stack's natural size.

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOStackView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A view with a fixed natural size.
class TStkBox : public QOView {
    QO_CLASS(TStkBox, QOView)
public:
    QOSize intrinsicContentSize() const override { return natural; }
    QOSize natural{QOViewNoIntrinsicMetric, QOViewNoIntrinsicMetric};
};

QO_DEFINE_CLASS(TStkBox, QOView)
QO_END_CLASS

class TStkDelegate : public QOObject, public QOStackViewDelegate {
    QO_CLASS(TStkDelegate, QOObject)
public:
    void stackView_willDetachViews(QOStackView*, QOArray* views) override {
        calls.push_back("detach " + std::to_string(views->count()));
    }
    void stackView_didReattachViews(QOStackView*, QOArray* views) override {
        calls.push_back("reattach " + std::to_string(views->count()));
    }
    std::vector<std::string> calls;
};

QO_DEFINE_CLASS(TStkDelegate, QOObject)
QO_METHOD(stackView_willDetachViews, "stackView:willDetachViews:")
QO_METHOD(stackView_didReattachViews, "stackView:didReattachViews:")
QO_ADOPTS(QOStackViewDelegate)
QO_END_CLASS

QOStrong<TStkBox> Box(double w, double h) {
    auto box = QOStrong<TStkBox>::Adopt(static_cast<TStkBox*>((new TStkBox)->initWithFrame(QOZeroRect)));
    box->natural = {w, h};
    return box;
}

QOStrong<QOStackView> Stack(double w, double h) {
    return QOStrong<QOStackView>::Adopt((new QOStackView)->initWithFrame({{0, 0}, {w, h}}));
}

TEST(ToolkitStackView, GravityAreasPackLeadingAndTrailingViews) {
    QOAutoreleasePool pool;
    auto stack = Stack(300, 40);
    auto a = Box(50, 20), b = Box(30, 20), c = Box(40, 10), m = Box(20, 20);
    stack->addView_inGravity(c, QOStackViewGravityTrailing);
    stack->addView_inGravity(a, QOStackViewGravityLeading);
    stack->addView_inGravity(b, QOStackViewGravityLeading);
    stack->addView_inGravity(m, QOStackViewGravityCenter);
    stack->layout();
    EXPECT_EQ(a->frame(), (QORect{{0, 10}, {50, 20}}));
    EXPECT_EQ(b->frame(), (QORect{{58, 10}, {30, 20}}));
    EXPECT_EQ(m->frame(), (QORect{{140, 10}, {20, 20}})); // centred in the stack
    EXPECT_EQ(c->frame(), (QORect{{260, 15}, {40, 10}})); // at the end, centred across
    // The arranged order follows the gravities, whatever order the views came in.
    QOArray* arranged = stack->arrangedSubviews();
    ASSERT_EQ(arranged->count(), 4u);
    EXPECT_EQ(arranged->objectAtIndex(0), a.get());
    EXPECT_EQ(arranged->objectAtIndex(2), m.get());
    EXPECT_EQ(arranged->objectAtIndex(3), c.get());
    EXPECT_EQ(stack->viewsInGravity(QOStackViewGravityLeading)->count(), 2u);
}

TEST(ToolkitStackView, HiddenViewsAreDetachedAndComeBackWhenShown) {
    QOAutoreleasePool pool;
    auto stack = Stack(300, 40);
    auto delegate = QOStrong<TStkDelegate>::Adopt(static_cast<TStkDelegate*>((new TStkDelegate)->init()));
    stack->setDelegate(delegate);
    auto a = Box(50, 20), b = Box(30, 20), c = Box(40, 20);
    stack->addArrangedSubview(a);
    stack->addArrangedSubview(b);
    stack->addArrangedSubview(c);
    b->setHidden(true);
    stack->layout();
    EXPECT_EQ(b->superview(), nullptr); // out of the view tree
    EXPECT_EQ(stack->detachedViews()->count(), 1u);
    EXPECT_EQ(stack->arrangedSubviews()->count(), 3u); // still one of the stack's views
    EXPECT_EQ(c->frame().origin.x, 58);                // takes the detached view's place
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"detach 1"}));

    b->setHidden(false);
    stack->layout();
    EXPECT_EQ(b->superview(), stack.get());
    EXPECT_EQ(b->frame().origin.x, 58);
    EXPECT_EQ(c->frame().origin.x, 96);
    EXPECT_EQ(stack->detachedViews()->count(), 0u);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"detach 1", "reattach 1"}));

    // Without detaching, a hidden view keeps its room.
    stack->setDetachesHiddenViews(false);
    b->setHidden(true);
    stack->layout();
    EXPECT_EQ(b->superview(), stack.get());
    EXPECT_EQ(c->frame().origin.x, 96);
}

TEST(ToolkitStackView, LowVisibilityPrioritiesDetachFirstWhenThereIsNoRoom) {
    QOAutoreleasePool pool;
    auto stack = Stack(100, 20);
    auto a = Box(40, 20), b = Box(40, 20), c = Box(40, 20), never = Box(5, 5);
    for (auto* v : {a.get(), b.get(), c.get(), never.get()})
        stack->addArrangedSubview(v);
    stack->setVisibilityPriority_forView(500, b);
    stack->setVisibilityPriority_forView(QOStackViewVisibilityPriorityDetachOnlyIfNecessary, c);
    stack->setVisibilityPriority_forView(QOStackViewVisibilityPriorityNotVisible, never);
    stack->layout();
    // 40 + 8 + 40 + 8 + 40 does not fit in 100: the lowest priority (b) goes; then it fits.
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(c->superview(), stack.get());
    EXPECT_EQ(never->superview(), nullptr); // not visible, whatever the room
    EXPECT_EQ(c->frame().origin.x, 48);
    EXPECT_EQ(stack->visibilityPriorityForView(a), QOStackViewVisibilityPriorityMustHold);

    // With room again, the view comes back.
    stack->setFrameSize({200, 20});
    stack->layout();
    EXPECT_EQ(b->superview(), stack.get());
    EXPECT_EQ(never->superview(), nullptr);
    // Views that must hold are never detached, even when they overflow.
    stack->setFrameSize({10, 20});
    stack->layout();
    EXPECT_EQ(a->superview(), stack.get());
}

TEST(ToolkitStackView, FillGivesTheExtraRoomToTheViewThatHugsLeast) {
    QOAutoreleasePool pool;
    auto stack = Stack(100, 200);
    stack->setOrientation(QOUserInterfaceLayoutOrientationVertical);
    stack->setDistribution(QOStackViewDistributionFill);
    stack->setAlignment(QOLayoutAttributeWidth);
    stack->setEdgeInsets({10, 10, 10, 10});
    stack->setSpacing(5);
    auto loose = Box(20, 30), tight = Box(20, 40);
    tight->setContentHuggingPriority_forOrientation(750, QOLayoutConstraintOrientationVertical);
    stack->addArrangedSubview(loose);
    stack->addArrangedSubview(tight);
    stack->layout();
    // A vertical stack runs from the top; 180 points less 5 of spacing less 40 leave 135.
    EXPECT_EQ(loose->frame(), (QORect{{10, 55}, {80, 135}}));
    EXPECT_EQ(tight->frame(), (QORect{{10, 10}, {80, 40}}));
    // The natural size: the views, the spacing and the insets.
    EXPECT_EQ(stack->intrinsicContentSize(), (QOSize{40, 95}));
}

TEST(ToolkitStackView, DistributionsAndSpacing) {
    QOAutoreleasePool pool;
    struct Case {
        QOStackViewDistribution distribution;
        std::vector<double> xs, widths;
    };
    // Three views of 20, 40 and 60 in 320 points with 10 points of spacing.
    const Case cases[] = {
        {QOStackViewDistributionFillEqually, {0, 110, 220}, {100, 100, 100}},
        {QOStackViewDistributionFillProportionally, {0, 60, 170}, {50, 100, 150}},
        {QOStackViewDistributionEqualSpacing, {0, 120, 260}, {20, 40, 60}},
        {QOStackViewDistributionEqualCentering, {0, 130, 260}, {20, 40, 60}},
    };
    for (const Case& c : cases) {
        auto stack = Stack(320, 20);
        stack->setSpacing(10);
        stack->setDistribution(c.distribution);
        std::vector<QOStrong<TStkBox>> boxes = {Box(20, 10), Box(40, 10), Box(60, 10)};
        for (auto& b : boxes)
            stack->addArrangedSubview(b);
        stack->layout();
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_DOUBLE_EQ(boxes[i]->frame().origin.x, c.xs[i])
                << "distribution " << c.distribution << " view " << i;
            EXPECT_DOUBLE_EQ(boxes[i]->frame().size.width, c.widths[i]) << "distribution " << c.distribution;
        }
    }
    // A custom spacing after one view replaces the stack's spacing there only.
    auto stack = Stack(300, 20);
    auto a = Box(20, 10), b = Box(20, 10), c = Box(20, 10);
    for (auto* v : {a.get(), b.get(), c.get()})
        stack->addArrangedSubview(v);
    stack->setCustomSpacing_afterView(30, a);
    stack->layout();
    EXPECT_EQ(b->frame().origin.x, 50);
    EXPECT_EQ(c->frame().origin.x, 78);
    EXPECT_EQ(stack->customSpacingAfterView(b), QOStackViewSpacingUseDefault);
}

TEST(ToolkitStackView, RightToLeftStacksStartAtTheRight) {
    QOAutoreleasePool pool;
    auto stack = Stack(300, 20);
    stack->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
    auto a = Box(50, 20), b = Box(30, 20);
    stack->addArrangedSubview(a);
    stack->addArrangedSubview(b);
    stack->layout();
    EXPECT_EQ(a->frame().origin.x, 250);
    EXPECT_EQ(b->frame().origin.x, 212);
}

TEST(ToolkitStackView, ArrangedSubviewsAndSubviewsStayInStep) {
    QOAutoreleasePool pool;
    auto stack = Stack(300, 20);
    auto a = Box(10, 10), b = Box(10, 10), c = Box(10, 10);
    stack->addArrangedSubview(a);
    stack->addArrangedSubview(c);
    stack->insertArrangedSubview_atIndex(b, 1);
    QOArray* arranged = stack->arrangedSubviews();
    ASSERT_EQ(arranged->count(), 3u);
    EXPECT_EQ(arranged->objectAtIndex(1), b.get());
    EXPECT_EQ(b->superview(), stack.get());
    // Removing an arranged view leaves it a subview.
    stack->removeArrangedSubview(b);
    EXPECT_EQ(stack->arrangedSubviews()->count(), 2u);
    EXPECT_EQ(b->superview(), stack.get());
    // Taking a view out of the tree takes it out of the stack.
    c->removeFromSuperview();
    EXPECT_EQ(stack->arrangedSubviews()->count(), 1u);
    // Adding a view twice keeps one entry.
    stack->addArrangedSubview(a);
    EXPECT_EQ(stack->arrangedSubviews()->count(), 1u);
}

} // namespace
