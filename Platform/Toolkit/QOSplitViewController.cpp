/*
 * Keeps an ordered list of items, each pairing a view controller with its split settings, and
 * mirrors that list into the subviews of one split view. Settings travel from item to split view
 * when an item is installed and again when one of its setters runs. The other direction is used
 * only for a user's divider drag, which arrives through the split view's delegate notification and
 * updates the items' collapsed state. Settings are addressed by index, so an item's position in
 * the list has to match its view's position in the split view. Items may be added before the view
 * is loaded; their views are installed once it is.
 */
#include "Platform/Toolkit/QOSplitViewController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Object/QONotificationCenter.h"

#include <algorithm>

// The key here has to stay the same string that the QOChangeValueForKey calls below announce.
QO_DEFINE_CLASS(QOSplitViewItem, QOObject)
QO_PROPERTY("collapsed", isCollapsed, setCollapsed)
QO_END_CLASS

QO_DEFINE_CLASS(QOSplitViewController, QOViewController)
QO_ADOPTS(QOSplitViewDelegate)
QO_METHOD(splitViewDidResizeSubviews, "splitViewDidResizeSubviews:")
QO_END_CLASS

// -- Items

QOSplitViewItem::QOSplitViewItem() = default;
QOSplitViewItem::~QOSplitViewItem() = default;

QOSplitViewItem* QOSplitViewItem::init() {
    return this;
}

// The result is autoreleased, so a caller that wants to keep it must retain it, as inserting it
// into a controller does.
QOSplitViewItem* QOSplitViewItem::splitViewItemWithViewController(QOViewController* viewController) {
    QOSplitViewItem* item = (new QOSplitViewItem)->init();
    item->setViewController(viewController);
    item->autorelease();
    return item;
}

QOSplitViewItem* QOSplitViewItem::sidebarWithViewController(QOViewController* viewController) {
    QOSplitViewItem* item = splitViewItemWithViewController(viewController);
    item->fBehavior = QOSplitViewItemBehaviorSidebar;
    item->fCanCollapse = true;
    item->fCanCollapseFromWindowResize = true;
    // Lower priorities absorb a size change first: beside an item held at 250, the sidebar at 260
    // keeps its length until that item has reached its minimum.
    item->fHoldingPriority = 260;
    return item;
}

void QOSplitViewItem::setViewController(QOViewController* viewController) {
    fViewController = viewController;
}

void QOSplitViewItem::setCollapsed(bool collapsed) {
    // Setting the same value again neither announces a change nor lays out the split view.
    if (fCollapsed == collapsed) return;
    QOChangeValueForKey(this, QOSTR("collapsed"), [&] { fCollapsed = collapsed; });
    pushToSplitView();
}

void QOSplitViewItem::setHoldingPriority(QOLayoutPriority priority) {
    fHoldingPriority = priority;
    pushToSplitView();
}

void QOSplitViewItem::setMinimumThickness(double thickness) {
    fMinimumThickness = thickness;
    pushToSplitView();
}

// Does nothing until the item has a controller and its view sits in the loaded split view. Until
// then the values simply stay in the item, and installItemView reads them later.
void QOSplitViewItem::pushToSplitView() {
    if (!fController || !fViewController || !fController->isViewLoaded()) return;
    QOSplitView* split = fController->splitView();
    QOView* view = fViewController->viewIfLoaded();
    if (!view || view->superview() != split) return;
    const long index = fController->_indexOfItem(this);
    split->setHoldingPriority_forSubviewAtIndex(fHoldingPriority, index);
    split->_setMinimumThickness_forSubviewAtIndex(fMinimumThickness < 0 ? 0 : fMinimumThickness, index);
    // Comes last because collapsing or expanding hands out room by holding priority, which must
    // already be up to date.
    split->_setSubview_collapsed(view, fCollapsed);
}

// -- The controller

QOSplitViewController::QOSplitViewController() = default;

QOSplitViewController::~QOSplitViewController() {
    // The weak reference to this controller answers null by now; the split view still drops it
    // and the registrations it made for it.
    if (QOSplitView* split = QOAsKind<QOSplitView>(viewIfLoaded()))
        if (!split->delegate()) split->setDelegate(nullptr);
    // Others may still hold an item after the controller is gone; without its back reference, its
    // setters stop at the first test in pushToSplitView.
    for (auto& item : fItems)
        item->_setSplitViewController(nullptr);
}

QOSplitViewController* QOSplitViewController::init() {
    QOViewController::init();
    return this;
}

QOSplitViewController* QOSplitViewController::initWithNibName_bundle(const QOString* nibName,
                                                                     QOBundle* bundle) {
    QOViewController::initWithNibName_bundle(nibName, bundle);
    return this;
}

// Before loading, a split view given by setSplitView is returned without triggering the load. With
// none pending, asking for it goes through view() and so loads it.
QOSplitView* QOSplitViewController::splitView() {
    if (!isViewLoaded() && fPendingSplitView) return fPendingSplitView.get();
    return QOAsKind<QOSplitView>(view());
}

void QOSplitViewController::setSplitView(QOSplitView* splitView) {
    // Only effective before loading, since loadView is what takes up the pending split view.
    if (!splitView || isViewLoaded()) return;
    fPendingSplitView = splitView;
}

void QOSplitViewController::loadView() {
    // The local strong reference keeps the split view alive between clearing the pending field and
    // setView. Adopt takes over the reference that new created, so it isn't retained twice.
    QOStrong<QOSplitView> split = fPendingSplitView;
    if (!split) split = QOStrong<QOSplitView>::Adopt((new QOSplitView)->initWithFrame(QOZeroRect));
    fPendingSplitView = nullptr;
    setView(split.get());
}

void QOSplitViewController::viewDidLoad() {
    QOViewController::viewDidLoad();
    QOSplitView* split = QOAsKind<QOSplitView>(viewIfLoaded());
    if (!split) return;
    split->setDelegate(this);
    // Ascending order makes each index a valid insertion point: item 0 goes in at 0, then item 1
    // at 1.
    for (size_t i = 0; i < fItems.size(); ++i)
        installItemView(fItems[i].get(), static_cast<long>(i));
}

QOArray* QOSplitViewController::splitViewItems() const {
    // Builds a new array on each call, so changing the result doesn't change the controller's
    // items.
    QOMutableArray* array = QOMutableArray::arrayWithCapacity(fItems.size());
    for (const auto& item : fItems)
        array->addObject(item.get());
    return array;
}

long QOSplitViewController::_indexOfItem(const QOSplitViewItem* item) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].get() == item) return static_cast<long>(i);
    return -1;
}

void QOSplitViewController::addSplitViewItem(QOSplitViewItem* item) {
    insertSplitViewItem_atIndex(item, static_cast<long>(fItems.size()));
}

void QOSplitViewController::insertSplitViewItem_atIndex(QOSplitViewItem* item, long index) {
    if (!item || _indexOfItem(item) >= 0) return;
    // Out-of-range indexes go to the nearest end: with two items, 5 becomes 2 and -1 becomes 0.
    index = std::clamp(index, 0L, static_cast<long>(fItems.size()));
    fItems.insert(fItems.begin() + index, QOStrong<QOSplitViewItem>(item));
    item->_setSplitViewController(this);
    if (QOViewController* child = item->viewController()) insertChildViewController_atIndex(child, index);
    if (isViewLoaded()) installItemView(item, index);
}

void QOSplitViewController::installItemView(QOSplitViewItem* item, long index) {
    QOSplitView* split = QOAsKind<QOSplitView>(viewIfLoaded());
    QOViewController* child = item->viewController();
    if (!split || !child) return;
    // May load the child's view. The item's settings are read only afterwards, so changes made to
    // them during that load are still picked up.
    QOView* view = child->view();
    if (!view) return;
    // A view already in the split view isn't inserted again; only its settings are refreshed.
    if (view->superview() != split) split->insertArrangedSubview_atIndex(view, index);
    split->setHoldingPriority_forSubviewAtIndex(item->holdingPriority(), index);
    split->_setMinimumThickness_forSubviewAtIndex(item->minimumThickness() < 0 ? 0 : item->minimumThickness(),
                                                  index);
    split->_setSubview_collapsed(view, item->isCollapsed());
}

void QOSplitViewController::removeSplitViewItem(QOSplitViewItem* item) {
    const long index = _indexOfItem(item);
    if (index < 0) return;
    // The list may hold the last reference, and the item is still used until the erase below.
    QOStrong<QOSplitViewItem> keep(item);
    if (QOViewController* child = item->viewController()) {
        // Asks for the view only if loaded, so removing an item never loads one just to discard
        // it.
        if (QOView* view = child->viewIfLoaded())
            if (view->superview() == viewIfLoaded()) view->removeFromSuperview();
        // A child that has meanwhile moved to another parent is left there.
        if (child->parentViewController() == this) child->removeFromParentViewController();
    }
    item->_setSplitViewController(nullptr);
    fItems.erase(fItems.begin() + index);
}

QOSplitViewItem*
QOSplitViewController::splitViewItemForViewController(QOViewController* viewController) const {
    for (const auto& item : fItems)
        if (item->viewController() == viewController) return item.get();
    return nullptr;
}

QOSplitViewItem* QOSplitViewController::_splitViewItemForSubview(QOView* subview) const {
    for (const auto& item : fItems)
        if (QOViewController* c = item->viewController())
            if (c->viewIfLoaded() == subview) return item.get();
    return nullptr;
}

void QOSplitViewController::splitViewDidResizeSubviews(QONotification* notification) {
    // A user drag that gives a collapsed item room expands it: the items follow. Changes the
    // program makes go through the items already.
    QODictionary* info = notification ? notification->userInfo() : nullptr;
    // Tests for the presence of the key, not its number, so divider 0 counts as a drag too.
    // Layouts caused by pushToSplitView carry no index and end here, which prevents a loop.
    if (!info || !info->objectForKey(QOSplitViewDividerIndex)) return;
    QOSplitView* split = QOAsKind<QOSplitView>(viewIfLoaded());
    if (!split) return;
    for (const auto& item : fItems) {
        QOViewController* c = item->viewController();
        QOView* view = c ? c->viewIfLoaded() : nullptr;
        if (!view || view->superview() != split) continue;
        const bool collapsed = split->isSubviewCollapsed(view);
        // Bypasses setCollapsed, whose push would call back into the split view while it is still
        // announcing this resize. Observers of the item are told all the same.
        if (collapsed != item->isCollapsed())
            QOChangeValueForKey(item.get(), QOSTR("collapsed"), [&] { item->_setCollapsedValue(collapsed); });
    }
}
