// RV_TBrowserViewController: construction, the hook-up to container and data source, the
// handling of a data-source change, preference reactions, event flushing and tear-down.
#include "Browser/RV_TBrowserViewController.h"

#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"
#include "Shared/TCountedSetUp.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "ItemInfo/StPVIconFetcherHelper.h"
#include "Nodes/TNodeEvent.h"
#include "Operations/TNodeOperations.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/UDefaults.h"

#include <limits>
#include <utility>

// Ties one browser view to its container and its data source through observations that are set up
// in layers: initCommon follows preferences and completed undoable actions, setContainerController
// follows the container's settings, configureView follows the content insets, and setDataSource
// follows the change notification. Changes from the data source go first to dataSourceChanged,
// where a subclass applies them, and then to the container. Questions about items travel the other
// way, straight to the container. The callbacks hold the controller weakly and take a strong
// reference only while they run. aboutToTearDown undoes the layers, ending the observations before
// it drops the data source.
QO_DEFINE_CLASS(RV_TBrowserViewController, RV_TBaseBrowserViewController)
QO_PROPERTY("sortBy", sortBy, setSortBy)
QO_PROPERTY("initialConfigInProgress", isInitialConfigInProgress, setInitialConfigInProgress)
QO_PROPERTY("grouping", isGrouping, setGrouping)
QO_PROPERTY("selectionHasBeenHandled", selectionHasBeenHandled, setSelectionHasBeenHandled)
QO_READONLY_PROPERTY("itemCount", itemCount)
QO_READONLY_PROPERTY("NimbraMode", NimbraMode)
QO_ADOPTS(SLUIActionViewControllerDelegate)
QO_ADOPTS(QOScrollViewDelegate)
QO_ADOPTS(TThumbnailExtractorDelegate)
QO_METHOD(fetchIconifiedThumbnails, "fetchIconifiedThumbnails")
QO_METHOD(invalidateThumbnailForKeyNodes, "invalidateThumbnailForKeyNodes:")
QO_METHOD(thumbnailTargetNodeForNode, "thumbnailTargetNodeForNode:")
QO_METHOD(actionControllerDidFinishAction_error, "actionControllerDidFinishAction:error:")
QO_METHOD(didScrollInScrollView, "didScrollInScrollView:")
QO_METHOD(nodeIsDimmed, "nodeIsDimmed:")
QO_METHOD(canBrowseNode, "canBrowseNode:")
QO_METHOD(allowsBrowsingPackages, "allowsBrowsingPackages")
QO_METHOD(prefetchEnableStates, "prefetchEnableStates:")
QO_METHOD(canSelectNode, "canSelectNode:")
QO_METHOD(allowsMultipleSelection, "allowsMultipleSelection")
QO_METHOD(canClickDimmedNodes, "canClickDimmedNodes")
QO_METHOD(clickedOnDisabledNode, "clickedOnDisabledNode:")
// -- begin: keys registrations
QO_METHOD(panelDisableNode, "panelDisableNode:")
QO_METHOD(openOptivNode, "openOptivNode:")
QO_METHOD(optivShouldShowOpenButtonForNode, "optivShouldShowOpenButtonForNode:")
QO_METHOD(optivHandleEvent, "optivHandleEvent:")
QO_METHOD(validateEditTags, "validateEditTags:")
QO_METHOD(cmdEditTags, "cmdEditTags:")
QO_METHOD(swipeWithEvent, "swipeWithEvent:")
QO_METHOD(performDrop, "performDrop")
// -- end: keys registrations

// -- begin: pressure registrations
// -- end: pressure registrations

QO_END_CLASS

namespace {

using WeakController = TQOWeakPtr<RV_TBrowserViewController>;

// Preferences whose changes the controller follows.
constexpr UDefaults::RegistryID kShowAllExtensionsPref =
    UDefaults::RegistryID(8);                                                  // "MeridaneShowAllExtensions"
constexpr UDefaults::RegistryID kShowAllFilesPref = UDefaults::RegistryID(21); // "MeridaneShowAllFiles"
constexpr UDefaults::RegistryID kSortFoldersFirstPref = UDefaults::RegistryID(171); // "_RXSortFoldersFirst"

// The store announces a preference with the registry's own key object; observers filter by it.
QOObject* PreferenceKeyObject(UDefaults::RegistryID id) {
    // The registry's key string is constant while the observer interface takes a mutable object
    // pointer. The cast only bridges the two types; nothing here writes through it.
    return const_cast<QOString*>(UDefaults::StrKey(id).StringRef());
}

// Observes a preference change, calling `member` on the controller while it lives.
void ObservePreference(std::vector<TNotificationCenterObserver>& observers,
                       RV_TBrowserViewController* controller, UDefaults::RegistryID id,
                       void (RV_TBrowserViewController::*member)()) {
    // The observer lives in the controller's own list, so a strong capture would make the
    // controller keep itself alive.
    WeakController weakThis(controller);
    StartObserving(
        observers, TString(kRovanPreferencesChangedNotification),
        [weakThis, member]() {
            // The locked reference keeps the controller alive until the member has returned, even
            // if the reaction drops its last other owner.
            if (TQORef<RV_TBrowserViewController> self = weakThis.LockRef()) (self.get()->*member)();
        },
        PreferenceKeyObject(id));
}

// One shared nil node, built on first use, so that target() can choose between two existing nodes.
const TRENode& NilNode() {
    static const TRENode nilNode;
    return nilNode;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

RV_TBrowserViewController*
RV_TBrowserViewController::initWithTargetPath_containerLayoutManager_containerController(
    const TRENodeVector& targetPath, RV_TContainerLayoutManager* layoutManager,
    RV_TBrowserContainerController* container) {
    // nibName() is virtual and answers null here; a subclass with a nib supplies its name.
    initWithNibName(nibName());
    // This comes before viewSettings() is read below: the observation it starts asks for the
    // initial value, which hands the container's current settings to this controller at once.
    setContainerController(container);
    // Without a container the mode is off, and so are the application icons for library folders,
    // which take the same value here.
    const bool nimbra = container && container->isNimbra();
    _NimbraMode = nimbra;
    _allowAppCentricLibraryIcons = nimbra;
    _containerLayoutManager = layoutManager;
    _contentInsetsLayoutGuide =
        layoutManager ? layoutManager->browserScrollViewVerticalContentInsetsLayoutGuide() : nullptr;
    // Grouping by name shows no groups.
    RV_TNodeViewSettings* settings = viewSettings();
    // Missing settings count as 0, no grouping. So 0 and 'pnam' both give false in the next line,
    // and any other key gives true.
    const TGroupBy grouping = settings ? settings->groupBy() : 0;
    setGrouping(grouping != 0 && grouping != 'pnam');
    // The call is virtual and comes last, so an override finds the container, the mode, the layout
    // manager and the grouping already set.
    computeTargetPathsFor(targetPath);
    return this;
}

// Sets up what does not depend on a container or a loaded view. The observers made here stay in
// _notificationObservers until StopObservers clears the list.
void RV_TBrowserViewController::initCommon() {
    RV_TBaseBrowserViewController::initCommon();
    // Paired with Finalize in the destructor, so each controller that runs initCommon must do so
    // exactly once for the count to balance.
    TCountedSetUp::Initialize();
    _sortBy = 'none';
    // The controller passes itself as the delegate, and aboutToTearDown drops this object early;
    // code that uses thumbnailController() has to expect null from then on.
    _thumbnailController = TThumbnailExtractorController::MakeInstance(
        this, kFIFOQueueStyle, TThumbnailExtractorController::kDefaultPerThumbCoalesceCompletionDelay);
    _layoutConstraints = QOMutableArray::arrayWithCapacity(0);

    // Each preference has its own cost: extensions synchronise the open containers, folders-first
    // re-sorts, and hidden files announce a changed child list for every open container.
    ObservePreference(_notificationObservers, this, kShowAllExtensionsPref,
                      &RV_TBrowserViewController::showAllExtensionsPrefChanged);
    ObservePreference(_notificationObservers, this, kSortFoldersFirstPref,
                      &RV_TBrowserViewController::sortFoldersFirstPrefChanged);
    ObservePreference(_notificationObservers, this, kShowAllFilesPref,
                      &RV_TBrowserViewController::showHiddenFilesPreferenceChanged);
    WeakController weakThis(this);
    // When an undoable action completes, the events still pending in the data source are flushed,
    // so the view need not wait for their normal handling. No key object is given, unlike for the
    // preference observers.
    StartObserving(
        _notificationObservers, TString(kRovanUndoableActionCompletedNotification),
        [weakThis]() {
            TQORef<RV_TBrowserViewController> self = weakThis.LockRef();
            // Both checks are needed: the controller may have gone, or it may live on without a
            // data source, as it does after aboutToTearDown.
            if (!self || !self->dataSource()) return;
            // flushPendingEvents takes the address of a completion; the empty function says that
            // nobody waits for this flush.
            rstd::unique_function<void()> nothing;
            self->dataSource()->flushPendingEvents(&nothing);
        },
        nullptr);
}

RV_TBrowserViewController::~RV_TBrowserViewController() {
    TCountedSetUp::Finalize();
}

// Runs once the view exists: attaches the context menu, sets the minimum size, takes over the
// scroll view and starts following the content insets. The browser view and the scroll view may
// each be absent, and the steps that need them are then skipped.
void RV_TBrowserViewController::configureView() {
    RV_TBaseBrowserViewController::configureView();
    QOView* view = browserView();
    if (view) view->setMenu(RV_TContextMenu::contextMenuWithDelegate(this));

    // Column and media browsers size their browser view; the others their scroll view.
    const TViewStyle style = viewStyle();
    // For 'clmv' and 'medv' the constraints go on the browser view itself; for example, a style of
    // 'none' falls through to the scroll view.
    QOView* sized = (style == 'clmv' || style == 'medv') ? view : scrollView();
    if (sized) {
        // minimumViewSize() is virtual and is read once here, so a later change of its answer does
        // not alter these constraints.
        const QOSize minimum = minimumViewSize();
        QOLayoutConstraint* width =
            sized->widthAnchor()->constraintGreaterThanOrEqualToConstant(minimum.width);
        width->setIdentifier(QOSTR("Browser View Min Width"));
        QOLayoutConstraint* height =
            sized->heightAnchor()->constraintGreaterThanOrEqualToConstant(minimum.height);
        height->setIdentifier(QOSTR("Browser View Min Height"));
        // Only the height gets its own priority, 510; the width keeps the one it was created with.
        // The two limits therefore need not give way together when space is short.
        height->setPriority(510);
        QOArray* constraints = QOArray::arrayWithObjects({width, height});
        QOLayoutConstraint::activateConstraints(constraints);
        _minimumSizeConstraints = constraints;
    }

    if (QOScrollView* scroller = scrollView()) {
        // The insets come from the container layout manager through refreshSubviewContentInsets.
        // Automatic adjustment would be a second source changing the same values.
        scroller->setAutomaticallyAdjustsContentInsets(false);
        // Makes didScrollInScrollView arrive here; aboutToTearDown takes the delegate away again.
        scroller->setDelegate(this);
    }

    if (_containerLayoutManager) {
        WeakController weakThis(this);
        // The initial option runs the refresh once as the observation starts, so the view has the
        // current insets without waiting for the accessories to change.
        _contentInsetsDidChangeObserver.StartObservingPriv(
            TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([weakThis]() {
                                                  if (TQORef<RV_TBrowserViewController> self =
                                                          weakThis.LockRef())
                                                      self->refreshSubviewContentInsets();
                                              }),
                                              {_containerLayoutManager.get()}, "browserViewContentInsets"),
            _containerLayoutManager.get(), "browserViewContentInsets", QOKeyValueObservingOptionInitial);
    }
}

// ---------------------------------------------------------------------------------------------
// Container and data source

void RV_TBrowserViewController::setContainerController(RV_TBrowserContainerController* container) {
    // The old container is read before the base class replaces it; afterwards the comparison could
    // no longer tell a change.
    RV_TBrowserContainerController* current = containerController();
    const bool changed = container != current;
    // Stops before the swap, so settings of the old container cannot arrive while the new one is
    // being installed.
    if (changed) _viewSettingsObserver.StopObserving();
    RV_TBaseBrowserViewController::setContainerController(container);
    // A null container leaves the settings observation stopped. The same container again keeps the
    // running observation and does not deliver the initial value twice.
    if (!container || !changed) return;
    WeakController weakThis(this);
    TQOWeakPtr<RV_TBrowserContainerController> weakContainer(container);
    _viewSettingsObserver.StartObservingPriv(
        TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([weakThis, weakContainer]() {
                                              TQORef<RV_TBrowserViewController> self = weakThis.LockRef();
                                              TQORef<RV_TBrowserContainerController> owner =
                                                  weakContainer.LockRef();
                                              // Reads the settings from the container when the
                                              // callback runs, not when it was made, so the newest
                                              // value is passed on. Both objects must still exist.
                                              if (self && owner) self->setViewSettings(owner->viewSettings());
                                          }),
                                          {container}, "viewSettings"),
        container, "viewSettings", QOKeyValueObservingOptionInitial);
}

void RV_TBrowserViewController::setDataSource(RV_TBrowserViewDataSource* dataSource) {
    // Without this return, setting the same data source again would restart its observation.
    if (dataSource == _dataSource.get()) return;
    if (_dataSource) _dataSourceChangedObserver.StopObserving();
    // The new source must be stored before observing starts, because StartObservingDataSource uses
    // _dataSource as the sender to listen to.
    _dataSource = dataSource;
    if (dataSource) StartObservingDataSource();
}

// -- The container's answers about items. Without a container (gone or torn down) every question
// answers false and every notice goes nowhere.

bool RV_TBrowserViewController::nodeIsDimmed(const TRENode& node) {
    // The strong reference keeps the container alive for the length of the call; the forwarding
    // methods below do the same.
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->nodeIsDimmed(node);
}

bool RV_TBrowserViewController::canBrowseNode(const TRENode& node) {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->canBrowseNode(node);
}

bool RV_TBrowserViewController::allowsBrowsingPackages() {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->allowsBrowsingPackages();
}

void RV_TBrowserViewController::prefetchEnableStates(const TRENodeVector& nodes) {
    if (TQORef<RV_TBrowserContainerController> container = containerController())
        container->prefetchEnableStates(nodes);
}

bool RV_TBrowserViewController::canSelectNode(const TRENode& node) {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->canSelectNode(node);
}

bool RV_TBrowserViewController::allowsMultipleSelection() {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->allowsMultipleSelection();
}

bool RV_TBrowserViewController::canClickDimmedNodes() {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->canClickDimmedNodes();
}

void RV_TBrowserViewController::clickedOnDisabledNode(const TRENode& node) {
    if (TQORef<RV_TBrowserContainerController> container = containerController())
        container->clickedOnDisabledNode(node);
}

// Listens only to the current data source. A notification without user info, or without change
// data of the expected class under the key, is ignored as a whole: neither the view nor the
// container hears of it.
void RV_TBrowserViewController::StartObservingDataSource() {
    WeakController weakThis(this);
    _dataSourceChangedObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(
            rstd::unique_function<void(QONotification*)>([weakThis](QONotification* note) {
                TQORef<RV_TBrowserViewController> self = weakThis.LockRef();
                if (!self || !note) return;
                QODictionary* info = note->userInfo();
                if (!info) return;
                auto* data = qo_cast<RV_TBVDSChangedNotificationData>(info->objectForKey(
                    QOString::stringWithUTF8String(kBrowserViewDataSourceChangedNotificationDataKey)));
                if (!data) return;
                // Holds the change data through both calls below, since applying the changes runs
                // subclass code and the data is needed again afterwards.
                TQORef<RV_TBVDSChangedNotificationData> held(data);
                // The view applies the changes before the container is told that it has
                // synchronised. In the other order the container would ask a view that still shows
                // the old rows.
                self->dataSourceChanged(held->dataSourceChangedList());
                self->viewDidSyncToDataSource(held.get());
            })),
        TString(kBrowserViewDataSourceChangedNotification), _dataSource.get());
}

void RV_TBrowserViewController::viewDidSyncToDataSource(RV_TBVDSChangedNotificationData* changes) {
    if (TQORef<RV_TBrowserContainerController> container = containerController())
        container->viewDidSyncToDataSource(changes);
}

void RV_TBrowserViewController::viewDidFullyPopulate() {
    if (TQORef<RV_TBrowserContainerController> container = containerController())
        container->viewDidFullyPopulate();
}

// ---------------------------------------------------------------------------------------------
// Target path

TRENode RV_TBrowserViewController::target() {
    // For a resolved path of A, B, C the target is C. Because the resolved path is used, an alias
    // at the end gives the item it points to once that is known.
    return _resolvedTargetPath.empty() ? NilNode() : _resolvedTargetPath.back();
}

TRENode RV_TBrowserViewController::browserRoot() {
    return target();
}

// Keeps two paths of equal length: the one given, and a copy in which each element may be replaced
// by the item to show. Element 2 of one always corresponds to element 2 of the other.
void RV_TBrowserViewController::computeTargetPathsFor(const TRENodeVector& path) {
    // Both helpers live to the end of the method, so the changes of the two counts enclose the
    // update of both paths and observers do not read them half done.
    StChangeValueForKeyHelper itemCountChange(this, "itemCount");
    StChangeValueForKeyHelper selectedCountChange(this, "selectedNodesCount");
    _unResolvedTargetPath = path;
    _resolvedTargetPath = path;
    for (TRENode& element : _resolvedTargetPath) {
        // Without waiting: an alias whose item is missing or not resolved yet stays as given.
        const TRENode targeted = element.GetOriginalNodeForReplica().GetTargetedNode();
        // For a path of a folder and an alias, a resolved alias is replaced in place by its
        // target's presentation node, while a nil answer leaves the alias where it is.
        if (targeted) element = targeted.PresentationNode();
    }
}

// ---------------------------------------------------------------------------------------------
// Views

QOView* RV_TBrowserViewController::baseView() {
    return view();
}

QOView* RV_TBrowserViewController::browserView() {
    // Asks for the view without loading it, so a mere question about the browser view never
    // triggers loading. baseView() above goes through view() instead.
    if (!viewNoLoad()) return nullptr;
    return _browserView.Lock();
}

void RV_TBrowserViewController::setBrowserView(QOView* view) {
    // Stored weakly: the view hierarchy owns the view, and browserView() answers null once it has
    // gone.
    _browserView = view;
}

bool RV_TBrowserViewController::makeBrowserViewFirstResponder() {
    QOView* view = browserView();
    QOWindow* window = view ? view->window() : nullptr;
    // False also when there is no browser view or it is not in a window; true only if the window
    // accepted the view.
    return window && window->makeFirstResponder(view);
}

void RV_TBrowserViewController::browserViewEffectiveAppearanceChanged() {
    // Scoped to the method, so the helper stays in place for as long as the base class handles the
    // new appearance.
    StPVIconFetcherHelper allowFetching;
    RV_TBaseBrowserViewController::browserViewEffectiveAppearanceChanged();
}

// Also handles a view that is in no window: the guide constraints are still looked at, but the
// full-screen limits are set only when there is a window to take them.
void RV_TBrowserViewController::browserViewDidMoveToWindow() {
    RV_TBaseBrowserViewController::browserViewDidMoveToWindow();
    activateLayoutGuideRelatedConstraintsIfNeeded();
    QOView* view = browserView();
    if (QOWindow* window = view ? view->window() : nullptr) {
        window->setMinFullScreenContentSize(minimumViewSize());
        constexpr double kLargest = std::numeric_limits<double>::max();
        // The largest double in both directions leaves full-screen content without a practical
        // upper limit.
        window->setMaxFullScreenContentSize(QOSize{kLargest, kLargest});
    }
}

QODictionary* RV_TBrowserViewController::browserViewState() {
    return QODictionary::dictionary();
}

// ---------------------------------------------------------------------------------------------
// Questions the container answers

TString RV_TBrowserViewController::searchString() {
    TQORef<RV_TBrowserContainerController> container = containerController();
    // Without a container the text is empty, which a caller cannot tell from an empty search
    // field.
    return container ? TString(container->searchFieldText()) : TString();
}

bool RV_TBrowserViewController::downloadsUbiquitousContents() {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->downloadsUbiquitousContents();
}

bool RV_TBrowserViewController::isSnapshotImageBrowser() {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->isSnapshotImageBrowser();
}

bool RV_TBrowserViewController::isBackupBrowser() {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->isBackupBrowser();
}

bool RV_TBrowserViewController::isChronarBrowser() {
    TQORef<RV_TBrowserContainerController> container = containerController();
    return container && container->isChronarBrowser();
}

bool RV_TBrowserViewController::inBrowseMode() {
    TQORef<RV_TBrowserContainerController> container = containerController();
    // The exception among these questions: without a container the answer is true, so the view
    // behaves as in ordinary browsing.
    return container ? container->inBrowseMode() : true;
}

// ---------------------------------------------------------------------------------------------
// Preference reactions

void RV_TBrowserViewController::showAllExtensionsPrefChanged() {
    syncAllContainers();
}

void RV_TBrowserViewController::sortFoldersFirstPrefChanged() {
    // The sort key stays as it is; only the placing of folders changes, so a re-sort is enough and
    // no container is listed again.
    resortDataSource(true);
}

// openedContainers() returns a copy, so containers may open or close while the events are handled
// without disturbing the loop. Each event names the container as both of its nodes.
void RV_TBrowserViewController::showHiddenFilesPreferenceChanged() {
    // The data source re-lists each open container with the new visibility.
    for (const TRENode& container : openedContainers())
        TNodeEventHandler::SendNodeEvent(TNodeEvent(container, container, kNodeEventChildListUpdated, 0));
}

// ---------------------------------------------------------------------------------------------
// Event flow

void RV_TBrowserViewController::flushNodeEventsWithCompletion(rstd::unique_function<void()> completion) {
    // Without a data source the completion is never called, so a caller must not leave work that
    // has to happen to it alone.
    if (_dataSource) _dataSource->flushPendingEvents(&completion);
}

void RV_TBrowserViewController::delayNodeEventHandling(double seconds) {
    if (!_dataSource) return;
    // The lock is not recursive, so this method must not be called by code that already holds it.
    // The lock is released when the method returns, not after the delay.
    StQOReadLock lock(_dataSource.get());
    _dataSource->delayNodeEventHandling(seconds);
}

void RV_TBrowserViewController::cancelDelayedNodeEventHandling() {
    if (!_dataSource) return;
    // Takes the same lock as delayNodeEventHandling, with the same condition on the caller.
    StQOReadLock lock(_dataSource.get());
    _dataSource->cancelDelayedNodeEventHandling();
}

// ---------------------------------------------------------------------------------------------
// Tear-down

void RV_TBrowserViewController::aboutToTearDown() {
    // Makes repeated calls harmless to the state below: once the controller is torn down, nothing
    // is released a second time.
    if (isTornDown()) return;
    // The container closed the target before; other containers are closed by the subclasses.
    _openContainerMap.clear();
    // Each fetcher is told to stop before the list lets go of it, since others may share the
    // fetcher and keep it alive.
    for (const std::shared_ptr<TIconFetcher>& fetcher : _pendingIconFetchers)
        fetcher->AboutToTearDown();
    _pendingIconFetchers.clear();
    // Users of the thumbnail controller check for it: a redraw may still come before the view
    // leaves its window.
    _thumbnailController.reset();
    _nodeBeingEdited = TRENode();
    if (QOScrollView* scroller = scrollView()) scroller->setDelegate(nullptr);
    // Observations end before the overlays and the data source go, so no notification can reach a
    // controller that is half dismantled.
    StopObservers();
    configureForNoDocuments(false);
    configureForLoadingUI(false);
    // Goes through the virtual setter rather than clearing the field, so an override also learns
    // that the data source has gone.
    setDataSource(nullptr);
    // The base class comes last, after this layer has released its own fetchers, observers,
    // overlays and data source.
    RV_TBaseBrowserViewController::aboutToTearDown();
}

void RV_TBrowserViewController::StopObservers() {
    // Stopped before the unbinding, so that new settings cannot arrive from the container while
    // the bindings to the old ones are being undone.
    _viewSettingsObserver.StopObserving();
    unbindViewSettings();
    _contentInsetsDidChangeObserver.StopObserving();
    _scrollViewWillLiveScrollObserver.StopObserving();
    _dataSourceChangedObserver.StopObserving();
    // Destroys the observers that initCommon made: the three for preferences and the one for
    // completed undoable actions.
    _notificationObservers.clear();
}
