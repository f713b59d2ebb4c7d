// Constraint layout of views and windows: anchors, installed constraints and guides, the
// translation of autoresizing masks, intrinsic sizes, and the layout pass (QOLayoutEngine).
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOLayoutEngine.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <functional>

// ---------------------------------------------------------------------------------------------
// Access to the layout members

QOViewLayoutState::QOViewLayoutState() = default;
QOViewLayoutState::~QOViewLayoutState() = default;

// Returns null for a view whose layout was never touched, so the plain getters below can answer
// with defaults and allocate nothing. Use this for reading and state() for writing.
QOViewLayoutState* QOLayoutAccess::existingState(const QOView* view) {
    return view->fLayoutState.get();
}

// Makes the state on first use, so it never returns null. Calling it from a getter would give
// every queried view a state of its own.
QOViewLayoutState& QOLayoutAccess::state(QOView* view) {
    if (!view->fLayoutState) view->fLayoutState = std::make_unique<QOViewLayoutState>();
    return *view->fLayoutState;
}

std::unique_ptr<QOLayoutEngine>& QOLayoutAccess::windowEngine(QOWindow* window) {
    return window->fLayoutEngine;
}

// The back-pointer and the view's constraints array must change together: addConstraint,
// removeConstraint and _layoutTearDown each update both. Code that sets only one would break the
// checks on _installedView() that decide whether a constraint is already here.
void QOLayoutAccess::setInstalledView(QOLayoutConstraint* constraint, QOView* view) {
    constraint->fInstalledView = view;
}

// Looks up without creating. The const_cast is needed because engineForView works on non-const
// views, and even a lookup can drop a window engine that is rooted at an old content view.
QOLayoutEngine* QOView::_layoutEngine() const {
    return QOLayoutAccess::engineForView(const_cast<QOView*>(this), false);
}

// Picks the one engine that serves a view. Anything at or below a window's content view shares the
// engine owned by the window; any other view uses a local engine kept in the state of its topmost
// ancestor. For example, a button in a panel that is in no window resolves to the panel's engine,
// and after the panel is placed under a content view the same call resolves to the window's. With
// create false the result may be null; with create true it never is.
QOLayoutEngine* QOLayoutAccess::engineForView(QOView* view, bool create) {
    QOWindow* window = view->window();
    QOView* content = window ? window->contentView() : nullptr;
    if (content && (view == content || view->isDescendantOf(content))) {
        std::unique_ptr<QOLayoutEngine>& engine = window->fLayoutEngine;
        // An engine is tied to its root, so one built for a replaced content view is discarded
        // here, on the next lookup, and is rebuilt only if the caller asked for creation.
        if (engine && engine->root() != content) engine.reset();
        if (!engine && create) engine = std::make_unique<QOLayoutEngine>(content);
        return engine.get();
    }
    QOView* top = view;
    while (top->superview())
        top = top->superview();
    QOViewLayoutState* st = existingState(top);
    if (st && st->localEngine) return st->localEngine.get();
    if (!create) return nullptr;
    QOViewLayoutState& made = state(top);
    made.localEngine = std::make_unique<QOLayoutEngine>(top);
    return made.localEngine.get();
}

// Every change to constraints, guides, priorities or translation ends here. It doesn't create an
// engine: a tree without one has no earlier result to mark as out of date.
void QOLayoutAccess::noteChange(QOView* view) {
    if (QOLayoutEngine* engine = engineForView(view, false)) engine->markDirty();
}

namespace {

// Anchors are made lazily and cached per attribute, so repeated calls give the same object until
// tear-down. The class chosen in the switch must agree with the static_cast in the accessor that
// asks for the attribute, since those casts are unchecked: width and height give a dimension, the
// vertical edges, centre and baselines a Y anchor, and the rest an X anchor.
QOLayoutAnchor* ViewAnchor(QOView* view, QOLayoutAttribute attribute) {
    QOStrong<QOLayoutAnchor>& slot = QOLayoutAccess::state(view).anchors[attribute];
    if (!slot) {
        QOLayoutAnchor* a;
        switch (attribute) {
        case QOLayoutAttributeWidth:
        case QOLayoutAttributeHeight:
            a = new QOLayoutDimension;
            break;
        case QOLayoutAttributeTop:
        case QOLayoutAttributeBottom:
        case QOLayoutAttributeCenterY:
        case QOLayoutAttributeFirstBaseline:
        case QOLayoutAttributeLastBaseline:
            a = new QOLayoutYAxisAnchor;
            break;
        default:
            a = new QOLayoutXAxisAnchor;
            break;
        }
        // Adopt takes over the reference that came with new, so the slot becomes the owner and the
        // callers get a borrowed pointer.
        slot = QOStrong<QOLayoutAnchor>::Adopt(a->initWithItem_attribute(view, attribute));
    }
    return slot.get();
}

// The root counts as part of its own subtree, and a null view is in no subtree.
bool InSubtree(QOView* v, QOView* root) {
    return v && (v == root || v->isDescendantOf(root));
}

// One item inside is enough. An absent item is skipped, so a constraint with a single item is
// judged by that item alone.
bool RefersToSubtree(QOLayoutConstraint* c, QOView* root) {
    for (QOObject* item : {c->firstItem(), c->secondItem()})
        if (item && InSubtree(QOLayoutViewOfItem(item), root)) return true;
    return false;
}

// Not the opposite of RefersToSubtree: a constraint between a view inside and a view outside
// satisfies both. An item that resolves to no view counts as outside.
bool RefersOutsideSubtree(QOLayoutConstraint* c, QOView* root) {
    for (QOObject* item : {c->firstItem(), c->secondItem()})
        if (item && !InSubtree(QOLayoutViewOfItem(item), root)) return true;
    return false;
}

// Visits a view before its subviews. The subviews are read into a snapshot after fn has run on the
// parent, so the loop isn't disturbed if fn alters the list while children are being visited.
void ForEachInSubtree(QOView* view, const std::function<void(QOView*)>& fn) {
    fn(view);
    std::vector<QOView*> subviews = view->_subviewsSnapshot();
    for (QOView* sub : subviews)
        ForEachInSubtree(sub, fn);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Anchors

QOLayoutXAxisAnchor* QOView::leadingAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeLeading));
}
QOLayoutXAxisAnchor* QOView::trailingAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeTrailing));
}
QOLayoutXAxisAnchor* QOView::leftAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeLeft));
}
QOLayoutXAxisAnchor* QOView::rightAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeRight));
}
QOLayoutXAxisAnchor* QOView::centerXAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeCenterX));
}
QOLayoutYAxisAnchor* QOView::topAnchor() {
    return static_cast<QOLayoutYAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeTop));
}
QOLayoutYAxisAnchor* QOView::bottomAnchor() {
    return static_cast<QOLayoutYAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeBottom));
}
QOLayoutYAxisAnchor* QOView::centerYAnchor() {
    return static_cast<QOLayoutYAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeCenterY));
}
QOLayoutYAxisAnchor* QOView::firstBaselineAnchor() {
    return static_cast<QOLayoutYAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeFirstBaseline));
}
QOLayoutYAxisAnchor* QOView::lastBaselineAnchor() {
    return static_cast<QOLayoutYAxisAnchor*>(ViewAnchor(this, QOLayoutAttributeLastBaseline));
}
QOLayoutDimension* QOView::widthAnchor() {
    return static_cast<QOLayoutDimension*>(ViewAnchor(this, QOLayoutAttributeWidth));
}
QOLayoutDimension* QOView::heightAnchor() {
    return static_cast<QOLayoutDimension*>(ViewAnchor(this, QOLayoutAttributeHeight));
}

// ---------------------------------------------------------------------------------------------
// Installed constraints and guides

QOArray* QOView::constraints() const {
    QOViewLayoutState* st = QOLayoutAccess::existingState(this);
    return st && st->constraints ? QOArray::arrayWithArray(st->constraints) : QOArray::array();
}

// A constraint is installed in at most one view. Adding it again to the same view does nothing, so
// the array holds no duplicates; adding it to a second view first removes it from the first.
void QOView::addConstraint(QOLayoutConstraint* constraint) {
    if (!constraint) return;
    // Moving a constraint from view A to view B releases it from A's array before B's array takes
    // it. Without this reference A's could be the last one, and the constraint would be freed
    // between the two steps.
    QOStrong<QOLayoutConstraint> hold(constraint);
    if (constraint->_installedView() == this) return;
    if (QOView* other = constraint->_installedView()) other->removeConstraint(constraint);
    QOViewLayoutState& st = QOLayoutAccess::state(this);
    if (!st.constraints) st.constraints = QOStrong<QOMutableArray>::Adopt(QOMutableArray::newMutableArray());
    st.constraints->addObject(constraint);
    QOLayoutAccess::setInstalledView(constraint, this);
    QOLayoutAccess::noteChange(this);
}

// Entries that aren't constraints are skipped silently, which is what makes the static_cast valid.
void QOView::addConstraints(QOArray* constraints) {
    if (!constraints) return;
    for (QOObject* o : *constraints)
        if (o && o->isKindOfClass(QOLayoutConstraint::Class()))
            addConstraint(static_cast<QOLayoutConstraint*>(o));
}

// Acts only if the constraint is installed in this very view; a null one, or one held by another
// view, is ignored.
void QOView::removeConstraint(QOLayoutConstraint* constraint) {
    QOViewLayoutState* st = QOLayoutAccess::existingState(this);
    if (!constraint || !st || !st->constraints || constraint->_installedView() != this) return;
    // The array may own the last reference, yet the back-pointer is still written after the
    // removal.
    QOStrong<QOLayoutConstraint> hold(constraint);
    // Searches by identity, not equality, so a different constraint that compares equal is left in
    // place.
    QOUInteger index = st->constraints->indexOfObjectIdenticalTo(constraint);
    if (index != QOArray::kNotFound) st->constraints->removeObjectAtIndex(index);
    QOLayoutAccess::setInstalledView(constraint, nullptr);
    QOLayoutAccess::noteChange(this);
}

void QOView::removeConstraints(QOArray* constraints) {
    if (!constraints) return;
    QOStrong<QOArray> hold(constraints);
    for (QOObject* o : *constraints)
        if (o && o->isKindOfClass(QOLayoutConstraint::Class()))
            removeConstraint(static_cast<QOLayoutConstraint*>(o));
}

QOArray* QOView::layoutGuides() const {
    QOViewLayoutState* st = QOLayoutAccess::existingState(this);
    return st && st->guides ? QOArray::arrayWithArray(st->guides) : QOArray::array();
}

// Follows the same pattern as addConstraint: a guide has one owning view, is taken from its old
// owner first, and is held across the move. Leaving the old owner also removes constraints there
// that name the guide, so constraints should be added after the guide has reached its final owner.
void QOView::addLayoutGuide(QOLayoutGuide* guide) {
    if (!guide || guide->owningView() == this) return;
    QOStrong<QOLayoutGuide> hold(guide);
    if (QOView* old = guide->owningView()) old->removeLayoutGuide(guide);
    QOViewLayoutState& st = QOLayoutAccess::state(this);
    if (!st.guides) st.guides = QOStrong<QOMutableArray>::Adopt(QOMutableArray::newMutableArray());
    st.guides->addObject(guide);
    guide->setOwningView(this);
    QOLayoutAccess::noteChange(this);
}

void QOView::removeLayoutGuide(QOLayoutGuide* guide) {
    QOViewLayoutState* st = QOLayoutAccess::existingState(this);
    if (!guide || !st || !st->guides || guide->owningView() != this) return;
    QOStrong<QOLayoutGuide> hold(guide);
    // Constraints that place the guide go with it.
    ForEachInSubtree(this, [&](QOView* v) {
        QOViewLayoutState* vs = QOLayoutAccess::existingState(v);
        if (!vs || !vs->constraints) return;
        // removeConstraint edits the live array, so the loop walks a copy. The copy also keeps the
        // constraints alive until the loop ends.
        QOStrong<QOArray> list = QOStrong<QOArray>::Adopt(static_cast<QOArray*>(vs->constraints->copy()));
        for (QOObject* o : *list) {
            auto* c = static_cast<QOLayoutConstraint*>(o);
            if (c->firstItem() == guide || c->secondItem() == guide) v->removeConstraint(c);
        }
    });
    QOUInteger index = st->guides->indexOfObjectIdenticalTo(guide);
    if (index != QOArray::kNotFound) st->guides->removeObjectAtIndex(index);
    guide->setOwningView(nullptr);
    QOLayoutAccess::noteChange(this);
}

// ---------------------------------------------------------------------------------------------
// Translation, intrinsic sizes and priorities

bool QOView::translatesAutoresizingMaskIntoConstraints() const {
    QOViewLayoutState* st = QOLayoutAccess::existingState(this);
    return st ? st->translates : true;
}

// Compares with the effective value, so setting true on a view that has no state neither creates
// one nor marks the engine.
void QOView::setTranslatesAutoresizingMaskIntoConstraints(bool flag) {
    if (translatesAutoresizingMaskIntoConstraints() == flag) return;
    QOLayoutAccess::state(this).translates = flag;
    QOLayoutAccess::noteChange(this);
}

// A plain view has no natural size in either axis.
QOSize QOView::intrinsicContentSize() const {
    return {QOViewNoIntrinsicMetric, QOViewNoIntrinsicMetric};
}

// Marks the engine first, whether or not this view has state. The needsLayout flag is set only on
// a state that already exists.
void QOView::invalidateIntrinsicContentSize() {
    QOLayoutAccess::noteChange(this);
    if (QOViewLayoutState* st = QOLayoutAccess::existingState(this)) st->needsLayout = true;
}

QOLayoutPriority
QOView::contentHuggingPriorityForOrientation(QOLayoutConstraintOrientation orientation) const {
    QOViewLayoutState* st = QOLayoutAccess::existingState(this);
    // The comparison serves as an index: vertical gives slot 1 and horizontal slot 0. The setter
    // and the compression pair below use the same mapping, so all four must change together.
    return st ? st->hugging[orientation == QOLayoutConstraintOrientationVertical]
              : QOLayoutPriorityDefaultLow;
}

void QOView::setContentHuggingPriority_forOrientation(QOLayoutPriority priority,
                                                      QOLayoutConstraintOrientation orientation) {
    QOLayoutAccess::state(this).hugging[orientation == QOLayoutConstraintOrientationVertical] = priority;
    QOLayoutAccess::noteChange(this);
}

QOLayoutPriority
QOView::contentCompressionResistancePriorityForOrientation(QOLayoutConstraintOrientation orientation) const {
    QOViewLayoutState* st = QOLayoutAccess::existingState(this);
    // The default is high here and low for hugging, so by default a view resists being squeezed
    // below its content size more strongly than it resists being stretched beyond it.
    return st ? st->compression[orientation == QOLayoutConstraintOrientationVertical]
              : QOLayoutPriorityDefaultHigh;
}

void QOView::setContentCompressionResistancePriority_forOrientation(
    QOLayoutPriority priority, QOLayoutConstraintOrientation orientation) {
    QOLayoutAccess::state(this).compression[orientation == QOLayoutConstraintOrientationVertical] = priority;
    QOLayoutAccess::noteChange(this);
}

// ---------------------------------------------------------------------------------------------
// The pass

bool QOView::needsLayout() const {
    QOViewLayoutState* st = QOLayoutAccess::existingState(this);
    return st && st->needsLayout;
}

// Clearing a flag that was never set returns early, to avoid creating a state just to store false.
// Setting it asks the engine for a pass with markNeedsPass, not markDirty, because the constraints
// themselves haven't changed.
void QOView::setNeedsLayout(bool flag) {
    if (!flag && !fLayoutState) return;
    QOLayoutAccess::state(this).needsLayout = flag;
    if (flag)
        if (QOLayoutEngine* engine = QOLayoutAccess::engineForView(this, false)) engine->markNeedsPass();
}

bool QOView::needsUpdateConstraints() const {
    QOViewLayoutState* st = QOLayoutAccess::existingState(this);
    return st && st->needsUpdateConstraints;
}

// Unlike setNeedsLayout, this goes through noteChange and marks the engine dirty, since the coming
// update may alter constraints.
void QOView::setNeedsUpdateConstraints(bool flag) {
    if (!flag && !fLayoutState) return;
    QOLayoutAccess::state(this).needsUpdateConstraints = flag;
    if (flag) QOLayoutAccess::noteChange(this);
}

void QOView::updateConstraints() {
    if (fLayoutState) fLayoutState->needsUpdateConstraints = false;
}

// Works from the leaves up: subviews update before their parent, so a parent's updateConstraints
// sees what its children have settled.
void QOView::updateConstraintsForSubtreeIfNeeded() {
    std::vector<QOView*> subviews = _subviewsSnapshot();
    for (QOView* sub : subviews)
        sub->updateConstraintsForSubtreeIfNeeded();
    if (fLayoutState && fLayoutState->needsUpdateConstraints) {
        // Cleared before the call, so an override that doesn't call the base version isn't run
        // again on every walk. An override that asks for another update after calling the base
        // leaves the flag set for the next walk.
        fLayoutState->needsUpdateConstraints = false;
        updateConstraints();
    }
}

// Only applies frames from an existing engine to the direct subviews; it neither creates an engine
// nor starts a pass.
void QOView::layout() {
    if (QOLayoutEngine* engine = QOLayoutAccess::engineForView(this, false))
        engine->applyFramesToSubviews(this);
}

// Creates the engine if needed, hence no null check. That engine is rooted at the content view or
// the topmost ancestor, not at this view, and layoutPass is called without asking first whether
// anything is marked.
void QOView::layoutSubtreeIfNeeded() {
    QOLayoutEngine* engine = QOLayoutAccess::engineForView(this, true);
    engine->layoutPass();
}

// Measures with a temporary engine rooted at this view, separate from the one that lays out the
// tree. sync() has to come before rootSize() is read.
QOSize QOView::fittingSize() {
    QOLayoutEngine fitting(this, true);
    fitting.sync();
    return fitting.rootSize();
}

QOEdgeInsets QOView::alignmentRectInsets() const {
    return {};
}
// This conversion and the next are inverses, both the identity here. An override of one needs a
// matching override of the other, or a frame would shift on its way there and back.
QORect QOView::alignmentRectForFrame(QORect frame) const {
    return frame;
}
QORect QOView::frameForAlignmentRect(QORect alignmentRect) const {
    return alignmentRect;
}
double QOView::firstBaselineOffsetFromTop() const {
    return 0;
}
double QOView::lastBaselineOffsetFromBottom() const {
    return 0;
}
double QOView::baselineOffsetFromBottom() const {
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Tree changes and tear-down

void QOView::_layoutTearDown() {
    // The state is moved out first, so anything that looks this view up during tear-down finds
    // none. The loops then clear the back-pointers before the arrays release their objects,
    // because a constraint or guide held elsewhere can outlive this view.
    std::unique_ptr<QOViewLayoutState> st = std::move(fLayoutState);
    if (!st) return;
    // The constraints and guides this view held no longer name it (their back-pointers).
    if (st->constraints)
        for (QOObject* o : *st->constraints)
            QOLayoutAccess::setInstalledView(static_cast<QOLayoutConstraint*>(o), nullptr);
    if (st->guides)
        for (QOObject* o : *st->guides)
            static_cast<QOLayoutGuide*>(o)->setOwningView(nullptr);
    st->constraints.reset();
    st->guides.reset();
    for (QOStrong<QOLayoutAnchor>& a : st->anchors)
        a.reset();
    st->localEngine.reset();
}

// Does nothing when the view has left a window. On arrival it marks only this view, creating its
// state if needed.
void QOView::_layoutViewDidMoveToWindow(QOWindow* oldWindow) {
    (void)oldWindow;
    if (!fWindow) return;
    // A view arriving in a window updates its constraints in the window's next pass.
    QOLayoutAccess::state(this).needsUpdateConstraints = true;
    QOLayoutAccess::noteChange(this);
}

// Suppose a superview holds a constraint from a label to a button. Removing the button drops it,
// while a constraint inside the button between two of its own subviews, or one fixing just its
// width, survives and travels along. The upward walk starts at this view and goes on to the root,
// since any ancestor may hold such a constraint.
void QOView::_layoutSubviewWillBeRemoved(QOView* subview) {
    if (!subview) return;
    // Constraints that tie the leaving subtree to views that stay are removed: those held here
    // and above that name the subtree, and those held in the subtree that name views outside it.
    for (QOView* v = this; v; v = v->fSuperview) {
        QOViewLayoutState* st = v->fLayoutState.get();
        if (!st || !st->constraints || st->constraints->count() == 0) continue;
        // A copy again, because removeConstraint shrinks the array being examined.
        QOStrong<QOArray> list = QOStrong<QOArray>::Adopt(static_cast<QOArray*>(st->constraints->copy()));
        for (QOObject* o : *list) {
            auto* c = static_cast<QOLayoutConstraint*>(o);
            if (RefersToSubtree(c, subview)) v->removeConstraint(c);
        }
    }
    ForEachInSubtree(subview, [&](QOView* v) {
        QOViewLayoutState* st = v->fLayoutState.get();
        if (!st || !st->constraints || st->constraints->count() == 0) return;
        QOStrong<QOArray> list = QOStrong<QOArray>::Adopt(static_cast<QOArray*>(st->constraints->copy()));
        for (QOObject* o : *list) {
            auto* c = static_cast<QOLayoutConstraint*>(o);
            if (RefersOutsideSubtree(c, subview)) v->removeConstraint(c);
        }
    });
    // Marks the engine of the tree that stays, even if no constraint was removed, since its set of
    // views is changing.
    QOLayoutAccess::noteChange(this);
}

// ---------------------------------------------------------------------------------------------
// Windows

void QOWindow::layoutIfNeeded() {
    if (!fContentView) return;
    // The display pass calls this every time: a tree with nothing marked returns at once.
    if (QOLayoutEngine* engine = QOLayoutAccess::engineForView(fContentView, true))
        engine->layoutPassIfNeeded();
}

// Runs only the constraint updates; no frames are set here.
void QOWindow::updateConstraintsIfNeeded() {
    if (fContentView) fContentView->updateConstraintsForSubtreeIfNeeded();
}

void QOWindow::_layoutTearDown() {
    fLayoutEngine.reset();
}
