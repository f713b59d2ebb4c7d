// What the table and the outline share around their rows: the selectors each asks its delegate
// and data source about, the casts to those protocols, and the opening of an update of rows (the
// indexes copied, the update deferred while rows are being made, a parent that is not in the
// outline logged). Private to QOTableView.cpp and QOOutlineView.cpp.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOTableView.h"

namespace QOTableRowUpdates {

// The selectors the table asks its delegate and data source about.
struct TableSelectors {
    QOSel view{"tableView:viewForTableColumn:row:"}, rowView{"tableView:rowViewForRow:"},
        didAdd{"tableView:didAddRowView:forRow:"}, didRemove{"tableView:didRemoveRowView:forRow:"},
        height{"tableView:heightOfRow:"}, groupRow{"tableView:isGroupRow:"},
        willDisplay{"tableView:willDisplayCell:forTableColumn:row:"},
        selectionShouldChange{"selectionShouldChangeInTableView:"},
        shouldSelect{"tableView:shouldSelectRow:"},
        selectionIndexes{"tableView:selectionIndexesForProposedSelection:"},
        typeSelectString{"tableView:typeSelectStringForTableColumn:row:"},
        shouldTypeSelect{"tableView:shouldTypeSelectForEvent:withCurrentSearchString:"},
        shouldEdit{"tableView:shouldEditTableColumn:row:"},
        shouldReorder{"tableView:shouldReorderColumn:toColumn:"}, didClick{"tableView:didClickTableColumn:"},
        didDrag{"tableView:didDragTableColumn:"}, sizeToFit{"tableView:sizeToFitWidthOfColumn:"},
        rows{"numberOfRowsInTableView:"}, value{"tableView:objectValueForTableColumn:row:"},
        setValue{"tableView:setObjectValue:forTableColumn:row:"},
        sortChanged{"tableView:sortDescriptorsDidChange:"},
        validateDrop{"tableView:validateDrop:proposedRow:proposedDropOperation:"},
        acceptDrop{"tableView:acceptDrop:row:dropOperation:"}, writer{"tableView:pasteboardWriterForRow:"},
        writeRows{"tableView:writeRowsWithIndexes:toPasteboard:"};
};

// The selectors the outline asks its delegate and data source about.
struct OutlineSelectors {
    QOSel children{"outlineView:numberOfChildrenOfItem:"}, child{"outlineView:child:ofItem:"},
        expandable{"outlineView:isItemExpandable:"}, value{"outlineView:objectValueForTableColumn:byItem:"},
        setValue{"outlineView:setObjectValue:forTableColumn:byItem:"},
        sortChanged{"outlineView:sortDescriptorsDidChange:"},
        validateDrop{"outlineView:validateDrop:proposedItem:proposedChildIndex:"},
        acceptDrop{"outlineView:acceptDrop:item:childIndex:"}, writer{"outlineView:pasteboardWriterForItem:"},
        writeItems{"outlineView:writeItems:toPasteboard:"}, view{"outlineView:viewForTableColumn:item:"},
        rowView{"outlineView:rowViewForItem:"}, didAdd{"outlineView:didAddRowView:forRow:"},
        didRemove{"outlineView:didRemoveRowView:forRow:"}, height{"outlineView:heightOfRowByItem:"},
        group{"outlineView:isGroupItem:"}, willDisplay{"outlineView:willDisplayCell:forTableColumn:item:"},
        showCell{"outlineView:shouldShowOutlineCellForItem:"}, shouldExpand{"outlineView:shouldExpandItem:"},
        shouldCollapse{"outlineView:shouldCollapseItem:"}, autoExpand{"outlineView:shouldAutoExpandItem:"},
        selectionShouldChange{"selectionShouldChangeInOutlineView:"},
        shouldSelect{"outlineView:shouldSelectItem:"},
        selectionIndexes{"outlineView:selectionIndexesForProposedSelection:"},
        typeSelectString{"outlineView:typeSelectStringForTableColumn:item:"},
        shouldTypeSelect{"outlineView:shouldTypeSelectForEvent:withCurrentSearchString:"},
        shouldEdit{"outlineView:shouldEditTableColumn:item:"},
        shouldReorder{"outlineView:shouldReorderColumn:toColumn:"},
        didClick{"outlineView:didClickTableColumn:"}, didDrag{"outlineView:didDragTableColumn:"},
        sizeToFit{"outlineView:sizeToFitWidthOfColumn:"}, tint{"outlineView:tintConfigurationForItem:"},
        willBegin{"outlineView:draggingSession:willBeginAtPoint:forItems:"},
        movedTo{"outlineView:draggedImage:movedTo:"}, endedAt{"outlineView:draggingEndedAt:operation:"},
        slideBack{"outlineViewShouldSlideBackAfterDragFailed:"};
};

// Each table made once, on first use (inline: the tables ask on every row).
inline const TableSelectors& TableSel() {
    static const TableSelectors s;
    return s;
}
inline const OutlineSelectors& OutlineSel() {
    static const OutlineSelectors s;
    return s;
}

// The object as the protocol, or null when it does not adopt it.
inline QOTableViewDelegate* TableDelegateOf(QOObject* object) {
    return qo_protocol_cast<QOTableViewDelegate>(object);
}
inline QOTableViewDataSource* TableDataSourceOf(QOObject* object) {
    return qo_protocol_cast<QOTableViewDataSource>(object);
}
inline QOOutlineViewDelegate* OutlineDelegateOf(QOObject* object) {
    return qo_protocol_cast<QOOutlineViewDelegate>(object);
}
inline QOOutlineViewDataSource* OutlineDataSourceOf(QOObject* object) {
    return qo_protocol_cast<QOOutlineViewDataSource>(object);
}

// Logs "<what>: the parent is not in the outline; nothing is <outcome>".
void LogParentNotInOutline(const char* what, const char* outcome);

} // namespace QOTableRowUpdates
