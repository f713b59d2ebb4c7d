/*
 * Arranges a list of entries in a row or column, kept sorted by gravity. The mutators edit that
 * list or a setting and then call changed(), which asks for a new layout. A layout pass runs in a
 * fixed order: updateDetached settles which views are in the tree, the rest go into a Run,
 * distribute turns their natural lengths into final lengths and starts, and placeAcross and
 * placedFrame turn those into frames. Up to that last step positions are measured in the reading
 * direction, so right-to-left and flipped coordinates matter only there and across the axis.
 * fChangingTree is set while the stack itself moves views, so that willRemoveSubview can tell its
 * own removals from those of others.
 */
#include "Platform/Toolkit/QOStackView.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>
#include <cmath>
#include <numeric>

QO_DEFINE_PROTOCOL(QOStackViewDelegate, {})

QO_DEFINE_CLASS(QOStackView, QOView)
QO_END_CLASS

QOStackView::QOStackView() = default;

namespace {

// Sent only when the delegate answers them: the first before the views leave the tree, the second
// once they are back.
const QOSel kWillDetach("stackView:willDetachViews:");
const QOSel kDidReattach("stackView:didReattachViews:");

QOArray* ArrayOfViews(const std::vector<QOView*>& views) {
    QOMutableArray* array = QOMutableArray::arrayWithCapacity(views.size());
    for (QOView* v : views)
        array->addObject(v);
    return array;
}

} // namespace

QOStackView::~QOStackView() = default;

QOStackView* QOStackView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}

QOStackView* QOStackView::stackViewWithViews(QOArray* views) {
    QOStackView* stack = (new QOStackView)->initWithFrame(QOZeroRect);
    // A null array gives an empty stack, and objects that are not views are skipped.
    if (views)
        for (QOUInteger i = 0; i < views->count(); ++i)
            if (auto* v = QOAsKind<QOView>(views->objectAtIndex(i))) stack->addArrangedSubview(v);
    stack->autorelease();
    return stack;
}

// Both calls are needed: the same change can alter the size the stack asks for and the frames
// inside it.
void QOStackView::changed() {
    invalidateIntrinsicContentSize();
    setNeedsLayout(true);
}

void QOStackView::setOrientation(QOUserInterfaceLayoutOrientation orientation) {
    // Setting the current orientation again leaves a chosen alignment alone. A real change
    // overwrites it, so set the orientation before the alignment.
    if (fOrientation == orientation) return;
    fOrientation = orientation;
    // Each orientation has its own natural alignment: centred across the row.
    fAlignment = orientation == QOUserInterfaceLayoutOrientationHorizontal ? QOLayoutAttributeCenterY
                                                                           : QOLayoutAttributeCenterX;
    changed();
}

void QOStackView::setAlignment(QOLayoutAttribute alignment) {
    fAlignment = alignment;
    changed();
}

void QOStackView::setDistribution(QOStackViewDistribution distribution) {
    fDistribution = distribution;
    changed();
}

void QOStackView::setSpacing(double spacing) {
    fSpacing = std::max(0.0, spacing);
    changed();
}

void QOStackView::setCustomSpacing_afterView(double spacing, QOView* view) {
    if (Entry* e = entryFor(view)) {
        // The value lives in the view's entry, so it is lost when the view is removed or inserted
        // again. A view outside the stack is ignored.
        e->customSpacing = spacing;
        changed();
    }
}

double QOStackView::customSpacingAfterView(QOView* view) const {
    const Entry* e = entryFor(view);
    return e ? e->customSpacing : QOStackViewSpacingUseDefault;
}

void QOStackView::setEdgeInsets(QOEdgeInsets insets) {
    fEdgeInsets = insets;
    changed();
}

// -- Entries

QOStackView::Entry* QOStackView::entryFor(const QOView* view) {
    for (auto& e : fEntries)
        if (e.view.get() == view) return &e;
    return nullptr;
}

const QOStackView::Entry* QOStackView::entryFor(const QOView* view) const {
    for (auto& e : fEntries)
        if (e.view.get() == view) return &e;
    return nullptr;
}

// insertEntry keeps fEntries in gravity order, so no sorting is needed here. The pointers go stale
// once the list changes.
std::vector<QOStackView::Entry*> QOStackView::ordered() {
    std::vector<Entry*> out;
    for (auto& e : fEntries)
        out.push_back(&e);
    return out;
}

std::vector<const QOStackView::Entry*> QOStackView::ordered() const {
    std::vector<const Entry*> out;
    for (auto& e : fEntries)
        out.push_back(&e);
    return out;
}

void QOStackView::insertEntry(QOView* view, QOStackViewGravity gravity, long indexInGravity) {
    if (!view || view == this) return;
    // A view that is already arranged moves. Its old entry goes first, so that the range below
    // does not count it; its custom spacing and visibility priority return to the defaults.
    if (entryFor(view)) removeView(view);
    // A value outside the range lands in the nearest area: 0 becomes leading, 7 becomes trailing.
    gravity = static_cast<QOStackViewGravity>(
        std::clamp<long>(gravity, QOStackViewGravityLeading, QOStackViewGravityTrailing));
    // The entries are kept in gravity order; find the gravity's range.
    auto begin =
        std::find_if(fEntries.begin(), fEntries.end(), [&](const Entry& e) { return e.gravity >= gravity; });
    // With no entry of this gravity, begin equals end and marks the place where the first one
    // belongs.
    auto end = std::find_if(begin, fEntries.end(), [&](const Entry& e) { return e.gravity > gravity; });
    long count = end - begin;
    // For gravities 1, 1, 2, 3 and a new view of gravity 2, begin is 2 and count is 1. LONG_MAX is
    // cut to 1, and the view goes in at position 3, before the trailing one.
    long at = indexInGravity < 0 ? 0 : std::min(indexInGravity, count);
    Entry entry;
    entry.view = view;
    entry.gravity = gravity;
    fEntries.insert(begin + at, std::move(entry));
    if (view->superview() != this) {
        fChangingTree = true;
        addSubview(view);
        fChangingTree = false;
    }
    changed();
}

// Detached views are included; only their place in the view tree is lost, not their entry.
QOArray* QOStackView::arrangedSubviews() const {
    std::vector<QOView*> views;
    for (auto* e : ordered())
        views.push_back(e->view.get());
    return ArrayOfViews(views);
}

void QOStackView::addArrangedSubview(QOView* view) {
    if (!view) return;
    // Removed before the last gravity is read, so that a moved view does not pick its own old area
    // when it was the last one.
    if (entryFor(view)) removeView(view);
    // Joining the area of the last entry makes the view last in the whole stack, not just in the
    // leading area.
    QOStackViewGravity gravity = fEntries.empty() ? QOStackViewGravityLeading : fEntries.back().gravity;
    insertEntry(view, gravity, LONG_MAX);
}

void QOStackView::insertArrangedSubview_atIndex(QOView* view, long index) {
    if (!view) return;
    // removeView drops the entry's reference and takes the view out of the tree, so the view is
    // held until it is inserted again.
    QOStrong<QOView> keep(view);
    if (entryFor(view)) removeView(view);
    // The index counts positions after the view's own removal, and is brought into 0 to the number
    // of entries.
    index = std::clamp<long>(index, 0, static_cast<long>(fEntries.size()));
    if (index == static_cast<long>(fEntries.size())) return addArrangedSubview(view);
    // The view takes the gravity of the entry now at the index, so that it can stand directly
    // before it.
    QOStackViewGravity gravity = fEntries[static_cast<size_t>(index)].gravity;
    // Turns the overall index into one within the area. For gravities 1, 1, 2, 2 and index 3,
    // first stops at 2 and insertEntry gets 1, which is position 3 again.
    long first = 0;
    while (first < index && fEntries[static_cast<size_t>(first)].gravity != gravity)
        ++first;
    insertEntry(view, gravity, index - first);
}

void QOStackView::removeArrangedSubview(QOView* view) {
    // The view stays a subview where it is; it is only no longer arranged.
    auto it =
        std::find_if(fEntries.begin(), fEntries.end(), [&](const Entry& e) { return e.view.get() == view; });
    if (it == fEntries.end()) return;
    // Erasing the entry drops its reference, and a detached view has no superview here to hold it.
    QOStrong<QOView> keep = it->view;
    bool wasDetached = it->detached;
    fEntries.erase(it);
    // A detached view is out of the tree. Adding it back gives the same result as for an attached
    // one: a subview that is not arranged.
    if (wasDetached) {
        fChangingTree = true;
        addSubview(keep);
        fChangingTree = false;
    }
    changed();
}

void QOStackView::addView_inGravity(QOView* view, QOStackViewGravity gravity) {
    insertEntry(view, gravity, LONG_MAX);
}

void QOStackView::insertView_atIndex_inGravity(QOView* view, long index, QOStackViewGravity gravity) {
    insertEntry(view, gravity, index);
}

void QOStackView::removeView(QOView* view) {
    QOStrong<QOView> keep(view);
    auto it =
        std::find_if(fEntries.begin(), fEntries.end(), [&](const Entry& e) { return e.view.get() == view; });
    if (it == fEntries.end()) return;
    // Erased before the view leaves the tree, so the entry is gone whether or not the view was
    // attached. A detached view needs nothing more.
    fEntries.erase(it);
    if (view->superview() == this) {
        fChangingTree = true;
        view->removeFromSuperview();
        fChangingTree = false;
    }
    changed();
}

QOArray* QOStackView::viewsInGravity(QOStackViewGravity gravity) const {
    std::vector<QOView*> views;
    for (auto& e : fEntries)
        if (e.gravity == gravity) views.push_back(e.view.get());
    return ArrayOfViews(views);
}

void QOStackView::setViews_inGravity(QOArray* views, QOStackViewGravity gravity) {
    // removeView erases from fEntries, so the views are collected first instead of being removed
    // inside the loop over the entries. The strong references keep them alive meanwhile.
    std::vector<QOStrong<QOView>> old;
    for (auto& e : fEntries)
        if (e.gravity == gravity) old.push_back(e.view);
    for (auto& v : old)
        removeView(v);
    // A null array just empties the area. A view arranged in another area moves to this one.
    if (views)
        for (QOUInteger i = 0; i < views->count(); ++i)
            if (auto* v = QOAsKind<QOView>(views->objectAtIndex(i))) addView_inGravity(v, gravity);
}

QOArray* QOStackView::views() const {
    return arrangedSubviews();
}

QOArray* QOStackView::detachedViews() const {
    std::vector<QOView*> views;
    for (auto& e : fEntries)
        if (e.detached) views.push_back(e.view.get());
    return ArrayOfViews(views);
}

void QOStackView::willRemoveSubview(QOView* subview) {
    QOView::willRemoveSubview(subview);
    // The stack's own removals need nothing here: removeView has already erased the entry, and
    // updateDetached must keep it so that the view can come back.
    if (fChangingTree) return;
    // A view taken out of the tree by someone else leaves the stack.
    auto it = std::find_if(fEntries.begin(), fEntries.end(),
                           [&](const Entry& e) { return e.view.get() == subview; });
    if (it != fEntries.end()) {
        fEntries.erase(it);
        changed();
    }
}

// -- Visibility

void QOStackView::setDetachesHiddenViews(bool v) {
    fDetachesHiddenViews = v;
    changed();
}

QOStackViewVisibilityPriority QOStackView::visibilityPriorityForView(QOView* view) const {
    const Entry* e = entryFor(view);
    // A view that is not in the stack reads as not visible.
    return e ? e->priority : QOStackViewVisibilityPriorityNotVisible;
}

void QOStackView::setVisibilityPriority_forView(QOStackViewVisibilityPriority priority, QOView* view) {
    if (Entry* e = entryFor(view)) {
        // The ends have fixed meanings in updateDetached: at 0 the view is detached however much
        // room there is, at 1000 it is never detached for lack of room.
        e->priority = std::clamp(priority, 0.0f, 1000.0f);
        changed();
    }
}

QOLayoutPriority QOStackView::huggingPriorityForOrientation(QOLayoutConstraintOrientation o) const {
    // Slot 0 is the horizontal priority, slot 1 the vertical one.
    return fHugging[o == QOLayoutConstraintOrientationVertical ? 1 : 0];
}

void QOStackView::setHuggingPriority_forOrientation(QOLayoutPriority p, QOLayoutConstraintOrientation o) {
    fHugging[o == QOLayoutConstraintOrientationVertical ? 1 : 0] = p;
    changed();
}

QOLayoutPriority
QOStackView::clippingResistancePriorityForOrientation(QOLayoutConstraintOrientation o) const {
    return fClippingResistance[o == QOLayoutConstraintOrientationVertical ? 1 : 0];
}

void QOStackView::setClippingResistancePriority_forOrientation(QOLayoutPriority p,
                                                               QOLayoutConstraintOrientation o) {
    fClippingResistance[o == QOLayoutConstraintOrientationVertical ? 1 : 0] = p;
    changed();
}

QOStackViewDelegate* QOStackView::delegate() const {
    // The local reference ends with the call, so the caller gets a pointer it does not own.
    QOStrong<QOObject> d = fDelegate.lock();
    return qo_protocol_cast<QOStackViewDelegate>(d.get());
}

void QOStackView::setDelegate(QOStackViewDelegate* delegate) {
    fDelegate.set(QOObjectOf(delegate));
}

// -- Layout

double QOStackView::naturalLength(QOView* view) const {
    bool horizontal = fOrientation == QOUserInterfaceLayoutOrientationHorizontal;
    QOSize intrinsic = view->intrinsicContentSize();
    double v = horizontal ? intrinsic.width : intrinsic.height;
    // A negative value means the view has no intrinsic size along this axis. Its current frame is
    // used then, which may be what the last layout gave it.
    if (v >= 0) return v;
    return horizontal ? view->frame().size.width : view->frame().size.height;
}

double QOStackView::naturalCross(QOView* view) const {
    bool horizontal = fOrientation == QOUserInterfaceLayoutOrientationHorizontal;
    QOSize intrinsic = view->intrinsicContentSize();
    double v = horizontal ? intrinsic.height : intrinsic.width;
    if (v >= 0) return v;
    return horizontal ? view->frame().size.height : view->frame().size.width;
}

double QOStackView::spacingAfter(const Entry& entry) const {
    // Only the exact marker selects the stack's spacing; 0 is a real custom spacing and makes the
    // views touch.
    return entry.customSpacing == QOStackViewSpacingUseDefault ? fSpacing : entry.customSpacing;
}

void QOStackView::updateDetached(double available) {
    std::vector<Entry*> entries = ordered();
    // The whole decision is made in this vector before the tree is touched, so one pass sends the
    // delegate at most one message of each kind.
    std::vector<bool> detach(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        // These views are out whatever the room. The remaining ones start as attached, even if
        // they are detached now, so a stack that has grown takes them back.
        Entry* e = entries[i];
        detach[i] = e->priority <= QOStackViewVisibilityPriorityNotVisible ||
                    (fDetachesHiddenViews && e->view->isHidden());
    }
    // While the attached views do not fit, detach the lowest priority below "must hold"; among
    // equals, the last one first.
    auto required = [&] {
        double total = 0;
        const Entry* last = nullptr;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (detach[i]) continue;
            // The gap before a view is the spacing after the previous attached one, so a detached
            // view takes its own spacing with it.
            if (last) total += spacingAfter(*last);
            total += naturalLength(entries[i]->view);
            last = entries[i];
        }
        return total;
    };
    // The small tolerance keeps rounding from detaching a view that fits exactly. With 200
    // available, spacing 8 and three views of 100 with priorities 1000, 900 and 900, 316 are
    // needed: the third goes, leaving 208, then the second, leaving 100.
    while (required() > available + 1e-9) {
        long victim = -1;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (detach[i] || entries[i]->priority >= QOStackViewVisibilityPriorityMustHold) continue;
            // The "or equal" lets a later view replace an earlier one of the same priority.
            if (victim < 0 || entries[i]->priority <= entries[static_cast<size_t>(victim)]->priority)
                victim = static_cast<long>(i);
        }
        // Only views that must hold are left; they stay attached even though they do not fit.
        // Otherwise each round detaches one more view, so the loop ends.
        if (victim < 0) break;
        detach[static_cast<size_t>(victim)] = true;
    }
    std::vector<QOView*> detaching, reattaching;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Only changes are collected, so views that keep their state cause no message.
        if (detach[i] && !entries[i]->detached) detaching.push_back(entries[i]->view);
        if (!detach[i] && entries[i]->detached) reattaching.push_back(entries[i]->view);
    }
    QOStrong<QOObject> d = fDelegate.lock();
    if (!detaching.empty()) {
        QOStrong<QOArray> views(ArrayOfViews(detaching));
        if (d && d->respondsToSelector(kWillDetach))
            d->performSelector_withObject_withObject(kWillDetach, this, views.get());
        // Without the flag, willRemoveSubview would erase the entries of the views being detached,
        // and they could not return.
        fChangingTree = true;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!detach[i] || entries[i]->detached) continue;
            entries[i]->detached = true;
            if (entries[i]->view->superview() == this) entries[i]->view->removeFromSuperview();
        }
        fChangingTree = false;
    }
    if (!reattaching.empty()) {
        fChangingTree = true;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (detach[i] || !entries[i]->detached) continue;
            entries[i]->detached = false;
            if (entries[i]->view->superview() != this) addSubview(entries[i]->view);
        }
        fChangingTree = false;
        // The message goes out after the flag is cleared and the views are in the tree again.
        QOStrong<QOArray> views(ArrayOfViews(reattaching));
        if (d && d->respondsToSelector(kDidReattach))
            d->performSelector_withObject_withObject(kDidReattach, this, views.get());
    }
}

// The views shown along the axis while the stack lays out: how long each is and where it starts,
// measured from the start of the axis in the reading direction (from the top of a vertical stack).
struct QOStackView::Run {
    std::vector<Entry*> shown;
    // Both run parallel to shown: index i is the same view in all three.
    std::vector<double> length, start;
    double available = 0;    // the length along the axis inside the edge insets
    double spacingTotal = 0; // the spacing between the shown views
    double naturalTotal = 0; // their natural lengths
    size_t size() const { return shown.size(); }
};

void QOStackView::layout() {
    QOView::layout();
    const bool horizontal = fOrientation == QOUserInterfaceLayoutOrientationHorizontal;
    const QORect b = bounds();
    // The low y edge is the top in a flipped view and the bottom otherwise, so the origin takes
    // the matching inset. Bounds of 200 by 50 with insets of 10 left and right, 5 top and 15
    // bottom leave 180 by 30, starting at y 5 when flipped and 15 when not. Insets larger than the
    // bounds give a size of 0, not a negative one.
    const QORect area{
        {b.origin.x + fEdgeInsets.left, b.origin.y + (isFlipped() ? fEdgeInsets.top : fEdgeInsets.bottom)},
        {std::max(0.0, b.size.width - fEdgeInsets.left - fEdgeInsets.right),
         std::max(0.0, b.size.height - fEdgeInsets.top - fEdgeInsets.bottom)}};
    Run run;
    run.available = horizontal ? area.size.width : area.size.height;
    const double crossAvailable = horizontal ? area.size.height : area.size.width;
    // Must run before the shown views are gathered, because it sets the detached flags read there.
    updateDetached(run.available);

    for (Entry* e : ordered())
        if (!e->detached) run.shown.push_back(e);
    const size_t n = run.size();
    // The distributions divide by the number of views or read the first length, so they need at
    // least one.
    if (n == 0) return;
    run.length.resize(n);
    run.start.resize(n);
    // The last view's spacing does not count, since nothing follows it.
    for (size_t i = 0; i + 1 < n; ++i)
        run.spacingTotal += spacingAfter(*run.shown[i]);
    // distribute starts from these natural lengths and may overwrite them.
    for (size_t i = 0; i < n; ++i)
        run.length[i] = naturalLength(run.shown[i]->view);
    run.naturalTotal = std::accumulate(run.length.begin(), run.length.end(), 0.0);

    distribute(run);
    for (size_t i = 0; i < n; ++i) {
        QOView* view = run.shown[i]->view;
        double cross = 0;
        const double crossStart = placeAcross(view, crossAvailable, &cross);
        view->setFrame(placedFrame(area, run.available, run.start[i], run.length[i], crossStart, cross));
    }
}

// Lays the views from first up to last end to end from the given position. Lengths must be final
// by then.
void QOStackView::packFrom(Run& run, size_t first, size_t last, double at) const {
    for (size_t i = first; i < last; ++i) {
        run.start[i] = at;
        at += run.length[i] + (i + 1 < run.size() ? spacingAfter(*run.shown[i]) : 0);
    }
}

void QOStackView::distribute(Run& run) const {
    const size_t n = run.size();
    switch (fDistribution) {
    case QOStackViewDistributionFill:
        distributeFill(run);
        return;
    case QOStackViewDistributionFillEqually: {
        // With 316 available, three views and spacing 8, each gets (316 - 16) / 3 = 100.
        const double each = std::max(0.0, (run.available - run.spacingTotal) / static_cast<double>(n));
        std::fill(run.length.begin(), run.length.end(), each);
        packFrom(run, 0, n, 0);
        return;
    }
    case QOStackViewDistributionFillProportionally: {
        const double room = std::max(0.0, run.available - run.spacingTotal);
        // Natural lengths of 50 and 100 with room for 300 become 100 and 200. When all are zero
        // there is no proportion to keep, and the room is shared equally.
        for (size_t i = 0; i < n; ++i)
            run.length[i] = run.naturalTotal > 0 ? run.length[i] * room / run.naturalTotal
                                                 : room / static_cast<double>(n);
        packFrom(run, 0, n, 0);
        return;
    }
    case QOStackViewDistributionEqualSpacing: {
        // Three views of 50 in 300 get gaps of (300 - 150) / 2 = 75 and start at 0, 125 and 250.
        const double gap =
            n > 1 ? std::max(0.0, (run.available - run.naturalTotal) / static_cast<double>(n - 1)) : 0;
        double at = 0;
        for (size_t i = 0; i < n; ++i) {
            run.start[i] = at;
            // The spacing is a minimum for the gap, so in a short stack the views run past the end
            // rather than close up.
            at += run.length[i] + std::max(gap, i + 1 < n ? spacingAfter(*run.shown[i]) : 0.0);
        }
        return;
    }
    case QOStackViewDistributionEqualCentering: {
        // These are the centres of the first and last views, which touch the two ends. Lengths 40,
        // 60 and 20 in 300 give centres 20, 155 and 290, and starts 0, 125 and 280.
        const double first = run.length[0] / 2, last = run.available - run.length[n - 1] / 2;
        const double step = n > 1 ? (last - first) / static_cast<double>(n - 1) : 0;
        for (size_t i = 0; i < n; ++i)
            run.start[i] = first + step * static_cast<double>(i) - run.length[i] / 2;
        return;
    }
    // Takes gravity areas and any value not listed above.
    default:
        distributeGravityAreas(run);
        return;
    }
}

// The views keep their natural lengths when they fit; extra room goes to the views that hug their
// content least, equally, and too little room is taken first from those that resist compression
// least.
void QOStackView::distributeFill(Run& run) const {
    const size_t n = run.size();
    const auto orientation = fOrientation == QOUserInterfaceLayoutOrientationHorizontal
                                 ? QOLayoutConstraintOrientationHorizontal
                                 : QOLayoutConstraintOrientationVertical;
    const double extra = run.available - run.naturalTotal - run.spacingTotal;
    if (extra > 0) {
        QOLayoutPriority lowest = 2000;
        for (auto* e : run.shown)
            lowest = std::min(lowest, e->view->contentHuggingPriorityForOrientation(orientation));
        size_t count = 0;
        for (auto* e : run.shown)
            count += e->view->contentHuggingPriorityForOrientation(orientation) == lowest;
        // Extra room of 60 with hugging priorities 250, 250 and 750 gives 30 to each of the first
        // two and nothing to the third.
        for (size_t i = 0; i < n; ++i)
            if (run.shown[i]->view->contentHuggingPriorityForOrientation(orientation) == lowest)
                run.length[i] += extra / static_cast<double>(count);
    } else if (extra < 0) {
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        // The stable sort keeps the arranged order among equals, so the earlier view gives way
        // first.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t c) {
            return run.shown[a]->view->contentCompressionResistancePriorityForOrientation(orientation) <
                   run.shown[c]->view->contentCompressionResistancePriorityForOrientation(orientation);
        });
        double deficit = -extra;
        for (size_t i : order) {
            // A view shrinks to zero before the next one is touched: with 50 too much and a
            // weakest view of 30, that view goes to 0 and the next loses 20. If the spacing alone
            // is too long, all views reach 0 and the rest still overruns.
            const double take = std::min(deficit, run.length[i]);
            run.length[i] -= take;
            deficit -= take;
            if (deficit <= 0) break;
        }
    }
    packFrom(run, 0, n, 0);
}

// Gravity areas: the leading views packed at the start, the trailing ones at the end, the centre
// ones centred between them (pushed aside by either when they would overlap).
void QOStackView::distributeGravityAreas(Run& run) const {
    const size_t n = run.size();
    size_t leadEnd = 0, centerEnd = 0;
    // Finding the areas with two scans relies on the entries being in gravity order.
    while (leadEnd < n && run.shown[leadEnd]->gravity == QOStackViewGravityLeading)
        ++leadEnd;
    centerEnd = leadEnd;
    while (centerEnd < n && run.shown[centerEnd]->gravity == QOStackViewGravityCenter)
        ++centerEnd;
    auto spanOf = [&](size_t a, size_t z) {
        double span = 0;
        for (size_t i = a; i < z; ++i)
            span += run.length[i] + (i + 1 < z ? spacingAfter(*run.shown[i]) : 0);
        return span;
    };
    packFrom(run, 0, leadEnd, 0);
    const double trailingSpan = spanOf(centerEnd, n);
    // The trailing views are packed forward from a start chosen so that the last one ends exactly
    // at the end.
    packFrom(run, centerEnd, n, run.available - trailingSpan);
    const double centerSpan = spanOf(leadEnd, centerEnd);
    // The centre is that of the whole length, not of the gap left between the other two areas.
    double centerStart = (run.available - centerSpan) / 2;
    const double leadLimit =
        leadEnd ? run.start[leadEnd - 1] + run.length[leadEnd - 1] + spacingAfter(*run.shown[leadEnd - 1])
                : 0;
    // The furthest start at which the centre views still clear the trailing ones, with their
    // spacing kept.
    const double trailLimit =
        centerEnd < n
            ? run.start[centerEnd] - (centerEnd ? spacingAfter(*run.shown[centerEnd - 1]) : 0) - centerSpan
            : run.available - centerSpan;
    // The leading limit is applied last and so wins when both cannot hold. In 300 with leading
    // 150, centre 40, trailing 60 and spacing 8, the centred start 130 is raised to 158; the
    // trailing limit of 192 does not matter.
    centerStart = std::max(leadLimit, std::min(centerStart, trailLimit));
    packFrom(run, leadEnd, centerEnd, centerStart);
}

// Where a view lies across the axis, from the low edge of the cross length (bottom or left), and
// its thickness: stretched over the whole cross length, or at its natural thickness at the
// start, the end or the centre as the alignment says.
double QOStackView::placeAcross(QOView* view, double crossAvailable, double* cross) const {
    const bool horizontal = fOrientation == QOUserInterfaceLayoutOrientationHorizontal;
    const bool stretch =
        fAlignment == QOLayoutAttributeNotAnAttribute ||
        (horizontal ? fAlignment == QOLayoutAttributeHeight : fAlignment == QOLayoutAttributeWidth);
    if (stretch) {
        *cross = crossAvailable;
        return 0;
    }
    *cross = naturalCross(view);
    // If neither is set the view is centred. That covers the centre alignments and also those of
    // the other orientation, such as leading in a horizontal stack.
    bool atLow = false, atHigh = false;
    if (horizontal) {
        // Baselines line up near the edge their line is at.
        const bool top = fAlignment == QOLayoutAttributeTop || fAlignment == QOLayoutAttributeFirstBaseline;
        const bool bottom =
            fAlignment == QOLayoutAttributeBottom || fAlignment == QOLayoutAttributeLastBaseline;
        // Offsets count from the low coordinate edge, which is the top only in a flipped view.
        if (top) atLow = isFlipped(), atHigh = !isFlipped();
        if (bottom) atLow = !isFlipped(), atHigh = isFlipped();
    } else {
        bool leading = fAlignment == QOLayoutAttributeLeading || fAlignment == QOLayoutAttributeLeft;
        bool trailing = fAlignment == QOLayoutAttributeTrailing || fAlignment == QOLayoutAttributeRight;
        // Only leading and trailing follow the reading direction; left and right stay where they
        // are.
        if (userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft &&
            (fAlignment == QOLayoutAttributeLeading || fAlignment == QOLayoutAttributeTrailing))
            std::swap(leading, trailing);
        atLow = leading;
        atHigh = trailing;
    }
    if (atLow) return 0;
    if (atHigh) return crossAvailable - *cross;
    // Negative when the view is thicker than the room: 40 in 30 gives -5, so it sticks out equally
    // on both sides.
    return (crossAvailable - *cross) / 2;
}

// The frame of a view in the stack's coordinates: a horizontal stack runs from the leading edge
// (right to left when the direction is), a vertical one from the top.
QORect QOStackView::placedFrame(const QORect& area, double available, double start, double length,
                                double crossStart, double cross) const {
    if (fOrientation == QOUserInterfaceLayoutOrientationHorizontal) {
        const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
        // Right to left, the start is measured back from the right edge: with the area at x 10,
        // 180 available and a first view of 50, x is 140 and its right edge 190.
        const double x = rtl ? area.origin.x + available - start - length : area.origin.x + start;
        return {{x, area.origin.y + crossStart}, {length, cross}};
    }
    // Without flipping, y grows upwards, so the first view gets the highest y: a length of 20 in
    // 100 puts it 80 above the area's origin.
    const double y = isFlipped() ? area.origin.y + start : area.origin.y + available - start - length;
    return {{area.origin.x + crossStart, y}, {cross, length}};
}

QOSize QOStackView::intrinsicContentSize() const {
    const bool horizontal = fOrientation == QOUserInterfaceLayoutOrientationHorizontal;
    double along = 0, cross = 0;
    const Entry* last = nullptr;
    for (const Entry* e : ordered()) {
        // Tests the hidden state and priority rather than the detached flag. Views detached for
        // lack of room still count, so a stack that is too short keeps asking for the room to show
        // them again.
        if (e->priority <= QOStackViewVisibilityPriorityNotVisible ||
            (fDetachesHiddenViews && e->view->isHidden()))
            continue;
        if (last) along += spacingAfter(*last);
        along += naturalLength(e->view);
        cross = std::max(cross, naturalCross(e->view));
        last = e;
    }
    double insetsAlong =
        horizontal ? fEdgeInsets.left + fEdgeInsets.right : fEdgeInsets.top + fEdgeInsets.bottom;
    double insetsCross =
        horizontal ? fEdgeInsets.top + fEdgeInsets.bottom : fEdgeInsets.left + fEdgeInsets.right;
    // Views of 50 by 20 and 30 by 40 in a row with spacing 8 and insets of 5 all round give 98 by
    // 50. An empty stack asks for its insets alone.
    along += insetsAlong;
    cross += insetsCross;
    return horizontal ? QOSize{along, cross} : QOSize{cross, along};
}
