/*
 * Runs a vertical split with a lasting browser column and a tags column that exists just while it
 * is expanded. The browser view may be set before or after the view loads; whichever step comes
 * second pins it into its column. Whether the tags column is collapsed is derived from its split
 * item, not from a flag, so adding and removing that item is announced to observers. The column's
 * width travels from a resize or a collapse into the cache and the user defaults, and is read back
 * from the defaults at the next expansion.
 */
#include "Browser/RV_TBrowserSplitViewController.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <algorithm>
#include <cmath>

// isTagsColumnCollapsed sends no change notice of its own. It depends on a key path, so observers
// hear of it when the item is replaced and when the item's collapsed state changes; the first case
// relies on the will/did calls in the add and remove methods.
QO_DEFINE_CLASS(RV_TBrowserSplitViewController, QOSplitViewController)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(splitViewDidResizeSubviews, "splitViewDidResizeSubviews:")
QO_READONLY_PROPERTY("tagsSplitViewItem", tagsSplitViewItem)
QO_READONLY_PROPERTY("isTagsColumnCollapsed", isTagsColumnCollapsed)
QO_DEPENDS_ON("isTagsColumnCollapsed", "tagsSplitViewItem.collapsed")
QO_END_CLASS

namespace {

// The stored width of the tags column.
constexpr UDefaults::RegistryID kTagsColumnWidthRegID = UDefaults::RegistryID(200);

// Must match the property name registered above, or observers of that property would miss the
// manual change notices.
QOString* const kTagsSplitViewItemKey = QOSTR("tagsSplitViewItem");

// A plain controller of a column: its view is a new layer-drawing view of the frame, without a
// background colour or autoresizing-mask translation.
TQORef<RV_TViewController> MakeColumnViewController(QORect frame) {
    TAutoRef<RV_TViewController*> controller(
        static_cast<RV_TViewController*>((new RV_TViewController)->initWithNibName(nullptr)));
    TAutoRef<RV_TUpdateLayerView*> view(
        static_cast<RV_TUpdateLayerView*>((new RV_TUpdateLayerView)->initWithFrame(frame)));
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    controller->setView(view.get());
    return TQORef<RV_TViewController>(controller.get());
}

} // namespace

RV_TBrowserSplitViewController::~RV_TBrowserSplitViewController() = default;

RV_TBrowserSplitViewController* RV_TBrowserSplitViewController::initWithFrame(QORect frame) {
    QOSplitViewController::init();
    TAutoRef<RV_TSplitView*> split((new RV_TSplitView)->initWithFrame(frame));
    split->setVertical(true);
    split->setDividerStyle(QOSplitViewDividerStyleThin);
    split->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Installed during init so that viewDidLoad can take the first column's size from it and
    // splitView() finds the expected class.
    setSplitView(split.get());
    return this;
}

// The cast gives null when the base holds another kind of split view, so callers check the result.
RV_TSplitView* RV_TBrowserSplitViewController::splitView() {
    return qo_cast<RV_TSplitView>(QOSplitViewController::splitView());
}

void RV_TBrowserSplitViewController::viewDidLoad() {
    QOSplitViewController::viewDidLoad();
    RV_TSplitView* split = splitView();
    QOSize size = split ? split->frame().size : QOZeroSize;
    TQORef<RV_TViewController> column = MakeColumnViewController(QORect{QOZeroPoint, size});
    QOSplitViewItem* item = QOSplitViewItem::splitViewItemWithViewController(column.get());
    item->setCanCollapse(false);
    item->setCollapsed(false);
    // Stored before the browser view is added, because browserColumnView() finds the column
    // through this item.
    _browserSplitViewItem = item;
    addSplitViewItem(item);
    // Picks up a browser view that was set before loading, when setBrowserView could do no more
    // than keep it.
    if (_browserView) addBrowserViewToBrowserColumnView();
}

// Asks for the view only if it is loaded, so this query never triggers loading by itself.
RV_TUpdateLayerView* RV_TBrowserSplitViewController::browserColumnView() const {
    QOViewController* column = _browserSplitViewItem ? _browserSplitViewItem->viewController() : nullptr;
    return column ? qo_cast<RV_TUpdateLayerView>(column->viewIfLoaded()) : nullptr;
}

QOView* RV_TBrowserSplitViewController::tagsColumnView() const {
    QOViewController* column = _tagsSplitViewItem ? _tagsSplitViewItem->viewController() : nullptr;
    return column ? column->viewIfLoaded() : nullptr;
}

void RV_TBrowserSplitViewController::setBrowserView(QOView* view) {
    // The same view is skipped only while it still sits in the browser column. If it has been
    // moved elsewhere, it goes through the whole path and is pinned again.
    if (view && view == _browserView.get() && view->superview() &&
        view->superview() == static_cast<QOView*>(browserColumnView()))
        return;
    // The member still holds the old view here. When old and new are the same object, that
    // reference keeps it alive between leaving its superview and being added again.
    if (QOView* old = _browserView.get()) old->removeFromSuperview();
    _browserView = view;
    if (view && isViewLoaded()) addBrowserViewToBrowserColumnView();
}

void RV_TBrowserSplitViewController::addBrowserViewToBrowserColumnView() {
    QOView* column = browserColumnView();
    QOView* view = _browserView.get();
    if (!column || !view) return;
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The view must be in the column before its edges are pinned, since the constraints tie it to
    // its superview.
    column->addSubview(view);
    view->setFrame(column->bounds());
    ResizeWithSuperview(view, TString(QOSTR("Browser View")), kViewEdgeAll);
}

bool RV_TBrowserSplitViewController::isTagsColumnCollapsed() const {
    return !_tagsSplitViewItem || _tagsSplitViewItem->isCollapsed();
}

void RV_TBrowserSplitViewController::expandTagsColumn_containerLayoutManager(
    TTagColumnTableViewControllerDelegate* delegate, RV_TContainerLayoutManager* layoutManager) {
    setTagsColumnCollapsed_delegate_containerLayoutManager(false, delegate, layoutManager);
}

void RV_TBrowserSplitViewController::collapseTagsColumn() {
    setTagsColumnCollapsed_delegate_containerLayoutManager(true, nullptr, nullptr);
}

void RV_TBrowserSplitViewController::setTagsColumnCollapsed_delegate_containerLayoutManager(
    bool collapse, TTagColumnTableViewControllerDelegate* delegate,
    RV_TContainerLayoutManager* layoutManager) {
    // Also keeps an expanded column from being rebuilt: a second expand call returns here, and its
    // delegate and layout manager are ignored.
    if (collapse == isTagsColumnCollapsed()) return;
    // Observers run during the changes below and may drop the last outside reference, so the
    // controller holds itself until the method ends.
    TQORef<RV_TBrowserSplitViewController> keep(this);
    if (collapse) {
        // The width has to be read before the item collapses and the column goes away.
        if (QOView* column = tagsColumnView()) saveTagsColumnWidthToDisk(column->frame().size.width);
        if (_tagsSplitViewItem) _tagsSplitViewItem->setCollapsed(true);
        removeTagsColumn();
    } else {
        addTagsColumn_containerLayoutManager(delegate, layoutManager);
        // The item is inserted collapsed, so this is the step that turns isTagsColumnCollapsed
        // false. If no item could be added, the state stays collapsed.
        if (_tagsSplitViewItem) _tagsSplitViewItem->setCollapsed(false);
    }
}

void RV_TBrowserSplitViewController::addTagsColumn_containerLayoutManager(
    TTagColumnTableViewControllerDelegate* delegate, RV_TContainerLayoutManager* layoutManager) {
    if (_tagsSplitViewItem) return;
    RV_TSplitView* split = splitView();
    // Both early returns come before willChangeValueForKey, so the will and did notices stay
    // paired.
    if (!split) return;
    willChangeValueForKey(kTagsSplitViewItemKey);
    // The stored width is floored but not raised to the minimum here. A stored 180.7 gives 180; a
    // stored 90 gives a frame 90 wide, which the constraint at the end widens to 150.
    const double width = std::floor(RV_TUserDefaults::doubleForRegID(kTagsColumnWidthRegID));
    const QORect frame{QOZeroPoint, {width, split->frame().size.height}};

    TAutoRef<RV_TTagColumnTableViewController*> tags(
        (new RV_TTagColumnTableViewController)
            ->initWithDelegate_containerLayoutManager(delegate, layoutManager));
    // Kept apart from the split item, whose controller is the plain column wrapped around the
    // table. Removing the item therefore does not tear this controller down; removeTagsColumn does
    // that itself.
    _tagColumnTableViewController = tags.get();

    QOScrollView* scroll = tags->enclosingScrollView();
    scroll->setFrame(frame);
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);

    TQORef<RV_TViewController> column = MakeColumnViewController(frame);
    QOView* columnView = column->view();
    columnView->addSubview(scroll);
    scroll->setFrame(columnView->bounds());
    ResizeWithSuperview(scroll, TString(QOSTR("tags column scroll view constraints")), kViewEdgeAll);

    QOSplitViewItem* item = QOSplitViewItem::splitViewItemWithViewController(column.get());
    item->setCanCollapse(false);
    // While the item is collapsed, splitViewDidResizeSubviews stores nothing, so a resize caused
    // by the insertion cannot overwrite the remembered width.
    item->setCollapsed(true);
    // The split view resizes the column with the lower holding priority first. One step above the
    // browser column, for example 251 against 250, lets the tags column keep its width while the
    // browser column absorbs a window resize.
    item->setHoldingPriority(_browserSplitViewItem ? _browserSplitViewItem->holdingPriority() + 1
                                                   : QOLayoutPriorityDefaultLow + 1);
    _tagsSplitViewItem = item;
    insertSplitViewItem_atIndex(item, 0);

    QOLayoutConstraint* minimum =
        columnView->widthAnchor()->constraintGreaterThanOrEqualToConstant(kTagsColumnMinimumWidth);
    minimum->setIdentifier(QOSTR("tagsColumnView minWidth"));
    minimum->setActive(true);
    didChangeValueForKey(kTagsSplitViewItemKey);
}

void RV_TBrowserSplitViewController::removeTagsColumn() {
    if (!_tagsSplitViewItem) return;
    TQORef<RV_TBrowserSplitViewController> keep(this);
    willChangeValueForKey(kTagsSplitViewItemKey);
    // The local reference keeps the item alive after the member is cleared, until the observers
    // have been told.
    TQORef<QOSplitViewItem> item = _tagsSplitViewItem;
    removeSplitViewItem(item.get());
    // Cleared before the table controller is torn down, so tagsColumnView() already gives null if
    // it is asked during the tear-down.
    _tagsSplitViewItem = nullptr;
    TQORef<RV_TTagColumnTableViewController> tags = _tagColumnTableViewController;
    TearDownViewController(tags.get());
    _tagColumnTableViewController = nullptr;
    didChangeValueForKey(kTagsSplitViewItemKey);
}

// Without a tags table the node is dropped, not remembered for the next expansion.
void RV_TBrowserSplitViewController::setTagsColumnSelection(const TRENode& node) {
    if (RV_TTagColumnTableViewController* tags = _tagColumnTableViewController.get()) tags->selectTag(node);
}

void RV_TBrowserSplitViewController::saveTagsColumnWidthToDisk(double width) {
    // A width of 212.8 is stored as 212 and one of 149.6 as 150. The result is already whole, so
    // the cast to an integer below loses nothing.
    const double stored = std::max(kTagsColumnMinimumWidth, std::floor(width));
    _tagsColumnWidthCache = stored;
    RV_TUserDefaults::setInteger_forRegID(static_cast<int64_t>(stored), kTagsColumnWidthRegID);
}

bool RV_TBrowserSplitViewController::tagsColumnHasFocus() const {
    QOView* column = tagsColumnView();
    if (!column || isTagsColumnCollapsed()) return false;
    QOWindow* window = column->window();
    // The first responder need not be a view; the cast then gives null and the answer is false.
    QOView* responder = window ? qo_cast<QOView>(window->firstResponder()) : nullptr;
    return responder && responder->isDescendantOf(column);
}

void RV_TBrowserSplitViewController::splitViewDidResizeSubviews(QONotification* notification) {
    // The cache starts at 0, so the first resize of an expanded column is stored. After that, a
    // pass that leaves the width equal to the cache, such as 212 and 212, writes nothing to the
    // defaults.
    if (!isTagsColumnCollapsed())
        if (QOView* column = tagsColumnView())
            if (column->frame().size.width != _tagsColumnWidthCache)
                saveTagsColumnWidthToDisk(column->frame().size.width);
    QOSplitViewController::splitViewDidResizeSubviews(notification);
}

void RV_TBrowserSplitViewController::aboutToTearDown() {
    // Holds the table controller until the method ends, past the clearing of the member. Unlike
    // removeTagsColumn, this leaves the split item in place and sends no change notice.
    TQORef<RV_TTagColumnTableViewController> tags = _tagColumnTableViewController;
    AboutToTearDownViewController(tags.get());
    _tagColumnTableViewController = nullptr;
}
