// RV_TSidebarSplitViewController: the vertical split of a pane into the sidebar column and the
// browser column. The browser column holds the pane's browser view container controller; the
// sidebar column needs the sidebar view controller and is not made yet, so the sidebar counts as
// collapsed, collapsing and expanding do nothing and post nothing, and no sidebar node is selected.
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOSplitViewController.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

class QOSplitViewItem;
class RV_TBrowserContainerController;
class RV_TBrowserViewContainerController;
class RV_TContainerLayoutManager;
class RV_TSplitView;

// Posted (object: the split view controller) when its sidebar collapses or expands.
inline constexpr const char* kSidebarDidChangeCollapsedStateNotification =
    "SidebarDidChangeCollapsedStateNotification";

class RV_TSidebarSplitViewController : public QOSplitViewController {
    QO_CLASS(RV_TSidebarSplitViewController, QOSplitViewController)
public:
    // Holding priorities of the columns.
    static constexpr float kSidebarHoldingPriority = 260;
    static constexpr float kBrowserHoldingPriorityWithSidebar = 240;
    static constexpr float kBrowserHoldingPriorityAlone = 250;

    RV_TSidebarSplitViewController*
    initWithFrame_containerLayoutManager_browserContainerController(QORect frame,
                                                                    RV_TContainerLayoutManager* layoutManager,
                                                                    RV_TBrowserContainerController* container);
    void addBrowserColumnWithContainerLayoutManager(RV_TContainerLayoutManager* layoutManager);

    RV_TSplitView* splitView() const;
    RV_TBrowserViewContainerController* browserViewContainerController() const {
        return _browserViewContainerController.get();
    }
    QOSplitViewItem* browserSplitViewItem() const { return _browserSplitViewItem.get(); }
    QOSplitViewItem* sidebarSplitViewItem() const { return _sidebarSplitViewItem.get(); }
    QOView* browserColumnView() const;

    // True while there is no sidebar item or it is collapsed.
    bool isSidebarColumnCollapsed() const;
    void expandSidebarColumn();
    void collapseSidebarColumn();
    void setSidebarColumnCollapsed(bool collapsed);
    double sidebarColumnWidth() const;
    TRENode selectedSidebarNode() const;
    bool isSpringLoaded() const { return _springLoaded; }
    void setSpringLoaded(bool springLoaded);

    void updateHoldingPriorities();
    // Tells the sidebar the divider moved (nothing without a sidebar).
    void splitViewDidResizeSubviews(QONotification* note);

    void aboutToTearDown();

private:
    TQORef<QOSplitViewItem> _browserSplitViewItem;
    TQORef<QOSplitViewItem> _sidebarSplitViewItem;
    double _sidebarColumnWidthCache = 0;
    bool _snapToOptimalSidebarWidth = true;
    bool _isSidebarCollapsed = true;
    bool _springLoaded = false;
    TQORef<RV_TBrowserViewContainerController> _browserViewContainerController;
    TQOWeakPtr<RV_TBrowserContainerController> _containerController;
};
