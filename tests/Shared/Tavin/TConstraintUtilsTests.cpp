/*
 * Checks the helpers that pin a view to its superview or to a layout guide by building layout
 * constraints. The fixture builds a real window with a container, a child view and a guide. Some
 * tests read the constraint objects themselves, while others activate them, run a layout pass and
 * compare the solved frames. The edge helper returns new inactive constraints, whereas the guide
 * helper edits an array that the caller keeps between calls and recognises its own entries there
 * by identifier. The remaining cases cover null arguments, a view with no superview and a view
 * outside any window.
 */
#include "Shared/Tavin/TConstraintUtils.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Attrs = std::vector<QOLayoutAttribute>;

// The index is not checked here, so callers keep it below count().
QOLayoutConstraint* At(QOArray* constraints, QOUInteger i) {
    return qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(i));
}

// Reduces an array to its first attributes in array order, so that one comparison checks number,
// kind and order together. A null array gives an empty list.
Attrs FirstAttributes(QOArray* constraints) {
    Attrs attrs;
    for (QOUInteger i = 0; constraints && i < constraints->count(); ++i)
        attrs.push_back(At(constraints, i)->firstAttribute());
    return attrs;
}

// Covers a constraint whose identifier was never set, so the tests can compare strings without a
// null check.
std::string Identifier(QOLayoutConstraint* c) {
    return c->identifier() ? c->identifier()->utf8() : "";
}

// The frame is only a starting value. Mask translation is turned off because the constraints
// derived from the mask would otherwise compete with the ones under test.
TAutoRef<QOView*> MakeView(QORect frame) {
    TAutoRef<QOView*> view((new QOView)->initWithFrame(frame));
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    return view;
}

// A window whose content view holds a container (placed by its frame) and a child view to pin.
class TavinConstraintTest : public ::testing::Test {
protected:
    // The local holders give up their references when this returns. From then on the window keeps
    // the container alive, and the container keeps the view and the guide, so the raw members are
    // borrowed. Only the window is held by a reference of the fixture's own.
    void SetUp() override {
        window = (new QOWindow)
                     ->initWithContentRect_styleMask_backing_defer(QOMakeRect(100, 100, 500, 400),
                                                                   QOWindowStyleMaskTitled,
                                                                   QOBackingStoreBuffered, false);
        TAutoRef<QOView*> c((new QOView)->initWithFrame(QOMakeRect(20, 30, 300, 200)));
        // Mask translation stays on for the container, so its 300 by 200 frame holds during layout
        // and gives the pinned views a fixed size to follow.
        container = c.get();
        window->contentView()->addSubview(container);
        TAutoRef<QOView*> v = MakeView(QOMakeRect(0, 0, 10, 10));
        view = v.get();
        container->addSubview(view);
        TAutoRef<QOLayoutGuide*> g((new QOLayoutGuide)->init());
        guide = g.get();
        container->addLayoutGuide(guide);
    }
    void TearDown() override {
        // The container, view and guide pointers must not be used after this, because the window's
        // hierarchy was what kept them alive.
        window->close();
        window->release();
    }

    // Places the guide at y 50..150 of the container with constraints of its own.
    void PlaceGuide() {
        // The view gets only its horizontal placement here, x 0 and width 40. Its vertical
        // placement is left open for the guide constraints being tested.
        QOMutableArray* c = QOMutableArray::mutableArray();
        c->addObject(guide->topAnchor()->constraintEqualToAnchor_constant(container->topAnchor(), 50));
        c->addObject(guide->heightAnchor()->constraintEqualToConstant(100));
        c->addObject(guide->leadingAnchor()->constraintEqualToAnchor(container->leadingAnchor()));
        c->addObject(guide->widthAnchor()->constraintEqualToConstant(300));
        c->addObject(view->leadingAnchor()->constraintEqualToAnchor(container->leadingAnchor()));
        c->addObject(view->widthAnchor()->constraintEqualToConstant(40));
        QOLayoutConstraint::activateConstraints(c);
    }

    // As a member, the pool is built before SetUp and drained after TearDown, so autoreleased
    // arrays and constraints last for the whole test.
    QOAutoreleasePool pool;
    QOWindow* window = nullptr;
    QOView* container = nullptr;
    QOView* view = nullptr;
    QOLayoutGuide* guide = nullptr;
};

} // namespace

// The cases show the bits as top 1, leading 2, bottom 4 and trailing 8. For example, 11 is 1 + 2 +
// 8 and gives top, leading, trailing. Exactly 15 has an order of its own, and 16 alone names no
// edge.
TEST_F(TavinConstraintTest, EdgeMasksGiveTheirConstraintsInOrder) {
    const auto T = QOLayoutAttributeTop, B = QOLayoutAttributeBottom, L = QOLayoutAttributeLeading,
               R = QOLayoutAttributeTrailing;
    struct Case {
        ViewEdgeOptions edges;
        Attrs expected;
    };
    const Case cases[] = {
        {15, {T, B, L, R}}, // all four: top, bottom, leading, trailing
        {31, {T, L, B, R}}, // not exactly 15: the bit order
        {5, {T, B}},        {11, {T, L, R}}, {10, {L, R}}, {12, {B, R}}, {1, {T}}, {0, {}}, {16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("edges " + std::to_string(c.edges));
        QOArray* constraints = ConstraintsToResizeViewWithSuperview(view, "Some Name", c.edges);
        // Masks that select nothing must still give an array, an empty one, so this holds for 0
        // and 16 too.
        ASSERT_NE(constraints, nullptr);
        EXPECT_EQ(FirstAttributes(constraints), c.expected);
        for (QOUInteger i = 0; i < constraints->count(); ++i) {
            QOLayoutConstraint* k = At(constraints, i);
            EXPECT_EQ(k->firstItem(), view);
            EXPECT_EQ(k->secondItem(), container);
            EXPECT_EQ(k->secondAttribute(), k->firstAttribute());
            EXPECT_EQ(k->relation(), QOLayoutRelationEqual);
            EXPECT_EQ(k->priority(), QOLayoutPriorityRequired);
            EXPECT_EQ(k->constant(), 0);
            // Activation is left to the caller of this function. ResizeWithSuperview is the
            // variant whose constraints take effect without a further step.
            EXPECT_FALSE(k->isActive());
            EXPECT_EQ(Identifier(k), ""); // the name describes the call only
        }
    }
}

TEST_F(TavinConstraintTest, ViewsWithoutSuperviewGetNoConstraints) {
    TAutoRef<QOView*> loose = MakeView(QOMakeRect(0, 0, 5, 5));
    // The result is used without a null check, so having nothing to pin has to mean an empty array
    // and not a null one.
    EXPECT_EQ(ConstraintsToResizeViewWithSuperview(loose, "", 15)->count(), 0u);
    EXPECT_EQ(ConstraintsToResizeViewWithSuperview(nullptr, "", 15)->count(), 0u);
    ResizeWithSuperview(loose, "", 15); // nothing to pin, and no failure
    ResizeWithSuperview(nullptr, "", 15);
    UpdateConstraintConstant(nullptr, 3);
}

TEST_F(TavinConstraintTest, PinnedViewFollowsItsSuperviewInTheSolvedLayout) {
    ResizeWithSuperview(view, "pinned", 15);
    // Activating constraints does not move the view by itself. The frame is worth reading only
    // after this pass has solved them.
    window->layoutIfNeeded();
    EXPECT_EQ(view->frame(), QOMakeRect(0, 0, 300, 200));

    // Pinning three edges and sizing the fourth through a constant.
    TAutoRef<QOView*> bar = MakeView(QOMakeRect(0, 0, 10, 10));
    container->addSubview(bar);
    // The bottom edge is left out on purpose. With it, the bar would have to be 200 high, which
    // contradicts the required height of 20 set below.
    ResizeWithSuperview(bar, "bar", kViewEdgeTop | kViewEdgeLeading | kViewEdgeTrailing);
    QOLayoutConstraint* height = bar->heightAnchor()->constraintEqualToConstant(20);
    height->setActive(true);
    window->layoutIfNeeded();
    // The y axis points up here, so a bar at the top starts at 200 - 20 = 180. With the height at
    // 35 it starts at 200 - 35 = 165.
    EXPECT_EQ(bar->frame(), QOMakeRect(0, 180, 300, 20));

    UpdateConstraintConstant(height, 35);
    EXPECT_EQ(height->constant(), 35);
    window->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), QOMakeRect(0, 165, 300, 35));
}

TEST_F(TavinConstraintTest, GuideConstraintsAreMadeOnceAndRemadeWhenDeactivated) {
    PlaceGuide();
    QOMutableArray* constraints = QOMutableArray::mutableArray();
    UpdateLayoutGuideRelatedConstraintsIfNeeded(view, guide, constraints, "GuideKind",
                                                kLayoutGuideAnchorTop | kLayoutGuideAnchorBottom);
    ASSERT_EQ(constraints->count(), 2u);
    EXPECT_EQ(FirstAttributes(constraints), (Attrs{QOLayoutAttributeTop, QOLayoutAttributeBottom}));
    for (QOUInteger i = 0; i < 2; ++i) {
        QOLayoutConstraint* k = At(constraints, i);
        EXPECT_EQ(k->firstItem(), view);
        EXPECT_EQ(k->secondItem(), guide);
        EXPECT_EQ(k->secondAttribute(), k->firstAttribute());
        EXPECT_EQ(k->priority(), QOLayoutPriorityRequired);
        EXPECT_EQ(Identifier(k), "GuideKind");
        EXPECT_FALSE(k->isActive()); // the caller activates
    }
    // Kept so that its address can show later that the constraint was replaced and not reused.
    QOLayoutConstraint* firstTop = At(constraints, 0);

    QOLayoutConstraint::activateConstraints(constraints);
    window->layoutIfNeeded();
    // The x position and width come from PlaceGuide, y and height from the two new constraints.
    // The guide leaves 50 free above and 200 - 150 = 50 below, hence y 50 and height 100.
    EXPECT_EQ(view->frame(), QOMakeRect(0, 50, 40, 100));

    // In place: a second call adds nothing.
    UpdateLayoutGuideRelatedConstraintsIfNeeded(view, guide, constraints, "GuideKind",
                                                kLayoutGuideAnchorTop | kLayoutGuideAnchorBottom);
    EXPECT_EQ(constraints->count(), 2u);

    // Deactivated ones are dropped and new ones made; constraints of other kinds stay.
    QOLayoutConstraint* other = view->widthAnchor()->constraintEqualToConstant(1);
    other->setIdentifier(QOSTR("OtherKind"));
    constraints->addObject(other);
    QOLayoutConstraint::deactivateConstraints(constraints);
    UpdateLayoutGuideRelatedConstraintsIfNeeded(view, guide, constraints, "GuideKind",
                                                kLayoutGuideAnchorTop | kLayoutGuideAnchorBottom);
    ASSERT_EQ(constraints->count(), 3u);
    // It was added third and is now first: the two old constraints in front of it were removed,
    // and the new ones were appended behind it.
    EXPECT_EQ(At(constraints, 0), other);
    EXPECT_NE(At(constraints, 1), firstTop);
    EXPECT_EQ(FirstAttributes(constraints),
              (Attrs{QOLayoutAttributeWidth, QOLayoutAttributeTop, QOLayoutAttributeBottom}));
}

// The anchor bits are top 4, bottom 8 and centre 16, and the results come in that order. Without a
// guide the same anchors go to the superview at low priority, so that they can yield to stronger
// constraints.
TEST_F(TavinConstraintTest, GuideAnchorsAndTheSuperviewFallback) {
    struct Case {
        LayoutGuideAnchorOptions anchors;
        bool withGuide;
        Attrs expected;
    };
    const Case cases[] = {
        {16, true, {QOLayoutAttributeCenterY}},
        {4 | 8 | 16, true, {QOLayoutAttributeTop, QOLayoutAttributeBottom, QOLayoutAttributeCenterY}},
        {1 | 2 | 32, true, {}}, // bits that name no anchor here
        {0, true, {}},
        {8, false, {QOLayoutAttributeBottom}},
        {4 | 16, false, {QOLayoutAttributeTop, QOLayoutAttributeCenterY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("anchors " + std::to_string(c.anchors) + (c.withGuide ? " guide" : " superview"));
        // A fresh array for each case matters, since entries left from an earlier case would count
        // as stale and be replaced.
        QOMutableArray* constraints = QOMutableArray::mutableArray();
        UpdateLayoutGuideRelatedConstraintsIfNeeded(view, c.withGuide ? guide : nullptr, constraints, "K",
                                                    c.anchors);
        EXPECT_EQ(FirstAttributes(constraints), c.expected);
        for (QOUInteger i = 0; i < constraints->count(); ++i) {
            QOLayoutConstraint* k = At(constraints, i);
            // The cast is needed because a guide and a view are different pointer types, and the
            // conditional needs one common type.
            EXPECT_EQ(k->secondItem(), c.withGuide ? static_cast<QOObject*>(guide) : container);
            EXPECT_EQ(k->priority(), c.withGuide ? QOLayoutPriorityRequired : QOLayoutPriorityDefaultLow);
        }
    }
}

// The two early exits differ. A view outside a window leaves the array alone, while a null view
// still clears out the stale entries.
TEST_F(TavinConstraintTest, ViewsOutsideAWindowAndNullViewsAddNothing) {
    TAutoRef<QOView*> outsideParent((new QOView)->initWithFrame(QOMakeRect(0, 0, 100, 100)));
    TAutoRef<QOView*> outside = MakeView(QOMakeRect(0, 0, 10, 10));
    outsideParent->addSubview(outside);

    // Outside a window the array is left exactly as it was, stale constraints included.
    QOMutableArray* constraints = QOMutableArray::mutableArray();
    // Inactive and carrying the identifier used below, this is just what the helper would drop for
    // a view inside a window.
    QOLayoutConstraint* stale = outside->heightAnchor()->constraintEqualToConstant(4);
    stale->setIdentifier(QOSTR("K"));
    constraints->addObject(stale);
    UpdateLayoutGuideRelatedConstraintsIfNeeded(outside, guide, constraints, "K", 4 | 8);
    UpdateLayoutGuideRelatedConstraintsIfNeeded(outside, nullptr, constraints, "K", 4 | 8);
    ASSERT_EQ(constraints->count(), 1u);
    EXPECT_EQ(At(constraints, 0), stale);

    // Without a view, stale constraints of the identifier are dropped and nothing is made.
    UpdateLayoutGuideRelatedConstraintsIfNeeded(nullptr, guide, constraints, "K", 4 | 8);
    EXPECT_EQ(constraints->count(), 0u);
    // The same call on an array that is already empty must also leave it empty.
    UpdateLayoutGuideRelatedConstraintsIfNeeded(nullptr, guide, constraints, "K", 4 | 8);
    EXPECT_EQ(constraints->count(), 0u);
}
