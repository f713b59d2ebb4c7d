// Free functions around layout constraints: pinning a view to its superview, changing a
// constant, and keeping a view's constraints to a layout guide in step with the view's window.
// Main thread only.
#pragma once

#include "Shared/TString.h"

#include <cstdint>

class QOArray;
class QOLayoutConstraint;
class QOLayoutGuide;
class QOMutableArray;
class QOView;

// The edges of a view to pin.
using ViewEdgeOptions = uint32_t;
enum : ViewEdgeOptions {
    kViewEdgeTop = 1,
    kViewEdgeLeading = 2,
    kViewEdgeBottom = 4,
    kViewEdgeTrailing = 8,
    kViewEdgeAll = 15,
};

// The anchors UpdateLayoutGuideRelatedConstraintsIfNeeded ties; other bits add nothing.
using LayoutGuideAnchorOptions = uint32_t;
enum : LayoutGuideAnchorOptions {
    kLayoutGuideAnchorTop = 4,
    kLayoutGuideAnchorBottom = 8,
    kLayoutGuideAnchorCenterY = 16,
};

// Constraints (inactive, autoreleased array) that make each chosen edge of the view equal to the
// same edge of its superview, required, without constant: all four in the order top, bottom,
// leading, trailing; any other mask in the order top, leading, bottom, trailing. The name only
// describes the call; it is not given to the constraints. Empty without a view or a superview.
QOArray* ConstraintsToResizeViewWithSuperview(QOView* view, const TString& name, ViewEdgeOptions edges);

// The constraints of ConstraintsToResizeViewWithSuperview, activated together.
void ResizeWithSuperview(QOView* view, const TString& name, ViewEdgeOptions edges);

// Sets the constraint's constant (nothing for a null constraint).
void UpdateConstraintConstant(QOLayoutConstraint* constraint, double constant);

// Keeps one kind of constraint (the identifier) between a view and a layout guide in place.
// Callers call it whenever the layout may have changed, and activate what it appends to their
// `constraints`:
// - nothing happens for a view outside any window;
// - inactive constraints of the identifier are dropped from `constraints`; an active one means
//   the constraints are in place and nothing more is done;
// - otherwise, for each anchor asked (top, bottom, vertical centre, in that order), a new
//   constraint of the identifier is appended (not activated): the view's anchor equal to the
//   guide's, required, or, without a guide, to the superview's, at priority 250.
void UpdateLayoutGuideRelatedConstraintsIfNeeded(QOView* view, QOLayoutGuide* guide,
                                                 QOMutableArray* constraints, const TString& identifier,
                                                 LayoutGuideAnchorOptions anchors);
