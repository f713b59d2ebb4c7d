/*
 * Builds and runs a split view with the sidebar at index 0 and the browser column after it, and
 * remembers the sidebar's width. A stored or optimal width goes into _sidebarColumnWidthCache and
 * from there to the pane; resizes come back through splitViewDidResizeSubviews(), which saves them
 * or restores the cached width. Divider positions pass through the constrain callback, which snaps
 * them to the optimal width unless setSidebarColumnWidth() has switched that off. A missing
 * sidebar item counts as collapsed, so one test covers both cases. Teardown clears the child
 * controllers but leaves the split view items.
 */
#include "Browser/RV_TSidebarSplitViewController.h"

#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TSplitView.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/StQOImplicitAnimationDisabler.h"
#include "Shared/Tavin/TPresselSupport.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/RV_TSidebarViewController.h"

#include <algorithm>
#include <cmath>

// Posted with the controller as its object, either by setSidebarColumnCollapsed() or when a drag
// of the divider has changed the collapsed state.
QOString* const kSidebarDidChangeCollapsedStateNotification =
    QOSTR("SidebarDidChangeCollapsedStateNotification");

QO_DEFINE_CLASS(RV_TSidebarSplitViewController, QOSplitViewController)
QO_READONLY_PROPERTY("sidebarSplitViewItem", sidebarSplitViewItem)
QO_READONLY_PROPERTY("browserViewContainerController", browserViewContainerController)
QO_READONLY_PROPERTY("isSidebarColumnCollapsed", isSidebarColumnCollapsed)
QO_DEPENDS_ON("isSidebarColumnCollapsed", "sidebarSplitViewItem.collapsed")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(splitViewDidResizeSubviews, "splitViewDidResizeSubviews:")
QO_METHOD(splitView_constrainSplitPosition_ofSubviewAt, "splitView:constrainSplitPosition:ofSubviewAt:")
QO_METHOD(expandSidebarColumn, "expandSidebarColumn")
QO_METHOD(collapseSidebarColumn, "collapseSidebarColumn")
QO_METHOD(updateHoldingPriorities, "updateHoldingPriorities")
QO_END_CLASS

namespace {

// The stored sidebar width: -1 (none stored) or a width in points.
constexpr UDefaults::RegistryID kSidebarWidthRegID = UDefaults::RegistryID(201);
// In-memory tunables, both on by default: the divider's snap gives haptic feedback only while
// both are.
constexpr UDefaults::RegistryID kSidebarSnapFeedbackRegID = UDefaults::RegistryID(110);
constexpr UDefaults::RegistryID kSidebarSnapFeedbackEnabledRegID = UDefaults::RegistryID(114);

// The divider snaps to the sidebar's optimal width when it comes strictly closer than this.
constexpr double kSidebarSnapDistance = 10;

// The zones whose widths give the sidebar's first width: favorites, devices, tags.
constexpr TSidebarZone kSidebarOptimalWidthZones[] = {2, 1, 3};

// These must match the property names registered above, or observers of the properties miss the
// changes.
QOString* const kBrowserViewContainerControllerKey = QOSTR("browserViewContainerController");
QOString* const kSidebarSplitViewItemKey = QOSTR("sidebarSplitViewItem");

// The scroll view around the sidebar's outline, or null.
QOScrollView* SidebarSplitOutlineScrollView(RV_TSidebarViewController* sidebar) {
    RV_TSidebarView* outline = sidebar ? sidebar->sidebar() : nullptr;
    return outline ? outline->enclosingScrollView() : nullptr;
}

} // namespace

RV_TSidebarSplitViewController::~RV_TSidebarSplitViewController() = default;

RV_TSidebarSplitViewController*
RV_TSidebarSplitViewController::initWithFrame_containerLayoutManager_browserContainerController(
    QORect frame, RV_TContainerLayoutManager* layoutManager, RV_TBrowserContainerController* container) {
    if (!QOSplitViewController::init()) return nullptr;
    _snapToOptimalSidebarWidth = true;

    TAutoRef<RV_TSplitView*> split((new RV_TSplitView)->initWithFrame(frame));
    split->setVertical(true);
    split->setDividerStyle(QOSplitViewDividerStyleThin);
    split->setTranslatesAutoresizingMaskIntoConstraints(false);
    split->setWantsLayer(true);
    // Set before the columns are added, since both take their first size from the split view's
    // frame.
    setSplitView(split.get());
    view()->setTranslatesAutoresizingMaskIntoConstraints(false);

    // The browser goes in first and the sidebar is then inserted at index 0, so the divider
    // between them is divider 0, the one the width methods move and constrain.
    addBrowserColumnWithContainerLayoutManager(layoutManager);
    addSidebarColumn_containerLayoutManager(container, layoutManager);
    // Starts from the item's own value, so that the test for no change in setSpringLoaded()
    // compares with what the item has.
    _springLoaded = _sidebarSplitViewItem && _sidebarSplitViewItem->isSpringLoaded();
    return this;
}

RV_TSplitView* RV_TSidebarSplitViewController::splitView() {
    // A split view of another class gives null, so callers test the result.
    return qo_cast<RV_TSplitView>(QOSplitViewController::splitView());
}

void RV_TSidebarSplitViewController::addBrowserColumnWithContainerLayoutManager(
    RV_TContainerLayoutManager* layoutManager) {
    StQOImplicitAnimationDisabler noAnimation(false);
    RV_TSplitView* split = splitView();
    const QOSize size = split ? split->frame().size : QOZeroSize;
    TAutoRef<RV_TUpdateLayerView*> column(static_cast<RV_TUpdateLayerView*>(
        (new RV_TUpdateLayerView)->initWithFrame(QORect{QOZeroPoint, size})));
    column->setIsOpaque(true);
    {
        // The scope ends once the member is set, so observers told of the change find the new
        // controller.
        StChangeValueForKeyHelper change(this, kBrowserViewContainerControllerKey);
        TAutoRef<RV_TBrowserViewContainerController*> controller(
            (new RV_TBrowserViewContainerController)
                ->initWithContentView_containerLayoutManager(column.get(), layoutManager));
        _browserViewContainerController = controller.get();
    }
    QOSplitViewItem* item =
        QOSplitViewItem::splitViewItemWithViewController(_browserViewContainerController.get());
    // The browser column can't collapse, which leaves the sidebar as the pane that can.
    item->setCanCollapse(false);
    item->setCollapsed(false);
    _browserSplitViewItem = item;
    addSplitViewItem(item);
    // There is no sidebar item yet, so this gives the browser its priority for standing alone;
    // adding the sidebar runs it again.
    updateHoldingPriorities();
}

void RV_TSidebarSplitViewController::addSidebarColumn_containerLayoutManager(
    RV_TBrowserContainerController* container, RV_TContainerLayoutManager* layoutManager) {
    StChangeValueForKeyHelper change(this, kSidebarSplitViewItemKey);
    StQOImplicitAnimationDisabler noAnimation(false);

    // A stored width (0 or more) is kept, but never below 128; none stored gives the default.
    const double stored = RV_TUserDefaults::doubleForRegID(kSidebarWidthRegID);
    const bool hasStoredWidth = stored >= 0;
    // A stored 90 gives 128 and a stored 250 stays 250. The default is a first guess, replaced
    // below as soon as the rows can tell their optimal width.
    const double width = hasStoredWidth ? std::max(stored, kMinimumStoredSidebarWidth)
                                        : RV_TSidebarViewController::defaultSidebarWidth();

    RV_TSplitView* split = splitView();
    const double height = split ? split->frame().size.height : 0;
    TAutoRef<RV_TSidebarViewController*> sidebar(
        (new RV_TSidebarViewController)
            ->init_frame_containerLayoutManager(container, QOMakeRect(0, 0, width, height), layoutManager));
    if (!sidebar) return;
    _sidebarViewController = sidebar.get();
    // Handed on before the sidebar is populated, because the types may have been set while there
    // was no sidebar to receive them.
    sidebar->setMediaBrowserShownTypes(static_cast<uint64_t>(_mediaBrowserShownTypes));
    sidebar->initialSidebarPopulation();

    _sidebarColumnWidthCache = width;
    if (!hasStoredWidth) {
        // Whole points, so that the views beside the sidebar stand on whole pixels.
        const double optimal = std::ceil(sidebarOptimalWidth());
        // An optimum of 201.3 has become 202 here. Zero means that no zone has a width to offer,
        // so the default stays until the callback runs.
        if (optimal > 0) {
            _sidebarColumnWidthCache = optimal;
        } else {
            // The rows have no widths yet: size the column once the sidebar has its items.
            TQOWeakPtr<RV_TSidebarSplitViewController> weakSelf(this);
            // The sidebar keeps this function and this controller keeps the sidebar, so a strong
            // reference in it would make a cycle.
            sidebar->setSidebarUpdateCallback([weakSelf] {
                if (TQORef<RV_TSidebarSplitViewController> self = weakSelf.LockRef())
                    self->sidebarItemsFirstUpdated();
            });
        }
    }

    const double minimum = sidebar->minimumSidebarWidth();
    // Applied to whichever width was chosen, so that the pane doesn't start out narrower than the
    // minimum thickness its item gets below.
    if (_sidebarColumnWidthCache < minimum) _sidebarColumnWidthCache = minimum;
    if (QOView* column = sidebar->view()) {
        QOSize size = column->frame().size;
        size.width = _sidebarColumnWidthCache;
        column->setFrameSize(size);
    }

    QOSplitViewItem* item = QOSplitViewItem::sidebarWithViewController(sidebar.get());
    item->setCollapseBehavior(QOSplitViewItemCollapseBehaviorDefault);
    // Narrowing the window doesn't collapse the sidebar; collapsing stays possible in other ways,
    // such as setSidebarColumnCollapsed().
    item->setCanCollapseFromWindowResize(false);
    item->setMinimumThickness(minimum);
    item->setCanCollapse(true);
    // The pane starts collapsed whatever its width; until it is expanded,
    // sidebarColumnExpandedWidth() answers from the cache.
    item->setCollapsed(true);
    item->_setHasBaseVibrancyEffect(true);
    // Set before the insertion, so that a resize reported while the pane goes in already finds the
    // item.
    _sidebarSplitViewItem = item;
    insertSplitViewItem_atIndex(item, 0);
    updateHoldingPriorities();

    TQOWeakPtr<RV_TSidebarSplitViewController> weakSelf(this);
    // The sidebar's minimum width is asked for again when the preferred scroller style changes,
    // and the item's limit follows it. Both removeSidebarColumn() and aboutToTearDown() stop this
    // observer.
    _sidebarPreferredScrollerStyleObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakSelf] {
            TQORef<RV_TSidebarSplitViewController> self = weakSelf.LockRef();
            if (!self || !self->_sidebarSplitViewItem || !self->_sidebarViewController) return;
            self->_sidebarSplitViewItem->setMinimumThickness(
                self->_sidebarViewController->minimumSidebarWidth());
        })),
        TString(QOPreferredScrollerStyleDidChangeNotification), nullptr);
}

void RV_TSidebarSplitViewController::sidebarItemsFirstUpdated() {
    // Moving the divider and dropping the callback can both run code that lets go of these
    // objects, so the two local references hold them until the method ends.
    TQORef<RV_TSidebarSplitViewController> keep(this);
    TQORef<RV_TSidebarViewController> sidebar = _sidebarViewController;
    if (!sidebar) return;
    const double minimum = sidebar->minimumSidebarWidth();
    // The optimum is consulted when the cached width doesn't exceed the minimum. With a minimum
    // and a cache of 150 and an optimum of 201.3 the column gets 202; with a cache of 180 it stays
    // at 180.
    if (minimum >= _sidebarColumnWidthCache)
        _sidebarColumnWidthCache = std::max(minimum, std::ceil(sidebarOptimalWidth()));
    setSidebarColumnWidth(_sidebarColumnWidthCache);
    // Last: this drops the function object that called us.
    sidebar->setSidebarUpdateCallback(nullptr);
}

void RV_TSidebarSplitViewController::removeSidebarColumn() {
    if (!_sidebarSplitViewItem) return;
    TQORef<RV_TSidebarSplitViewController> keep(this);
    StChangeValueForKeyHelper change(this, kSidebarSplitViewItemKey);
    StQOImplicitAnimationDisabler noAnimation(false);
    // The members are cleared before the pane is removed, so a resize reported during the removal
    // sees a collapsed sidebar and stores no width. The local references keep the item and the
    // controller alive until the teardown below is done.
    TQORef<QOSplitViewItem> item = _sidebarSplitViewItem;
    TQORef<RV_TSidebarViewController> sidebar = _sidebarViewController;
    _sidebarPreferredScrollerStyleObserver.StopObserving();
    _sidebarSplitViewItem = nullptr;
    _sidebarViewController = nullptr;
    removeSplitViewItem(item.get());
    TearDownViewController(sidebar.get());
    // With the item gone, the browser pane gets its priority for standing alone.
    updateHoldingPriorities();
}

QOView* RV_TSidebarSplitViewController::browserColumnView() const {
    // Takes the view if it is loaded, so that asking about the column doesn't create one.
    return _browserViewContainerController ? _browserViewContainerController->viewIfLoaded() : nullptr;
}

QOView* RV_TSidebarSplitViewController::sidebarColumnView() const {
    return _sidebarViewController ? _sidebarViewController->viewIfLoaded() : nullptr;
}

bool RV_TSidebarSplitViewController::isSidebarColumnCollapsed() const {
    // A missing item counts as collapsed, so the width, frame and selection methods need no test
    // of their own for it.
    return !_sidebarSplitViewItem || _sidebarSplitViewItem->isCollapsed();
}

void RV_TSidebarSplitViewController::expandSidebarColumn() {
    setSidebarColumnCollapsed(false);
}

void RV_TSidebarSplitViewController::collapseSidebarColumn() {
    setSidebarColumnCollapsed(true);
}

void RV_TSidebarSplitViewController::setSidebarColumnCollapsed(bool collapsed) {
    // Without a sidebar item there is nothing to collapse or expand, and nothing to announce.
    if (!_sidebarSplitViewItem || collapsed == isSidebarColumnCollapsed()) return;
    TQORef<RV_TSidebarSplitViewController> keep(this);
    // The width is saved before the pane collapses, while its frame still has the expanded size.
    if (collapsed)
        if (QOView* column = sidebarColumnView())
            saveSidebarColumnWidthToDisk_didUserResizeSidebar(column->frame().size.width, false);

    QOAnimationContext* context = QOAnimationContext::currentContext();
    const bool animate = context && context->allowsImplicitAnimation();
    TQOWeakPtr<RV_TSidebarSplitViewController> weakSelf(this);
    {
        // With animation the notice waits for the group's completion, held weakly because the
        // controller may be gone by then. Without animation it is posted after the scope instead.
        auto group = ConditionalAnimationGrouper(animate, -1, true, TString(), [weakSelf] {
            if (TQORef<RV_TSidebarSplitViewController> self = weakSelf.LockRef())
                QONotificationCenter::defaultCenter()->postNotificationName_object(
                    kSidebarDidChangeCollapsedStateNotification, self.get());
        });
        _sidebarSplitViewItem->setCollapsed(collapsed);
        // Records the state set here, so that a later drag is compared with it and doesn't
        // announce this change again.
        _isSidebarCollapsed = collapsed;
    }
    if (!animate)
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            kSidebarDidChangeCollapsedStateNotification, this);
}

double RV_TSidebarSplitViewController::sidebarColumnWidth() const {
    if (isSidebarColumnCollapsed()) return 0;
    QOView* column = sidebarColumnView();
    return column ? column->frame().size.width : 0;
}

double RV_TSidebarSplitViewController::sidebarColumnExpandedWidth() const {
    // A collapsed sidebar has a live width of 0, so the remembered one is given instead.
    return isSidebarColumnCollapsed() ? _sidebarColumnWidthCache : sidebarColumnWidth();
}

double RV_TSidebarSplitViewController::sidebarOptimalWidth() const {
    if (!_sidebarViewController) return 0;
    // Zones without a width leave this at 0, which addSidebarColumn_containerLayoutManager() reads
    // as not known yet. Widths of 140, 0 and 180 give 180.
    double widest = 0;
    for (TSidebarZone zone : kSidebarOptimalWidthZones)
        widest = std::max(widest, _sidebarViewController->optimalWidthForZone(zone));
    return widest;
}

QOSize RV_TSidebarSplitViewController::sidebarColumnOptimalSize() const {
    if (isSidebarColumnCollapsed() || !_sidebarViewController) return QOZeroSize;
    return QOMakeSize(_sidebarViewController->optimalWidth(), _sidebarViewController->optimalHeight());
}

void RV_TSidebarSplitViewController::setSidebarColumnWidth(double width) {
    RV_TSplitView* split = splitView();
    if (!split) return;
    // Snapping is off for this move: with an optimum of 200, a requested 205 would otherwise end
    // at 200. The former value is put back, not simply true, so that a call made while snapping is
    // off leaves it off.
    const bool snap = _snapToOptimalSidebarWidth;
    _snapToOptimalSidebarWidth = false;
    split->setPosition_ofDividerAtIndex(width, 0);
    _snapToOptimalSidebarWidth = snap;
}

void RV_TSidebarSplitViewController::saveSidebarColumnWidthToDisk_didUserResizeSidebar(double width, bool) {
    // Rounded down, so 214.7 becomes 214 in both the cache and the user defaults, and the cache
    // equals what the next start reads.
    const double stored = std::floor(width);
    _sidebarColumnWidthCache = stored;
    RV_TUserDefaults::setDouble_forRegID(stored, kSidebarWidthRegID);
}

QORect RV_TSidebarSplitViewController::sidebarColumnFrameInWindow(bool includeDivider) const {
    if (isSidebarColumnCollapsed()) return QOZeroRect;
    QOView* column = sidebarColumnView();
    QOWindow* window = column ? column->window() : nullptr;
    if (!window) return QOZeroRect;
    // A null view converts to window coordinates; the intersection then cuts away what lies
    // outside the window's content layout area.
    QORect frame = column->convertRect_toView(column->bounds(), nullptr);
    frame = QOIntersectionRect(frame, window->contentLayoutRect());
    // Added after the intersection, so the divider counts with its full thickness.
    if (includeDivider)
        if (RV_TSplitView* split = const_cast<RV_TSidebarSplitViewController*>(this)->splitView())
            frame.size.width += split->dividerThickness();
    return frame;
}

RV_TSidebarView* RV_TSidebarSplitViewController::sidebarOutlineForSnapshot(QORect* selectionRect) const {
    // Set before the tests, so that a caller gets an empty rectangle, not a stale one, when there
    // is no outline.
    if (selectionRect) *selectionRect = QOZeroRect;
    if (isSidebarColumnCollapsed() || !_sidebarViewController) return nullptr;
    RV_TSidebarView* outline = _sidebarViewController->sidebar();
    if (outline && selectionRect) *selectionRect = outline->selectionRect();
    return outline;
}

GXImageRef RV_TSidebarSplitViewController::newSidebarImageForFullScreenAnimation(QORect* selectionRect) {
    RV_TSidebarView* outline = sidebarOutlineForSnapshot(selectionRect);
    if (!outline) return nullptr;
    // Suppression is on while the image is made; the switcher puts the former value back as the
    // method returns.
    TSelectorValueSwitcher<bool> noClear(
        [outline] { return outline->suppressSelectionClearForScreenCapture(); },
        [outline](bool value) { outline->setSuppressSelectionClearForScreenCapture(value); }, true);
    return CreateGXImageFromViewContents(outline, outline->visibleRect());
}

GXImageRef RV_TSidebarSplitViewController::newSidebarImageForFullScreenAnimationInitialCoverWindow(
    QORect* selectionRect) {
    RV_TSidebarView* outline = sidebarOutlineForSnapshot(selectionRect);
    if (!outline) return nullptr;
    QOScrollView* scroll = outline->enclosingScrollView();
    // This form captures the scroll view, not the outline, so without one there is no image.
    if (!scroll) return nullptr;
    TSelectorValueSwitcher<bool> noClear(
        [outline] { return outline->suppressSelectionClearForScreenCapture(); },
        [outline](bool value) { outline->setSuppressSelectionClearForScreenCapture(value); }, true);
    const QOEdgeInsets insets = scroll->contentInsets();
    QORect rect = scroll->visibleRect();
    rect.origin.y += insets.bottom;
    rect.size.height -= insets.top;
    return CreateGXImageFromViewContents(scroll, rect);
}

void RV_TSidebarSplitViewController::updateSidebarSelectionForCurrentTarget() {
    if (isSidebarColumnCollapsed() || !_sidebarViewController) return;
    _sidebarViewController->updateSelectionForCurrentTarget();
}

void RV_TSidebarSplitViewController::updateSidebarSelectionForTarget(const TRENode& node) {
    if (isSidebarColumnCollapsed() || !_sidebarViewController) return;
    _sidebarViewController->updateSelectionForTarget(node);
}

TRENode RV_TSidebarSplitViewController::selectedSidebarNode() const {
    if (isSidebarColumnCollapsed() || !_sidebarViewController) return TRENode();
    return _sidebarViewController->selectedNode();
}

void RV_TSidebarSplitViewController::removeNodeFromSidebar(const TRENode& node) {
    // Unlike the selection methods, this also acts on a collapsed sidebar, so the node isn't still
    // there when it is expanded.
    if (_sidebarViewController) _sidebarViewController->removeNode(node);
}

void RV_TSidebarSplitViewController::setMediaBrowserShownTypes(int64_t types) {
    // Kept even without a sidebar; the next one created receives it before it is populated.
    _mediaBrowserShownTypes = types;
    if (_sidebarViewController)
        _sidebarViewController->setMediaBrowserShownTypes(static_cast<uint64_t>(types));
}

void RV_TSidebarSplitViewController::setHidesSharedItems(bool hides) {
    if (_sidebarViewController && _sidebarViewController->hidesSharedItems() != hides)
        _sidebarViewController->setHidesSharedItems(hides);
}

void RV_TSidebarSplitViewController::setSpringLoaded(bool springLoaded) {
    if (springLoaded == _springLoaded) return;
    _springLoaded = springLoaded;
    if (_sidebarSplitViewItem) _sidebarSplitViewItem->setSpringLoaded(springLoaded);
}

void RV_TSidebarSplitViewController::lockOverlayScrollersToHiddenState() {
    if (isSidebarColumnCollapsed()) return;
    if (QOScrollView* scroll = SidebarSplitOutlineScrollView(_sidebarViewController.get()))
        scroll->_lockOverlayScrollerState(0);
}

void RV_TSidebarSplitViewController::unlockOverlayScrollerState() {
    if (isSidebarColumnCollapsed()) return;
    if (QOScrollView* scroll = SidebarSplitOutlineScrollView(_sidebarViewController.get()))
        scroll->_unlockOverlayScrollerState();
}

void RV_TSidebarSplitViewController::hideSidebarOverlayScrollers() {
    if (isSidebarColumnCollapsed()) return;
    if (QOScrollView* scroll = SidebarSplitOutlineScrollView(_sidebarViewController.get()))
        scroll->_hideOverlayScrollers();
}

void RV_TSidebarSplitViewController::setAnimating_expanded(bool animating, bool expanded) {
    StQOImplicitAnimationDisabler noAnimation(false);
    // One of the four combinations hides the panes: no animation and not expanded. While an
    // animation runs towards the closed state (true, false) they stay visible.
    const bool hidden = !animating && !expanded;
    if (QOView* browser = browserColumnView()) browser->setHidden(hidden);
    if (QOView* sidebar = sidebarColumnView()) sidebar->setHidden(hidden);
}

// The browser's priority depends on whether it shares the split view, so this has to run after a
// pane is added or removed.
void RV_TSidebarSplitViewController::updateHoldingPriorities() {
    if (_sidebarSplitViewItem) {
        _sidebarSplitViewItem->setHoldingPriority(kSidebarHoldingPriority);
        if (_browserSplitViewItem)
            _browserSplitViewItem->setHoldingPriority(kBrowserHoldingPriorityWithSidebar);
    } else if (_browserSplitViewItem) {
        _browserSplitViewItem->setHoldingPriority(kBrowserHoldingPriorityAlone);
    }
}

void RV_TSidebarSplitViewController::splitViewDidResizeSubviews(QONotification* notification) {
    // Observers of the notice posted below may let go of the controller, and the base class call
    // still needs it.
    TQORef<RV_TSidebarSplitViewController> keep(this);
    QODictionary* info = notification ? notification->userInfo() : nullptr;
    // A divider index in the notification is taken as the sign that the user moved the divider.
    const bool byUser = info && info->objectForKey(QOSplitViewDividerIndex) != nullptr;
    // Only a sidebar that is there has a width to keep: once torn down, its pane's removal from
    // the window must not store 0 as the user's width.
    if (!isSidebarColumnCollapsed() && sidebarColumnView()) {
        const double width = sidebarColumnWidth();
        RV_TSplitView* split = splitView();
        if (width == _sidebarColumnWidthCache) {
            // The pane already has the remembered width, so there is nothing to store and nothing
            // left to restore.
            fSidebarWidthOwed = false;
        } else if (split && !split->window()) {
            // A split view outside any window has a size of no one's choosing (a pane not yet
            // placed): what it leaves the sidebar is not the user's width.
            fSidebarWidthOwed = true;
        } else if (fSidebarWidthOwed && !byUser) {
            // Cleared before the divider moves, since the move can lead back into this method and
            // would then be asked for again. Example: the cache holds 220 and a layout outside any
            // window leaves 90, which isn't stored; the first layout inside a window that gives
            // 130 moves the divider back to 220.
            fSidebarWidthOwed = false;
            setSidebarColumnWidth(_sidebarColumnWidthCache);
        } else {
            // A drag by the user wins over a width still owed: the new width is stored and the old
            // one is forgotten.
            fSidebarWidthOwed = false;
            saveSidebarColumnWidthToDisk_didUserResizeSidebar(width, byUser);
        }
    }
    // Covers collapsing and expanding by drag; setSidebarColumnCollapsed() announces its own
    // changes. The member is updated before posting, so a further resize in the same state posts
    // nothing.
    if (byUser && isSidebarColumnCollapsed() != _isSidebarCollapsed) {
        _isSidebarCollapsed = isSidebarColumnCollapsed();
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            kSidebarDidChangeCollapsedStateNotification, this);
    }
    QOSplitViewController::splitViewDidResizeSubviews(notification);
}

double RV_TSidebarSplitViewController::splitView_constrainSplitPosition_ofSubviewAt(QOSplitView*,
                                                                                    double proposed,
                                                                                    long dividerIndex) {
    // Other dividers, a collapsed sidebar and moves made by setSidebarColumnWidth() keep the
    // proposed position.
    if (dividerIndex != 0 || isSidebarColumnCollapsed() || !_snapToOptimalSidebarWidth ||
        !_sidebarViewController)
        return proposed;
    const double optimal = _sidebarViewController->optimalWidth();
    // Both bounds are exclusive: with an optimum of 200, positions 190.5 and 209.5 become 200,
    // while 190 and 210 stay as they are.
    if (proposed > optimal - kSidebarSnapDistance && proposed < optimal + kSidebarSnapDistance) {
        // One bump for each entry into the snap zone: the flag stays set while the divider remains
        // inside and is cleared by the first position outside.
        if (!_bumpedIn && RV_TUserDefaults::boolForRegID(kSidebarSnapFeedbackRegID) &&
            RV_TUserDefaults::boolForRegID(kSidebarSnapFeedbackEnabledRegID)) {
            QOEvent* event = QOApp->currentEvent();
            const QOEventType type = event ? event->type() : QOEventType(0);
            // A position proposed during any other event still snaps, but gives no bump and leaves
            // the flag unset, so a drag that follows can still give one.
            if (type == QOEventTypeLeftMouseDown || type == QOEventTypeLeftMouseDragged) {
                PresselFeedback();
                _bumpedIn = true;
            }
        }
        return optimal;
    }
    _bumpedIn = false;
    return proposed;
}

void RV_TSidebarSplitViewController::aboutToTearDown() {
    TQORef<RV_TSidebarSplitViewController> keep(this);
    // Stopped first, so that a change of scroller style no longer reaches a sidebar that is being
    // torn down.
    _sidebarPreferredScrollerStyleObserver.StopObserving();
    // Declared after the reference that keeps the controller alive, so the change is announced, at
    // the end of the method, while the controller still exists.
    StChangeValueForKeyHelper change(this, kBrowserViewContainerControllerKey);
    TQORef<RV_TBrowserViewContainerController> browser = _browserViewContainerController;
    // Both children are told before the members are cleared, and the local references hold them
    // until the method ends. The sidebar's split view item stays set, so
    // isSidebarColumnCollapsed() may still say false afterwards; that is why the resize handler
    // also asks for the column's view.
    AboutToTearDownViewController(browser.get());
    TQORef<RV_TSidebarViewController> sidebar = _sidebarViewController;
    AboutToTearDownViewController(sidebar.get());
    _browserViewContainerController = nullptr;
    _sidebarViewController = nullptr;
}
