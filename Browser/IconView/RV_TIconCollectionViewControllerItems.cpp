// RV_TIconCollectionViewController: filling an item view for its node, the partial refreshes of
// made item views (per changed property, per arrived thumbnail or item information), and the
// folders registered with the item-information cache.
//
// An item view is filled whole once per item made; afterwards only the parts a change names are
// refreshed, and only on made items. Filling never makes an icon synchronously on the main thread.
#include "Browser/IconView/RV_TIconCollectionViewController.h"

#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Browser/RV_TDesktopInlinePreviewController.h"
#include "Cloud/NimbraSharing.h"
#include "Cloud/NimbraStatusTexts.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Commands/RV_TPlugInManager.h"
#include "ItemInfo/SLItemDecorations.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "ItemInfo/TInfoExtractorController.h"
#include "Operations/TNodeOperations.h"
#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOString.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRunSoon.h"
#include "Shared/TString.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <unordered_set>
#include <vector>

namespace {

// The person name lengths of the shared-by texts: the full name, then the short one.
constexpr long kIconItemPersonNameLong = 1;
constexpr long kIconItemPersonNameShort = 0;

// The separator of tool tips and accessibility annotations.
TString IconItemTextSeparator() {
    return LocalizedStringOrKey(KFSTR("U31"));
}

// Keeping empty texts out lets the caller use empty() on the set to ask whether there is a text to
// show. Equal texts merge into one.
void IconItemInsertNonEmpty(std::unordered_set<TString>& set, const TString& text) {
    if (text.Length() != 0) set.insert(text);
}

// Gives null for an item of another class as well as for one without an icon view, so callers test
// a single result and skip the item.
RV_TIconView* IconViewOfItem(RV_TCollectionViewItem* item) {
    auto* iconItem = qo_cast<RV_TIconViewController>(item);
    return iconItem ? iconItem->iconViewNoLoad() : nullptr;
}

} // namespace

// =============================================================================================
// Filling an item view

void RV_TIconCollectionViewController::configureCollectionViewItem_forNode(RV_TCollectionViewItem* item,
                                                                           const TRENode& node) {
    // The cast is not checked at run time, so this method must be given items of class
    // RV_TIconViewController; the test below catches null only.
    auto* iconItem = static_cast<RV_TIconViewController*>(item);
    if (!iconItem) return;
    configureIconView_forNode(iconItem->iconView(), node);
}

void RV_TIconCollectionViewController::configureIconView_forNode(RV_TIconView* view, const TRENode& node) {
    if (!view) return;
    // Icons come from the caches and from fetches with bounded waits only.
    StIconFetcherHelper noMainThreadFetching;
    // Counts whole fills, as opposed to _itemViewRefreshes, which counts partial ones.
    ++_itemViewsFilled;
    const double side = iconSize();
    const double text = textSize();
    // From here on each property is set whatever its earlier value, because the view may have
    // shown another node: the spare view for drag images is filled again and again through this
    // method.
    view->setDelegate(this);
    view->setIconSize(QOSize{side, side});
    view->setIconImage(iconImageForNode(node));
    view->setTitleStr(node.Name());
    view->setTitleFont(TitleFontOfSize(text));
    view->setTitleFontColor(QOColor::labelColor());
    view->setSubtitleEnabled(isSubtitleEnabled());
    view->setSubtitleFont(SubtitleFontOfTitleSize(text));
    view->setSubtitleFontColor(NimbraMode() ? QOColor::secondaryLabelColor() : QOColor::linkColor());
    // This call also renews the accessibility annotations, so they need no step of their own here.
    updateSubtitleForIconView_node(view, node);
    view->setGridSpacing(gridSpacing());
    const std::vector<int16_t> labels = node.GetLabelIndexes(false, 3);
    // The labels are copied element by element because the node supplies 16-bit values and the
    // view takes 32-bit ones.
    view->setTagColorIndexes(std::vector<int32_t>(labels.begin(), labels.end()));
    view->setTitleOnBottom(isTitleOnBottom());
    view->setSelectionBordered(shouldDrawSelectionBordered());
    view->updateSuperViewsBackgroundColor(effectiveBackgroundColor());
    view->setUseActiveAppearance(useActiveAppearance());
    // Both badge methods run in either mode. In NimbraMode the sync badge is cleared and the other
    // one filled; outside it the reverse happens, so a view filled earlier in the other mode keeps
    // no stale badge.
    updateSyncBadgeForIconView_node(view, node);
    updateInlineProgressForIconView_node(view, node);
    updateNimbraBadgeForIconView_node(view, node);
    updateUsagardBadgeForIconView_node(view, node);
    updateDimmedForIconView_node(view, node);
    setAccessibilityForNode_inView(node, view);
}

QOImage* RV_TIconCollectionViewController::iconImageForNode(const TRENode& node) {
    // The new document button is not a file, so its image is made for the current icon size
    // instead of being fetched by the base class.
    if (node && node == TRENodeFactory::NewDocumentButtonNode()) return NewDocumentButtonImage(iconSize());
    return RV_TIconOrGalleryCollectionViewController::iconImageForNode(node);
}

// =============================================================================================
// Partial refreshes of one item view

bool RV_TIconCollectionViewController::infoForNode(const TRENode& node, TInfoExtractorData& record) {
    // Without a controller the answer is false, the same as for information not yet available, so
    // callers read the record only after true.
    if (!_infoController) return false;
    return _infoController->GetOrCreateInfo(node, thumbnailTargetNode(), record, false);
}

// Picks the first source that yields text. In NimbraMode these are the item's own info texts, then
// the sharing texts; after that, if item information is shown, the badge labels and finally the
// extracted information. A later source is consulted only while the set is still empty.
void RV_TIconCollectionViewController::updateSubtitleForIconView_node(RV_TIconView* view,
                                                                      const TRENode& node) {
    if (!view) return;
    updateAccessibilityAnnotationsForIconView_node(view, node);
    std::unordered_set<TString> subtitles;
    const bool cloud = NimbraMode();
    if (cloud) {
        const auto [first, second] = NimbraItemInfoTextForNode(node);
        IconItemInsertNonEmpty(subtitles, first);
        IconItemInsertNonEmpty(subtitles, second);
        if (subtitles.empty()) {
            // The person texts count even when empty.
            if (NodeIsShared(node, true, std::nullopt)) {
                // These go in directly, not through the helper that drops empty texts. Even an
                // empty one makes the set non-empty and so keeps the item information below from
                // taking its place. If the long and short forms are equal, the set holds one.
                subtitles.insert(NodeSharedByOrModifiedByString(node, kIconItemPersonNameLong));
                subtitles.insert(NodeSharedByOrModifiedByString(node, kIconItemPersonNameShort));
            }
            if (node.IsSLItem(true))
                for (const TString& label :
                     PrimarySLItemDecorationLabelsForNode(node, SL_ItemDecorationTypeSharing()))
                    subtitles.insert(label);
        }
    }
    // Sharing texts found above win over item information, which just fills the gap.
    if (showItemInfo() && subtitles.empty()) {
        subtitles = PrimarySLItemDecorationLabelsForNode(node, SL_ItemDecorationTypeBadge());
        if (subtitles.empty()) {
            // Otherwise the extraction is queued and its answer arrives through
            // invalidateInfoTextForKeyNodes.
            TInfoExtractorData record;
            if (infoForNode(node, record)) subtitles = record.InfoStrings();
        }
    }
    // The old set is copied before the setter replaces it; comparing afterwards would find no
    // difference.
    const std::unordered_set<TString> previous = view->subtitleStringSet();
    const bool changed = previous != subtitles;
    view->setSubtitleStringSet(subtitles);
    // A cloud folder's icon shows its state: fetch it again once the new texts are in.
    if (node.IsContainer() && changed && cloud) {
        const TQOWeakPtr<RV_TIconCollectionViewController> weakThis(this);
        // Posted instead of called, so the icon is fetched after the present fill or refresh has
        // finished. The node is captured by value and the controller weakly, as it may be gone by
        // then. The posted refresh sets only the icon, not the subtitle, so it does not trigger
        // itself again.
        TRunSoon::Post([weakThis, node]() {
            if (TQORef<RV_TIconCollectionViewController> self = weakThis.LockRef())
                self->invalidateKeyNodes_forThumbnails(TRENodeVector{node}, true);
        });
    }
}

void RV_TIconCollectionViewController::updateAccessibilityAnnotationsForIconView_node(RV_TIconView* view,
                                                                                      const TRENode& node) {
    if (!view) return;
    const TString separator = IconItemTextSeparator();
    // A vector keeps the order in which the texts are read out: system decoration, badge, sharing,
    // labels, then item information.
    std::vector<TString> annotations;
    const TString decoration = node.SystemIconDecorationString();
    if (decoration.Length() != 0) annotations.push_back(decoration);
    if (NimbraMode()) {
        const TQuillfaneBadge badge = node.QuillfaneBadge(true);
        if (badge != 0) annotations.push_back(NimbraTooltipForNode(badge, node));
        if (NodeIsShared(node, true, std::nullopt))
            annotations.push_back(NodeSharedByOrModifiedByString(node, kIconItemPersonNameLong));
        if (node.IsSLItem(true)) {
            const std::unordered_set<TString> sharing =
                PrimarySLItemDecorationLabelsForNode(node, SL_ItemDecorationTypeSharing());
            const std::unordered_set<TString> badges =
                PrimarySLItemDecorationLabelsForNode(node, SL_ItemDecorationTypeBadge());
            annotations.insert(annotations.end(), sharing.begin(), sharing.end());
            annotations.insert(annotations.end(), badges.begin(), badges.end());
            // The tool tip uses a union, the annotations do not. With two sharing labels and two
            // badge labels that have one in common, the annotations gain four entries and the tool
            // tip shows three.
            std::unordered_set<TString> both = sharing;
            both.insert(badges.begin(), badges.end());
            view->setIconToolTip(ConcatenateWithSeparator(both, separator));
        }
    }
    if (showItemInfo()) {
        TInfoExtractorData record;
        if (infoForNode(node, record)) {
            // The longest text; of equally long ones the first met.
            const TString* longest = nullptr;
            for (const TString& text : record.InfoStrings())
                if (!longest || text.Length() > longest->Length()) longest = &text;
            // If the information consists of an empty text only, longest has length 0 and is left
            // out, so no dangling separator is added.
            if (longest && longest->Length() != 0) annotations.push_back(*longest);
        }
    }
    // The text is set even when no annotation was found, which clears the one from an earlier
    // state.
    view->setAccessibilityAnnotations(ConcatenateWithSeparator(annotations, separator));
}

// Gathers state, tool tip and click action and hands them over in one call. Outside NimbraMode
// they stay at 0, empty and null, which removes a badge set before.
void RV_TIconCollectionViewController::updateNimbraBadgeForIconView_node(RV_TIconView* view,
                                                                         const TRENode& node) {
    if (!view) return;
    TQuillfaneBadge state = 0;
    std::vector<TString> toolTips;
    rstd::unique_function<void()> handler;
    if (NimbraMode()) {
        state = node.QuillfaneBadge(true);
        if (state != 0) toolTips.push_back(NimbraTooltipForNode(state, node));
        // State 12 gets its own action, the one that ends ignoring the item. Every other state, 0
        // included, gets the download handler.
        if (state == 12) {
            handler = [node]() {
                TNodeOperations::RunSLActionForNodes(TString(SL_ActionUnignore()), TRENodeVector{node});
            };
        } else {
            // The handler is given to this same view, so a strong reference in it could keep the
            // view alive through itself.
            const TQOWeakPtr<QOView> weakView(view);
            handler = [node, weakView]() {
                // Whether the item can be downloaded is asked at the time of the click, since it
                // may have changed after the badge was set.
                if (!CanDownloadFromDomain(node)) return;
                QOAutoreleasePool pool;
                TNodeOperations::DownloadFaults(TRENodeVector{node}, true, weakView.Lock());
            };
        }
    }
    view->setNimbraBadge_toolTip_clickHandler(
        state, ConcatenateWithSeparator(toolTips, IconItemTextSeparator()), std::move(handler));
}

void RV_TIconCollectionViewController::updateSyncBadgeForIconView_node(RV_TIconView* view,
                                                                       const TRENode& node) {
    if (!view) return;
    // In this mode badges come from updateNimbraBadgeForIconView_node; the image is cleared so
    // that the two kinds are not shown together.
    if (NimbraMode()) {
        view->setBadgeImage(nullptr);
        return;
    }
    const double side = iconSize();
    view->setBadgeImage(
        RV_TPlugInManager::badgeImageForNode_size(node, BadgeSizeForIconSize(QOSize{side, side})).get());
}

void RV_TIconCollectionViewController::updateUsagardBadgeForIconView_node(RV_TIconView* view,
                                                                          const TRENode& node) {
    if (!view) return;
    if (node.IsBlocked())
        view->setImageAttachment_toolTip(ImageWithGSSymbolID(kGSSymbolHourglassTophalfFill),
                                         LocalizedStringOrKey(KFSTR("NE88.11")));
    else
        view->setImageAttachment_toolTip(nullptr, TString());
}

// A dimmed node dims icon and title. A node that is blocked but not dimmed gives iconDimmed = true
// and titleDimmed = false, so its name stays fully legible. Both values are set each time, so the
// dimming also goes away again.
void RV_TIconCollectionViewController::updateDimmedForIconView_node(RV_TIconView* view, const TRENode& node) {
    if (!view) return;
    bool iconDimmed = false;
    bool titleDimmed = false;
    if (nodeIsDimmed(node)) {
        iconDimmed = titleDimmed = true;
    } else if (node.IsBlocked()) {
        iconDimmed = true;
    }
    view->setIconDimmed(iconDimmed);
    view->setTitleDimmed(titleDimmed);
}

void RV_TIconCollectionViewController::updateInlineProgressForIconView_node(RV_TIconView* view,
                                                                            const TRENode& node) {
    if (!view) return;
    // If there is no progress controller, the default status is passed on, which replaces a status
    // shown earlier.
    TNodeProgressStatus status;
    if (RV_TInlineProgressController* progress = RV_TInlineProgressController::instance())
        status = progress->progressStatusForNode(node);
    RV_TIconView::Handler cancel;
    // The handler stays empty unless the operation can be cancelled, so the view can tell from it
    // whether there is something to cancel.
    if (status.fCancellable) cancel = [node]() { CancelInlineProgressForNode(node); };
    view->setInlineProgressStatus_cancelHandler(status, cancel);
}

// =============================================================================================
// Refreshes of many item views

void RV_TIconCollectionViewController::reloadIconsInView() {
    RV_TCollectionView* view = collectionView();
    if (!view) return;
    // The guard lasts for the whole enumeration, so it covers each iconImageForNode call made
    // inside the block.
    StIconFetcherHelper noMainThreadFetching;
    view->enumerateAvailableItemsUsingBlock([this](RV_TCollectionViewItem* item, bool*) {
        RV_TIconView* iconView = IconViewOfItem(item);
        const TRENode node = item ? item->node() : TRENode();
        if (!iconView || !node) return;
        ++_itemViewRefreshes;
        iconView->setIconImage(iconImageForNode(node));
    });
}

// Maps each changed property code to the parts of the view that depend on it, so a renamed item
// gets a new title without a new icon. Nodes without a made icon view are skipped, as their view
// is filled whole when it is made.
void RV_TIconCollectionViewController::dataSourceItemsDidChange(const TChangedPropertiesMap& changes) {
    RV_TCollectionView* collection = collectionView();
    if (!collection || changes.empty()) return;
    StIconFetcherHelper noMainThreadFetching;
    TRENodeVector moved;
    for (const auto& [node, codes] : changes) {
        if (codes.empty()) continue;
        auto* view = qo_cast<RV_TIconView>(collection->iconViewForNode(node));
        if (!view) continue;
        // Counted once per node, not per code: a node with 'dnam' and 'labl' adds 1, though both
        // title and tags are set.
        ++_itemViewRefreshes;
        for (const uint32_t code : codes) {
            switch (code) {
            case 'FSE=':
                updateSubtitleForIconView_node(view, node);
                updateSyncBadgeForIconView_node(view, node);
                break;
            case 'EnSt':
            case 'aslk':
            case 'aumt':
            case 'icon':
            case 'pFrm':
                view->setIconImage(iconImageForNode(node));
                updateDimmedForIconView_node(view, node);
                updateAccessibilityAnnotationsForIconView_node(view, node);
                break;
            case 'decr':
                view->setIconImage(iconImageForNode(node));
                // The subtitle update brings the annotations along, so this case does not call
                // their update separately as the one above does.
                updateSubtitleForIconView_node(view, node);
                break;
            case 'dmpy':
                // Being blocked shows in two places, the hourglass and the dimmed icon, so both
                // are refreshed together.
                updateUsagardBadgeForIconView_node(view, node);
                updateDimmedForIconView_node(view, node);
                break;
            case 'dnam':
            case 'pnam':
                view->setTitleStr(node.Name());
                break;
            case 'ftat':
            case 'labl': {
                const std::vector<int16_t> labels = node.GetLabelIndexes(false, 3);
                view->setTagColorIndexes(std::vector<int32_t>(labels.begin(), labels.end()));
                break;
            }
            case 'inpr':
                updateInlineProgressForIconView_node(view, node);
                updateSubtitleForIconView_node(view, node);
                break;
            case 'ishp':
            case 'lsed':
            case 'lsme':
            case 'ubqt':
                updateNimbraBadgeForIconView_node(view, node);
                updateSubtitleForIconView_node(view, node);
                updateInlinePreviewTrackingForIconView_node(view, node);
                // The four codes share the refreshes above; only 'ubqt' is also passed on to
                // ubiquityStatusChange.
                if (code == 'ubqt') ubiquityStatusChange(node);
                break;
            case 'modd':
                updateQueryHitPreviewForNode(node);
                break;
            case 'Iloc':
                // While items are kept arranged the layout decides their places, so a changed
                // stored position has no effect on the view and is ignored.
                if (!isKeepArranged()) moved.push_back(node);
                break;
            default:
                break;
            }
        }
    }
    // Moved nodes are collected and the layout is invalidated once for all of them, after the
    // loop, instead of once per node.
    if (!moved.empty()) invalidateLayoutForNodes(moved);
}

void RV_TIconCollectionViewController::updateInlinePreviewTrackingForIconView_node(RV_TIconView* view,
                                                                                   const TRENode& node) {
    RV_TDesktopInlinePreviewController* preview = _inlinePreviewController.get();
    if (!view || !preview || !preview->inlinePreviewEnabled()) return;
    // Tracking should run exactly while the item's data is present. Untracked and present starts
    // it, tracked and absent stops it, and the other two combinations need no change, so repeated
    // calls do no harm. Outside NimbraMode absent is always false.
    const bool tracking = view->isIconTracking(preview);
    const bool absent = NimbraMode() && node.UbiquityDataNotPresent();
    if (!tracking && !absent)
        StartTrackingIconViewForInlinePreview(preview, view, node, false);
    else if (tracking && absent)
        StopTrackingIconViewForInlinePreview(preview, view, node);
}

void RV_TIconCollectionViewController::invalidateThumbnailForKeyNodes(const TRENodeVector& keyNodes) {
    invalidateKeyNodes_forThumbnails(keyNodes, true);
}

void RV_TIconCollectionViewController::invalidateInfoTextForKeyNodes(const TRENodeVector& keyNodes) {
    invalidateKeyNodes_forThumbnails(keyNodes, false);
}

void RV_TIconCollectionViewController::invalidateKeyNodes_forThumbnails(const TRENodeVector& keyNodes,
                                                                        bool forThumbnails) {
    // Each kind of refresh depends on its own setting: thumbnails need icon previews, information
    // texts need subtitles. With the matching setting off, the arriving result is not shown and
    // the call ends here.
    if (forThumbnails ? !showIconPreview() : !isSubtitleEnabled()) return;
    if (keyNodes.empty()) return;
    StIconFetcherHelper noMainThreadFetching;
    // Only thumbnails affect the images of a drag in progress, so for information texts the set
    // stays empty and no drag lookup takes place.
    const std::unordered_set<TRENode> dragged =
        forThumbnails ? nodesOfCurrentDrop() : std::unordered_set<TRENode>();
    // Every key node is looked for until found, through itself or its proxy.
    const std::unordered_set<TRENode> draggedHits =
        visitMadeItemsOfKeyNodes(keyNodes, dragged, [&](RV_TCollectionViewItem* item, const TRENode& node) {
            RV_TIconView* view = IconViewOfItem(item);
            if (!view) return;
            ++_itemViewRefreshes;
            if (forThumbnails)
                view->setIconImage(iconImageForNode(node));
            else
                updateSubtitleForIconView_node(view, node);
        });
    // The visit returns those dragged nodes that the key nodes matched, so just their dragging
    // images are renewed.
    if (forThumbnails) updateDraggingItemsOfCurrentDropForNodes(draggedHits);
}

// =============================================================================================
// The item-information cache

void RV_TIconCollectionViewController::registerContainerWithInfoExtractorCache(const TRENode& folder) {
    if (!folder || folder.IsWaveloNode() || !_infoController) return;
    // The cache is keyed by the thumbnail target of the folder, not by the folder itself.
    // Unregistering must convert in the same way, or it would address a different entry.
    _infoController->RegisterContainerWithInfoCache(thumbnailTargetNodeFromContainerNode(folder));
}

void RV_TIconCollectionViewController::unregisterContainerWithInfoExtractorCache(const TRENode& folder) {
    if (!folder || folder.IsWaveloNode() || !_infoController) return;
    _infoController->UnregisterContainerWithInfoCache(thumbnailTargetNodeFromContainerNode(folder));
}

void RV_TIconCollectionViewController::registerContainerWithNodeKeyCache(const TRENode& container) {
    RV_TIconOrGalleryCollectionViewController::registerContainerWithNodeKeyCache(container);
    // The setting is read separately here and when unregistering. The two calls pair up only as
    // long as showItemInfo() gives the same answer at both times.
    if (showItemInfo()) registerContainerWithInfoExtractorCache(container);
}

void RV_TIconCollectionViewController::unregisterContainerWithNodeKeyCache(const TRENode& container) {
    RV_TIconOrGalleryCollectionViewController::unregisterContainerWithNodeKeyCache(container);
    if (showItemInfo()) unregisterContainerWithInfoExtractorCache(container);
}

// =============================================================================================
// The end of an item's display

void RV_TIconCollectionViewController::collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath(
    QOCollectionView* view, QOCollectionViewItem* item, QOIndexPath* indexPath) {
    RV_TIconOrGalleryCollectionViewController::
        collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath(view, item, indexPath);
    auto* collectionItem = qo_cast<RV_TCollectionViewItem>(item);
    const TRENode node = collectionItem ? collectionItem->node() : TRENode();
    if (!node) return;
    // An item that is no longer displayed needs no information, so its request is withdrawn.
    // Should the item appear again, filling its view asks anew.
    if (showItemInfo() && _infoController) _infoController->Cancel(TRENodeVector{node});
    RV_TDesktopInlinePreviewController* preview = _inlinePreviewController.get();
    // The preview controller must let go of this view when its item leaves the display, since the
    // view may later stand for another node.
    if (preview && preview->inlinePreviewEnabled())
        if (RV_TIconView* iconView = IconViewOfItem(collectionItem))
            StopTrackingIconViewForInlinePreview(preview, iconView, node);
}
