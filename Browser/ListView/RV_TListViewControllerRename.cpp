// The list's inline rename, controller side: which cells may be edited, and the hand-over to the
// outline, which hosts the editor (RV_TListViewRename.cpp). The typed name goes unchanged to
// titleOfNode:didChangeTo:renameOp:, whose rename checks it and renames relative to the parent.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/DataSource/TSortBy.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOTableColumn.h"

// Passes the controller's rename requests to the outline and decides which cell may be edited.
// Each request looks the outline up afresh and does nothing, or answers false or 0, when there is
// none. Starting from the selection needs exactly one selected row: with none or with two, no
// editor is asked for. That path hands over a null rename operation.
void RV_TListViewController::startEditingSelectedRow() {
    RV_TListView* outline = listView();
    QOIndexSet* selected = outline ? outline->selectedRowIndexes() : nullptr;
    if (!selected || selected->count() != 1) return;
    startEditingWithNode_renameOp(nodeAtIndex(static_cast<int64_t>(selected->firstIndex())), nullptr);
}

void RV_TListViewController::updateSTFEditorLocation() {
    if (RV_TListView* outline = listView()) outline->updateSTFEditorLocation();
}

// Only a cell in the 'dnam' column qualifies, and the node itself is asked last, once it is known
// to exist.
bool RV_TListViewController::outlineView_shouldEditTableColumn_item(QOOutlineView*, QOTableColumn* column,
                                                                    QOObject* item) {
    const TRENode node = ListViewItemNode(item);
    if (!node || !column) return false;
    if (IdentifierToSortBy(column->identifier(), 'dnam') != 'dnam') return false;
    return node.CanRename();
}

// False also covers a missing outline, so a caller cannot tell that from an outline that declined.
bool RV_TListViewController::startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) {
    RV_TListView* outline = listView();
    return outline && outline->startEditingWithNode_renameOp(node, renameOp);
}

void RV_TListViewController::stopEditing(bool cancel) {
    if (RV_TListView* outline = listView()) outline->stopEditing(cancel);
}

// The outline's value is cast to a plain int; 0 is also the answer without an outline.
int RV_TListViewController::editingSelectionType() const {
    RV_TListView* outline = listView();
    return outline ? static_cast<int>(outline->editingSelectionType()) : 0;
}

RV_TListNameCellView* RV_TListViewController::originalEditedNameCellView() const {
    return qo_cast<RV_TListNameCellView>(_originalEditedNameCellView.get());
}

// Starting or stopping an edit above neither sets nor clears this cell, so whoever sets it must
// also replace it.
void RV_TListViewController::setOriginalEditedNameCellView(RV_TListNameCellView* cellView) {
    _originalEditedNameCellView = cellView;
}
