// RV_TBrowserViewContainerController: the box around one browser view inside a browser window or
// panel. It holds the browser split view (the browser view, and the tags column beside it) pinned
// to its view, and the optional accessory bars laid over it: a banner at the top, the path bar at
// the bottom and the search slice under the toolbar. Each accessory is placed in the layout guide
// the container layout manager reserves for it, so that the browser's content insets follow: a
// hidden accessory leaves its guide at zero height, a shown one gives the guide its height.
//
// The window container (RV_TBrowserContainerController) creates it on its content view and
// decides which accessories are shown. An accessory is shown exactly when its controller exists;
// asking to show a shown one or to hide a hidden one changes nothing. The constraints between the
// accessories and their guides are rebuilt as a whole whenever an accessory is added and whenever
// the view enters a window.
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserSplitViewController.h"
#include "Browser/RV_TPathBarController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <vector>

class QOArray;
class QOMutableArray;
class QOSearchField;
class QOView;
class QOViewController;
class RV_TBrowserContainerController;
class RV_TBrowserViewController;
class RV_TSearchSliceController;

class RV_TBrowserViewContainerController : public RV_TViewController {
    QO_CLASS(RV_TBrowserViewContainerController, RV_TViewController)
public:
    // Makes the content view the controller's view (configuring it) and keeps the layout manager.
    RV_TBrowserViewContainerController*
    initWithContentView_containerLayoutManager(QOView* contentView,
                                               RV_TContainerLayoutManager* layoutManager);
    // Creates the empty list of guide constraints.
    void initCommon() override;

    // After the base: follows the view's moves into windows, re-placing the accessories each time.
    void configureView() override;
    // Ends the observation, then tears down (without removing their views) and drops the banner,
    // the path bar, the search slice and the split view controller, in that order.
    void aboutToTearDown();
    // Tears down (removing their views) and drops the banner, the path bar and the search slice,
    // in that order; the window container calls it when it rebuilds its accessories.
    void tearDownAccessoryViews();

    // Only while the view is in a window: drops every guide constraint, then ties each shown
    // accessory's top and bottom to its guide (banner, path bar, search slice) and activates them.
    void activateLayoutGuideRelatedConstraintsIfNeeded();
    // The constraints the last call made (for the window container and tests).
    QOArray* layoutConstraints() const;

    // -- The browser split view.

    // The first call makes the split view controller on the view's bounds, gives it the browser
    // view controller and its view, and pins its view to all four edges of the own view; later
    // calls give the existing one the new controller and view.
    void configureBrowserSplitViewWithBrowserViewController(RV_TBrowserViewController* controller);
    RV_TBrowserSplitViewController* browserSplitViewController() const {
        return _browserSplitViewController.get();
    }
    // The split view controller's view, or null.
    QOView* browserSplitViewWrapper() const;
    // The split view controller's split view, or null.
    RV_TSplitView* browserSplitView() const;

    // -- The banner.

    // Shows the banner the container node needs (none for a remote disc or a shared server in the
    // column view), replacing a shown banner of another type; the banner kept or made is given
    // the node.
    void configureBannerView_isInColumnView_isBackupBrowser(const TRENode& node, bool isInColumnView,
                                                            bool isBackupBrowser);
    QOView* bannerView() const;
    bool bannerViewIsVisible() const { return _bannerViewController.get() != nullptr; }

    // -- The path bar.

    // Shows or hides the path bar; answers true only when it was created by this call.
    bool configurePathBar_browserContainerController(bool show, RV_TBrowserContainerController* container);
    QOView* pathBarView() const;
    // Observable ("isPathBarVisible", following "pathBarController").
    bool isPathBarVisible() const { return _pathBarController.get() != nullptr; }
    // Observable ("pathBarController").
    RV_TPathBarController* pathBarController() const { return _pathBarController.get(); }
    void setPathBarController(RV_TPathBarController* controller);
    // Hands the target and the nodes to the path bar while it is visible.
    void setPathBarTarget_selectedNodes(const TRENode& target, const TRENodeVector& nodes);

    // -- The search slice (the search bar: scope bar and criteria rows). Hiding tears it down;
    // showing makes it once, on the container, the toolbar search field and the filter types; a
    // shown slice then brings itself in line with the search (when `update`), updates its query
    // and tells the container the search's scopes and selected scope.
    void
    configureSearchSliceView_showSliceContainer_showSearchStringSlice_searchFilterUTIs_toolbarSearchField_browserContainerController(
        bool update, bool show, bool showSearchStringSlice, QOArray* searchFilterUTIs,
        QOSearchField* toolbarSearchField, RV_TBrowserContainerController* container);
    QOView* searchSliceView() const;
    bool isSearchSliceViewVisible() const;
    RV_TSearchSliceController* searchSliceController() const;

    // Observable ("containerLayoutManager").
    RV_TContainerLayoutManager* containerLayoutManager() const { return _containerLayoutManager.get(); }
    void setContainerLayoutManager(RV_TContainerLayoutManager* layoutManager);

private:
    // Adds the accessory's view to the own view (above `sibling` when given) and pins its leading
    // and trailing edges to the own view's.
    void addAccessoryView(QOView* accessory, QOView* sibling);

    TQORef<QOViewController> _bannerViewController;
    TQORef<QOMutableArray> _layoutConstraints;
    std::vector<TNotificationCenterObserver> _notificationCenterObservers;
    TQORef<RV_TPathBarController> _pathBarController;
    TQORef<RV_TBrowserSplitViewController> _browserSplitViewController;
    // An RV_TSearchSliceController (held by its base, so that this header needs only its name).
    TQORef<QOViewController> _searchSliceController;
    TQORef<RV_TContainerLayoutManager> _containerLayoutManager;
};
