// RV_TBrowserViewController: thumbnails and icons. Neutral bodies until this concern is built
// (Browser/README.md lists it as not there yet).
#include "Browser/RV_TBrowserViewController.h"

void RV_TBrowserViewController::setIconSize(double size) { RV_TBaseBrowserViewController::setIconSize(size); }
void RV_TBrowserViewController::setShowIconPreview(bool show) {
    RV_TBaseBrowserViewController::setShowIconPreview(show);
}
void RV_TBrowserViewController::registerContainerWithNodeKeyCache(const TRENode&) {}
void RV_TBrowserViewController::unregisterContainerWithNodeKeyCache(const TRENode&) {}
void RV_TBrowserViewController::registerContainerWithThumbnailCache(const TRENode&) {}
void RV_TBrowserViewController::unregisterContainerWithThumbnailCache(const TRENode&) {}
bool RV_TBrowserViewController::fetchIconifiedThumbnails() { return true; }
TIconFetcher::ThumbnailType RV_TBrowserViewController::thumbnailTypeToPrefetch() { return TIconFetcher::kIconsOnly; }
TRENode RV_TBrowserViewController::thumbnailTargetNodeForNode(const TRENode&) { return target(); }
TRENode RV_TBrowserViewController::thumbnailTargetNodeFromContainerNode(const TRENode& container) const {
    return container;
}
bool RV_TBrowserViewController::getThumbnailExtractorData_forNode(TThumbnailExtractorData&, const TRENode&) {
    return false;
}
bool RV_TBrowserViewController::waitingForThumbnailForNode(const TRENode&) { return false; }
void RV_TBrowserViewController::invalidateThumbnailForKeyNodes(const TRENodeVector&) {}
void RV_TBrowserViewController::updateQueryHitPreviewForNode(const TRENode&) {}
QOImage* RV_TBrowserViewController::iconImageForNode(const TRENode&) { return nullptr; }
void RV_TBrowserViewController::addPendingIconFetcher(const std::shared_ptr<TIconFetcher>&) {}
void RV_TBrowserViewController::removePendingIconFetcher(const std::shared_ptr<TIconFetcher>&) {}
QOImage* RV_TBrowserViewController::zoomImageForNode_contentRect(const TRENode& node, QORect* contentRect) {
    return RV_TBaseBrowserViewController::zoomImageForNode_contentRect(node, contentRect);
}
QOImage* RV_TBrowserViewController::dragFlockIconImageForNode_atIconSize_inView(const TRENode&, double, QOView*) {
    return nullptr;
}
