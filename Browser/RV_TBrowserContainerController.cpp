/*
 * Runs one browser pane: it holds the path of nodes being shown, the view settings and style that
 * go with the path's last node, and the browser view controller that displays it. Later changes of
 * path meet in one method, which lets the delegate adjust the path, moves the node observers,
 * closes a search left behind, chooses the view style, reuses or rebuilds the browser view and
 * then records history. The delegate is held weakly and looked up by protocol for each notice, so
 * a missing delegate just means the notice is dropped. Commands the pane does not implement are
 * passed to the browser view controller according to the selector's name. Setup runs with a "being
 * created" flag raised, and aboutToTearDown undoes it in a fixed order.
 */
#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TBrowserViewSwitchAnimator.h"
#include "Browser/RV_TSidebarSplitViewController.h"
#include "Browser/RV_TWindowHistory.h"
#include "Browser/StTemporaryObserver.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TBootAndHomeDeviceList.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/MakeShared.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cstring>

namespace {
// The target path's nodes are observed with these options.
constexpr NodeNotificationOptions kTargetPathObserverOptions = 1;
// The published-folders container is observed with these.
constexpr NodeNotificationOptions kPublishedFoldersObserverOptions = 3;
// The node kinds of shared servers and network places, whose nodes stay observed while a retarget
// rebuilds the browser view.
constexpr NodeKindFlags kSharedServerKinds = 0x8d1000000ULL;
} // namespace

// These strings are the names by which selectors and bindings find the members. The "groupBy"
// property must keep its name because bindViewSettings binds to it by that string, and
// "validateMenuItem:" is likewise looked up by name.
QO_DEFINE_CLASS(RV_TBrowserContainerController, RV_TViewController)
QO_ADOPTS(TMarkTornDown)
QO_ADOPTS(Tavin::TNodeObserverProtocol)
QO_ADOPTS(TTagColumnTableViewControllerDelegate)
QO_ADOPTS(TSidebarViewControllerDelegate)
QO_ADOPTS(TSearchSliceContainer)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(openSelection, "openSelection")
QO_METHOD(cmdBack, "cmdBack:")
QO_METHOD(cmdForward, "cmdForward:")
QO_METHOD(cmdGotoHistoryPosition, "cmdGotoHistoryPosition:")
QO_METHOD(gotoHistoryEntry, "gotoHistoryEntry:")
QO_METHOD(validateBack, "validateBack:")
QO_METHOD(validateForward, "validateForward:")
QO_METHOD(historyChanged, "historyChanged")
QO_METHOD(cmdToggleSidebar, "cmdToggleSidebar:")
QO_METHOD(searchTextChanged, "searchTextChanged:")
QO_METHOD(searchFieldTextChanged, "searchFieldTextChanged")
QO_METHOD(searchFieldCancel, "searchFieldCancel")
QO_METHOD(searchWasChanged, "searchWasChanged")
QO_METHOD(cmdToggleSearchSlices, "cmdToggleSearchSlices:")
QO_METHOD(validateToggleSearchSlices, "validateToggleSearchSlices:")
QO_METHOD(windowWillStartLiveResize, "windowWillStartLiveResize:")
QO_METHOD(windowDidEndLiveResize, "windowDidEndLiveResize:")
QO_METHOD(validateMenuItem, "validateMenuItem:")
QO_METHOD(cmdViewAsIcons, "cmdViewAsIcons:")
QO_METHOD(cmdViewAsList, "cmdViewAsList:")
QO_METHOD(cmdViewAsColumns, "cmdViewAsColumns:")
QO_METHOD(cmdViewAsSubmenu, "cmdViewAsSubmenu:")
QO_METHOD(validateViewAsIcons, "validateViewAsIcons:")
QO_METHOD(validateViewAsList, "validateViewAsList:")
QO_METHOD(validateViewAsColumns, "validateViewAsColumns:")
QO_METHOD(nodeObserver_nodeChanged_inObservedNode_property, "nodeObserver:nodeChanged:inObservedNode:property:")
QO_METHOD(nodeObserver_nodeAdded_toObservedNode, "nodeObserver:nodeAdded:toObservedNode:")
QO_METHOD(nodeObserver_nodeDeleted_fromObservedNode, "nodeObserver:nodeDeleted:fromObservedNode:")
QO_METHOD(nodeObserver_nodeMoved, "nodeObserver:nodeMoved:")
QO_READONLY_PROPERTY("viewSettings", viewSettings)
QO_READONLY_PROPERTY("tornDown", isTornDown)
QO_PROPERTY("groupBy", groupBy, setGroupBy)
QO_PROPERTY("viewStyle", viewStyle, setViewStyle)
QO_PROPERTY("binding", binding, setBinding)
QO_PROPERTY("itemCount", itemCount, setItemCount)
QO_PROPERTY("selectedNodesCount", selectedNodesCount, setSelectedNodesCount)
QO_PROPERTY("targetIsPopulated", targetIsPopulated, setTargetIsPopulated)
QO_PROPERTY("isPopulationInProgress", isPopulationInProgress, setIsPopulationInProgress)
QO_PROPERTY("isSearchInProgress", isSearchInProgress, setIsSearchInProgress)
QO_PROPERTY("flushDataSourceAllowed", flushDataSourceAllowed, setFlushDataSourceAllowed)
QO_PROPERTY("defaultViewStyle", defaultViewStyle, setDefaultViewStyle)
QO_PROPERTY("smartDiscardSearchAction", smartDiscardSearchAction, setSmartDiscardSearchAction)
QO_READONLY_PROPERTY("containerIsBeingCreated", containerIsBeingCreated)
QO_READONLY_PROPERTY("browserViewController", browserViewController)
QO_READONLY_PROPERTY("isChronarBrowser", isChronarBrowser)
QO_READONLY_PROPERTY("sidebarSplitViewController", sidebarSplitViewController)
QO_END_CLASS

RV_TBrowserContainerController::~RV_TBrowserContainerController() = default;

// No nib is named because the pane's view is built in code by initCommon.
RV_TBrowserContainerController* RV_TBrowserContainerController::init() {
    return static_cast<RV_TBrowserContainerController*>(initWithNibName(nullptr));
}

void RV_TBrowserContainerController::initCommon() {
    // The old value is saved and put back, not simply cleared, so that this can run inside another
    // creation step without ending it early. While the flag is up, notifyViewStyleChanged sends
    // nothing.
    const bool wasBeingCreated = _containerIsBeingCreated;
    _containerIsBeingCreated = true;
    RV_TViewController::initCommon();
    _smartDiscardSearchAction = 0;
    TAutoRef<RV_TWindowHistory*> history((new RV_TWindowHistory)->initWithBrowserContainer(this));
    _history = history.get();
    _targetPathObserver = MakeShared<TNodeObserverTavinBridge>(static_cast<Tavin::TNodeObserverProtocol*>(this));
    // A deleted node of the path stays registered until the path changes.
    _targetPathObserver->SetClearObserversOnNodeDeleted(false);
    // The callback holds the pane weakly. A strong reference would let the pane keep itself alive
    // through its own observer; with the weak one, a notification that arrives after the pane is
    // gone finds null and does nothing.
    TQOWeakPtr<RV_TBrowserContainerController> weakThis(this);
    StartObserving(
        _NimbraOverQuotaChangedObserver, "kNimbraOverQuotaChangeNotification",
        [weakThis]() {
            if (RV_TBrowserContainerController* self = weakThis.Lock()) self->NimbraIsOverQuotaDidChange();
        },
        nullptr);
    // The 100 by 100 frame is only a starting size, which a saved "WindowBounds" can replace in
    // the longer initializer.
    TAutoRef<RV_TUpdateLayerView*> view(
        static_cast<RV_TUpdateLayerView*>((new RV_TUpdateLayerView)->initWithFrame(QORect{{0, 0}, {100, 100}})));
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    setView(view.get());
    _containerIsBeingCreated = wasBeingCreated;
}

RV_TBrowserContainerController*
RV_TBrowserContainerController::initWithWindowState_targetPath_containerLayoutManager_containerDelegate(
    QODictionary* state, const TRENodeVector& path, RV_TContainerLayoutManager* layoutManager, QOObject* delegate) {
    // Nothing of the state, path or delegate has been touched yet when init fails, so returning
    // null needs no cleanup here.
    if (!init()) return nullptr;
    const bool wasBeingCreated = _containerIsBeingCreated;
    _containerIsBeingCreated = true;
    if (state) {
        // The cast yields null when the entry is missing or is not a QOValue, and the view then
        // keeps its starting frame.
        if (auto* bounds = qo_cast<QOValue>(state->objectForKey(QOSTR("WindowBounds"))))
            view()->setFrame(bounds->rectValue());
    }
    // The old path is given as empty because nothing is observed yet.
    updateTargetPathObserver_newTargetPath(TRENodeVector(), path);
    // The delegate has to be in place before containerDelegate() is asked for an owner a few lines
    // below.
    setDelegate(delegate);
    _targetPath = path;
    // Unlike a later retarget, creation accepts an empty path; the initial target is then the null
    // node, and target() returns a null node as well.
    _initialTarget = path.empty() ? TRENode() : path.back();
    _containerLayoutManager = layoutManager;
    if (BrowserContainerDelegate* owner = containerDelegate()) owner->containerConnectBackupDelegate(this);
    _groupBy = 0;
    // Must follow the assignment of _targetPath, because nodeViewSettings() works out its node
    // from target().
    setViewSettings(nodeViewSettings());
    // The settings stay marked as refreshing until viewDidAppear clears the mark.
    if (_viewSettings) _viewSettings->setRefreshing(true);
    // The style is written straight to the field and then copied to the settings, so both agree
    // before the container is configured from the saved state.
    _viewStyle = viewStyleFromState(state);
    if (_viewSettings) _viewSettings->setViewStyle(_viewStyle);
    configureContainerWithState(state);
    if (_browserViewController) browserViewController()->becomeActiveOVWindowController();
    // Records the starting style as already seen. A later notice with this same style is then
    // dropped, and the first one to reach the delegate is a real change.
    _previousViewStyleSeenByDelegates = _viewStyle;
    _flushDataSourceAllowed = true;
    _containerIsBeingCreated = wasBeingCreated;
    return this;
}

void RV_TBrowserContainerController::configureView() {
    RV_TViewController::configureView();
    if (RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(140)))
        StartObserving(_viewDidMoveToWindowObserver, "ViewDidMoveToWindowNotification", []() {}, viewNoLoad());
    // A desktop pane never creates this observer, which is why teardown tests the pointer. The
    // container node can also be null, in which case the observer exists but watches nothing.
    if (!isDesktop()) {
        _publishedFolderNodeObserver =
            MakeShared<TNodeObserverTavinBridge>(static_cast<Tavin::TNodeObserverProtocol*>(this));
        const TRENode published = TRENodeFactory::PublishedFoldersContainer();
        if (published) _publishedFolderNodeObserver->StartObservingNode(published, kPublishedFoldersObserverOptions);
    }
}

void RV_TBrowserContainerController::viewDidAppear() {
    // Ends the refreshing state that the initializer began, before the base class handles the
    // appearance.
    if (_viewSettings) _viewSettings->setRefreshing(false);
    RV_TViewController::viewDidAppear();
}

void RV_TBrowserContainerController::aboutToTearDown() {
    // When MarkTornDown answers true the whole teardown is skipped, so a repeated call does not
    // release things twice. The notification observers go next, before the views their callbacks
    // might touch.
    if (MarkTornDown(this)) return;
    _viewDidMoveToWindowObserver.clear();
    _NimbraOverQuotaChangedObserver.clear();
    destroyBrowserView(true);
    tearDownAccessoryViews();
    tearDownPersistentViews();
    stopLoadingUIStartTimer();
    stopLoadingUIEndCheckTimer();
    // Passing null also unbinds the group-by binding. It comes after the browser view has been
    // destroyed, and _groupBy keeps its last value because only non-null settings overwrite it.
    setViewSettings(nullptr);
    if (_history) _history->aboutToTearDown();
    _history = nullptr;
    forgetSpringState();
    if (_targetPathObserver) {
        // Needs _targetPath as it was when observation began, with the same options, so the path
        // must not be cleared before this step.
        _targetPathObserver->StopObservingNodes(_targetPath, kTargetPathObserverOptions);
        _targetPathObserver.reset();
    }
    if (_publishedFolderNodeObserver) {
        // The container node is fetched again rather than remembered, and the options must match
        // those used in configureView.
        const TRENode published = TRENodeFactory::PublishedFoldersContainer();
        if (published) _publishedFolderNodeObserver->StopObservingNode(published, kPublishedFoldersObserverOptions);
        _publishedFolderNodeObserver.reset();
    }
    // The delegate goes last, so that the steps above can still reach it.
    setDelegate(nullptr);
}

// -- The delegate.

QOObject* RV_TBrowserContainerController::delegate() const {
    return _weakDelegate.Lock();
}

void RV_TBrowserContainerController::setDelegate(QOObject* delegate) {
    // The pane does not keep its delegate alive. Once the delegate is gone, Lock() gives null and
    // the three protocol lookups below return null too.
    _weakDelegate = TQOWeakPtr<QOObject>(delegate);
}

// Null covers both cases, no delegate and a delegate that does not adopt the protocol, so a caller
// needs just one test. The same holds for the next two lookups.
BrowserContainerTargeting* RV_TBrowserContainerController::targetingDelegate() const {
    QOObject* owner = _weakDelegate.Lock();
    return owner ? qo_protocol_cast<BrowserContainerTargeting>(owner) : nullptr;
}

BrowserContainerSearching* RV_TBrowserContainerController::searchingDelegate() const {
    QOObject* owner = _weakDelegate.Lock();
    return owner ? qo_protocol_cast<BrowserContainerSearching>(owner) : nullptr;
}

BrowserContainerDelegate* RV_TBrowserContainerController::containerDelegate() const {
    QOObject* owner = _weakDelegate.Lock();
    return owner ? qo_protocol_cast<BrowserContainerDelegate>(owner) : nullptr;
}

// -- Target.

void RV_TBrowserContainerController::setTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style) {
    setTargetPath_withViewStyle_rebuildView(path, style, true);
}

void RV_TBrowserContainerController::setTargetPath(const TRENodeVector& path) {
    // Asks for the current style, but the target's own custom style can still override it during
    // the rebuild.
    setTargetPath_withViewStyle_rebuildView(path, viewStyle(), true);
}

void RV_TBrowserContainerController::forceSetTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style) {
    // The flag is up only during this call. It lets a path equal to the current one pass the early
    // return, which makes a full rebuild in place possible.
    _forceSetTargetPath = true;
    setTargetPath_withViewStyle_rebuildView(path, style, true);
    _forceSetTargetPath = false;
}

void RV_TBrowserContainerController::setTargetPath_withViewStyle_rebuildView(const TRENodeVector& proposed,
                                                                             TViewStyle style, bool rebuild) {
    // Works on a copy because the delegate may edit the path, and the caller's vector must stay as
    // it was.
    TRENodeVector path(proposed);
    if (BrowserContainerTargeting* owner = targetingDelegate()) owner->container_adjustProposedTargetPath(this, path);
    // No empty path is ever stored.
    if (path.empty()) return;
    // An unchanged path is skipped only for an unforced rebuild. With rebuild false the method
    // goes on, so the accessory views, history and data source are still refreshed.
    if (path == _targetPath && rebuild && !_forceSetTargetPath) return;
    notifyTargetPathWillChange();
    if (_browserViewController) browserViewController()->saveScrollPosition();
    // An unsaved smart folder with action 0 hands the whole request to the sheet and stops here:
    // path, observers and history still describe the old target. A nonzero action skips the
    // question.
    if (targetIsUnsavedSmartFolder() && smartDiscardSearchAction() == 0) {
        showDiscardSmartFolderSheetForAction_target_viewStyle_rebuildView(2, path, style, rebuild);
        return;
    }
    // The entry being left must take its window state now, while the pane still shows the old
    // target. The new entry gets a state of its own near the end.
    if (_history) _history->updateCurrentEntryWindowState(windowState());
    // Needs both paths, so it runs before _targetPath is overwritten.
    updateTargetPathObserver_newTargetPath(_targetPath, path);
    // searchTarget() is read once on each side of the assignment below to get the old and the new
    // search node.
    const TRENode oldSearchNode = searchTarget();
    _targetPath = path;
    _enumeratorErrorChecked = false;
    const TRENode newSearchNode = searchTarget();
    // The old query is closed only when its node is nowhere in the new path. Going from [search]
    // to [search, folder] leaves it open, because the search is still an ancestor of what is
    // shown; going from [search] to [folder] closes it.
    if (oldSearchNode && oldSearchNode != newSearchNode &&
        std::find(_targetPath.begin(), _targetPath.end(), oldSearchNode) == _targetPath.end()) {
        if (TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(oldSearchNode))
            query->CloseQuery();
    }
    // Without a rebuild the settings, style and browser view are left alone; only the accessory
    // views are configured, and the delegate is told of a window change at the end.
    if (!rebuild) {
        configureAccessoryViews(nullptr);
    } else {
        std::unique_ptr<StTemporaryObserver> keepObserved;
        // back() is valid because an empty path returned above. The observer lives until the end
        // of this block, and so through the whole rebuild.
        if (path.back().NodeIsAny(kSharedServerKinds))
            keepObserved = std::make_unique<StTemporaryObserver>(TNullObserver::NullObserver(), path, 3);
        // Unbinding here is not redundant: setViewSettings returns early for the same or equal
        // settings, without unbinding, and the old bindings would then stay active while the style
        // changes.
        unbindViewSettings();
        setViewSettings(nodeViewSettings());
        TViewStyle newStyle;
        const bool hasCustom = _viewSettings && _viewSettings->nodeHasCustomViewStyle();
        // The first match wins. A request for 'medv' beats everything, then comes the node's
        // custom style, then the stored preference if the request was 'none', and last the
        // requested style. So a request for 'none' on a node with a custom style gives the custom
        // one, and the preference is not read.
        if (style == 'medv')
            newStyle = 'medv';
        else if (hasCustom)
            newStyle = _viewSettings->customViewStyle();
        else if (style == 'none')
            newStyle = FourCharCodeToViewStyle(RV_TUserDefaults::fourCharCodeForRegID(UDefaults::RegistryID(184)));
        else
            newStyle = style;
        if (hasCustom && _viewSettings->browseWithCustomViewStyle()) setDefaultViewStyle(newStyle);
        if (_viewSettings) _viewSettings->setViewStyle(newStyle);
        // The old style has to be read before the field is reset. The reset makes setViewStyle
        // start from 'none' even if the style stays the same, and the tests below compare oldStyle
        // instead of the field.
        const TViewStyle oldStyle = viewStyle();
        _viewStyle = 'none';
        setViewStyle(newStyle);
        // The browser view is asked to move to the path by itself whatever the style. If it did so
        // and the style is unchanged, restoring the bindings is enough; in the other cases, such
        // as no browser view at all, the view is built again.
        const bool retargeted = _browserViewController && browserViewController()->retargetedInternally(path);
        if (oldStyle == newStyle && retargeted)
            bindViewSettings();
        else
            buildBrowserView_previousViewStyle(oldStyle == newStyle, oldStyle);
    }
    // Sent once path, settings and browser view are in place, so a delegate that queries the pane
    // from this notice sees the new target.
    notifyTargetPathChanged();
    configureAccessoryViewsForTargetChange();
    // A typed search keeps the field's text; any other target (a saved or tag search, a folder)
    // clears it.
    if (QOSearchField* field = currentSearchField()) {
        TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(newSearchNode);
        if (!query || query->SavedFile() || query->IsTagSearch()) field->setStringValue(QOString::emptyString());
    }
    addToHistory_windowState(path, windowState());
    flushDatasource();
    if (!rebuild) windowDidChange();
}

bool RV_TBrowserContainerController::isBrowsingSystemFolder() const {
    // Looks at every node of the path, so a folder somewhere below the system node counts too. If
    // there is no system node, the answer is false.
    const TRENode system = TRENodeFactory::System();
    return system && std::find(_targetPath.begin(), _targetPath.end(), system) != _targetPath.end();
}

void RV_TBrowserContainerController::setViewSettings(RV_TNodeViewSettings* settings) {
    if (settings == _viewSettings.get()) return;
    // Equal settings leave the existing object in place, so after this call _viewSettings is not
    // necessarily the object that was passed in.
    if (settings && _viewSettings && _viewSettings->isEqual(settings)) return;
    // Unbinds while the old settings object is still held, since the binder is attached to it.
    unbindViewSettings();
    _viewSettings = settings;
    if (settings) _groupBy = settings->groupBy();
}

void RV_TBrowserContainerController::bindViewSettings() {
    // Binds by property name on both sides, so a rename in either class must be repeated here.
    // Without settings only the browser view's own bindings are made.
    if (_viewSettings) _groupByBinder.Bind(this, "groupBy", _viewSettings.get(), "groupBy", nullptr);
    if (_browserViewController) browserViewController()->bindViewSettings();
}

void RV_TBrowserContainerController::unbindViewSettings() {
    _groupByBinder.Unbind();
    if (_browserViewController) browserViewController()->unbindViewSettings();
}

void RV_TBrowserContainerController::setContainerLayoutManager(RV_TContainerLayoutManager* manager) {
    _containerLayoutManager = manager;
}

// -- Selection and content.

uint64_t RV_TBrowserContainerController::getSelectedNodes_upTo(TRENodeVector& nodes, uint64_t limit) const {
    // Without a browser view the result is 0 and the caller's vector is left as it was.
    return _browserViewController ? browserViewController()->getSelectedNodes_upTo(nodes, limit) : 0;
}

// Without a browser view the request is dropped, not kept for later; the "later" is up to the
// browser view controller.
void RV_TBrowserContainerController::selectNodesNowOrLater(const TRENodeVector& nodes) {
    if (_browserViewController) browserViewController()->selectNodesNowOrLater(nodes);
}

void RV_TBrowserContainerController::selectNodesLater(const TRENodeVector& nodes) {
    if (_browserViewController) browserViewController()->selectNodesForTask_startEditing(nodes, false);
}

QOObject* RV_TBrowserContainerController::contextMenuDelegate() const {
    return browserViewController();
}

// -- Notices to the delegate.

void RV_TBrowserContainerController::notifyTargetPathWillChange() {
    if (BrowserContainerTargeting* owner = targetingDelegate()) owner->containerTargetWillChange(this);
}

void RV_TBrowserContainerController::notifyTargetPathChanged() {
    updateWindowRestoreState();
    if (BrowserContainerTargeting* owner = targetingDelegate()) owner->containerTargetDidChange(this);
}

void RV_TBrowserContainerController::notifyViewStyleChanged() {
    // Sends one notice per change: after a switch from one style to another, a second call with
    // the same style stops here. The style is recorded as seen even when there is no delegate to
    // tell.
    if (_containerIsBeingCreated || _viewStyle == _previousViewStyleSeenByDelegates) return;
    _previousViewStyleSeenByDelegates = _viewStyle;
    if (BrowserContainerTargeting* owner = targetingDelegate()) owner->containerViewStyleChanged(this);
}

void RV_TBrowserContainerController::containerContentChanged() {
    if (BrowserContainerDelegate* owner = containerDelegate()) owner->containerContentChanged(this);
}

void RV_TBrowserContainerController::windowDidChange() {
    if (BrowserContainerDelegate* owner = containerDelegate()) owner->containerWindowDidChange(this);
}

void RV_TBrowserContainerController::closeContainer() {
    if (BrowserContainerDelegate* owner = containerDelegate()) owner->containerCloseContainer(this);
}

void RV_TBrowserContainerController::finishedInstallingContainer() {
    containerContentChanged();
}

void RV_TBrowserContainerController::updateWindowRestoreState() {}

void RV_TBrowserContainerController::setItemCount(uint64_t count) {
    _itemCount = count;
}

void RV_TBrowserContainerController::setSelectedNodesCount(uint64_t count) {
    _selectedNodesCount = count;
}

// -- Command forwarding.

bool RV_TBrowserContainerController::shouldForwardSelectorToViewController(QOSel selector) {
    // These three begin with "validate" and would pass the prefix test below, so they must be
    // ruled out first. The pane answers them itself.
    static const QOSel kOwnValidations[] = {QOSel("validateMenuItem:"), QOSel("validateUserInterfaceItem:"),
                                            QOSel("validateToolbarItem:")};
    for (const QOSel& own : kOwnValidations)
        if (selector == own) return false;
    const char* name = selector.name();
    // Sorts by name alone: "cmdMoveToTrash:" passes by its prefix, "copy:" fails here but is found
    // in the list below, and "openSelection" is not forwarded. Renaming a command without its
    // prefix therefore cuts it off from the browser view.
    if (std::strncmp(name, "cmd", 3) == 0 || std::strncmp(name, "validate", 8) == 0) return true;
    static const QOSel kEditCommands[] = {QOSel("cut:"), QOSel("copy:"), QOSel("paste:"), QOSel("delete:"),
                                          QOSel("selectAll:")};
    for (const QOSel& edit : kEditCommands)
        if (selector == edit) return true;
    return false;
}

bool RV_TBrowserContainerController::respondsToSelector(QOSel selector) const {
    // The pane's own methods come first, so "cmdBack:" is answered without asking the browser view
    // controller.
    if (RV_TViewController::respondsToSelector(selector)) return true;
    return _browserViewController && shouldForwardSelectorToViewController(selector) &&
           browserViewController()->respondsToSelector(selector);
}

QOObject* RV_TBrowserContainerController::forwardingTargetForSelector(QOSel selector) const {
    // Uses the same conditions as respondsToSelector. The two must stay in step, or the pane would
    // claim commands that it then fails to deliver.
    if (_browserViewController && shouldForwardSelectorToViewController(selector) &&
        browserViewController()->respondsToSelector(selector))
        return browserViewController();
    return RV_TViewController::forwardingTargetForSelector(selector);
}

const QOMethodSignature* RV_TBrowserContainerController::instanceMethodSignatureForSelector(QOSel selector) {
    if (const QOMethodSignature* own = Class()->instanceMethodSignatureForSelector(selector)) return own;
    // No instance is at hand here, so the signature comes from the RV_TBrowserViewController class
    // instead of the controller now in use.
    if (shouldForwardSelectorToViewController(selector))
        return RV_TBrowserViewController::Class()->instanceMethodSignatureForSelector(selector);
    return nullptr;
}

bool RV_TBrowserContainerController::validateMenuItem(QOMenuItem* item) {
    return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
}

bool RV_TBrowserContainerController::validateMenuItem_withObject(QOMenuItem* item, QOObject* object) {
    // An object that does not respond to the item's action cannot have the item enabled, whatever
    // its validators would say.
    if (!item || !object || !object->respondsToSelector(item->action())) return false;
    // The menu validator is preferred and the general one is used only in its absence. With
    // neither, the item is reported as invalid.
    if (object->respondsToSelector(QOSel("validateMenuItem:")))
        return object->performSelector_withObject(QOSel("validateMenuItem:"), QOArg(item)).b;
    if (object->respondsToSelector(QOSel("validateUserInterfaceItem:")))
        return object->performSelector_withObject(QOSel("validateUserInterfaceItem:"), QOArg(item)).b;
    return false;
}

// -- The pane.

RV_TBrowserViewController* RV_TBrowserContainerController::browserViewController() const {
    // The cast is unchecked, so the field must hold nothing but an RV_TBrowserViewController or
    // null. Callers test the field before using the result.
    return static_cast<RV_TBrowserViewController*>(_browserViewController.get());
}

TRENodeVector RV_TBrowserContainerController::targetPath() const {
    return _targetPath;
}

TRENode RV_TBrowserContainerController::target() const {
    if (_targetPath.empty()) return TRENode();
    const TRENode& last = _targetPath.back();
    // An alias at the end of the path is followed to its target, so the result can differ from
    // targetPath().back(). An alias that cannot be resolved is returned as it is.
    if (last.IsAlias()) {
        const TRENode resolved = last.GetTargetedNode();
        if (resolved) return resolved;
    }
    return last;
}

TRENode RV_TBrowserContainerController::sidebarTarget() const {
    // Follows the root the browser view really shows, not the stored path, and is null while there
    // is no browser view.
    return _browserViewController ? originalNodeForNode(browserViewController()->browserRoot()) : TRENode();
}

RV_TNodeViewSettings* RV_TBrowserContainerController::viewSettings() const {
    return _viewSettings.get();
}

RV_TNodeViewSettings* RV_TBrowserContainerController::nodeViewSettings() const {
    const TRENode node = target();
    // Returning the current object for an unchanged node keeps its state and lets setViewSettings
    // stop at its first test. As target() follows aliases, an alias and its folder lead to the
    // same node here.
    if (_viewSettings && _viewSettings->node() == node) return _viewSettings.get();
    return RV_TNodeViewSettings::settingsForNode(node);
}

TGroupBy RV_TBrowserContainerController::groupBy() const {
    return _groupBy;
}

bool RV_TBrowserContainerController::inBrowseMode() const {
    BrowserContainerDelegate* owner = containerDelegate();
    return owner && owner->containerInBrowseMode(const_cast<RV_TBrowserContainerController*>(this));
}

bool RV_TBrowserContainerController::browserViewHasFocus() const {
    if (!_browserViewController) return false;
    // viewNoLoad() avoids creating the view just to answer a question about focus.
    QOView* own = browserViewController()->viewNoLoad();
    QOWindow* win = own ? own->window() : nullptr;
    // The first responder need not be a view; the cast then gives null and the answer is false.
    // Focus in a subview, such as a text field inside the pane, counts as focus.
    QOView* responder = win ? qo_cast<QOView>(win->firstResponder()) : nullptr;
    return responder && (responder == own || responder->isDescendantOf(own));
}

bool RV_TBrowserContainerController::shouldShowRecents() const {
    BrowserContainerDelegate* owner = containerDelegate();
    return owner && owner->shouldShowRecents();
}


QOWindow* RV_TBrowserContainerController::window() {
    QOView* view = viewNoLoad();
    return view ? view->window() : nullptr;
}

bool RV_TBrowserContainerController::usesSuggestions() const {
    return _usesSuggestions;
}

bool RV_TBrowserContainerController::showScopeBar() const {
    return true;
}


// -- Kinds of pane.

bool RV_TBrowserContainerController::isBackupBrowser() const {
    return false;
}

bool RV_TBrowserContainerController::isSnapshotImageBrowser() const {
    return false;
}

bool RV_TBrowserContainerController::isChronarBrowser() const {
    // Built from the two answers above, so it follows when either of them changes.
    return isBackupBrowser() || isSnapshotImageBrowser();
}

bool RV_TBrowserContainerController::isDesktop() const {
    return false;
}

bool RV_TBrowserContainerController::isAppCentric() const {
    return false;
}

bool RV_TBrowserContainerController::downloadsUbiquitousContents() const {
    return false;
}

bool RV_TBrowserContainerController::allowsNewDocumentButton() const {
    return false;
}

bool RV_TBrowserContainerController::shouldEnableShareButton() const {
    return TUIPolicyManager::GetInterfaceLevel() != TUIPolicyManager::kInterfaceLevelBackup;
}

// -- Items.

bool RV_TBrowserContainerController::nodeIsDimmed(const TRENode& node) const {
    return node.IsDimmed();
}

bool RV_TBrowserContainerController::panelDisableNode(const TRENode& node) const {
    // Follows nodeIsDimmed, so a change to the dimming rule also changes which items are disabled.
    return nodeIsDimmed(node);
}

bool RV_TBrowserContainerController::urlIsDimmed(QOURL* url) const {
    (void)url;
    return false;
}

bool RV_TBrowserContainerController::nodeIsExcluded(const TRENode& node) const {
    (void)node;
    return false;
}

bool RV_TBrowserContainerController::canBrowseNode(const TRENode& node) const {
    return node.CanBrowse(false);
}

bool RV_TBrowserContainerController::allowsBrowsingPackages() const {
    return false;
}

bool RV_TBrowserContainerController::canSelectNode(const TRENode& node) const {
    (void)node;
    return true;
}

bool RV_TBrowserContainerController::allowsMultipleSelection() const {
    return true;
}

bool RV_TBrowserContainerController::canClickDimmedNodes() const {
    return false;
}

bool RV_TBrowserContainerController::canShare() const {
    return true;
}

bool RV_TBrowserContainerController::canDuplicateItems() const {
    return true;
}

bool RV_TBrowserContainerController::canRenameItems() const {
    return true;
}

bool RV_TBrowserContainerController::canMoveItemsToTrash() const {
    return true;
}

bool RV_TBrowserContainerController::optivShouldShowOpenButtonForNode(const TRENode& node) const {
    (void)node;
    return true;
}

bool RV_TBrowserContainerController::shouldTypeSelectForEvent_withCurrentSearchString(
    QOEvent* event, QOString* searchString) const {
    (void)event;
    (void)searchString;
    // The pane declines every event, while the base browser view controller's method of the same
    // name refuses only a leading space.
    return false;
}

TRENode RV_TBrowserContainerController::originalNodeForNode(const TRENode& node) const {
    // Returns the node unchanged. sidebarTarget() and adjustWindowProxyNode() both go through this
    // method, so a mapping made here reaches the sidebar and the window proxy together.
    return node;
}

void RV_TBrowserContainerController::adjustWindowProxyNode(TRENode& node) const {
    node = originalNodeForNode(node);
}

TRENode RV_TBrowserContainerController::targetForOriginalNode(const TRENode& node) const {
    return node;
}

TRENode RV_TBrowserContainerController::liveViewSettingsNodeForNode(const TRENode& node) const {
    return node;
}

TRENode RV_TBrowserContainerController::snapshotNode() const {
    return TRENode();
}

QOArray* RV_TBrowserContainerController::appCustomMenuItemsForNodes(const TRENodeVector& nodes) {
    (void)nodes;
    return nullptr;
}



// -- Notices: the base pane does nothing with most of them.

void RV_TBrowserContainerController::browserSelectionChanged() {
    // The path bar is updated before the delegate hears of the new selection.
    setPathBarTarget();
    if (BrowserContainerDelegate* owner = containerDelegate()) owner->containerSelectionChanged(this);
}



void RV_TBrowserContainerController::viewDidFullyPopulate() {}

void RV_TBrowserContainerController::viewContentChanged() {}

void RV_TBrowserContainerController::prefetchEnableStates(const TRENodeVector& nodes) {
    (void)nodes;
}

void RV_TBrowserContainerController::clickedOnDisabledNode(const TRENode& node) {
    (void)node;
}

void RV_TBrowserContainerController::openSelection() {}

void RV_TBrowserContainerController::openOptivNode(const TRENode& node) {
    (void)node;
}

void RV_TBrowserContainerController::openLocation_origin(const TRENode& location, const TString& origin) {
    (void)location;
    (void)origin;
}

void RV_TBrowserContainerController::openLocation_origin(const TRENode& location, ISpawnOrigin*) {
    // The origin object is dropped, and the call goes on to the string overload with a
    // default-constructed origin.
    openLocation_origin(location, TString());
}

bool RV_TBrowserContainerController::handleOptivWithEvent(QOEvent* event) {
    (void)event;
    return false;
}

void RV_TBrowserContainerController::cmdBack(QOObject* sender) {
    (void)sender;
    // The flag is the direction: true goes back, and cmdForward passes false to the same method.
    backForwardCommon(true);
}

void RV_TBrowserContainerController::cmdForward(QOObject* sender) {
    (void)sender;
    backForwardCommon(false);
}



void RV_TBrowserContainerController::searchDidBeginWithScopes_selectedScopeIndex(
    const std::vector<TString>& scopes, int64_t index) {
    if (BrowserContainerSearching* owner = searchingDelegate())
        owner->searchDidBeginWithScopes_selectedScopeIndex(scopes, index);
}


void RV_TBrowserContainerController::windowWillStartLiveResize(QONotification* note) {
    (void)note;
}

void RV_TBrowserContainerController::windowDidEndLiveResize(QONotification* note) {
    (void)note;
}

// -- The pane's own steps.



void RV_TBrowserContainerController::disableHistoryAndDoWork(rstd::unique_function<void()> work) {
    // Runs the work synchronously, so it has finished when this returns; an empty function is
    // skipped because there is nothing to call.
    if (work) work();
}


void RV_TBrowserContainerController::setTargetIsPopulated(bool populated) {
    _targetIsPopulated = populated;
}
