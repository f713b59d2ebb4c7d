// RV_TColumnView: the view of the column presentation, the toolkit's column browser with this
// system's column, table and table-controller classes. Its delegate and data source is the column
// view controller, which the view reaches as `controller`.
//
// On top of the browser the view
// - announces every item a column starts and stops showing (TColumnViewDelegate), so that the
//   controller keeps exactly one observation per shown container: start-using right after a
//   column is added, stop-using for each removed column, rightmost first, while it still exists;
// - adds the multi-item preview column when two or more items are selected;
// - runs the browser's selection and expansion operations inside column-optimizer scopes, so that
//   the controller synchronises its target path once per user action;
// - draws one drop highlight around a whole group when the drop target is a group header row;
// - computes a column's ideal width from its table's content.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserColumnView.h"
#include "Platform/Toolkit/QODraggingInfo.h"

#include <cstdint>

class QOEvent;
class QOIndexSet;
class QOTableView;
class QOWindow;
class RV_TBrowserTableView;
class RV_TColumnView;
class RV_TColumnViewController;

// What the column view tells its delegate about the items its columns show.
class TColumnViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TColumnViewDelegate)
public:
    // "columnView:willStartUsingItem:forColumn:": the column now shows the item (a node object,
    // or an array of node objects for the multi-item preview column).
    virtual void columnView_willStartUsingItem_forColumn(RV_TColumnView* view, QOObject* item,
                                                         int64_t column) = 0;
    // "columnView:willStopUsingItem:forColumn:": the column is about to be removed.
    virtual void columnView_willStopUsingItem_forColumn(RV_TColumnView* view, QOObject* item,
                                                        int64_t column) = 0;
};

class RV_TColumnViewClass;

class RV_TColumnView : public QOBrowser {
    QO_CLASS(RV_TColumnView, QOBrowser)
public:
    // -- Delegate and controller. The null placeholder counts as none.
    TColumnViewDelegate* delegate() const;
    void setDelegate(QOObject* delegate) override;
    RV_TColumnViewController* controller() const;

    // -- Tables.
    // The table of the column when it is one of ours; null for the preview column or none.
    RV_TBrowserTableView* browserTableViewAtIndex(int64_t column) const;
    // The column whose table is `table`, searched from the last column down; kQONotFound when
    // none is.
    int64_t indexForBrowserTableView(const QOTableView* table) const;
    // The column's table becomes its window's first responder.
    void setFocusOnColumn(int64_t column);
    bool isDropCandidateAtRow_column(int64_t row, int64_t column) const;
    void setColumnWidthToIdealWidth(int64_t column);
    // The browser's minimum width, or the width of the name column's fitting width plus the
    // branch column and 2 points as a column width, whichever is larger; truncated.
    int64_t idealWidthForColumn(int64_t column);

    // -- Fixed answers.
    void setFrame(QORect frame) override;
    bool wantsUpdateLayer() const override { return true; }
    bool acceptsFirstResponder() override { return true; }
    // True unless Command alone is held.
    bool shouldDelayWindowOrderingForEvent(QOEvent* event) override;
    // The browser's own correction of the selection is off: the controller keeps the selection.
    void _ensureValidSelection() override;

    // -- Columns.
    // Two or more selected items with the preview column on: the multi-item preview column;
    // otherwise the browser's column.
    void addColumn() override;
    // Adds the column of the item (a node stands for its presentation node) and announces it.
    void addColumnForItem(QOObject* item) override;
    // Announces the removed columns (highest first), commits an inline rename when the last
    // column changes, then lets the browser remove them, all in one optimizer scope. Without a
    // delegate the columns stay as they are.
    void setLastColumn(int64_t column) override;
    // Nothing while the controller closes its target.
    void loadColumnZero() override;
    // The browser's reload, then the editor follows its row and (with automatic widths) the
    // column takes its ideal width.
    void reloadColumn(int64_t column) override;

    // -- Selection and expansion, each in one optimizer scope.
    bool shouldIgnoreNextDoClick() const { return _shouldIgnoreNextDoClick; }
    void setShouldIgnoreNextDoClick(bool ignore) { _shouldIgnoreNextDoClick = ignore; }
    void doClick(QOObject* sender) override;
    void doDoubleClick(QOObject* sender) override;
    void selectRowIndexes_inColumn(QOIndexSet* indexes, int64_t column) override;
    void _collapseAutoExpandedItems() override;

    // -- Drag destination: the controller decides; the view keeps the group highlight.
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    void updateDraggingItemsForDrag(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    void cancelDropFeedback();
    void _setDropTargetColumn_targetRow_targetDropOperation_dragOperation(QOInteger column, QOInteger row,
                                                                          QOBrowserDropOperation dropOperation,
                                                                          QODragOperation dragOperation) override;
    void _drawDropHighlight() override;
    // The recorded target (kept after the feedback ends) and the drag operation (0: no feedback).
    int64_t targetColumn() const { return _targetColumn; }
    int64_t targetRow() const { return _targetRow; }
    QOBrowserDropOperation targetDropOperation() const { return _targetDropOperation; }
    QODragOperation dragOperation() const { return _dragOperation; }
    // The rectangle the group highlight covers in this view's coordinates: the group header of
    // the recorded target and every row of its group. Zero when the target is no group row.
    QORect groupDropHighlightRect();

    // -- Moves and backing changes, announced as the library's views announce them.
    void viewWillMoveToWindow(QOWindow* window) override;
    void viewDidMoveToWindow() override;
    void viewWillMoveToSuperview(QOView* superview) override;
    void viewDidMoveToSuperview() override;
    void viewDidChangeBackingProperties() override;

protected:
    ~RV_TColumnView() override;

private:
    // Whether (row, column) is a group row, as the controller says.
    bool isGroupRowAt(int64_t row, int64_t column) const;

    bool _shouldIgnoreNextDoClick = false;
    int64_t _targetColumn = -1;
    int64_t _targetRow = -1;
    QOBrowserDropOperation _targetDropOperation = QOBrowserDropOn;
    QODragOperation _dragOperation = QODragOperationNone;
};

// The class object: the classes every column is built from.
class RV_TColumnViewClass : public QOBrowserClass {
public:
    using QOBrowserClass::QOBrowserClass;
    // RV_TBrowserColumnView, RV_TBrowserTableView, RV_TViewBasedBrowserTableColumnViewController.
    QOClass* browserColumnViewClass() const override;
    QOClass* browserTableViewClass() const override;
    QOClass* tableColumnViewControllerClass() const override;
};

// The container view of one column: the browser's, unchanged.
class RV_TBrowserColumnView : public QOBrowserColumnView {
    QO_CLASS(RV_TBrowserColumnView, QOBrowserColumnView)
protected:
    ~RV_TBrowserColumnView() override = default;
};
