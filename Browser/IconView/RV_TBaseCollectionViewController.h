// RV_TBaseCollectionViewController: the base of the browser view controllers that show a folder
// in a collection view (the icon and gallery presentations). Its browser view is an
// RV_TCollectionView driven in its represented-object mode:
// - the root's represented object is nil and its children are the sections: one, the target's
//   node, without grouping; one per group node of the target, in the data source's group order,
//   with grouping;
// - a section's items are the data source's sorted children of its node, each represented by
//   the child's RVNode, after `insertOrResortIndexOffset` leading items of a subclass;
// - the flat index of an item is its item index plus the items of the earlier sections.
//
// Each change notification of the data source becomes exactly one batch of the collection
// view: item deletions (old paths), section deletions, section insertions, item insertions and
// moves (new paths). The batch reads the data source under one read lock from its first read to
// its last; property changes are parked under the batch's number until its completion, and a
// later batch's removals purge them from every parked batch. The selection is kept across a
// batch that re-sorts every child in keep-arranged mode, and revealed when a payload asks.
//
// The implementation is split by concern:
//   RV_TBaseCollectionViewController.cpp         set-up, tear-down, index mapping, the
//                                                 collection view's data source
//   RV_TBaseCollectionViewControllerChanges.cpp  change application, the batch and its
//                                                 completion
//   RV_TBaseCollectionViewControllerSelection.cpp  selection, coalescing of its notices, the
//                                                 items' active appearance, keys
//   RV_TBaseCollectionViewControllerDrops.cpp    the drop destination and the drag images
//   RV_TBaseCollectionViewControllerThumbnails.cpp  icon prefetching and thumbnails
//
// Every closure handed to the collection view or an observer holds the controller weakly.
// Main thread only.
#pragma once

#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Browser/IconView/TCollectionViewProtocols.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Shared/TRef.h"
#include "Shared/TViewStyle.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QOEvent;
class QOIndexSet;
struct TCollectionBatchState;

// A batch's number to the property changes it parked until its completion.
using TPendingPropertyChangesMaps = std::unordered_map<uint64_t, TChangedPropertiesMap>;
// A container to its inserted children, in insertion order.
using TInsertedNodesByContainer = std::unordered_map<TRENode, TRENodeOrderedSet>;
// A node to its old and new index paths.
using TCollectionMoveMap = std::unordered_map<TRENode, std::pair<TQORef<QOIndexPath>, TQORef<QOIndexPath>>>;
// A removed node to its index path before the change.
using TCollectionRemovalMap = std::unordered_map<TRENode, TQORef<QOIndexPath>>;
// A new item (or section) index to the node inserted there, in index order.
using TCollectionInsertionMap = std::map<QOInteger, TRENode>;

class RV_TBaseCollectionViewController : public RV_TBrowserViewController,
                                         public QOCollectionViewDelegateFlowLayout,
                                         public QOCollectionViewDataSource,
                                         public TCollectionViewDelegateProtocol {
    QO_CLASS(RV_TBaseCollectionViewController, RV_TBrowserViewController)
public:
    // =========================================================================================
    // Life cycle

    void initCommon() override;
    // The item classes are registered (before the inherited configuration, which may lay items
    // out); batches finish before their completion runs; the selection is observed (old value
    // in each change).
    void configureView() override;
    void aboutToTearDown() override;
    // The collection view, when loaded, reads the new data source's children at once (a data
    // source handed over already populated sends no change).
    void setDataSource(RV_TBrowserViewDataSource* dataSource) override;

    // =========================================================================================
    // Index paths, sections and nodes

    // The browser view, as a collection view (nil while not loaded).
    RV_TCollectionView* collectionView() const;
    TViewStyle viewStyle() const override { return 'icnv'; }
    const QOString* nibName() const override { return nullptr; }
    uint64_t itemCount() override;
    QOIndexPath* indexPathForNode(const TRENode& node) const;
    TRENode nodeForIndexPath(QOIndexPath* indexPath) const;
    TRENode nodeForSectionIndex(QOInteger section) const;
    // The flat index; kBrowserViewNodeNotFound without an index path.
    int64_t indexForNode(const TRENode& node) const override;
    // The nil node past the end.
    TRENode nodeAtIndex(int64_t index) const override;
    // At most min(count, limit) nodes in the set's order; a path without a node gives a nil node.
    TRENodeVector nodesForIndexPaths_upTo(QOSet* indexPaths, uint64_t limit) const;
    // At most min(limit, node count) paths; nodes without a path are skipped.
    QOSet* indexPathsForNodes_upTo(const TRENodeVector& nodes, uint64_t limit) const;
    TRENode nodeAtEventPoint(QOEvent* event) const;
    // The node under a point of the collection view; the target's node when there is none and
    // `includeTarget` is set.
    TRENode nodeAtPoint_includeTarget(QOPoint point, bool includeTarget);
    bool isLTRLocalization() const;

    // =========================================================================================
    // Hooks for subclasses (neutral here)

    virtual const QOString* itemIdentifier() const { return nullptr; }
    virtual void registerCollectionViewItemClassOrNib() {}
    virtual void configureCollectionViewItem_forNode(RV_TCollectionViewItem* item, const TRENode& node) {
        (void)item;
        (void)node;
    }
    virtual bool isKeepArranged() const { return false; }
    virtual QOInteger insertOrResortIndexOffset() const { return 0; }
    virtual void aboutToRemoveNodes(const TRENodeVector& nodes) { (void)nodes; }
    virtual void dataSourceItemsDidChange(const TChangedPropertiesMap& changes) { (void)changes; }
    virtual void selectionIndexPathsChanged(QOSet* previousSelection) { (void)previousSelection; }

    // =========================================================================================
    // The collection view's data source (represented-object mode; the index-based answers are
    // fixed: 1 section, 0 items, no item)

    QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView* view, QOObject* object) override;
    QOObject* collectionView_child_ofRepresentedObject(QOCollectionView* view, QOInteger index,
                                                       QOObject* object) override;
    QOCollectionViewItem* collectionView_itemForRepresentedObject_atIndexPath(QOCollectionView* view,
                                                                              QOObject* object,
                                                                              QOIndexPath* indexPath) override;
    QOInteger numberOfSectionsInCollectionView(QOCollectionView* view) override;
    QOInteger collectionView_numberOfItemsInSection(QOCollectionView* view, QOInteger section) override;
    QOCollectionViewItem* collectionView_itemForRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                             QOIndexPath* indexPath) override;

    // =========================================================================================
    // Data-source changes

    // One batch of the collection view per call.
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    void dataSourceChanged_buildRemove(const TRENode& container, const TBVDSChangedPayload& payload,
                                       std::unordered_set<TRENode>& removedNodes,
                                       TCollectionRemovalMap& containerRemovals,
                                       std::unordered_set<QOInteger>& deletedSections);
    // Subclasses with leading items may put them in the insertion map.
    virtual void dataSourceChanged_buildInsert(const TRENode& container, const TBVDSChangedPayload& payload,
                                               TCollectionInsertionMap& containerInsertions,
                                               TCollectionInsertionMap& sectionInsertions);
    void dataSourceChanged_buildMove(const TRENode& container, const TBVDSChangedPayload& payload,
                                     TCollectionMoveMap& moves);
    void dataSourceChanged_buildPropChanged(const TRENode& container, const TBVDSChangedPayload& payload,
                                            TChangedPropertiesMap& properties);
    // A re-sort of every child of a container whose children are one section's items, in keep-
    // arranged mode: the moves as (old item, new item) of `section`, in the new order, read from
    // the sorted children and the view's lookup (no index path, no map). False, with nothing
    // built, when the payload is not such a re-sort or a child stands in another section; the
    // caller holds the data source's read lock, and the change list adds and removes nothing.
    bool dataSourceChanged_buildWholeResort(const TRENode& container, const TBVDSChangedPayload& payload,
                                            QOUInteger& section,
                                            std::vector<std::pair<QOUInteger, QOUInteger>>& moves);
    // Whether the batch re-sorts every child of a known container in keep-arranged mode.
    bool sectionsWillBeReloaded(const TDataSourceChangeList& changes);
    // Whether any payload asks for the selection to be revealed.
    bool shouldRevealSelection(const TDataSourceChangeList& changes) const;
    // Runs when a batch has finished; subclasses extend it and call this one.
    virtual void performBatchUpdatesCompletionHandler(const std::unordered_set<TRENode>& insertedNodes,
                                                      bool inserted,
                                                      const TInsertedNodesByContainer& insertedByContainer,
                                                      bool targetChanged, bool selectionHit,
                                                      uint64_t itemCountBefore);

    // The property changes parked by batches awaiting their completion.
    const TPendingPropertyChangesMaps& pendingNodeToPropertiesToUpdateMaps() const {
        return _pendingNodeToPropertiesToUpdateMaps;
    }

    // -- selection, keys, drops, prefetching and thumbnails
    // Selection. While the collection view is not selectable every operation does nothing, or
    // answers 0, false or the nil node.
    uint64_t selectedNodesCount() override;
    // At most `limit` selected nodes in `outNodes`; answers the number of selected items, which
    // may be larger.
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& outNodes, uint64_t limit) override;
    // False for the nil node and for a node without an index path.
    bool nodeIsSelected(const TRENode& node) const override;
    // The nodes' index paths replace the selection ("selectedNodesCount" announced); none shown
    // deselects everything. The flag is not used.
    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) override;
    // Deselects all, then selects the node when collectionView_shouldSelectItemsAtIndexPaths
    // allows it; reported as the user's change either way. Whether it was allowed.
    bool setSelectedNodeIfAllowed(const TRENode& node);
    void selectAllNodes() override;
    void deselectAllNodes() override;
    // Selects the nodes when `select` is set, scrolls the first one in by the least movement and
    // marks that the user interacted with the view; nothing for no nodes.
    void revealNodes_select(const TRENodeVector& nodes, bool select) override;
    // The node after the last one in flat order; nil when there is none.
    TRENode nextNodeInViewAfter(const TRENodeVector& nodes) override;
    // The nodes of the made items whose views lie wholly inside the visible rectangle.
    void getVisibleNodes(TRENodeVector& nodes) const override;
    // Zero for a group node and for a node without an index path or attributes.
    QORect frameForNode(const TRENode& node) override;
    // The union of the section's header, first item and last item; zero without items.
    QORect frameForSection(QOInteger section);
    QOView* popoverAnchorViewForNode(const TRENode& node) override;

    // Selection coalescing: spans nest; the outermost end sends the one notice of the changes
    // made inside.
    void startSelectionCoalescing(QOEvent* event) override;
    void endSelectionCoalescing(QOEvent* event) override;
    // Inside a span only noted; otherwise the container hears of it.
    void selectionChanged() override;

    // The items draw active while the collection view, or a view inside it, is first responder.
    bool useActiveAppearance() const { return _useActiveAppearance; }
    void setUseActiveAppearance(bool active);
    // Follows the window's first responder while the view is in a window and selectable.
    void browserViewDidMoveToWindow() override;

    // -- Keys.
    bool handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) override;
    // Directions: 0 up, 1 down, 2 left, 3 right. Down and right start at the first item, up and
    // left at the last; nil without items.
    TRENode firstNodeToSelectFromDirection(int direction);
    // Reveals and selects that node; deselects all when there is none.
    void selectFirstIconFromDirection(int direction);
    // Scroll to the document view's origin or its far corner; the selection stays.
    void moveToBeginningOfDocument(QOObject* sender);
    void moveToEndOfDocument(QOObject* sender);

    // -- Drops. Without a drop in progress: none and false.
    QODragOperation collectionView_validateDrop_proposedIndexPath_dropOperation(
        QOCollectionView* view, QODraggingInfo* info, QOIndexPath** proposedIndexPath,
        QOCollectionViewDropOperation* proposedDropOperation) override;
    bool collectionView_acceptDrop_indexPath_dropOperation(QOCollectionView* view, QODraggingInfo* info,
                                                           QOIndexPath* indexPath,
                                                           QOCollectionViewDropOperation dropOperation) override;
    // The drop state's answer for the target node, the shown folder the alternative; subclasses
    // may refine it.
    virtual QODragOperation validateDrop_proposedIndexPath_dropOperation_dropTargetNode_outDropTargetNodeAcceptsDrop(
        QODraggingInfo* info, QOIndexPath** proposedIndexPath, QOCollectionViewDropOperation* proposedDropOperation,
        TRENode& dropTargetNode, bool* outDropTargetNodeAcceptsDrop);
    virtual bool receiveDrop_draggingInfo(TDropOperation* drop, QODraggingInfo* info);
    // The view's drop destination: drags through an item view are handed on to the collection
    // view with that view; those over the collection view itself came from it.
    QOArray* draggedTypesForDropTargetView(QOView* view) override;
    bool respondsToDropTargetOperations() const override { return true; }
    QODragOperation draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view) override;
    QODragOperation draggingUpdated_dropTargetView(QODraggingInfo* info, QOView* view) override;
    void updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) override;
    bool prepareForDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) override;
    bool performDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) override;
    void concludeDragOperation_dropTargetView(QODraggingInfo* info, QOView* view) override;
    void draggingExited_dropTargetView(QODraggingInfo* info, QOView* view) override;
    void draggingEnded_dropTargetView(QODraggingInfo* info, QOView* view) override;
    void draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint point,
                                                QODragOperation operation) override;

    // -- Drag images.
    // The item view that draws a node's drag images; nil here, subclasses answer theirs.
    virtual QOView* makeDragImageIconViewForNode(const TRENode& node);
    // The item view's title or icon drag image (autoreleased or nil) and its frame; nil and the
    // zero rectangle for the nil node.
    QOImage* makeDragImageForNode_forTitle_outFrame(const TRENode& node, bool forTitle, QORect* outFrame);
    QOImage* dragFlockLabelImageForNode_outFrame_inView(const TRENode& node, QORect* frame, QOView* view) override;
    QOImage* dragFlockIconImageForNode_atIconSize_inView(const TRENode& node, double iconSize, QOView* view) override;
    // Icon and title drawn into one image of their union; the offset's width is the union's x.
    QOImage* makeCompleteDragImageForNode_outOffset(const TRENode& node, QOSize* outOffset);

    // -- Prefetching and thumbnails.
    bool supportsPrefetching() const { return _supportsPrefetching; }
    void setSupportsPrefetching(bool supports);
    // Prefetches the icons of the inserted items that lie in the visible area widened by the
    // scroll view's content insets (grouped, the target's own insertions are sections).
    void prefetchIconsForNewlyInsertedNodes(const TInsertedNodesByContainer& insertedNodes);
    // One fetcher for the nodes; item views made already show its images at once, and again
    // when it completes.
    void prefetchIconsForNodes(const TRENodeVector& nodes);
    // The live cloud drive root stands for its source; any other node for itself.
    TRENode thumbnailTargetNodeFromContainerNode(const TRENode& container) const override;
    TRENode thumbnailTargetNode();
    TRENode thumbnailTargetNodeForNode(const TRENode& node) override;
    // The made items of the key nodes (or of their proxies) show their icon anew; the visit ends
    // once every key node was found. Dragged ones update the drag's images.
    void invalidateThumbnailForKeyNodes(const TRENodeVector& keyNodes) override;
    // Calls `visit` with each made item whose node is a key node or the proxy that stands for
    // one, with that item's node, until every key node was found through itself or its proxy.
    // Answers the key nodes whose own node or proxy is in `dragged`, whether made or not.
    std::unordered_set<TRENode>
    visitMadeItemsOfKeyNodes(const TRENodeVector& keyNodes, const std::unordered_set<TRENode>& dragged,
                             const std::function<void(RV_TCollectionViewItem*, const TRENode&)>& visit);
    // The nodes the current drop drags; empty without a drop in progress.
    static std::unordered_set<TRENode> nodesOfCurrentDrop();
    // The drag's images of the dragged key nodes are drawn again at once.
    void updateDraggingItemsOfCurrentDropForNodes(const std::unordered_set<TRENode>& nodes);
    // An item that leaves the view cancels its pending thumbnail.
    void collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                            QOCollectionViewItem* item,
                                                                            QOIndexPath* indexPath) override;
    // -- end: selection, keys, drops, prefetching and thumbnails

protected:
    ~RV_TBaseCollectionViewController() override;

    uint64_t _pendingNodeToPropertiesToUpdateIndex = 0;
    TPendingPropertyChangesMaps _pendingNodeToPropertiesToUpdateMaps;
    TNotificationCenterObserver _sizeChangedObserver;
    TKeyValueObserver _selectionIndexPathsObserver;
    TKeyValueObserver _windowFirstResponderObserver;
    bool _useActiveAppearance = false;
    bool _supportsPrefetching = false;
    bool _selectionChanged = false;
    int32_t _selectionCoalescing = 0;

    // -- selection, keys, drops, prefetching and thumbnails fields
    // -- end: selection, keys, drops, prefetching and thumbnails fields

private:
    // The update operation of one batch: reads the data source under one read lock and hands the
    // collection view its deletions, insertions and moves.
    void applyDataSourceChangesInBatch(TCollectionBatchState& state);
};
