// Outline views: a table whose rows are the items of a tree, shown to the depth the user expands.
//
// - Items come from the data source (children of an item, the null item being the root) or from
//   a "content" binding to a tree controller's arranged objects (QOTreeNode: child nodes and
//   leaves); "selectionIndexPaths" and "sortDescriptors" are the other exposed bindings, written
//   back when the user selects or sorts.
// - The outline holds the items it was given and finds them again by equality and hash:
//   rowForItem is O(1). Each item is fetched once per row it shows (one child:ofItem: per child
//   of an expanded item), never again for a scroll.
// - The root (the null item) is always expanded. Expanding asks shouldExpandItem:, posts the
//   will-expand notification, shows the children and posts the did-expand notification (the item
//   under the user-info key "QOObject"); collapsing likewise. Left and right arrows collapse and
//   expand the selected items (with Option: their children too).
// - The outline column (the first column unless set) indents each level by indentationPerLevel
//   and shows the disclosure triangle of expandable items before the cell.
#pragma once

#include "Platform/Toolkit/QOTableView.h"

#include <memory>

class QOOutlineView;
class QOPasteboard;
class QOTintConfiguration;

inline QOString* const QOOutlineViewSelectionDidChangeNotification =
    QOSTR("QOOutlineViewSelectionDidChangeNotification");
inline QOString* const QOOutlineViewSelectionIsChangingNotification =
    QOSTR("QOOutlineViewSelectionIsChangingNotification");
inline QOString* const QOOutlineViewColumnDidMoveNotification =
    QOSTR("QOOutlineViewColumnDidMoveNotification");
inline QOString* const QOOutlineViewColumnDidResizeNotification =
    QOSTR("QOOutlineViewColumnDidResizeNotification");
inline QOString* const QOOutlineViewItemWillExpandNotification =
    QOSTR("QOOutlineViewItemWillExpandNotification");
inline QOString* const QOOutlineViewItemDidExpandNotification =
    QOSTR("QOOutlineViewItemDidExpandNotification");
inline QOString* const QOOutlineViewItemWillCollapseNotification =
    QOSTR("QOOutlineViewItemWillCollapseNotification");
inline QOString* const QOOutlineViewItemDidCollapseNotification =
    QOSTR("QOOutlineViewItemDidCollapseNotification");
// The user-info key of the expanded or collapsed item.
inline QOString* const QOOutlineViewItemKey = QOSTR("QOObject");
// The child index of a drop on an item (not between its children).
inline constexpr QOInteger QOOutlineViewDropOnItemIndex = -1;

class QOOutlineViewDataSource : public virtual QOProtocol {
    QO_PROTOCOL(QOOutlineViewDataSource)
public:
    virtual QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject*) { return 0; }
    virtual QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger, QOObject*) { return nullptr; }
    virtual bool outlineView_isItemExpandable(QOOutlineView*, QOObject*) { return false; }
    virtual QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                                   QOObject*) {
        return nullptr;
    }
    virtual void outlineView_setObjectValue_forTableColumn_byItem(QOOutlineView*, QOObject*, QOTableColumn*,
                                                                  QOObject*) {}
    virtual void outlineView_sortDescriptorsDidChange(QOOutlineView*, QOArray*) {}
    virtual QODragOperation outlineView_validateDrop_proposedItem_proposedChildIndex(QOOutlineView*,
                                                                                     QODraggingInfo*,
                                                                                     QOObject*, QOInteger) {
        return QODragOperationNone;
    }
    virtual bool outlineView_acceptDrop_item_childIndex(QOOutlineView*, QODraggingInfo*, QOObject*,
                                                        QOInteger) {
        return false;
    }
    // -- The source side of a drag of items, in this order: the items written on the drag
    // pasteboard (answers whether the drag may begin), the beginning (the screen point where it
    // began), each move, then the end (512 when the user cancelled it and the outline asks for
    // that report, none when it failed); a failed drag first asks whether it slides back.
    virtual bool outlineView_writeItems_toPasteboard(QOOutlineView*, QOArray*, QOPasteboard*) {
        return false;
    }
    virtual void outlineView_draggingSession_willBeginAtPoint_forItems(QOOutlineView*, QOObject*, QOPoint,
                                                                       QOArray*) {}
    virtual void outlineView_draggedImage_movedTo(QOOutlineView*, QOImage*, QOPoint) {}
    virtual void outlineView_draggingEndedAt_operation(QOOutlineView*, QOPoint, QODragOperation) {}
    virtual bool outlineViewShouldSlideBackAfterDragFailed(QOOutlineView*) { return true; }
};

class QOOutlineViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOOutlineViewDelegate)
public:
    // -- Views. A null column asks for the full-width view of a group item.
    virtual QOView* outlineView_viewForTableColumn_item(QOOutlineView*, QOTableColumn*, QOObject*) {
        return nullptr;
    }
    virtual QOTableRowView* outlineView_rowViewForItem(QOOutlineView*, QOObject*) { return nullptr; }
    virtual void outlineView_didAddRowView_forRow(QOOutlineView*, QOTableRowView*, QOInteger) {}
    virtual void outlineView_didRemoveRowView_forRow(QOOutlineView*, QOTableRowView*, QOInteger) {}
    virtual double outlineView_heightOfRowByItem(QOOutlineView*, QOObject*) { return 17; }
    virtual bool outlineView_isGroupItem(QOOutlineView*, QOObject*) { return false; }
    // The tint of the item's cell's template images (null: the cell's own).
    virtual QOTintConfiguration* outlineView_tintConfigurationForItem(QOOutlineView*, QOObject*) {
        return nullptr;
    }
    virtual void outlineView_willDisplayCell_forTableColumn_item(QOOutlineView*, QOCell*, QOTableColumn*,
                                                                 QOObject*) {}
    // -- Expansion.
    virtual bool outlineView_shouldShowOutlineCellForItem(QOOutlineView*, QOObject*) { return true; }
    virtual bool outlineView_shouldExpandItem(QOOutlineView*, QOObject*) { return true; }
    virtual bool outlineView_shouldCollapseItem(QOOutlineView*, QOObject*) { return true; }
    virtual bool outlineView_shouldAutoExpandItem(QOOutlineView*, QOObject*) { return true; }
    // -- Selection.
    virtual bool selectionShouldChangeInOutlineView(QOOutlineView*) { return true; }
    virtual bool outlineView_shouldSelectItem(QOOutlineView*, QOObject*) { return true; }
    virtual QOIndexSet* outlineView_selectionIndexesForProposedSelection(QOOutlineView*,
                                                                         QOIndexSet* proposed) {
        return proposed;
    }
    // -- Type-select and editing.
    virtual QOString* outlineView_typeSelectStringForTableColumn_item(QOOutlineView*, QOTableColumn*,
                                                                      QOObject*) {
        return nullptr;
    }
    virtual bool outlineView_shouldTypeSelectForEvent_withCurrentSearchString(QOOutlineView*, QOEvent*,
                                                                              QOString*) {
        return true;
    }
    virtual bool outlineView_shouldEditTableColumn_item(QOOutlineView*, QOTableColumn*, QOObject*) {
        return true;
    }
    // -- Columns.
    virtual bool outlineView_shouldReorderColumn_toColumn(QOOutlineView*, QOInteger, QOInteger) {
        return true;
    }
    virtual void outlineView_didClickTableColumn(QOOutlineView*, QOTableColumn*) {}
    virtual void outlineView_didDragTableColumn(QOOutlineView*, QOTableColumn*) {}
    virtual double outlineView_sizeToFitWidthOfColumn(QOOutlineView*, QOInteger) { return 0; }
    // -- Notifications.
    virtual void outlineViewSelectionDidChange(QONotification*) {}
    virtual void outlineViewSelectionIsChanging(QONotification*) {}
    virtual void outlineViewColumnDidMove(QONotification*) {}
    virtual void outlineViewColumnDidResize(QONotification*) {}
    virtual void outlineViewItemWillExpand(QONotification*) {}
    virtual void outlineViewItemDidExpand(QONotification*) {}
    virtual void outlineViewItemWillCollapse(QONotification*) {}
    virtual void outlineViewItemDidCollapse(QONotification*) {}
};

class QOOutlineView : public QOTableView {
    QO_CLASS(QOOutlineView, QOTableView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOOutlineView();
    QOOutlineView* initWithFrame(QORect frame) override;
    QOOutlineView* initWithCoder(QOCoder* coder) override;

    void setDataSource(QOObject* dataSource) override;
    void setDelegate(QOObject* delegate) override;

    // -- Bindings: "content" takes a tree controller's arranged objects (a QOTreeNode whose child
    // nodes are the top-level items) or an array of top-level nodes; "selectionIndexPaths" (an
    // array of QOIndexPath) and "sortDescriptors".
    QOObject* outlineContent() const;
    void setContent(QOArray* content) override;
    void setContentObject(QOObject* content);
    QOArray* selectionIndexPaths() const;
    void setSelectionIndexPaths(QOArray* paths);

    // -- Items. The null item is the root. Rows and levels are -1 for an item that is not shown.
    QOObject* itemAtRow(QOInteger row) const;
    QOInteger rowForItem(const QOObject* item) const;
    QOInteger levelForItem(const QOObject* item) const;
    QOInteger levelForRow(QOInteger row) const;
    // Null for a top-level item (and for an unknown one).
    QOObject* parentForItem(const QOObject* item) const;
    // The item's index among its parent's children, -1 when unknown.
    QOInteger childIndexForItem(const QOObject* item) const;
    // The number of children the outline holds for an expanded item (or the root).
    QOInteger numberOfChildrenOfItem(const QOObject* item) const;
    QOObject* child_ofItem(QOInteger index, const QOObject* item) const;
    bool isExpandable(const QOObject* item) const;
    // The root is always expanded.
    bool isItemExpanded(const QOObject* item) const;

    // -- Expansion and reloading.
    virtual void expandItem_expandChildren(QOObject* item, bool expandChildren);
    void expandItem(QOObject* item) { expandItem_expandChildren(item, false); }
    virtual void collapseItem_collapseChildren(QOObject* item, bool collapseChildren);
    void collapseItem(QOObject* item) { collapseItem_collapseChildren(item, false); }
    // Brings the item's row up to date; with children, asks for its children again (the null item
    // reloads everything).
    virtual void reloadItem_reloadChildren(QOObject* item, bool reloadChildren);
    void reloadItem(QOObject* item) { reloadItem_reloadChildren(item, false); }
    // The item's children are the same items in a new order (a re-sort): asks for them again and
    // puts the outline's own in that order, with their expanded children (reordered too, from the
    // data source) and their rows' heights, views, selection and marks, in one pass. Loaded
    // children that are collapsed forget theirs, fetched again when they expand. When the answers
    // are not the same items, it reloads the item's children as reloadItem_reloadChildren does.
    virtual void reorderChildrenOfItem(QOObject* item);
    // The same with the new orders known to the caller, so that no child is asked for: `orders`
    // answers, for the item and for each of its expanded descendants, the new order of that
    // item's children as their old indexes (the child now at position i stood at old index
    // oldIndexes[i]), or null where the caller does not know it (those children are asked of the
    // data source as above). Only the number of children is asked of the data source. An order
    // that is not a permutation of the children the outline holds, or a count the data source
    // does not answer, reloads the item's children instead.
    using ChildOrder = std::vector<QOUInteger>;
    using ChildOrders = std::function<const ChildOrder*(const QOObject* item)>;
    virtual void reorderChildrenOfItem_withChildOrders(QOObject* item, const ChildOrders& orders);
    void reloadData() override;

    // -- Changes under a parent (null: the root). Indexes are the children's positions after the
    // change (insert) or before it (remove); out-of-range indexes are logged and left alone.
    virtual void insertItemsAtIndexes_inParent_withAnimation(QOIndexSet* indexes, QOObject* parent,
                                                             QOTableViewAnimationOptions options);
    virtual void removeItemsAtIndexes_inParent_withAnimation(QOIndexSet* indexes, QOObject* parent,
                                                             QOTableViewAnimationOptions options);
    virtual void moveItemAtIndex_inParent_toIndex_inParent(QOInteger fromIndex, QOObject* oldParent,
                                                           QOInteger toIndex, QOObject* newParent);
    // Room in the item lookup for `count` more items, when the caller knows that many are coming
    // (a long list inserted batch by batch): the batches then grow it without rehashing.
    void _reserveRoomForItems(size_t count);

    // -- The outline column.
    QOTableColumn* outlineTableColumn() const;
    void setOutlineTableColumn(QOTableColumn* column);
    double indentationPerLevel() const { return fIndentationPerLevel; }
    void setIndentationPerLevel(double indentation);
    bool autoresizesOutlineColumn() const { return fAutoresizesOutlineColumn; }
    void setAutoresizesOutlineColumn(bool flag) { fAutoresizesOutlineColumn = flag; }
    // The disclosure triangle's frame in a row (the zero rectangle when the row shows none).
    virtual QORect frameOfOutlineCellAtRow(QOInteger row);
    QORect frameOfCellAtColumn_row(QOInteger column, QOInteger row) override;
    // A click on a disclosure triangle (the sender is the triangle's view): expands or collapses
    // its item, with Option its children too.
    virtual void _outlineControlClicked(QOObject* sender);

    // -- Drops: the outline proposes an item and a child index (-1 for "on" the item).
    void setDropItem_dropChildIndex(QOObject* item, QOInteger childIndex);
    QOObject* _dropItem() const;
    QOInteger _dropChildIndex() const { return fDropChildIndex; }
    // Expansion while a drag hovers over a collapsed item: the item expands after one second
    // when the delegate allows it and this answers true for its level.
    virtual bool _shouldContinueExpandAtLevel_beganAtLevel(QOInteger level, QOInteger beganLevel);
    // Whether items expanded during the drag collapse again when it ends (true here).
    virtual bool shouldCollapseAutoExpandedItemsForDeposited(bool deposited);
    QODragOperation draggingUpdated(QODraggingInfo* info) override;
    // The source side: the items of the recorded rows go to "outlineView:writeItems:toPasteboard:"
    // with the drag pasteboard (QOPasteboardNameDrag, cleared first); when it answers true the
    // data source hears the drag begin at the mouse-down's screen point. A data source that only
    // answers "outlineView:pasteboardWriterForItem:" takes the drag as it is.
    bool _dragWillBeginWithRecord(QOTableViewDragRecord& record) override;
    // The drag pasteboard, when the data source wrote the items on it.
    QOPasteboard* _dragPasteboardForRecord(const QOTableViewDragRecord& record) override;
    void _draggingSessionMovedTo(QOPoint screenPoint) override;
    void _draggingSessionEndedAt_operation(QOPoint screenPoint, QODragOperation operation,
                                           bool userCancelled) override;
    // The operation a cancelled drag reports to the data source.
    static constexpr QODragOperation kUserCancelledDragOperation = 512;
    void draggingExited(QODraggingInfo* info) override;
    bool performDragOperation(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;

    QOString* _accessibilityRoleValue() const override;

protected:
    ~QOOutlineView() override;

    QOInteger _numberOfRowsFromSource() override;
    QOObject* _objectValueForColumn_row(QOTableColumn* column, QOInteger row) override;
    QOView* _viewForColumn_row(QOTableColumn* column, QOInteger row) override;
    QOTableRowView* _rowViewForRow(QOInteger row) override;
    void _didAddRowView_forRow(QOTableRowView* rowView, QOInteger row) override;
    void _didRemoveRowView_forRow(QOTableRowView* rowView, QOInteger row) override;
    bool _delegateAnswersHeights() const override;
    double _heightOfRowFromDelegate(QOInteger row) override;
    bool _delegateAnswersGroupRows() const override;
    bool _isGroupRowFromDelegate(QOInteger row) override;
    void _heightsOfRowsFromDelegate(QORange rows, double* heights) override;
    void _groupRowsFromDelegate(QORange rows, std::vector<QOInteger>& groupRows) override;
    bool _delegateAnswersViews() const override;
    void _willDisplayCell_forColumn_row(QOCell* cell, QOTableColumn* column, QOInteger row) override;
    bool _selectionShouldChange() override;
    bool _shouldSelectRow(QOInteger row) override;
    bool _delegateAnswersShouldSelectRow() const override;
    QOIndexSet* _selectionIndexesForProposedSelection(QOIndexSet* proposed) override;
    QOString* _typeSelectStringForColumn_row(QOTableColumn* column, QOInteger row) override;
    bool _shouldTypeSelectForEvent_withString(QOEvent* event, QOString* string) override;
    bool _shouldEditColumn_row(QOTableColumn* column, QOInteger row) override;
    bool _shouldReorderColumn_toColumn(QOInteger from, QOInteger to) override;
    void _didClickTableColumn(QOTableColumn* column) override;
    void _didDragTableColumn(QOTableColumn* column) override;
    double _sizeToFitWidthOfColumn(QOInteger column, bool* answered) override;
    void _sortDescriptorsDidChange(QOArray* oldDescriptors) override;
    QODragOperation _validateDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                                QOTableViewDropOperation operation) override;
    bool _acceptDrop_row_operation(QODraggingInfo* info, QOInteger row,
                                   QOTableViewDropOperation operation) override;
    bool _dataSourceWritesRows() const override;
    QOString* _selectionDidChangeNotificationName() const override;
    QOString* _selectionIsChangingNotificationName() const override;
    QOString* _columnDidMoveNotificationName() const override;
    QOString* _columnDidResizeNotificationName() const override;
    std::vector<std::pair<QOString*, const char*>> _delegateNotifications() const override;
    void _cacheRespondsToSelectors() override;
    double _leadingInsetForColumn_row(QOInteger column, QOInteger row) override;
    void _decorateRowView_forRow(QOTableRowView* rowView, QOInteger row) override;
    bool _handleHorizontalArrow(QOEvent* event, bool right) override;
    void _willChangeSelection() override;
    void _didChangeSelection() override;
    void _willReloadData() override;
    bool _verifyRowCount() override;
    QOObject* _cellValueForColumn_row(QOTableColumn* column, QOInteger row) override;
    // Whether the row shows a disclosure triangle: its item is expandable and the delegate
    // does not refuse it.
    bool _showsOutlineCellForRow(QOInteger row);
    // The drag is over: items expanded while it hovered collapse again when the outline says so.
    void _endAutoExpansion(bool deposited);
    // Both forms of the reorder; `known` may be null (every order asked of the data source).
    void _reorderChildrenOfItem(QOObject* item, const ChildOrders* known);

private:
    struct Tree;
    friend struct Tree;

    std::unique_ptr<Tree> fTree;
    double fIndentationPerLevel = 16;
    QOInteger fDropChildIndex = -1;
    bool fAutoresizesOutlineColumn = true;
};
