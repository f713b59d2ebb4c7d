// RV_TListHeaderRowView: the list's column titles, drawn as a row of the outline. It is the row
// view of the fake header row (row 0 of a list that is not grouped, floating at the top as a
// group row) and of every group row of a grouped list; the group header that has reached the top
// floats there and shows the full column header, the others only the group's name.
//
// One header cell per table column, laid out over its column (hidden columns keep a cell of
// their own). Mouse input on the header becomes list actions: a click on a title sorts, a drag
// moves the column, a press on a divider resizes it, a double click on a divider fits it, a
// secondary click shows the column menu. The row keeps the controller's headerRowView pointing at
// the header that floats, and fades in a group header's titles as it reaches the top.
//
// Main thread only.
#pragma once

#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <vector>

class QOEvent;
class QOMenu;
class RV_TListHeaderRowView;
class RV_TListView;

// What the header rows ask of the list view controller. Every operation has a neutral answer
// here; the controller overrides them.
class TListHeaderRowViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TListHeaderRowViewDelegate)
public:
    // "headerRowView:viewForTableColumn:": a new header cell for the column.
    virtual RV_TListHeaderCellView* headerRowView_viewForTableColumn(RV_TListHeaderRowView* rowView,
                                                                     QOTableColumn* column);
    // "headerRowView:updateCellView:forTableColumn:": adjusts a cell at each layout.
    virtual void headerRowView_updateCellView_forTableColumn(RV_TListHeaderRowView* rowView,
                                                             RV_TListHeaderCellView* cellView,
                                                             QOTableColumn* column) {
        (void)rowView;
        (void)cellView;
        (void)column;
    }
    // "headerRowViewColumns": the outline's table columns, hidden ones included, in order.
    virtual std::vector<TQORef<QOTableColumn>> headerRowViewColumns();
    // "listView": the outline.
    virtual RV_TListView* listView() const { return nullptr; }
    // "isGrouping".
    virtual bool isGrouping() const { return false; }
    // "indexForNode:": the node's row (0 for the fake header node when not grouping); the
    // not-found marker without one.
    virtual int64_t indexForNode(const TRENode& node) const;
    // "setResizeCursorForColumn:": the resize cursor that suits the column.
    virtual void setResizeCursorForColumn(QOTableColumn* column) { (void)column; }
    // "resizeColumnFromRight:withEvent:": tracks a divider drag that resizes the column.
    virtual void resizeColumnFromRight_withEvent(QOTableColumn* column, QOEvent* event) {
        (void)column;
        (void)event;
    }
    // "menuForColumnHeaders": the column menu.
    virtual QOMenu* menuForColumnHeaders() { return nullptr; }
    // "headerRowView", "setHeaderRowView:": the header row that floats now; a new one takes the
    // sort column and direction.
    virtual RV_TListHeaderRowView* headerRowView() const { return nullptr; }
    virtual void setHeaderRowView(RV_TListHeaderRowView* rowView) { (void)rowView; }
    // The row also sends the controller, as the outline's delegate, "outlineView:
    // didClickTableColumn:" (a click on a title) and "outlineView:sizeToFitWidthOfColumn:" (a
    // double click on a divider).
};

class RV_TListHeaderRowView : public QOTableRowView {
    QO_CLASS(RV_TListHeaderRowView, QOTableRowView)
public:
    // The list's header row (no node).
    RV_TListHeaderRowView* initWithFrame_delegate(QORect frame, TListHeaderRowViewDelegate* delegate);
    // A group header row for the group node.
    RV_TListHeaderRowView* initAsGroupHeader_node_delegate(QORect frame, const TRENode& node,
                                                           TListHeaderRowViewDelegate* delegate);

    // Weak: null once the controller is gone or torn down.
    TListHeaderRowViewDelegate* delegate() const;
    // A new delegate with a list view sets tableInset to that outline's row inset.
    void setDelegate(TListHeaderRowViewDelegate* delegate);
    const TRENode& node() const { return _node; }
    // A new node is stored and the row marked for layout and display.
    void setNode(const TRENode& node);
    bool isGroupHeader() const { return bool(_node); }

    QOInteger sortColumnIndex() const { return _sortColumnIndex; }
    // -1: no triangle. Otherwise the column's cell shows the triangle in the row's direction.
    void setSortColumnIndex(QOInteger index);
    bool isSortAscending() const { return _isSortAscending; }
    void setSortAscending(bool ascending);
    double tableInset() const { return _tableInset; }
    void setTableInset(double inset) { _tableInset = inset; }

    // The cells, one per table column in order, and the copy that follows a column drag.
    const std::vector<TQORef<RV_TListHeaderCellView>>& cellViews() const { return _cellViews; }
    RV_TListHeaderCellView* cellViewForDrag() const { return _cellViewForDrag.get(); }
    QOInteger columnBeingDragged() const { return _columnBeingDragged; }
    QOTrackingArea* headerTrackingArea() const { return _headerTrackingArea.get(); }
    bool isCursorOverDivider() const { return _isCursorOverDivider; }

    // One cell per table column: missing ones asked of the delegate, surplus ones removed from
    // the end.
    void updateCellViews();
    void layout() override;
    void performLayout();
    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override;
    // Which cells show, their fade and their separators.
    void performUpdateLayer();
    void setFloating(bool floating) override;
    void setFrameOrigin(QOPoint origin) override;
    // Marks the next group header's row view for display (grouped lists only).
    void updateNextFloatingHeader();
    // Each step of a column drag: the dragged column's index now and the pointer's offset.
    void setNeedsDisplayForColumn_draggedDelta(QOInteger column, double delta);
    // The count index, among the shown cells, of the divider under the event; -1 when none.
    QOInteger mouseInDivider(QOEvent* event);
    // The shown table column at that count index, or null.
    QOTableColumn* columnForDivider(QOInteger index);
    void updateCursor(QOEvent* event);
    void mouseEntered(QOEvent* event) override;
    void mouseExited(QOEvent* event) override;
    void mouseMoved(QOEvent* event) override;
    void mouseDown(QOEvent* event) override;
    QOMenu* menuForEvent(QOEvent* event) override;
    void handleMouseDown(QOEvent* event);
    // The first existing row view from row 1 on that is a list row view; null when none.
    QOTableRowView* firstRowViewIfAvailable();

protected:
    ~RV_TListHeaderRowView() override;
    void dealloc() override;

private:
    RV_TListHeaderRowView* commonInit(TListHeaderRowViewDelegate* delegate, QORect frame);
    void trackColumnDrag(QOInteger column, QOEvent* dragEvent);

    TRENode _node;
    QOInteger _columnBeingDragged = -1;
    TQORef<RV_TListHeaderCellView> _cellViewForDrag;
    std::vector<TQORef<RV_TListHeaderCellView>> _cellViews;
    QOInteger _sortColumnIndex = -1;
    bool _isSortAscending = true;
    TQORef<QOTrackingArea> _headerTrackingArea;
    bool _isCursorOverDivider = false;
    TQOWeakPtr<TListHeaderRowViewDelegate> _delegate;
    double _tableInset = 0;
};
