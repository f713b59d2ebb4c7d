// RV_TBaseCollectionViewController: icon prefetching for items that become visible, the node the
// thumbnail cache files the view's items under, and the refresh of items whose thumbnail changed.
#include "Browser/IconView/RV_TBaseCollectionViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "ItemInfo/TIconFetcher.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TProxyNode.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/TDropOperation.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/TEventUtils.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

// The icon size a fetcher makes, as a whole number of points.
uint32_t CollectionPrefetchIconSize(double size) {
    return std::isfinite(size) && size > 0 ? static_cast<uint32_t>(std::trunc(size)) : 0;
}

// A section and item as one key.
uint64_t CollectionPrefetchKey(uint64_t section, uint64_t item) {
    return (section << 40) ^ item;
}

// Gives the item view of each node the view has made its current icon.
void CollectionRefreshIcons(RV_TBaseCollectionViewController* controller, const TRENodeVector& nodes) {
    RV_TCollectionView* view = controller->collectionView();
    if (!view) return;
    for (const TRENode& node : nodes)
        if (auto* itemView = qo_protocol_cast<TCollectionViewItemViewProtocol>(view->iconViewForNode(node)))
            itemView->setIconImage(controller->iconImageForNode(node));
}

} // namespace

// =============================================================================================
// Prefetching

void RV_TBaseCollectionViewController::setSupportsPrefetching(bool supports) {
    if (_supportsPrefetching != supports) _supportsPrefetching = supports;
}

void RV_TBaseCollectionViewController::prefetchIconsForNewlyInsertedNodes(
    const std::unordered_map<TRENode, TRENodeOrderedSet>& insertedNodes) {
    if (!_supportsPrefetching || insertedNodes.empty()) return;
    RV_TCollectionView* view = collectionView();
    RV_TBrowserViewDataSource* source = dataSource();
    if (!view || !source) return;
    TRENodeVector collected;
    {
        StQOReadLock lock(source);
        // The visible area widened by the scroll view's content insets.
        const QOPoint position = scrollPosition();
        const QORect visible = view->visibleRect();
        QOScrollView* scroll = scrollView();
        const QOEdgeInsets insets = scroll ? scroll->contentInsets() : QOEdgeInsets{};
        const QORect interest{{position.x, position.y - insets.top},
                              {visible.size.width, visible.size.height + insets.top + insets.bottom}};
        // The items in that area, asked of the layout once: each inserted node then costs one
        // index lookup, however many were inserted.
        std::unordered_set<uint64_t> inArea;
        if (QOCollectionViewLayout* layout = view->collectionViewLayout())
            if (QOArray* elements = layout->layoutAttributesForElementsInRect(interest))
                for (QOUInteger i = 0; i < elements->count(); ++i) {
                    auto* attributes = qo_cast<QOCollectionViewLayoutAttributes>(elements->objectAtIndex(i));
                    QOIndexPath* path = attributes ? attributes->indexPath() : nullptr;
                    if (!path || attributes->representedElementKind() || path->length() < 2 ||
                        !QOIntersectsRect(attributes->frame(), interest))
                        continue;
                    inArea.insert(CollectionPrefetchKey(path->section(), path->item()));
                }
        if (inArea.empty()) return;
        const TRENode target = this->target();
        const bool grouping = isGrouping();
        const int64_t offset = insertOrResortIndexOffset();
        for (const auto& [container, nodes] : insertedNodes) {
            // Grouped, the target's insertions are sections.
            if (grouping && container == target) continue;
            int64_t section = 0;
            if (grouping) {
                section = source->indexForGroupNode_forContainerNode(container, target);
                if (section < 0 || section == kBVDSNotFound) continue;
            }
            for (const TRENode& node : nodes.Nodes()) {
                const int64_t index = source->indexForChild_forContainerNode(node, container);
                if (index < 0 || index == kBVDSNotFound) continue;
                if (inArea.count(CollectionPrefetchKey(static_cast<uint64_t>(section),
                                                       static_cast<uint64_t>(index + offset))))
                    collected.push_back(node);
            }
        }
    }
    prefetchIconsForNodes(collected);
}

void RV_TBaseCollectionViewController::prefetchIconsForNodes(const TRENodeVector& nodes) {
    if (nodes.empty() || !_supportsPrefetching) return;
    const TQOWeakPtr<RV_TBaseCollectionViewController> weakThis(this);
    std::shared_ptr<TIconFetcher> fetcher = TIconFetcher::Prefetch(
        nodes, thumbnailTargetNode(), CollectionPrefetchIconSize(iconSize()), scaleFactor(),
        thumbnailTypeToPrefetch(), isDarkBackground(), true, includeBadgeInIconImage(),
        [weakThis](std::shared_ptr<TIconFetcher> done, const TRENodeVector& fetched) {
            TQORef<RV_TBaseCollectionViewController> self = weakThis.LockRef();
            if (!self) return;
            self->removePendingIconFetcher(done);
            CollectionRefreshIcons(self.get(), fetched);
        });
    addPendingIconFetcher(fetcher);
    // Item views made already show the fetcher's image now; it waits a bounded time when drawn.
    CollectionRefreshIcons(this, nodes);
    prefetchEnableStates(nodes);
}

// =============================================================================================
// Thumbnails

TRENode
RV_TBaseCollectionViewController::thumbnailTargetNodeFromContainerNode(const TRENode& container) const {
    // The live cloud drive root files its items under the folder it stands for.
    if (TNimbraNode::IsLiveNimbraNode(container)) return container.GetSource();
    return container;
}

TRENode RV_TBaseCollectionViewController::thumbnailTargetNode() {
    return thumbnailTargetNodeFromContainerNode(target());
}

TRENode RV_TBaseCollectionViewController::thumbnailTargetNodeForNode(const TRENode& node) {
    if (indexPathForNode(node)) return thumbnailTargetNode();
    return RV_TBrowserViewController::thumbnailTargetNodeForNode(node);
}

std::unordered_set<TRENode> RV_TBaseCollectionViewController::nodesOfCurrentDrop() {
    std::unordered_set<TRENode> dragged;
    if (!RV_TDragAndDrop::isDropInProgress()) return dragged;
    if (TDropOperation* drop = RV_TDragAndDrop::currentDropOperation()) {
        const TRENodeVector all = drop->AllNodes();
        dragged.insert(all.begin(), all.end());
    }
    return dragged;
}

std::unordered_set<TRENode> RV_TBaseCollectionViewController::visitMadeItemsOfKeyNodes(
    const TRENodeVector& keyNodes, const std::unordered_set<TRENode>& dragged,
    const std::function<void(RV_TCollectionViewItem*, const TRENode&)>& visit) {
    // Each key node, and the proxy that stands for it, lead to the key node's place; an item
    // found through either finds that key node.
    std::unordered_map<TRENode, size_t> lookup;
    lookup.reserve(keyNodes.size() * 2);
    std::unordered_set<TRENode> draggedHits;
    size_t wanted = 0;
    for (size_t i = 0; i < keyNodes.size(); ++i) {
        const TRENode& key = keyNodes[i];
        if (!key) continue;
        if (lookup.emplace(key, i).second) ++wanted;
        const TRENode proxy = TProxyNode::FindProxyWithType<TProxyNode>(key).first;
        if (proxy) lookup.emplace(proxy, i);
        if (!dragged.empty() && (dragged.count(key) || (proxy && dragged.count(proxy))))
            draggedHits.insert(key);
    }
    if (wanted == 0) return draggedHits;
    // Items scrolled away are filled when they are made again; the visit ends once every key
    // node was found, whether through itself or its proxy, so that a proxy's item never ends it
    // before a later key node's.
    std::vector<bool> found(keyNodes.size(), false);
    size_t foundCount = 0;
    if (RV_TCollectionView* view = collectionView()) {
        view->enumerateAvailableItemsUsingBlock([&](RV_TCollectionViewItem* item, bool* stop) {
            const TRENode node = item ? item->node() : TRENode();
            const auto entry = node ? lookup.find(node) : lookup.end();
            if (entry == lookup.end()) return;
            visit(item, node);
            // A key node given twice counts once, at its first place.
            if (!found[entry->second]) {
                found[entry->second] = true;
                ++foundCount;
            }
            if (foundCount == wanted) *stop = true;
        });
    }
    return draggedHits;
}

void RV_TBaseCollectionViewController::updateDraggingItemsOfCurrentDropForNodes(
    const std::unordered_set<TRENode>& nodes) {
    if (nodes.empty() || !RV_TDragAndDrop::isDropInProgress()) return;
    TDropOperation* drop = RV_TDragAndDrop::currentDropOperation();
    if (!drop) return;
    RV_TCollectionView* view = collectionView();
    updateDraggingItemsForDrag_dropTargetView_nodesToUpdate(drop->DraggingInfo(), view, &nodes);
    // The drag images are drawn again at once.
    PostFakeMouseDraggedEvent(view ? view->window() : nullptr);
}

void RV_TBaseCollectionViewController::invalidateThumbnailForKeyNodes(const TRENodeVector& keyNodes) {
    if (!showIconPreview() || keyNodes.empty()) return;
    const std::unordered_set<TRENode> draggedHits = visitMadeItemsOfKeyNodes(
        keyNodes, nodesOfCurrentDrop(), [this](RV_TCollectionViewItem* item, const TRENode& node) {
            if (TCollectionViewItemViewProtocol* itemView = item->itemViewNoLoad())
                itemView->setIconImage(iconImageForNode(node));
        });
    updateDraggingItemsOfCurrentDropForNodes(draggedHits);
}

void RV_TBaseCollectionViewController::collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath(
    QOCollectionView*, QOCollectionViewItem* item, QOIndexPath*) {
    if (!showIconPreview()) return;
    auto* collectionItem = qo_cast<RV_TCollectionViewItem>(item);
    TThumbnailExtractorController* thumbnails = thumbnailController();
    if (collectionItem && thumbnails)
        if (const TRENode node = collectionItem->node()) thumbnails->CancelThumbnail(node);
}
