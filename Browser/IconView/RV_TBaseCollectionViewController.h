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
                                         public QOCollectionViewDelegate,
                                         public QOCollectionViewDataSource,
                                         public TCollectionViewDelegateProtocol {
    QO_CLASS(RV_TBaseCollectionViewController, RV_TBrowserViewController)
public:
    // =========================================================================================
    // Life cycle

    void initCommon() override;
    // Batches finish before their completion runs; the item classes are registered; the
    // selection is observed (old value in each change).
    void configureView() override;
    void aboutToTearDown() override;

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
    void dataSourceChanged_buildInsert(const TRENode& container, const TBVDSChangedPayload& payload,
                                       TCollectionInsertionMap& containerInsertions,
                                       TCollectionInsertionMap& sectionInsertions);
    void dataSourceChanged_buildMove(const TRENode& container, const TBVDSChangedPayload& payload,
                                     TCollectionMoveMap& moves);
    void dataSourceChanged_buildPropChanged(const TRENode& container, const TBVDSChangedPayload& payload,
                                            TChangedPropertiesMap& properties);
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
