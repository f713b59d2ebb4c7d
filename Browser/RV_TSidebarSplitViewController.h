// RV_TSidebarSplitViewController: the vertical split of a browser window or pane into the sidebar
// column on the left and the browser column on the right. It owns the browser view container
// controller of the browser column and the sidebar view controller, keeps the holding priorities
// of the two columns, remembers the sidebar's width in "RK_SidebarWidth" and announces each change
// of the sidebar's collapsed state with "SidebarDidChangeCollapsedStateNotification" (object: this
// controller). While the user drags the divider it snaps to the width the sidebar's rows need.
//
// The sidebar column starts collapsed; its owner expands it. Without a sidebar column (before it
// is made, after removeSidebarColumn) the sidebar counts as collapsed and the requests relayed to
// it do nothing.
//
// Main thread only. The animation's completion and the sidebar's update callback hold the
// controller weakly.
#pragma once

#include "Browser/RV_TBrowserViewContainerController.h"
#include "Nodes/TRENode.h"
#include "Platform/Graphics/GXBase.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOSplitViewController.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Sidebar/RV_TSidebarViewController.h"

#include <cstdint>

class QONotification;
class QOView;
class RV_TBrowserContainerController;
class RV_TContainerLayoutManager;
class RV_TSidebarView;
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
    // The sidebar view controller (delegate: the container) in a collapsed sidebar item at index
    // 0. Its width: the stored "RK_SidebarWidth" when one is stored (at least 128), else the
    // widest of the sidebar's zones, or, while its rows have no widths yet, that width once the
    // sidebar has its items (the default 200 until then); never below the sidebar's minimum.
    void addSidebarColumn_containerLayoutManager(RV_TBrowserContainerController* container,
                                                 RV_TContainerLayoutManager* layoutManager);
    // Takes the sidebar item away and tears the sidebar view controller down; nothing without one.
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
    // The widest of the sidebar's favorites, devices and tags zones (0 without a sidebar).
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

    // Pictures of the sidebar for the full-screen animation, taken with the selection's clearing
    // held off: the outline's visible rectangle, or, for the initial cover window, its scroll
    // view's visible rectangle less the content insets. `selectionRect` receives the outline's
    // selection rectangle. Collapsed: no picture (null) and the zero rectangle. The caller owns
    // the image.
    GXImageRef newSidebarImageForFullScreenAnimation(QORect* selectionRect);
    GXImageRef newSidebarImageForFullScreenAnimationInitialCoverWindow(QORect* selectionRect);

    // Relayed to the sidebar while it is expanded.
    void updateSidebarSelectionForCurrentTarget();
    void updateSidebarSelectionForTarget(const TRENode& node);
    // The nil node when collapsed, else the sidebar's selected node.
    TRENode selectedSidebarNode() const;
    // Relayed to the sidebar: the dragged-out item leaves the zone its drag started in.
    void removeNodeFromSidebar(const TRENode& node);
    int64_t mediaBrowserShownTypes() const { return _mediaBrowserShownTypes; }
    // Stored, and relayed to the sidebar.
    void setMediaBrowserShownTypes(int64_t types);
    // Relayed to the sidebar when it differs from the sidebar's own setting.
    void setHidesSharedItems(bool hides);
    bool hidesSharedSharedItems() const { return true; }

    bool isSpringLoaded() const { return _springLoaded; }
    // When it changes: stored and given to the sidebar item.
    void setSpringLoaded(bool springLoaded);

    // Scroller requests to the scroll view around the sidebar's outline while it is expanded.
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
    // Divider 0 of the expanded sidebar, while snapping is on, snaps to the sidebar's optimal
    // width from strictly within 10 points of it (haptic feedback once per entry into that band,
    // during a left-mouse drag); any other position is taken as proposed.
    double splitView_constrainSplitPosition_ofSubviewAt(QOSplitView* splitView, double proposed,
                                                        long dividerIndex) override;

    // Stops the scroller style observer, tells the browser view container controller and the
    // sidebar view controller they are about to be torn down and drops both.
    void aboutToTearDown();

protected:
    ~RV_TSidebarSplitViewController() override;

private:
    // The sidebar update callback's work: the first width once the sidebar has its items.
    void sidebarItemsFirstUpdated();
    // The outline to picture, with the selection rectangle; null (and the zero rectangle) when
    // collapsed.
    RV_TSidebarView* sidebarOutlineForSnapshot(QORect* selectionRect) const;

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
    // The sidebar was squeezed by a split view outside any window: its width cache is applied
    // once the split view lays out in a window.
    bool fSidebarWidthOwed = false;
    TQORef<RV_TBrowserViewContainerController> _browserViewContainerController;
};
