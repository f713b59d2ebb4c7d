// The browser's collection views.
//
// RV_TCollectionView: the collection view shared by the icon and gallery controllers. Every
// item stands for one node (its represented object is the node's RVNode); with grouping, a
// section's represented object is its group's node. The view owns no policy: mouse, keys, the
// look-up gesture, layout notices and drops are asked of `collectionViewDelegate` first (held
// weakly: a gone or torn-down delegate reads as nil and everything falls through to the
// toolkit view). A mouse-up and a key-down are handled inside one selection-coalescing span.
//
// RV_TIconOrGalleryCollectionView: adds the inline name editor over an item's title (at most
// one open per view; starting one commits the open one) and hit tests into item views.
//
// RV_TIconCollectionView: the icon presentation's view, whose item views are RV_TIconView.
//
// Main thread only.
#pragma once

#include "Browser/IconView/RV_TIconView.h"
#include "Browser/IconView/TCollectionViewProtocols.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <cstdint>
#include <functional>

class QOArray;
class QOCoder;
class QOIndexSet;
class QOSet;
class QOEvent;
class QOTextInputContext;
class QOWindow;
class RV_TCollectionViewItem;
class RV_TRenameOperation;

// The section or item index that stands for "not found".
inline constexpr QOInteger kCollectionViewNotFound = 0x7FFFFFFFFFFFFFFF;

class RV_TCollectionView : public QOCollectionView, public TMarkTornDown {
    QO_CLASS(RV_TCollectionView, QOCollectionView)
public:
    RV_TCollectionView* initWithFrame(QORect frame) override;
    RV_TCollectionView* initWithCoder(QOCoder* coder) override;
    // Nothing more in this class.
    virtual void initCommon() {}

    // -- The delegate. Reading locks the weak reference. Setting another delegate unregisters
    // the view's dragged types and registers the new delegate's; the same one changes nothing.
    TCollectionViewDelegateProtocol* collectionViewDelegate() const;
    void setCollectionViewDelegate(TCollectionViewDelegateProtocol* delegate);

    bool suppressInputContext() const { return _suppressInputContext; }
    void setSuppressInputContext(bool suppress) { _suppressInputContext = suppress; }

    // -- Nodes and index paths.
    // The items of all sections; 0 without sections.
    QOInteger numberOfItems() const;
    // nil for the nil node; a group node: item 0 of its section (nil without one); otherwise the
    // path of the item whose represented object is the node's.
    QOIndexPath* indexPathForNode(const TRENode& node) const;
    // The same for a node known to be an item (not a group): its item's path, or null.
    QOIndexPath* indexPathForItemNode(const TRENode& node) const;
    // The same lookup without making an index path: false (both left alone) when no item shows
    // the node.
    bool itemOfItemNode(const TRENode& node, QOUInteger& section, QOUInteger& item) const;
    // Fetches where the lookup of the node's item starts (a pass over many nodes, some ahead),
    // and, asked again some nodes later, the item's object that the lookup compares.
    void prefetchItemOfItemNode(const TRENode& node) const;
    void prefetchItemObjectOfItemNode(const TRENode& node) const;
    // Item 0 of the section; nil for kCollectionViewNotFound.
    QOIndexPath* indexPathForSectionIndex(QOInteger section) const;
    // The nil node for nil; the section's node for a path of one index or with a not-found item;
    // otherwise the item's node.
    TRENode nodeForIndexPath(QOIndexPath* indexPath) const;
    TRENode nodeForSectionIndex(QOInteger section) const;
    // The path of the item whose view it is (nil unless that item is an RV_TCollectionViewItem).
    QOIndexPath* indexPathForIconView(QOView* itemView) const;
    TRENode nodeForIconView(QOView* itemView) const;
    // The node of the item under a point of the view, or the nil node.
    TRENode nodeAtPoint(QOPoint point) const;
    // The view of the item made for the path; nil when none is made or the path is nil.
    virtual QOView* iconViewForIndexPath(QOIndexPath* indexPath) const;
    virtual QOView* iconViewForNode(const TRENode& node) const;
    virtual QOView* popoverAnchorViewForNode(const TRENode& node) const;
    // Calls the function for each visible item in the toolkit's order, the stop flag cleared
    // before each call; returns after a call that set it.
    void enumerateAvailableItemsUsingBlock(const std::function<void(RV_TCollectionViewItem*, bool*)>& block) const;

    // -- Tear-down (once): every visible item is torn down, then the toolkit delegate, the data
    // source and the collection view delegate are cleared.
    void aboutToTearDown() override;
    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }

    // The floating input window's context; nil while suppressInputContext.
    QOTextInputContext* inputContext() const override;
    // The layout's content size.
    QOSize intrinsicContentSize() const override;

    // -- Events.
    void mouseDown(QOEvent* event) override;
    void rightMouseDown(QOEvent* event) override;
    void mouseDragged(QOEvent* event) override;
    void mouseUp(QOEvent* event) override;
    // The window's word that the press this view took will get no release.
    void mouseDownAbandoned(QOEvent* event);
    void keyDown(QOEvent* event) override;
    // The look-up gesture: the delegate first; only its false answer reaches the toolkit view.
    virtual void optivWithEvent(QOEvent* event);
    void layout() override;

    // -- Window, superview and backing changes, reported to RV_TView's notifications.
    void viewWillMoveToWindow(QOWindow* window) override;
    void viewDidMoveToWindow() override;
    void viewWillMoveToSuperview(QOView* superview) override;
    void viewDidMoveToSuperview() override;
    void viewDidChangeBackingProperties() override;

    // -- Drops: the toolkit's operations go to the counterparts below with the view itself as
    // drop target; those ask the delegate first (when the target is this view and the delegate
    // answers them).
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    QODragOperation draggingUpdated(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    void updateDraggingItemsForDrag(QODraggingInfo* info) override;
    bool prepareForDragOperation(QODraggingInfo* info) override;
    bool performDragOperation(QODraggingInfo* info) override;
    void concludeDragOperation(QODraggingInfo* info) override;
    bool wantsPeriodicDraggingUpdates() const override { return true; }
    virtual QODragOperation draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual QODragOperation draggingUpdated_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual void draggingExited_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual void draggingEnded_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual void updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual bool prepareForDragOperation_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual bool performDragOperation_dropTargetView(QODraggingInfo* info, QOView* view);
    virtual void concludeDragOperation_dropTargetView(QODraggingInfo* info, QOView* view);

    // Drops on the background are proposed.
    bool _allowsDropsOnBackground() const override { return true; }

    // -- Batches: the toolkit's operations, here virtual so that a subclass may follow the
    // batches the controllers hand it.
    virtual void performBatchUpdates_completionHandler(const std::function<void()>& updates,
                                                       std::function<void(bool finished)> completion);
    virtual void deleteItemsAtIndexPaths(QOSet* indexPaths);
    virtual void deleteSections(QOIndexSet* sections);
    virtual void _insertSections_representedObjects(QOIndexSet* sections, QOArray* objects);
    virtual void insertItemsAtIndexes_inSectionObject(QOIndexSet* indexes, QOObject* sectionObject);
    virtual void _setRepresentedObjects_forInsertedSection(QOArray* objects, QOObject* sectionObject);
    virtual void moveSection_toSection(QOInteger section, QOInteger newSection);
    virtual void moveItemAtIndexPath_toIndexPath(QOIndexPath* indexPath, QOIndexPath* newIndexPath);
    virtual void _moveItemsInSection(QOUInteger section, const std::vector<std::pair<QOUInteger, QOUInteger>>& moves);

protected:
    ~RV_TCollectionView() override;
    // The delegate when it answers the drop operations and the target is this view.
    TCollectionViewDelegateProtocol* dropDelegateForTarget(QOView* view) const;

private:
    TQOWeakPtr<TCollectionViewDelegateProtocol> _collectionViewDelegate;
    bool _tornDown = false;
    bool _suppressInputContext = false;
};

class RV_TIconOrGalleryCollectionView : public RV_TCollectionView, public TShrinkToFitDelegateProtocol {
    QO_CLASS(RV_TIconOrGalleryCollectionView, RV_TCollectionView)
public:
    // Opens the editor over the node's item view (committing an open one first), scrolling the
    // item into view by the least movement; false when the node has no item or no made view.
    bool startEditingWithNode_renameOp_afterDelay(const TRENode& node, RV_TRenameOperation* renameOp,
                                                  bool afterDelay);
    // Closes an open editor: false commits a non-empty typed name, true cancels.
    void stopEditing(bool cancel);
    // Keeps an open editor over its item; closes it (cancelled when the node left the view,
    // committed when its item view is gone or the editor is out of sight).
    void updateSTFEditorLocation();
    const TRENode& nodeBeingEdited() const { return _nodeBeingEdited; }
    RV_TShrinkToFitController* stfController() const { return _stfController.get(); }

    // The delegate as an icon-or-gallery delegate (nil when it is not one).
    TIconOrGalleryCollectionViewDelegateProtocol* iconOrGalleryCollectionViewDelegate() const;

    // The editor's largest frame and its baseline, in screen coordinates, over an item view.
    void maxSTFEditorGlobalFrameAndBaselineForIconView(QOView* itemView, QORect& frame, double& baseline) const;

    // The item view at a point of the view, or nil.
    QOView* viewAtLocalPoint(const QOPoint* point) const;
    // The item view's answers at a point of the view's superview; nil without an item view.
    QOObject* hitTestInIconViewIcon(const QOPoint* point) const;
    QOObject* hitTestInIconViewText(const QOPoint* point) const;
    QOObject* hitTestInIconViewIconOrText(const QOPoint* point) const;

    // -- The editor's callbacks.
    bool shrinkToFitTextViewAboutToOpen() override;
    void shrinkToFitTextViewEditingComplete(QOString* name) override;
    void shrinkToFitTextViewAboutToClose() override;

protected:
    ~RV_TIconOrGalleryCollectionView() override;

private:
    // The edited item's icon view, or nil.
    RV_TIconView* editedIconView() const;

    TQORef<RV_TShrinkToFitController> _stfController;
    TRENode _nodeBeingEdited;
};

class RV_TIconCollectionView : public RV_TIconOrGalleryCollectionView {
    QO_CLASS(RV_TIconCollectionView, RV_TIconOrGalleryCollectionView)
public:
    // The delegate typed as an icon-or-gallery delegate; setting stores through the base.
    TIconOrGalleryCollectionViewDelegateProtocol* typedCollectionViewDelegate() const {
        return iconOrGalleryCollectionViewDelegate();
    }

    // The inherited answers as RV_TIconView (nil for a view of another class).
    RV_TIconView* iconViewForIndexPath(QOIndexPath* indexPath) const override;
    RV_TIconView* iconViewForNode(const TRENode& node) const override;
    // The icon view's icon image view.
    QOView* popoverAnchorViewForNode(const TRENode& node) const override;

protected:
    ~RV_TIconCollectionView() override = default;
};
