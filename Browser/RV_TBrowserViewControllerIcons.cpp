// RV_TBrowserViewController: the view's handle on thumbnail generation, the containers it
// registers with the thumbnail cache, the icon prefetches subclasses start, and the image each
// row shows, composed from a fixed order of sources.
//
// The thumbnail controller is released at tear-down while the view may still be drawn until the
// container removes it: from then on no thumbnail is looked for, nothing waits for one, the size
// and registration calls do nothing, and a row shows the node's own icon.
#include "Browser/RV_TBrowserViewController.h"

#include "Cloud/NimbraFolderTypes.h"
#include "Cloud/NimbraLibraryIcons.h"
#include "ItemInfo/SLItemDecorations.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "ItemInfo/TIconFetcher.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Nodes/TRENode.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/TEventUtils.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Preference 35: previews in icons are drawn as icons (iconified thumbnails).
constexpr UDefaults::RegistryID kFetchIconifiedThumbnailsID = static_cast<UDefaults::RegistryID>(35);

// The kind flag of a search result.
constexpr NodeKindFlags kSearchResultKindFlag = 0x40000;

uint32_t TruncatedSize(double size) {
    return size > 0 ? static_cast<uint32_t>(size) : 0;
}

// The image handed to the caller's pool.
QOImage* Autoreleased(const TQORef<QOImage>& image) {
    return Autorelease(Retain(image.get()));
}

} // namespace

// -- Sizes and previews.

void RV_TBrowserViewController::setIconSize(double size) {
    const double before = iconSize();
    RV_TBaseBrowserViewController::setIconSize(size);
    const double after = iconSize();
    if (after == before || !_thumbnailController) return;
    _thumbnailController->SetThumbnailSize(TruncatedSize(after));
}

void RV_TBrowserViewController::setShowIconPreview(bool show) {
    const bool before = showIconPreview();
    RV_TBaseBrowserViewController::setShowIconPreview(show);
    if (showIconPreview() == before || isInitialConfigInProgress()) return;
    for (const TRENode& container : openedContainers()) {
        if (show)
            registerContainerWithThumbnailCache(container);
        else
            unregisterContainerWithThumbnailCache(container);
    }
}

void RV_TBrowserViewController::registerContainerWithNodeKeyCache(const TRENode& container) {
    if (showIconPreview()) registerContainerWithThumbnailCache(container);
}

void RV_TBrowserViewController::unregisterContainerWithNodeKeyCache(const TRENode& container) {
    if (showIconPreview()) unregisterContainerWithThumbnailCache(container);
}

void RV_TBrowserViewController::registerContainerWithThumbnailCache(const TRENode& container) {
    if (!_thumbnailController) return;
    _thumbnailController->RegisterContainerWithThumbnailCache(
        thumbnailTargetNodeFromContainerNode(container));
}

void RV_TBrowserViewController::unregisterContainerWithThumbnailCache(const TRENode& container) {
    if (!_thumbnailController) return;
    _thumbnailController->UnregisterContainerWithThumbnailCache(
        thumbnailTargetNodeFromContainerNode(container));
}

bool RV_TBrowserViewController::fetchIconifiedThumbnails() {
    return RV_TUserDefaults::boolForRegID(kFetchIconifiedThumbnailsID);
}

TIconFetcher::ThumbnailType RV_TBrowserViewController::thumbnailTypeToPrefetch() {
    if (!showIconPreview()) return TIconFetcher::kIconsOnly;
    return fetchIconifiedThumbnails() ? TIconFetcher::kIconModeThumbnails : TIconFetcher::kPlainThumbnails;
}

TRENode RV_TBrowserViewController::thumbnailTargetNodeForNode(const TRENode&) {
    return target();
}

TRENode RV_TBrowserViewController::thumbnailTargetNodeFromContainerNode(const TRENode& container) const {
    // Subclasses supply the node the cache files a container under; a plain view files it as
    // itself.
    return container;
}

// -- Thumbnails.

bool RV_TBrowserViewController::getThumbnailExtractorData_forNode(TThumbnailExtractorData& data,
                                                                  const TRENode& node) {
    data.Clear();
    if (!_thumbnailController) return false;
    return _thumbnailController->GetOrCreateThumbnail(node, thumbnailTargetNodeForNode(node), scaleFactor(),
                                                      kQOImageInterpolationDefault, data, false);
}

bool RV_TBrowserViewController::waitingForThumbnailForNode(const TRENode& node) {
    if (!showIconPreview() || !node.MightBeSupportedByOptiv()) return false;
    if (!_thumbnailController) return false;
    TThumbnailExtractorData data;
    if (getThumbnailExtractorData_forNode(data, node) &&
        data.IsInitialized(TruncatedSize(iconSize()), scaleFactor()))
        return false;
    return _thumbnailController->IsPending(node);
}

void RV_TBrowserViewController::invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) {
    if (!showIconPreview() || !RV_TDragAndDrop::isDropInProgress() || nodes.empty()) return;
    TDropOperation* drop = RV_TDragAndDrop::currentDropOperation();
    if (!drop) return;
    const TRENodeVector dragged = drop->AllNodes();
    const std::unordered_set<TRENode> draggedSet(dragged.begin(), dragged.end());
    std::unordered_set<TRENode> toUpdate;
    for (const TRENode& node : nodes)
        if (draggedSet.count(node)) toUpdate.insert(node);
    if (toUpdate.empty()) return;
    QOView* view = browserView();
    updateDraggingItemsForDrag_dropTargetView_nodesToUpdate(drop->DraggingInfo(), view, &toUpdate);
    // The drag redraws at once.
    PostFakeMouseDraggedEvent(view ? view->window() : nullptr);
}

void RV_TBrowserViewController::updateQueryHitPreviewForNode(const TRENode& node) {
    if (showIconPreview() && node.NodeIsAny(kSearchResultKindFlag))
        invalidateThumbnailForKeyNodes(TRENodeVector{node});
}

// -- The image of a row.

QOImage* RV_TBrowserViewController::iconImageForNode(const TRENode& node) {
    // Never a synchronous icon fetch on the main thread here: slow icons come from fetchers.
    StIconFetcherHelper noFetching;
    const double size = iconSize();
    const uint32_t pointSize = TruncatedSize(size);
    const double scale = scaleFactor();
    const bool dark = isDarkBackground();
    const bool badges = includeBadgeInIconImage();

    // 1. An item with an inline progress shows it.
    if (TQORef<QOImage> progress = RV_TInlineProgressController::instance()->copyProgressImageForNode(node)) {
        // The node's progress keeps its own image; this row's is a copy at the row's size.
        auto* image = static_cast<QOImage*>(Autorelease(progress->copy()));
        image->setSize(QOSize{size, size});
        return image;
    }
    // 2. An application's library folder in the cloud drive.
    if (_allowAppCentricLibraryIcons && IsAppCentricLibraryFolder(node)) {
        if (TQORef<QOImage> image = AppCentricLibraryFolderIcon(node, thumbnailTargetNodeForNode(node), size,
                                                                scale, dark, badges))
            return Autoreleased(image);
    }
    // 3. The thumbnail, with the provider's badges on top when badges are drawn.
    if (showIconPreview()) {
        TThumbnailExtractorData data;
        if (getThumbnailExtractorData_forNode(data, node)) {
            if (QOImage* thumbnail = data.Thumbnail(pointSize, scale)) {
                if (!badges) return Autoreleased(TQORef<QOImage>(thumbnail));
                if (QOImage* decorated = DecoratedThumbnailForNode(node, thumbnail, pointSize, scale, dark))
                    return decorated;
            }
        }
    }
    // 4. A prefetch that covers the node, in start order.
    for (const std::shared_ptr<TIconFetcher>& fetcher : _pendingIconFetchers)
        if (QOImage* image = fetcher->BlockingImageForNode(node)) return image;
    // 5. The node's own icon.
    return node.IconImage(pointSize, scale, dark, false, badges);
}

void RV_TBrowserViewController::addPendingIconFetcher(const std::shared_ptr<TIconFetcher>& fetcher) {
    if (fetcher) _pendingIconFetchers.push_back(fetcher);
}

void RV_TBrowserViewController::removePendingIconFetcher(const std::shared_ptr<TIconFetcher>& fetcher) {
    if (!fetcher) return;
    fetcher->AboutToTearDown();
    auto found = std::find(_pendingIconFetchers.begin(), _pendingIconFetchers.end(), fetcher);
    if (found != _pendingIconFetchers.end()) _pendingIconFetchers.erase(found);
}

// -- Zoom and drag images.

QOImage* RV_TBrowserViewController::zoomImageForNode_contentRect(const TRENode& node, QORect* contentRect) {
    if (contentRect) contentRect->size = QOSize{0, 0};
    TQORef<QOImage> image;
    TThumbnailExtractorData data;
    if (showIconPreview() && getThumbnailExtractorData_forNode(data, node)) {
        const uint32_t size = _thumbnailController->ThumbnailSize();
        QOView* view = browserView();
        QOWindow* window = view ? view->window() : nullptr;
        const double scale = window ? window->backingScaleFactor() : 0;
        if (QOImage* thumbnail = data.Thumbnail(size, scale)) {
            image = AdoptQORef(static_cast<QOImage*>(thumbnail->copy()));
            const QORect rect = data.ContentRect(size, scale);
            if (contentRect && !(rect == QORect{})) *contentRect = rect;
        }
    }
    if (image) return Autoreleased(image);
    return RV_TBaseBrowserViewController::zoomImageForNode_contentRect(node, contentRect);
}

QOImage* RV_TBrowserViewController::dragFlockIconImageForNode_atIconSize_inView(const TRENode& node,
                                                                                double iconSize, QOView*) {
    if (!node) return nullptr;
    QORect rect{};
    if (QOImage* image = zoomImageForNode_contentRect(node, &rect)) return image;
    QOImage* icon = node.CreateImageFromIconRef(TruncatedSize(iconSize));
    if (icon) icon->setSize(QOSize{iconSize, iconSize});
    return icon;
}
