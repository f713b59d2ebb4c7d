// Placing free-standing icons on a desktop-style grid: snapping chosen icon positions to the
// nearest free grid spot, placing icons without a position in the next free spots, and handing
// out free positions for new icons while the others stay put.
//
// Positions are anchors (the point an icon is placed at; its cell is `anchoredCellFrame` offset
// by it), one per icon index in a vector the controller rewrites in place. The invalid anchor
// stands for an icon without a position. The grid's occupancy is rebuilt from the positions at
// the start of every snap and every search for free anchors, so nothing carries over between
// calls.
//
// - `RV_TGridLayoutController`: the algorithm; it asks its `delegate` for the grid (none here:
//   empty vectors and zero points).
// - `TGridLayoutControllerDelegate`: what that delegate answers.
// - `RV_TViewGridLayoutController` with `RV_TViewGridLayoutControllerDelegate`: one
//   `RV_TDesktopGridLayout` behind the delegate, configured by a view's bounds, insets, cell frame,
//   row or column order and direction.
//
// Threads: any. Every operation of the controller holds its recursive lock for its whole run;
// the view controller's configuration takes the same lock, so a configuration change never runs
// beside a snap or a reservation. Each operation of the view delegate holds the delegate's own
// lock for its run alone; configure the grid through the controller.
#pragma once

#include "Browser/IconView/RV_TDesktopGridLayout.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOThread.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"

#include <limits>
#include <vector>

class TGridLayoutControllerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TGridLayoutControllerDelegate)
public:
    // Required ("invalidAnchorPoint"): the anchor of an icon without a position.
    virtual QOPoint invalidAnchorPoint() = 0;
    // Required ("totalNumberOfGridSpots"): cells in the grid.
    virtual QOUInteger totalNumberOfGridSpots() = 0;
    // Required ("anchorForIndex:offset:"): the anchor of a cell by index, plus the offset.
    virtual QOPoint anchorForIndex_offset(QOUInteger index, const QOPoint* offset) = 0;
    // Required ("gridLayoutForRect:"): the grid that holds the rectangle.
    virtual RV_TDesktopGridLayout* gridLayoutForRect(const QORect* rect) = 0;
    // Required ("occupyGridSpots:"): reserves up to n free cells and answers their anchors.
    virtual std::vector<QOPoint> occupyGridSpots(QOUInteger count) = 0;
    // Required ("clearAllItemLocations"): every cell free.
    virtual void clearAllItemLocations() = 0;
    // Optional ("nextMajorIndexFromIndex:"): the first index of the next row or column.
    virtual QOUInteger nextMajorIndexFromIndex(QOUInteger index) {
        (void)index;
        return std::numeric_limits<QOUInteger>::max();
    }
};

class RV_TGridLayoutController : public QOObject {
    QO_CLASS(RV_TGridLayoutController, QOObject)
public:
    RV_TGridLayoutController* init() { return this; }

    // The cell of one icon relative to its anchor; the setter stores only a changed value.
    QORect anchoredCellFrame() const;
    virtual void setAnchoredCellFrame(QORect anchoredCellFrame);
    // The size of the cell frame.
    QOSize gridSize() const;
    // Nil here; subclasses supply one.
    virtual TGridLayoutControllerDelegate* delegate() const { return nullptr; }

    // The anchor of spot i below the grid's spot count, else the invalid anchor.
    QOPoint anchorForIndex(QOUInteger index) const;
    // The anchor of spot i mod t, moved a tenth of a cell (rounded down) in both axes per full
    // wrap (the invalid anchor for t = 0).
    QOPoint _anchorForIndex_totalNumGridSpots(QOUInteger index, QOUInteger total) const;
    // The delegate's answer, or all bits set when it has none.
    QOUInteger nextMajorIndexFromIndex(QOUInteger index) const;

    // Snaps the icons of `indexes` to free grid spots (or, when `unique` is NO, to a taken spot
    // within 15 points of them in both axes), treating the other icons as obstacles, then gives the
    // icons at the invalid anchor and those that found no spot the next free spots, in index
    // order, as far as they reach. True when a snap was accepted or a spot assigned.
    bool snapIndexes_ofAnchorPointsToGrid_unique(const QOIndexSet* indexes,
                                                 std::vector<QOPoint>* anchorPoints, bool unique);
    // n free anchors with every valid position taken as occupied (empty for n = 0, the grid
    // untouched).
    std::vector<QOPoint> findAvailableAnchorPoints_occupiedAnchorPoints(QOUInteger count,
                                                                        const std::vector<QOPoint>* occupied);
    // The delegate's free spots; empty without one.
    std::vector<QOPoint> occupyGridSpots(QOUInteger count);
    // Clears the grid and marks it from the positions: an icon within 2 points of the anchor of its
    // free nearest cell, wholly inside the grid's frame, keeps its place if it is to be snapped;
    // the other icons to snap go to `outIndexesToSnap`, the invalid ones to `outIndexesToPlace`,
    // and every icon not to snap marks the cells it overlaps.
    void _buildOccupiedGridMap_inIndexesToTryToSnap_outIndexesToSnap_outIndexesToPlace(
        const std::vector<QOPoint>* anchorPoints, const QOIndexSet* indexesToTryToSnap,
        QOMutableIndexSet* outIndexesToSnap, QOMutableIndexSet* outIndexesToPlace);

protected:
    ~RV_TGridLayoutController() override;

    // The lock every operation holds, and the configuration of subclasses with them.
    QORecursiveMutex& controllerLock() const { return fLock; }

private:
    mutable QORecursiveMutex fLock;
    QORect _anchoredCellFrame;
};

// The delegate of `RV_TViewGridLayoutController`: one grid, columns left to right and expanding
// until configured otherwise, behind the delegate protocol (without the optional next-major
// answer). Each operation holds `_lock` for its own run.
class RV_TViewGridLayoutControllerDelegate : public QOObject, public TGridLayoutControllerDelegate {
    QO_CLASS(RV_TViewGridLayoutControllerDelegate, QOObject)
public:
    RV_TViewGridLayoutControllerDelegate* init();

    // -- Configuration of the grid.
    void setLayoutBounds(const QORect* bounds);
    // Left, right, top and bottom margins, in that order (stored only, as the grid's margins are).
    void setLayoutInsets(const QOEdgeInsets* insets);
    void setAnchoredCellFrame(QORect anchoredCellFrame);
    // Row order (styles 0, 1) or column order (2, 3); left to right (0, 2) or right to left (1, 3).
    bool layoutInRows() const;
    void setLayoutInRows(bool layoutInRows);
    bool isLTRLayout() const;
    void setIsLTRLayout(bool isLTRLayout);
    // The same two answers, for a caller that holds `_lock`.
    bool layoutInRowsWhileLocked() const;
    bool isLTRLayoutWhileLocked() const;

    // -- TGridLayoutControllerDelegate.
    QOPoint invalidAnchorPoint() override;
    QOUInteger totalNumberOfGridSpots() override;
    QOPoint anchorForIndex_offset(QOUInteger index, const QOPoint* offset) override;
    RV_TDesktopGridLayout* gridLayoutForRect(const QORect* rect) override;
    std::vector<QOPoint> occupyGridSpots(QOUInteger count) override;
    void clearAllItemLocations() override;

protected:
    ~RV_TViewGridLayoutControllerDelegate() override;

private:
    mutable TSpinLock _lock;
    TQORef<RV_TDesktopGridLayout> _gridLayout;
};

// A grid layout controller over one grid that a view configures; starts in rows, left to right,
// with the grid's cell frame (0, 0, 32, 32).
class RV_TViewGridLayoutController : public RV_TGridLayoutController {
    QO_CLASS(RV_TViewGridLayoutController, RV_TGridLayoutController)
public:
    RV_TViewGridLayoutController* init();

    TGridLayoutControllerDelegate* delegate() const override { return _delegate.get(); }

    // The grid's frame.
    void setLayoutBounds(const QORect* bounds);
    // The grid's margins (taking effect with the next change of bounds, cell frame or order).
    void setLayoutInsets(const QOEdgeInsets* insets);
    // A different cell frame is stored here and given to the grid.
    void setAnchoredCellFrame(QORect anchoredCellFrame) override;
    bool layoutInRows() const;
    void setLayoutInRows(bool layoutInRows);
    bool isLTRLayout() const;
    void setIsLTRLayout(bool isLTRLayout);

protected:
    ~RV_TViewGridLayoutController() override;

private:
    TQORef<RV_TViewGridLayoutControllerDelegate> _delegate;
};
