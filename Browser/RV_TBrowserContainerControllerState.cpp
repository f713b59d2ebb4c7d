// The container state dictionary and the pane's persistent and accessory views: the sidebar split
// view (with the browser view container inside it), the banner, the path bar and the tags column.
#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/RV_TBannerFactory.h"

#include "Browser/RV_TBrowserSplitViewController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TSidebarSplitViewController.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TTagContainerNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/StQOImplicitAnimationDisabler.h"
#include "Shared/Tavin/TConstraintUtils.h"

// -- The state dictionary.

QODictionary* RV_TBrowserContainerController::containerState(QODictionary* state) const {
    (void)state;
    // Entries without a value are left out: a style of 'none', a browser view without state and a
    // missing search field leave no key, so a reader must treat an absent key as "not stated". The
    // argument has no influence on the result.
    QOMutableDictionary* result = QOMutableDictionary::dictionary();
    result->setObject_forKey(QOBoolean::From(isPathBarVisible()), QOSTR("ShowPathbar"));
    result->setObject_forKey(QOBoolean::From(_showSidebar), QOSTR("ShowSidebar"));
    if (_viewStyle != 'none') result->setObject_forKey(MapClassIDToViewStyleString(_viewStyle), QOSTR("ViewStyle"));
    if (_browserViewController) {
        if (QODictionary* viewState = browserViewController()->browserViewState())
            result->setObject_forKey(viewState, QOSTR("BrowserViewState"));
    }
    if (QODictionary* search = currentSearchFieldState()) result->setObject_forKey(search, QOSTR("SearchViewState"));
    return result;
}

void RV_TBrowserContainerController::configureContainerWithState(QODictionary* state) {
    // The order matters. The split view comes first because the view container is reached through
    // it, then the style is settled, then the browser view is built, and the history entry is
    // added last, with the path and the state.
    configurePersistentViewsWithState(state);
    _viewStyle = viewStyleFromState(state);
    const bool customNotBrowsed =
        _viewSettings && _viewSettings->nodeHasCustomViewStyle() && !_viewSettings->browseWithCustomViewStyle();
    // When the folder has its own style but that style is not to be browsed with, the default
    // style comes from the preference, while _viewStyle keeps the one read from the state. In all
    // other cases the two are the same.
    setDefaultViewStyle(customNotBrowsed ? FourCharCodeToViewStyle(RV_TUserDefaults::fourCharCodeForRegID(UDefaults::RegistryID(184)))
                                         : _viewStyle);
    buildBrowserView_containerState(false, state);
    addToHistory_windowState(_targetPath, state);
}

void RV_TBrowserContainerController::configurePersistentViewsWithState(QODictionary* state) {
    StQOImplicitAnimationDisabler noAnimation(false);
    // The change is announced around the whole method. Observers hear of the new controller after
    // its view is in place and the sidebar is expanded or collapsed.
    willChangeValueForKey(QOSTR("sidebarSplitViewController"));
    QOView* own = view();
    // The local reference takes over the object from new and init and lets go of it at the end of
    // the method; from then on the pane's member refers to it. Without a view of its own the pane
    // still gets a controller, with an empty frame and not attached to any superview.
    TAutoRef<RV_TSidebarSplitViewController*> split(
        (new RV_TSidebarSplitViewController)
            ->initWithFrame_containerLayoutManager_browserContainerController(own ? own->bounds() : QORect{},
                                                                              _containerLayoutManager.get(), this));
    _sidebarSplitViewController = split.get();
    if (own) {
        QOView* splitView = split->view();
        own->addSubview(splitView);
        QOLayoutConstraint::activateConstraints(
            ConstraintsToResizeViewWithSuperview(splitView, TString("Sidebar Split View Wrapper"), kViewEdgeAll));
    }
    // Only this pane's own split view controller's notices concern it: with several panes, another
    // pane's sidebar must not rewrite this pane's preference.
    TQOWeakPtr<RV_TBrowserContainerController> weakThis(this);
    // The split controller is passed as the sender to listen to. The block holds the pane weakly,
    // so the observer does not keep it alive and a late notice finds nothing to act on.
    StartObserving(
        _isSidebarCollapsedObserver, kSidebarDidChangeCollapsedStateNotification,
        [weakThis](QONotification* note) {
            if (RV_TBrowserContainerController* self = weakThis.Lock()) self->sidebarDidChangeCollapsedState(note);
        },
        split.get());
    // Decided from the browse mode before the column is moved, so the field, which
    // containerState() writes out, and the column start out alike.
    _showSidebar = shouldShowSidebarSplitter();
    if (_showSidebar) {
        int64_t types = 0;
        if (state)
            if (auto* number = qo_cast<QONumber>(state->objectForKey(QOSTR("MediaBrowserShownTypes"))))
                types = number->longLongValue();
        (void)types; // handed to the sidebar once it exists
        split->expandSidebarColumn();
    } else {
        split->collapseSidebarColumn();
    }
    didChangeValueForKey(QOSTR("sidebarSplitViewController"));
}

void RV_TBrowserContainerController::commonFinishInitialization(QODictionary* state) {
    // Settings are bound first, then the browser view is put into its container, then the
    // accessory views are set up around it. The target is opened after that, when the views which
    // follow it exist, and the node settings are refreshed for the opened target.
    bindViewSettings();
    configureBrowserView(state);
    configureAccessoryViews(state);
    if (_browserViewController) {
        if (!browserViewController()->target()) {
            // Nothing to open.
        }
        browserViewController()->openTarget();
        browserViewController()->refreshNodeSettings(false);
    }
}

void RV_TBrowserContainerController::configureBrowserView(QODictionary* state) {
    (void)state;
    // Needs both the container and a browser view controller; if either is missing nothing is
    // placed.
    if (RV_TBrowserViewContainerController* box = browserViewContainerController())
        if (_browserViewController) box->configureBrowserSplitViewWithBrowserViewController(browserViewController());
}

void RV_TBrowserContainerController::configureAccessoryViews(QODictionary* state) {
    if (state)
        if (auto* tags = qo_cast<QONumber>(state->objectForKey(QOSTR("ShowAlltagsColumn"))); tags && tags->boolValue())
            configureTagsColumn(true);
    configureBanner();
    configureSuggestions();
    configureSearchBannerSettingTarget(true);
    updateSidebarSelectionForCurrentTarget();
    bool showPathBar;
    // The test is on the presence of the number, not on its value. A state that says false hides
    // the path bar even where the preference would show it; the default for the target is asked
    // just when the state says nothing.
    auto* stated = state ? qo_cast<QONumber>(state->objectForKey(QOSTR("ShowPathbar"))) : nullptr;
    if (stated)
        showPathBar = stated->boolValue();
    else
        showPathBar = shouldShowPathBarForTarget(target());
    configurePathBar(showPathBar);
}

void RV_TBrowserContainerController::configureAccessoryViewsForTargetChange() {
    setPathBarTarget();
}

void RV_TBrowserContainerController::tearDownPersistentViews() {
    // Observing ends before the controller is torn down, so a collapse during the teardown cannot
    // be saved as the user's sidebar preference.
    _isSidebarCollapsedObserver.clear();
    if (!_sidebarSplitViewController) return;
    willChangeValueForKey(QOSTR("sidebarSplitViewController"));
    AboutToTearDownViewController(_sidebarSplitViewController.get());
    // From here on the view container can no longer be reached, and the methods that go through it
    // do nothing. Accessory views therefore have to be torn down before this.
    _sidebarSplitViewController = nullptr;
    didChangeValueForKey(QOSTR("sidebarSplitViewController"));
}

void RV_TBrowserContainerController::tearDownAccessoryViews() {
    if (RV_TBrowserViewContainerController* box = browserViewContainerController()) box->tearDownAccessoryViews();
}

// -- Sidebar.

RV_TSidebarSplitViewController* RV_TBrowserContainerController::sidebarSplitViewController() const {
    return static_cast<RV_TSidebarSplitViewController*>(_sidebarSplitViewController.get());
}

RV_TBrowserViewContainerController* RV_TBrowserContainerController::browserViewContainerController() const {
    // The container view is owned by way of the sidebar split view, so it is null whenever that
    // is. Banner, path bar, tags column and search slice are all reached through this call.
    return _sidebarSplitViewController ? sidebarSplitViewController()->browserViewContainerController() : nullptr;
}

bool RV_TBrowserContainerController::sidebarIsVisible() const {
    return _sidebarSplitViewController && !sidebarSplitViewController()->isSidebarColumnCollapsed();
}

bool RV_TBrowserContainerController::shouldShowSidebarSplitter() const {
    return inBrowseMode();
}

void RV_TBrowserContainerController::updateSidebarSelectionForCurrentTarget() {
    // The sidebar selection is updated before the tags column, because shouldShowTagsColumn()
    // looks at the selected sidebar node and not at the pane's target.
    if (RV_TSidebarSplitViewController* split = sidebarSplitViewController())
        split->updateSidebarSelectionForTarget(target());
    configureTagsColumn(shouldShowTagsColumn());
}

void RV_TBrowserContainerController::sidebarDidChangeCollapsedState(QONotification* note) {
    (void)note;
    // A change that comes while the view settings are refreshing is not taken as the user's choice
    // and is not saved.
    if (_viewSettings && _viewSettings->refreshing()) return;
    saveShowSidebarStateToPrefs();
    containerContentChanged();
}

void RV_TBrowserContainerController::saveShowSidebarStateToPrefs() {
    // Reads the column as it now is, so the field and the preference also follow a collapse that
    // did not come from the menu command.
    _showSidebar = sidebarIsVisible();
    RV_TUserDefaults::setBool_forRegID(_showSidebar, UDefaults::RegistryID(39));
}

bool RV_TBrowserContainerController::validateToggleSidebar(QOObject* sender) {
    if (auto* item = qo_cast<QOMenuItem>(sender))
        if (TAutoRef<KFStringRef> title(TString::CopyLocalizedString(
                sidebarIsVisible() ? KFSTR("FV14") : KFSTR("FV13"), LocalizationTable(1)));
            title)
            item->setTitle(const_cast<QOString*>(title.get()));
    return inBrowseMode();
}

void RV_TBrowserContainerController::cmdToggleSidebar(QOObject* sender) {
    (void)sender;
    // Editing is ended before the layout changes, and this happens even if there is no sidebar to
    // toggle.
    if (_browserViewController) browserViewController()->stopEditing(false);
    if (!_sidebarSplitViewController) return;
    // Toggles from the column's real state instead of the stored field. The preference is not
    // written here; that is left to the collapsed state notice, which the pane observes.
    _showSidebar = !sidebarIsVisible();
    if (_showSidebar)
        sidebarSplitViewController()->expandSidebarColumn();
    else
        sidebarSplitViewController()->collapseSidebarColumn();
}

// -- Tags column.

bool RV_TBrowserContainerController::shouldShowTagsColumn() const {
    return _sidebarSplitViewController &&
           TTagContainerNode::IsTagContainerNode(sidebarSplitViewController()->selectedSidebarNode());
}

bool RV_TBrowserContainerController::tagsColumnIsVisible() const {
    RV_TBrowserViewContainerController* box = browserViewContainerController();
    RV_TBrowserSplitViewController* split = box ? box->browserSplitViewController() : nullptr;
    return split && !split->isTagsColumnCollapsed();
}

void RV_TBrowserContainerController::configureTagsColumn(bool show) {
    RV_TBrowserViewContainerController* box = browserViewContainerController();
    RV_TBrowserSplitViewController* split = box ? box->browserSplitViewController() : nullptr;
    if (!split) return;
    if (show) {
        // The column is expanded before its selection is set to the target. Without a split view,
        // as before the views are built, the method has returned above.
        split->expandTagsColumn_containerLayoutManager(this, _containerLayoutManager.get());
        split->setTagsColumnSelection(target());
    } else {
        split->collapseTagsColumn();
    }
}

// -- Banner and path bar.

void RV_TBrowserContainerController::configureBanner() {
    if (RV_TBrowserViewContainerController* box = browserViewContainerController())
        box->configureBannerView_isInColumnView_isBackupBrowser(target(), _viewStyle == 'clmv', isBackupBrowser());
}

bool RV_TBrowserContainerController::bannerIsVisible() const {
    RV_TBrowserViewContainerController* box = browserViewContainerController();
    return box && box->bannerViewIsVisible();
}

void RV_TBrowserContainerController::NimbraIsOverQuotaDidChange() {
    const RVBannerType type =
        RV_TBannerFactory::bannerTypeForContainerNode_isBackupBrowser(target(), isBackupBrowser());
    // Acts when need and display disagree: no banner is called for but one is visible, or one is
    // called for and none is visible. If the type is kNoBanner and nothing shows, the test
    // compares true with false and nothing is done.
    if ((type == kNoBanner) == bannerIsVisible()) configureBanner();
}

void RV_TBrowserContainerController::publishedFolderListDidChange() {
    if (bannerIsVisible() != target().IsPublishedFolder()) configureBanner();
}

bool RV_TBrowserContainerController::isPathBarVisible() const {
    RV_TBrowserViewContainerController* box = browserViewContainerController();
    return box && box->isPathBarVisible();
}

void RV_TBrowserContainerController::configurePathBar(bool show) {
    RV_TBrowserViewContainerController* box = browserViewContainerController();
    // The target is set just when the container's call returns true, so a call that returns false
    // leaves the bar's contents as they were.
    if (box && box->configurePathBar_browserContainerController(show, this)) setPathBarTarget();
}

void RV_TBrowserContainerController::setPathBarTarget() {
    // Leaves early when the bar is hidden, which spares collecting the selection on each change of
    // target.
    if (!isPathBarVisible() || !_browserViewController) return;
    TRENodeVector selection;
    // At most 1000 selected nodes are collected, which bounds the work for a very large selection.
    getSelectedNodes_upTo(selection, 1000);
    const TRENodeVector& path = browserViewController()->targetPath();
    if (RV_TBrowserViewContainerController* box = browserViewContainerController())
        box->setPathBarTarget_selectedNodes(path.empty() ? TRENode() : path.back(), selection);
}

bool RV_TBrowserContainerController::shouldShowPathBarForTarget(const TRENode& node) const {
    // The order decides. The Wavelo node gets no path bar, whatever the preference. An ordinary
    // search gets one even when the preference is off, since it does not tell where its results
    // lie. Document library and tag searches fall through to the preference, like a plain folder.
    if (node.IsWaveloNode()) return false;
    if (TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node))
        if (!query->IsDocumentLibrary() && !query->IsTagSearch()) return true;
    return RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(43));
}

QOViewController* RV_TBrowserContainerController::browserViewControllerForTagColumn(
    RV_TTagColumnTableViewController* controller) {
    (void)controller;
    return browserViewController();
}

void RV_TBrowserContainerController::tagColumnTableViewController_selectedTagNodeChanged(
    RV_TTagColumnTableViewController* controller, const TRENode& node) {
    (void)controller;
    // While the pane is being created the column gets its first selection from
    // configureTagsColumn(); reacting to that would retarget a pane that is not finished.
    if (_containerIsBeingCreated) return;
    // No tags container node exists: a tag's query node, or nothing.
    const TRENode next =
        node ? TMDQueryAliasNode::QueryNodeForTag(node, isBackupBrowser(), TString()) : TRENode();
    // With no tag selected, or no query node for it, the pane stays where it is. The style 'none'
    // states no particular view style for the retarget.
    if (next) setTargetPath_withViewStyle(TRENodeVector{next}, 'none');
}
