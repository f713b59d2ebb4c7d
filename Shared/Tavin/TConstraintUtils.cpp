#include "Shared/Tavin/TConstraintUtils.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOLayoutTypes.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

#include <vector>

namespace {

QOLayoutConstraint* EdgeConstraint(QOView* view, QOView* superview, ViewEdgeOptions edge) {
    switch (edge) {
    case kViewEdgeTop:
        return view->topAnchor()->constraintEqualToAnchor(superview->topAnchor());
    case kViewEdgeLeading:
        return view->leadingAnchor()->constraintEqualToAnchor(superview->leadingAnchor());
    case kViewEdgeBottom:
        return view->bottomAnchor()->constraintEqualToAnchor(superview->bottomAnchor());
    case kViewEdgeTrailing:
        return view->trailingAnchor()->constraintEqualToAnchor(superview->trailingAnchor());
    default:
        return nullptr;
    }
}

// The view's vertical anchor and the same anchor of the guide (or of the superview).
QOLayoutYAxisAnchor* GuideAnchor(QOView* view, LayoutGuideAnchorOptions anchor) {
    switch (anchor) {
    case kLayoutGuideAnchorTop:
        return view->topAnchor();
    case kLayoutGuideAnchorBottom:
        return view->bottomAnchor();
    default:
        return view->centerYAnchor();
    }
}

QOLayoutYAxisAnchor* GuideAnchor(QOLayoutGuide* guide, LayoutGuideAnchorOptions anchor) {
    switch (anchor) {
    case kLayoutGuideAnchorTop:
        return guide->topAnchor();
    case kLayoutGuideAnchorBottom:
        return guide->bottomAnchor();
    default:
        return guide->centerYAnchor();
    }
}

} // namespace

QOArray* ConstraintsToResizeViewWithSuperview(QOView* view, const TString& /*name*/, ViewEdgeOptions edges) {
    QOMutableArray* constraints = QOMutableArray::mutableArray();
    QOView* superview = view ? view->superview() : nullptr;
    if (!superview) return constraints;

    static constexpr ViewEdgeOptions kAllEdgesOrder[] = {kViewEdgeTop, kViewEdgeBottom, kViewEdgeLeading,
                                                         kViewEdgeTrailing};
    static constexpr ViewEdgeOptions kEdgeOrder[] = {kViewEdgeTop, kViewEdgeLeading, kViewEdgeBottom,
                                                     kViewEdgeTrailing};
    const ViewEdgeOptions* order = edges == kViewEdgeAll ? kAllEdgesOrder : kEdgeOrder;
    for (size_t i = 0; i < 4; ++i) {
        if (!(edges & order[i])) continue;
        if (QOLayoutConstraint* constraint = EdgeConstraint(view, superview, order[i]))
            constraints->addObject(constraint);
    }
    return constraints;
}

void ResizeWithSuperview(QOView* view, const TString& name, ViewEdgeOptions edges) {
    QOLayoutConstraint::activateConstraints(ConstraintsToResizeViewWithSuperview(view, name, edges));
}

void UpdateConstraintConstant(QOLayoutConstraint* constraint, double constant) {
    if (constraint) constraint->setConstant(constant);
}

void UpdateLayoutGuideRelatedConstraintsIfNeeded(QOView* view, QOLayoutGuide* guide,
                                                 QOMutableArray* constraints, const TString& identifier,
                                                 LayoutGuideAnchorOptions anchors) {
    if (view && !view->window()) return;

    bool inPlace = false;
    if (constraints && constraints->count() != 0) {
        std::vector<QOUInteger> stale;
        for (QOUInteger i = 0; i < constraints->count(); ++i) {
            auto* constraint = qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(i));
            if (!constraint || TString(constraint->identifier()) != identifier) continue;
            if (constraint->isActive())
                inPlace = true;
            else
                stale.push_back(i);
        }
        for (auto index = stale.rbegin(); index != stale.rend(); ++index)
            constraints->removeObjectAtIndex(*index);
    }
    if (!view || inPlace || !constraints) return;
    if (anchors == 0 || !view->window()) return;

    QOView* superview = view->superview();
    static constexpr LayoutGuideAnchorOptions kAnchorOrder[] = {
        kLayoutGuideAnchorTop, kLayoutGuideAnchorBottom, kLayoutGuideAnchorCenterY};
    for (LayoutGuideAnchorOptions anchor : kAnchorOrder) {
        if (!(anchors & anchor)) continue;
        QOLayoutConstraint* constraint = nullptr;
        if (guide) {
            constraint = GuideAnchor(view, anchor)->constraintEqualToAnchor(GuideAnchor(guide, anchor));
        } else if (superview) {
            constraint = GuideAnchor(view, anchor)->constraintEqualToAnchor(GuideAnchor(superview, anchor));
            constraint->setPriority(QOLayoutPriorityDefaultLow);
        }
        if (!constraint) continue;
        constraint->setIdentifier(identifier.StringRef());
        constraints->addObject(constraint);
    }
}
