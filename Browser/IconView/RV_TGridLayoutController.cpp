/*
 * Assigns icons to grid spots: it keeps or snaps existing positions, finds free spots for the rest
 * and converts spot indexes to anchor points. The controller holds the policy and the cell frame,
 * while a delegate supplies the grid that records which spots are taken. A snap first rebuilds
 * that record from the current points, then moves misplaced icons to nearby spots, and finally
 * asks the grid for spots for those left over. The controller's lock is recursive because its
 * methods call one another while holding it, and the view delegate's own lock is taken inside it.
 * The view controller keeps its cell frame and the grid's equal.
 */
#include "Browser/IconView/RV_TGridLayoutController.h"

#include <array>
#include <cmath>
#include <mutex>

// The optional nextMajorIndexFromIndex: is not in this list, so the controller asks whether the
// delegate responds to it before calling.
QO_DEFINE_PROTOCOL(TGridLayoutControllerDelegate,
                   {"invalidAnchorPoint", "totalNumberOfGridSpots", "anchorForIndex:offset:",
                    "gridLayoutForRect:", "occupyGridSpots:", "clearAllItemLocations"})

QO_DEFINE_CLASS(RV_TGridLayoutController, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TViewGridLayoutControllerDelegate, QOObject)
QO_ADOPTS(TGridLayoutControllerDelegate)
QO_METHOD(invalidAnchorPoint, "invalidAnchorPoint")
QO_METHOD(totalNumberOfGridSpots, "totalNumberOfGridSpots")
QO_METHOD(anchorForIndex_offset, "anchorForIndex:offset:")
QO_METHOD(gridLayoutForRect, "gridLayoutForRect:")
QO_METHOD(occupyGridSpots, "occupyGridSpots:")
QO_METHOD(clearAllItemLocations, "clearAllItemLocations")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TViewGridLayoutController, RV_TGridLayoutController)
QO_END_CLASS

namespace {

using GridControllerGuard = std::lock_guard<QORecursiveMutex>;
using GridDelegateGuard = std::lock_guard<TSpinLock>;

// How close a position must be to its nearest anchor to stay where it is, and to a taken spot to
// share it when spots need not be unique.
constexpr double kGridKeepDistance = 2.0;
constexpr double kGridShareDistance = 15.0;

// The cell of an icon whose anchor is `anchor`.
QORect GridCellAtAnchor(const QORect& anchoredCellFrame, const QOPoint& anchor) {
    // The cell frame is stored as if the anchor were at the origin. With a frame of (-16, -16, 32,
    // 32), an anchor at (100, 50) has its cell at (84, 34, 32, 32).
    return QOOffsetRect(anchoredCellFrame, anchor.x, anchor.y);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RV_TGridLayoutController

RV_TGridLayoutController::~RV_TGridLayoutController() = default;

QORect RV_TGridLayoutController::anchoredCellFrame() const {
    GridControllerGuard guard(fLock);
    return _anchoredCellFrame;
}

void RV_TGridLayoutController::setAnchoredCellFrame(QORect anchoredCellFrame) {
    GridControllerGuard guard(fLock);
    if (anchoredCellFrame != _anchoredCellFrame) _anchoredCellFrame = anchoredCellFrame;
}

QOSize RV_TGridLayoutController::gridSize() const {
    GridControllerGuard guard(fLock);
    return _anchoredCellFrame.size;
}

QOPoint RV_TGridLayoutController::anchorForIndex(QOUInteger index) const {
    GridControllerGuard guard(fLock);
    // Without a delegate the answer is the zero point, not the invalid anchor, since only a
    // delegate can say what its invalid anchor is.
    TGridLayoutControllerDelegate* d = delegate();
    if (!d) return QOZeroPoint;
    const QOUInteger total = d->totalNumberOfGridSpots();
    // The index is below the total here, so this path never wraps and the offset is zero.
    if (index < total) return _anchorForIndex_totalNumGridSpots(index, total);
    return d->invalidAnchorPoint();
}

QOPoint RV_TGridLayoutController::_anchorForIndex_totalNumGridSpots(QOUInteger index,
                                                                    QOUInteger total) const {
    GridControllerGuard guard(fLock);
    TGridLayoutControllerDelegate* d = delegate();
    if (!d) return QOZeroPoint;
    // Must come before the division, as an integer division by zero is undefined.
    if (total == 0) return d->invalidAnchorPoint();
    // Indexes past the last spot start again at the first, shifted by a tenth of a cell for each
    // round so that stacked icons remain distinguishable. With 10 spots and 32 by 32 cells, index
    // 23 is spot 3 in round 2, offset by floor(6.4) = 6 each way.
    const QOUInteger wraps = index / total;
    const QOUInteger spot = index % total;
    const double w = static_cast<double>(wraps);
    const QOPoint offset = QOMakePoint(std::floor(w * _anchoredCellFrame.size.width * 0.1),
                                       std::floor(w * _anchoredCellFrame.size.height * 0.1));
    return d->anchorForIndex_offset(spot, &offset);
}

QOUInteger RV_TGridLayoutController::nextMajorIndexFromIndex(QOUInteger index) const {
    GridControllerGuard guard(fLock);
    TGridLayoutControllerDelegate* d = delegate();
    if (d && d->qoObject()->respondsToSelector(QOSel("nextMajorIndexFromIndex:")))
        return d->nextMajorIndexFromIndex(index);
    // The largest index stands for having no next one, whether the delegate is absent or lacks the
    // method.
    return std::numeric_limits<QOUInteger>::max();
}

std::vector<QOPoint> RV_TGridLayoutController::occupyGridSpots(QOUInteger count) {
    GridControllerGuard guard(fLock);
    TGridLayoutControllerDelegate* d = delegate();
    if (!d) return {};
    return d->occupyGridSpots(count);
}

// Rebuilds the grid's record of taken spots and sorts the points: invalid ones go to the place
// set, those not up for snapping become obstacles, and those already close to a free spot keep it.
// The rest go to the snap set. No point is changed here. Points are handled in index order, so of
// two candidates for the same spot the earlier one keeps it.
void RV_TGridLayoutController::_buildOccupiedGridMap_inIndexesToTryToSnap_outIndexesToSnap_outIndexesToPlace(
    const std::vector<QOPoint>* anchorPoints, const QOIndexSet* indexesToTryToSnap,
    QOMutableIndexSet* outIndexesToSnap, QOMutableIndexSet* outIndexesToPlace) {
    GridControllerGuard guard(fLock);
    TGridLayoutControllerDelegate* d = delegate();
    // Cleared before the delegate check, so the caller never reads indexes from an earlier run.
    if (outIndexesToSnap) outIndexesToSnap->removeAllIndexes();
    if (outIndexesToPlace) outIndexesToPlace->removeAllIndexes();
    if (!d) return;
    // Also runs when there are no points at all, so passing null leaves an empty grid rather than
    // the previous occupancy.
    d->clearAllItemLocations();
    if (!anchorPoints) return;

    const QOPoint invalid = d->invalidAnchorPoint();
    const std::vector<QOPoint>& points = *anchorPoints;
    for (QOUInteger i = 0; i < points.size(); ++i) {
        const QOPoint p = points[i];
        // Tested before the snap set, so a point without a position is placed even if its index
        // was not up for snapping.
        if (p == invalid) {
            if (outIndexesToPlace) outIndexesToPlace->addIndex(i);
            continue;
        }
        const QORect cell = GridCellAtAnchor(_anchoredCellFrame, p);
        RV_TDesktopGridLayout* grid = d->gridLayoutForRect(&cell);
        const bool toSnap = indexesToTryToSnap && indexesToTryToSnap->containsIndex(i);
        if (!toSnap) {
            // An obstacle: it stays and takes every cell it overlaps.
            if (grid) grid->occupyGridSpotsForRect(&cell);
            continue;
        }
        bool kept = false;
        if (grid) {
            const QOPoint location = grid->nearestGridLocation(p);
            const QOPoint anchor = grid->anchorAtGridLocation(location);
            const QOSize dimensions = grid->gridDimensions();
            // The nearest location can fall outside the grid, so it is checked against the grid's
            // dimensions before its spot is used.
            const bool inGrid = location.x >= 0 && location.y >= 0 && location.x < dimensions.width &&
                                location.y < dimensions.height;
            // Both distances must be strictly below the limit: 1.5 away from the anchor keeps the
            // spot, 2 away does not. A kept icon is not pulled onto the anchor; only its spot is
            // marked as taken.
            if (inGrid && std::fabs(p.x - anchor.x) < kGridKeepDistance &&
                std::fabs(p.y - anchor.y) < kGridKeepDistance && QORectContainsRect(grid->frame(), cell) &&
                !grid->itemAtLocation(&location)) {
                grid->setItemLocation(&location);
                kept = true;
            }
        }
        // A point for which the delegate has no grid ends up here as well, and the snap pass then
        // hands it on for placing.
        if (!kept && outIndexesToSnap) outIndexesToSnap->addIndex(i);
    }
}

// Returns true if at least one icon was snapped or spots were handed out. Icons that merely kept
// their place do not count. The points are edited in place, and the lock is held throughout so
// that occupancy cannot change between the passes.
bool RV_TGridLayoutController::snapIndexes_ofAnchorPointsToGrid_unique(const QOIndexSet* indexes,
                                                                       std::vector<QOPoint>* anchorPoints,
                                                                       bool unique) {
    GridControllerGuard guard(fLock);
    TGridLayoutControllerDelegate* d = delegate();
    if (!d || !anchorPoints) return false;

    TQORef<QOMutableIndexSet> toSnap = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
    TQORef<QOMutableIndexSet> toPlace = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
    // Obstacles and kept icons claim their spots first, so the snapping below sees them as taken.
    _buildOccupiedGridMap_inIndexesToTryToSnap_outIndexesToSnap_outIndexesToPlace(anchorPoints, indexes,
                                                                                  toSnap, toPlace);

    std::vector<QOPoint>& points = *anchorPoints;
    bool snapped = false;
    for (QOUInteger i : *toSnap) {
        const QOPoint p = points[i];
        const QORect cell = GridCellAtAnchor(_anchoredCellFrame, p);
        RV_TDesktopGridLayout* grid = d->gridLayoutForRect(&cell);
        bool accepted = false;
        if (grid) {
            struct Candidate {
                QOPoint location;
                QOPoint anchor;
                double score = 0;
                bool open = false;
            };
            std::array<Candidate, 4> candidates;
            for (int32_t code = 0; code < 4; ++code) {
                Candidate& c = candidates[static_cast<size_t>(code)];
                c.location = grid->gridLocationInDirection_fromAnchor(code, p);
                // A negative location means there is no spot in that direction; the candidate
                // stays closed and is never picked.
                if (c.location.x < 0 || c.location.y < 0) continue;
                c.anchor = grid->anchorAtGridLocation(c.location);
                const double dx = p.x - c.anchor.x, dy = p.y - c.anchor.y;
                // The squared distance ranks the same as the distance itself and needs no square
                // root: 3 across and 4 down scores 25.
                c.score = dx * dx + dy * dy;
                c.open = true;
            }
            // Each attempt closes the nearest open candidate, so a rejected one is not tried
            // twice. On equal scores the lower direction code wins.
            for (int attempt = 0; attempt < 4 && !accepted; ++attempt) {
                Candidate* best = nullptr;
                for (Candidate& c : candidates)
                    if (c.open && (!best || c.score < best->score)) best = &c;
                if (!best) break;
                best->open = false;
                const bool inside =
                    QORectContainsRect(grid->frame(), GridCellAtAnchor(_anchoredCellFrame, best->anchor));
                const bool free = !grid->itemAtLocation(&best->location);
                // Measured per axis: a spot 10 across and 12 down is near, one 16 across and 0
                // down is not.
                const bool near = std::fabs(best->anchor.x - p.x) < kGridShareDistance &&
                                  std::fabs(best->anchor.y - p.y) < kGridShareDistance;
                // The cell must fit in the grid's frame in either case. A taken spot is acceptable
                // only if spots need not be unique and the icon is already near it.
                if (inside && (free || (!unique && near))) {
                    // Marked at once, so the icons that follow in this loop find the spot taken.
                    grid->setItemLocation(&best->location);
                    points[i] = best->anchor;
                    accepted = true;
                }
            }
        }
        if (accepted)
            snapped = true;
        else
            toPlace->addIndex(i);
    }

    // Asked only after the snapping is done, so the spots it took are already on record. The set
    // now holds both points without a position and those that found no acceptable candidate.
    const std::vector<QOPoint> spots = d->occupyGridSpots(toPlace->count());
    if (spots.empty()) return snapped;
    size_t next = 0;
    for (QOUInteger i : *toPlace) {
        // The grid may return fewer spots than requested. With five icons and three spots, the
        // three lowest indexes get them and the other two points keep their old values.
        if (next >= spots.size()) break;
        points[i] = spots[next++];
    }
    return true;
}

std::vector<QOPoint> RV_TGridLayoutController::findAvailableAnchorPoints_occupiedAnchorPoints(
    QOUInteger count, const std::vector<QOPoint>* occupied) {
    // Returns before the rebuild, so a request for nothing leaves the recorded occupancy as it
    // was.
    if (count == 0) return {};
    GridControllerGuard guard(fLock);
    // With no snap set, each valid point counts as an obstacle and takes the cells it overlaps.
    // The lock is held across the rebuild and the request, so no other caller can alter the record
    // in between.
    _buildOccupiedGridMap_inIndexesToTryToSnap_outIndexesToSnap_outIndexesToPlace(occupied, nullptr, nullptr,
                                                                                  nullptr);
    return occupyGridSpots(count);
}

// ---------------------------------------------------------------------------------------------
// RV_TViewGridLayoutControllerDelegate

RV_TViewGridLayoutControllerDelegate* RV_TViewGridLayoutControllerDelegate::init() {
    _gridLayout = AdoptQORef((new RV_TDesktopGridLayout)->init());
    _gridLayout->setLayoutStyle(TIconLayoutBitmap::kColumnsLeftToRight);
    _gridLayout->setJustifiedLayout(false);
    _gridLayout->setExpandsIfNeeded(true);
    return this;
}

RV_TViewGridLayoutControllerDelegate::~RV_TViewGridLayoutControllerDelegate() = default;

void RV_TViewGridLayoutControllerDelegate::setLayoutBounds(const QORect* bounds) {
    // Null is ignored and the previous frame stays.
    if (!bounds) return;
    GridDelegateGuard guard(_lock);
    _gridLayout->setFrame(*bounds);
}

void RV_TViewGridLayoutControllerDelegate::setLayoutInsets(const QOEdgeInsets* insets) {
    if (!insets) return;
    GridDelegateGuard guard(_lock);
    _gridLayout->setLeftMargin(insets->left);
    _gridLayout->setRightMargin(insets->right);
    _gridLayout->setTopMargin(insets->top);
    _gridLayout->setBottomMargin(insets->bottom);
}

void RV_TViewGridLayoutControllerDelegate::setAnchoredCellFrame(QORect anchoredCellFrame) {
    GridDelegateGuard guard(_lock);
    _gridLayout->setAnchoredCellFrame(anchoredCellFrame);
}

// The caller must already hold the lock; the setters use this form because the public getter would
// take it a second time. Styles 0 and 1 are rows, 2 and 3 columns, and the even ones run left to
// right.
bool RV_TViewGridLayoutControllerDelegate::layoutInRowsWhileLocked() const {
    return _gridLayout->layoutStyle() < 2;
}

bool RV_TViewGridLayoutControllerDelegate::isLTRLayoutWhileLocked() const {
    const int32_t style = _gridLayout->layoutStyle();
    return style == 0 || style == 2;
}

bool RV_TViewGridLayoutControllerDelegate::layoutInRows() const {
    GridDelegateGuard guard(_lock);
    return layoutInRowsWhileLocked();
}

bool RV_TViewGridLayoutControllerDelegate::isLTRLayout() const {
    GridDelegateGuard guard(_lock);
    return isLTRLayoutWhileLocked();
}

void RV_TViewGridLayoutControllerDelegate::setLayoutInRows(bool layoutInRows) {
    GridDelegateGuard guard(_lock);
    const bool ltr = isLTRLayoutWhileLocked();
    // Only the row or column half of the style changes. Style 3, columns from right to left,
    // becomes 1 when rows are requested.
    _gridLayout->setLayoutStyle(layoutInRows ? (ltr ? 0 : 1) : (ltr ? 2 : 3));
}

void RV_TViewGridLayoutControllerDelegate::setIsLTRLayout(bool isLTRLayout) {
    GridDelegateGuard guard(_lock);
    const bool rows = layoutInRowsWhileLocked();
    // The counterpart: the direction changes and the rows or columns stay, so style 1 becomes 0
    // for left to right.
    _gridLayout->setLayoutStyle(rows ? (isLTRLayout ? 0 : 1) : (isLTRLayout ? 2 : 3));
}

QOPoint RV_TViewGridLayoutControllerDelegate::invalidAnchorPoint() {
    // The controller compares points with this value exactly, so a point at (-1, -1) is treated as
    // having no position.
    return QOMakePoint(-1, -1);
}

QOUInteger RV_TViewGridLayoutControllerDelegate::totalNumberOfGridSpots() {
    GridDelegateGuard guard(_lock);
    return _gridLayout->numberOfGridSpots();
}

QOPoint RV_TViewGridLayoutControllerDelegate::anchorForIndex_offset(QOUInteger index, const QOPoint* offset) {
    GridDelegateGuard guard(_lock);
    // Returns before the offset is added; a shifted (-1, -1) would no longer be recognised as
    // invalid.
    if (index >= _gridLayout->numberOfGridSpots()) return QOMakePoint(-1, -1);
    QOPoint anchor = _gridLayout->anchorForIndex(index);
    if (offset) {
        anchor.x += offset->x;
        anchor.y += offset->y;
    }
    return anchor;
}

RV_TDesktopGridLayout* RV_TViewGridLayoutControllerDelegate::gridLayoutForRect(const QORect* rect) {
    (void)rect;
    // There is one grid, so the rectangle makes no difference. The lock covers only the fetch of
    // the pointer: the grid still belongs to the delegate, and the controller's later calls on it
    // are protected by the controller's own lock.
    GridDelegateGuard guard(_lock);
    return _gridLayout.get();
}

std::vector<QOPoint> RV_TViewGridLayoutControllerDelegate::occupyGridSpots(QOUInteger count) {
    GridDelegateGuard guard(_lock);
    return _gridLayout->occupyGridSpots(count);
}

void RV_TViewGridLayoutControllerDelegate::clearAllItemLocations() {
    GridDelegateGuard guard(_lock);
    _gridLayout->clearAllItemLocations();
}

// ---------------------------------------------------------------------------------------------
// RV_TViewGridLayoutController

RV_TViewGridLayoutController* RV_TViewGridLayoutController::init() {
    RV_TGridLayoutController::init();
    // Must exist before the two layout setters below, which forward to it. Together they end at
    // style 0, rows from left to right, whatever style the delegate starts with.
    _delegate = AdoptQORef((new RV_TViewGridLayoutControllerDelegate)->init());
    setLayoutInRows(true);
    setIsLTRLayout(true);
    // The controller starts with the grid's own cell frame, so that both measure the same cells.
    RV_TGridLayoutController::setAnchoredCellFrame(QOMakeRect(0, 0, 32, 32));
    return this;
}

RV_TViewGridLayoutController::~RV_TViewGridLayoutController() = default;

void RV_TViewGridLayoutController::setLayoutBounds(const QORect* bounds) {
    // The controller's lock is taken first and the delegate's inside it. Since a snap holds the
    // former from start to end, the bounds cannot change halfway through one.
    GridControllerGuard guard(controllerLock());
    _delegate->setLayoutBounds(bounds);
}

void RV_TViewGridLayoutController::setLayoutInsets(const QOEdgeInsets* insets) {
    GridControllerGuard guard(controllerLock());
    _delegate->setLayoutInsets(insets);
}

void RV_TViewGridLayoutController::setAnchoredCellFrame(QORect anchoredCellFrame) {
    GridControllerGuard guard(controllerLock());
    // The early return relies on the controller and the grid already holding the same frame, so
    // both are updated together under this lock. If they drifted apart, the cells tested here
    // would no longer match the grid's spots.
    if (anchoredCellFrame == RV_TGridLayoutController::anchoredCellFrame()) return;
    RV_TGridLayoutController::setAnchoredCellFrame(anchoredCellFrame);
    _delegate->setAnchoredCellFrame(RV_TGridLayoutController::anchoredCellFrame());
}

bool RV_TViewGridLayoutController::layoutInRows() const {
    GridControllerGuard guard(controllerLock());
    return _delegate->layoutInRows();
}

void RV_TViewGridLayoutController::setLayoutInRows(bool layoutInRows) {
    GridControllerGuard guard(controllerLock());
    _delegate->setLayoutInRows(layoutInRows);
}

bool RV_TViewGridLayoutController::isLTRLayout() const {
    GridControllerGuard guard(controllerLock());
    return _delegate->isLTRLayout();
}

void RV_TViewGridLayoutController::setIsLTRLayout(bool isLTRLayout) {
    GridControllerGuard guard(controllerLock());
    // Points handed out earlier are copies and do not move; only later requests follow the new
    // direction.
    _delegate->setIsLTRLayout(isLTRLayout);
}
