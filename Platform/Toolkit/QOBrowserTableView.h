// The table of one column of a QOBrowser: a view-based table with two table columns, the name
// column (identifier QOBrowserTableViewNameColumnIdentifier) and the narrow branch column that
// shows the arrow of an item with children (QOBrowserTableViewBranchColumnIdentifier). It knows
// its column, its column controller (its data source and delegate) and its browser.
//
// - Left and Right move the focus between columns through the browser (swapped right to left);
//   Up, Down and type-select are the table's own.
// - Clicks are the table's own; the browser's doClick: and doDoubleClick: are its action and
//   double action.
// - Drops are validated and accepted by the browser's delegate for this table's column; the row
//   the drop targets is `_dropCandidateRow` (-1 when none). A drop "on" a row needs the pointer
//   over the row's content.
// - Drags of rows are written by the browser's delegate; the table runs them through its own
//   dragging session.
#pragma once

#include "Platform/Toolkit/QOTableView.h"

class QOBrowser;
class QOBrowserTableColumnViewController;

inline QOString* const QOBrowserTableViewNameColumnIdentifier = QOSTR("QOBrowserTableViewNameColumn");
inline QOString* const QOBrowserTableViewBranchColumnIdentifier = QOSTR("QOBrowserTableViewBranchColumn");

class QOBrowserTableView : public QOTableView {
    QO_CLASS(QOBrowserTableView, QOTableView)
public:
    QOBrowserTableView();
    // Adds the name and branch columns, no header, no intercell width.
    QOBrowserTableView* initWithFrame(QORect frame) override;

    // -- Where the table stands.
    QOInteger columnIndex() const { return fColumnIndex; }
    void setColumnIndex(QOInteger index) { fColumnIndex = index; }
    QOBrowserTableColumnViewController* columnController() const;
    void setColumnController(QOBrowserTableColumnViewController* controller);
    QOBrowser* browser() const;
    void setBrowser(QOBrowser* browser);

    // The item of a row (null out of range), and the row of an item (-1 when not shown). The
    // search asks for every row's item (the controller's rowForItem); a subclass that keeps a map
    // of its rows answers from it.
    virtual QOObject* itemAtRow(QOInteger row);
    virtual QOInteger rowForItem(const QOObject* item);

    // The widest fitting width of the realised cells of a table column (0 when none).
    double _sizeToFitWidthOfColumn(QOInteger column);

    // -- Drops.
    QOInteger _dropCandidateRow() const override;
    bool _onlyAcceptRowDropOnContent() const override { return true; }
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    QODragOperation draggingUpdated(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    bool performDragOperation(QODraggingInfo* info) override;

    // A moved row takes its item along (the controller fetches the items again); inserted and
    // removed rows shift the items the controller fetched, so that every row keeps its item.
    void moveRowAtIndex_toIndex(QOInteger from, QOInteger to) override;
    void insertRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options) override;
    void removeRowsAtIndexes_withAnimation(QOIndexSet* rows, QOTableViewAnimationOptions options) override;
    // Whether selected rows went with a removal since the browser last heard of a selection
    // change: that change is the table's correction, not a choice. Asking clears it.
    bool _takeSelectionLostToRemoval();

    // -- Drags.
    bool canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint point) override;
    // The delegate writes the rows on the drag pasteboard; the table's own session runs the drag.
    bool _dragWillBeginWithRecord(QOTableViewDragRecord& record) override;
    QOPasteboard* _dragPasteboardForRecord(const QOTableViewDragRecord& record) override;

    // -- Events.
    void mouseDown(QOEvent* event) override;
    QOMenu* menuForEvent(QOEvent* event) override;
    bool becomeFirstResponder() override;

protected:
    ~QOBrowserTableView() override;
    using QOTableView::_sizeToFitWidthOfColumn;
    bool _handleHorizontalArrow(QOEvent* event, bool right) override;
    QODragOperation _validateDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                                QOTableViewDropOperation operation) override;
    bool _acceptDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                   QOTableViewDropOperation operation) override;
    bool _dataSourceWritesRows() const override;
    bool _shouldTypeSelectForEvent_withString(QOEvent* event, QOString* string) override;
    bool _shouldEditColumn_row(QOTableColumn* column, QOInteger row) override;

private:
    QOWeak<QOBrowserTableColumnViewController> fColumnController;
    QOWeak<QOBrowser> fBrowser;
    QOInteger fColumnIndex = -1;
    bool fSelectionLostToRemoval = false;
};
