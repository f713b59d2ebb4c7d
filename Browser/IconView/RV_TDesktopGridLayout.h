// A desktop-style icon grid laid over a frame: the columns and rows of equal cells that fit in
// the frame less its margins, each cell's frame and anchor (the point an icon in the cell is placed
// at: the cell's origin less the origin of `anchoredCellFrame`), the grid location nearest a
// point, and the occupancy of the cells in a `TIconLayoutBitmap`, which it reserves runs of free
// cells from and marks the cells a rectangle covers in.
//
// Three kinds of coordinate: a grid location (column, row; (-1, -1) for none), an anchor in the
// frame's space, and an index counting cells along rows (row styles 0, 1) or along columns
// (column styles 2, 3). Styles 1 and 3 run right to left; any style but 1, 2 and 3 lays out as 0.
//
// A change of frame, cell frame, style or expansion recomputes the dimensions, and a change of
// size or style clears the occupancy; margins and the justified flag are only stored and take
// effect with the next of those. Not locked: the owner serialises every call.
#pragma once

#include "Browser/IconView/TIconLayoutBitmap.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

#include <cstdint>
#include <vector>

class RV_TDesktopGridLayout : public QOObject {
    QO_CLASS(RV_TDesktopGridLayout, QOObject)
public:
    // Style 0, not justified, frame (0, 0, 500, 500), margins 4, cells (0, 0, 32, 32).
    RV_TDesktopGridLayout* init();
    RV_TDesktopGridLayout*
    initWithFrame_anchoredCellFrame_layoutStyle_justifiedLayout(QORect frame, QORect anchoredCellFrame,
                                                                int32_t layoutStyle, bool justifiedLayout);

    // -- Configuration. These four recompute the grid when the value differs.
    int32_t layoutStyle() const { return _layoutStyle; }
    void setLayoutStyle(int32_t layoutStyle);
    QORect frame() const { return _frame; }
    void setFrame(QORect frame);
    QORect anchoredCellFrame() const { return _anchoredCellFrame; }
    void setAnchoredCellFrame(QORect anchoredCellFrame);
    bool expandsIfNeeded() const { return fLayoutBitmap.Expands(); }
    void setExpandsIfNeeded(bool expandsIfNeeded);

    // Stored only.
    bool justifiedLayout() const { return _justifiedLayout; }
    void setJustifiedLayout(bool justifiedLayout) { _justifiedLayout = justifiedLayout; }
    double topMargin() const { return _topMargin; }
    void setTopMargin(double margin) { _topMargin = margin; }
    double bottomMargin() const { return _bottomMargin; }
    void setBottomMargin(double margin) { _bottomMargin = margin; }
    double leftMargin() const { return _leftMargin; }
    void setLeftMargin(double margin) { _leftMargin = margin; }
    double rightMargin() const { return _rightMargin; }
    void setRightMargin(double margin) { _rightMargin = margin; }

    // The size of `anchoredCellFrame`.
    QOSize cellSize() const { return _cellSize; }
    // The bitmap's columns (width) and rows (height); more than the frame holds once it grew.
    QOSize gridDimensions() const;
    // Styles 2 and 3 (of the style laid out).
    bool isVerticalLayout() const;
    // Styles 0 and 2 (of the style laid out).
    bool isLTRLayout() const;
    // The occupancy, for inspection.
    const TIconLayoutBitmap& layoutBitmap() const { return fLayoutBitmap; }

    // -- Geometry.
    // The frame less the margins: (x + left, y + bottom, width − left − right, height − top − bottom).
    QORect layoutFrame() const;
    // Whole columns and rows of cells in `layoutFrame`, each at least 1.
    QOSize calculateGridDimensions() const;
    // Applies the style laid out and the dimensions to the bitmap, clearing it on any change.
    void updateGrid();
    // Top and bottom margins plus n cell heights.
    double heightForRows(QOUInteger rows) const;
    // The frame of the cell at a grid location; NO (and the cell size at the origin) outside the grid.
    bool getCellFrame_atGridLocation(QORect* cellFrame, QOPoint gridLocation) const;
    // The anchor of the cell (of the cell at the origin outside the grid), rounded half away from zero.
    QOPoint anchorAtGridLocation(QOPoint gridLocation) const;
    QOPoint anchorForIndex(QOUInteger index) const;
    // The index itself at the start of a row (row styles) or column (column styles), else the
    // start of the next one; all bits set when that lies beyond the last cell.
    QOUInteger nextMajorIndexFromIndex(QOUInteger index) const;
    // Columns × rows.
    QOUInteger numberOfGridSpots() const;
    // The column and row whose anchors lie nearest the point over the whole frame. Beyond the
    // frame: before row 0's side row 0, past the far side the row count (outside the grid); the
    // same for columns, mirrored in right-to-left grids. (-1, -1) for a coordinate that is NaN.
    QOPoint nearestGridLocation(QOPoint point) const;
    // A grid location beside the point's nearest one: codes 0 and 2 the column on the left of the
    // point, 1 and 3 the one on its right; 0 and 1 the row on the lower-numbered side of it, 2 and
    // 3 the one on the higher. (-1, -1) outside the grid.
    QOPoint gridLocationInDirection_fromAnchor(int32_t direction, QOPoint point) const;

    // -- Occupancy (locations truncated to whole cells).
    bool itemAtLocation(const QOPoint* gridLocation) const;
    bool setItemLocation(const QOPoint* gridLocation);
    void clearAllItemLocations();
    // The bitmap's next open cell and whether the grid is now full.
    bool nextOpenLocation(QOPoint* gridLocation);
    // Reserves up to n free cells and answers their anchors in order; an expanding grid grows
    // ahead by enough rows or columns for the rest once its last cell is taken.
    std::vector<QOPoint> occupyGridSpots(QOUInteger count);
    // Marks every cell the rectangle overlaps with a positive width and height (an expanding grid
    // first grows to take it along its major direction).
    void occupyGridSpotsForRect(const QORect* rect);

protected:
    ~RV_TDesktopGridLayout() override;

private:
    TIconLayoutBitmap::LayoutStyle appliedStyle() const;

    int32_t _layoutStyle = 0;
    bool _justifiedLayout = false;
    QORect _frame = QOMakeRect(0, 0, 500, 500);
    double _topMargin = 4.0;
    double _bottomMargin = 4.0;
    double _leftMargin = 4.0;
    double _rightMargin = 4.0;
    QORect _anchoredCellFrame = QOMakeRect(0, 0, 32, 32);
    QOSize _cellSize = QOMakeSize(32, 32);
    TIconLayoutBitmap fLayoutBitmap;
};
