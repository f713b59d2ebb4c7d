// The three protocols of the browser's collection views:
// - TCollectionViewDelegateProtocol: what an RV_TCollectionView asks of its controller (mouse,
//   keys, the look-up gesture, selection coalescing, layout, and the view's drops). The view
//   owns no policy: every decision goes to this delegate.
// - TIconOrGalleryCollectionViewDelegateProtocol: the inline name editor's decisions.
// - TCollectionViewItemViewProtocol: what the view of an RV_TCollectionViewItem answers.
//
// Every member has a neutral answer (false, none, nil), so that a view whose delegate does not
// answer an operation falls through to the toolkit view. The optional layout notices are asked
// only when `respondsToCollectionViewLayoutNotices` is true.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QODraggingInfo.h"

#include <cstdint>

class QOArray;
class QOEvent;
class QOImage;
class QOString;
class QOView;
class RV_TCollectionView;
class RV_TRenameOperation;

class TCollectionViewDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TCollectionViewDelegateProtocol)
public:
    // -- Mouse: the answers are not used; the toolkit view handles the event afterwards.
    virtual bool handleMouseDown(QOEvent* event) {
        (void)event;
        return false;
    }
    virtual bool handleMouseDragged(QOEvent* event) {
        (void)event;
        return false;
    }
    // Sent inside a selection-coalescing span.
    virtual bool handleMouseUp(QOEvent* event) {
        (void)event;
        return false;
    }
    // The press the view took ended without its release (the window routed a later press).
    virtual void handleMouseDownAbandoned(QOEvent* event) {
        (void)event;
    }
    // -- Keys: true when the key was consumed.
    virtual bool handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
        (void)event;
        (void)currentKey;
        return false;
    }
    // The look-up gesture: true when consumed.
    virtual bool handleOptivWithEvent(QOEvent* event) {
        (void)event;
        return false;
    }
    // -- Selection coalescing spans (they nest).
    virtual void startSelectionCoalescing(QOEvent* event) { (void)event; }
    virtual void endSelectionCoalescing(QOEvent* event) { (void)event; }
    // -- Layout notices (optional).
    virtual bool respondsToCollectionViewLayoutNotices() const { return false; }
    virtual void collectionViewWillLayout(RV_TCollectionView* view) { (void)view; }
    virtual void collectionViewDidLayout(RV_TCollectionView* view) { (void)view; }

    // -- The view's drop destination delegate. `draggedTypesForDropTargetView` is required;
    // the view asks the others only when `respondsToDropTargetOperations` is true.
    virtual QOArray* draggedTypesForDropTargetView(QOView* view) {
        (void)view;
        return nullptr;
    }
    virtual bool respondsToDropTargetOperations() const { return false; }
    virtual QODragOperation draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
        return QODragOperationNone;
    }
    virtual QODragOperation draggingUpdated_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
        return QODragOperationNone;
    }
    virtual void draggingExited_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
    }
    virtual void draggingEnded_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
    }
    virtual void updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
    }
    virtual bool prepareForDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
        return false;
    }
    virtual bool performDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
        return false;
    }
    virtual void concludeDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) {
        (void)info;
        (void)view;
    }
    virtual bool wantsPeriodicDraggingUpdatesWithDropTargetView(QOView* view) {
        (void)view;
        return true;
    }
};

class TIconOrGalleryCollectionViewDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TIconOrGalleryCollectionViewDelegateProtocol)
public:
    // May the editor open for this node.
    virtual bool shrinkToFitTextViewAboutToOpenForNode(const TRENode& node) = 0;
    // The user committed a name.
    virtual void shrinkToFitTextViewEditingComplete_forNode_renameOp(QOString* name, const TRENode& node,
                                                                     RV_TRenameOperation* renameOp) = 0;
    // The editor is closing (after a commit or a cancel).
    virtual void shrinkToFitTextViewAboutToCloseForNode(const TRENode& node) = 0;
};

class TCollectionViewItemViewProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TCollectionViewItemViewProtocol)
public:
    virtual QOImage* iconImage() const { return nullptr; }
    virtual void setIconImage(QOImage* image) { (void)image; }
    // The images of the item in a drag; each fills the rectangle with the image's frame.
    virtual QOImage* dragFlockingIconImage(QORect* frame) {
        (void)frame;
        return nullptr;
    }
    virtual QOImage* dragFlockingTitleImage(QORect* frame) {
        (void)frame;
        return nullptr;
    }
    // Sent once by the item's tear-down when the view is loaded.
    virtual void itemViewAboutToTearDown() {}
};
