/*
 * Checks constraint-based view layout by building small view trees, running a pass and comparing
 * the frames with numbers worked out by hand or with a second tree. Make and AddChild create
 * views, Activate installs constraints, layoutSubtreeIfNeeded or layoutIfNeeded solves and applies
 * them, and ExpectFrame compares. The view subclasses at the top feed the solver sizes and
 * baselines, clamp what it returns, or log a pass in the shared gPassLog, which a test clears
 * before the part it measures. Views must share a tree before constraints between them are
 * activated.
 */
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOLayoutEngine.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// With this as superview, y counts down from the top edge, so an expected y is simply the top
// inset. A child 50 high with its top 20 below the top of a 300-high superview has y 20 here, but
// 300 - 20 - 50 = 230 in an unflipped one.
class LCFlippedView : public QOView {
    QO_CLASS(LCFlippedView, QOView)
public:
    bool isFlipped() const override { return true; }
};

// A view with an intrinsic size, like a label.
class LCLabelView : public QOView {
    QO_CLASS(LCLabelView, QOView)
public:
    // Tests write this field directly, and the write tells the layout nothing. Before the first
    // pass that is enough; once a pass has used the old size, invalidateIntrinsicContentSize has
    // to follow the write.
    QOSize intrinsic{80, 20};
    QOSize intrinsicContentSize() const override { return intrinsic; }
};

// A view whose baselines depend on its height, as a text field's do: the first a quarter of the
// way down, the last a quarter of the way up.
class LCBaselineView : public QOView {
    QO_CLASS(LCBaselineView, QOView)
public:
    // Reads the frame held at the time of the call, so the answer changes when a pass resizes the
    // view: 2 at a height of 8, 10 at a height of 40. An engine that asks only before it resizes
    // the view gets the stale 2.
    double firstBaselineOffsetFromTop() const override { return frame().size.height / 4; }
    double lastBaselineOffsetFromBottom() const override { return frame().size.height / 4; }
};

// Records every frame it is given, to show frames arrive through setFrame.
class LCClampingView : public QOView {
    QO_CLASS(LCClampingView, QOView)
public:
    // Counts calls whoever makes them, a pass or a test, so a test can only ask for at least one.
    int framesSet = 0;
    void setFrameSize(QOSize size) override {
        ++framesSet;
        // The clamp leaves a trace that can be checked: where the constraints solve to a width of
        // 200, the frame ends at 150. A frame written past this override would keep the 200.
        if (size.width > 150) size.width = 150;
        QOView::setFrameSize(size);
    }
};

// Logs its constraint updates and layouts; the deepest one builds a constraint when asked to
// update its constraints.
std::vector<std::string> gPassLog;
// Each override logs before it calls the base class, so the log shows the order in which views are
// entered. The entries carry only the view's name, so a test that reads the log must name its
// views first.
class LCOrderView : public QOView {
    QO_CLASS(LCOrderView, QOView)
public:
    std::string name;
    QOLayoutConstraint* built = nullptr;
    bool buildsWidth = false;
    void updateConstraints() override {
        gPassLog.push_back("update " + name);
        // The test on `built` makes this happen once. Without it each later update would add
        // another required width to the same view.
        if (buildsWidth && !built) {
            built = widthAnchor()->constraintEqualToConstant(42);
            built->setActive(true);
        }
        QOView::updateConstraints();
    }
    void layout() override {
        gPassLog.push_back("layout " + name);
        QOView::layout();
    }
};

// Saves the frames at the moment of the announcement and not after the pass, which is what lets a
// test tell whether the other views had been placed by then. The number of saved frames doubles as
// the number of announcements.
class LCFrameObserver : public QOObject {
    QO_CLASS(LCFrameObserver, QOObject)
public:
    std::vector<QORect> frames;
    // A view whose frame is read when the guide announces a new frame.
    QOView* alongside = nullptr;
    std::vector<QORect> alongsideFrames;
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject* object,
                                                        QODictionary*, void*) override {
        if (!keyPath->isEqualToString(QOSTR("frame"))) return;
        // The cast holds only while this observer is registered on layout guides. Registered for
        // the "frame" of a view, it would treat that view as a guide.
        frames.push_back(static_cast<QOLayoutGuide*>(object)->frame());
        // Filled only while `alongside` is set, so this list can be shorter than `frames`, and
        // equal indexes need not mean the same announcement.
        if (alongside) alongsideFrames.push_back(alongside->frame());
    }
};

} // namespace

// The unnamed namespace is closed around these definitions and opened again after them. Each pair
// names the same class and superclass as the QO_CLASS line inside the class, so a new view type
// here needs both.
QO_DEFINE_CLASS(LCFlippedView, QOView)
QO_END_CLASS
QO_DEFINE_CLASS(LCLabelView, QOView)
QO_END_CLASS
QO_DEFINE_CLASS(LCClampingView, QOView)
QO_END_CLASS
QO_DEFINE_CLASS(LCBaselineView, QOView)
QO_END_CLASS
QO_DEFINE_CLASS(LCFrameObserver, QOObject)
QO_END_CLASS
QO_DEFINE_CLASS(LCOrderView, QOView)
QO_END_CLASS

namespace {

// Adopt takes over the reference that `new` made, so the returned QOStrong is the only owner. The
// cast is needed because initWithFrame is not declared in terms of T; it is right as long as the
// initializer returns the object it was called on.
template <class T = QOView> QOStrong<T> Make(QORect frame = QOMakeRect(0, 0, 0, 0)) {
    return QOStrong<T>::Adopt(static_cast<T*>((new T)->initWithFrame(frame)));
}

// A view for constraints: added to the parent, not translating its frame.
template <class T = QOView> QOStrong<T> AddChild(QOView* parent) {
    QOStrong<T> v = Make<T>();
    // Translation is on for a new view, as a later test confirms. Left on, the zero frame from
    // Make would itself take part in the layout and contradict the constraints a test adds.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(v.get());
    return v;
}

// Activates in list order, one by one. The views must already be in a common tree, because a
// constraint whose items share no ancestor stays inactive, and nothing here reports that.
void Activate(std::initializer_list<QOLayoutConstraint*> list) {
    for (QOLayoutConstraint* c : list)
        c->setActive(true);
}

// The tolerance absorbs the rounding of a solver that works in doubles. The four checks do not
// stop at the first mismatch, so a failure shows the whole wrong frame, labelled with `what`.
void ExpectFrame(QORect actual, QORect expected, const std::string& what = "") {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-6) << what;
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-6) << what;
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-6) << what;
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-6) << what;
}

// One row of the table: `build` adds the constraints, and `expected` is the child's frame in the
// root's coordinates, so its y depends on `flippedRoot`.
struct ViewCase {
    const char* name;
    bool flippedRoot;
    // Builds the constraints of `child` (already in a 400 × 300 root).
    std::function<void(QOView* root, QOView* child)> build;
    QORect expected;
};

TEST(LayoutConstraintTests, TableOfViewLayoutsSolvesToExpectedFrames) {
    const std::vector<ViewCase> cases = {
        {"fixed, unflipped superview (y grows upward)", false,
         [](QOView* r, QOView* c) {
             // The top edge lies 20 below the root's top and the view is 50 high, so in
             // coordinates that grow upward y = 300 - 20 - 50 = 230.
             Activate({c->leadingAnchor()->constraintEqualToAnchor_constant(r->leadingAnchor(), 10),
                       c->topAnchor()->constraintEqualToAnchor_constant(r->topAnchor(), 20),
                       c->widthAnchor()->constraintEqualToConstant(100),
                       c->heightAnchor()->constraintEqualToConstant(50)});
         },
         QOMakeRect(10, 230, 100, 50)},
        {"fixed, flipped superview", true,
         [](QOView* r, QOView* c) {
             // The same four constraints as in the row before. Only the root's orientation
             // differs, so y is the top inset itself, 20.
             Activate({c->leadingAnchor()->constraintEqualToAnchor_constant(r->leadingAnchor(), 10),
                       c->topAnchor()->constraintEqualToAnchor_constant(r->topAnchor(), 20),
                       c->widthAnchor()->constraintEqualToConstant(100),
                       c->heightAnchor()->constraintEqualToConstant(50)});
         },
         QOMakeRect(10, 20, 100, 50)},
        {"proportional with multipliers, centred, bottom inset", false,
         [](QOView* r, QOView* c) {
             // Width 0.5 × 400 = 200 and height 0.25 × 300 + 5 = 80, the multiplier being applied
             // before the constant. Centring gives x = (400 - 200) / 2 = 100. Constants count
             // downward for vertical anchors in an unflipped root too, so -10 lifts the bottom
             // edge to y = 10.
             Activate(
                 {c->widthAnchor()->constraintEqualToAnchor_multiplier(r->widthAnchor(), 0.5),
                  c->heightAnchor()->constraintEqualToAnchor_multiplier_constant(r->heightAnchor(), 0.25, 5),
                  c->centerXAnchor()->constraintEqualToAnchor(r->centerXAnchor()),
                  c->bottomAnchor()->constraintEqualToAnchor_constant(r->bottomAnchor(), -10)});
         },
         QOMakeRect(100, 10, 200, 80)},
        {"at least, required beats optional", true,
         [](QOView* r, QOView* c) {
             // The required minimum of 150 beats the wish for 100, but the wish still pulls the
             // width down as far as it may go, so it settles at exactly 150. The right edge at 400
             // - 10 = 390 then gives x = 390 - 150 = 240.
             QOLayoutConstraint* wish = c->widthAnchor()->constraintEqualToConstant(100);
             wish->setPriority(500);
             Activate({c->widthAnchor()->constraintGreaterThanOrEqualToConstant(150), wish,
                       c->trailingAnchor()->constraintEqualToAnchor_constant(r->trailingAnchor(), -10),
                       c->topAnchor()->constraintGreaterThanOrEqualToAnchor_constant(r->topAnchor(), 5),
                       c->heightAnchor()->constraintEqualToConstant(10)});
             // The minimum alone leaves the top free to be anything from 5 on. This weak pull
             // towards 0 settles it at the limit, 5.
             QOLayoutConstraint* up = c->topAnchor()->constraintEqualToAnchor(r->topAnchor());
             up->setPriority(QOLayoutPriorityDefaultLow);
             up->setActive(true);
         },
         QOMakeRect(240, 5, 150, 10)},
        {"conflicting optional constraints resolved by priority", true,
         [](QOView* r, QOView* c) {
             // The two widths cannot both hold, and the higher priority gives 120 whatever the
             // order of activation; the weak one is activated first on purpose of the list below.
             QOLayoutConstraint* strong = c->widthAnchor()->constraintEqualToConstant(120);
             strong->setPriority(QOLayoutPriorityDefaultHigh);
             QOLayoutConstraint* weak = c->widthAnchor()->constraintEqualToConstant(60);
             weak->setPriority(QOLayoutPriorityDefaultLow);
             // An optional constraint that cannot be met is still met as closely as possible. With
             // a width of 120 and the right edge at 400 at most, the left edge can reach 280 and
             // not the wished 300.
             QOLayoutConstraint* weakLeft =
                 c->leftAnchor()->constraintEqualToAnchor_constant(r->leftAnchor(), 300);
             weakLeft->setPriority(QOLayoutPriorityDefaultLow);
             Activate({weak, strong, weakLeft,
                       c->rightAnchor()->constraintLessThanOrEqualToAnchor(r->rightAnchor()),
                       c->topAnchor()->constraintEqualToAnchor(r->topAnchor()),
                       c->heightAnchor()->constraintEqualToConstant(10)});
         },
         QOMakeRect(280, 0, 120, 10)},
        {"leading and trailing right to left", true,
         [](QOView* r, QOView* c) {
             // Both views get the direction, since each one's leading and trailing anchors are the
             // ones being related.
             r->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
             c->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
             // From right to left, leading is the right edge and a positive constant moves left:
             // the child's right edge is at 400 - 10 = 390. The trailing limit of -30 likewise
             // keeps its left edge at 30 or more.
             Activate(
                 {c->leadingAnchor()->constraintEqualToAnchor_constant(r->leadingAnchor(), 10),
                  c->trailingAnchor()->constraintLessThanOrEqualToAnchor_constant(r->trailingAnchor(), -30),
                  c->topAnchor()->constraintEqualToAnchor(r->topAnchor()),
                  c->heightAnchor()->constraintEqualToConstant(10)});
             // Far wider than the room, and weak, so it stretches the child until the trailing
             // limit stops it: 390 - 30 = 360.
             QOLayoutConstraint* wide = c->widthAnchor()->constraintEqualToConstant(1000);
             wide->setPriority(QOLayoutPriorityDefaultLow);
             wide->setActive(true);
         },
         QOMakeRect(30, 0, 360, 10)},
        {"items by attribute constants, baseline of a plain view is its top", true,
         [](QOView* r, QOView* c) {
             // The top sits on the root's centre line, y = 300 / 2 = 150. The width takes its 40
             // from the constant alone, with no second item, and the height is half of the view's
             // own width, 20. The right edge at 400 gives x = 360.
             Activate({QOLayoutConstraint::
                           constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
                               c, QOLayoutAttributeFirstBaseline, QOLayoutRelationEqual, r,
                               QOLayoutAttributeCenterY, 1, 0),
                       QOLayoutConstraint::
                           constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
                               c, QOLayoutAttributeWidth, QOLayoutRelationEqual, nullptr,
                               QOLayoutAttributeNotAnAttribute, 1, 40),
                       QOLayoutConstraint::
                           constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
                               c, QOLayoutAttributeHeight, QOLayoutRelationEqual, c, QOLayoutAttributeWidth,
                               0.5, 0),
                       QOLayoutConstraint::
                           constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
                               c, QOLayoutAttributeRight, QOLayoutRelationEqual, r, QOLayoutAttributeRight, 1,
                               0)});
         },
         QOMakeRect(360, 150, 40, 20)},
    };
    for (const ViewCase& vc : cases) {
        SCOPED_TRACE(vc.name);
        // Both branches must have one type, so the flipped view is wrapped again as a QOStrong of
        // QOView. This uses the plain constructor and not Adopt, because the temporary still owns
        // and gives up its own reference.
        QOStrong<QOView> root = vc.flippedRoot
                                    ? QOStrong<QOView>(Make<LCFlippedView>(QOMakeRect(0, 0, 400, 300)).get())
                                    : Make<QOView>(QOMakeRect(0, 0, 400, 300));
        QOStrong<QOView> child = AddChild(root.get());
        vc.build(root.get(), child.get());
        root->layoutSubtreeIfNeeded();
        ExpectFrame(child->frame(), vc.expected);
        // The root's edges are what the child is solved against. A solver free to move them could
        // meet the constraints by resizing the root instead.
        ExpectFrame(root->frame(), QOMakeRect(0, 0, 400, 300), "root untouched");
    }
}

TEST(LayoutConstraintTests, IntrinsicSizesWithHuggingAndCompression) {
    // hug1 and hug2 are horizontal hugging priorities and comp1 is the first label's compression
    // resistance. The second label keeps its default resistance, which the third row shows to be
    // above 700.
    struct Case {
        const char* name;
        float hug1, hug2, comp1;
        double rowWidth;
        double expectedWidth1, expectedWidth2;
    };
    // Two labels of intrinsic width 80 fill a row edge to edge: the one that hugs less grows; in a
    // row too narrow the one that resists compression less shrinks.
    const std::vector<Case> cases = {
        {"first hugs less, grows", 200, 251, 750, 400, 320, 80},
        {"second hugs less, grows", 251, 200, 750, 400, 80, 320},
        {"first resists less, shrinks", 250, 250, 700, 100, 20, 80},
        {"required compression holds, the row's constraint breaks", 250, 250, 1000, 100, 80, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QOStrong<QOView> root = Make<LCFlippedView>(QOMakeRect(0, 0, c.rowWidth, 50)).get();
        QOStrong<LCLabelView> a = AddChild<LCLabelView>(root.get());
        QOStrong<LCLabelView> b = AddChild<LCLabelView>(root.get());
        a->setContentHuggingPriority_forOrientation(c.hug1, QOLayoutConstraintOrientationHorizontal);
        b->setContentHuggingPriority_forOrientation(c.hug2, QOLayoutConstraintOrientationHorizontal);
        a->setContentCompressionResistancePriority_forOrientation(c.comp1,
                                                                  QOLayoutConstraintOrientationHorizontal);
        QOLayoutConstraint* end = b->trailingAnchor()->constraintEqualToAnchor(root->trailingAnchor());
        // With the first label required to keep 80, a required end would squeeze the second one to
        // 20. At 700 the end is weaker than the second label's resistance, so it is the one to
        // break: both stay 80 wide and the row runs to 160 in a root of 100.
        if (c.comp1 >= 1000) end->setPriority(700);
        // The labels are chained from the root's leading edge to its trailing edge, so their
        // widths must add up to the row's: 400 - 80 = 320 for the one that grows, 100 - 80 = 20
        // for the one that shrinks.
        Activate({a->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
                  b->leadingAnchor()->constraintEqualToAnchor(a->trailingAnchor()), end,
                  a->topAnchor()->constraintEqualToAnchor(root->topAnchor()),
                  b->topAnchor()->constraintEqualToAnchor(root->topAnchor())});
        root->layoutSubtreeIfNeeded();
        EXPECT_NEAR(a->frame().size.width, c.expectedWidth1, 1e-6);
        EXPECT_NEAR(b->frame().size.width, c.expectedWidth2, 1e-6);
        EXPECT_NEAR(a->frame().size.height, 20, 1e-6); // intrinsic height, hugged and resisted
        EXPECT_NEAR(b->frame().origin.x, a->frame().size.width, 1e-6);
    }
    // Changing the intrinsic size and invalidating it moves the layout.
    QOStrong<QOView> root = Make<LCFlippedView>(QOMakeRect(0, 0, 400, 50)).get();
    QOStrong<LCLabelView> label = AddChild<LCLabelView>(root.get());
    // Only the position is constrained, so the size can come from nowhere but the intrinsic size.
    // That makes the second frame depend on the new value being picked up.
    Activate({label->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
              label->topAnchor()->constraintEqualToAnchor(root->topAnchor())});
    root->layoutSubtreeIfNeeded();
    ExpectFrame(label->frame(), QOMakeRect(0, 0, 80, 20));
    // The pass above has already used the old size. The write alone is silent, and the call after
    // it is what marks the size as changed.
    label->intrinsic = QOMakeSize(120, 30);
    label->invalidateIntrinsicContentSize();
    root->layoutSubtreeIfNeeded();
    ExpectFrame(label->frame(), QOMakeRect(0, 0, 120, 30));
}

// A constraint belongs to the nearest view that contains both items, and a view counts as
// containing itself. That view's list is where the constraint is found and where removal of a
// subtree has to look.
TEST(LayoutConstraintTests, ActivationInstallsOnNearestCommonAncestor) {
    QOStrong<QOView> root = Make(QOMakeRect(0, 0, 200, 200));
    QOStrong<QOView> a = AddChild(root.get());
    QOStrong<QOView> b = AddChild(root.get());
    QOStrong<QOView> inner = AddChild(a.get());
    QOStrong<QOView> stranger = Make();

    // Five shapes of the same question: two siblings, a child with its parent, a view with no
    // second item, views at different depths, and views with no ancestor in common.
    QOLayoutConstraint* siblings = a->leadingAnchor()->constraintEqualToAnchor(b->trailingAnchor());
    QOLayoutConstraint* nested = inner->topAnchor()->constraintEqualToAnchor(a->topAnchor());
    QOLayoutConstraint* own = a->widthAnchor()->constraintEqualToConstant(10);
    QOLayoutConstraint* deep = inner->leftAnchor()->constraintEqualToAnchor(b->leftAnchor());
    QOLayoutConstraint* apart = a->leftAnchor()->constraintEqualToAnchor(stranger->leftAnchor());
    EXPECT_FALSE(siblings->isActive());
    // The last constraint cannot be installed, and the other four must be active all the same.
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({siblings, nested, own, deep, apart}));
    EXPECT_TRUE(siblings->isActive());
    EXPECT_EQ(siblings->_installedView(), root.get());
    EXPECT_EQ(nested->_installedView(), a.get());
    EXPECT_EQ(own->_installedView(), a.get());
    EXPECT_EQ(deep->_installedView(), root.get());
    EXPECT_FALSE(apart->isActive()) << "views in different trees share no ancestor";
    // The root holds `siblings` and `deep`; `a` holds `nested` and `own`.
    EXPECT_EQ(root->constraints()->count(), 2u);
    EXPECT_TRUE(root->constraints()->containsObject(siblings));
    EXPECT_EQ(a->constraints()->count(), 2u);

    // Priorities: free while inactive, only between optional values while active.
    own->setPriority(500);
    EXPECT_EQ(own->priority(), QOLayoutPriorityRequired);
    nested->setActive(false);
    nested->setPriority(500);
    EXPECT_EQ(nested->priority(), 500);
    nested->setActive(true);
    nested->setPriority(600);
    EXPECT_EQ(nested->priority(), 600);
    // Refused in the other direction too: an active optional constraint cannot become required,
    // and 600 remains.
    nested->setPriority(QOLayoutPriorityRequired);
    EXPECT_EQ(nested->priority(), 600);

    QOLayoutConstraint::deactivateConstraints(QOArray::arrayWithObjects({siblings, own}));
    EXPECT_FALSE(siblings->isActive());
    EXPECT_FALSE(root->constraints()->containsObject(siblings));
    // `nested` is the one left on `a` after `own` has gone.
    EXPECT_EQ(a->constraints()->count(), 1u);

    // Removing a view drops the constraints that tie its subtree to the views that stay.
    a->removeFromSuperview();
    EXPECT_FALSE(deep->isActive());
    EXPECT_TRUE(nested->isActive()) << "a constraint inside the removed subtree stays";
    EXPECT_EQ(root->constraints()->count(), 0u);
}

TEST(LayoutConstraintTests, GuideFrameIsSolvedAndObservable) {
    QOStrong<QOView> root = Make(QOMakeRect(0, 0, 400, 300)); // unflipped
    QOStrong<QOLayoutGuide> guide = QOStrong<QOLayoutGuide>::Adopt((new QOLayoutGuide)->init());
    guide->setIdentifier(QOSTR("band"));
    root->addLayoutGuide(guide.get());
    EXPECT_EQ(guide->owningView(), root.get());
    EXPECT_EQ(root->layoutGuides()->count(), 1u);
    QOStrong<LCFrameObserver> observer = QOStrong<LCFrameObserver>::Adopt(new LCFrameObserver);
    // The guide is observed before it has any constraints, so the first solved frame counts as an
    // announcement too.
    guide->addObserver_forKeyPath_options_context(observer.get(), QOSTR("frame"), 0, nullptr);

    // Kept in a variable because its constant is changed later. The guide's height follows from
    // its two edges, 300 - 52 - 40 = 208, and its y is the bottom inset, 40.
    QOLayoutConstraint* top = guide->topAnchor()->constraintEqualToAnchor_constant(root->topAnchor(), 52);
    Activate({top, guide->bottomAnchor()->constraintEqualToAnchor_constant(root->bottomAnchor(), -40),
              guide->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
              guide->trailingAnchor()->constraintEqualToAnchor(root->trailingAnchor())});
    // A view placed in the guide follows it.
    QOStrong<QOView> inside = AddChild(root.get());
    Activate({inside->topAnchor()->constraintEqualToAnchor(guide->topAnchor()),
              inside->bottomAnchor()->constraintEqualToAnchor(guide->bottomAnchor()),
              inside->leftAnchor()->constraintEqualToAnchor(guide->leftAnchor()),
              inside->widthAnchor()->constraintEqualToAnchor_multiplier(guide->widthAnchor(), 0.5)});
    root->layoutSubtreeIfNeeded();
    ExpectFrame(guide->frame(), QOMakeRect(0, 40, 400, 208));
    ExpectFrame(inside->frame(), QOMakeRect(0, 40, 200, 208));
    // One announcement for the whole frame, though its origin and its size both changed in the
    // pass. The size must be known before the last element is read, hence the assertion.
    ASSERT_EQ(observer->frames.size(), 1u);

    root->layoutSubtreeIfNeeded(); // nothing moved: no announcement
    EXPECT_EQ(observer->frames.size(), 1u);

    // The guide announces once the views of the same pass hold their frames.
    observer->alongside = inside.get();
    // Changing the constant of an active constraint is enough to make the next pass solve again.
    // The height becomes 300 - 12 - 40 = 248.
    top->setConstant(12);
    root->layoutSubtreeIfNeeded();
    ASSERT_EQ(observer->frames.size(), 2u);
    ExpectFrame(observer->frames.back(), QOMakeRect(0, 40, 400, 248));
    ExpectFrame(inside->frame(), QOMakeRect(0, 40, 200, 248));
    ASSERT_EQ(observer->alongsideFrames.size(), 1u);
    // This was read inside the callback. Had the guide announced before the views were placed, the
    // height here would still be 208.
    ExpectFrame(observer->alongsideFrames.back(), QOMakeRect(0, 40, 200, 248));
    guide->removeObserver_forKeyPath(observer.get(), QOSTR("frame"));

    // Removal has to take along constraints that live in the root's list, since they name the
    // guide as an item and it no longer has an owning view.
    root->removeLayoutGuide(guide.get());
    EXPECT_EQ(guide->owningView(), nullptr);
    EXPECT_FALSE(top->isActive()) << "the guide's constraints leave with it";
}

TEST(LayoutConstraintTests, TranslatedFramesAndMasksTakePartInLayout) {
    QOStrong<QOView> root = Make<LCFlippedView>(QOMakeRect(0, 0, 400, 300)).get();
    // A view placed by frame and mask; a constrained view hangs below it at half its width.
    QOStrong<QOView> bar = Make(QOMakeRect(10, 10, 380, 40));
    bar->setAutoresizingMask(QOViewWidthSizable | QOViewMaxYMargin);
    root->addSubview(bar.get());
    EXPECT_TRUE(bar->translatesAutoresizingMaskIntoConstraints());
    QOStrong<QOView> below = AddChild(root.get());
    // The bar's bottom is at 10 + 40 = 50 in the flipped root, so the view below starts at 55,
    // with half of 380 as its width.
    Activate({below->topAnchor()->constraintEqualToAnchor_constant(bar->bottomAnchor(), 5),
              below->leadingAnchor()->constraintEqualToAnchor(bar->leadingAnchor()),
              below->widthAnchor()->constraintEqualToAnchor_multiplier(bar->widthAnchor(), 0.5),
              below->heightAnchor()->constraintEqualToConstant(10)});
    root->layoutSubtreeIfNeeded();
    ExpectFrame(bar->frame(), QOMakeRect(10, 10, 380, 40));
    ExpectFrame(below->frame(), QOMakeRect(10, 55, 190, 10));

    // The root grows: the mask widens the bar, the constraints follow.
    root->setFrameSize(QOMakeSize(600, 300));
    root->layoutSubtreeIfNeeded();
    ExpectFrame(bar->frame(), QOMakeRect(10, 10, 580, 40));
    ExpectFrame(below->frame(), QOMakeRect(10, 55, 290, 10));

    // Moving the bar by frame moves what hangs from it.
    bar->setFrameOrigin(QOMakePoint(20, 30));
    root->layoutSubtreeIfNeeded();
    ExpectFrame(below->frame(), QOMakeRect(20, 75, 290, 10));
}

TEST(LayoutConstraintTests, FramesGoThroughSetFrameAndNestedViewsConvert) {
    QOStrong<QOView> root = Make(QOMakeRect(0, 0, 400, 300)); // unflipped
    // A flipped view in an unflipped root, so a frame solved in one orientation has to be
    // converted when it is written to a subview of the other.
    QOStrong<LCFlippedView> panel = AddChild<LCFlippedView>(root.get());
    QOStrong<LCClampingView> clamped = AddChild<LCClampingView>(panel.get());
    QOStrong<QOView> deep = AddChild(panel.get());
    Activate({panel->leftAnchor()->constraintEqualToAnchor_constant(root->leftAnchor(), 50),
              panel->topAnchor()->constraintEqualToAnchor_constant(root->topAnchor(), 100),
              panel->widthAnchor()->constraintEqualToConstant(300),
              panel->heightAnchor()->constraintEqualToConstant(100),
              clamped->leftAnchor()->constraintEqualToAnchor(panel->leftAnchor()),
              clamped->topAnchor()->constraintEqualToAnchor_constant(panel->topAnchor(), 10),
              clamped->widthAnchor()->constraintEqualToConstant(200),
              clamped->heightAnchor()->constraintEqualToConstant(20),
              // Across levels: tied to the root, read in the flipped panel's coordinates.
              deep->leftAnchor()->constraintEqualToAnchor_constant(root->leftAnchor(), 60),
              deep->bottomAnchor()->constraintEqualToAnchor_constant(root->bottomAnchor(), -110),
              deep->widthAnchor()->constraintEqualToConstant(30),
              deep->heightAnchor()->constraintEqualToConstant(30)});
    // One pass has to place three views on two levels, in both orientations.
    root->layoutSubtreeIfNeeded();
    ExpectFrame(panel->frame(), QOMakeRect(50, 100, 300, 100)); // y up: 300 - 100 - 100
    // Solved as 200 wide, stored as 150 by the view's own override.
    ExpectFrame(clamped->frame(), QOMakeRect(0, 10, 150, 20));
    EXPECT_GE(clamped->framesSet, 1);
    // The panel starts 50 from the root's left and 100 from its top. So the left edge is 60 - 50 =
    // 10 in the panel, the bottom edge 190 - 100 = 90, and with a height of 30 the top is at y =
    // 60.
    ExpectFrame(deep->frame(), QOMakeRect(10, 60, 30, 30)); // bottom at 190 from the root's top
}

// Baselines are placed with the offsets of the solved frames, not of the frames before the pass:
// a view that grows from 8 to 40 points has its first baseline 10 points down, not 2.
TEST(LayoutConstraintTests, BaselinesFollowTheSolvedSize) {
    QOStrong<QOView> root = Make(QOMakeRect(0, 0, 400, 300)); // unflipped
    QOStrong<QOView> row = AddChild(root.get());
    QOStrong<LCBaselineView> value = AddChild<LCBaselineView>(row.get());
    QOStrong<LCBaselineView> label = AddChild<LCBaselineView>(row.get());
    // These starting heights give a baseline offset of 2. If that stale value were used, the
    // value's top would be 30 - 2 = 28 below the row's and not 20.
    value->setFrameSize({50, 8});
    label->setFrameSize({50, 8});
    // The row is given no height. It comes from the value's last baseline, so an error in a
    // baseline offset shows up in the row's frame as well as in its subviews.
    Activate({row->leftAnchor()->constraintEqualToAnchor(root->leftAnchor()),
              row->topAnchor()->constraintEqualToAnchor_constant(root->topAnchor(), 20),
              row->widthAnchor()->constraintEqualToConstant(200),
              value->leftAnchor()->constraintEqualToAnchor(row->leftAnchor()),
              value->widthAnchor()->constraintEqualToConstant(100),
              value->heightAnchor()->constraintEqualToConstant(40),
              // Across levels: the value's baselines against its row's edges.
              value->firstBaselineAnchor()->constraintEqualToAnchor_constant(row->topAnchor(), 30),
              row->bottomAnchor()->constraintEqualToAnchor_constant(value->lastBaselineAnchor(), 5),
              label->leftAnchor()->constraintEqualToAnchor_constant(value->rightAnchor(), 10),
              label->widthAnchor()->constraintEqualToConstant(80),
              label->heightAnchor()->constraintEqualToConstant(20),
              label->firstBaselineAnchor()->constraintEqualToAnchor(value->firstBaselineAnchor())});
    root->layoutSubtreeIfNeeded();
    // The value's top 30 - 10 = 20 below the row's, its last baseline 20 + 40 - 10 = 50, the row
    // 55 high; the label's top 30 - 5 = 25 below the row's.
    ExpectFrame(row->frame(), QOMakeRect(0, 300 - 20 - 55, 200, 55));
    // This y is -5: the value hangs 5 below the row, because the row's bottom is tied to the last
    // baseline and not to the value's bottom edge.
    ExpectFrame(value->frame(), QOMakeRect(0, 55 - 20 - 40, 100, 40));
    ExpectFrame(label->frame(), QOMakeRect(110, 55 - 25 - 20, 80, 20));
}

TEST(LayoutConstraintTests, PassUpdatesDeepestFirstThenSolvesThenLaysOutTopDown) {
    QOStrong<LCOrderView> root = Make<LCOrderView>(QOMakeRect(0, 0, 300, 200));
    QOStrong<LCOrderView> middle = AddChild<LCOrderView>(root.get());
    QOStrong<LCOrderView> leaf = AddChild<LCOrderView>(middle.get());
    root->name = "root";
    middle->name = "middle";
    leaf->name = "leaf";
    // The width of the leaf does not exist when the pass starts. Nothing else constrains it
    // horizontally beyond the left edge, so the 42 can only come from this constraint.
    leaf->buildsWidth = true;
    Activate({middle->leftAnchor()->constraintEqualToAnchor_constant(root->leftAnchor(), 5),
              middle->topAnchor()->constraintEqualToAnchor(root->topAnchor()),
              middle->widthAnchor()->constraintEqualToConstant(100),
              middle->heightAnchor()->constraintEqualToConstant(50),
              leaf->leftAnchor()->constraintEqualToAnchor(middle->leftAnchor()),
              leaf->topAnchor()->constraintEqualToAnchor(middle->topAnchor()),
              leaf->heightAnchor()->constraintEqualToConstant(10)});
    // The views are listed root first, the reverse of the order expected from the updates, so a
    // pass that simply followed the order of marking would fail.
    for (QOView* v : {static_cast<QOView*>(root.get()), static_cast<QOView*>(middle.get()),
                      static_cast<QOView*>(leaf.get())}) {
        v->setNeedsUpdateConstraints(true);
        EXPECT_TRUE(v->needsUpdateConstraints());
    }
    root->setNeedsLayout(true);
    // The log is one global for the process, and entries from the setup or from other tests would
    // break the exact comparison below.
    gPassLog.clear();
    // Constraints are updated from the bottom up so that a subview's new constraints exist before
    // its ancestors' updates and the solving. Layout runs from the top down so that a view has its
    // new frame before its subviews are laid out.
    root->layoutSubtreeIfNeeded();
    // The width built in the leaf's update is solved and applied in the same pass.
    const std::vector<std::string> expected = {"update leaf", "update middle", "update root",
                                               "layout root", "layout middle", "layout leaf"};
    EXPECT_EQ(gPassLog, expected);
    ExpectFrame(leaf->frame(), QOMakeRect(0, 40, 42, 10)); // unflipped middle: y = 50 - 10
    EXPECT_FALSE(leaf->needsUpdateConstraints());
    EXPECT_FALSE(root->needsLayout());

    // Nothing asked for: a second pass updates and lays out nothing.
    gPassLog.clear();
    root->layoutSubtreeIfNeeded();
    EXPECT_TRUE(gPassLog.empty());
}

TEST(LayoutConstraintTests, WindowPassLaysOutItsContentAndFollowsResizes) {
    QOStrong<QOWindow> window = QOStrong<QOWindow>::Adopt(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 300, 200), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false));
    // Borrowed from the window, which has to outlive its use here.
    QOView* content = window->contentView();
    ASSERT_NE(content, nullptr);
    QOStrong<QOView> panel = AddChild(content);
    Activate({panel->leadingAnchor()->constraintEqualToAnchor_constant(content->leadingAnchor(), 20),
              panel->trailingAnchor()->constraintEqualToAnchor_constant(content->trailingAnchor(), -20),
              panel->topAnchor()->constraintEqualToAnchor_constant(content->topAnchor(), 10),
              panel->heightAnchor()->constraintEqualToAnchor_multiplier(content->heightAnchor(), 0.5)});
    // The pass is asked of the window, and the content view's 300 × 200 gives the edges: width 300
    // - 20 - 20 = 260, height 100, and y = 200 - 10 - 100 = 90.
    window->layoutIfNeeded();
    ExpectFrame(panel->frame(), QOMakeRect(20, 90, 260, 100));

    // No constraint is touched, only the size they are solved against: width 500 - 40 = 460,
    // height 200, y = 400 - 10 - 200 = 190.
    window->setContentSize(QOMakeSize(500, 400));
    window->layoutIfNeeded();
    ExpectFrame(panel->frame(), QOMakeRect(20, 190, 460, 200));

    // Moved to another window, the panel keeps its constraints to nothing outside and is laid
    // out there by its own constraints.
    QOStrong<QOWindow> other = QOStrong<QOWindow>::Adopt(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 100, 100), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false));
    // This contradicts the width that the leading and trailing edges impose, but no pass runs
    // before those two leave with the removal, so the conflict is not solved for. Having no second
    // item, it is installed on the panel itself and survives.
    QOLayoutConstraint* width = panel->widthAnchor()->constraintEqualToConstant(30);
    width->setActive(true);
    panel->removeFromSuperview();
    // The four constraints to the content view, including the height taken as a share of it, are
    // gone. That is why a new height is given below.
    EXPECT_EQ(content->constraints()->count(), 0u);
    EXPECT_TRUE(width->isActive());
    other->contentView()->addSubview(panel.get());
    Activate({panel->leftAnchor()->constraintEqualToAnchor(other->contentView()->leftAnchor()),
              panel->bottomAnchor()->constraintEqualToAnchor(other->contentView()->bottomAnchor()),
              panel->heightAnchor()->constraintEqualToConstant(5)});
    other->layoutIfNeeded();
    // Unflipped content, so the bottom edge is y = 0. The 30 is the width constraint that came
    // along from the first window.
    ExpectFrame(panel->frame(), QOMakeRect(0, 0, 30, 5));
    window->layoutIfNeeded(); // nothing left to lay out there
}

// A settled window pass does nothing until something changes; each change below, marked or
// not (frames, masks and directions are set without telling the layout), is seen by the next
// window pass.
TEST(LayoutConstraintTests, WindowPassSeesEveryChangeAfterASettledPass) {
    // Built anew for each case, so one change cannot hide or cause the effect of another. The
    // follower depends on `fixed`, whose frame has no explicit constraints, and on the content
    // view's top.
    struct Fixture {
        QOStrong<QOWindow> window;
        QOView* content = nullptr;
        QOStrong<QOView> fixed;              // translating, frame (10, 20, 50, 30)
        QOStrong<LCOrderView> follower;      // 5 after `fixed`, 10 below the top, 40 × 20
        QOStrong<LCLabelView> label;         // intrinsic size, at (100, 50) from the top-left
        QOStrong<LCOrderView> plain;         // no constraints
        QOLayoutConstraint* width = nullptr; // the follower's
    };
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
        std::function<void(Fixture&)> check;
    };
    const std::vector<Case> cases = {
        {"translated frame moved", [](Fixture& f) { f.fixed->setFrameOrigin(QOMakePoint(30, 20)); },
         [](Fixture& f) { ExpectFrame(f.follower->frame(), QOMakeRect(85, 170, 40, 20)); }},
        {"constrained frame set by hand", [](Fixture& f) { f.follower->setFrame(QOMakeRect(0, 0, 1, 1)); },
         [](Fixture& f) { ExpectFrame(f.follower->frame(), QOMakeRect(65, 170, 40, 20)); }},
        {"layout direction",
         [](Fixture& f) {
             // Trailing of the fixed view becomes its left edge at 10, and the constant of 5 now
             // counts leftward. The follower's leading, its right edge, lands on 5, so x = 5 - 40
             // = -35.
             f.fixed->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
             f.follower->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
         },
         [](Fixture& f) { ExpectFrame(f.follower->frame(), QOMakeRect(-35, 170, 40, 20)); }},
        {"mask, then the window resized",
         [](Fixture& f) {
             // The frame stays as it is until the window grows. Then the flexible left margin
             // takes all the extra 100, the view moves from x = 10 to 110, and the follower starts
             // at 110 + 50 + 5 = 165.
             f.fixed->setAutoresizingMask(QOViewMinXMargin);
             f.window->setContentSize(QOMakeSize(400, 200));
         },
         [](Fixture& f) { ExpectFrame(f.follower->frame(), QOMakeRect(165, 170, 40, 20)); }},
        {"intrinsic size invalidated",
         [](Fixture& f) {
             f.label->intrinsic = QOMakeSize(120, 20);
             f.label->invalidateIntrinsicContentSize();
         },
         [](Fixture& f) { ExpectFrame(f.label->frame(), QOMakeRect(100, 130, 120, 20)); }},
        {"constant changed", [](Fixture& f) { f.width->setConstant(70); },
         [](Fixture& f) { ExpectFrame(f.follower->frame(), QOMakeRect(65, 170, 70, 20)); }},
        {"layout asked of a view without constraints", [](Fixture& f) { f.plain->setNeedsLayout(true); },
         [](Fixture&) { EXPECT_EQ(gPassLog, std::vector<std::string>{"layout plain"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.window = QOStrong<QOWindow>::Adopt(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    QOMakeRect(0, 0, 300, 200), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        f.content = f.window->contentView();
        f.fixed = Make(QOMakeRect(10, 20, 50, 30));
        f.content->addSubview(f.fixed.get());
        f.follower = AddChild<LCOrderView>(f.content);
        f.follower->name = "follower";
        f.label = AddChild<LCLabelView>(f.content);
        // Made with Make, so it keeps its frame through translation and has no explicit
        // constraint. It is there to be asked for layout without any constraint being involved.
        f.plain = Make<LCOrderView>(QOMakeRect(0, 0, 10, 10));
        f.plain->name = "plain";
        f.content->addSubview(f.plain.get());
        Activate({f.follower->leadingAnchor()->constraintEqualToAnchor_constant(f.fixed->trailingAnchor(), 5),
                  f.follower->topAnchor()->constraintEqualToAnchor_constant(f.content->topAnchor(), 10),
                  f.width = f.follower->widthAnchor()->constraintEqualToConstant(40),
                  f.follower->heightAnchor()->constraintEqualToConstant(20),
                  f.label->leadingAnchor()->constraintEqualToAnchor_constant(f.content->leadingAnchor(), 100),
                  f.label->topAnchor()->constraintEqualToAnchor_constant(f.content->topAnchor(), 50)});
        // The first pass brings the window to rest. The starting frame is x = 10 + 50 + 5 = 65 and
        // y = 200 - 10 - 20 = 170.
        f.window->layoutIfNeeded();
        ExpectFrame(f.follower->frame(), QOMakeRect(65, 170, 40, 20));
        ExpectFrame(f.label->frame(), QOMakeRect(100, 130, 80, 20));
        gPassLog.clear();
        f.window->layoutIfNeeded(); // settled: nothing to do
        // Only the follower and the plain view write to the log, so this shows that neither was
        // updated or laid out again.
        EXPECT_TRUE(gPassLog.empty());
        c.change(f);
        // Nothing tells the window what was changed; the pass itself must find out.
        f.window->layoutIfNeeded();
        c.check(f);
    }
}

TEST(LayoutConstraintTests, FittingSizeIsTheSmallestThatHolds) {
    QOStrong<QOView> box = Make(QOMakeRect(0, 0, 500, 500));
    QOStrong<LCLabelView> label = AddChild<LCLabelView>(box.get());
    QOStrong<QOView> spacer = AddChild(box.get());
    // The chains run from edge to edge of the box in both directions, so its size follows from its
    // content: 10 + 80 + 8 + 30 + 10 = 138 across and 10 + 20 + 10 = 40 down. The spacer has only
    // a minimum, and the smallest size puts it at 30.
    Activate({label->leadingAnchor()->constraintEqualToAnchor_constant(box->leadingAnchor(), 10),
              label->topAnchor()->constraintEqualToAnchor_constant(box->topAnchor(), 10),
              box->bottomAnchor()->constraintEqualToAnchor_constant(label->bottomAnchor(), 10),
              spacer->leadingAnchor()->constraintEqualToAnchor_constant(label->trailingAnchor(), 8),
              spacer->widthAnchor()->constraintGreaterThanOrEqualToConstant(30),
              box->trailingAnchor()->constraintEqualToAnchor_constant(spacer->trailingAnchor(), 10)});
    // Asked without a layout pass, while the box is 500 × 500. The answer must not be influenced
    // by that frame, which would let the spacer stretch.
    QOSize fitting = box->fittingSize();
    EXPECT_NEAR(fitting.width, 10 + 80 + 8 + 30 + 10, 1e-6);
    EXPECT_NEAR(fitting.height, 40, 1e-6);
    ExpectFrame(box->frame(), QOMakeRect(0, 0, 500, 500), "fitting leaves the frame alone");
}

// Rows of a label and a field sharing a column guide; built twice to compare an edited layout
// with a fresh one.
struct FormTree {
    QOStrong<QOView> root;
    QOStrong<QOLayoutGuide> column;
    std::vector<QOStrong<LCLabelView>> labels;
    std::vector<QOStrong<QOView>> fields;
    std::vector<QOStrong<QOLayoutConstraint>> constraints;
    std::vector<QOStrong<QOLayoutConstraint>> gaps;

    explicit FormTree(int rows) {
        root = Make<LCFlippedView>(QOMakeRect(0, 0, 640, rows * 30.0)).get();
        column = QOStrong<QOLayoutGuide>::Adopt((new QOLayoutGuide)->init());
        root->addLayoutGuide(column.get());
        auto keep = [&](QOLayoutConstraint* c) {
            constraints.emplace_back(c);
            return c;
        };
        // The gaps only say how far left the column may not go. This pull takes it as far left as
        // they allow, to the widest label: 20 + width + 8. Without it the column's position would
        // not be determined.
        QOLayoutConstraint* pull =
            keep(column->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()));
        // Must come before the activation at the end, as an active required constraint refuses a
        // new priority.
        pull->setPriority(100);
        for (int i = 0; i < rows; ++i) {
            QOStrong<LCLabelView> label = AddChild<LCLabelView>(root.get());
            // Spreads the widths between 40 and 159 without repeating a simple order: 40, 77, 114,
            // 151, then 68. The widest label, which sets the column, is therefore not the first or
            // the last by design.
            label->intrinsic = QOMakeSize(40 + (i * 37) % 120, 20);
            QOStrong<QOView> field = AddChild(root.get());
            keep(label->leadingAnchor()->constraintEqualToAnchor_constant(root->leadingAnchor(), 20));
            keep(label->topAnchor()->constraintEqualToAnchor_constant(root->topAnchor(), i * 30.0 + 5));
            QOLayoutConstraint* gap =
                keep(column->leadingAnchor()->constraintGreaterThanOrEqualToAnchor_constant(
                    label->trailingAnchor(), 8));
            gaps.emplace_back(gap);
            keep(field->leadingAnchor()->constraintEqualToAnchor(column->leadingAnchor()));
            keep(field->trailingAnchor()->constraintEqualToAnchor_constant(root->trailingAnchor(), -20));
            // Both views are plain as far as baselines go, so this lines up their tops, although
            // their heights are 20 and 22.
            keep(field->firstBaselineAnchor()->constraintEqualToAnchor(label->firstBaselineAnchor()));
            keep(field->heightAnchor()->constraintEqualToConstant(22));
            labels.push_back(label);
            fields.push_back(field);
        }
        for (auto& c : constraints)
            c->setActive(true);
    }
    // Labels, then fields, then the column. Two trees with the same number of rows give lists that
    // match index by index.
    std::vector<QORect> frames() const {
        std::vector<QORect> all;
        for (auto& l : labels)
            all.push_back(l->frame());
        for (auto& f : fields)
            all.push_back(f->frame());
        all.push_back(column->frame());
        return all;
    }
};

TEST(LayoutConstraintTests, IncrementalEditsEqualAFreshLayout) {
    FormTree edited(30);
    edited.root->layoutSubtreeIfNeeded();
    // Widen one gap, drop and restore a few constraints, relayout between the edits.
    edited.gaps[7]->setConstant(40);
    edited.root->layoutSubtreeIfNeeded();
    // With seven constraints in a row, a step of 11 lands on a different kind each time: index 3
    // is a gap, 14 a field's height, 25 a field's leading edge. The pull at index 0 is not among
    // them, so the column stays determined.
    for (size_t i = 3; i < edited.constraints.size(); i += 11)
        edited.constraints[i]->setActive(false);
    // This pass runs while the dropped constraints are missing, so some views are not fully
    // determined. Its frames are not checked; it only has to leave the solver in a state from
    // which the next pass recovers.
    edited.root->layoutSubtreeIfNeeded();
    edited.gaps[7]->setConstant(16);
    edited.labels[4]->intrinsic = QOMakeSize(300, 20);
    edited.labels[4]->invalidateIntrinsicContentSize();
    for (size_t i = 3; i < edited.constraints.size(); i += 11)
        edited.constraints[i]->setActive(true);
    edited.root->layoutSubtreeIfNeeded();

    // Gets the final values before its first pass, so it is solved once and needs no invalidation
    // of the changed label.
    FormTree fresh(30);
    fresh.gaps[7]->setConstant(16);
    fresh.labels[4]->intrinsic = QOMakeSize(300, 20);
    fresh.root->layoutSubtreeIfNeeded();

    std::vector<QORect> a = edited.frames(), b = fresh.frames();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ExpectFrame(a[i], b[i], "item " + std::to_string(i));
    // The widest label (300) pushes the shared column: 20 + 300 + 8.
    EXPECT_NEAR(fresh.column->frame().origin.x, 328, 1e-6);
    EXPECT_NEAR(fresh.fields[0]->frame().size.width, 640 - 20 - 328, 1e-6);
}


// Frame-laid rows (as a table's) each holding constrained content, one row with flexible margins
// whose translation changes shape when moved; built twice to compare rows moved after a layout
// with rows laid out where they ended.
struct MovedRows {
    QOStrong<QOView> root;
    std::vector<QOStrong<QOView>> rows;
    std::vector<QOStrong<LCLabelView>> labels;
    std::vector<QOStrong<QOView>> badges;

    explicit MovedRows(const std::vector<QORect>& frames) {
        root = Make<LCFlippedView>(QOMakeRect(0, 0, 400, 300)).get();
        for (size_t i = 0; i < frames.size(); ++i) {
            QOStrong<QOView> row = Make<LCFlippedView>(frames[i]).get();
            // The second row is the one with flexible margins, so the tests keep it in that
            // position in every list of frames.
            if (i == 1) row->setAutoresizingMask(QOViewMinXMargin | QOViewMaxXMargin);
            root->addSubview(row.get());
            QOStrong<LCLabelView> label = AddChild<LCLabelView>(row.get());
            label->intrinsic = QOMakeSize(60 + 30.0 * i, 16);
            QOStrong<QOView> badge = AddChild(row.get());
            // Required, so the badge stays inside the row. With `loose` pushing the other way, the
            // label takes the width that is left: row width - 26 - 4 - 20 - 4, which is 246 in a
            // row of 300.
            QOLayoutConstraint* room =
                badge->trailingAnchor()->constraintLessThanOrEqualToAnchor_constant(row->trailingAnchor(), -4);
            // Wider than the rows used here, so it cannot be met and only stretches the label up
            // to the badge's limit. The priority is set before activation, as it has to be.
            QOLayoutConstraint* loose = label->widthAnchor()->constraintEqualToConstant(500);
            loose->setPriority(510);
            Activate({label->leadingAnchor()->constraintEqualToAnchor_constant(row->leadingAnchor(), 26),
                      label->centerYAnchor()->constraintEqualToAnchor(row->centerYAnchor()),
                      badge->leadingAnchor()->constraintEqualToAnchor_constant(label->trailingAnchor(), 4),
                      badge->centerYAnchor()->constraintEqualToAnchor(label->centerYAnchor()),
                      badge->widthAnchor()->constraintEqualToConstant(20),
                      badge->heightAnchor()->constraintEqualToConstant(10), room, loose});
            rows.push_back(row);
            labels.push_back(label);
            badges.push_back(badge);
        }
    }
    // Row, label, badge for each row in turn, so item 4 in a failure message is the second row's
    // label.
    std::vector<QORect> frames() const {
        std::vector<QORect> all;
        for (size_t i = 0; i < rows.size(); ++i) {
            all.push_back(rows[i]->frame());
            all.push_back(labels[i]->frame());
            all.push_back(badges[i]->frame());
        }
        return all;
    }
};

TEST(LayoutConstraintTests, RowsMovedAfterALayoutEqualAFreshLayoutWhereTheyEnded) {
    const std::vector<QORect> start = {QOMakeRect(0, 0, 300, 20), QOMakeRect(10, 20, 300, 20),
                                       QOMakeRect(0, 40, 300, 20)};
    struct Step {
        const char* what;
        std::vector<QORect> frames;
        QOPoint scroll; // the root's bounds origin
    };
    // The frames in a step are absolute and not relative to the step before. The solver's state,
    // however, carries over from one step to the next.
    const std::vector<Step> steps = {
        {"rows swap places", {start[2], QOMakeRect(10, 0, 300, 20), start[0]}, {0, 0}},
        {"rows move down a page", {QOMakeRect(0, 600, 300, 20), QOMakeRect(10, 620, 300, 20),
                                    QOMakeRect(0, 640, 300, 20)}, {0, 0}},
        {"the root scrolls", start, {0, 580}},
        {"a row narrows (its content squeezes)", {start[0], QOMakeRect(10, 20, 120, 20), start[2]}, {0, 0}},
        {"a row widens and moves", {start[0], QOMakeRect(40, 60, 360, 30), start[2]}, {0, 12}},
    };
    // One tree goes through the steps in sequence, while a fresh one is built for each step and
    // solved once.
    MovedRows moved(start);
    moved.root->layoutSubtreeIfNeeded();
    for (const Step& step : steps) {
        for (size_t i = 0; i < step.frames.size(); ++i)
            moved.rows[i]->setFrame(step.frames[i]);
        // Scrolling changes the root's bounds and leaves the rows' frames alone, so solved
        // positions must not pick up the offset.
        moved.root->setBoundsOrigin(step.scroll);
        moved.root->layoutSubtreeIfNeeded();

        MovedRows fresh(step.frames);
        fresh.root->setBoundsOrigin(step.scroll);
        fresh.root->layoutSubtreeIfNeeded();
        std::vector<QORect> a = moved.frames(), b = fresh.frames();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ExpectFrame(a[i], b[i], std::string(step.what) + ", item " + std::to_string(i));
    }
    // The badge keeps its room at the narrowed row's edge: the label gives way below 510.
    EXPECT_NEAR(moved.badges[1]->frame().origin.x + 20, 360 - 4, 1e-6);
}

// Cell-like views made, laid out and thrown away in a window: the window's solver holds the
// variables of the views there now, not of every view it ever laid out.
TEST(LayoutConstraintTests, ViewsMadeAndThrownAwayLeaveTheWindowSolverBounded) {
    QOStrong<QOWindow> window = QOStrong<QOWindow>::Adopt(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 300, 200), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false));
    QOView* content = window->contentView();
    window->layoutIfNeeded();
    size_t settled = 0;
    for (int round = 0; round < 60; ++round) {
        // These references live until the end of the round, so when the variables are counted the
        // removed views still exist. Leaving the window, and not being destroyed, must be what
        // frees their variables.
        QOStrong<QOView> cell = AddChild(content);
        QOStrong<QOView> label = AddChild(cell.get());
        // Cannot be met and only fills the cell: the label ends up 280 - 4 = 276 wide.
        QOLayoutConstraint* wide = label->widthAnchor()->constraintEqualToConstant(500);
        wide->setPriority(250);
        Activate({wide, cell->leadingAnchor()->constraintEqualToAnchor_constant(content->leadingAnchor(), 10),
                  cell->trailingAnchor()->constraintEqualToAnchor_constant(content->trailingAnchor(), -10),
                  cell->topAnchor()->constraintEqualToAnchor_constant(content->topAnchor(), round % 5),
                  cell->heightAnchor()->constraintEqualToConstant(20),
                  label->leadingAnchor()->constraintEqualToAnchor_constant(cell->leadingAnchor(), 4),
                  label->trailingAnchor()->constraintLessThanOrEqualToAnchor(cell->trailingAnchor()),
                  label->centerYAnchor()->constraintEqualToAnchor(cell->centerYAnchor()),
                  label->heightAnchor()->constraintEqualToConstant(12)});
        window->layoutIfNeeded();
        // The top inset runs through 0 to 4, so successive rounds do not solve the very same
        // numbers. With round 3, y = 200 - 3 - 20 = 177.
        ExpectFrame(cell->frame(), QOMakeRect(10, 180 - round % 5, 280, 20), "cell");
        ExpectFrame(label->frame(), QOMakeRect(4, 4, 276, 12), "label");
        cell->removeFromSuperview();
        // The count is taken after another pass, which gives the solver the chance to drop what
        // belonged to the removed cell.
        window->layoutIfNeeded();
        QOLayoutEngine* engine = content->_layoutEngine();
        ASSERT_NE(engine, nullptr);
        // Measured after the first round and not before it, so whatever the first cell makes the
        // engine set up once is part of the baseline. A single variable left behind per round
        // would fail from the second round on.
        if (round == 0) settled = engine->solver().variableCount();
        EXPECT_EQ(engine->solver().variableCount(), settled) << round;
    }
}

// A window whose right-hand pane (rows of constrained labels and fields, and frame-laid rows with
// constrained content) is swapped for another beside a sidebar and a header that stay: the pass
// that finds most of the solver's constraints gone may start the solver afresh, and every frame
// is the one the pass gives taking the gone constraints out one by one, then and after an edit.
struct SwappedPane {
    QOStrong<QOWindow> window;
    QOStrong<QOView> sidebar;
    QOStrong<QOLayoutConstraint> sidebarWidth;
    QOStrong<LCLabelView> sidebarLabel;
    QOStrong<QOView> pane;
    std::vector<QOStrong<LCLabelView>> paneLabels;

    SwappedPane() {
        window = QOStrong<QOWindow>::Adopt(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 640, 480), QOWindowStyleMaskTitled,
                                                              QOBackingStoreBuffered, false));
        QOView* content = window->contentView();
        // Laid out by frame and mask, so the part that stays includes translated constraints as
        // well as explicit ones. It takes the top 40 points, which the sidebar's top inset leaves
        // free.
        QOStrong<QOView> header = Make(QOMakeRect(0, 440, 640, 40));
        header->setAutoresizingMask(QOViewWidthSizable | QOViewMinYMargin);
        content->addSubview(header.get());
        sidebar = AddChild(content);
        sidebarLabel = AddChild<LCLabelView>(sidebar.get());
        sidebarLabel->intrinsic = QOMakeSize(90, 18);
        sidebarWidth = sidebar->widthAnchor()->constraintEqualToConstant(120);
        // With the sidebar 120 wide, the label can be at most 120 - 8 - 8 = 104 wide, which leaves
        // room for its intrinsic 90.
        Activate({sidebar->leadingAnchor()->constraintEqualToAnchor(content->leadingAnchor()),
                  sidebar->topAnchor()->constraintEqualToAnchor_constant(content->topAnchor(), 40),
                  sidebar->bottomAnchor()->constraintEqualToAnchor(content->bottomAnchor()), sidebarWidth.get(),
                  sidebarLabel->leadingAnchor()->constraintEqualToAnchor_constant(sidebar->leadingAnchor(), 8),
                  sidebarLabel->trailingAnchor()->constraintLessThanOrEqualToAnchor_constant(sidebar->trailingAnchor(), -8),
                  sidebarLabel->topAnchor()->constraintEqualToAnchor_constant(sidebar->topAnchor(), 6)});
    }

    // A pane of `formRows` label and field rows sharing a column guide, then `laidRows` frame-laid
    // rows each with a label and a badge; `seed` varies the labels' widths.
    void makePane(int formRows, int laidRows, int seed) {
        QOView* content = window->contentView();
        pane = AddChild<LCFlippedView>(content).get();
        // Afterwards the indexes refer to the new pane only: the form labels first, then those of
        // the frame-laid rows.
        paneLabels.clear();
        Activate({pane->leadingAnchor()->constraintEqualToAnchor(sidebar->trailingAnchor()),
                  pane->trailingAnchor()->constraintEqualToAnchor(content->trailingAnchor()),
                  pane->topAnchor()->constraintEqualToAnchor(sidebar->topAnchor()),
                  pane->bottomAnchor()->constraintEqualToAnchor(content->bottomAnchor())});
        // This reference ends with the function, and from then on the pane's list of guides keeps
        // the guide alive.
        QOStrong<QOLayoutGuide> column = QOStrong<QOLayoutGuide>::Adopt((new QOLayoutGuide)->init());
        pane->addLayoutGuide(column.get());
        QOLayoutConstraint* pull = column->leadingAnchor()->constraintEqualToAnchor(pane->leadingAnchor());
        pull->setPriority(100);
        pull->setActive(true);
        for (int i = 0; i < formRows; ++i) {
            QOStrong<LCLabelView> label = AddChild<LCLabelView>(pane.get());
            // The seed shifts the widths, so a new pane is not a copy of the old one: the first
            // label is 51 wide with seed 1 and 62 with seed 2. Values left over from the old pane
            // would show.
            label->intrinsic = QOMakeSize(40 + (i * 37 + seed * 11) % 120, 20);
            QOStrong<QOView> field = AddChild(pane.get());
            Activate({label->leadingAnchor()->constraintEqualToAnchor_constant(pane->leadingAnchor(), 20),
                      label->topAnchor()->constraintEqualToAnchor_constant(pane->topAnchor(), i * 8.0 + 5),
                      column->leadingAnchor()->constraintGreaterThanOrEqualToAnchor_constant(label->trailingAnchor(), 8),
                      field->leadingAnchor()->constraintEqualToAnchor(column->leadingAnchor()),
                      field->trailingAnchor()->constraintEqualToAnchor_constant(pane->trailingAnchor(), -20),
                      field->firstBaselineAnchor()->constraintEqualToAnchor(label->firstBaselineAnchor()),
                      field->heightAnchor()->constraintEqualToConstant(6)});
            paneLabels.push_back(label);
        }
        for (int i = 0; i < laidRows; ++i) {
            QOStrong<QOView> row = Make<LCFlippedView>(QOMakeRect(0, 200 + i * 4.0, 500, 4)).get();
            row->setAutoresizingMask(QOViewWidthSizable);
            pane->addSubview(row.get());
            QOStrong<LCLabelView> label = AddChild<LCLabelView>(row.get());
            label->intrinsic = QOMakeSize(30 + (i * 23 + seed * 7) % 200, 3);
            QOStrong<QOView> badge = AddChild(row.get());
            QOLayoutConstraint* loose = label->widthAnchor()->constraintEqualToConstant(600);
            loose->setPriority(510);
            Activate({label->leadingAnchor()->constraintEqualToAnchor_constant(row->leadingAnchor(), 26),
                      label->centerYAnchor()->constraintEqualToAnchor(row->centerYAnchor()),
                      badge->leadingAnchor()->constraintEqualToAnchor_constant(label->trailingAnchor(), 4),
                      badge->centerYAnchor()->constraintEqualToAnchor(label->centerYAnchor()),
                      badge->widthAnchor()->constraintEqualToConstant(20),
                      badge->heightAnchor()->constraintEqualToConstant(2),
                      badge->trailingAnchor()->constraintLessThanOrEqualToAnchor_constant(row->trailingAnchor(), -4),
                      loose});
            paneLabels.push_back(label);
        }
    }
};

// Walks the tree from the top: the view, its guides, then its subviews in order. Two trees built
// by the same steps give equal lengths and matching indexes. A view may return no list of guides
// at all, hence the test.
void CollectSolvedFrames(QOView* view, std::vector<QORect>& out) {
    out.push_back(view->frame());
    if (QOArray* guides = view->layoutGuides())
        for (QOObject* o : *guides)
            out.push_back(static_cast<QOLayoutGuide*>(o)->frame());
    for (const auto& sub : view->_subviews())
        CollectSolvedFrames(sub.get(), out);
}

TEST(LayoutConstraintTests, APaneSwappedInAWindowLaysOutAsWithoutARestartedSolver) {
    struct SwapCase {
        const char* name;
        int formRows, laidRows;       // the pane before
        int newFormRows, newLaidRows; // the pane after (0 and 0: the old pane stays, a few rows go)
        bool rightToLeft;
        // Two required widths of the sidebar's label that cannot both hold, the one that gives way
        // met first in the tree.
        bool conflict;
        // A kept optional constraint at the priority a required one that gives way is held at.
        bool nearlyRequired;
        bool restarts;
    };
    const std::vector<SwapCase> cases = {
        {"form pane for a smaller one", 40, 20, 25, 10, false, false, false, true},
        {"form pane for a larger one", 30, 10, 45, 30, false, false, false, true},
        {"right to left", 40, 20, 30, 15, true, false, false, true},
        {"a kept constraint just below required", 40, 20, 25, 10, false, false, true, true},
        {"a few rows go (no restart)", 40, 20, 0, 0, false, false, false, false},
        {"a required constraint gives way (no restart)", 40, 20, 25, 10, false, true, false, false},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for the whole application and before any view of the case is made, so both runs are
        // built under the same direction.
        QOSetApplicationUserInterfaceLayoutDirection(c.rightToLeft ? QOUserInterfaceLayoutDirectionRightToLeft
                                                                   : QOUserInterfaceLayoutDirectionLeftToRight);
        std::vector<QORect> frames[2];
        uint64_t restarts[2] = {};
        // Runs the same scenario twice, first with restarts forbidden, which gives the reference
        // frames, then with restarts allowed.
        for (int allowed = 0; allowed < 2; ++allowed) {
            QOLayoutEngine::_setRestartsAllowed(allowed == 1);
            SwappedPane w;
            w.makePane(c.formRows, c.laidRows, 1);
            w.window->layoutIfNeeded();
            if (c.nearlyRequired) {
                // Wants 300 where the sidebar leaves 104, so it stays unmet. That makes it compete
                // with whatever else the solver holds at the same strength.
                QOLayoutConstraint* wide = w.sidebarLabel->widthAnchor()->constraintEqualToConstant(300);
                wide->setPriority(999);
                wide->setActive(true);
                w.window->layoutIfNeeded();
            }
            if (c.conflict) {
                // Solved alone in a pass of its own, so it is already in the solver when the
                // contradicting one arrives and is the one that holds.
                w.sidebarLabel->widthAnchor()->constraintEqualToConstant(50)->setActive(true);
                w.window->layoutIfNeeded();
                // Kept by the sidebar, met before the label's own.
                w.sidebarLabel->widthAnchor()
                    ->constraintEqualToAnchor_constant(w.sidebar->widthAnchor(), -50)
                    ->setActive(true);
                // The second width asks for 120 - 50 = 70 against the 50. A solver filled afresh
                // in tree order would meet the 70 first and could keep that one, which is why this
                // case expects no restart.
                w.window->layoutIfNeeded();
                ExpectFrame(w.sidebarLabel->frame(), QOMakeRect(8, w.sidebarLabel->frame().origin.y, 50, 18),
                            "the first of the two holds");
            }
            // The counter runs on across windows and cases, so only the difference belongs to this
            // swap.
            const uint64_t before = QOLayoutEngine::_restartsRun();
            // The swap, with a kept constraint's constant moved in the same pass.
            if (c.newFormRows || c.newLaidRows) {
                w.pane->removeFromSuperview();
                w.makePane(c.newFormRows, c.newLaidRows, 2);
            } else {
                // The frame-laid rows were added last, so these are three of the 20, and most of
                // the solver's constraints remain. The last subview is looked up anew each time
                // because the removal shortens the list.
                for (size_t i = 0; i < 3; ++i)
                    w.pane->_subviews().back()->removeFromSuperview();
            }
            // A change to a constraint that stays must not get lost when the solver starts afresh
            // in the same pass.
            w.sidebarWidth->setConstant(150);
            w.window->layoutIfNeeded();
            restarts[allowed] = QOLayoutEngine::_restartsRun() - before;
            CollectSolvedFrames(w.window->contentView(), frames[allowed]);
            // The solver keeps working after the swap: a label widened, the sidebar narrowed.
            w.paneLabels[2]->intrinsic = QOMakeSize(260, 20);
            w.paneLabels[2]->invalidateIntrinsicContentSize();
            w.sidebarLabel->intrinsic = QOMakeSize(200, 18);
            w.sidebarLabel->invalidateIntrinsicContentSize();
            // Leaves the sidebar's label 100 - 16 = 84 at most, less than its new intrinsic 200,
            // so the required limit has to win again after the swap.
            w.sidebarWidth->setConstant(100);
            w.window->layoutIfNeeded();
            // Appended to the same list, so the first half holds the frames after the swap and the
            // second half those after the edit.
            CollectSolvedFrames(w.window->contentView(), frames[allowed]);
        }
        // The switch is shared by the engines in the process and must not stay off for other
        // tests.
        QOLayoutEngine::_setRestartsAllowed(true);
        // Confirms that the first run really did without a restart; otherwise its frames would be
        // no independent reference.
        EXPECT_EQ(restarts[0], 0u);
        EXPECT_EQ(restarts[1], c.restarts ? 1u : 0u);
        ASSERT_EQ(frames[0].size(), frames[1].size());
        // Guards against a comparison of nearly empty lists, which would pass without showing
        // anything.
        ASSERT_GT(frames[0].size(), 100u);
        for (size_t i = 0; i < frames[0].size(); ++i)
            ExpectFrame(frames[1][i], frames[0][i], "item " + std::to_string(i));
    }
    // Puts back the direction that the other tests in this file count on when they use leading and
    // trailing anchors.
    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
}

} // namespace
