// The guts of the embeddable browser view: the view controller behind RVRovanView. It owns the
// overlay bars and, while the host's window is ordered in, one browser container (with the browser
// view controller, the data source and the history); ordering the window out tears the container
// down after a grace period of 10 s. It decides which folder is shown (directory URL requests,
// deferred retargeting) and turns the host's answers into targets and choices.
//
// The class also holds the library's process-wide services: their set-up and teardown run through
// the counted set-up of Shared/TCountedSetUp.h, which initializeCounted and finalizeCounted
// forward to (one count under one mutex: only the first user builds, only the last tears down).
//
// Main thread only (the counted set-up: any thread).
#pragma once

#include "Browser/BrowserContainerProtocols.h"
#include "Browser/RVContainerController.h"
#include "Browser/RV_TBrowserContentViewController.h"
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Public/RVLocationPopUpDelegate.h"
#include "Browser/RV_NewFolderController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"
#include "Shared/TString.h"
#include "Shared/TViewStyle.h"
#include "Shared/TriStateBool.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

class QOClass;
class QODictionary;

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class QOArray;
class QOClass;
class QODictionary;
class QOEvent;
class QOLayoutXAxisAnchor;
class QOMenuItem;
class QOLayoutYAxisAnchor;
class QONotification;
class QOStackView;
class QOURL;
class QOWindow;
class RVBrowserOverlayStackViewController;
class RVContainerController;
class RVRovanView;
class RV_TBrowserContentViewController;
class RV_TBrowserViewController;

class RVRovanViewGutsController : public RV_TViewController,
                                  public QOMenuDelegate,
                                  public BrowserContainerTargeting,
                                  public BrowserContainerSearching,
                                  public BrowserContainerDelegate,
                                  public RVLocationPopUpDelegate,
                                  public RVBrowserOverlayStackViewDelegate {
    QO_CLASS(RVRovanViewGutsController, RV_TViewController)
public:
    // TCountedSetUp::Initialize: the first raise of the count builds the services, on the calling
    // thread; inside the file manager itself it raises a generic platform exception instead.
    static void initializeCounted();
    // TCountedSetUp::Finalize: the last lowering tears the services down on the main thread (from
    // another thread it is queued there). A call without a matching initializeCounted does nothing.
    static void finalizeCounted();

    // Installs, once per process, the observer of the host application's will-terminate
    // notification, which marks custom nodes as never to be destroyed from then on.
    static void watchForApplicationTermination();

    // Tests: replaces the check for running inside the file manager (null restores it).
    static void SetInsideRovanProcessCheckForTesting(bool (*check)());

    // -- begin: setup
    // Posts one empty toolkit event (type 13, subtype 6) to the end of the application's queue
    // for each unit of the set-up count, so that the host's run loop wakes and drains its
    // autorelease pools once per event; at a count of 0 it posts nothing. Any thread (the events
    // are posted on the main thread).
    static void triggerAutoreleasePoolsToDrain();
    // -- end: setup

    // -- begin: guts
    // -- Construction and configuration.
    // init (with the nib name "RovanView"), then the view is kept weakly.
    RVRovanViewGutsController* initWithView(RVRovanView* view);
    // The base's, then the panel options true and the overlay bars' controller made.
    void initCommon() override;
    // Once after the view is loaded: responder chain, overlay bars, observations, the content
    // pane bound to the active container, expanded.
    void configureView() override;
    // Puts the overlay bars over the guts' view and wires them to the guts (nothing when the
    // bars' delegate is already the guts).
    void configureOverlayStackViewController();
    void prepareToHideOverlayStackViewController();
    // Lays the bars out for the expanded and animating flags (see the .cpp).
    void updateOverlayViewConstraints();

    // -- Accessors.
    RVRovanView* rovanView() const;
    // Observable ("activeContainer"): the container while shown, else null. A new container is
    // told setAnimating:expanded: with the current flags at once.
    RVContainerController* activeContainer() const;
    void setActiveContainer(RVContainerController* container);
    RV_TBrowserViewController* activeBrowserViewController() const;
    RVBrowserOverlayStackViewController* overlayStackViewController() const;
    RV_TBrowserContentViewController* contentViewController() const;
    // The "RovanView" interface file's content pane, connected once by its builder.
    void setContentViewController(RV_TBrowserContentViewController* content);
    QOStackView* topBrowserOverlayStackView() const;
    QOStackView* bottomBrowserOverlayStackView() const;
    QOLayoutXAxisAnchor* locationAreaLeadingLayoutAnchor() const;
    QOLayoutXAxisAnchor* locationAreaTrailingLayoutAnchor() const;
    QOLayoutXAxisAnchor* whereLabelLeadingLayoutAnchor() const;
    QOLayoutXAxisAnchor* whereLabelTrailingLayoutAnchor() const;
    // Expanded: the guts view's bottom; collapsed: the bars' bottom for the collapsed state.
    QOLayoutYAxisAnchor* anchorForCurrentBottom() const;
    // The guts view's window; the window number of the active container's window (0 without).
    QOWindow* window() const;
    long windowNumber() const;
    bool downloadsUbiquitousContents() const;
    virtual bool sidebarInitiallyVisible() const;
    // True exactly when not a save panel (both).
    virtual bool shouldShowRecents();
    bool contentFlowsUnderToolbar() const;
    // Only the first call counts: it stores the value and tells the bars.
    virtual void setIsSavePanel(bool isSavePanel);
    // Set by the view at creation.
    bool enableAppCentricFeatures() const { return _enableAppCentricFeatures; }
    void setEnableAppCentricFeatures(bool enable) { _enableAppCentricFeatures = enable; }
    // The stored request and-ed with the app-centric flag; a change reloads the view.
    bool showsNewDocumentButton() const;
    void setShowsNewDocumentButton(bool shows);
    // Observable ("expanded", "animatingExpandOrCollapse").
    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    bool animatingExpandOrCollapse() const { return _animatingExpandOrCollapse; }
    void setAnimatingExpandOrCollapse(bool animating);
    // Sends rovanViewDidFinishConfiguration: to the host when it answers it.
    void didFinishConfiguration();
    void aboutToDestroyBrowserView() {}

    // -- Showing and hiding.
    // Builds the container and retargets (only while showing).
    virtual void prepareToShow();
    // Remembers what a later show restores and tears the container down (only while showing).
    virtual void prepareToHide();
    void forceContainerToExist();
    // A target node the library no longer validates is replaced by the fallback node's path.
    void makeTargetPathValid();
    void windowOrderedIn();
    // The hide runs 10 s later (a second call restarts the wait).
    void windowOrderedOut();
    void handlePendingWindowOrderedOut();
    void windowOrderedOutDetails();
    bool isShowing() const { return _showing; }
    // The embeddable view moved into or out of a window: the window flag for textured segmented
    // controls (plain guts only), the live-resize observations.
    void viewDidMoveToWindow();
    void viewDidAppear() override;
    // The menus the guts delegate stay alive while open (both bases' hooks).
    void menuWillOpen(QOMenu* menu) override;
    void menuDidClose(QOMenu* menu) override;
    // -- end: guts

    // -- begin: directory
    // Shows the folder of a URL: answered at once from the URL resolver's cache, else queued
    // while the resolver works. Anything but a file URL is logged and ignored.
    void setDirectoryURL(QOObject* url);
    // A resolution finished: the queued URLs are served strictly in order of arrival.
    void urlResolutionCompleted(QOURL* url);
    // The 1 s fallback: the first queued URL that resolved is shown.
    void handleInitialTargeting();
    // Applies a node now, then a remembered selection.
    void deferredRetargetAndReloadForNode(const TRENode& node);
    // Re-applies the current target (or the fallback) unless URLs are still queued.
    void deferredRetargetAndReload();
    // Queues deferredRetargetAndReload once, for the next turn of the run loop.
    void reloadView();
    // Applies queued work before the view appears.
    void viewWillAppear() override;
    // Tests: the URLs handed to the resolver and not applied yet, oldest first.
    size_t pendingTargetURLCountForTesting() const { return _pendingTargetURLQueue.size(); }
    bool forcedReloadIsPending() const { return _forcedReloadIsPending; }
    bool forcedReloadIsPendingForTesting() const { return _forcedReloadIsPending; }
    QOURL* lastTargetedURLForTesting() const { return _lastTargetedURL.get(); }
    // -- end: directory

    // -- begin: target
    // The first target, from the creation options: "defaultDirectory" when its folder answers
    // within 30 ms and its node is made within 5 s (a file gives its parent, the file selected once
    // shown); otherwise the URL goes the asynchronous road of setDirectoryURL and the initial
    // target node is shown meanwhile. No container is made here.
    void setInitialTargetWithOptions(QODictionary* options);
    // The documents folder (the cached form); the startup disk when there is none.
    static TRENode fallbackTargetNode();
    // The class's fallbackTargetNode; the open-panel guts answer their own node.
    virtual TRENode _initialTargetNode() const;
    // The node the panel shows for a requested node: the home folder for anything in the Trash,
    // the presentation node, mapped to the user-visible place when not asked for by the user, and
    // the cloud drive's hidden or unavailable places replaced (remapIfNeeded: not programmatic).
    TRENode remapIfNeeded(const TRENode& node);
    TRENode remapIfNeeded_programmatically(const TRENode& node, bool programmatically);
    // Retargets to a node in the current view style, or in the given one. The nil node, or a node
    // no target path can be built for, beeps. A file shows its parent with the file selected.
    void setTargetNode(const TRENode& node);
    void setTargetNode_withViewStyle(const TRENode& node, TViewStyle style);
    // The media browser rules: a path in the media browser shows 'medv', leaving it restores the
    // style used before ('Nlsv' when there is none); 'none' stands for the current style.
    TViewStyle _convertViewStyle_forTargetPath(TViewStyle style, const TRENodeVector& path);
    // The container class made on the first target after each show.
    virtual QOClass* browserContainerClass() const;
    void setTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style);
    // Applies a target path; the first call after each show makes the container.
    void _internalSetTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style);
    // The active container's history starts now (posted 1 s after a container is made).
    void historyBeginsNow();
    // Whether that posted start is still to come.
    bool historyStartIsPendingForTesting() const { return _historyBeginsNowToken.Lock() != nullptr; }
    void adjustBackForwardSegments();
    void adjustTopBar();
    // Observable ("viewStyle", depending on "activeContainer.viewStyle" and "pendingViewStyle"):
    // the pending style, else the active container's, else 'clmv'.
    TViewStyle viewStyle() const;
    // Observable ("pendingViewStyle"): a style asked for before a container exists; 'none' when none.
    TViewStyle pendingViewStyle() const { return _pendingViewStyle; }
    void setPendingViewStyle(TViewStyle style);
    bool viewSwitcherEnabled() const;
    bool arrangeByEnabled() const;
    // Clears the search field's text and stores the type as the host's saved media browser type.
    void _changeMediaBrowserTypeTo(uint64_t type);
    // Tells the delegate the view style changed (rovanViewViewStyleChanged:), under the
    // in-callback mark.
    void _notifyDelegateViewStyleChanged();
    // The chain of nodes from the root shown down to the target; the target is its last node.
    const TRENodeVector& targetPath() const { return _targetPath; }
    TRENode targetNode() const { return _targetPath.empty() ? TRENode() : _targetPath.back(); }
    uint64_t mediaBrowserShownTypes() const { return _mediaBrowserShownTypes; }
    // The item retargeting asked to select once the browser shows (a file given as the target).
    const TRENodeVector& pendingTargetSelection() const { return _pendingSelection; }

    // Tests: replace the first target's file-system status query (0 when the path exists) and its
    // node making, both run on a background queue; null restores the platform's.
    static void SetFirstTargetStatusForTesting(int (*status)(const TString& path));
    static void SetFirstTargetNodeMakerForTesting(TRENode (*make)(QOURL* url));
    // -- end: target

    // -- begin: select
    // -- Target and directory.
    // Copies the path and passes its last node to the overlay bars.
    void setTargetPath(const TRENodeVector& path);
    TRENode target() const { return targetNode(); }
    // The sidebar opens a place (the origin is not used).
    void openLocation_origin(const TRENode& node, int origin);
    // RVNodeDidResolveNotification: the unresolved and resolved nodes go to the active container.
    void _didResolveNodeNotification(QONotification* note);
    void _replaceUnresolvedTarget_withTarget(const TRENode& unresolved, const TRENode& resolved);
    // The URL when it is a file URL, else null.
    static QOURL* fileURLOrNil(QOURL* url);
    // The remembered URL, else the shown folder's file URL (aliases followed when asked); null for
    // no folder, a folder the save panel refuses, or anything but a file URL. Autoreleased.
    QOURL* directoryURL();
    QOURL* rootDirectoryURL() { return directoryURL(); }
    void setRootDirectoryURL(QOURL* url);
    // The URL of the initial target node (autoreleased).
    QOURL* defaultDirectoryURL();

    // -- Cloud.
    bool targetingNimbra();
    // The cloud login changed: leaves a cloud folder when documents no longer sync.
    void ubiquityIdentityChanged();

    // -- Selection. The arrays are autoreleased.
    // The chosen items as file URLs: aliases as their targets when resolvesAliases is on, cloud
    // placeholders as their logical URLs; empty when placeholders are refused by the host.
    QOArray* selectedURLs();
    // The chosen items' own file URLs (no alias resolution, no download rule).
    QOArray* selectedRawURLs();
    // The host preselects items: the first URL handled decides the folder shown.
    void setSelectedURLs(QOArray* urls);
    bool selectedURLsCanIncludeItemsNeedingDownload();
    bool _canSelectURL(QOURL* url);

    // -- Opening.
    void openSelection();
    bool startDownloadingSelectedItemsIfNecessary() { return allSelectedItemsAreDownloadedIfNeeded(); }
    // False when cloud placeholders of the selection were asked to download; the opening waits.
    bool allSelectedItemsAreDownloadedIfNeeded();
    void openPendingSelectionIfPossible();
    bool _delegateHandleOpenSelection();
    bool _goIntoSelectedFolder();
    bool _goUpToParentFolder();
    // The target of an alias chain when known within 10 ms, else the node itself.
    TRENode _quickFollowAliasChainForNode(const TRENode& node);

    // -- Reports to the host.
    void didChangeTarget();
    void didChangeSelection();

    // -- Enable and select answers.
    bool nodeIsDimmed(const TRENode& node);
    bool panelDisableNode(const TRENode& node);
    bool canSelectNode(const TRENode& node);
    // False only for a container that is a cloud library folder, in a save panel, when the file
    // being saved has an extension and no application owning the library opens it.
    bool containerIsCompatibleWithSavePanel(const TRENode& node);
    // The extension of the file being saved in the panel.
    static TString extensionForPanel(class QOSavePanel* panel);
    static bool AppBundleIDCanOpenExtension(const TString& bundleID, const TString& extension);
    // The host disables the URL (its one-argument enable question, under the in-callback mark);
    // false for a host that does not ask it.
    bool urlIsDimmed(QOURL* url);
    // Tells the host about a click on a disabled item (rovanView:clickedOnDisabledURL:, marked)
    // with the URL of the node resolved for preview; cloud library folders and nodes without a
    // URL tell nothing.
    void clickedOnDisabledNode(const TRENode& node);
    // Whether the item opens as a folder: always while packages are browsed as folders, else
    // unless the host keeps its file URL closed (rovanView:showAsPackageForURL:).
    bool canBrowseNode(const TRENode& node);
    bool allowsBrowsingPackages() const { return _treatsFilePackagesAsDirectories; }
    // The node's type identifier ('utid') as the node-services library knows it without waiting;
    // empty when it has none.
    static TString CachedTypeIdentifier(const TRENode& node);

    // -- The host's asynchronous enable answers. The cache holds per node the host's last answer
    // (0 disabled, 1 enabled, 2 not yet known, which reads as disabled); answers may come on any
    // thread and are kept only for the generation they were asked in.
    // Whether enable states go through rovanView:shouldEnableItems:completionHandler:: only inside
    // the panel service (the in-process flag false) and while preference 41 is on.
    bool shouldRequestEnableStatesAsync();
    // Under the lock: an entry's "enabled" into `result` and true; on a miss a not-yet-known entry
    // is made and false answered.
    bool cachedEnableStateForNode_result(const TRENode& node, bool& result);
    // One query for the nodes without a known answer (nodes without a logical URL are left out);
    // true when the host answered inside the send.
    bool requestEnableStateForNodes(const TRENodeVector& nodes);
    // Drops every answer and starts a new generation (answers of older ones are ignored).
    void invalidateEnableStates();
    // Asks the host again about everything: the cache dropped, the selection kept to what may
    // still be selected (a search's results listed again), every item with a view redrawn.
    void refreshContents();
    // The bundle identifier of the platform's out-of-process panel service: the in-process flag is
    // true in every application with another identifier. A setting; tests set their own before
    // the flag's first use, or reset it (main thread).
    static TString panelServiceBundleIdentifier();
    static void setPanelServiceBundleIdentifier(const TString& identifier);
    // Whether the view runs in the host's own process; decided once (thread-safe).
    static bool runningInProcess();
    // Tests: the flag is decided again on its next use.
    static void ResetInProcessFlagForTesting();
    // Tests: the cache's entry for a node (-1 when there is none), its size and the generation.
    int enableStateEntryForTesting(const TRENode& node);
    size_t enableStatesCacheSizeForTesting();
    int64_t enableStatesGenerationForTesting();
    // -- The new-folder sheet.
    // Shows a new sheet on the save panel (replacing the reference to any earlier one); when it
    // ends with a name, the folder is made in the parent and shown, or the failure reported.
    void makeNewFolderForSavePanel(class QOSavePanel* panel);
    // Observable ("canCreateNewFolder", told again whenever the target node changes): a folder
    // can be made in the target node, packages counting as folders.
    bool canCreateNewFolder();
    // The user may write in the target node.
    bool canSaveNewDocument();
    bool isNewFolderDialogRunning() const { return static_cast<bool>(_newFolderController); }
    RV_NewFolderController* newFolderController() const { return _newFolderController.get(); }
    // What the sheet's end does with the parent and the name: nothing for a nil parent or an
    // empty name; else the folder made (one component) and shown, or the standard error shown.
    void newFolderSheetEnded(const TRENode& parent, const TString& name);
    // Tests: the selection waiting for downloads.
    const TRENodeVector& pendingSelectionToOpenForTesting() const { return _pendingSelectionToOpen; }
    // -- end: select

    // -- begin: props
    // Panel properties. The hidden-files switch is the process-wide preference: setting a value
    // other than the current one writes it and reloads this browser; an equal value does nothing.
    bool showsHiddenFiles() const;
    void setShowsHiddenFiles(bool show);
    bool treatsFilePackagesAsDirectories() const { return _treatsFilePackagesAsDirectories; }
    void setTreatsFilePackagesAsDirectories(bool flag) { _treatsFilePackagesAsDirectories = flag; }
    bool resolvesAliases() const { return _resolvesAliases; }
    void setResolvesAliases(bool flag) { _resolvesAliases = flag; }
    bool canClickDisabledFiles() const { return _canClickDisabledFiles; }
    void setCanClickDisabledFiles(bool flag) { _canClickDisabledFiles = flag; }
    bool canClickDimmedNodes() const { return _canClickDisabledFiles; }
    bool allowsExpandingMultipleDirectories() const { return _allowsExpandingMultipleDirectories; }
    void setAllowsExpandingMultipleDirectories(bool flag) { _allowsExpandingMultipleDirectories = flag; }
    bool allowsMultipleSelection() const { return _allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool flag) { _allowsMultipleSelection = flag; }
    // The active container's (false and nothing without one).
    bool hidesSharedSharedItems() const;
    void setHidesSharedItems(bool hides);
    // The host's offer, and only while the system-wide setting that shows every file name
    // extension is off.
    bool offersHideExtension() const;
    void setOffersHideExtension(bool flag) { _offersHideExtension = flag; }
    bool hideExtension() const { return _hideExtension; }
    void setHideExtension(bool flag) { _hideExtension = flag; }
    bool isSavePanel() const { return _isSavePanel; }
    // A plain property; nothing in the guts reads it.
    bool binding() const { return _binding; }
    void setBinding(bool flag) { _binding = flag; }
    TViewStyle previousViewStyle() const { return _previousViewStyle; }
    void setPreviousViewStyle(TViewStyle style) { _previousViewStyle = style; }
    bool isPopulationInProgress() const { return _isPopulationInProgress; }
    // Stores the value, then always tells the host (also when the value did not change).
    void setIsPopulationInProgress(bool inProgress);
    // rovanView:populationInProgress: under the in-callback mark.
    void tellDelegatePopulationInProgress(bool inProgress);

    // Flips hideExtension and tells the host the new value (rovanView:hideExtension:, unmarked).
    void userToggledHideExtension();
    // Stores the mask (0 while the media browser library is missing) and passes it on to the
    // active container.
    void setMediaBrowserShownTypes(uint64_t types);
    // Whether the sidebar model shows the URL's node.
    bool sidebarContainsURL(class QOURL* url);
    void selectFirstKeyView();
    // 0 when both flags are false; otherwise the bars' top height.
    double fauxToolbarHeightForAppCentric_runningAsAService(bool appCentric, bool runningAsAService);
    void searchFieldCancel();
    void copySearchFieldFromOther(RVRovanViewGutsController* other);
    void _windowWillStartLiveResize(class QONotification* note);
    void _windowDidEndLiveResize(class QONotification* note);
    void _windowDidResize(class QONotification* note);
    void disableHistoryAndDoWork(rstd::unique_function<void()> work);
    void shareWithSharingService(QOObject* service);
    void cmdEditTagsInOpenPanel(QOObject* sender);
    bool shouldEnableTagsButton();
    // The open-panel guts keep the buttons and answer for real; these do nothing.
    virtual void cacheShareButton(class QOButton* button) { (void)button; }
    virtual void cacheTagsButton(class QOButton* button) { (void)button; }
    virtual bool shouldEnableShareButton() { return false; }

    // Container callbacks (BrowserContainerTargeting, BrowserContainerSearching and
    // BrowserContainerDelegate) and the questions the container passes on.
    void containerViewStyleChanged(class RV_TBrowserContainerController* container);
    void containerTargetWillChange(class RV_TBrowserContainerController* container) { (void)container; }
    void containerTargetDidChange(class RV_TBrowserContainerController* container);
    void containerHistoryDidChange(class RV_TBrowserContainerController* container) { (void)container; }
    void container_adjustProposedTargetPath(class RV_TBrowserContainerController* container, TRENodeVector& path) {
        (void)container, (void)path;
    }
    void containerForgetSpringState(class RV_TBrowserContainerController* container) { (void)container; }
    class QOArray* containerQuerySearchUTIs(class RV_TBrowserContainerController* container);
    bool toolbarSearchItemIsVisible() { return true; }
    class QOSearchField* toolbarSearchField();
    bool toolbarMakeSearchFieldFirstResponder();
    class QOMenu* toolbarHistorySearchTemplate() { return nullptr; }
    void searchDidBeginWithScopes_selectedScopeIndex(const std::vector<TString>& scopes, int64_t index) {
        (void)scopes, (void)index;
    }
    void searchWasChanged() {}
    class QODictionary* containerWindowState(class RV_TBrowserContainerController* container);
    class QODictionary* windowState();
    bool containerInBrowseMode(class RV_TBrowserContainerController* container) { (void)container; return true; }
    bool inBrowseMode() const { return true; }
    void containerSelectionChanged(class RV_TBrowserContainerController* container);
    void containerContentChanged(class RV_TBrowserContainerController* container);
    void configureWindowForContentChange();
    void containerWindowDidChange(class RV_TBrowserContainerController* container) { (void)container; }
    void containerCloseContainer(class RV_TBrowserContainerController* container) { (void)container; }
    void containerConnectBackupDelegate(class RV_TBrowserContainerController* container) { (void)container; }
    bool containerValidateToolbarItem(class QOToolbarItem* item) { (void)item; return false; }
    class RV_TBrowserViewContainerController*
    browserViewContainerControllerForContainer(class RV_TBrowserContainerController* container);
    void containerTitleSeparatorChanged(class RV_TBrowserContainerController* container) { (void)container; }
    void saveQuery(QOObject* sender) { (void)sender; }
    // True only for a search node.
    bool shouldShowPathBarForTarget(const TRENode& node) const;
    bool previewPanel_shouldShowOpenButtonForItem(QOObject* panel, QOObject* item) const {
        (void)panel, (void)item;
        return false;
    }
    bool optivShouldShowOpenButtonForNode(const TRENode& node) const { (void)node; return false; }
    void openOptivNode(const TRENode& node);
    // The host's extra context-menu items for the nodes: nil in a save panel, for a host that
    // does not answer, or when some node has no URL.
    class QOArray* appCustomMenuItemsForNodes(const TRENodeVector& nodes);
    // A slash or a tilde as the first key goes to Go to Folder instead of starting type-select.
    bool shouldTypeSelectForEvent_withCurrentSearchString(class QOEvent* event, class QOString* searchString) const;

    // Answers to the location pop-up (RVLocationPopUpDelegate).
    void rovanLocationPopUp_didChangeToDirectoryURL(class RVLocationPopUp* popUp, class QOURL* url);
    class QOArray* rovanLocationPopUpRequestRecentPlaces(class RVLocationPopUp* popUp);
    bool rovanLocationPopUpWantsSidebarMenuItem(class RVLocationPopUp* popUp);
    bool rovanLocationPopUpSidebarIsShowing(class RVLocationPopUp* popUp);
    void cmdToggleRovanKitSidebar(QOObject* sender);
    // In a save panel, chooses which cloud entry the pop-up offers for the file's extension.
    void rovanLocationPopUpWillDisplay(class RVLocationPopUp* popUp);

    // Preview transitions (the preview panel's opener interface).
    class QOArray* selectedSeamlessOpenerPreviewItems();
    struct QORect seamlessOpener_sourceFrameOnScreenForPreviewItem(QOObject* opener, QOObject* item);
    class QOImage* seamlessOpener_transitionImageForPreviewItem_contentRect(QOObject* opener, QOObject* item,
                                                                      struct QORect* contentRect);

    // The remembered answers, for this application and the image viewer, to whether they open
    // files of an extension (main thread).
    static bool ThisAppCanOpenExtension(const TString& extension);
    static bool PreviewCanOpenExtension(const TString& extension);

    // The preview view class of the platform's preview library, loaded from its path on first
    // use; null (and loaded again next time) while the library cannot be loaded.
    static class QOClass* previewViewClass();
    // Settings: the preview library's path and class name, and the image viewer's bundle
    // identifier (empty: no image viewer). Tests may change them (main thread).
    static TString previewLibraryPath();
    static void setPreviewLibraryPath(const TString& path);
    static TString previewViewClassName();
    static void setPreviewViewClassName(const TString& name);
    static TString imageViewerBundleIdentifier();
    static void setImageViewerBundleIdentifier(const TString& identifier);
    // Tests: forgets the loaded preview library and the remembered extension answers.
    static void ResetPropertiesStateForTesting();
    // -- end: props

    // -- begin: view
    // Set for the length of a marked send to the host's delegate (the previous value is put back
    // after it), so that work which must not start inside a host callback can wait.
    bool inDelegateCallback() const { return _inDelegateCallback; }
    // Sends one operation to the host's delegate by the send rule, with the guts' view and their
    // in-callback mark: false when nothing was sent (no view, no delegate, not answered, or the
    // host threw), so the caller takes the operation's default. `send` is called with the
    // delegate and the view. Defined in Browser/RVRovanViewDelegateSend.h (include it to send).
    template <class F> bool sendToDelegate(const char* selector, bool marked, F&& send);
    bool delegateRespondsTo(const char* selector);
    // The view the sends go to, read anew each time (null once it is gone).
    class RVRovanView* delegateSendView();
    // -- end: view

    // -- begin: bars
    // -- end: bars

    // -- begin: keys
    // The guts' own keyboard shortcuts (the backend maps Ctrl to Command): the overlay bars first,
    // then the view switcher, search, history, parent, open, hidden files, Trash and sidebar keys
    // in that order; the first key that matches decides, and most consume the key even when their
    // command is refused. Anything else, and everything while the view is not loaded or hidden,
    // goes to the base class. Ctrl+BackSpace is the text fields' delete-word: while a field editor
    // is the window's first responder it is passed on.
    bool performKeyEquivalent(QOEvent* event) override;
    // "cmd…" and "validate…" actions and the edit commands go to the active container, except the
    // menu validations the guts answer themselves.
    static bool shouldForwardSelectorToContainer(QOSel selector);
    bool respondsToSelector(QOSel selector) const override;
    QOObject* forwardingTargetForSelector(QOSel selector) const override;
    // The registered signature of this class, else, for a forwarded selector, the container's.
    static const QOMethodSignature* instanceMethodSignatureForSelector(QOSel selector);
    // The command validation with the guts as the target.
    bool validateMenuItem(QOMenuItem* item) override;
    // Shows Go to Folder relative to the shown folder, attached to the view's window, with the
    // text as its initial path (a name left over allowed in save panels). Always true.
    bool showGotoWithInitialFilename(QOString* filename);
    // The host's rovanView:configureForGotoWithFilename:, under the in-callback mark.
    void _delegateConfigureForGotoWithFilename(QOString* filename);
    // What Go to Folder's confirmed path does: the folder shown (a package itself when packages
    // are browsed), the item selected, or its name handed to the host when it is dimmed, and a
    // name left over handed to the host.
    void gotoCompleted(class RV_TGotoWindowController* controller, const TRENode& folder, const TRENode& item,
                       const TString& leftover);
    // -- end: keys

protected:
    ~RVRovanViewGutsController() override;

    // -- begin: setup fields
    // -- end: setup fields

    // -- begin: guts fields
    // Typed as their classes once those exist (the view, the bars, the content pane, the
    // panel container).
    TQOWeakPtr<QOObject> _rovanView;
    TQORef<RVBrowserOverlayStackViewController> _overlayStackViewController;
    std::vector<TQORef<QOLayoutConstraint>> _bottomOverlayVertConstraints;
    // From the interface file.
    TQORef<RV_TBrowserContentViewController> _contentViewController;
    TQORef<RVContainerController> _activeContainer;
    TKeyValueBinder _viewStyleBinder;
    TKeyValueBinder _activeContainerBinder;
    TKeyValueBinder _isPopulationInProgressBinder;
    TKeyValueBinder _arrangeByMenuBinder;
    TNotificationCenterObserver _nodeDidResolveObserver;
    TNotificationCenterObserver _ubiquityIdentityChangedObserver;
    TNotificationCenterObserver _windowWillStartLiveResizeObserver;
    TNotificationCenterObserver _windowDidEndLiveResizeObserver;
    TNotificationCenterObserver _windowDidLiveResizeObserver;
    TNotificationCenterObserver _urlResolutionCompletedObserver;
    // The container exists or is meant to exist.
    bool _showing = false;
    TRunAfterToken _pendingWindowOrderedOutToken;
    bool _expanded = false;
    bool _animatingExpandOrCollapse = false;
    bool _isSavePanel = false;
    bool _alreadySetIsSavePanel = false;
    bool _enableAppCentricFeatures = false;
    bool _showsNewDocumentButton = false;
    bool _allowsExpandingMultipleDirectories = false;
    bool _resolvesAliases = false;
    bool _allowsMultipleSelection = false;
    // What a later show restores.
    TQORef<QOURL> _lastTargetedURL;
    TQORef<QOArray> _pendingSelectedURLs;
    bool _forcedReloadIsPending = false;
    bool _isPopulationInProgress = false;
    TRunAfterToken _deferredRetargetAndReloadToken;
    TRunAfterToken _handleInitialTargetingToken;
    TViewStyle _pendingViewStyle = 'none';
    TViewStyle _previousViewStyle = 'none';
    uint64_t _mediaBrowserShownTypes = 0;
    TRunAfterToken _historyBeginsNowToken;
    // -- end: guts fields

    // -- begin: directory fields
    // URLs handed to the resolver and not yet applied, oldest first.
    std::vector<TQORef<QOURL>> _pendingTargetURLQueue;
    // -- end: directory fields

    // -- begin: target fields
    TRENodeVector _targetPath;
    bool _updatingTargetPath = false;
    bool _pendingSelectFirstKeyView = false;
    TRENodeVector _pendingSelection;
    void applyTargetPath(const TRENodeVector& path);
    // Makes the container of a show on the path, active and installed; null when it cannot be.
    RVContainerController* makeContainer(const TRENodeVector& path, TViewStyle style);
    // -- end: target fields

    // -- begin: select fields
    // The selection whose opening waits for cloud downloads.
    TRENodeVector _pendingSelectionToOpen;
    // The host's asynchronous enable answers: the lock guards the generation and the cache, and is
    // never held across a send to the host.
    std::mutex _enableStatesCacheLock;
    int64_t _enableStatesGenerationCount = 0;
    // Keyed by the node's reference: one lookup per drawn item whatever the folder's size.
    std::unordered_map<TRENode, TriStateBool> _enableStatesCache;
    // The running new-folder sheet, or null.
    TQORef<RV_NewFolderController> _newFolderController;
    // Reads the cache again after an answer inside the send (step 3.1 of panelDisableNode).
    bool enableStateDisables(const TRENode& node);
    // The host's known answer (0 or 1) while the asynchronous query is in use; -1 otherwise.
    int knownAsyncEnableState(const TRENode& node);
    // -- end: select fields

    // -- begin: props fields
    bool _treatsFilePackagesAsDirectories = false;
    bool _canClickDisabledFiles = false;
    bool _offersHideExtension = false;
    bool _hideExtension = false;
    bool _binding = false;
    // -- end: props fields

    // -- begin: view fields
    bool _inDelegateCallback = false;
    // -- end: view fields

    // -- begin: bars fields
    // -- end: bars fields

    // -- begin: keys fields
    // -- end: keys fields

};

// Whether the library is set up (the count is above 0). Any thread.
bool RovanKitInitialized();
