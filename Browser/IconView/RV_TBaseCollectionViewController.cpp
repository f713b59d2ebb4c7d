// RV_TBaseCollectionViewController: set-up, tear-down, index mapping and the collection view's
// data source.
#include "Browser/IconView/RV_TBaseCollectionViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TThread.h"

#include <algorithm>
#include <vector>

// Each entry ties a method to the selector the toolkit calls it by, so a renamed method needs its
// entry changed while the selector string stays as it is.
QO_DEFINE_CLASS(RV_TBaseCollectionViewController, RV_TBrowserViewController)
QO_ADOPTS(QOCollectionViewDelegate)
QO_ADOPTS(QOCollectionViewDataSource)
QO_ADOPTS(TCollectionViewDelegateProtocol)
QO_METHOD(collectionView_numberOfChildrenOfRepresentedObject, "collectionView:numberOfChildrenOfRepresentedObject:")
QO_METHOD(collectionView_child_ofRepresentedObject, "collectionView:child:ofRepresentedObject:")
QO_METHOD(collectionView_itemForRepresentedObject_atIndexPath, "collectionView:itemForRepresentedObject:atIndexPath:")
QO_METHOD(numberOfSectionsInCollectionView, "numberOfSectionsInCollectionView:")
QO_METHOD(collectionView_numberOfItemsInSection, "collectionView:numberOfItemsInSection:")
QO_METHOD(collectionView_itemForRepresentedObjectAtIndexPath, "collectionView:itemForRepresentedObjectAtIndexPath:")
// -- selection, keys, drops, prefetching and thumbnails registrations
QO_METHOD(selectAllNodes, "selectAllNodes")
QO_METHOD(deselectAllNodes, "deselectAllNodes")
QO_METHOD(handleKeyDown_currentKey, "handleKeyDown:currentKey:")
QO_METHOD(startSelectionCoalescing, "startSelectionCoalescing:")
QO_METHOD(endSelectionCoalescing, "endSelectionCoalescing:")
QO_METHOD(moveToBeginningOfDocument, "moveToBeginningOfDocument:")
QO_METHOD(moveToEndOfDocument, "moveToEndOfDocument:")
QO_METHOD(collectionView_validateDrop_proposedIndexPath_dropOperation,
          "collectionView:validateDrop:proposedIndexPath:dropOperation:")
QO_METHOD(collectionView_acceptDrop_indexPath_dropOperation, "collectionView:acceptDrop:indexPath:dropOperation:")
QO_METHOD(draggedTypesForDropTargetView, "draggedTypesForDropTargetView:")
QO_METHOD(draggingEntered_dropTargetView, "draggingEntered:dropTargetView:")
QO_METHOD(draggingUpdated_dropTargetView, "draggingUpdated:dropTargetView:")
QO_METHOD(updateDraggingItemsForDrag_dropTargetView, "updateDraggingItemsForDrag:dropTargetView:")
QO_METHOD(prepareForDragOperation_dropTargetView, "prepareForDragOperation:dropTargetView:")
QO_METHOD(performDragOperation_dropTargetView, "performDragOperation:dropTargetView:")
QO_METHOD(concludeDragOperation_dropTargetView, "concludeDragOperation:dropTargetView:")
QO_METHOD(draggingExited_dropTargetView, "draggingExited:dropTargetView:")
QO_METHOD(draggingEnded_dropTargetView, "draggingEnded:dropTargetView:")
QO_METHOD(invalidateThumbnailForKeyNodes, "invalidateThumbnailForKeyNodes:")
QO_METHOD(collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath,
          "collectionView:didEndDisplayingItem:forRepresentedObjectAtIndexPath:")
// -- end: selection, keys, drops, prefetching and thumbnails registrations
QO_END_CLASS

namespace {

using WeakBaseCollectionController = TQOWeakPtr<RV_TBaseCollectionViewController>;

// Turns the represented objects that the collection view hands back into nodes. An object of
// another class gives a nil node, which the data source methods treat as having no children.
TRENode BaseCollectionNodeOfObject(QOObject* object) {
    RVNode* node = qo_cast<RVNode>(object);
    return node ? TRENode(node) : TRENode();
}

} // namespace

RV_TBaseCollectionViewController::~RV_TBaseCollectionViewController() = default;

// ---------------------------------------------------------------------------------------------
// Life cycle

void RV_TBaseCollectionViewController::initCommon() {
    RV_TBrowserViewController::initCommon();
    _useActiveAppearance = true;
}

void RV_TBaseCollectionViewController::configureView() {
    // The item classes first: the inherited configuration sets the scroll view's insets, which
    // may lay the items out already.
    if (collectionView()) registerCollectionViewItemClassOrNib();
    RV_TBrowserViewController::configureView();
    RV_TCollectionView* view = collectionView();
    if (!view) return;
    view->_setFinishesBatchUpdateBeforeInvokingCompletionHandler(true);
    // The observer is a member of this controller, so a strong reference in its callback would
    // keep the controller alive forever. The callback locks the weak one for as long as it runs
    // and gives up when the controller is gone.
    WeakBaseCollectionController weak(this);
    // Ends an earlier observation, so configuring the view again does not leave two observers
    // reporting each change.
    _selectionIndexPathsObserver.StopObserving();
    _selectionIndexPathsObserver.StartObservingPriv(
        TKeyValueObserver::CreateObserver(rstd::unique_function<void(QODictionary*)>([weak](QODictionary* change) {
                                              TQORef<RV_TBaseCollectionViewController> self = weak.LockRef();
                                              if (!self) return;
                                              RV_TCollectionView* shown = self->collectionView();
                                              if (!shown) return;
                                              QOSet* old = change ? qo_cast<QOSet>(change->objectForKey(
                                                                        QOKeyValueChangeOldKey))
                                                                  : nullptr;
                                              // The observation asks for the old value alone, so
                                              // the new selection is read from the view.
                                              QOSet* now = shown->selectionIndexPaths();
                                              // Null and an empty set both mean that nothing is
                                              // selected. Null to empty is therefore no change, a
                                              // set to an equal set is none either, and a filled
                                              // set to null is one. Only real changes are passed
                                              // on, together with the old selection.
                                              const bool same = (!old || !old->count()) ? (!now || !now->count())
                                                                                        : (now && old->isEqual(now));
                                              if (!same) self->selectionIndexPathsChanged(old);
                                          }),
                                          {view}, "selectionIndexPaths"),
        view, "selectionIndexPaths", QOKeyValueObservingOptionOld);
}

void RV_TBaseCollectionViewController::setDataSource(RV_TBrowserViewDataSource* dataSource) {
    // Setting the same source again costs no reload.
    if (dataSource == this->dataSource()) return;
    RV_TBrowserViewController::setDataSource(dataSource);
    // Reloads after the inherited setter has stored the source, because the view asks this
    // controller for its contents and must be answered from the new one. After tear-down the view
    // is left alone.
    if (RV_TCollectionView* view = collectionView(); view && !isTornDown()) view->reloadData();
}

void RV_TBaseCollectionViewController::aboutToTearDown() {
    // Makes a second call harmless, so the steps below run once.
    if (isTornDown()) return;
    _sizeChangedObserver.StopObserving();
    // The observers stop before the view is torn down, so selection changes during its tear-down
    // do not call back into this controller. The inherited tear-down comes last, when this class
    // is done with the view.
    _selectionIndexPathsObserver.StopObserving();
    _windowFirstResponderObserver.StopObserving();
    if (RV_TCollectionView* view = collectionView()) view->aboutToTearDown();
    RV_TBrowserViewController::aboutToTearDown();
}

// ---------------------------------------------------------------------------------------------
// Index paths, sections and nodes

RV_TCollectionView* RV_TBaseCollectionViewController::collectionView() const {
    // Requires that the browser view of this controller is an RV_TCollectionView, since the cast
    // does not check it. The const_cast is there because browserView() is not const.
    return static_cast<RV_TCollectionView*>(const_cast<RV_TBaseCollectionViewController*>(this)->browserView());
}

uint64_t RV_TBaseCollectionViewController::itemCount() {
    RV_TCollectionView* view = collectionView();
    return view ? static_cast<uint64_t>(view->numberOfItems()) : 0;
}

QOIndexPath* RV_TBaseCollectionViewController::indexPathForNode(const TRENode& node) const {
    RV_TCollectionView* view = collectionView();
    return view ? view->indexPathForNode(node) : nullptr;
}

TRENode RV_TBaseCollectionViewController::nodeForIndexPath(QOIndexPath* indexPath) const {
    RV_TCollectionView* view = collectionView();
    return view ? view->nodeForIndexPath(indexPath) : TRENode();
}

TRENode RV_TBaseCollectionViewController::nodeForSectionIndex(QOInteger section) const {
    RV_TCollectionView* view = collectionView();
    return view ? view->nodeForSectionIndex(section) : TRENode();
}

// Numbers the items through all sections in order. With sections of 3, 5 and 4 items, the path of
// section 2, item 1 gives 1 + 3 + 5 = 9. nodeAtIndex is the inverse and must count in the same
// way.
int64_t RV_TBaseCollectionViewController::indexForNode(const TRENode& node) const {
    RV_TCollectionView* view = collectionView();
    QOIndexPath* path = view ? view->indexPathForNode(node) : nullptr;
    if (!path) return kBrowserViewNodeNotFound;
    // Position 0 of the path is the section and position 1 the item in it.
    const QOInteger section = static_cast<QOInteger>(path->indexAtPosition(0));
    int64_t index = static_cast<int64_t>(path->indexAtPosition(1));
    for (QOInteger earlier = 0; earlier < section; ++earlier) index += view->numberOfItemsInSection(earlier);
    return index;
}

TRENode RV_TBaseCollectionViewController::nodeAtIndex(int64_t index) const {
    RV_TCollectionView* view = collectionView();
    // A negative index has to be refused here, as it would pass the test against the first
    // section's count and make a path with a negative item.
    if (!view || index < 0) return TRENode();
    const QOInteger sections = view->numberOfSections();
    for (QOInteger section = 0; section < sections; ++section) {
        const QOInteger count = view->numberOfItemsInSection(section);
        if (index < count)
            return view->nodeForIndexPath(QOIndexPath::indexPathForItem_inSection(index, section));
        // Takes off the sections passed so far. With 3, 5 and 4 items, index 9 becomes 6, then 1,
        // and ends at section 2, item 1; index 12 runs past the last section and gives a nil node.
        // Empty sections take off 0 and are skipped.
        index -= count;
    }
    return TRENode();
}

TRENodeVector RV_TBaseCollectionViewController::nodesForIndexPaths_upTo(QOSet* indexPaths, uint64_t limit) const {
    TRENodeVector nodes;
    if (!indexPaths) return nodes;
    // In the view's order (a set keeps none): the first ones shown come first, and the limit
    // keeps those.
    std::vector<QOIndexPath*> paths;
    // The vector holds plain pointers; the set passed in keeps the paths alive during the call.
    paths.reserve(indexPaths->count());
    for (QOObject* object : *indexPaths)
        if (auto* path = qo_cast<QOIndexPath>(object)) paths.push_back(path);
    // Paths compare by section first and then by item. With a limit of 2, the paths (1,0), (0,4)
    // and (0,2) give the nodes of (0,2) and (0,4). Testing for strictly ascending gives std::sort
    // the strict order it requires.
    std::sort(paths.begin(), paths.end(),
              [](const QOIndexPath* a, const QOIndexPath* b) { return a->compare(b) == QOOrderedAscending; });
    const uint64_t count = std::min<uint64_t>(paths.size(), limit);
    nodes.reserve(count);
    for (uint64_t i = 0; i < count; ++i) nodes.push_back(nodeForIndexPath(paths[i]));
    return nodes;
}

QOSet* RV_TBaseCollectionViewController::indexPathsForNodes_upTo(const TRENodeVector& nodes, uint64_t limit) const {
    // The limit can be far larger than the list, so the capacity is the smaller of the two.
    const uint64_t most = std::min<uint64_t>(limit, nodes.size());
    QOMutableSet* paths = QOMutableSet::setWithCapacity(most);
    for (const TRENode& node : nodes) {
        // Compares the paths found, not the nodes visited: a node without a path and a repeated
        // node use up none of the limit. For a limit of 2 and the nodes A (not shown), B, B, C the
        // result holds the paths of B and C.
        if (paths->count() >= most) break;
        if (QOIndexPath* path = indexPathForNode(node)) paths->addObject(path);
    }
    return paths;
}

TRENode RV_TBaseCollectionViewController::nodeAtEventPoint(QOEvent* event) const {
    RV_TCollectionView* view = collectionView();
    if (!view || !event) return TRENode();
    // An event's location is in window coordinates, and a null source view makes the conversion
    // start from those.
    return view->nodeAtPoint(view->convertPoint_fromView(event->locationInWindow(), nullptr));
}

TRENode RV_TBaseCollectionViewController::nodeAtPoint_includeTarget(QOPoint point, bool includeTarget) {
    RV_TCollectionView* view = collectionView();
    TRENode node = view ? view->nodeAtPoint(point) : TRENode();
    // With includeTarget, a point that hits no item stands for the shown container itself, as a
    // click on the empty background does.
    if (!node && includeTarget) node = target();
    return node;
}

bool RV_TBaseCollectionViewController::isLTRLocalization() const {
    RV_TCollectionView* view = collectionView();
    // Without a view the answer is left to right.
    return !view || view->userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionLeftToRight;
}

// ---------------------------------------------------------------------------------------------
// The collection view's data source

QOInteger RV_TBaseCollectionViewController::collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView* view,
                                                                                               QOObject* object) {
    (void)view;
    // Without grouping the root has the target's section, listed or not yet.
    if (!object && !isGrouping()) return 1;
    // Null asks for the sections and a node's object asks for that section's items. An ungrouped
    // root has been answered above, so from here on the data source is needed.
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return 0;
    // Held until the method returns, so the contents are not changed while they are counted.
    StQOReadLock lock(source);
    if (object) {
        const TRENode node = BaseCollectionNodeOfObject(object);
        return node ? static_cast<QOInteger>(source->numberOfSortedChildrenForContainerNode(node)) : 0;
    }
    // With grouping on, the sections are the group nodes of the target.
    if (isGrouping()) return static_cast<QOInteger>(source->numberOfGroupNodesForContainerNode(target()));
    return 1;
}

// Gives the object of a section when asked about the root, and of an item when asked about a
// section. The view later passes the returned object back as the parent, and
// BaseCollectionNodeOfObject turns it into the node again, so both methods must use the same
// two-level layout.
QOObject* RV_TBaseCollectionViewController::collectionView_child_ofRepresentedObject(QOCollectionView* view,
                                                                                      QOInteger index,
                                                                                      QOObject* object) {
    (void)view;
    // The index is converted to size_t below, where a negative one would become a huge number.
    if (index < 0) return nullptr;
    if (!object && !isGrouping()) {
        // The single ungrouped section is the target itself; its items are then asked for with the
        // target as the parent.
        const TRENode shown = target();
        return index == 0 && shown ? shown.GetRVNode() : nullptr;
    }
    RV_TBrowserViewDataSource* source = dataSource();
    if (!source) return nullptr;
    // One lock covers both the count and the fetch, so the index is still valid when the child is
    // read. The lock is not held between calls of the view, so an index from an earlier count can
    // be too large by now; it then gives null.
    StQOReadLock lock(source);
    TRENode child;
    if (object) {
        const TRENode node = BaseCollectionNodeOfObject(object);
        if (node && static_cast<size_t>(index) < source->numberOfSortedChildrenForContainerNode(node))
            child = source->childOfContainerNode_atIndex(node, static_cast<size_t>(index));
    } else {
        const TRENode shown = target();
        if (static_cast<size_t>(index) < source->numberOfGroupNodesForContainerNode(shown))
            child = source->groupNodeOfContainerNode_atIndex(shown, static_cast<size_t>(index));
    }
    return child ? child.GetRVNode() : nullptr;
}

QOCollectionViewItem* RV_TBaseCollectionViewController::collectionView_itemForRepresentedObject_atIndexPath(
    QOCollectionView* view, QOObject* object, QOIndexPath* indexPath) {
    // The identifier has to be registered with the view before this is called, which is why
    // configureView registers the item classes first.
    QOCollectionViewItem* item = view->makeItemWithIdentifier_forIndexPath(itemIdentifier(), indexPath);
    // Items can be reused, so each one is configured for its node on every request and may still
    // carry the previous node's contents until then.
    configureCollectionViewItem_forNode(qo_cast<RV_TCollectionViewItem>(item), BaseCollectionNodeOfObject(object));
    return item;
}

QOInteger RV_TBaseCollectionViewController::numberOfSectionsInCollectionView(QOCollectionView* view) {
    (void)view;
    // The contents are served by the represented-object methods above. This method and the next
    // two give fixed answers to the index-path form of the data source, describing one section
    // without items.
    return 1;
}

QOInteger RV_TBaseCollectionViewController::collectionView_numberOfItemsInSection(QOCollectionView* view,
                                                                                  QOInteger section) {
    (void)view;
    (void)section;
    return 0;
}

QOCollectionViewItem* RV_TBaseCollectionViewController::collectionView_itemForRepresentedObjectAtIndexPath(
    QOCollectionView* view, QOIndexPath* indexPath) {
    (void)view;
    (void)indexPath;
    // Consistent with the count of 0 above: there is no item to make.
    return nullptr;
}
