// Layout constraints, anchors and layout guides (see QOLayoutConstraint.h).
#include "Platform/Toolkit/QOLayoutConstraint.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutEngine.h"
#include "Platform/Toolkit/QOView.h"

#include <cstdio>
#include <string>

// Builds layout constraints, from explicit items or through anchors, and moves them in and out of
// the view tree. An anchor comparison goes through one shared factory into an autoreleased,
// inactive constraint, and activating that constraint hands it to a view that covers both items.
// From then on the constraint's installed view marks it active, and changes to its constant or
// priority are passed on to the engine and to that view. Layout guides create their anchors on
// demand and receive their frames from the engine.
QO_DEFINE_CLASS(QOLayoutConstraint, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOLayoutAnchor, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOLayoutXAxisAnchor, QOLayoutAnchor)
QO_END_CLASS

QO_DEFINE_CLASS(QOLayoutYAxisAnchor, QOLayoutAnchor)
QO_END_CLASS

QO_DEFINE_CLASS(QOLayoutDimension, QOLayoutAnchor)
QO_END_CLASS

QO_DEFINE_CLASS(QOLayoutGuide, QOObject)
QO_READONLY_PROPERTY("frame", frame)
QO_END_CLASS

namespace {

// The table is indexed by the enum's raw value, so its order must follow QOLayoutAttribute: 7
// gives "width". A value outside 0 to 12 gives "?" instead of reading past the table.
const char* AttributeName(QOLayoutAttribute a) {
    static const char* const names[] = {"notAnAttribute", "left",         "right",        "top",    "bottom",
                                        "leading",        "trailing",     "width",        "height", "centerX",
                                        "centerY",        "lastBaseline", "firstBaseline"};
    return a >= 0 && a <= 12 ? names[a] : "?";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Constraints

QOLayoutConstraint*
QOLayoutConstraint::constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
    QOObject* view1, QOLayoutAttribute attr1, QOLayoutConstraintRelation relation, QOObject* view2,
    QOLayoutAttribute attr2, double multiplier, double constant) {
    auto* c =
        (new QOLayoutConstraint)->initWithItems(view1, attr1, relation, view2, attr2, multiplier, constant);
    return static_cast<QOLayoutConstraint*>(c->autorelease());
}

QOLayoutConstraint* QOLayoutConstraint::initWithItems(QOObject* view1, QOLayoutAttribute attr1,
                                                      QOLayoutConstraintRelation relation, QOObject* view2,
                                                      QOLayoutAttribute attr2, double multiplier,
                                                      double constant) {
    // Each item is stored twice. The raw pointer stays set after the item dies, so it still tells
    // that there was an item, while the weak reference tells whether it is alive. setActive
    // depends on that difference.
    fFirst = view1;
    fFirstWeak.set(view1);
    fFirstAttribute = attr1;
    fRelation = relation;
    // A constraint on a constant has no second item whatever the attribute given.
    if (attr2 == QOLayoutAttributeNotAnAttribute) view2 = nullptr;
    fSecond = view2;
    fSecondWeak.set(view2);
    // The clearing works both ways: a null second item also drops its attribute, so a width
    // attribute given with no item is stored as not an attribute. The second item and its
    // attribute are thus either both set or both empty.
    fSecondAttribute = view2 ? attr2 : QOLayoutAttributeNotAnAttribute;
    fMultiplier = multiplier;
    fConstant = constant;
    return this;
}

// An engine that solves the constraint holds it, so none is left here.
QOLayoutConstraint::QOLayoutConstraint() = default;
QOLayoutConstraint::~QOLayoutConstraint() = default;

// The strong reference from lock ends with this statement, so the result is borrowed. A caller
// that keeps the item must retain it.
QOObject* QOLayoutConstraint::firstItem() const {
    return fFirstWeak.lock().get();
}
QOObject* QOLayoutConstraint::secondItem() const {
    return fSecondWeak.lock().get();
}

void QOLayoutConstraint::setConstant(double constant) {
    // An unchanged constant returns early and costs neither an engine update nor a layout pass.
    if (constant == fConstant) return;
    // The value is stored before the engine is told, because constantChanged gets only the
    // constraint and no new number.
    fConstant = constant;
    if (fEngine) fEngine->constantChanged(this);
    if (fInstalledView) QOLayoutAccess::noteChange(fInstalledView);
}

void QOLayoutConstraint::setPriority(QOLayoutPriority priority) {
    // The negated test also catches NaN, which fails every comparison and so becomes 1. Zero and
    // negative values become 1 too, and values above required are cut to required.
    if (!(priority >= 1)) priority = 1;
    if (priority > QOLayoutPriorityRequired) priority = QOLayoutPriorityRequired;
    if (priority == fPriority) return;
    // An active constraint can go from 250 to 750, but not from 750 to required or back; such a
    // request returns without any change. Deactivate the constraint first to cross that border.
    // The clamping above comes first, so the test sees the final value.
    if (isActive() && (priority >= QOLayoutPriorityRequired || fPriority >= QOLayoutPriorityRequired)) return;
    fPriority = priority;
    if (fEngine) fEngine->dropConstraint(this); // the next pass adds it at the new priority
    if (fInstalledView) QOLayoutAccess::noteChange(fInstalledView);
}

void QOLayoutConstraint::setIdentifier(const QOString* identifier) {
    // Adopt takes over the reference that copy returns, without a further retain. Null clears the
    // identifier.
    fIdentifier =
        QOStrong<QOString>::Adopt(identifier ? static_cast<QOString*>(identifier->copy()) : nullptr);
}

// The active state is read from the installed view, which is not written here but changes through
// the view's addConstraint and removeConstraint. Asking for the present state does nothing, and an
// activation that cannot succeed returns silently, so callers that need to know must check
// isActive afterwards.
void QOLayoutConstraint::setActive(bool active) {
    if (active == isActive()) return;
    if (!active) {
        // The view's list may hold the last reference to this constraint, so no member is touched
        // after this call.
        fInstalledView->removeConstraint(this);
        return;
    }
    // Strong references keep both items alive while the ancestor is searched and the constraint is
    // added.
    QOStrong<QOObject> first = fFirstWeak.lock();
    QOStrong<QOObject> second = fSecondWeak.lock();
    // A set raw pointer with an empty weak reference means that the second item has died. Without
    // the fSecond test, a constraint on a constant, which never had a second item, would be
    // refused as well.
    if (!first || (fSecond && !second)) return; // an item is gone
    QOView* v1 = QOLayoutViewOfItem(first.get());
    QOView* v2 = fSecond ? QOLayoutViewOfItem(second.get()) : nullptr;
    if (!v1 || (fSecond && !v2)) return;
    // Items in different trees share no ancestor: the constraint stays inactive.
    QOView* ancestor = v2 ? v1->ancestorSharedWithView(v2) : v1;
    // With no second item the ancestor is the first item's own view, so a fixed width is installed
    // on the very view it sizes.
    if (ancestor) ancestor->addConstraint(this);
}

// Activates one by one in array order. Elements of other classes are skipped, and one constraint
// that cannot be activated does not stop the rest.
void QOLayoutConstraint::activateConstraints(QOArray* constraints) {
    if (!constraints) return;
    for (QOObject* o : *constraints)
        if (o && o->isKindOfClass(QOLayoutConstraint::Class()))
            static_cast<QOLayoutConstraint*>(o)->setActive(true);
}

void QOLayoutConstraint::deactivateConstraints(QOArray* constraints) {
    if (!constraints) return;
    // Removing constraints can release objects that own the array, so it is held until the loop
    // ends.
    QOStrong<QOArray> hold(constraints);
    for (QOObject* o : *constraints)
        if (o && o->isKindOfClass(QOLayoutConstraint::Class()))
            static_cast<QOLayoutConstraint*>(o)->setActive(false);
}

// A constraint with identifier w that fixes a width at 100 reads like <QOLayoutConstraint 'w'
// ADDRESS.width == + 100 @1000 inactive>. The raw item pointers are only printed, never followed,
// so this also works after the items are gone.
QOString* QOLayoutConstraint::description() const {
    char buffer[256];
    const char* rel = fRelation == QOLayoutRelationEqual             ? "=="
                      : fRelation == QOLayoutRelationLessThanOrEqual ? "<="
                                                                     : ">=";
    std::string text = "<QOLayoutConstraint ";
    // The identifier is appended to the string directly, so its length is not bound by the fixed
    // buffer.
    if (fIdentifier) text += std::string("'") + fIdentifier->UTF8String() + "' ";
    std::snprintf(buffer, sizeof buffer, "%p.%s %s", static_cast<const void*>(fFirst),
                  AttributeName(fFirstAttribute), rel);
    text += buffer;
    if (fSecond) {
        std::snprintf(buffer, sizeof buffer, " %g*%p.%s", fMultiplier, static_cast<const void*>(fSecond),
                      AttributeName(fSecondAttribute));
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, " + %g @%g%s>", fConstant, double(fPriority),
                  isActive() ? "" : " inactive");
    text += buffer;
    return QOString::stringWithUTF8String(text.c_str());
}

// ---------------------------------------------------------------------------------------------
// Anchors

QOLayoutAnchor* QOLayoutAnchor::initWithItem_attribute(QOObject* item, QOLayoutAttribute attribute) {
    // The reference is weak because a layout guide owns its anchors; a strong one would form a
    // cycle and keep the guide alive forever.
    fItem.set(item);
    fAttribute = attribute;
    return this;
}

QOObject* QOLayoutAnchor::item() const {
    return fItem.lock().get();
}

// All the comparison methods below end here. A null anchor produces a constraint on a constant,
// since the second item and attribute are then empty.
QOLayoutConstraint* QOLayoutAnchor::make(QOLayoutConstraintRelation relation, QOLayoutAnchor* anchor,
                                         double multiplier, double constant) {
    // Held so that the item cannot die before the new constraint has its own weak reference to it.
    // If it is already gone, the constraint gets a null first item and setActive will refuse it.
    QOStrong<QOObject> mine = fItem.lock();
    QOObject* other = anchor ? anchor->item() : nullptr;
    QOLayoutAttribute otherAttribute = anchor ? anchor->attribute() : QOLayoutAttributeNotAnAttribute;
    return QOLayoutConstraint::constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
        mine.get(), fAttribute, relation, other, otherAttribute, multiplier, constant);
}

// The parameter is the base anchor type and the axis is not checked here, so the caller must pass
// an anchor of the same axis.
QOLayoutConstraint* QOLayoutAnchor::constraintEqualToAnchor(QOLayoutAnchor* anchor) {
    return make(QOLayoutRelationEqual, anchor, 1, 0);
}
QOLayoutConstraint* QOLayoutAnchor::constraintGreaterThanOrEqualToAnchor(QOLayoutAnchor* anchor) {
    return make(QOLayoutRelationGreaterThanOrEqual, anchor, 1, 0);
}
QOLayoutConstraint* QOLayoutAnchor::constraintLessThanOrEqualToAnchor(QOLayoutAnchor* anchor) {
    return make(QOLayoutRelationLessThanOrEqual, anchor, 1, 0);
}
// The constant is added to the other anchor's value: with 8, an anchor at 100 puts this one at
// 108. An inset from a right or bottom edge therefore needs a negative constant.
QOLayoutConstraint* QOLayoutAnchor::constraintEqualToAnchor_constant(QOLayoutAnchor* anchor,
                                                                     double constant) {
    return make(QOLayoutRelationEqual, anchor, 1, constant);
}
QOLayoutConstraint* QOLayoutAnchor::constraintGreaterThanOrEqualToAnchor_constant(QOLayoutAnchor* anchor,
                                                                                  double constant) {
    return make(QOLayoutRelationGreaterThanOrEqual, anchor, 1, constant);
}
QOLayoutConstraint* QOLayoutAnchor::constraintLessThanOrEqualToAnchor_constant(QOLayoutAnchor* anchor,
                                                                               double constant) {
    return make(QOLayoutRelationLessThanOrEqual, anchor, 1, constant);
}

// With no other anchor the multiplier has nothing to scale, so 1 is only a neutral filler.
QOLayoutConstraint* QOLayoutDimension::constraintEqualToConstant(double constant) {
    return make(QOLayoutRelationEqual, nullptr, 1, constant);
}
QOLayoutConstraint* QOLayoutDimension::constraintGreaterThanOrEqualToConstant(double constant) {
    return make(QOLayoutRelationGreaterThanOrEqual, nullptr, 1, constant);
}
QOLayoutConstraint* QOLayoutDimension::constraintLessThanOrEqualToConstant(double constant) {
    return make(QOLayoutRelationLessThanOrEqual, nullptr, 1, constant);
}
QOLayoutConstraint* QOLayoutDimension::constraintEqualToAnchor_multiplier(QOLayoutDimension* anchor,
                                                                          double multiplier) {
    return make(QOLayoutRelationEqual, anchor, multiplier, 0);
}
QOLayoutConstraint*
QOLayoutDimension::constraintGreaterThanOrEqualToAnchor_multiplier(QOLayoutDimension* anchor,
                                                                   double multiplier) {
    return make(QOLayoutRelationGreaterThanOrEqual, anchor, multiplier, 0);
}
QOLayoutConstraint* QOLayoutDimension::constraintLessThanOrEqualToAnchor_multiplier(QOLayoutDimension* anchor,
                                                                                    double multiplier) {
    return make(QOLayoutRelationLessThanOrEqual, anchor, multiplier, 0);
}
// The multiplier applies before the constant: 0.5 and 10 against a width of 200 give 110.
QOLayoutConstraint* QOLayoutDimension::constraintEqualToAnchor_multiplier_constant(QOLayoutDimension* anchor,
                                                                                   double multiplier,
                                                                                   double constant) {
    return make(QOLayoutRelationEqual, anchor, multiplier, constant);
}
QOLayoutConstraint* QOLayoutDimension::constraintGreaterThanOrEqualToAnchor_multiplier_constant(
    QOLayoutDimension* anchor, double multiplier, double constant) {
    return make(QOLayoutRelationGreaterThanOrEqual, anchor, multiplier, constant);
}
QOLayoutConstraint*
QOLayoutDimension::constraintLessThanOrEqualToAnchor_multiplier_constant(QOLayoutDimension* anchor,
                                                                         double multiplier, double constant) {
    return make(QOLayoutRelationLessThanOrEqual, anchor, multiplier, constant);
}

// ---------------------------------------------------------------------------------------------
// Layout guides

QOLayoutGuide::QOLayoutGuide() = default;
QOLayoutGuide::~QOLayoutGuide() = default;

void QOLayoutGuide::setOwningView(QOView* view) {
    fOwningView = view;
}

void QOLayoutGuide::setIdentifier(const QOString* identifier) {
    fIdentifier =
        QOStrong<QOString>::Adopt(identifier ? static_cast<QOString*>(identifier->copy()) : nullptr);
}

// The comparison is exact, so a pass that solves to the same frame notifies no observer, while
// even a tiny difference does.
void QOLayoutGuide::_setSolvedFrame(QORect frame) {
    if (frame.origin.x == fFrame.origin.x && frame.origin.y == fFrame.origin.y &&
        frame.size.width == fFrame.size.width && frame.size.height == fFrame.size.height)
        return;
    // The assignment is passed in as a callback so that it happens inside the announced change.
    QOChangeValueForKey(this, QOSTR("frame"), [&] { fFrame = frame; });
}

QOLayoutAnchor* QOLayoutGuide::anchor(QOLayoutAttribute attribute) {
    // Slots: the attributes left … centerY (1…10).
    QOStrong<QOLayoutAnchor>& slot = fAnchors[attribute - 1];
    // The slot is a reference into the array, so the anchor made here is kept and later calls
    // return the same object. The index is the attribute minus 1: left (1) uses slot 0 and centerY
    // (10) slot 9. The baselines and the non-attribute have no slot and must not be passed.
    if (!slot) {
        // The class chosen here must match the static casts in the accessors below; anything that
        // is neither a dimension nor vertical becomes an x-axis anchor.
        QOLayoutAnchor* a;
        if (attribute == QOLayoutAttributeWidth || attribute == QOLayoutAttributeHeight)
            a = new QOLayoutDimension;
        else if (attribute == QOLayoutAttributeTop || attribute == QOLayoutAttributeBottom ||
                 attribute == QOLayoutAttributeCenterY)
            a = new QOLayoutYAxisAnchor;
        else
            a = new QOLayoutXAxisAnchor;
        // Adopt takes over the reference from new, which leaves the guide as the owner.
        slot = QOStrong<QOLayoutAnchor>::Adopt(a->initWithItem_attribute(this, attribute));
    }
    return slot.get();
}

// The guide owns the returned anchor, as it does for each accessor below, so a caller that
// outlives the guide must retain it.
QOLayoutXAxisAnchor* QOLayoutGuide::leadingAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(anchor(QOLayoutAttributeLeading));
}
QOLayoutXAxisAnchor* QOLayoutGuide::trailingAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(anchor(QOLayoutAttributeTrailing));
}
QOLayoutXAxisAnchor* QOLayoutGuide::leftAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(anchor(QOLayoutAttributeLeft));
}
QOLayoutXAxisAnchor* QOLayoutGuide::rightAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(anchor(QOLayoutAttributeRight));
}
QOLayoutXAxisAnchor* QOLayoutGuide::centerXAnchor() {
    return static_cast<QOLayoutXAxisAnchor*>(anchor(QOLayoutAttributeCenterX));
}
QOLayoutYAxisAnchor* QOLayoutGuide::topAnchor() {
    return static_cast<QOLayoutYAxisAnchor*>(anchor(QOLayoutAttributeTop));
}
QOLayoutYAxisAnchor* QOLayoutGuide::bottomAnchor() {
    return static_cast<QOLayoutYAxisAnchor*>(anchor(QOLayoutAttributeBottom));
}
QOLayoutYAxisAnchor* QOLayoutGuide::centerYAnchor() {
    return static_cast<QOLayoutYAxisAnchor*>(anchor(QOLayoutAttributeCenterY));
}
QOLayoutDimension* QOLayoutGuide::widthAnchor() {
    return static_cast<QOLayoutDimension*>(anchor(QOLayoutAttributeWidth));
}
QOLayoutDimension* QOLayoutGuide::heightAnchor() {
    return static_cast<QOLayoutDimension*>(anchor(QOLayoutAttributeHeight));
}
