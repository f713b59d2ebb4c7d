// The split view controller of the browser column: it always holds the browser column (the
// browser view, pinned inside a column view), and on request the tags column to its left, a table
// of all tags. The tags column is built afresh at the stored width each time it is expanded and
// removed entirely, with its table controller, when it collapses; it is kept at least 150 points
// wide and its width is remembered in "TagsColumnWidth".
//
// The browser view controller is kept for the container and not used here. Its type is the
// toolkit's view controller until the browser view controller classes are in place.
//
// Main thread only.
#pragma once

#include "Browser/RV_TSplitView.h"
#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOSplitViewController.h"
#include "Shared/TRef.h"
#include "Tags/RV_TTagColumnTableViewController.h"

class RV_TContainerLayoutManager;
class RV_TUpdateLayerView;

// The narrowest the tags column may be, as a constraint and for every stored width.
inline constexpr double kTagsColumnMinimumWidth = 150;

class RV_TBrowserSplitViewController : public QOSplitViewController {
    QO_CLASS(RV_TBrowserSplitViewController, QOSplitViewController)
public:
    // The base initialiser, then a vertical RV_TSplitView with the frame and the thin divider,
    // without autoresizing-mask translation, as the split view.
    RV_TBrowserSplitViewController* initWithFrame(QORect frame);
    bool _viewControllerSupports10_10Features() const { return true; }

    // The base, then the browser column, holding the browser view when there is one.
    void viewDidLoad() override;

    RV_TSplitView* splitView();
    // The column view that holds the browser view (null before the view loads).
    RV_TUpdateLayerView* browserColumnView() const;
    // The view of the tags item's controller, or null.
    QOView* tagsColumnView() const;

    QOView* browserView() const { return _browserView.get(); }
    // The same view again while it sits in the browser column does nothing. Otherwise the old
    // view leaves its superview, the new one is kept and, once the view is loaded, pinned into the
    // browser column.
    void setBrowserView(QOView* view);
    QOViewController* browserViewController() const { return _browserViewController.get(); }
    void setBrowserViewController(QOViewController* controller) { _browserViewController = controller; }
    RV_TTagColumnTableViewController* tagColumnTableViewController() const {
        return _tagColumnTableViewController.get();
    }
    // Observable ("tagsSplitViewItem").
    QOSplitViewItem* tagsSplitViewItem() const { return _tagsSplitViewItem.get(); }
    QOSplitViewItem* browserSplitViewItem() const { return _browserSplitViewItem.get(); }
    // True without a tags item or while it is collapsed; observable, through
    // "tagsSplitViewItem.collapsed".
    bool isTagsColumnCollapsed() const;

    void expandTagsColumn_containerLayoutManager(TTagColumnTableViewControllerDelegate* delegate,
                                                 RV_TContainerLayoutManager* layoutManager);
    void collapseTagsColumn();
    // Nothing when the column is already in that state. Collapsing stores the column's width,
    // collapses the item and removes the column; expanding adds the column and expands its item.
    void
    setTagsColumnCollapsed_delegate_containerLayoutManager(bool collapse,
                                                           TTagColumnTableViewControllerDelegate* delegate,
                                                           RV_TContainerLayoutManager* layoutManager);
    // Passed to the tag column's selectTag.
    void setTagsColumnSelection(const TRENode& node);
    // The larger of 150 and the floor of the width goes into the cache and "TagsColumnWidth".
    void saveTagsColumnWidthToDisk(double width);
    double tagsColumnWidthCache() const { return _tagsColumnWidthCache; }
    // Whether the first responder of the window is a view inside the expanded tags column.
    bool tagsColumnHasFocus() const;

    // A changed width of the expanded tags column is stored; then the base's handling.
    void splitViewDidResizeSubviews(QONotification* notification) override;
    // Tells the tag column it is about to be torn down and drops it.
    void aboutToTearDown();

protected:
    ~RV_TBrowserSplitViewController() override;

private:
    void addBrowserViewToBrowserColumnView();
    void addTagsColumn_containerLayoutManager(TTagColumnTableViewControllerDelegate* delegate,
                                              RV_TContainerLayoutManager* layoutManager);
    void removeTagsColumn();

    TQORef<QOSplitViewItem> _browserSplitViewItem;
    double _tagsColumnWidthCache = 0;
    TQORef<QOView> _browserView;
    TQORef<QOViewController> _browserViewController;
    TQORef<RV_TTagColumnTableViewController> _tagColumnTableViewController;
    TQORef<QOSplitViewItem> _tagsSplitViewItem;
};
