#include "Browser/RV_TSidebarSplitViewController.h"

#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TSplitView.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/StQOImplicitAnimationDisabler.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Sidebar/RV_TSidebarViewController.h"

#include <cmath>

QOString* const kSidebarDidChangeCollapsedStateNotification =
    QOSTR("SidebarDidChangeCollapsedStateNotification");

QO_DEFINE_CLASS(RV_TSidebarSplitViewController, QOSplitViewController)
QO_READONLY_PROPERTY("sidebarSplitViewItem", sidebarSplitViewItem)
QO_READONLY_PROPERTY("browserViewContainerController", browserViewContainerController)
QO_READONLY_PROPERTY("isSidebarColumnCollapsed", isSidebarColumnCollapsed)
QO_DEPENDS_ON("isSidebarColumnCollapsed", "sidebarSplitViewItem.collapsed")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(splitViewDidResizeSubviews, "splitViewDidResizeSubviews:")
QO_METHOD(expandSidebarColumn, "expandSidebarColumn")
QO_METHOD(collapseSidebarColumn, "collapseSidebarColumn")
QO_METHOD(updateHoldingPriorities, "updateHoldingPriorities")
QO_END_CLASS

namespace {

// The stored sidebar width: -1 (none stored) or a width in points.
constexpr UDefaults::RegistryID kSidebarWidthRegID = UDefaults::RegistryID(201);

QOString* const kBrowserViewContainerControllerKey = QOSTR("browserViewContainerController");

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
    setSplitView(split.get());
    view()->setTranslatesAutoresizingMaskIntoConstraints(false);

    addBrowserColumnWithContainerLayoutManager(layoutManager);
    addSidebarColumn_containerLayoutManager(container, layoutManager);
    _springLoaded = _sidebarSplitViewItem && _sidebarSplitViewItem->isSpringLoaded();
    return this;
}

RV_TSplitView* RV_TSidebarSplitViewController::splitView() {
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
        StChangeValueForKeyHelper change(this, kBrowserViewContainerControllerKey);
        TAutoRef<RV_TBrowserViewContainerController*> controller(
            (new RV_TBrowserViewContainerController)
                ->initWithContentView_containerLayoutManager(column.get(), layoutManager));
        _browserViewContainerController = controller.get();
    }
    QOSplitViewItem* item =
        QOSplitViewItem::splitViewItemWithViewController(_browserViewContainerController.get());
    item->setCanCollapse(false);
    item->setCollapsed(false);
    _browserSplitViewItem = item;
    addSplitViewItem(item);
    updateHoldingPriorities();
}

void RV_TSidebarSplitViewController::addSidebarColumn_containerLayoutManager(RV_TBrowserContainerController*,
                                                                             RV_TContainerLayoutManager*) {
    // No sidebar column is made (there is no sidebar view controller).
}

void RV_TSidebarSplitViewController::removeSidebarColumn() {
    // Nothing to remove until the sidebar column is made.
}

QOView* RV_TSidebarSplitViewController::browserColumnView() const {
    return _browserViewContainerController ? _browserViewContainerController->viewIfLoaded() : nullptr;
}

QOView* RV_TSidebarSplitViewController::sidebarColumnView() const {
    return _sidebarViewController ? _sidebarViewController->viewIfLoaded() : nullptr;
}

bool RV_TSidebarSplitViewController::isSidebarColumnCollapsed() const {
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
    if (collapsed)
        if (QOView* column = sidebarColumnView())
            saveSidebarColumnWidthToDisk_didUserResizeSidebar(column->frame().size.width, false);

    QOAnimationContext* context = QOAnimationContext::currentContext();
    const bool animate = context && context->allowsImplicitAnimation();
    TQOWeakPtr<RV_TSidebarSplitViewController> weakSelf(this);
    {
        auto group = ConditionalAnimationGrouper(animate, -1, true, TString(), [weakSelf] {
            if (TQORef<RV_TSidebarSplitViewController> self = weakSelf.LockRef())
                QONotificationCenter::defaultCenter()->postNotificationName_object(
                    kSidebarDidChangeCollapsedStateNotification, self.get());
        });
        _sidebarSplitViewItem->setCollapsed(collapsed);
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
    return isSidebarColumnCollapsed() ? _sidebarColumnWidthCache : sidebarColumnWidth();
}

double RV_TSidebarSplitViewController::sidebarOptimalWidth() const {
    // No sidebar view controller measures its zones: zero.
    return 0;
}

QOSize RV_TSidebarSplitViewController::sidebarColumnOptimalSize() const {
    // Zero: no sidebar view controller gives an optimal size (and collapsed it is zero anyway).
    return QOZeroSize;
}

void RV_TSidebarSplitViewController::setSidebarColumnWidth(double width) {
    RV_TSplitView* split = splitView();
    if (!split) return;
    const bool snap = _snapToOptimalSidebarWidth;
    _snapToOptimalSidebarWidth = false;
    split->setPosition_ofDividerAtIndex(width, 0);
    _snapToOptimalSidebarWidth = snap;
}

void RV_TSidebarSplitViewController::saveSidebarColumnWidthToDisk_didUserResizeSidebar(double width, bool) {
    const double stored = std::floor(width);
    _sidebarColumnWidthCache = stored;
    RV_TUserDefaults::setDouble_forRegID(stored, kSidebarWidthRegID);
}

QORect RV_TSidebarSplitViewController::sidebarColumnFrameInWindow(bool includeDivider) const {
    if (isSidebarColumnCollapsed()) return QOZeroRect;
    QOView* column = sidebarColumnView();
    QOWindow* window = column ? column->window() : nullptr;
    if (!window) return QOZeroRect;
    QORect frame = column->convertRect_toView(column->bounds(), nullptr);
    frame = QOIntersectionRect(frame, window->contentLayoutRect());
    if (includeDivider)
        if (RV_TSplitView* split = const_cast<RV_TSidebarSplitViewController*>(this)->splitView())
            frame.size.width += split->dividerThickness();
    return frame;
}

QOImage* RV_TSidebarSplitViewController::newSidebarImageForFullScreenAnimation(QORect* selectionRect) {
    if (selectionRect) *selectionRect = QOZeroRect;
    return nullptr;
}

QOImage* RV_TSidebarSplitViewController::newSidebarImageForFullScreenAnimationInitialCoverWindow(
    QORect* selectionRect) {
    if (selectionRect) *selectionRect = QOZeroRect;
    return nullptr;
}

void RV_TSidebarSplitViewController::updateSidebarSelectionForCurrentTarget() {
    // Relayed to the sidebar while it is expanded; there is no sidebar: nothing.
}

void RV_TSidebarSplitViewController::updateSidebarSelectionForTarget(const TRENode&) {
    // Relayed to the sidebar while it is expanded; there is no sidebar: nothing.
}

TRENode RV_TSidebarSplitViewController::selectedSidebarNode() const {
    // Collapsed, or without a sidebar view controller: the nil node.
    return TRENode();
}

void RV_TSidebarSplitViewController::removeNodeFromSidebar(const TRENode&) {
    // Relayed to the sidebar; there is no sidebar: nothing.
}

void RV_TSidebarSplitViewController::setMediaBrowserShownTypes(int64_t types) {
    _mediaBrowserShownTypes = types;
}

void RV_TSidebarSplitViewController::setHidesSharedItems(bool) {
    // Relayed to the sidebar; there is no sidebar: nothing.
}

void RV_TSidebarSplitViewController::setSpringLoaded(bool springLoaded) {
    if (springLoaded == _springLoaded) return;
    _springLoaded = springLoaded;
    if (_sidebarSplitViewItem) _sidebarSplitViewItem->setSpringLoaded(springLoaded);
}

void RV_TSidebarSplitViewController::lockOverlayScrollersToHiddenState() {
    // Scroller requests go to the sidebar's scroll view; there is no sidebar: nothing.
}

void RV_TSidebarSplitViewController::unlockOverlayScrollerState() {}

void RV_TSidebarSplitViewController::hideSidebarOverlayScrollers() {}

void RV_TSidebarSplitViewController::setAnimating_expanded(bool animating, bool expanded) {
    StQOImplicitAnimationDisabler noAnimation(false);
    const bool hidden = !animating && !expanded;
    if (QOView* browser = browserColumnView()) browser->setHidden(hidden);
    if (QOView* sidebar = sidebarColumnView()) sidebar->setHidden(hidden);
}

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
    TQORef<RV_TSidebarSplitViewController> keep(this);
    QODictionary* info = notification ? notification->userInfo() : nullptr;
    const bool byUser = info && info->objectForKey(QOSplitViewDividerIndex) != nullptr;
    if (!isSidebarColumnCollapsed()) {
        const double width = sidebarColumnWidth();
        if (width != _sidebarColumnWidthCache)
            saveSidebarColumnWidthToDisk_didUserResizeSidebar(width, byUser);
    }
    if (byUser && isSidebarColumnCollapsed() != _isSidebarCollapsed) {
        _isSidebarCollapsed = isSidebarColumnCollapsed();
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            kSidebarDidChangeCollapsedStateNotification, this);
    }
    QOSplitViewController::splitViewDidResizeSubviews(notification);
}

double RV_TSidebarSplitViewController::splitView_constrainSplitPosition_ofSubviewAt(QOSplitView*,
                                                                                    double proposed, long) {
    // The position is taken as proposed: there is no optimal sidebar width to snap to.
    return proposed;
}

void RV_TSidebarSplitViewController::aboutToTearDown() {
    TQORef<RV_TSidebarSplitViewController> keep(this);
    _sidebarPreferredScrollerStyleObserver.StopObserving();
    StChangeValueForKeyHelper change(this, kBrowserViewContainerControllerKey);
    TQORef<RV_TBrowserViewContainerController> browser = _browserViewContainerController;
    AboutToTearDownViewController(browser.get());
    TQORef<RV_TSidebarViewController> sidebar = _sidebarViewController;
    AboutToTearDownViewController(sidebar.get());
    _browserViewContainerController = nullptr;
    _sidebarViewController = nullptr;
}
