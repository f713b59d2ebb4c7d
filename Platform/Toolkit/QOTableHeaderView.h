// The header of a table: one header cell per shown column with the column's title, and the user's
// gestures on it. A click on a title sorts by that column (the table's sort descriptors), a drag
// on a title moves the column (when the table allows reordering), a drag on a divider resizes the
// column on its leading side (when resizing is allowed and the column resizes by the user).
// Tracking runs a nested loop in the event-tracking mode; a drag starts after 3 points.
//
// The header lies above the table's clip view in the scroll view and scrolls sideways with it.
#pragma once

#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOView.h"

class QOTableView;

// A header cell: the title (the cell's string value) with its alignment and font, and the sort
// indicator of the table's first sort descriptor when the column is its key.
class QOTableHeaderCell : public QOCell {
    QO_CLASS(QOTableHeaderCell, QOCell)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTableHeaderCell();
    QOTableHeaderCell* init() override;

    // The triangle of a sort: ascending points up. Priority 0 is the first descriptor; the cell
    // shows only that one.
    virtual void drawSortIndicatorWithFrame_inView_ascending_priority(QORect frame, QOView* view,
                                                                      bool ascending, QOInteger priority);
    virtual QORect sortIndicatorRectForBounds(QORect bounds) const;
    void drawWithFrame_inView(QORect frame, QOView* view) override;
    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;
    QOSize cellSize() const override;

    // Set by the header view while it draws the cell: whether to show the indicator and how.
    void _setSortIndicator(bool shown, bool ascending) {
        fSortShown = shown;
        fSortAscending = ascending;
    }

protected:
    ~QOTableHeaderCell() override;
    void copySettingsInto(QOCell* other) const override;

private:
    bool fSortShown = false;
    bool fSortAscending = true;
};

class QOTableHeaderView : public QOView {
    QO_CLASS(QOTableHeaderView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTableHeaderView();
    QOTableHeaderView* initWithFrame(QORect frame) override;

    // The table (a back-pointer: the table holds its header).
    QOTableView* tableView() const { return fTableView; }
    virtual void setTableView(QOTableView* tableView);

    // The rectangle of a column's header (the column's rectangle in x, the header's height).
    virtual QORect headerRectOfColumn(QOInteger column);
    QOInteger columnAtPoint(QOPoint point) const;

    // While the user drags a column: its index and the distance it moved (else -1 and 0); while
    // the user resizes one: its index (else -1).
    QOInteger draggedColumn() const { return fDraggedColumn; }
    double draggedDistance() const { return fDraggedDistance; }
    QOInteger resizedColumn() const { return fResizedColumn; }

    // Titles keep the same leading inset as the cells below them.
    bool _alignTitleWithDataCell() const { return fAlignTitleWithDataCell; }
    void _setAlignTitleWithDataCell(bool flag);

    // Draws the header of the column being dragged at its dragged place (called while drawing
    // during a column drag).
    virtual void _drawHeaderDragImageForColumn(QOInteger column);

    bool isFlipped() const override { return true; }
    void drawRect(QORect dirtyRect) override;
    void mouseDown(QOEvent* event) override;
    bool acceptsFirstMouse(QOEvent* event) override;
    // The divider (between two column headers) nearest the point within 3 points, as the index of
    // the column on its leading side; -1 when none.
    QOInteger _columnForDividerAtPoint(QOPoint point) const;
    // Moves the column with the pointer from the event on (a drag event of a press the caller
    // tracked; the offsets count from the application's current mouse-down when it is that
    // window's), reporting each step through the table's _setNeedsDisplayForColumn_draggedDelta,
    // until the mouse goes up. For views that draw the titles themselves and hand the drag over
    // once it has begun.
    virtual void _reorderColumn_withEvent(QOInteger column, QOEvent* event);

protected:
    ~QOTableHeaderView() override;

private:
    void trackResize(QOInteger column, QOEvent* event);
    void trackMove(QOInteger column, QOEvent* event, QOPoint start);

    QOTableView* fTableView = nullptr; // back-pointer
    QOInteger fDraggedColumn = -1;
    double fDraggedDistance = 0;
    QOInteger fResizedColumn = -1;
    bool fAlignTitleWithDataCell = false;
};
