// RV_TIconCollectionViewController: the new-document item of a cloud open panel (decided once, put
// in front of the folder's children, drawn in code) and the inline preview's tracking of the
// made item views, with the answers the preview controller asks of its data source.
#include "Browser/IconView/RV_TIconCollectionViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TDesktopInlinePreviewController.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Nodes/OptivAvailable.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOModule.h"
#include "Platform/Object/QOSet.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <algorithm>
#include <cmath>

namespace {

// The preview service's interface library and its inline preview controller class: no such
// library is installed with this one, so the lookup finds nothing and tries again.
TString& InlinePreviewLibraryPathSetting() {
    // The string is allocated once and never freed, so the reference stays valid through static
    // destruction at exit, and the setter can assign to it in place.
    static TString* const sPath = new TString("/usr/lib/rovankit/RovanKitPreviewUI.so");
    return *sPath;
}
TString& InlinePreviewControllerClassNameSetting() {
    static TString* const sName = new TString("OVInlinePreviewController");
    return *sName;
}
// Keeps "the library was loaded" apart from "the class was found". With loaded true, a null
// controllerClass is a final answer; with loaded false, the next lookup starts again.
struct InlinePreviewClassState {
    bool loaded = false;
    TDesktopInlinePreviewControllerClass* controllerClass = nullptr;
};
InlinePreviewClassState& InlinePreviewClass() {
    static InlinePreviewClassState* const sState = new InlinePreviewClassState;
    return *sState;
}

// The node of a node object (nil for anything else).
TRENode NodeOfInlinePreviewItem(QOObject* item) {
    auto* object = qo_cast<RVNode>(item);
    return object ? TRENode(object) : TRENode();
}

// The icon size as a whole number of points.
uint32_t InlinePreviewIconSize(double size) {
    // The fraction is cut off, so 64.9 gives 64. Zero, negative and non-finite sizes give 0 before
    // the cast, which is undefined for NaN, infinity and values of -1 or below.
    return std::isfinite(size) && size > 0 ? static_cast<uint32_t>(size) : 0;
}

// Halves away from zero.
double NewDocumentRound(double value) {
    return std::round(value);
}

} // namespace

// =============================================================================================
// The new-document item

QOImage* NewDocumentButtonImage(double size) {
    // A size that is zero, negative or not finite becomes 0, so the arithmetic below never meets
    // NaN. The handler captures s by value and so needs nothing from this call's frame when it
    // runs.
    const double s = std::isfinite(size) && size > 0 ? size : 0;
    return QOImage::imageWithSize_flipped_drawingHandler(QOSize{s, s}, false, [s](QORect R) {
        QOGraphicsContext* context = QOGraphicsContext::currentContext();
        GXContextRef gx = context ? context->GXContext() : nullptr;
        // Leaving here needs no restore, because the graphics state is saved only afterwards.
        if (!gx) return true;
        QOGraphicsContext::saveGraphicsState(QOClassMsg{});
        // The page: inset a sixth sideways and a twelfth up and down, an odd width.
        QORect page = QOInsetRect(R, std::floor(s / 6), std::floor(s / 12));
        // For s = 64 the insets are 10 and 5, leaving a page 44 wide, which becomes 2 * 22 + 1 =
        // 45. The left edge stays at 10 and the extra point goes to the right.
        page.size.width = 2 * std::floor(page.size.width / 2) + 1;
        const double radius = s / 35;
        // Growing the page by half a point puts the one-point stroke on whole points: with the
        // page's left edge at 10 the path runs at 9.5 and the stroke covers 9 to 10.
        const QORect outline = QOInsetRect(page, -0.5, -0.5);
        TAutoRef<GXPathRef> path(GXPathCreateWithRoundedRect(outline, radius, radius, nullptr));
        QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, 0.05)->setStroke();
        GXContextSetLineWidth(gx, 1);
        GXContextAddPath(gx, path.get());
        GXContextStrokePath(gx);
        {
            // This inner state confines the shadow to the white page fill. The faint outline was
            // stroked before it, and the plus sign is drawn after the restore, so neither casts a
            // shadow.
            QOGraphicsContext::saveGraphicsState(QOClassMsg{});
            TQORef<QOShadow> shadow = AdoptQORef((new QOShadow)->init());
            // Offset and blur grow with the icon but never fall below one point: s = 64 gives an
            // offset of 2 and a blur of 4, while s = 16 gives 1 and 1. The image is not flipped,
            // so the negative height drops the shadow below the page.
            shadow->setShadowOffset(QOSize{0, -std::floor(std::max(1.0, s / 30))});
            shadow->setShadowBlurRadius(std::floor(std::max(1.0, s / 15)));
            shadow->setShadowColor(QOColor::colorWithWhite_alpha(0, 0.27));
            shadow->set();
            QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 1)->setFill();
            GXContextAddPath(gx, path.get());
            GXContextFillPath(gx);
            QOGraphicsContext::restoreGraphicsState(QOClassMsg{});
        }
        // The plus sign in the accent colour, centred.
        const double m = 2 * std::floor(s / 10) + 1;
        // For s = 64, m is 2 * 6 + 1 = 13. Since m is at least 1 even for a zero size, the minimum
        // with the drawing rectangle keeps the sign from being larger than the image.
        const double side = std::min({m, R.size.width, R.size.height});
        QOImage* plus = ImageWithGSSymbolID(kGSSymbolPlus);
        if (plus) {
            // If the configured variant cannot be made, the plain symbol is kept and tinted
            // instead, and if there is no symbol at all the page is drawn without a sign.
            QOImageSymbolConfiguration* configuration =
                QOImageSymbolConfiguration::configurationWithPointSize_weight_scale(0, kQOFontWeightSemibold,
                                                                                    kQOImageSymbolScaleLarge);
            if (QOImage* configured = plus->imageWithSymbolConfiguration(configuration)) plus = configured;
            plus = TintedImage(plus, QOColor::controlAccentColor(), QOSize{});
        }
        if (plus) {
            // With a 64-point rectangle at origin 0 and a side of 13, x is 25.5 rounded to 26, so
            // the sign spans 26 to 39. Rounding both position and size keeps its edges on whole
            // points.
            const double a = NewDocumentRound(side);
            const double x = R.origin.x + NewDocumentRound((R.size.width - a) * 0.5);
            const double y = R.origin.y + NewDocumentRound((R.size.height - a) * 0.5);
            const QORect target{{NewDocumentRound(x), NewDocumentRound(y)},
                                {NewDocumentRound(x + a - NewDocumentRound(x)),
                                 NewDocumentRound(y + a - NewDocumentRound(y))}};
            plus->drawInRect(target);
        }
        QOGraphicsContext::restoreGraphicsState(QOClassMsg{});
        return true;
    });
}

// Settles the tri-state for the target container and adds the button to the insertions when it is
// wanted. The state stays not set while the contents are unknown, so a later change for the same
// container tries again; once it is on or off, this method does not revisit it.
void RV_TIconCollectionViewController::dataSourceChanged_buildInsert(
    const TRENode& container, const TBVDSChangedPayload& payload,
    TCollectionInsertionMap& containerInsertions, TCollectionInsertionMap& sectionInsertions) {
    if (_hasNewDocumentButton == kTriStateNotSet && container == target()) {
        RV_TBrowserContainerController* box = containerController();
        const TRENode shown = target();
        // The order of the tests matters: the container controller and the node are checked for
        // null before they are asked anything.
        const bool allowed = !isGrouping() && box && box->allowsNewDocumentButton() &&
                             allowAppCentricLibraryIcons() && shown && shown.GetPermissions(4) != 0;
        if (!allowed) {
            // A refusal is recorded at once, without waiting for the contents, because none of the
            // conditions above depends on the number of children.
            _hasNewDocumentButton = kTriStateOff;
        } else {
            RV_TBrowserViewDataSource* source = dataSource();
            // Decided once the folder's contents are known, so that an empty folder shows it too.
            const bool known = payload.isFullyPopulated ||
                               (source && source->numberOfSortedChildrenForContainerNode(shown) != 0);
            // An empty folder passes only through isFullyPopulated, as its child count stays 0. A
            // folder still loading passes as soon as the data source has one sorted child.
            if (known) {
                _hasNewDocumentButton = kTriStateOn;
                // The state and this insertion have to change together: from here on the child
                // count includes the button, so a view not told of an insertion at index 0 would
                // be one item short.
                containerInsertions[0] = TRENodeFactory::NewDocumentButtonNode();
            }
        }
    }
    // The superclass runs last, so it receives the maps with the button already in them, and
    // whatever it reads through insertOrResortIndexOffset already reflects the decision.
    RV_TIconOrGalleryCollectionViewController::dataSourceChanged_buildInsert(
        container, payload, containerInsertions, sectionInsertions);
}

// Shift between a child's index in the sorted data and its index in the view. With the button
// shown, sorted child 0 is view item 1.
QOInteger RV_TIconCollectionViewController::insertOrResortIndexOffset() const {
    return _hasNewDocumentButton == kTriStateOn ? 1 : 0;
}

QOInteger
RV_TIconCollectionViewController::collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView* view,
                                                                                     QOObject* object) {
    const QOInteger count =
        RV_TIconOrGalleryCollectionViewController::collectionView_numberOfChildrenOfRepresentedObject(view,
                                                                                                      object);
    // Five children are reported as six and an empty folder as one. A null represented object gets
    // the plain count, and the child lookup below makes the same distinction; the two must agree
    // or indexes run past the end.
    return object && _hasNewDocumentButton == kTriStateOn ? count + 1 : count;
}

QOObject* RV_TIconCollectionViewController::collectionView_child_ofRepresentedObject(QOCollectionView* view,
                                                                                     QOInteger index,
                                                                                     QOObject* object) {
    if (object && _hasNewDocumentButton == kTriStateOn) {
        // View index 0 is the button, and each later index is moved back by one for the
        // superclass, so index 3 asks for its child 2.
        if (index == 0) {
            TQORef<RVNode> button = TRENodeFactory::NewDocumentButtonNode().CopyRVNode();
            // The local reference gives up its hold on return, so an extra retain is taken and
            // handed to the autorelease pool. The caller gets an object that it does not own but
            // that outlives this call.
            return button ? static_cast<QOObject*>(Retain(button.get()))->autorelease() : nullptr;
        }
        return RV_TIconOrGalleryCollectionViewController::collectionView_child_ofRepresentedObject(
            view, index - 1, object);
    }
    return RV_TIconOrGalleryCollectionViewController::collectionView_child_ofRepresentedObject(view, index,
                                                                                               object);
}

TRENodeVector RV_TIconCollectionViewController::nodesWithViews() {
    TRENodeVector nodes;
    RV_TCollectionView* view = collectionView();
    if (!view) return nodes;
    // The button has an item view like any other but is no child of the folder, so it is filtered
    // out by comparing nodes. Items without a node are left out too, and the result is in
    // enumeration order.
    const TRENode button = TRENodeFactory::NewDocumentButtonNode();
    view->enumerateAvailableItemsUsingBlock([&](RV_TCollectionViewItem* item, bool*) {
        const TRENode node = item ? item->node() : TRENode();
        if (node && node != button) nodes.push_back(node);
    });
    return nodes;
}

// =============================================================================================
// The inline preview

TDesktopInlinePreviewControllerClass* RV_TIconCollectionViewController::inlinePreviewControllerClass() {
    // The class is looked up lazily and cached for the whole process, shared by all controllers.
    InlinePreviewClassState& state = InlinePreviewClass();
    if (state.loaded) return state.controllerClass;
    const TString path = InlinePreviewLibraryPathSetting();
    // An empty path or a failed load returns without marking the state, so every later call tries
    // again and picks up a path set in the meantime.
    if (path.Length() == 0 || !QOLoadModule(path.c_str())) return nullptr;
    // Marked before the class lookup, so a library without the class is remembered as such: the
    // fault is logged once and later calls return null straight away.
    state.loaded = true;
    // The cast also yields null when a class of that name exists but is of another kind.
    state.controllerClass = dynamic_cast<TDesktopInlinePreviewControllerClass*>(
        QOClass::Lookup(InlinePreviewControllerClassNameSetting().c_str()));
    if (!state.controllerClass)
        QOLogFault(QOLogDefault(),
                   "The preview library is loaded but has no inline preview controller class");
    return state.controllerClass;
}

TString RV_TIconCollectionViewController::inlinePreviewLibraryPath() {
    return InlinePreviewLibraryPathSetting();
}
void RV_TIconCollectionViewController::setInlinePreviewLibraryPath(const TString& path) {
    // Only the setting changes. Once a library has been loaded, the cached class keeps being
    // returned until the cache is forgotten, and the same holds for the class name below.
    InlinePreviewLibraryPathSetting() = path;
}
TString RV_TIconCollectionViewController::inlinePreviewControllerClassName() {
    return InlinePreviewControllerClassNameSetting();
}
void RV_TIconCollectionViewController::setInlinePreviewControllerClassName(const TString& name) {
    InlinePreviewControllerClassNameSetting() = name;
}
void RV_TIconCollectionViewController::forgetInlinePreviewControllerClassForTesting() {
    // Clears the cached answer alone: the path and the class name keep their current values, and a
    // loaded module is not unloaded.
    InlinePreviewClass() = InlinePreviewClassState{};
}

// Registers the controller for tracking on one icon view. The caller works out dataAbsent, which
// is true for a cloud item whose contents are not on this machine, and such an item is not
// tracked.
void StartTrackingIconViewForInlinePreview(RV_TDesktopInlinePreviewController* controller, RV_TIconView* view,
                                           const TRENode& node, bool dataAbsent) {
    if (!controller || !view || !node) return;
    if (!node.MightBeSupportedByOptiv() || dataAbsent) return;
    TDesktopInlinePreviewControllerClass* previewClass =
        RV_TIconCollectionViewController::inlinePreviewControllerClass();
    // Without a preview class the view is still tracked, with no options set.
    const QOTrackingAreaOptions options = previewClass ? previewClass->inlinePreviewTrackingAreaOptions() : 0;
    TQORef<RVNode> object = node.CopyRVNode();
    // The tracking information carries both the node and its host view, so the controller can tell
    // from it which item is meant.
    QODictionary* info = QODictionary::dictionaryWithPairs(
        {{kDesktopInlinePreviewNodeKey, object.get()}, {kDesktopInlinePreviewHostViewKey, view}});
    view->startIconTracking_options_userInfo(controller, options, info);
}

// Does not repeat the checks made at the start, so tracking also ends for a view whose node has
// become unsupported or lost its data. Without a node the controller is still called, with a null
// item.
void StopTrackingIconViewForInlinePreview(RV_TDesktopInlinePreviewController* controller, RV_TIconView* view,
                                          const TRENode& node) {
    if (!controller || !view) return;
    view->stopIconTracking(controller);
    TQORef<RVNode> object = node ? node.CopyRVNode() : TQORef<RVNode>();
    controller->stopInlinePreviewForItem(object.get());
}

// Brings the controller's enabled flag in line with the library, the view options and the icon
// size, then starts or stops tracking on the items already made. Items displayed later are handled
// in collectionView_willDisplayItem_forRepresentedObjectAtIndexPath.
void RV_TIconCollectionViewController::updateInlinePreviewEnabledState() {
    if (_isUpdateInlinePreviewSuspended) return;
    RV_TDesktopInlinePreviewController* preview = _inlinePreviewController.get();
    if (!preview) return;
    TDesktopInlinePreviewControllerClass* previewClass = inlinePreviewControllerClass();
    // The class is tested first because the last condition calls it for the minimum size. An icon
    // size equal to that minimum is enough.
    const bool enabled = previewClass && OptivAvailable() && showIconPreview() &&
                         iconSize() >= previewClass->inlinePreviewMinimumSupportedSize();
    // Only a real change goes further, so repeated calls do not register the same views again.
    if (enabled == preview->inlinePreviewEnabled()) return;
    // Set before the collection view is looked up, so the flag is right for items displayed later
    // even if there is no view yet.
    preview->setInlinePreviewEnabled(enabled);
    RV_TCollectionView* view = collectionView();
    if (!view) return;
    // Read once for the whole pass. Outside this mode the test below short-circuits and no node is
    // asked whether its data is present.
    const bool cloud = NimbraMode();
    view->enumerateAvailableItemsUsingBlock([&](RV_TCollectionViewItem* item, bool*) {
        auto* iconItem = qo_cast<RV_TIconViewController>(item);
        RV_TIconView* iconView = iconItem ? iconItem->iconViewNoLoad() : nullptr;
        const TRENode node = item ? item->node() : TRENode();
        if (!iconView || !node) return;
        if (enabled)
            StartTrackingIconViewForInlinePreview(preview, iconView, node,
                                                  cloud && node.UbiquityDataNotPresent());
        else
            StopTrackingIconViewForInlinePreview(preview, iconView, node);
    });
}

void RV_TIconCollectionViewController::collectionView_willDisplayItem_forRepresentedObjectAtIndexPath(
    QOCollectionView* view, QOCollectionViewItem* item, QOIndexPath* indexPath) {
    RV_TIconOrGalleryCollectionViewController::collectionView_willDisplayItem_forRepresentedObjectAtIndexPath(
        view, item, indexPath);
    // The superclass has prepared the item by now. Nothing is tracked while previews are disabled;
    // turning them on later reaches this item through updateInlinePreviewEnabledState.
    RV_TDesktopInlinePreviewController* preview = _inlinePreviewController.get();
    if (!preview || !preview->inlinePreviewEnabled()) return;
    auto* iconItem = qo_cast<RV_TIconViewController>(item);
    RV_TIconView* iconView = iconItem ? iconItem->iconViewNoLoad() : nullptr;
    const TRENode node = iconItem ? iconItem->node() : TRENode();
    if (!iconView || !node) return;
    StartTrackingIconViewForInlinePreview(preview, iconView, node,
                                          NimbraMode() && node.UbiquityDataNotPresent());
}

void RV_TIconCollectionViewController::selectionIndexPathsChanged(QOSet* previousSelection) {
    RV_TIconOrGalleryCollectionViewController::selectionIndexPathsChanged(previousSelection);
    RV_TDesktopInlinePreviewController* preview = _inlinePreviewController.get();
    RV_TCollectionView* view = collectionView();
    if (!preview || !preview->inlinePreviewEnabled() || !view) return;
    // The set is rebuilt from the view's current selection, not from the previous one passed in.
    // Paths that lead to no node are skipped, and an empty set is still sent so the controller
    // learns that nothing is selected.
    QOMutableSet* selected = QOMutableSet::set();
    if (QOSet* paths = view->selectionIndexPaths())
        for (QOObject* path : *paths)
            if (const TRENode node = nodeForIndexPath(qo_cast<QOIndexPath>(path)))
                if (RVNode* object = node.GetRVNode()) selected->addObject(object);
    preview->selectionDidChange(selected);
}

bool RV_TIconCollectionViewController::inlinePreviewMouseDown(QOEvent* event) {
    if (RV_TDesktopInlinePreviewController* preview = _inlinePreviewController.get())
        preview->mouseDown(event);
    // The answer is false whether or not a preview controller received the event, so a caller
    // cannot tell from it that the press was forwarded.
    return false;
}

QOView* RV_TIconCollectionViewController::optivSharedPreviewView() {
    RV_TDesktopInlinePreviewController* preview = _inlinePreviewController.get();
    return preview ? preview->sharedPreviewView() : nullptr;
}

// -- The preview controller's data source.

bool RV_TIconCollectionViewController::inlinePreviewLayerIsInWindowServer() {
    return true;
}

// Null means that the item has no icon view here; an empty dictionary means that it has one but no
// thumbnail properties are available.
QODictionary* RV_TIconCollectionViewController::inlinePreviewPropertiesForItem(QOObject* item) {
    const TRENode node = NodeOfInlinePreviewItem(item);
    RV_TCollectionView* collection = collectionView();
    auto* view = collection && node ? qo_cast<RV_TIconView>(collection->iconViewForNode(node)) : nullptr;
    if (!view) return nullptr;
    TThumbnailExtractorData record;
    if (getThumbnailExtractorData_forNode(record, node)) {
        QODictionary* properties = record.ClientProperties(InlinePreviewIconSize(iconSize()), scaleFactor());
        if (properties) return properties;
    }
    return QODictionary::dictionary();
}

int64_t RV_TIconCollectionViewController::inlinePreviewIconFlavorForItem(QOObject* item) {
    const TRENode node = NodeOfInlinePreviewItem(item);
    RV_TCollectionView* collection = collectionView();
    // An item without an icon view answers 0, the same value as one without thumbnail data, so
    // callers cannot tell the two apart.
    if (!collection || !node || !collection->iconViewForNode(node)) return 0;
    TThumbnailExtractorData record;
    return getThumbnailExtractorData_forNode(record, node) ? record.IconFlavor() : 0;
}

QORect RV_TIconCollectionViewController::inlinePreviewFrameForItem_inHostingView(QOObject* item,
                                                                                 QOView* view) {
    (void)item;
    auto* iconView = qo_cast<RV_TIconView>(view);
    // The frame comes from the hosting view alone. A view of another kind gives the zero
    // rectangle, which the content frame method below takes as "no frame".
    return iconView ? iconView->iconFrame() : QOZeroRect;
}

QORect RV_TIconCollectionViewController::inlinePreviewContentFrameForItem_inHostingView(QOObject* item,
                                                                                        QOView* view) {
    QORect frame = inlinePreviewFrameForItem_inHostingView(item, view);
    if (QOEqualRects(frame, QOZeroRect)) return frame;
    const TRENode node = NodeOfInlinePreviewItem(item);
    TThumbnailExtractorData record;
    if (node && getThumbnailExtractorData_forNode(record, node)) {
        const QORect content = record.ContentRect(InlinePreviewIconSize(iconSize()), scaleFactor());
        // The content rectangle is relative to the icon frame: a frame at (10, 20) sized 64 by 64
        // with content at (8, 0) sized 48 by 64 gives (18, 20) sized 48 by 64. Empty content
        // leaves the whole icon frame as the answer.
        if (content.size.width > 0 && content.size.height > 0) {
            frame.origin.x += content.origin.x;
            frame.origin.y += content.origin.y;
            frame.size = content.size;
        }
    }
    return frame;
}

void RV_TIconCollectionViewController::inlinePreviewWillLoadForItem(QOObject* item) {
    const TRENode node = NodeOfInlinePreviewItem(item);
    if (!node) return;
    // The item replaces the selection instead of joining it, and the change is then reported as
    // made by the user. An item that is not a node leaves the selection alone.
    setSelectedNodes_byExtendingSelection(TRENodeVector{node}, false);
    selectionChangedByUserAction(true);
}

void RV_TIconCollectionViewController::inlinePreviewIsVisible_forItem(bool visible, QOObject* item) {
    const TRENode node = NodeOfInlinePreviewItem(item);
    RV_TCollectionView* collection = collectionView();
    // The icon is hidden while the preview is visible and comes back when it is not. If the node
    // has no icon view at the moment, nothing is changed.
    if (auto* view = collection && node ? qo_cast<RV_TIconView>(collection->iconViewForNode(node)) : nullptr)
        view->setIconHidden(visible);
}
