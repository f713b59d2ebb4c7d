// RV_TSidebarSplitViewController: the vertical split of a browser window or pane into the sidebar
// column on the left and the browser column on the right. It owns the browser view container
// controller of the browser column and the sidebar view controller, keeps the holding priorities
// of the two columns, remembers the sidebar's width in "RK_SidebarWidth" and announces each change
// of the sidebar's collapsed state with "SidebarDidChangeCollapsedStateNotification" (object: this
// controller).
//
// No sidebar column is made: there is no sidebar item, so the sidebar counts as collapsed,
// collapsing and expanding do nothing and post nothing, no sidebar node is selected, and the
// members that only talk to the sidebar (adding and removing its column, snapping, the pictures
// for the full-screen animation, the relayed requests) do nothing.
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserViewContainerController.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOSplitViewController.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Sidebar/RV_TSidebarViewController.h"

#include <cstdint>

class QOImage;
class QONotification;
class QOView;
class RV_TBrowserContainerController;
class RV_TContainerLayoutManager;
class RV_TSplitView;

// "SidebarDidChangeCollapsedStateNotification", object: the sidebar split view controller.
extern QOString* const kSidebarDidChangeCollapsedStateNotification;

class RV_TSidebarSplitViewController : public QOSplitViewController {
    QO_CLASS(RV_TSidebarSplitViewController, QOSplitViewController)
public:
    // Holding priorities of the two columns.
    static constexpr QOLayoutPriority kSidebarHoldingPriority = 260;
    static constexpr QOLayoutPriority kBrowserHoldingPriorityWithSidebar = 240;
    static constexpr QOLayoutPriority kBrowserHoldingPriorityAlone = 250;
    // A stored sidebar width is never below this.
    static constexpr double kMinimumStoredSidebarWidth = 128;

    // Builds the whole split: a vertical RV_TSplitView of the frame with the thin divider, then the
    // browser column, then the sidebar column.
    RV_TSidebarSplitViewController* initWithFrame_containerLayoutManager_browserContainerController(
        QORect frame, RV_TContainerLayoutManager* layoutManager, RV_TBrowserContainerController* container);
    // An opaque column view of the split view's size, holding a new browser view container
    // controller, in an item that cannot collapse.
    void addBrowserColumnWithContainerLayoutManager(RV_TContainerLayoutManager* layoutManager);
    // No sidebar column is made.
    void addSidebarColumn_containerLayoutManager(RV_TBrowserContainerController* container,
                                                 RV_TContainerLayoutManager* layoutManager);
    // Nothing: there is never a sidebar item to remove.
    void removeSidebarColumn();

    RV_TSplitView* splitView();
    // Observable ("browserViewContainerController").
    RV_TBrowserViewContainerController* browserViewContainerController() const {
        return _browserViewContainerController.get();
    }
    QOSplitViewItem* browserSplitViewItem() const { return _browserSplitViewItem.get(); }
    // Observable ("sidebarSplitViewItem").
    QOSplitViewItem* sidebarSplitViewItem() const { return _sidebarSplitViewItem.get(); }
    RV_TSidebarViewController* sidebarViewController() const { return _sidebarViewController.get(); }
    // The browser view container controller's view, or null.
    QOView* browserColumnView() const;
    // The sidebar view controller's view, or null.
    QOView* sidebarColumnView() const;

    // True without a sidebar item or while it is collapsed; observable, through
    // "sidebarSplitViewItem.collapsed".
    bool isSidebarColumnCollapsed() const;
    void expandSidebarColumn();
    void collapseSidebarColumn();
    // Nothing without a sidebar item or when it is in that state already. Otherwise collapsing
    // stores the width, and the new state is set and announced (at the end of the animation when
    // the current animation context allows implicit animation, else at once).
    void setSidebarColumnCollapsed(bool collapsed);

    // 0 when collapsed, else the sidebar column's width.
    double sidebarColumnWidth() const;
    // The width cache when collapsed, else sidebarColumnWidth.
    double sidebarColumnExpandedWidth() const;
    // The widest of the sidebar's zones (0 without a sidebar).
    double sidebarOptimalWidth() const;
    // Zero when collapsed, else the sidebar's optimal size.
    QOSize sidebarColumnOptimalSize() const;
    // Moves divider 0 to the width, with snapping off meanwhile.
    void setSidebarColumnWidth(double width);
    // The floor of the width goes into the width cache and "RK_SidebarWidth".
    void saveSidebarColumnWidthToDisk_didUserResizeSidebar(double width, bool didUserResize);
    double sidebarColumnWidthCache() const { return _sidebarColumnWidthCache; }
    // Zero when collapsed; else the sidebar column in window coordinates within the content
    // layout rectangle, widened by the divider when asked.
    QORect sidebarColumnFrameInWindow(bool includeDivider) const;

    // No picture (null) and the zero selection rectangle. The caller owns the image.
    QOImage* newSidebarImageForFullScreenAnimation(QORect* selectionRect);
    QOImage* newSidebarImageForFullScreenAnimationInitialCoverWindow(QORect* selectionRect);

    // Relayed to the sidebar while it is expanded (it never is: nothing is relayed).
    void updateSidebarSelectionForCurrentTarget();
    void updateSidebarSelectionForTarget(const TRENode& node);
    // The nil node when collapsed, else the sidebar's selected node.
    TRENode selectedSidebarNode() const;
    // Nothing: there is no sidebar to relay to.
    void removeNodeFromSidebar(const TRENode& node);
    int64_t mediaBrowserShownTypes() const { return _mediaBrowserShownTypes; }
    // Stored, and relayed to the sidebar.
    void setMediaBrowserShownTypes(int64_t types);
    // Nothing: there is no sidebar to relay to.
    void setHidesSharedItems(bool hides);
    bool hidesSharedSharedItems() const { return true; }

    bool isSpringLoaded() const { return _springLoaded; }
    // When it changes: stored and given to the sidebar item.
    void setSpringLoaded(bool springLoaded);

    // Scroller requests to the sidebar's scroll view while it is expanded (it never is: nothing).
    void lockOverlayScrollersToHiddenState();
    void unlockOverlayScrollerState();
    void hideSidebarOverlayScrollers();

    // Without implicit animation: shows both columns while animating; otherwise shows them when
    // expanded and hides them when not.
    void setAnimating_expanded(bool animating, bool expanded);
    // 260 for the sidebar item and 240 for the browser item, or 250 for the browser item alone.
    void updateHoldingPriorities();

    // -- Its split view's delegate.
    // Stores a changed width of the expanded sidebar; after a user drag, announces a changed
    // collapsed state; then the base's handling.
    void splitViewDidResizeSubviews(QONotification* notification) override;
    // The proposed position (no snapping without a sidebar).
    double splitView_constrainSplitPosition_ofSubviewAt(QOSplitView* splitView, double proposed,
                                                        long dividerIndex) override;

    // Stops the scroller style observer, tells the browser view container controller and the
    // sidebar view controller they are about to be torn down and drops both.
    void aboutToTearDown();

protected:
    ~RV_TSidebarSplitViewController() override;

private:
    TQORef<QOSplitViewItem> _browserSplitViewItem;
    TQORef<QOSplitViewItem> _sidebarSplitViewItem;
    TQORef<RV_TSidebarViewController> _sidebarViewController;
    double _sidebarColumnWidthCache = 0;
    bool _snapToOptimalSidebarWidth = true;
    int64_t _mediaBrowserShownTypes = 0;
    bool _bumpedIn = false;
    TNotificationCenterObserver _sidebarPreferredScrollerStyleObserver;
    bool _isSidebarCollapsed = true;
    bool _springLoaded = false;
    TQORef<RV_TBrowserViewContainerController> _browserViewContainerController;
};
