/*
 * Fills a content view with the browser split view and up to three accessories: a banner, a path
 * bar and a search slice. Each accessory is created on demand and counts as present while its
 * controller is held. addAccessoryView pins its left and right edges once; its vertical place
 * comes from a layout guide, through constraints that are rebuilt as one set whenever an accessory
 * is added or the view moves to a window. Tear-down has two routes: one drops the accessories
 * alone, the other drops the split view and the window observer too.
 */
#include "Browser/RV_TBrowserViewContainerController.h"

#include "Browser/RV_TBannerFactory.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "FindFile/Slices/RV_TSearchSliceController.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/TConstraintUtils.h"

// isPathBarVisible is announced through pathBarController, so the path bar must be changed through
// its setter; a direct assignment to the field would leave observers of both keys uninformed.
QO_DEFINE_CLASS(RV_TBrowserViewContainerController, RV_TViewController)
QO_PROPERTY("pathBarController", pathBarController, setPathBarController)
QO_READONLY_PROPERTY("isPathBarVisible", isPathBarVisible)
QO_DEPENDS_ON("isPathBarVisible", "pathBarController")
QO_PROPERTY("containerLayoutManager", containerLayoutManager, setContainerLayoutManager)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(tearDownAccessoryViews, "tearDownAccessoryViews")
QO_METHOD(activateLayoutGuideRelatedConstraintsIfNeeded, "activateLayoutGuideRelatedConstraintsIfNeeded")
QO_METHOD(configureBrowserSplitViewWithBrowserViewController,
          "configureBrowserSplitViewWithBrowserViewController:")
QO_METHOD(browserSplitViewController, "browserSplitViewController")
QO_METHOD(browserSplitViewWrapper, "browserSplitViewWrapper")
QO_METHOD(browserSplitView, "browserSplitView")
QO_METHOD(bannerView, "bannerView")
QO_METHOD(bannerViewIsVisible, "bannerViewIsVisible")
QO_METHOD(configurePathBar_browserContainerController, "configurePathBar:browserContainerController:")
QO_METHOD(pathBarView, "pathBarView")
QO_METHOD(searchSliceView, "searchSliceView")
QO_METHOD(isSearchSliceViewVisible, "isSearchSliceViewVisible")
QO_END_CLASS

namespace {

// The anchors of an accessory tied to its guide.
constexpr LayoutGuideAnchorOptions kAccessoryGuideAnchors = kLayoutGuideAnchorTop | kLayoutGuideAnchorBottom;

// Does not load a view, so asking for an accessory's view has no side effect; it is null until
// something else has loaded it.
QOView* ViewOf(QOViewController* controller) {
    return controller ? controller->viewIfLoaded() : nullptr;
}

} // namespace

RV_TBrowserViewContainerController*
RV_TBrowserViewContainerController::initWithContentView_containerLayoutManager(
    QOView* contentView, RV_TContainerLayoutManager* layoutManager) {
    if (!initWithNibName(nullptr)) return nullptr;
    setView(contentView);
    // Set directly, not through the setter, since nobody can be observing the object yet.
    _containerLayoutManager = layoutManager;
    return this;
}

void RV_TBrowserViewContainerController::initCommon() {
    RV_TViewController::initCommon();
    // Must exist before constraints are first rebuilt, as that method uses the array without a
    // null check.
    _layoutConstraints = QOMutableArray::mutableArray();
}

void RV_TBrowserViewContainerController::configureView() {
    RV_TViewController::configureView();
    // The observer is stored in this controller, so capturing a strong reference would make a
    // cycle and keep the controller alive for good. The callback takes a strong reference just
    // while it runs.
    TQOWeakPtr<RV_TBrowserViewContainerController> weakSelf(this);
    // Passing the view as the observed object limits this to its own moves. It covers accessories
    // added before there was a window, for which the rebuild returned early.
    StartObserving(
        _notificationCenterObservers, TString(kViewDidMoveToWindowNotification),
        [weakSelf] {
            if (TQORef<RV_TBrowserViewContainerController> self = weakSelf.LockRef())
                self->activateLayoutGuideRelatedConstraintsIfNeeded();
        },
        viewNoLoad());
}

QOArray* RV_TBrowserViewContainerController::layoutConstraints() const {
    return _layoutConstraints.get();
}

void RV_TBrowserViewContainerController::activateLayoutGuideRelatedConstraintsIfNeeded() {
    QOView* view = viewNoLoad();
    // Without a window the current constraints are left as they are; the move to a window triggers
    // the rebuild.
    if (!view || !view->window()) return;

    // Deactivation has to come before the array is emptied, because the array is what keeps track
    // of these constraints. Emptied first, the old ones would stay active beside the new ones with
    // no way to reach them from here.
    QOLayoutConstraint::deactivateConstraints(_layoutConstraints.get());
    _layoutConstraints->removeAllObjects();

    RV_TContainerLayoutManager* manager = _containerLayoutManager.get();
    // Each accessory that is present adds its top and bottom constraints to the same array, so a
    // removed accessory simply contributes nothing to the next rebuild.
    if (QOView* banner = bannerView())
        UpdateLayoutGuideRelatedConstraintsIfNeeded(banner, manager ? manager->bannerLayoutGuide() : nullptr,
                                                    _layoutConstraints.get(), TString("BannerViewConstraint"),
                                                    kAccessoryGuideAnchors);
    if (QOView* pathBar = pathBarView())
        UpdateLayoutGuideRelatedConstraintsIfNeeded(
            pathBar, manager ? manager->pathBarLayoutGuide() : nullptr, _layoutConstraints.get(),
            TString("PathBarViewConstraint"), kAccessoryGuideAnchors);
    if (QOView* slice = searchSliceView())
        UpdateLayoutGuideRelatedConstraintsIfNeeded(
            slice, manager ? manager->searchSliceLayoutGuide() : nullptr, _layoutConstraints.get(),
            TString("SearchSliceLayoutGuide"), kAccessoryGuideAnchors);

    QOLayoutConstraint::activateConstraints(_layoutConstraints.get());
}

// -- The browser split view.

void RV_TBrowserViewContainerController::configureBrowserSplitViewWithBrowserViewController(
    RV_TBrowserViewController* controller) {
    // A null controller gives a null view, which on an existing split view takes the previous
    // browser view out.
    QOView* browserView = controller ? controller->view() : nullptr;
    // The split view controller is made once. Later calls swap its contents, so the wrapper and
    // its constraints stay in place.
    if (_browserSplitViewController) {
        _browserSplitViewController->setBrowserViewController(controller);
        _browserSplitViewController->setBrowserView(browserView);
        return;
    }

    QOView* view = viewNoLoad();
    const QORect bounds = view ? view->bounds() : QORect{};
    TAutoRef<RV_TBrowserSplitViewController*> splitViewController(
        static_cast<RV_TBrowserSplitViewController*>(
            (new RV_TBrowserSplitViewController)->initWithFrame(bounds)));
    _browserSplitViewController = splitViewController.get();
    _browserSplitViewController->setBrowserViewController(controller);
    _browserSplitViewController->setBrowserView(browserView);

    // Asking for the view loads it, and the split controller's viewDidLoad then pins the browser
    // view set just above.
    QOView* wrapper = _browserSplitViewController->view();
    wrapper->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (!view) return;
    // The wrapper must be a subview before the constraints to its superview are made.
    view->addSubview(wrapper);
    QOLayoutConstraint::activateConstraints(
        ConstraintsToResizeViewWithSuperview(wrapper, TString(), kViewEdgeAll));
}

QOView* RV_TBrowserViewContainerController::browserSplitViewWrapper() const {
    return _browserSplitViewController ? _browserSplitViewController->view() : nullptr;
}

RV_TSplitView* RV_TBrowserViewContainerController::browserSplitView() const {
    return _browserSplitViewController ? _browserSplitViewController->splitView() : nullptr;
}

// -- Accessories.

void RV_TBrowserViewContainerController::addAccessoryView(QOView* accessory, QOView* sibling) {
    QOView* view = viewNoLoad();
    if (!accessory || !view) return;
    // Relative placement works just with a direct subview of this view; in other cases the
    // accessory goes on top of the existing subviews.
    if (sibling && sibling->superview() == view)
        view->addSubview_positioned_relativeTo(accessory, QOWindowAbove, sibling);
    else
        view->addSubview(accessory);
    // Only the horizontal edges are fixed here. These two constraints are not put into
    // _layoutConstraints, so a rebuild of the vertical ones leaves them active.
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects(
        {accessory->leadingAnchor()->constraintEqualToAnchor(view->leadingAnchor()),
         accessory->trailingAnchor()->constraintEqualToAnchor(view->trailingAnchor())}));
}

void RV_TBrowserViewContainerController::configureBannerView_isInColumnView_isBackupBrowser(
    const TRENode& node, bool isInColumnView, bool isBackupBrowser) {
    RVBannerType type = RV_TBannerFactory::bannerTypeForContainerNode_isBackupBrowser(node, isBackupBrowser);
    // The remote disc and shared server banners are not shown in the column view.
    if (isInColumnView && (type == kRemoteDiscBanner || type == kSharedServerBanner)) type = kNoBanner;

    // A banner of the right type is kept and reused. For example, when a shared server shown with
    // its banner is switched to column view, the type becomes kNoBanner, the banner is torn down
    // here and both steps below are skipped.
    if (_bannerViewController &&
        RV_TBannerFactory::bannerTypeForBanner(_bannerViewController.get()) != type) {
        TearDownViewController(_bannerViewController.get());
        _bannerViewController = nullptr;
    }
    if (type != kNoBanner && !_bannerViewController) {
        _bannerViewController = RV_TBannerFactory::bannerViewControllerForType(type);
        // The factory may return null for a type, in which case there is simply no banner.
        if (_bannerViewController) {
            addAccessoryView(_bannerViewController->view(), nullptr);
            // Must follow addAccessoryView: the banner's view is loaded and in the hierarchy by
            // then, so the rebuild finds it and can tie it to its guide.
            activateLayoutGuideRelatedConstraintsIfNeeded();
        }
    }
    // Done on each call, not just for a new banner, because another node can need the same banner
    // type.
    if (_bannerViewController) _bannerViewController->setRepresentedObject(node.GetRVNode());
}

QOView* RV_TBrowserViewContainerController::bannerView() const {
    return ViewOf(_bannerViewController.get());
}

// Returns true only when this call created the bar. Showing a bar that exists already, hiding one
// and hiding none all return false.
bool RV_TBrowserViewContainerController::configurePathBar_browserContainerController(
    bool show, RV_TBrowserContainerController* container) {
    if (show && !_pathBarController) {
        TAutoRef<RV_TPathBarController*> pathBar(
            (new RV_TPathBarController)->initWithContainerController(container));
        // The controller is stored before its view is added, because the constraint rebuild below
        // finds the bar through this member.
        setPathBarController(pathBar);
        QOView* sibling = _browserSplitViewController ? _browserSplitViewController->browserView() : nullptr;
        addAccessoryView(pathBar->view(), sibling);
        activateLayoutGuideRelatedConstraintsIfNeeded();
        return true;
    }
    if (!show && _pathBarController) {
        // The controller is torn down while the member still holds it; the setter then releases it
        // and tells observers.
        TearDownViewController(_pathBarController.get());
        setPathBarController(nullptr);
    }
    return false;
}

QOView* RV_TBrowserViewContainerController::pathBarView() const {
    return ViewOf(_pathBarController.get());
}

void RV_TBrowserViewContainerController::setPathBarController(RV_TPathBarController* controller) {
    if (_pathBarController.get() == controller) return;
    // The helper announces the change for as long as it is in scope, so the assignment has to stay
    // between its construction and the end of the method.
    StChangeValueForKeyHelper change(this, TString("pathBarController"));
    _pathBarController = controller;
}

void RV_TBrowserViewContainerController::setPathBarTarget_selectedNodes(const TRENode& target,
                                                                        const TRENodeVector& nodes) {
    // Without a visible bar the target and selection are dropped, not saved for a later one. The
    // true result of configurePathBar_browserContainerController tells a caller that a new bar
    // needs them.
    if (isPathBarVisible()) _pathBarController->setTarget_selection(target, nodes);
}

void RV_TBrowserViewContainerController::
    configureSearchSliceView_showSliceContainer_showSearchStringSlice_searchFilterUTIs_toolbarSearchField_browserContainerController(
        bool update, bool show, bool /*showSearchStringSlice*/, QOArray* searchFilterUTIs,
        QOSearchField* toolbarSearchField, RV_TBrowserContainerController* container) {
    // Hiding ends here, so update and the other arguments have no effect when show is false.
    if (!show) {
        if (_searchSliceController) {
            TearDownViewController(_searchSliceController.get());
            _searchSliceController = nullptr;
        }
        return;
    }
    // The search field and the filter types are handed over just when the slice is created; a
    // later call with other values does not pass them to the existing slice.
    if (!_searchSliceController) {
        TAutoRef<RV_TSearchSliceController*> slice(
            (new RV_TSearchSliceController)->init());
        _searchSliceController = slice.get();
        slice->setContainerController(container);
        slice->setToolbarSearchField(toolbarSearchField);
        if (searchFilterUTIs) slice->setSearchFilterUTIs(searchFilterUTIs);
        addAccessoryView(slice->view(), nullptr);
        activateLayoutGuideRelatedConstraintsIfNeeded();
    }
    RV_TSearchSliceController* slice = searchSliceController();
    // The controls are refreshed first because the next call reads the query back from them; in
    // the other order the query would reflect the old controls.
    if (update) slice->updateUIForAction();
    slice->updateQueryFromUIAndClearContent(false);
    // The container is told of the scopes on each call that shows the slice, provided there is a
    // query node. Without one, the slice is shown but no search is announced.
    if (TMDQueryAliasNode* query = slice->queryNode()) {
        std::vector<TString> titles;
        std::vector<TString> helps;
        query->SearchScopeTitlesAndHelpTags(titles, helps);
        if (container) container->searchDidBeginWithScopes_selectedScopeIndex(titles, query->SelectedScopeIndex());
    }
}

QOView* RV_TBrowserViewContainerController::searchSliceView() const {
    return ViewOf(_searchSliceController.get());
}

// Tests the controller and not its view, so this can be true while searchSliceView() is still
// null.
bool RV_TBrowserViewContainerController::isSearchSliceViewVisible() const {
    return static_cast<bool>(_searchSliceController);
}

RV_TSearchSliceController* RV_TBrowserViewContainerController::searchSliceController() const {
    // The cast is unchecked and relies on the member being given nothing but an
    // RV_TSearchSliceController, as the configure method above does.
    return static_cast<RV_TSearchSliceController*>(_searchSliceController.get());
}

void RV_TBrowserViewContainerController::setContainerLayoutManager(
    RV_TContainerLayoutManager* layoutManager) {
    if (_containerLayoutManager.get() == layoutManager) return;
    StChangeValueForKeyHelper change(this, TString("containerLayoutManager"));
    // The setter does not itself rebuild the constraints; the new manager's guides are used the
    // next time activateLayoutGuideRelatedConstraintsIfNeeded runs with a window.
    _containerLayoutManager = layoutManager;
}

// -- Tear-down.

void RV_TBrowserViewContainerController::tearDownAccessoryViews() {
    // Each controller is torn down before its reference is dropped. The split view and the window
    // observer stay, so accessories can be configured again afterwards.
    if (_bannerViewController) {
        TearDownViewController(_bannerViewController.get());
        _bannerViewController = nullptr;
    }
    if (_pathBarController) {
        TearDownViewController(_pathBarController.get());
        setPathBarController(nullptr);
    }
    if (_searchSliceController) {
        TearDownViewController(_searchSliceController.get());
        _searchSliceController = nullptr;
    }
}

void RV_TBrowserViewContainerController::aboutToTearDown() {
    // The observer goes first, so a window move during the steps below cannot rebuild constraints
    // for accessories that are being dropped.
    _notificationCenterObservers.clear();
    if (_bannerViewController) {
        AboutToTearDownViewController(_bannerViewController.get());
        _bannerViewController = nullptr;
    }
    if (_pathBarController) {
        AboutToTearDownViewController(_pathBarController.get());
        // Goes through the setter even here, so observers of the path bar learn that it is gone.
        setPathBarController(nullptr);
    }
    if (_searchSliceController) {
        AboutToTearDownViewController(_searchSliceController.get());
        _searchSliceController = nullptr;
    }
    if (_browserSplitViewController) {
        AboutToTearDownViewController(_browserSplitViewController.get());
        // From here on browserSplitView() and browserSplitViewWrapper() return null, and a further
        // configure call would build a new split view controller.
        _browserSplitViewController = nullptr;
    }
}
