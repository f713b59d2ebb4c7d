// Split view controllers and their items. A controller's view is its split view (made on demand,
// or installed with setSplitView before the view loads); each item holds a child view controller
// whose view is one arranged subview, and gives the split view that subview's holding priority,
// minimum thickness and collapsed state. The controller is its split view's delegate.
//
// The sidebar item (sidebarWithViewController) keeps the sidebar's looks as plain values: its
// behaviour, collapse behaviour, whether a window resize may collapse it, and the base vibrancy
// flag. Nothing else follows from them.
//
// Main thread only.
#pragma once

#include "Platform/Toolkit/QOLayoutTypes.h"
#include "Platform/Toolkit/QOSplitView.h"
#include "Platform/Toolkit/QOViewController.h"

#include <vector>

class QOSplitViewController;

enum QOSplitViewItemBehavior : long {
    QOSplitViewItemBehaviorDefault = 0,
    QOSplitViewItemBehaviorSidebar = 1,
    QOSplitViewItemBehaviorContentList = 2,
};

enum QOSplitViewItemCollapseBehavior : long {
    QOSplitViewItemCollapseBehaviorDefault = 0,
    QOSplitViewItemCollapseBehaviorPreferResizingSplitViewWithFixedSiblings = 1,
    QOSplitViewItemCollapseBehaviorPreferResizingSiblingsWithFixedSplitView = 2,
    QOSplitViewItemCollapseBehaviorUseConstraints = 3,
};

// The minimum thickness of an item that sets none.
inline constexpr double QOSplitViewItemUnspecifiedDimension = -1;

class QOSplitViewItem : public QOObject {
    QO_CLASS(QOSplitViewItem, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOSplitViewItem();
    QOSplitViewItem* init();
    // A new item for the controller (autoreleased).
    static QOSplitViewItem* splitViewItemWithViewController(QOViewController* viewController);
    // A new sidebar item (autoreleased): sidebar behaviour, collapsible, collapsing from a window
    // resize allowed, holding priority 260.
    static QOSplitViewItem* sidebarWithViewController(QOViewController* viewController);

    QOViewController* viewController() const { return fViewController.get(); }
    void setViewController(QOViewController* viewController);
    QOSplitViewItemBehavior behavior() const { return fBehavior; }

    // Whether the user or the program may collapse the item (false by default). Setting the
    // collapsed state works either way: the program decides.
    bool canCollapse() const { return fCanCollapse; }
    void setCanCollapse(bool canCollapse) { fCanCollapse = canCollapse; }
    // Observable as "collapsed". Set on an item whose view sits in a split view, it collapses or
    // expands the view there at once.
    bool isCollapsed() const { return fCollapsed; }
    void setCollapsed(bool collapsed);
    // The stored state alone, for the controller that follows its split view.
    void _setCollapsedValue(bool collapsed) { fCollapsed = collapsed; }
    QOLayoutPriority holdingPriority() const { return fHoldingPriority; }
    void setHoldingPriority(QOLayoutPriority priority);
    // QOSplitViewItemUnspecifiedDimension (the default) for none.
    double minimumThickness() const { return fMinimumThickness; }
    void setMinimumThickness(double thickness);
    bool isSpringLoaded() const { return fSpringLoaded; }
    void setSpringLoaded(bool springLoaded) { fSpringLoaded = springLoaded; }

    // -- Plain values.
    QOSplitViewItemCollapseBehavior collapseBehavior() const { return fCollapseBehavior; }
    void setCollapseBehavior(QOSplitViewItemCollapseBehavior behavior) { fCollapseBehavior = behavior; }
    bool canCollapseFromWindowResize() const { return fCanCollapseFromWindowResize; }
    void setCanCollapseFromWindowResize(bool flag) { fCanCollapseFromWindowResize = flag; }
    bool _hasBaseVibrancyEffect() const { return fHasBaseVibrancyEffect; }
    void _setHasBaseVibrancyEffect(bool flag) { fHasBaseVibrancyEffect = flag; }

    // The controller the item was added to (a back-pointer), or null.
    QOSplitViewController* _splitViewController() const { return fController; }
    void _setSplitViewController(QOSplitViewController* controller) { fController = controller; }

protected:
    ~QOSplitViewItem() override;

private:
    // Gives the item's values to the split view the item sits in.
    void pushToSplitView();

    QOStrong<QOViewController> fViewController;
    QOSplitViewController* fController = nullptr; // back-pointer: the controller holds its items
    QOLayoutPriority fHoldingPriority = QOLayoutPriorityDefaultLow;
    double fMinimumThickness = QOSplitViewItemUnspecifiedDimension;
    QOSplitViewItemBehavior fBehavior = QOSplitViewItemBehaviorDefault;
    QOSplitViewItemCollapseBehavior fCollapseBehavior = QOSplitViewItemCollapseBehaviorDefault;
    bool fCanCollapse = false;
    bool fCollapsed = false;
    bool fSpringLoaded = false;
    bool fCanCollapseFromWindowResize = false;
    bool fHasBaseVibrancyEffect = false;
};

class QOSplitViewController : public QOViewController, public QOSplitViewDelegate {
    QO_CLASS(QOSplitViewController, QOViewController)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOSplitViewController();
    QOSplitViewController* init();
    QOSplitViewController* initWithNibName_bundle(const QOString* nibName, QOBundle* bundle) override;

    // The split view (loading the view).
    QOSplitView* splitView();
    // Installs a split view before the view loads; it becomes the view when the view is loaded.
    // Null, or a call once the view is loaded, is ignored.
    void setSplitView(QOSplitView* splitView);
    // A horizontal split view of zero size, unless one was installed; the controller becomes its
    // delegate and the items' views its arranged subviews.
    void loadView() override;
    void viewDidLoad() override;

    // -- Items. Each item's view controller becomes a child; its view (once the controller's view
    // is loaded) an arranged subview at the item's index.
    QOArray* splitViewItems() const;
    void addSplitViewItem(QOSplitViewItem* item);
    void insertSplitViewItem_atIndex(QOSplitViewItem* item, long index);
    // Takes the item's view out of the split view and its controller out of the children.
    void removeSplitViewItem(QOSplitViewItem* item);
    // The item of a child view controller, or null.
    QOSplitViewItem* splitViewItemForViewController(QOViewController* viewController) const;
    // The item whose view is the subview, or null.
    QOSplitViewItem* _splitViewItemForSubview(QOView* subview) const;

    // -- Its split view's delegate. splitViewDidResizeSubviews brings the items' collapsed state
    // in line with the split view (a subclass calls the base when it overrides it).
    void splitViewDidResizeSubviews(QONotification* notification) override;

    // The index of an item, or -1.
    long _indexOfItem(const QOSplitViewItem* item) const;

protected:
    ~QOSplitViewController() override;

private:
    // Puts each item's view into the split view in item order, with the item's values.
    void installItemView(QOSplitViewItem* item, long index);

    std::vector<QOStrong<QOSplitViewItem>> fItems;
    QOStrong<QOSplitView> fPendingSplitView;
};
