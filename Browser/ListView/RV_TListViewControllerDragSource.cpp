// RV_TListViewController: rows dragged out of the list (the nodes, whether they all lie in the
// target, the placeholder on the outline's pasteboard, the drag begun from the browser view),
// drops onto the list (retargeted to a row's node or the folder it is listed in, and performed
// on the target fixed then), and columns the user moves in the header row.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/DataSource/TSortBy.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableViewTypes.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TValueConverter.h"

#include <algorithm>
#include <optional>

// ---------------------------------------------------------------------------------------------
// Drag source

bool RV_TListViewController::outlineView_writeItems_toPasteboard(QOOutlineView*, QOArray* items,
                                                                 QOPasteboard* pasteboard) {
    // 1. The items' nodes, in order.
    TRENodeVector nodes;
    if (items)
        for (QOUInteger i = 0; i < items->count(); i++)
            if (TRENode node = ListViewItemNode(items->objectAtIndex(i))) nodes.push_back(node);
    setNodesBeingDragged(nodes);
    // 2. Whether every dragged node lies directly in the target.
    const TRENode target = this->target();
    setNodesBeingDraggedAreAllAtTheRootLevel(
        !nodes.empty() && std::all_of(nodes.begin(), nodes.end(),
                                      [&](const TRENode& node) { return node.GetParent() == target; }));
    // 3. A drag without nodes is refused.
    if (nodes.empty()) return false;
    // 4. The placeholder: the drag's own pasteboard items are the browser view's.
    if (pasteboard) {
        pasteboard->declareTypes_owner(QOArray::arrayWithObject(QOPasteboardTypeFileURL), this);
        pasteboard->setPropertyList_forType(QOArray::array(), QOPasteboardTypeFileURL);
    }
    // 5. The drag begins from the browser view with its own items.
    return beginDraggingNodes_mouseDownEvent(nodes, mouseDownEventForDrag()) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Drops onto the list

QODragOperation RV_TListViewController::outlineView_validateDrop_proposedItem_proposedChildIndex(
    QOOutlineView*, QODraggingInfo* info, QOObject* item, QOInteger childIndex) {
    // 1. Only a drop in progress is validated.
    if (!RV_TDragAndDrop::isDropInProgress() || !info) return QODragOperationNone;
    TDropOperation* drop = RV_TDragAndDrop::currentDropOperation();
    RV_TListView* outline = listView();
    if (!drop || !outline) return QODragOperationNone;
    const TRENode target = this->target();
    auto rowUnderDrag = [&] {
        return outline->rowAtPoint(outline->convertPoint_fromView(info->draggingLocation(), nullptr));
    };

    // 2. The proposed item's node; grouped by tags without one, the row under the drag's.
    TRENode itemNode = ListViewItemNode(item);
    if (!item && groupingByTag())
        if (const QOInteger row = rowUnderDrag(); row >= 0) itemNode = nodeAtIndex(row);

    TRENode dropNode;
    QODragOperation operation = QODragOperationNone;
    if (itemNode && childIndex != -1) {
        // 3. Between rows: no drop.
    } else if (itemNode) {
        // 4. On a row: the row's node, else the folder it is listed in.
        dropNode = itemNode;
        TRENode alternative;
        if (!targetIsSearch() && !drop->ContainsNode(dropNode))
            alternative = splitNodeGetBrowserIdentity(itemNode.GetParent());
        if (isGrouping() && !nodeIsGroupNode(dropNode))
            if (const QOInteger row = rowUnderDrag(); row >= 0) {
                const TRENode rowNode = nodeAtIndex(row);
                const TRENode candidate = nodeIsGroupNode(rowNode)
                                              ? rowNode
                                              : ListViewItemNode(outline->parentForItem(outline->itemAtRow(row)));
                if (candidate && drop->NodeAcceptsDrop(candidate)) alternative = candidate;
            }
        if (std::optional<TRENode> aggregate = TRENodeFactory::MapToVirtualAggNode(alternative, 3, 10);
            aggregate && *aggregate)
            alternative = *aggregate;
        else if (TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(target); query && query->IsTagSearch())
            alternative = target;
        bool dropNodeAccepts = false;
        operation = RV_TDragAndDrop::updateDropOnTarget_altTarget_withDraggingInfo_outDropTargetAcceptsDrop(
            &dropNode, alternative ? &alternative : nullptr, info, &dropNodeAccepts);
        if (dropNodeAccepts) {
            outline->setCurrentDropNode(itemNode);
            outline->setDropItem_dropChildIndex(ListViewItemForNode(itemNode), -1);
        } else if (alternative) {
            outline->setCurrentDropNode(alternative);
            outline->setDropItem_dropChildIndex(alternative == target ? nullptr : ListViewItemForNode(alternative),
                                                -1);
        }
    } else {
        // 5. No proposed item: the folder the row under the drag is listed in.
        const QOInteger row = rowUnderDrag();
        TRENode highlighted;
        if (row < 0) {
            dropNode = target;
        } else {
            const TRENode container = outline->levelForRow(row) <= 1
                                          ? target
                                          : splitNodeGetBrowserIdentity(nodeAtIndex(row).GetParent());
            if (container == target) {
                dropNode = target;
            } else {
                std::optional<TRENode> aggregate = TRENodeFactory::MapToVirtualAggNode(container, 3, 10);
                dropNode = aggregate && *aggregate ? *aggregate : container;
                highlighted = dropNode;
            }
        }
        outline->setDropItem_dropChildIndex(highlighted ? ListViewItemForNode(highlighted) : nullptr, -1);
        outline->setCurrentDropNode(highlighted);
        operation = RV_TDragAndDrop::updateDropOnNode_withDraggingInfo_actionsAllowed_showDisallowedCursor(
            &dropNode, info, 0xFFFFFFFF, true);
    }

    // 6. Rows of the shown folder moved within it: the modifier keys decide.
    if (info->draggingSource() == this && nodesBeingDraggedAreAllAtTheRootLevel() &&
        (operation == QODragOperationGeneric || (operation == QODragOperationMove && dropNode == target)))
        operation = dragOperationWhenMovingInsideTargetAndCheckingModifiers();
    return operation;
}

bool RV_TListViewController::outlineView_acceptDrop_item_childIndex(QOOutlineView*, QODraggingInfo*,
                                                                    QOObject*, QOInteger) {
    if (RV_TListView* outline = listView()) outline->setCurrentDropNode(TRENode());
    return performDrop();
}

// ---------------------------------------------------------------------------------------------
// Column moves

bool RV_TListViewController::outlineView_shouldReorderColumn_toColumn(QOOutlineView*, QOInteger columnIndex,
                                                                      QOInteger newColumnIndex) {
    return columnIndex != 0 && newColumnIndex != 0;
}

void RV_TListViewController::outlineViewColumnDidMove(QONotification* notification) {
    // a. A move made while this controller updates the columns itself is its own: ignored.
    if (updatingColumns()) return;
    RV_TListView* outline = listView();
    if (!outline) return;
    // b. The new order goes to the view settings; what they publish back is not applied again.
    {
        TSelectorValueSwitcher<bool> updating([this] { return updatingColumns(); },
                                              [this](bool on) { setUpdatingColumns(on); }, true);
        std::vector<TSortBy> order;
        for (const auto& column : outline->_tableColumns())
            order.push_back(IdentifierToSortBy(column->identifier(), 'dnam'));
        if (RV_TNodeViewSettings* settings = viewSettings()) settings->setColumnsOrder(order);
    }
    // c. The columns at the old and the new index are drawn again.
    QODictionary* info = notification ? notification->userInfo() : nullptr;
    double oldIndex = -1;
    double newIndex = -1;
    if (info) {
        RV_TValueConverter::object_doubleValue(info->objectForKey(QOTableViewOldColumnKey), &oldIndex);
        RV_TValueConverter::object_doubleValue(info->objectForKey(QOTableViewNewColumnKey), &newIndex);
    }
    const QOInteger columnCount = static_cast<QOInteger>(outline->_tableColumns().size());
    auto redraw = [&](QOInteger index) {
        if (index >= 0 && index < columnCount) outline->setNeedsDisplayInRect(outline->rectOfColumn(index));
    };
    redraw(static_cast<QOInteger>(oldIndex));
    redraw(static_cast<QOInteger>(newIndex));
    // d. A column moved to the end: the one that lost its place at the end is drawn again too.
    const QOInteger lastVisible = outline->lastVisibleColumnIndex();
    if (lastVisible >= 0 && static_cast<QOInteger>(newIndex) == lastVisible) {
        const auto& columns = outline->_tableColumns();
        for (QOInteger i = lastVisible - 1; i >= 0; --i)
            if (!columns[static_cast<size_t>(i)]->isHidden()) {
                redraw(i);
                break;
            }
    }
    // e. The header row view follows the new order (not while grouping).
    if (!isGrouping()) updateHeaderRowView();
}

void RV_TListViewController::outlineView_didDragTableColumn(QOOutlineView*, QOTableColumn*) {
    RV_TListView* outline = listView();
    if (!outline) return;
    const QOInteger lastVisible = outline->lastVisibleColumnIndex();
    if (lastVisible >= 0) outline->setNeedsDisplayInRect(outline->rectOfColumn(lastVisible));
}
