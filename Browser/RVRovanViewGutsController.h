// The guts of the embeddable browser view: the view controller behind RVRovanView. It owns the
// overlay bars and, while the host's window is ordered in, one browser container (with the browser
// view controller, the data source and the history); ordering the window out tears the container
// down after a grace period of 10 s. It decides which folder is shown (directory URL requests,
// deferred retargeting) and turns the host's answers into targets and choices.
//
// The class also holds the library's process-wide set-up and teardown. Every object that needs
// the process-wide services calls initializeCounted when it is built and finalizeCounted when it
// is destroyed; one count under one mutex decides that only the first builds and only the last
// tears down.
//
// Main thread only (the counted set-up: any thread).
#pragma once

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
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <vector>

class QOArray;
class QOClass;
class QODictionary;
class QOLayoutXAxisAnchor;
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

class RVRovanViewGutsController : public RV_TViewController, public QOMenuDelegate {
    QO_CLASS(RVRovanViewGutsController, RV_TViewController)
public:
    // Raises the count; the first raise builds the services, on the calling thread, with the
    // mutex held. Inside the file manager itself it raises a generic platform exception instead
    // (and the library does not count as set up).
    static void initializeCounted();
    // Lowers the count; the last lowering tears the services down on the main thread, holding the
    // mutex throughout. From another thread the count is put back to 1 and the teardown is queued
    // on the main queue. A call without a matching initializeCounted does nothing.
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
    bool forcedReloadIsPendingForTesting() const { return _forcedReloadIsPending; }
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
    // False only for a cloud library folder no owning application of which opens the file being
    // saved (none exists without a cloud account, so always true here).
    bool containerIsCompatibleWithSavePanel(const TRENode& node);
    // The extension of the file being saved in the panel.
    static TString extensionForPanel(class QOSavePanel* panel);
    static bool AppBundleIDCanOpenExtension(const TString& bundleID, const TString& extension);
    // Tests: the selection waiting for downloads.
    const TRENodeVector& pendingSelectionToOpenForTesting() const { return _pendingSelectionToOpen; }
    // -- end: select

    // -- begin: props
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

protected:
    ~RVRovanViewGutsController() override;

    // -- begin: setup fields
    // -- end: setup fields

    // -- begin: guts fields
    // Typed as their classes once those exist (the view, the bars, the content pane, the
    // panel container).
    TQOWeakPtr<QOObject> _rovanView;
    TQORef<QOObject> _overlayStackViewController;
    std::vector<TQORef<QOLayoutConstraint>> _bottomOverlayVertConstraints;
    // From the interface file.
    TQORef<QOObject> _contentViewController;
    TQORef<QOObject> _activeContainer;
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
    // -- end: guts fields

    // -- begin: directory fields
    // URLs handed to the resolver and not yet applied, oldest first.
    std::vector<TQORef<QOURL>> _pendingTargetURLQueue;
    // -- end: directory fields

    // -- begin: target fields
    TRENodeVector _targetPath;
    TViewStyle _pendingViewStyle = 'none';
    TViewStyle _previousViewStyle = 'none';
    bool _updatingTargetPath = false;
    uint64_t _mediaBrowserShownTypes = 0;
    bool _pendingSelectFirstKeyView = false;
    TRunAfterToken _historyBeginsNowToken;
    // -- end: target fields

    // -- begin: select fields
    // The selection whose opening waits for cloud downloads.
    TRENodeVector _pendingSelectionToOpen;
    // -- end: select fields

    // -- begin: props fields
    // -- end: props fields

    // -- begin: view fields
    bool _inDelegateCallback = false;
    // -- end: view fields

    // -- begin: bars fields
    // -- end: bars fields

};

// Whether the library is set up (the count is above 0). Any thread.
bool RovanKitInitialized();
