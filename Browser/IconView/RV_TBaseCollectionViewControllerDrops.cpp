// RV_TBaseCollectionViewController: the collection view as a drop destination (the target of a
// proposed drop, the drop itself, the dragging operations passed between the item views, the
// collection view and the browser base) and the drag images of its items.
#include "Browser/IconView/RV_TBaseCollectionViewController.h"

#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Shared/TDropOperation.h"

namespace {

// Whether the path names an item the collection view has.
bool CollectionDropPathIsInside(QOCollectionView* view, QOIndexPath* path) {
    // A path with fewer than two indexes names no item, so it is turned down before its section
    // and item are read.
    if (!view || !path || path->length() < 2) return false;
    const QOInteger section = path->section();
    const QOInteger item = path->item();
    // The section is checked first, so the item count is asked only for a section that exists. In
    // a section of 5 items, 0 to 4 pass and 5, the place after the last item, does not.
    return section >= 0 && section < view->numberOfSections() && item >= 0 &&
           item < view->numberOfItemsInSection(section);
}

} // namespace

// =============================================================================================
// Drop validation and the drop

QODragOperation RV_TBaseCollectionViewController::collectionView_validateDrop_proposedIndexPath_dropOperation(
    QOCollectionView*, QODraggingInfo* info, QOIndexPath** proposedIndexPath,
    QOCollectionViewDropOperation* proposedDropOperation) {
    // 1. Only a drop in progress is validated.
    if (!RV_TDragAndDrop::isDropInProgress() || !proposedIndexPath || !proposedDropOperation)
        return QODragOperationNone;
    // Works out which view and node the pointer is over, turns the proposal into a background drop
    // when that node is the folder shown, and leaves the answer to the shared drop state.
    RV_TCollectionView* view = collectionView();
    if (!view) return QODragOperationNone;

    // 2. The view the drag is over: an item's, or the collection view for its background, for a
    // drop between items of a grouped view and for a path it does not have.
    QOIndexPath* path = *proposedIndexPath;
    // Copied now, because step 4 may write a new operation through the same pointer.
    const QOCollectionViewDropOperation operation = *proposedDropOperation;
    // The collection view stands for the background and remains the target unless an item view is
    // found below.
    QOView* dropTargetView = view;
    // The background is written as an item index of kQONotFound with the "on" operation. Step 4
    // writes the same form, so a proposal already turned into a background drop is recognized when
    // it comes back.
    const bool onBackground = path && path->length() >= 2 &&
                              static_cast<QOInteger>(path->item()) == kQONotFound &&
                              operation == QOCollectionViewDropOn;
    // In a grouped view a place between items is not a target of its own, so such a drop is
    // treated as one over the collection view.
    const bool betweenInGroups = isGrouping() && operation == QOCollectionViewDropBefore;
    if (!onBackground && !betweenInGroups && CollectionDropPathIsInside(view, path))
        if (QOView* itemView = view->iconViewForIndexPath(path)) dropTargetView = itemView;

    // 3. The node the drop goes to.
    TRENode dropTargetNode;
    // Fills in dropTargetNode, which may stay empty; the comparison in step 4 therefore tests it
    // first.
    getDropTargetNode_fromDraggingInfo_inDropTargetView(dropTargetNode, info, dropTargetView);

    // 4. The folder shown takes the drop on its background.
    if (dropTargetNode && dropTargetNode == target()) {
        // The proposed section is kept where the path has one, so the background of section 2
        // stays in section 2. Without a path it is section 0.
        const QOInteger section = path && path->length() >= 1 ? static_cast<QOInteger>(path->section()) : 0;
        *proposedIndexPath = QOIndexPath::indexPathForItem_inSection(kQONotFound, section);
        *proposedDropOperation = QOCollectionViewDropOn;
    }

    // 5. The drop state decides.
    bool accepts = false;
    return validateDrop_proposedIndexPath_dropOperation_dropTargetNode_outDropTargetNodeAcceptsDrop(
        info, proposedIndexPath, proposedDropOperation, dropTargetNode, &accepts);
}

QODragOperation RV_TBaseCollectionViewController::
    validateDrop_proposedIndexPath_dropOperation_dropTargetNode_outDropTargetNodeAcceptsDrop(
        QODraggingInfo* info, QOIndexPath**, QOCollectionViewDropOperation*, TRENode& dropTargetNode,
        bool* outDropTargetNodeAcceptsDrop) {
    // The folder shown is offered as the second choice beside the node under the pointer.
    TRENode alternative = target();
    bool accepts = false;
    const QODragOperation answer =
        RV_TDragAndDrop::updateDropOnTarget_altTarget_withDraggingInfo_outDropTargetAcceptsDrop(
            &dropTargetNode, &alternative, info, &accepts);
    // Callers that need only the operation may pass null.
    if (outDropTargetNodeAcceptsDrop) *outDropTargetNodeAcceptsDrop = accepts;
    return answer;
}

bool RV_TBaseCollectionViewController::collectionView_acceptDrop_indexPath_dropOperation(
    QOCollectionView*, QODraggingInfo* info, QOIndexPath*, QOCollectionViewDropOperation) {
    // The proposed path and operation play no part here: the drop goes by the current drop
    // operation, which validation has kept up to date.
    if (!RV_TDragAndDrop::isDropInProgress()) return false;
    return receiveDrop_draggingInfo(RV_TDragAndDrop::currentDropOperation(), info);
}

bool RV_TBaseCollectionViewController::receiveDrop_draggingInfo(TDropOperation* drop, QODraggingInfo*) {
    // Without a current drop operation the answer is false and performDrop is not called.
    return drop && performDrop();
}

// =============================================================================================
// Dragging over the view
//
// Drags that arrive through an item view are handed on to the collection view with that view, so
// that the collection view tracks them; drags over the collection view itself came from it.

QOArray* RV_TBaseCollectionViewController::draggedTypesForDropTargetView(QOView* view) {
    return RV_TBrowserViewController::draggedTypesForDropTargetView(view);
}

QODragOperation RV_TBaseCollectionViewController::draggingEntered_dropTargetView(QODraggingInfo* info,
                                                                                 QOView* view) {
    // The base class is asked first. If it refuses, the collection view does not hear of the drag;
    // otherwise the collection view's answer replaces the base class's for a drag over an item
    // view.
    QODragOperation answer = RV_TBrowserViewController::draggingEntered_dropTargetView(info, view);
    RV_TCollectionView* collection = collectionView();
    if (answer != QODragOperationNone && collection && view != collection)
        answer = collection->draggingEntered_dropTargetView(info, view);
    return answer;
}

QODragOperation RV_TBaseCollectionViewController::draggingUpdated_dropTargetView(QODraggingInfo* info,
                                                                                 QOView* view) {
    RV_TCollectionView* collection = collectionView();
    if (!collection) return QODragOperationNone;
    // The call came from the collection view itself, so handing it back would go round in a
    // circle. It gets a fixed answer instead.
    if (view == collection) return QODragOperationMove;
    return collection->draggingUpdated_dropTargetView(info, view);
}

void RV_TBaseCollectionViewController::updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info,
                                                                                 QOView* view) {
    // The base class updates the items for every view, before an item view's update goes on to the
    // collection view.
    RV_TBrowserViewController::updateDraggingItemsForDrag_dropTargetView(info, view);
    // The collection view hands its own updates here: only an item view's go back to it.
    RV_TCollectionView* collection = collectionView();
    if (collection && view != collection) collection->updateDraggingItemsForDrag_dropTargetView(info, view);
}

bool RV_TBaseCollectionViewController::prepareForDragOperation_dropTargetView(QODraggingInfo* info,
                                                                              QOView* view) {
    // The current operation is asked for only while a drop is in progress; otherwise the null
    // pointer makes the answer false.
    TDropOperation* drop =
        RV_TDragAndDrop::isDropInProgress() ? RV_TDragAndDrop::currentDropOperation() : nullptr;
    // The node that counts is the one the drop state holds now, not one worked out again from the
    // view.
    bool answer = drop && drop->NodeAcceptsDrop(drop->GetCurrentDropTargetItem());
    RV_TCollectionView* collection = collectionView();
    // For a drag over an item view, both the node and the collection view must agree.
    if (answer && collection && view != collection)
        answer = collection->prepareForDragOperation_dropTargetView(info, view);
    return answer;
}

bool RV_TBaseCollectionViewController::performDragOperation_dropTargetView(QODraggingInfo* info,
                                                                           QOView* view) {
    // The base class performs the drop. The collection view is told only after that succeeded, and
    // can still turn the answer to false.
    bool answer = RV_TBrowserViewController::performDragOperation_dropTargetView(info, view);
    RV_TCollectionView* collection = collectionView();
    if (answer && collection && view != collection)
        answer = collection->performDragOperation_dropTargetView(info, view);
    return answer;
}

void RV_TBaseCollectionViewController::concludeDragOperation_dropTargetView(QODraggingInfo* info,
                                                                            QOView* view) {
    RV_TCollectionView* collection = collectionView();
    // Forwarding is all that happens here; a call that came from the collection view needs nothing
    // more.
    if (collection && view != collection) collection->concludeDragOperation_dropTargetView(info, view);
}

void RV_TBaseCollectionViewController::draggingExited_dropTargetView(QODraggingInfo* info, QOView* view) {
    RV_TCollectionView* collection = collectionView();
    // On leaving, the collection view hears first and the base class last, the reverse of the
    // order on entering. The same holds when the drag ends.
    if (collection && view != collection) collection->draggingExited_dropTargetView(info, view);
    RV_TBrowserViewController::draggingExited_dropTargetView(info, view);
}

void RV_TBaseCollectionViewController::draggingEnded_dropTargetView(QODraggingInfo* info, QOView* view) {
    RV_TCollectionView* collection = collectionView();
    if (collection && view != collection) collection->draggingEnded_dropTargetView(info, view);
    RV_TBrowserViewController::draggingEnded_dropTargetView(info, view);
}

void RV_TBaseCollectionViewController::draggingSession_endedAtPoint_operation(QODraggingSession* session,
                                                                              QOPoint point,
                                                                              QODragOperation operation) {
    // There is no drop target view to compare here, so the end of the session goes to the
    // collection view every time, after the base class.
    RV_TBrowserViewController::draggingSession_endedAtPoint_operation(session, point, operation);
    if (RV_TCollectionView* collection = collectionView())
        collection->draggingSession_endedAtPoint_operation(session, point, operation);
}

// =============================================================================================
// Drag images

QOView* RV_TBaseCollectionViewController::makeDragImageIconViewForNode(const TRENode&) {
    // The basic answer is no view, which leaves makeDragImageForNode_forTitle_outFrame with a null
    // image and a zero frame. A subclass that overrides this supplies the item view to draw from.
    return nullptr;
}

QOImage* RV_TBaseCollectionViewController::makeDragImageForNode_forTitle_outFrame(const TRENode& node,
                                                                                  bool forTitle,
                                                                                  QORect* outFrame) {
    // Starts at zero so that outFrame gets a defined value on every path: an empty node, no view,
    // or a view that does not adopt the item view protocol.
    QORect frame = QOZeroRect;
    QOImage* image = nullptr;
    if (node)
        if (QOView* view = makeDragImageIconViewForNode(node))
            if (auto* itemView = qo_protocol_cast<TCollectionViewItemViewProtocol>(view))
                image = forTitle ? itemView->dragFlockingTitleImage(&frame)
                                 : itemView->dragFlockingIconImage(&frame);
    if (outFrame) *outFrame = frame;
    return image;
}

QOImage* RV_TBaseCollectionViewController::dragFlockLabelImageForNode_outFrame_inView(const TRENode& node,
                                                                                      QORect* frame,
                                                                                      QOView*) {
    return makeDragImageForNode_forTitle_outFrame(node, true, frame);
}

QOImage* RV_TBaseCollectionViewController::dragFlockIconImageForNode_atIconSize_inView(const TRENode& node,
                                                                                       double, QOView*) {
    // The icon's frame is of no use to this caller, so null is passed for it.
    return makeDragImageForNode_forTitle_outFrame(node, false, nullptr);
}

// Joins the title and icon images into one, placed to each other as in the item view, and reports
// how far the joined image starts from that view's left edge.
QOImage* RV_TBaseCollectionViewController::makeCompleteDragImageForNode_outOffset(const TRENode& node,
                                                                                  QOSize* outOffset) {
    // Written first, so that the early return for an empty node also leaves a defined offset.
    if (outOffset) *outOffset = QOSize{0, 0};
    if (!node) return nullptr;
    QORect titleFrame = QOZeroRect;
    QORect iconFrame = QOZeroRect;
    // Held by strong references, because the drawing handler below captures them and may run after
    // this method has returned.
    TQORef<QOImage> title(makeDragImageForNode_forTitle_outFrame(node, true, &titleFrame));
    TQORef<QOImage> icon(makeDragImageForNode_forTitle_outFrame(node, false, &iconFrame));
    // A title at x 10, y 70, 80 by 20, and an icon at x 20, y 0, 60 by 60, give a whole of x 10, y
    // 0, 80 by 90. Shifted to the whole's origin, the title lies at 0, 70 and the icon at 10, 0.
    const QORect whole = QOUnionRect(titleFrame, iconFrame);
    titleFrame = QOOffsetRect(titleFrame, -whole.origin.x, -whole.origin.y);
    iconFrame = QOOffsetRect(iconFrame, -whole.origin.x, -whole.origin.y);
    // Only the horizontal distance is reported: 10 in the example above, with a height of 0.
    if (outOffset) *outOffset = QOSize{whole.origin.x, 0};
    return QOImage::imageWithSize_flipped_drawingHandler(
        whole.size, false, [icon, iconFrame, title, titleFrame](QORect) {
            // Either image may be missing and is then left out. The icon is drawn first, so the
            // title lies on top where the two overlap.
            if (icon)
                icon->drawInRect_fromRect_operation_fraction(iconFrame, QOZeroRect,
                                                             kQOCompositingOperationSourceOver, 1.0);
            if (title)
                title->drawInRect_fromRect_operation_fraction(titleFrame, QOZeroRect,
                                                              kQOCompositingOperationSourceOver, 1.0);
            return true;
        });
}
