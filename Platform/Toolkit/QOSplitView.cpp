/*
 * Lays out subviews in a row or a column with dividers between them, and lets the user drag the
 * dividers. An entry per subview, in subview order, holds its collapsed flag, minimum, holding
 * priority and constraints. Every layout change follows one path: lengths are read from the frames
 * into a vector parallel to the entries, adjusted by distribute or moveDivider, and handed to
 * applyLengths, which sets frames, hidden flags and constraints between two notifications. The
 * frames are thus the stored state, and the next change starts from them.
 */
#include "Platform/Toolkit/QOSplitView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_PROTOCOL(QOSplitViewDelegate, {})

QO_DEFINE_CLASS(QOSplitView, QOView)
QO_METHOD(adjustSubviews, "adjustSubviews")
QO_METHOD(_resetUserPreferredThicknessAfterUserResizeWithDelay,
          "_resetUserPreferredThicknessAfterUserResizeWithDelay")
QO_END_CLASS

namespace {

const QOSel kConstrain("splitView:constrainSplitPosition:ofSubviewAt:");
const QOSel kShouldHide("splitView:shouldHideDividerAtIndex:");
const QOSel kWillResize("splitViewWillResizeSubviews:");
const QOSel kDidResize("splitViewDidResizeSubviews:");

// How far beside a thin divider a press still grabs it.
constexpr double kThinDividerSlop = 3;
// The priority of the constraints that tell the layout engine where the split view put a subview
// that is not placed by its autoresizing mask: just below required, so that the subview's own
// required constraints (a minimum width) win where the two disagree.
constexpr QOLayoutPriority kArrangementPriority = 999;

using QOControlSupport::NextTrackingEvent;

// Calls the hook on the view first, then on its descendants. It walks a snapshot because a hook
// may change the subviews.
void SendToTree(QOView* view, void (QOView::*hook)()) {
    (view->*hook)();
    for (QOView* sub : view->_subviewsSnapshot())
        SendToTree(sub, hook);
}

} // namespace

QOSplitView::QOSplitView() = default;
QOSplitView::~QOSplitView() {
    // Takes back the registrations made in setDelegate. The raw pointer only identifies the
    // observer, so the delegate may already be gone.
    if (fObservingDelegate) {
        QONotificationCenter* center = QONotificationCenter::defaultCenter();
        center->removeObserver_name_object(fObservingDelegate, QOSplitViewWillResizeSubviewsNotification,
                                           this);
        center->removeObserver_name_object(fObservingDelegate, QOSplitViewDidResizeSubviewsNotification,
                                           this);
    }
}

QOSplitView* QOSplitView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}

// -- Looks

void QOSplitView::setVertical(bool vertical) {
    if (fVertical == vertical) return;
    fVertical = vertical;
    // The lengths are now read along the other axis, so the old proportions are not kept. Two
    // subviews side by side in bounds 200 high are each 200 long when stacked; with a divider of
    // 9, equal priorities and no minimums, both shrink to 95.5.
    adjustSubviews();
    setNeedsDisplay(true);
}

void QOSplitView::setDividerStyle(QOSplitViewDividerStyle style) {
    if (fDividerStyle == style) return;
    fDividerStyle = style;
    adjustSubviews();
    setNeedsDisplay(true);
}

// Counts in the layout as well as in drawing: available subtracts it for each visible divider, and
// framesFor leaves that gap.
double QOSplitView::dividerThickness() const {
    return fDividerStyle == QOSplitViewDividerStyleThin ? 1 : 9;
}

QOColor* QOSplitView::dividerColor() const {
    return QOColor::separatorColor();
}

void QOSplitView::drawDividerInRect(QORect rect) {
    QOControlSupport::FillRoundedRect(rect, 0, dividerColor());
}

void QOSplitView::drawRect(QORect dirtyRect) {
    for (long i = 0; i + 1 < static_cast<long>(fEntries.size()); ++i) {
        QORect r = _dividerRectAtIndex(i);
        // A hidden divider has an empty rectangle and is skipped here.
        if (!QORectIsEmpty(r) && QOIntersectsRect(r, dirtyRect)) drawDividerInRect(r);
    }
}

// -- Arranged subviews

QOArray* QOSplitView::arrangedSubviews() const {
    QOMutableArray* array = QOMutableArray::arrayWithCapacity(fEntries.size());
    for (const Entry& e : fEntries)
        array->addObject(e.view);
    return array;
}

// Adding the view is enough: didAddSubview creates its entry and makes room for it.
void QOSplitView::addArrangedSubview(QOView* view) {
    addSubview(view);
}

// The index counts all subviews, and the view goes in just before the one now at that index. A
// negative index, or one past the end, appends.
void QOSplitView::insertArrangedSubview_atIndex(QOView* view, long index) {
    if (!view) return;
    const auto& subs = _subviews();
    if (index < 0 || index >= static_cast<long>(subs.size())) {
        addSubview(view);
        return;
    }
    addSubview_positioned_relativeTo(view, QOWindowBelow, subs[static_cast<size_t>(index)].get());
}

void QOSplitView::removeArrangedSubview(QOView* view) {
    if (view && view->superview() == this) view->removeFromSuperview();
}

// Gives a new subview its entry and lays the split view out again. A subview that already has an
// entry is left as it is, so it cannot get a second one.
void QOSplitView::didAddSubview(QOView* subview) {
    QOView::didAddSubview(subview);
    if (entryFor(subview)) return;
    // The entries follow the subview order.
    long at = 0;
    for (const auto& s : _subviews()) {
        if (s.get() == subview) break;
        // Counts only siblings that have entries, so the result is a position in fEntries even
        // when some subview has none.
        if (entryFor(s.get())) ++at;
    }
    Entry e;
    e.view = subview;
    // A starting value for a later expansion; collapsing overwrites it with the length at that
    // moment.
    e.expandedLength = lengthOf(subview);
    fEntries.insert(fEntries.begin() + at, std::move(e));
    // The new subview keeps its length; the others make room by their priorities.
    adjustSubviewsKeeping(at);
}

void QOSplitView::willRemoveSubview(QOView* subview) {
    QOView::willRemoveSubview(subview);
    long i = indexOf(subview);
    if (i < 0) return;
    Entry& e = fEntries[static_cast<size_t>(i)];
    // These constraints tie the subview to this split view and would go on fixing its place after
    // it leaves.
    for (auto& c : e.arrangement)
        if (c) c->setActive(false);
    // The split view hid it in order to collapse it, so the flag is taken back before the view
    // moves on. This must come before the erase, which ends the life of the entry that e refers
    // to.
    if (e.collapsed) subview->setHidden(false);
    fEntries.erase(fEntries.begin() + i);
    // The others share its room (the frames follow the entries, so the leaving subview, still in
    // the tree, no longer counts).
    if (!fApplying) adjustSubviews();
}

// -- Entries

QOSplitView::Entry* QOSplitView::entryFor(const QOView* view) {
    for (Entry& e : fEntries)
        if (e.view == view) return &e;
    return nullptr;
}

const QOSplitView::Entry* QOSplitView::entryFor(const QOView* view) const {
    for (const Entry& e : fEntries)
        if (e.view == view) return &e;
    return nullptr;
}

long QOSplitView::indexOf(const QOView* view) const {
    for (size_t i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].view == view) return static_cast<long>(i);
    return -1;
}

double QOSplitView::lengthOf(const QOView* view) const {
    QOSize s = view->frame().size;
    return fVertical ? s.width : s.height;
}

QOLayoutPriority QOSplitView::holdingPriorityForSubviewAtIndex(long index) const {
    if (index < 0 || index >= static_cast<long>(fEntries.size())) return QOLayoutPriorityDefaultLow;
    return fEntries[static_cast<size_t>(index)].holdingPriority;
}

// Stores the priority without a new layout; it takes effect the next time distribute shares out
// room.
void QOSplitView::setHoldingPriority_forSubviewAtIndex(QOLayoutPriority priority, long index) {
    if (index < 0 || index >= static_cast<long>(fEntries.size())) return;
    fEntries[static_cast<size_t>(index)].holdingPriority = priority;
}

double QOSplitView::_minimumThicknessForSubviewAtIndex(long index) const {
    if (index < 0 || index >= static_cast<long>(fEntries.size())) return 0;
    return fEntries[static_cast<size_t>(index)].minimumThickness;
}

void QOSplitView::_setMinimumThickness_forSubviewAtIndex(double thickness, long index) {
    if (index < 0 || index >= static_cast<long>(fEntries.size())) return;
    // A negative minimum counts as none. The layout that follows at once lengthens a subview now
    // shorter than its minimum.
    fEntries[static_cast<size_t>(index)].minimumThickness = std::max(0.0, thickness);
    adjustSubviews();
}

// The larger of the minimum set on the entry and the required constant constraints the subview
// holds on its own length. An equality counts too: a required width of 150 makes 150 the floor
// even when the entry's minimum is 100.
double QOSplitView::minimumLengthOf(const Entry& e) const {
    double minimum = e.minimumThickness;
    // A required minimum the subview's own constraints give along the split counts too.
    const QOLayoutAttribute along = fVertical ? QOLayoutAttributeWidth : QOLayoutAttributeHeight;
    if (QOArray* constraints = e.view->constraints()) {
        for (QOUInteger i = 0; i < constraints->count(); ++i) {
            auto* c = QOAsKind<QOLayoutConstraint>(constraints->objectAtIndex(i));
            // Skipping everything below required also keeps out the split view's own arrangement
            // constraints; counted here, they could make a subview's present length its floor, and
            // it would not shrink.
            if (!c || c->firstItem() != e.view || c->firstAttribute() != along || c->secondItem() ||
                c->priority() < QOLayoutPriorityRequired || c->relation() == QOLayoutRelationLessThanOrEqual)
                continue;
            minimum = std::max(minimum, c->constant());
        }
    }
    return minimum;
}

// -- Collapsing

bool QOSplitView::isSubviewCollapsed(QOView* subview) const {
    const Entry* e = entryFor(subview);
    return e && e->collapsed;
}

// Collapsing remembers the length and gives the room to the others; expanding asks for it back.
// With 309 points, a divider of 9 and lengths 100 and 200, collapsing the first leaves 0 and 300,
// and expanding it restores 100 and 200. The divider keeps its room unless the delegate hides it.
void QOSplitView::_setSubview_collapsed(QOView* subview, bool collapsed) {
    long i = indexOf(subview);
    if (i < 0) return;
    Entry& e = fEntries[static_cast<size_t>(i)];
    if (e.collapsed == collapsed) return;
    std::vector<double> lengths = currentLengths();
    if (collapsed) {
        e.expandedLength = lengths[static_cast<size_t>(i)];
        e.collapsed = true;
        lengths[static_cast<size_t>(i)] = 0;
    } else {
        e.collapsed = false;
        // The minimum may have grown since the collapse, so the remembered length is raised to it.
        lengths[static_cast<size_t>(i)] = std::max(e.expandedLength, minimumLengthOf(e));
    }
    // The others give or take the room; the subview itself keeps its length where it can.
    distribute(lengths, available() - Sum(lengths), i);
    applyLengths(lengths, -1);
}

// -- Geometry

double QOSplitView::Sum(const std::vector<double>& lengths) {
    double sum = 0;
    for (double l : lengths)
        sum += l;
    return sum;
}

// Asks the delegate afresh each time, directly when it adopts the protocol and otherwise by
// selector. The layout, the divider rectangles and the dragging all rely on this answer, so a
// delegate that changes it changes the room they compute with.
bool QOSplitView::dividerHidden(long index) const {
    QOStrong<QOObject> d = fDelegate.lock();
    if (!d || !d->respondsToSelector(kShouldHide)) return false;
    if (auto* p = qo_protocol_cast<QOSplitViewDelegate>(d.get()))
        return p->splitView_shouldHideDividerAtIndex(const_cast<QOSplitView*>(this), index);
    return d->performSelector_withObject_withObject(kShouldHide, this, index).asBool();
}

// The length left for the subviews once the visible dividers are taken off, at least 0. The
// lengths handed to applyLengths should add up to this.
double QOSplitView::available() const {
    QOSize s = bounds().size;
    double total = fVertical ? s.width : s.height;
    for (long i = 0; i + 1 < static_cast<long>(fEntries.size()); ++i)
        if (!dividerHidden(i)) total -= dividerThickness();
    return std::max(0.0, total);
}

// One length per entry in the same order, so that lengths[i] belongs to fEntries[i]. A collapsed
// subview counts as 0 whatever its frame says.
std::vector<double> QOSplitView::currentLengths() const {
    std::vector<double> lengths;
    lengths.reserve(fEntries.size());
    for (const Entry& e : fEntries)
        lengths.push_back(e.collapsed ? 0 : std::max(0.0, lengthOf(e.view)));
    return lengths;
}

// Adds delta to the lengths, or takes it away when negative, starting with the subviews of the
// lowest holding priority. Collapsed subviews take no part. When shrinking, a group of higher
// priority is touched only for what the groups before it could not give.
void QOSplitView::distribute(std::vector<double>& lengths, double delta, long fixed) const {
    if (std::fabs(delta) < 1e-9) return;
    std::vector<size_t> order;
    for (size_t i = 0; i < fEntries.size(); ++i)
        if (!fEntries[i].collapsed) order.push_back(i);
    if (order.empty()) return;
    // The fixed subview (one just added or expanded) gives or takes only what the others cannot.
    auto priority = [&](size_t i) {
        return static_cast<long>(i) == fixed ? QOLayoutPriorityRequired + 1 : fEntries[i].holdingPriority;
    };
    // Grouping below relies on equal priorities being neighbours, so the order has to be sorted
    // first.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return priority(a) < priority(b); });
    auto spread = [&](bool honourMinimum) {
        size_t g = 0;
        while (g < order.size() && std::fabs(delta) > 1e-9) {
            size_t end = g;
            while (end < order.size() && priority(order[end]) == priority(order[g]))
                ++end;
            // Evenly over the group; when shrinking, subviews that reach their floor drop out and
            // the rest take what they could not.
            std::vector<size_t> open(order.begin() + static_cast<long>(g),
                                     order.begin() + static_cast<long>(end));
            while (!open.empty() && std::fabs(delta) > 1e-9) {
                // Example: take 100 from lengths 200 and 80 with minimums 50 and 60 and equal
                // priorities. The share is 50 each, so the first drops to 150 and the second stops
                // at 60, giving 20. The missing 30 comes from the first in the next round, which
                // ends at 120 and 60.
                const double share = delta / static_cast<double>(open.size());
                std::vector<size_t> still;
                double used = 0;
                for (size_t i : open) {
                    const double floor = honourMinimum ? minimumLengthOf(fEntries[i]) : 0;
                    double next = lengths[i] + share;
                    if (next < floor)
                        next = std::min(lengths[i], floor);
                    else if (delta < 0)
                        still.push_back(i);
                    // Counts what was really given or taken, which differs from the share for a
                    // subview stopped at its floor.
                    used += next - lengths[i];
                    lengths[i] = next;
                }
                delta -= used;
                if (delta > 0) break; // growing never stops short
                open = std::move(still);
            }
            g = end;
        }
    };
    // The minimums hold as long as the room allows. If some shrinking is still left, a second pass
    // goes below them, down to 0, again in order of priority.
    spread(true);
    if (delta < -1e-9) spread(false);
}

void QOSplitView::adjustSubviews() {
    adjustSubviewsKeeping(-1);
}

// Fits the present lengths to the present bounds. The fixed index names a subview that should keep
// its length, or is -1 for none.
void QOSplitView::adjustSubviewsKeeping(long fixed) {
    if (fEntries.empty()) return;
    std::vector<double> lengths = currentLengths();
    // A subview shorter than its minimum gets it first, when the others have the room.
    for (size_t i = 0; i < fEntries.size(); ++i)
        if (!fEntries[i].collapsed) lengths[i] = std::max(lengths[i], minimumLengthOf(fEntries[i]));
    // The difference is negative when raising subviews to their minimums made the sum too large.
    // With 300 available, lengths 30 and 270 and a minimum of 50 for the first, it is 300 - 320 =
    // -20.
    distribute(lengths, available() - Sum(lengths), fixed);
    applyLengths(lengths, -1);
}

// Lays the lengths end to end from 0, each subview filling the whole other dimension. Lengths 100
// and 200 with a divider of 9 start at 0 and 109. A collapsed subview has no length, but a visible
// divider after it still takes its room.
std::vector<QORect> QOSplitView::framesFor(const std::vector<double>& lengths) const {
    std::vector<QORect> frames;
    QOSize size = bounds().size;
    double at = 0;
    for (size_t i = 0; i < fEntries.size(); ++i) {
        const double len = fEntries[i].collapsed ? 0 : std::max(0.0, lengths[i]);
        frames.push_back(fVertical ? QOMakeRect(at, 0, len, size.height)
                                   : QOMakeRect(0, at, size.width, len));
        at += len;
        if (i + 1 < fEntries.size() && !dividerHidden(static_cast<long>(i))) at += dividerThickness();
    }
    return frames;
}

// The one place where lengths become frames. The index names the divider a user is dragging and
// goes into the notifications; other callers pass -1.
void QOSplitView::applyLengths(const std::vector<double>& lengths, long dividerIndex) {
    std::vector<QORect> frames = framesFor(lengths);
    bool changed = false;
    for (size_t i = 0; i < fEntries.size(); ++i) {
        const Entry& e = fEntries[i];
        if (!QOEqualRects(e.view->frame(), frames[i]) || e.view->isHidden() != e.collapsed) changed = true;
    }
    // Layout passes come here each time, so an unchanged arrangement must neither post
    // notifications nor ask for a redraw.
    if (!changed) return;
    // Observers of the notifications may release the split view before this method is done.
    QOStrong<QOSplitView> keep(this);
    postResize(QOSplitViewWillResizeSubviewsNotification, dividerIndex);
    fApplying = true;
    // The frames were computed before the first notification, and code run from it or from the
    // setters may remove subviews; both sizes are therefore checked each round.
    for (size_t i = 0; i < fEntries.size() && i < frames.size(); ++i) {
        Entry& e = fEntries[i];
        if (e.view->isHidden() != e.collapsed) e.view->setHidden(e.collapsed);
        e.view->setFrame(frames[i]);
        placeInLayout(e, frames[i]);
    }
    fApplying = false;
    setNeedsDisplay(true);
    postResize(QOSplitViewDidResizeSubviewsNotification, dividerIndex);
}

void QOSplitView::placeInLayout(Entry& e, QORect frame) {
    // A subview that its autoresizing mask does not place is told its place by constraints, so
    // that the layout engine agrees with the split view about it (and about what it holds).
    if (e.view->translatesAutoresizingMaskIntoConstraints()) return;
    const double values[4] = {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height};
    // The four constraints are made together, so the first stands for all of them. Left and top
    // relate to the split view's own edges; width and height are plain constants.
    if (!e.arrangement[0]) {
        const QOLayoutAttribute attrs[4] = {QOLayoutAttributeLeft, QOLayoutAttributeTop,
                                            QOLayoutAttributeWidth, QOLayoutAttributeHeight};
        for (int k = 0; k < 4; ++k) {
            const bool edge = k < 2;
            QOLayoutConstraint* c = QOLayoutConstraint::
                constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
                    e.view, attrs[k], QOLayoutRelationEqual, edge ? this : nullptr,
                    edge ? attrs[k] : QOLayoutAttributeNotAnAttribute, 1, values[k]);
            // Set before activation, so that the constraint does not enter the layout as a
            // required one.
            c->setPriority(kArrangementPriority);
            c->setIdentifier(QOSTR("QOSplitView arrangement"));
            e.arrangement[k] = c;
            c->setActive(true);
        }
        return;
    }
    // Later calls only move the constants of the existing constraints, and only those that differ.
    for (int k = 0; k < 4; ++k)
        if (e.arrangement[k]->constant() != values[k]) e.arrangement[k]->setConstant(values[k]);
}

void QOSplitView::postResize(QOString* name, long dividerIndex) {
    QOStrong<QODictionary> info;
    // The user info carries the divider's index only for a drag by the user; otherwise it is null.
    if (dividerIndex >= 0)
        info = QOStrong<QODictionary>(QODictionary::dictionaryWithObject_forKey(
            QONumber::numberWithInteger(dividerIndex), QOSplitViewDividerIndex));
    QONotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, this, info.get());
}

// The old size is not needed: the old lengths are still in the subviews' frames and the new total
// is read from the bounds.
void QOSplitView::resizeSubviewsWithOldSize(QOSize) {
    adjustSubviews();
}

void QOSplitView::layout() {
    QOView::layout();
    adjustSubviews();
}

// -- Dividers

double QOSplitView::_positionOfDividerAtIndex(long index) const {
    if (index < 0 || index + 1 >= static_cast<long>(fEntries.size())) return 0;
    QORect f = fEntries[static_cast<size_t>(index)].view->frame();
    const bool collapsed = fEntries[static_cast<size_t>(index)].collapsed;
    if (fVertical) return collapsed ? f.origin.x : QORectGetMaxX(f);
    return collapsed ? f.origin.y : QORectGetMaxY(f);
}

QORect QOSplitView::_dividerRectAtIndex(long index) const {
    if (index < 0 || index + 1 >= static_cast<long>(fEntries.size()) || dividerHidden(index))
        return QOZeroRect;
    const double at = _positionOfDividerAtIndex(index);
    QOSize s = bounds().size;
    return fVertical ? QOMakeRect(at, 0, dividerThickness(), s.height)
                     : QOMakeRect(0, at, s.width, dividerThickness());
}

long QOSplitView::_dividerIndexAtPoint(QOPoint point) const {
    for (long i = 0; i + 1 < static_cast<long>(fEntries.size()); ++i) {
        QORect r = _dividerRectAtIndex(i);
        if (QORectIsEmpty(r)) continue;
        const double thickness = dividerThickness();
        // Only a divider thinner than 6 is widened: a thin one at 100 is hit from 97 to 104, while
        // one of 9 points is hit just where it is drawn.
        const double slop = thickness < kThinDividerSlop * 2 ? kThinDividerSlop : 0;
        r = fVertical ? QOInsetRect(r, -slop, 0) : QOInsetRect(r, 0, -slop);
        if (QOPointInRect(point, r)) return i;
    }
    return -1;
}

void QOSplitView::setPosition_ofDividerAtIndex(double position, long index) {
    // A move made by the program is announced without a divider index, unlike a drag.
    moveDivider(position, index, -1);
}

// Shares the room of the two neighbours anew; the other subviews keep their lengths. With lengths
// 100 and 200, a divider of 9 and minimums 50 and 80, the room is 300 and the first may have 50 to
// 220. A position of 250 therefore gives 220 and 80.
void QOSplitView::moveDivider(double position, long index, long announcedIndex) {
    if (index < 0 || index + 1 >= static_cast<long>(fEntries.size())) return;
    std::vector<double> lengths = currentLengths();
    const size_t a = static_cast<size_t>(index), b = a + 1;
    QORect fa = fEntries[a].view->frame();
    const double start = fVertical ? fa.origin.x : fa.origin.y;
    const double farEnd =
        _positionOfDividerAtIndex(index) + (dividerHidden(index) ? 0 : dividerThickness()) + lengths[b];
    const double gap = dividerHidden(index) ? 0 : dividerThickness();
    const double room = std::max(0.0, farEnd - gap - start);
    // Both keep their minimum thickness while the room allows it.
    double low = fEntries[a].collapsed ? 0 : minimumLengthOf(fEntries[a]);
    double high = room - (fEntries[b].collapsed ? 0 : minimumLengthOf(fEntries[b]));
    // The room cannot hold both minimums, and std::clamp needs low <= high, so both are dropped
    // and the divider may go anywhere between the two outer edges.
    if (low > high) {
        low = 0;
        high = room;
    }
    double newA = std::clamp(position - start, low, high);
    double newB = std::max(0.0, room - newA);
    // Moving the divider away from a collapsed neighbour opens it. The reverse does not happen
    // here: a subview moved down to 0 is not marked collapsed.
    if (fEntries[a].collapsed && newA > 0) fEntries[a].collapsed = false;
    if (fEntries[b].collapsed && newB > 0) fEntries[b].collapsed = false;
    lengths[a] = newA;
    lengths[b] = newB;
    applyLengths(lengths, announcedIndex);
}

// -- Spring loading and the delegate

void QOSplitView::setSpringLoaded(bool springLoaded) {
    fSpringLoaded = springLoaded;
}

QOSplitViewDelegate* QOSplitView::delegate() const {
    QOStrong<QOObject> d = fDelegate.lock();
    return qo_protocol_cast<QOSplitViewDelegate>(d.get());
}

// Replaces the delegate and its notification registrations. Which of the two methods it answers is
// asked once, here, so a delegate must be set again for a later change in that to count.
void QOSplitView::setDelegate(QOSplitViewDelegate* delegate) {
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    // By identity: the old delegate may be gone already.
    if (fObservingDelegate) {
        center->removeObserver_name_object(fObservingDelegate, QOSplitViewWillResizeSubviewsNotification,
                                           this);
        center->removeObserver_name_object(fObservingDelegate, QOSplitViewDidResizeSubviewsNotification,
                                           this);
        fObservingDelegate = nullptr;
    }
    QOObject* object = QOObjectOf(delegate);
    fDelegate.set(object);
    // The delegate hears the two notifications of this split view through the methods it answers.
    if (!object) return;
    fObservingDelegate = object;
    if (object->respondsToSelector(kWillResize))
        center->addObserver_selector_name_object(object, kWillResize,
                                                 QOSplitViewWillResizeSubviewsNotification, this);
    if (object->respondsToSelector(kDidResize))
        center->addObserver_selector_name_object(object, kDidResize, QOSplitViewDidResizeSubviewsNotification,
                                                 this);
}

void QOSplitView::_resetUserPreferredThicknessAfterUserResizeWithDelay() {}

// -- Events

QOView* QOSplitView::hitTest(QOPoint point) {
    if (isHidden()) return nullptr;
    QOPoint local = convertPoint_fromView(point, superview());
    // Dividers are tested before the subviews because the widened zone of a thin divider lies over
    // its neighbours, which would otherwise get the press.
    if (QOPointInRect(local, bounds()) && _dividerIndexAtPoint(local) >= 0) return this;
    return QOView::hitTest(point);
}

void QOSplitView::mouseDown(QOEvent* event) {
    QOPoint local = convertPoint_fromView(event->locationInWindow(), nullptr);
    long index = _dividerIndexAtPoint(local);
    if (index < 0) {
        QOView::mouseDown(event);
        return;
    }
    trackDivider(index, event);
}

// Runs its own event loop from the press until the mouse goes up or no further event comes, moving
// the divider with each event in between.
void QOSplitView::trackDivider(long index, QOEvent* event) {
    QOStrong<QOSplitView> keep(this);
    auto along = [&](QOEvent* e) {
        QOPoint p = convertPoint_fromView(e->locationInWindow(), nullptr);
        return fVertical ? p.x : p.y;
    };
    // Keeps the divider at the same distance from the pointer: a press at 103 on a divider at 100
    // gives 3, so a drag to 150 asks for 147.
    const double grabOffset = along(event) - _positionOfDividerAtIndex(index);
    bool live = false;
    while (QOEvent* next = NextTrackingEvent(this)) {
        if (next->type() == QOEventTypeLeftMouseUp) break;
        // Live resizing starts with the first event that is not the mouse going up, so a plain
        // click announces nothing; the end is sent only if the start was.
        if (!live) {
            live = true;
            SendToTree(this, &QOView::viewWillStartLiveResize);
        }
        double position = along(next) - grabOffset;
        // Fetched for each event, as the delegate may change or go away during the drag.
        QOStrong<QOObject> d = fDelegate.lock();
        if (d && d->respondsToSelector(kConstrain)) {
            // Three arguments: only a delegate that adopts the protocol is asked.
            if (auto* p = qo_protocol_cast<QOSplitViewDelegate>(d.get()))
                position = p->splitView_constrainSplitPosition_ofSubviewAt(this, position, index);
        }
        moveDivider(position, index, index);
        // Observers and the delegate run during the move and may remove subviews, after which this
        // index may no longer name a divider.
        if (index + 1 >= static_cast<long>(fEntries.size())) break; // a subview went away meanwhile
    }
    if (live) SendToTree(this, &QOView::viewDidEndLiveResize);
    _resetUserPreferredThicknessAfterUserResizeWithDelay();
}
