// RV_TIconCollectionViewController: set-up, settings and their bindings, arrangement, the layout
// and its suspender, the background, the title-bar separator, the sliders and the scroll state.
#include "Browser/IconView/RV_TIconCollectionViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Browser/IconView/RV_TIconCollectionGroupHeaderView.h"
#include "Browser/IconView/RV_TIconCollectionViewKeepArrangedLayout.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Commands/RV_TContextMenu.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TThread.h"
#include "Shared/TValueConverter.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>
#include <mutex>

// Shows a target's nodes as icons in a scrolling collection view and keeps that view in step with
// the node view settings. Values reach the setters twice: configureView copies them in, then
// key-value bindings carry them. A setter stores its value and, if it alters the geometry, asks
// updateLayoutController to bring the live item views and the layout object up to date. While the
// initial configuration runs or a suspender is alive, such a request only marks the layout dirty,
// and one update follows at the end. Background changes bypass the layout and go straight to the
// view and its icons, while a restored scroll position waits until the content can hold it.
QO_DEFINE_PROTOCOL(TUpdateLayoutControllerSuspenderProtocol,
                   {"updateLayoutController", "isUpdateLayoutControllerSuspended",
                    "setIsUpdateLayoutControllerSuspended:", "isUpdateLayoutControllerDirty",
                    "setIsUpdateLayoutControllerDirty:"})

QO_DEFINE_CLASS(RV_TIconCollectionViewController, RV_TIconOrGalleryCollectionViewController)
QO_ADOPTS(TUpdateLayoutControllerSuspenderProtocol)
QO_ADOPTS(TInfoExtractorDelegate)
// -- settings registrations
// The eleven bound settings; icon size, text size, previews and scroll position are the base's.
QO_PROPERTY("iconSize", iconSize, setIconSize)
QO_PROPERTY("gridSpacing", gridSpacing, setGridSpacing)
QO_PROPERTY("textSize", textSize, setTextSize)
QO_PROPERTY("titleOnBottom", isTitleOnBottom, setTitleOnBottom)
QO_PROPERTY("showItemInfo", showItemInfo, setShowItemInfo)
QO_PROPERTY("showIconPreview", showIconPreview, setShowIconPreview)
QO_PROPERTY("arrangeBy", arrangeBy, setArrangeBy)
QO_PROPERTY("backgroundType", backgroundType, setBackgroundType)
QO_PROPERTY("backgroundColor", backgroundColor, setBackgroundColor)
QO_PROPERTY("backgroundImage", backgroundImage, setBackgroundImage)
QO_PROPERTY("scrollPosition", scrollPosition, setScrollPosition)
QO_PROPERTY("keepArranged", isKeepArranged, setKeepArranged)
QO_PROPERTY("snapToGrid", isSnapToGrid, setSnapToGrid)
QO_PROPERTY("isUpdateLayoutControllerSuspended", isUpdateLayoutControllerSuspended,
            setIsUpdateLayoutControllerSuspended)
QO_PROPERTY("isUpdateLayoutControllerDirty", isUpdateLayoutControllerDirty, setIsUpdateLayoutControllerDirty)
QO_METHOD(viewOptionSliderWillChangeForNode, "viewOptionSliderWillChangeForNode:")
QO_METHOD(viewOptionSliderDidChangeForNode, "viewOptionSliderDidChangeForNode:")
QO_METHOD(iconFrameForNode, "iconFrameForNode:")
// -- end of settings registrations

// -- item configuration and refresh registrations
QO_METHOD(invalidateInfoTextForKeyNodes, "invalidateInfoTextForKeyNodes:")
QO_METHOD(invalidateThumbnailForKeyNodes, "invalidateThumbnailForKeyNodes:")
QO_METHOD(reloadIconsInView, "reloadIconsInView")

// -- end of item configuration and refresh registrations

// -- groups, selection, context menu and drag and drop registrations
QO_ADOPTS(QOCollectionViewDelegateFlowLayout)
QO_RESPONDS("collectionView:layout:referenceSizeForHeaderInSection:")
QO_METHOD(collectionView_viewForSupplementaryElementOfKind_atIndexPath,
          "collectionView:viewForSupplementaryElementOfKind:atIndexPath:")
QO_METHOD(collectionView_shouldSelectItemsAtIndexPaths, "collectionView:shouldSelectItemsAtIndexPaths:")
QO_METHOD(collectionView_shouldChangeItemsAtIndexPaths_toHighlightState,
          "collectionView:shouldChangeItemsAtIndexPaths:toHighlightState:")
QO_METHOD(collectionView_didSelectItemsAtIndexPaths, "collectionView:didSelectItemsAtIndexPaths:")
QO_METHOD(collectionView_didDeselectItemsAtIndexPaths, "collectionView:didDeselectItemsAtIndexPaths:")
QO_METHOD(collectionView_writeItemsAtIndexPaths_toPasteboard, "collectionView:writeItemsAtIndexPaths:toPasteboard:")
QO_METHOD(menuNeedsUpdate, "menuNeedsUpdate:")
QO_METHOD(validateContextMenuSortByDate, "validateContextMenuSortByDate:")
QO_METHOD(validateContextMenuSortByName, "validateContextMenuSortByName:")
QO_METHOD(validateContextMenuSortByTags, "validateContextMenuSortByTags:")
QO_METHOD(cmdContextMenuSortByDate, "cmdContextMenuSortByDate:")
QO_METHOD(cmdContextMenuSortByName, "cmdContextMenuSortByName:")
QO_METHOD(cmdContextMenuSortByTags, "cmdContextMenuSortByTags:")
QO_METHOD(setAllowsDraggingFilesIn, "setAllowsDraggingFilesIn:")

// -- end of groups, selection, context menu and drag and drop registrations

// -- new-document item and inline preview registrations
QO_ADOPTS(TDesktopInlinePreviewDataSource)
QO_METHOD(inlinePreviewLayerIsInWindowServer, "inlinePreviewLayerIsInWindowServer")
QO_METHOD(inlinePreviewPropertiesForItem, "inlinePreviewPropertiesForItem:")
QO_METHOD(inlinePreviewIconFlavorForItem, "inlinePreviewIconFlavorForItem:")
QO_METHOD(inlinePreviewFrameForItem_inHostingView, "inlinePreviewFrameForItem:inHostingView:")
QO_METHOD(inlinePreviewContentFrameForItem_inHostingView, "inlinePreviewContentFrameForItem:inHostingView:")
QO_METHOD(inlinePreviewWillLoadForItem, "inlinePreviewWillLoadForItem:")
QO_METHOD(inlinePreviewIsVisible_forItem, "inlinePreviewIsVisible:forItem:")
QO_METHOD(optivSharedPreviewView, "optivSharedPreviewView")

// -- end of new-document item and inline preview registrations
QO_END_CLASS

QO_DEFINE_CLASS(RV_TBackgroundImageView, RV_TImageView)
QO_END_CLASS

namespace {

using WeakIconCollectionController = TQOWeakPtr<RV_TIconCollectionViewController>;

// The frame the views are made with; the container sizes them.
constexpr QORect kIconCollectionInitialFrame{{0, 0}, {600, 400}};

// Keeps a point read from saved state finite in practice, so that the sums made with it later stay
// ordinary numbers.
constexpr double kIconMaxScrollOriginExtent = 1e9;
constexpr double kIconMinGridSpacing = 1;
constexpr double kIconMaxGridSpacing = 100;
// These two arrangement values leave the items unsorted. setArrangeBy treats any other value as a
// sort order to be kept.
constexpr long kIconArrangeNone = 0;
constexpr long kIconArrangeSnapToGrid = 2;
constexpr QOInteger kTitleBarSeparatorAutomatic = 0;
constexpr QOInteger kTitleBarSeparatorLine = 2;
// The in-memory switch of justified rows (default on).
constexpr UDefaults::RegistryID kIconJustifiedLayoutID = static_cast<UDefaults::RegistryID>(136);
// Shift, Control, Option and Command.
constexpr QOEventModifierFlags kIconDragModifierMask = 0x1E0000;

// An object of another kind gives an empty TRENode. The slider handlers reject an empty node, so a
// notification without a usable object has no effect.
TRENode IconControllerNodeOfObject(QOObject* object) {
    RVNode* node = qo_cast<RVNode>(object);
    return node ? TRENode(node) : TRENode();
}

QOAppearance* IconControllerLightAppearance() {
    return QOAppearance::appearanceNamed(QOAppearanceNameLight);
}

// The interface file "IconCollectionView": a scroll view holding the icon collection view. The
// owner, when it is a browser view controller, gets the collection view as its browser view and
// the scroll view as its view.
QOArray* BuildIconCollectionViewNib(QOObject* owner, QOBundle*) {
    // AdoptQORef takes over the reference that new returns, so nothing is released by hand here.
    // The array made below holds both views as well, which keeps them alive once these local
    // references go.
    TQORef<QOScrollView> scroll =
        AdoptQORef(static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(kIconCollectionInitialFrame)));
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(true);
    scroll->setAutohidesScrollers(true);
    TQORef<RV_TIconCollectionView> view = AdoptQORef(
        static_cast<RV_TIconCollectionView*>((new RV_TIconCollectionView)->initWithFrame(kIconCollectionInitialFrame)));
    view->setSelectable(true);
    view->setAllowsMultipleSelection(true);
    scroll->setDocumentView(view.get());
    // Only an icon controller can be data source and delegate. The two casts further down ask for
    // broader classes, so another kind of owner still gets its views but no data source from here.
    if (auto* controller = qo_cast<RV_TIconCollectionViewController>(owner)) {
        view->setDataSource(controller);
        view->setDelegate(controller);
        view->setCollectionViewDelegate(controller);
    }
    TQORef<QOMutableArray> objects = AdoptQORef(QOMutableArray::newMutableArray());
    objects->addObject(scroll.get());
    objects->addObject(view.get());
    // The browser view first: configuring the view (in setView) observes it.
    if (auto* controller = qo_cast<RV_TBrowserViewController>(owner)) controller->setBrowserView(view.get());
    if (auto* controller = qo_cast<QOViewController>(owner)) controller->setView(scroll.get());
    // The caller receives an autoreleased copy and must retain it to keep it beyond the current
    // pool.
    return static_cast<QOArray*>(objects->copy()->autorelease());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// StUpdateLayoutControllerSuspender

StUpdateLayoutControllerSuspender::StUpdateLayoutControllerSuspender(TUpdateLayoutControllerSuspenderProtocol* object)
    : fObject(object) {
    // A null object turns the whole guard into a no-op, as the destructor makes the same test. The
    // pointer is not an owning one, so the object has to outlive the guard.
    if (!fObject) return;
    fSwitcher.emplace([object] { return object->isUpdateLayoutControllerSuspended(); },
                      [object](bool suspended) { object->setIsUpdateLayoutControllerSuspended(suspended); }, true);
}

// Ending the switch comes first, because the flag must be read as it stands afterwards. With
// nested guards, as when setArrangeBy runs inside configureView, the inner one still finds the
// object suspended and leaves the dirty mark for the outer one. However many requests came in
// between, the outer guard makes a single update.
StUpdateLayoutControllerSuspender::~StUpdateLayoutControllerSuspender() {
    if (!fObject) return;
    fSwitcher.reset();
    if (!fObject->isUpdateLayoutControllerSuspended() && fObject->isUpdateLayoutControllerDirty())
        fObject->updateLayoutController();
}

// ---------------------------------------------------------------------------------------------
// RV_TBackgroundImageView

void RV_TBackgroundImageView::initCommon() {
    // The base set-up runs first, so that drag types registered up to then are removed again and
    // drops are not caught by the picture.
    RV_TImageView::initCommon();
    unregisterDraggedTypes();
    setAcceptsFirstMouse(false);
    setRejectsMultiFileDrops(true);
}

// Claims no point, whatever the position, so that clicks and drags over the picture are handled as
// clicks on the collection view's empty area.
QOView* RV_TBackgroundImageView::hitTest(QOPoint point) {
    (void)point;
    return nullptr;
}

// The result is autoreleased. Both background setters put it in a TQORef before handing it to the
// collection view.
RV_TBackgroundImageView* CreateBackgroundImageView(QORect frame) {
    auto* view = static_cast<RV_TBackgroundImageView*>((new RV_TBackgroundImageView)->initWithFrame(frame));
    view->setImageAlignment(QOImageAlignment(2));
    view->setImageScaling(QOImageScaling(2));
    return static_cast<RV_TBackgroundImageView*>(view->autorelease());
}

// ---------------------------------------------------------------------------------------------
// Life cycle

RV_TIconCollectionViewController::~RV_TIconCollectionViewController() = default;

// Puts the defaults in place before any settings are known. The sizes go through the base class's
// setters by qualified name, which passes by the overrides here and their relayout; the other
// defaults are written straight to the fields for the same reason.
void RV_TIconCollectionViewController::initCommon() {
    RV_TIconOrGalleryCollectionViewController::initCommon();
    RV_TBrowserViewController::setIconSize(64);
    RV_TBrowserViewController::setTextSize(12);
    _gridSpacing = 54;
    _isTitleOnBottom = true;
    _showItemInfo = false;
    _backgroundType = 0;

    // The observers hold the controller weakly, so they neither keep it alive nor call into it
    // once it is gone. LockRef gives a strong reference that lasts for the length of one
    // notification.
    WeakIconCollectionController weak(this);
    const auto observe = [&weak](TNotificationCenterObserver& observer, const char* name, bool will) {
        observer.StartObservingPriv(
            TNotificationCenterObserver::CreateObserverGlue(
                rstd::unique_function<void(QONotification*)>([weak, will](QONotification* note) {
                    TQORef<RV_TIconCollectionViewController> self = weak.LockRef();
                    if (!self) return;
                    const TRENode node = IconControllerNodeOfObject(note ? note->object() : nullptr);
                    if (will)
                        self->viewOptionSliderWillChangeForNode(node);
                    else
                        self->viewOptionSliderDidChangeForNode(node);
                })),
            TString(name), nullptr);
    };
    // Both sliders feed the same pair of handlers, and the last argument picks which one: true for
    // the start of a drag, false for its end.
    observe(_iconSizeSliderWillChangeObserver, "IconViewIconSizeSliderWillChangeForNode", true);
    observe(_iconSizeSliderDidChangeObserver, "IconViewIconSizeSliderDidChangeForNode", false);
    observe(_gridSpacingSliderWillChangeObserver, "IconViewGridSpacingSliderWillChangeForNode", true);
    observe(_gridSpacingSliderDidChangeObserver, "IconViewGridSpacingSliderDidChangeForNode", false);

    // Both helpers are given this controller to call back. aboutToTearDown has to cut those ties
    // again.
    _infoController = TInfoExtractorController::MakeInstance(this);
    _inlinePreviewController =
        AdoptQORef((new RV_TDesktopInlinePreviewController)->initWithDataSource(this));
}

void RV_TIconCollectionViewController::configureView() {
    // Declared first and therefore destroyed last, after the suspender below. Its end calls
    // setInitialConfigInProgress(false), which makes the one layout update for everything set in
    // this method. The early return for a missing view passes through the same end.
    TSelectorValueSwitcher<bool> initialConfig([this] { return isInitialConfigInProgress(); },
                                               [this](bool flag) { setInitialConfigInProgress(flag); }, true);
    RV_TIconOrGalleryCollectionViewController::configureView();
    RV_TIconCollectionView* view = iconCollectionView();
    if (!view) return;
    view->setBackgroundViewScrollsWithContent(true);
    view->setMenu(RV_TContextMenu::contextMenuWithDelegate(this));
    view->menu()->_setDelegateObject(this);
    setSupportsPrefetching(true);
    // Headers are needed only for grouped content, so the nib is registered on that condition. The
    // identifier has to be the one used when a header is requested.
    if (isGrouping())
        view->registerNib_forSupplementaryViewOfKind_withIdentifier(RV_TIconCollectionGroupHeaderView::nibName(),
                                                                    QOCollectionElementKindSectionHeader,
                                                                    QOSTR("Group Header View"));
    // Holds back layout requests while the values below arrive one by one, so that no layout is
    // built from a mixture of old and new settings.
    StUpdateLayoutControllerSuspender suspender(this);
    // Without settings the defaults from initCommon stay in force. With them, each setter stores
    // its value and returns early, since the initial configuration is still in progress: an icon
    // size of 128 changes the stored size here, and the item views learn of it in the update at
    // the end.
    if (RV_TNodeViewSettings* settings = viewSettings()) {
        setIconSize(settings->iconViewIconSize());
        setTextSize(settings->iconViewTextSize());
        setGridSpacing(settings->iconViewGridSpacing());
        setTitleOnBottom(settings->iconViewLabelOnBottom());
        setShowIconPreview(settings->iconViewShowIconPreview());
        setShowItemInfo(settings->iconViewShowItemInfo());
        setArrangeBy(settings->iconViewArrangeBy());
    }
}

// Runs once, as a second call finds the controller torn down and returns. The observers stop
// first, so no slider notification can reach a half-dismantled controller. The preview controller
// may be held elsewhere, so its data source is cleared instead of relying on its release. The base
// class comes last because it marks the end of the teardown that the first line tests for.
void RV_TIconCollectionViewController::aboutToTearDown() {
    if (isTornDown()) return;
    _iconSizeSliderWillChangeObserver.StopObserving();
    _iconSizeSliderDidChangeObserver.StopObserving();
    _gridSpacingSliderWillChangeObserver.StopObserving();
    _gridSpacingSliderDidChangeObserver.StopObserving();
    if (_iconViewForDragImage) {
        _iconViewForDragImage->aboutToTearDown();
        _iconViewForDragImage = nullptr;
    }
    _infoController.reset();
    if (_inlinePreviewController) _inlinePreviewController->setDataSource(nullptr);
    RV_TIconOrGalleryCollectionViewController::aboutToTearDown();
}

// ---------------------------------------------------------------------------------------------
// Fixed answers

const QOString* RV_TIconCollectionViewController::nibName() const {
    // The builder is registered on the first request for the name, before anyone can try to load
    // it. The once flag is shared by all controllers, so later calls only return the name.
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register("IconCollectionView", &BuildIconCollectionViewNib); });
    return QOSTR("IconCollectionView");
}

RV_TIconCollectionView* RV_TIconCollectionViewController::iconCollectionView() const {
    // An unchecked cast: it relies on the browser view being the RV_TIconCollectionView that
    // BuildIconCollectionViewNib makes. A null view stays null, and callers have to test for it.
    return static_cast<RV_TIconCollectionView*>(collectionView());
}

const QOString* RV_TIconCollectionViewController::itemIdentifier() const {
    return RV_TIconViewController::itemIdentifier();
}

void RV_TIconCollectionViewController::registerCollectionViewItemClassOrNib() {
    // Registration and item creation must agree on the identifier, hence both take it from
    // itemIdentifier.
    if (RV_TCollectionView* view = collectionView())
        view->registerClass_forItemWithIdentifier(RV_TIconViewController::Class(), itemIdentifier());
}

RV_TIconCollectionViewKeepArrangedLayout* RV_TIconCollectionViewController::iconCollectionViewKeepArrangedLayout() const {
    RV_TCollectionView* view = collectionView();
    // Null means either that there is no view or that its layout is of another class, so callers
    // cannot tell the two apart.
    return view ? qo_cast<RV_TIconCollectionViewKeepArrangedLayout>(view->collectionViewLayout()) : nullptr;
}

void RV_TIconCollectionViewController::getFreeFormLayoutGridSize_firstIconAnchorPoint(QOSize* outSize,
                                                                                     QOPoint* outPoint) const {
    // There is no free-form grid to report, so both results are zero. Either pointer may be null
    // when the caller wants just one of them.
    if (outSize) *outSize = QOSize{};
    if (outPoint) *outPoint = QOPoint{};
}

// Works out the icon's place inside the item and then moves it by the item's origin. An icon at
// (10, 5) within an item at (100, 40) comes out at (110, 45).
QORect RV_TIconCollectionViewController::iconFrameForNode(const TRENode& node) {
    // A frame of all zeros stands for a node without an item. It is returned as it is, because
    // computing an icon in it would give a rectangle that looks real.
    const QORect frame = frameForNode(node);
    if (frame.origin.x == 0 && frame.origin.y == 0 && frame.size.width == 0 && frame.size.height == 0)
        return QORect{};
    const double s = iconSize();
    QORect icon = CalculateIconFrameInBounds(frame.size, QOSize{s, s}, _isTitleOnBottom, isLTRLocalization());
    icon.origin.x += frame.origin.x;
    icon.origin.y += frame.origin.y;
    return icon;
}

// ---------------------------------------------------------------------------------------------
// Scroll position and state

QODictionary* RV_TIconCollectionViewController::browserViewState() {
    // The key must match the one scrollOriginFromBrowserViewState reads, or saved positions are
    // lost without notice.
    return QODictionary::dictionaryWithObject_forKey(QOStringFromPoint(currentScrollPosition()),
                                                     QOSTR("IconViewScrollOrigin"));
}

// Gives no value for a null state or for text that yields no point, so that the caller can tell
// "nothing saved" from a saved origin of (0, 0). A saved x of 5e12 comes back as 1e9.
std::optional<QOPoint> RV_TIconCollectionViewController::scrollOriginFromBrowserViewState(QODictionary* state) {
    if (!state) return std::nullopt;
    std::optional<QOPoint> origin =
        scrollOriginFromStateText(qo_cast<QOString>(state->objectForKey(QOSTR("IconViewScrollOrigin"))));
    if (!origin) return std::nullopt;
    // Further out than any document reaches: brought back to that bound.
    origin->x = std::clamp(origin->x, -kIconMaxScrollOriginExtent, kIconMaxScrollOriginExtent);
    origin->y = std::clamp(origin->y, -kIconMaxScrollOriginExtent, kIconMaxScrollOriginExtent);
    return origin;
}

// A state without an origin leaves the current position alone. Otherwise the point is stored and
// marked pending before the attempt, because the attempt reads both; if it cannot succeed yet, the
// mark stays for a later call.
void RV_TIconCollectionViewController::restoreBrowserViewState(QODictionary* state) {
    std::optional<QOPoint> origin = scrollOriginFromBrowserViewState(state);
    if (!origin) return;
    setScrollPosition(*origin);
    _restoredScrollPositionPending = true;
    applyRestoredScrollPositionIfReachable();
}

// May be called any number of times while content arrives. Each return that leaves the pending
// flag set means "try again later"; the flag is cleared once the position is applied or the user
// has taken over.
void RV_TIconCollectionViewController::applyRestoredScrollPositionIfReachable() {
    if (!_restoredScrollPositionPending) return;
    // Once the user has acted on the view, jumping to the saved place would pull the content away,
    // so the restore is dropped for good.
    if (userHasInteractedWithView()) {
        _restoredScrollPositionPending = false;
        return;
    }
    RV_TCollectionView* view = collectionView();
    QOScrollView* scroll = view ? view->enclosingScrollView() : nullptr;
    QOClipView* clip = scroll ? scroll->contentView() : nullptr;
    RV_TBrowserViewDataSource* source = dataSource();
    if (!clip || !source) return;
    // The document size read below is only right after pending layout has run.
    view->layoutSubtreeIfNeeded();
    const QOPoint wanted = scrollPosition();
    const QOEdgeInsets insets = scroll->contentInsets();
    const QOSize document = view->frame().size;
    const QOSize visible = clip->bounds().size;
    // True once the data source has filled the target container and is no longer busy, which means
    // the document is not expected to grow through loading. The read lock covers just these
    // questions and is released before any scrolling.
    bool listed = false;
    {
        StQOReadLock lock(source);
        listed = source->containerNodeIsPopulated(target()) && !source->isBusy();
    }
    // The saved point is reachable when a full visible area fits beyond it. With a saved y of 900
    // and a visible height of 600, the document and its insets must come to at least 1500.
    const bool reachable = document.height + insets.top + insets.bottom >= wanted.y + visible.height &&
                           document.width + insets.left + insets.right >= wanted.x + visible.width;
    // Waits only while more content may come. A document 1200 high in the case above keeps waiting
    // during loading, but once the listing is complete it goes on and scrolls as far as it can,
    // since the old height may never return.
    if (!listed && !reachable) return;
    // Cleared before scrolling, so that a call arriving as a result of the scroll does not start a
    // second restore.
    _restoredScrollPositionPending = false;
    // The saved point is measured from the top and the leading edge (currentScrollPosition); the
    // scroll view keeps the point inside the document.
    QOPoint origin{wanted.x, view->isFlipped() ? wanted.y - insets.top
                                                : document.height - visible.height - wanted.y + insets.top};
    // In a right-to-left layout the saved x counts from the right edge. With a document 1000 wide
    // and 600 visible, a saved x of 0 becomes 400, which shows the rightmost part.
    if (!IsLTRLocalization(view)) origin.x = document.width - visible.width - wanted.x;
    // Worked values for y, with a top inset of 50: in a flipped view a saved 0 gives -50, the top
    // of the content just below the inset. In an unflipped view with a document 2000 high and 600
    // visible, a saved 100 gives 2000 - 600 - 100 + 50 = 1350.
    scroll->scrollToPoint(origin);
}

void RV_TIconCollectionViewController::saveScrollPosition() {
    // A search has no place of its own to remember, so its position is kept out of the settings.
    if (targetIsSearch()) return;
    if (RV_TNodeViewSettings* settings = viewSettings()) settings->setIconViewScrollPosition(currentScrollPosition());
}

QOInteger RV_TIconCollectionViewController::titleBarSeparatorStyle() const {
    // Grouped content and the colour and picture backgrounds (types 1 and 2) ask for the line
    // whatever the scrollers look like. For a plain background the choice follows the preferred
    // scroller style: automatic with overlay scrollers, a line otherwise.
    if (isGrouping() || _backgroundType == 1 || _backgroundType == 2) return kTitleBarSeparatorLine;
    return QOScroller::preferredScrollerStyle() == QOScrollerStyleOverlay ? kTitleBarSeparatorAutomatic
                                                                         : kTitleBarSeparatorLine;
}

// ---------------------------------------------------------------------------------------------
// Sliders

void RV_TIconCollectionViewController::viewOptionSliderWillChangeForNode(const TRENode& node) {
    // The notifications carry a node, and other windows may show other targets; only a drag that
    // concerns this target counts. An empty node is turned away first, so it can never match an
    // empty target.
    if (!node || node != target()) return;
    _isUpdateInlinePreviewSuspended = true;
}

void RV_TIconCollectionViewController::viewOptionSliderDidChangeForNode(const TRENode& node) {
    if (!node || node != target()) return;
    // The flag is cleared before the update, so that the preview state is worked out as no longer
    // suspended, with the slider's final value.
    _isUpdateInlinePreviewSuspended = false;
    updateInlinePreviewEnabledState();
}

// ---------------------------------------------------------------------------------------------
// Settings

void RV_TIconCollectionViewController::relayoutIconGrid(bool updatesInlinePreview) {
    // Editing ends before the items move under the text field. The grid size and anchor are taken
    // before updateLayoutController, because the spatial data step below needs the values from
    // before the change; taken afterwards they would describe the new grid. In this class both are
    // zero.
    stopEditing(false);
    QOSize gridSize{};
    QOPoint anchor{};
    getFreeFormLayoutGridSize_firstIconAnchorPoint(&gridSize, &anchor);
    updateLayoutController();
    if (updatesInlinePreview) updateInlinePreviewEnabledState();
    updateSpatialDataAfterGridSizeChange_oldFirstIconAnchorPoint(gridSize, anchor);
    invalidateLayout();
}

void RV_TIconCollectionViewController::setIconSize(double size) {
    // The comparison is between stored values, before and after the base setter, not with the
    // argument. If the base keeps something other than what was passed, only a real change leads
    // to a relayout.
    const double before = iconSize();
    RV_TIconOrGalleryCollectionViewController::setIconSize(size);
    if (iconSize() == before) return;
    // No work is lost here: the end of the initial configuration updates the layout and the
    // preview state with the value just stored.
    if (isInitialConfigInProgress()) return;
    relayoutIconGrid(true);
}

void RV_TIconCollectionViewController::setTextSize(double size) {
    const double before = textSize();
    RV_TIconOrGalleryCollectionViewController::setTextSize(size);
    if (textSize() == before) return;
    if (isInitialConfigInProgress()) return;
    // Goes without the grid steps of relayoutIconGrid. New fonts and the new item size both come
    // out of updateLayoutController.
    stopEditing(false);
    updateLayoutController();
}

void RV_TIconCollectionViewController::setGridSpacing(double spacing) {
    // The item views' range; NaN goes to the lower limit.
    spacing = std::isnan(spacing) ? kIconMinGridSpacing : std::clamp(spacing, kIconMinGridSpacing, kIconMaxGridSpacing);
    // Compared after limiting, so 250 with the spacing already at 100 is no change. A NaN left in
    // place would differ from everything, itself included, and cause a relayout on every call.
    if (spacing == _gridSpacing) return;
    _gridSpacing = spacing;
    if (isInitialConfigInProgress()) return;
    relayoutIconGrid(false);
}

void RV_TIconCollectionViewController::setTitleOnBottom(bool onBottom) {
    if (onBottom == _isTitleOnBottom) return;
    _isTitleOnBottom = onBottom;
    if (isInitialConfigInProgress()) return;
    relayoutIconGrid(false);
}

void RV_TIconCollectionViewController::setShowIconPreview(bool show) {
    // Read before the base setter overwrites it. The base is called even for an equal value; only
    // the reload below depends on a change.
    const bool changed = show != showIconPreview();
    RV_TIconOrGalleryCollectionViewController::setShowIconPreview(show);
    if (!changed || isInitialConfigInProgress()) return;
    reloadIconsInView();
    updateInlinePreviewEnabledState();
}

bool RV_TIconCollectionViewController::isSubtitleEnabled() const {
    // Subtitles can be on although item info is off. Code that needs to know whether items have
    // room for a subtitle must ask here and not read _showItemInfo.
    return _showItemInfo || NimbraMode();
}

void RV_TIconCollectionViewController::setShowItemInfo(bool show) {
    if (show == _showItemInfo) return;
    // Taken before the field changes, since isSubtitleEnabled reads that field. The end of the
    // method compares it with the new answer.
    const bool subtitleBefore = isSubtitleEnabled();
    _showItemInfo = show;
    if (isInitialConfigInProgress()) return;
    // Info is extracted only for containers registered with the cache. Those already open must be
    // added or removed here, as the switch has just changed for them too.
    for (const TRENode& container : openedContainers()) {
        if (show)
            registerContainerWithInfoExtractorCache(container);
        else
            unregisterContainerWithInfoExtractorCache(container);
    }
    const bool subtitle = isSubtitleEnabled();
    if (RV_TCollectionView* view = collectionView()) {
        // Brings the live item views up to date at once, text included, because the layout update
        // below may not take place.
        view->enumerateAvailableItemsUsingBlock([this, subtitle](RV_TCollectionViewItem* item, bool*) {
            auto* iconView = qo_cast<RV_TIconView>(item ? item->view() : nullptr);
            if (!iconView) return;
            iconView->setSubtitleEnabled(subtitle);
            updateSubtitleForIconView_node(iconView, IconControllerNodeOfObject(item->representedObject()));
        });
    }
    // The item size depends on whether there is a subtitle, not on the switch itself. While
    // NimbraMode() is true, turning item info on or off changes registrations and texts but leaves
    // the subtitle state at true, so no new layout is needed.
    if (subtitle != subtitleBefore) {
        stopEditing(false);
        updateLayoutController();
    }
}

void RV_TIconCollectionViewController::setInitialConfigInProgress(bool inProgress) {
    if (inProgress == isInitialConfigInProgress()) return;
    // The base must record the new state first: updateLayoutController would otherwise still see
    // the configuration in progress and merely mark itself dirty. Leaving the configuration is
    // where the work skipped by the setters gets done.
    RV_TIconOrGalleryCollectionViewController::setInitialConfigInProgress(inProgress);
    if (inProgress) return;
    updateLayoutController();
    updateInlinePreviewEnabledState();
}

void RV_TIconCollectionViewController::privateBindSettings() {
    // The left names must match the QO_PROPERTY names above. The right paths start at the
    // controller itself and pass through viewSettings. keepArranged and snapToGrid have no entry,
    // as both follow from arrangeBy.
    static constexpr std::pair<const char*, const char*> kIconBindings[] = {
        {"iconSize", "viewSettings.iconViewIconSize"},
        {"gridSpacing", "viewSettings.iconViewGridSpacing"},
        {"textSize", "viewSettings.iconViewTextSize"},
        {"titleOnBottom", "viewSettings.iconViewLabelOnBottom"},
        {"showItemInfo", "viewSettings.iconViewShowItemInfo"},
        {"showIconPreview", "viewSettings.iconViewShowIconPreview"},
        {"arrangeBy", "viewSettings.iconViewArrangeBy"},
        {"backgroundType", "viewSettings.iconViewBackgroundType"},
        {"backgroundColor", "viewSettings.iconViewBackgroundColor"},
        {"backgroundImage", "viewSettings.iconViewBackgroundImage"},
        {"scrollPosition", "viewSettings.iconViewScrollPosition"},
    };
    // Layout requests raised while the bindings are being made are gathered into one, made when
    // this method ends.
    StUpdateLayoutControllerSuspender suspender(this);
    _viewSettingsBinders.reserve(_viewSettingsBinders.size() + std::size(kIconBindings));
    for (const auto& [binding, keyPath] : kIconBindings)
        TKeyValueBinder::Bind(_viewSettingsBinders, this, binding, this, keyPath, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Arrangement

long RV_TIconCollectionViewController::arrangeBy() const {
    if (_isKeepArranged) {
        TSortBy sortBy = 'dnam';
        if (RV_TBrowserViewDataSource* source = dataSource()) {
            StQOReadLock lock(source);
            sortBy = source->sortBy();
        }
        return RV_TNodeViewSettings::iconViewArrangeByForSortBy(sortBy);
    }
    return _isSnapToGrid ? kIconArrangeSnapToGrid : kIconArrangeNone;
}

// Splits one setting into two flags. The value 0 or 2 turns keeping arranged off, and any other
// turns it on; snapping is on only if the value maps to the sort 'grid'.
void RV_TIconCollectionViewController::setArrangeBy(long value) {
    if (value == arrangeBy()) return;
    const TSortBy sortBy = RV_TNodeViewSettings::sortByForIconViewArrangeBy(value);
    // setKeepArranged asks for a layout at once, when the snap flag is still the old one. The
    // guard delays that until both flags and the sort have settled.
    StUpdateLayoutControllerSuspender suspender(this);
    setKeepArranged(value != kIconArrangeNone && value != kIconArrangeSnapToGrid);
    setSnapToGrid(sortBy == 'grid');
    // 'grid' and 'none' are not orders that a data source can sort by. During the initial
    // configuration the flags are enough, and the sort is left alone.
    if (sortBy != 'grid' && sortBy != 'none' && !isInitialConfigInProgress()) {
        resortDataSource(true);
        adjustObserverOptions();
    }
}

void RV_TIconCollectionViewController::setKeepArranged(bool keepArranged) {
    if (keepArranged == _isKeepArranged) return;
    _isKeepArranged = keepArranged;
    if (isInitialConfigInProgress()) return;
    updateLayoutController();
}

bool RV_TIconCollectionViewController::determineSnapToGridStateForDrag() const {
    // Kept-arranged items have no free position, so there is nothing to snap and the modifier keys
    // do not matter.
    if (_isKeepArranged) return false;
    // The mask drops other flags such as Caps Lock, so the comparison means Command and no other
    // of the four keys. With snapping on, Command alone turns it off for this drag, while Command
    // with Option leaves it on.
    const QOEventModifierFlags flags = QOEvent::modifierFlags(QOClassMsg{}) & kIconDragModifierMask;
    return flags == QOEventModifierFlagCommand ? !_isSnapToGrid : _isSnapToGrid;
}

// ---------------------------------------------------------------------------------------------
// Layout

void RV_TIconCollectionViewController::updateLayoutController() {
    updateLayoutController(false);
}

void RV_TIconCollectionViewController::updateLayoutController(bool force) {
    // The mark is what StUpdateLayoutControllerSuspender looks for when it ends. The end of the
    // initial configuration needs no mark, as it calls this method directly.
    if (_isUpdateLayoutControllerSuspended || isInitialConfigInProgress()) {
        _isUpdateLayoutControllerDirty = true;
        return;
    }
    _isUpdateLayoutControllerDirty = false;
    ++_layoutControllerUpdateCount;

    const double s = iconSize();
    const QOSize iconSquare{s, s};
    QOFont* titleFont = TitleFontOfSize(textSize());
    QOFont* subtitleFont = SubtitleFontOfTitleSize(textSize());
    const double spacing = _gridSpacing;
    const bool onBottom = _isTitleOnBottom;
    const bool subtitle = isSubtitleEnabled();

    RV_TCollectionView* view = collectionView();
    if (view) {
        // Goes over the item views that exist now and gives them the same values that the item
        // size below is computed from. If the two differed, the icons and titles would no longer
        // fit their cells.
        view->enumerateAvailableItemsUsingBlock([&](RV_TCollectionViewItem* item, bool*) {
            auto* iconView = qo_cast<RV_TIconView>(item ? item->view() : nullptr);
            if (!iconView) return;
            const TRENode node = IconControllerNodeOfObject(item->representedObject());
            // The old size and subtitle state must be read before the setters below overwrite
            // them, since they decide which costlier steps are needed.
            const QOSize before = iconView->iconSize();
            const bool sizeChanged = before.width != s || before.height != s;
            const bool subtitleSwitchedOn = subtitle && !iconView->isSubtitleEnabled();
            iconView->setIconSize(iconSquare);
            iconView->setTitleFont(titleFont);
            iconView->setSubtitleFont(subtitleFont);
            iconView->setGridSpacing(spacing);
            iconView->setTitleOnBottom(onBottom);
            iconView->setSubtitleEnabled(subtitle);
            // Only a new size calls for a new image, and only with previews on. A change of
            // spacing or font leaves the image as it is.
            if (sizeChanged && showIconPreview()) iconView->setIconImage(iconImageForNode(node));
            // A subtitle that was off may hold no text or an outdated one, so it is filled at the
            // moment it is switched on.
            if (subtitleSwitchedOn) updateSubtitleForIconView_node(iconView, node);
            if (sizeChanged) updateSyncBadgeForIconView_node(iconView, node);
        });
    }

    const QOSize itemSize = CalculateDesktopIconViewIdealSize(titleFont, subtitleFont, iconSquare, QOSize{16, 16},
                                                              spacing, onBottom, true, subtitle);
    if (!view) return;

    QOCollectionViewLayout* current = view->collectionViewLayout();
    auto* keepArranged = qo_cast<RV_TIconCollectionViewKeepArrangedLayout>(current);
    // An existing layout can stay when it is of the right class and its mode agrees with the
    // flags. Items kept arranged, not in free form and not forced reuse their layout; if
    // _isKeepArranged and isInFreeFormLayout() give the same answer, the two contradict each other
    // and a new layout is made.
    const bool needsNew = !current || (!isInFreeFormLayout() && !keepArranged) ||
                          _isKeepArranged == isInFreeFormLayout() || force;
    const bool grouping = isGrouping();
    // Justified rows need all four conditions: the user default, no groups, items kept arranged,
    // and titles below the icons.
    const bool justified =
        RV_TUserDefaults::boolForRegID(kIconJustifiedLayoutID) && !grouping && _isKeepArranged && onBottom;

    TQORef<RV_TIconCollectionViewKeepArrangedLayout> layout;
    if (needsNew) {
        layout = AdoptQORef((new RV_TIconCollectionViewKeepArrangedLayout)->init());
        layout->_setRowAlignmentsOptions(QODictionary::dictionaryWithPairs({
            {QOSTR("QOFlowLayoutCommonRowHorizontalAlignmentKey"), QONumber::numberWithInteger(0)},
            {QOSTR("QOFlowLayoutLastRowHorizontalAlignmentKey"), QONumber::numberWithInteger(0)},
            {QOSTR("QOFlowLayoutRowVerticalAlignmentKey"), QONumber::numberWithInteger(1)},
        }));
    } else {
        layout = keepArranged;
    }
    // From here on, new and reused layouts are treated alike. A property set only in the branch
    // above would keep its old value on a reused layout.
    layout->setInterItemSpacingForIconSize_titleOnBottom(&iconSquare, onBottom);
    // Grouped sections start with a header, so they get a top inset of 10 instead of 20.
    layout->setSectionInset(QOEdgeInsets{grouping ? 10.0 : 20.0, 4, 2, 4});
    layout->setItemSize(itemSize);
    layout->setJustifiedLayout(justified);
    // Only ungrouped items with titles at the side scroll horizontally. Grouping forces vertical
    // scrolling, whatever the title position.
    layout->setScrollDirection(onBottom || grouping ? QOCollectionViewScrollDirectionVertical
                                                    : QOCollectionViewScrollDirectionHorizontal);
    layout->setSectionHeadersPinToVisibleBounds(grouping);
    // A new layout is handed over once fully configured, so the view's first pass with it already
    // uses the right sizes. A reused one is already in place and must be invalidated to take up
    // the new values.
    if (needsNew) {
        ++_layoutObjectsMadeCount;
        view->setCollectionViewLayout(layout.get());
    } else {
        layout->invalidateLayout();
    }
}

// ---------------------------------------------------------------------------------------------
// Background

void RV_TIconCollectionViewController::setBackgroundType(int32_t type) {
    // A type takes effect only together with its value. If type 1 arrives before the colour, as in
    // the order of the binding table, the standard background is shown for now, and
    // setBackgroundColor puts the colour in once it comes. Type 2 and the picture work the same
    // way.
    if (type == _backgroundType) return;
    _backgroundType = type;
    // The starting values describe the plain background, and each branch replaces only what
    // differs. A change from picture to colour thus also removes the picture view, as
    // backgroundView stays null.
    QOColor* colour = QOColor::controlBackgroundColor();
    TQORef<QOView> backgroundView;
    QOAppearance* appearance = nullptr;
    RV_TCollectionView* view = collectionView();
    if (type == 1 && _backgroundColor) {
        colour = _backgroundColor.get();
        // Titles over a chosen colour or picture are drawn in the light appearance, so that they
        // do not change with the system's dark mode while the background stays the same.
        appearance = IconControllerLightAppearance();
    } else if (type == 2 && _backgroundImage) {
        const QOSize size = view ? view->frame().size : QOSize{};
        RV_TBackgroundImageView* picture = CreateBackgroundImageView(QORect{{0, 0}, size});
        picture->setImage(_backgroundImage.get());
        backgroundView = picture;
        appearance = IconControllerLightAppearance();
    }
    if (view) {
        view->setBackgroundColors(QOArray::arrayWithObject(colour));
        view->setBackgroundView(backgroundView.get());
        view->setAppearance(appearance);
    }
    // These two come last, here and in the setters below, because they read the background colours
    // back from the view.
    updateDrawSelectionBordered();
    updateIconsToBackgroundColor();
}

// Equal means the same object, both null, or isEqual, so a binding that delivers an equal copy
// causes no redraw.
void RV_TIconCollectionViewController::setBackgroundColor(QOColor* color) {
    if (color == _backgroundColor.get() || (color && _backgroundColor && color->isEqual(_backgroundColor.get())))
        return;
    _backgroundColor = color;
    RV_TCollectionView* view = collectionView();
    // The colour is always stored but shown only for type 1; for other types it waits until
    // setBackgroundType needs it. A null colour under type 1 brings back the standard background
    // and drops the fixed appearance.
    if (_backgroundType == 1 && view) {
        if (color) {
            view->setBackgroundColors(QOArray::arrayWithObject(color));
            view->setAppearance(IconControllerLightAppearance());
        } else {
            view->setBackgroundColors(QOArray::arrayWithObject(QOColor::controlBackgroundColor()));
            view->setAppearance(nullptr);
        }
    }
    updateDrawSelectionBordered();
    updateIconsToBackgroundColor();
}

void RV_TIconCollectionViewController::setBackgroundImage(QOImage* image) {
    if (image == _backgroundImage.get() || (image && _backgroundImage && image->isEqual(_backgroundImage.get())))
        return;
    _backgroundImage = image;
    RV_TCollectionView* view = collectionView();
    if (_backgroundType == 2 && view) {
        TQORef<QOView> backgroundView;
        QOAppearance* appearance = nullptr;
        if (image) {
            // A picture view already in place is kept and only given the new image. One is made if
            // there is no background view or it is of another class.
            RV_TBackgroundImageView* picture = qo_cast<RV_TBackgroundImageView>(view->backgroundView());
            if (!picture) picture = CreateBackgroundImageView(QORect{{0, 0}, view->frame().size});
            picture->setImage(image);
            backgroundView = picture;
            appearance = IconControllerLightAppearance();
        }
        // With a null image the view reference is still null here, so the old picture is removed
        // and the appearance is reset with it.
        view->setBackgroundView(backgroundView.get());
        view->setBackgroundColors(QOArray::arrayWithObject(QOColor::controlBackgroundColor()));
        view->setAppearance(appearance);
    }
    updateDrawSelectionBordered();
    updateIconsToBackgroundColor();
}

// Decides from what the view currently shows, so it must be asked after the colours are set.
// Without a view or any colours the answer is false unless there is a picture.
bool RV_TIconCollectionViewController::shouldDrawSelectionBordered() const {
    if (_backgroundImage) return true;
    RV_TCollectionView* view = collectionView();
    QOArray* colours = view ? view->backgroundColors() : nullptr;
    QOObject* first = colours && colours->count() ? colours->objectAtIndex(0) : nullptr;
    return first && !first->isEqual(QOColor::controlBackgroundColor());
}

QOColor* RV_TIconCollectionViewController::effectiveBackgroundColor() const {
    // A picture has no single colour that icons could adapt to, so null is returned. Callers must
    // accept null for this case as well as for a missing view or an empty colour list.
    if (_backgroundImage) return nullptr;
    RV_TCollectionView* view = collectionView();
    QOArray* colours = view ? view->backgroundColors() : nullptr;
    return colours && colours->count() ? qo_cast<QOColor>(colours->objectAtIndex(0)) : nullptr;
}

void RV_TIconCollectionViewController::updateDrawSelectionBordered() {
    RV_TCollectionView* view = collectionView();
    if (!view) return;
    // Worked out once for the whole view, as the answer is the same for each item, and then passed
    // to those that exist at this moment.
    const bool bordered = shouldDrawSelectionBordered();
    view->enumerateAvailableItemsUsingBlock([bordered](RV_TCollectionViewItem* item, bool*) {
        if (auto* iconView = qo_cast<RV_TIconView>(item ? item->view() : nullptr))
            iconView->setSelectionBordered(bordered);
    });
}

void RV_TIconCollectionViewController::updateIconsToBackgroundColor() {
    RV_TCollectionView* view = collectionView();
    if (!view) return;
    // May be null, and is passed on as such, so that icons drop a colour they were given for an
    // earlier background.
    QOColor* colour = effectiveBackgroundColor();
    view->enumerateAvailableItemsUsingBlock([colour](RV_TCollectionViewItem* item, bool*) {
        if (auto* iconView = qo_cast<RV_TIconView>(item ? item->view() : nullptr))
            iconView->updateSuperViewsBackgroundColor(colour);
    });
}
