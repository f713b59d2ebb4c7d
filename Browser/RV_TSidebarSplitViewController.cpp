#include "Browser/RV_TSidebarSplitViewController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TSplitView.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/StQOImplicitAnimationDisabler.h"

QO_DEFINE_CLASS(RV_TSidebarSplitViewController, QOSplitViewController)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(splitViewDidResizeSubviews, "splitViewDidResizeSubviews:")
QO_READONLY_PROPERTY("browserViewContainerController", browserViewContainerController)
QO_READONLY_PROPERTY("sidebarSplitViewItem", sidebarSplitViewItem)
QO_READONLY_PROPERTY("isSidebarColumnCollapsed", isSidebarColumnCollapsed)
QO_PROPERTY("springLoaded", isSpringLoaded, setSpringLoaded)
QO_END_CLASS

RV_TSidebarSplitViewController*
RV_TSidebarSplitViewController::initWithFrame_containerLayoutManager_browserContainerController(
    QORect frame, RV_TContainerLayoutManager* layoutManager, RV_TBrowserContainerController* container) {
    QOSplitViewController::init();
    _snapToOptimalSidebarWidth = true;
    _containerController = TQOWeakPtr<RV_TBrowserContainerController>(container);
    TAutoRef<RV_TSplitView*> split((new RV_TSplitView)->initWithFrame(frame));
    split->setVertical(true);
    split->setDividerStyle(QOSplitViewDividerStyleThin);
    split->setTranslatesAutoresizingMaskIntoConstraints(false);
    split->setWantsLayer(true);
    setSplitView(split.get());
    view()->setTranslatesAutoresizingMaskIntoConstraints(false);
    addBrowserColumnWithContainerLayoutManager(layoutManager);
    // The sidebar column comes with the sidebar view controller.
    return this;
}

void RV_TSidebarSplitViewController::addBrowserColumnWithContainerLayoutManager(RV_TContainerLayoutManager* layoutManager) {
    StQOImplicitAnimationDisabler noAnimation(false);
    RV_TSplitView* split = splitView();
    const QOSize size = split ? split->frame().size : QOZeroSize;
    TAutoRef<RV_TUpdateLayerView*> column(
        static_cast<RV_TUpdateLayerView*>((new RV_TUpdateLayerView)->initWithFrame(QORect{QOZeroPoint, size})));
    column->setIsOpaque(true);
    willChangeValueForKey(QOSTR("browserViewContainerController"));
    TAutoRef<RV_TBrowserViewContainerController*> box(
        (new RV_TBrowserViewContainerController)->initWithContentView_containerLayoutManager(column.get(), layoutManager));
    _browserViewContainerController = box.get();
    didChangeValueForKey(QOSTR("browserViewContainerController"));
    QOSplitViewItem* item = QOSplitViewItem::splitViewItemWithViewController(box.get());
    item->setCanCollapse(false);
    item->setCollapsed(false);
    _browserSplitViewItem = item;
    addSplitViewItem(item);
    updateHoldingPriorities();
}

RV_TSplitView* RV_TSidebarSplitViewController::splitView() const {
    return qo_cast<RV_TSplitView>(const_cast<RV_TSidebarSplitViewController*>(this)->QOSplitViewController::splitView());
}

QOView* RV_TSidebarSplitViewController::browserColumnView() const {
    return _browserViewContainerController ? _browserViewContainerController->viewIfLoaded() : nullptr;
}

bool RV_TSidebarSplitViewController::isSidebarColumnCollapsed() const {
    return !_sidebarSplitViewItem || _sidebarSplitViewItem->isCollapsed();
}

// Without a sidebar column there is nothing to expand or collapse, and nothing is announced.
void RV_TSidebarSplitViewController::expandSidebarColumn() {
    if (_sidebarSplitViewItem) setSidebarColumnCollapsed(false);
}

void RV_TSidebarSplitViewController::collapseSidebarColumn() {
    if (_sidebarSplitViewItem) setSidebarColumnCollapsed(true);
}

void RV_TSidebarSplitViewController::setSidebarColumnCollapsed(bool collapsed) {
    (void)collapsed;
}

double RV_TSidebarSplitViewController::sidebarColumnWidth() const {
    return 0;
}

TRENode RV_TSidebarSplitViewController::selectedSidebarNode() const {
    return TRENode();
}

void RV_TSidebarSplitViewController::setSpringLoaded(bool springLoaded) {
    if (springLoaded == _springLoaded) return;
    _springLoaded = springLoaded;
    if (_sidebarSplitViewItem) _sidebarSplitViewItem->setSpringLoaded(springLoaded);
}

void RV_TSidebarSplitViewController::updateHoldingPriorities() {
    if (_sidebarSplitViewItem) {
        _sidebarSplitViewItem->setHoldingPriority(kSidebarHoldingPriority);
        if (_browserSplitViewItem) _browserSplitViewItem->setHoldingPriority(kBrowserHoldingPriorityWithSidebar);
    } else if (_browserSplitViewItem) {
        _browserSplitViewItem->setHoldingPriority(kBrowserHoldingPriorityAlone);
    }
}

void RV_TSidebarSplitViewController::splitViewDidResizeSubviews(QONotification* note) {
    (void)note;
}

void RV_TSidebarSplitViewController::aboutToTearDown() {
    willChangeValueForKey(QOSTR("browserViewContainerController"));
    AboutToTearDownViewController(_browserViewContainerController.get());
    _browserViewContainerController = nullptr;
    didChangeValueForKey(QOSTR("browserViewContainerController"));
}
