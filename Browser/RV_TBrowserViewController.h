// RV_TBrowserViewController: the common layer of every browser view controller (list, column,
// icons and gallery, media). It ties one browser view to the data source it shares with its
// container and to that container: it keeps the target path, counts the containers the view
// shows and the options they are observed with, holds selection requests until their items are
// listed, passes sort and group changes to the data source, serves icons and thumbnails, shows
// the loading and cloud-drive placeholders and keeps the scroll state.
//
// The implementation is split by concern:
//   RV_TBrowserViewController.cpp                 construction, data-source hook-up, preference
//                                                 reactions, event flushing, tear-down
//   RV_TBrowserViewControllerOpenContainers.cpp   open-container counts and observer options
//   RV_TBrowserViewControllerSorting.cpp          sorting, grouping, view-settings binding
//   RV_TBrowserViewControllerSelection.cpp        pending selection and rename
//   RV_TBrowserViewControllerIcons.cpp            thumbnails and icons
//   RV_TBrowserViewControllerOverlays.cpp         overlays, layout and scroll state
//
// Locks: the data source's lock is a read-write lock that is not recursive. The controller
// takes it itself around the data-source calls that need it (open, close, adjust, re-sort,
// delayed event handling). nodeObserverOptionsForContainer: and the three
// should...ForContainer: questions are asked while the main thread already holds that lock
// (the write lock while opening, the read lock while adjusting): they, and every override of
// them, must never take the data source's lock.
//
// Weak references: every observation, delayed call and completion made here holds the
// controller through TQOWeakPtr and does nothing once the controller has gone or has been torn
// down.
//
// Main thread only.
#pragma once

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/RV_TBaseBrowserViewController.h"
#include "Cloud/RV_TNimbraNoDocumentsViewController.h"
#include "ItemInfo/TIconFetcher.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/RV_TFileSystemOperation.h"
#include "Platform/Object/QOArray.h"
#include "Platform/FileProvider/SLUIActionViewController.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/TViewStyle.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TProgressIndicator.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QODictionary;
class QOError;
class QOEvent;
class QOImage;
class QOIndexSet;
class QONotification;
class RV_TBrowserContainerController;
class TThumbnailExtractorData;

// The index the view answers for a node it does not show.
inline constexpr int64_t kBrowserViewNodeNotFound = 0x7FFFFFFFFFFFFFFF;

// One open container of a view: how many users it has in the view, and the node notification
// options it was opened with or last adjusted to. A record with count 0 never stays in the map.
struct ContainerObservingOptions {
    uint32_t useCount = 0;
    uint32_t notificationOptions = 0;
};

class RV_TBrowserViewController : public RV_TBaseBrowserViewController,
                                  public SLUIActionViewControllerDelegate,
                                  public QOScrollViewDelegate,
                                  public TThumbnailExtractorDelegate {
    QO_CLASS(RV_TBrowserViewController, RV_TBaseBrowserViewController)
public:
    // =========================================================================================
    // Life cycle and data-source hook-up

    // The designated initialiser, called by the container when it builds the browser view.
    RV_TBrowserViewController*
    initWithTargetPath_containerLayoutManager_containerController(const TRENodeVector& targetPath,
                                                                  RV_TContainerLayoutManager* layoutManager,
                                                                  RV_TBrowserContainerController* container);
    void initCommon() override;
    void configureView() override;
    void aboutToTearDown() override;

    // Follows the new container's "viewSettings" (the first value at once).
    void setContainerController(RV_TBrowserContainerController* container) override;

    RV_TBrowserViewDataSource* dataSource() const { return _dataSource.get(); }
    // Observes the data source's change notification; nil stops. The same one again changes
    // nothing.
    virtual void setDataSource(RV_TBrowserViewDataSource* dataSource);

    // The last node of the resolved path (the nil node for an empty path).
    TRENode target() override;
    TRENode browserRoot();
    const TRENodeVector& targetPath() const { return _unResolvedTargetPath; }
    TRENodeVector resolvedTargetPath() override { return _resolvedTargetPath; }
    TRENode settingsNode() { return target(); }
    // Sets the given path and the resolved one (each element replaced by the node to show).
    virtual void computeTargetPathsFor(const TRENodeVector& path);

    // The controller's view.
    QOView* baseView();
    // The browser view proper (outline, collection or column view), held weakly; nil while
    // the controller's view is not loaded.
    QOView* browserView() override;
    void setBrowserView(QOView* view);
    virtual bool makeBrowserViewFirstResponder();

    // The container's "searchFieldText".
    TString searchString() override;

    // Forwarded to the container (NO without one; inBrowseMode YES).
    bool downloadsUbiquitousContents();
    bool isSnapshotImageBrowser();
    bool isBackupBrowser() override;
    bool isChronarBrowser() override;
    bool inBrowseMode() override;

    bool NimbraMode() const { return _NimbraMode; }
    // Whether a library folder of an application shows that application's icon (set at creation).
    bool allowAppCentricLibraryIcons() const { return _allowAppCentricLibraryIcons; }
    bool isInitialConfigInProgress() const { return _isInitialConfigInProgress; }
    virtual void setInitialConfigInProgress(bool inProgress) { _isInitialConfigInProgress = inProgress; }
    bool selectionHasBeenHandled() const { return _selectionHasBeenHandled; }
    void setSelectionHasBeenHandled(bool handled) { _selectionHasBeenHandled = handled; }
    bool closingTarget() const { return _closingTarget; }

    // Preference reactions.
    void showHiddenFilesPreferenceChanged();
    void showAllExtensionsPrefChanged();
    void sortFoldersFirstPrefChanged();

    // Event flow, passed to the data source (nothing without one).
    void flushNodeEventsWithCompletion(rstd::unique_function<void()> completion) override;
    void delayNodeEventHandling(double seconds) override;
    void cancelDelayedNodeEventHandling() override;

    // Forwarded to the container.
    virtual void viewDidSyncToDataSource(RV_TBVDSChangedNotificationData* changes);
    virtual void viewDidFullyPopulate();

    void browserViewEffectiveAppearanceChanged() override;
    void browserViewDidMoveToWindow() override;

    // -- What subclasses replace (neutral here).
    virtual const QOString* nibName() const { return nullptr; }
    virtual TViewStyle viewStyle() const { return 'none'; }
    // An empty dictionary (autoreleased).
    virtual QODictionary* browserViewState();
    virtual void restoreBrowserViewState(QODictionary* /*state*/) {}
    virtual void saveTransientViewState() {}
    virtual void restoreTransientViewState() {}
    virtual bool retargetedInternally(const TRENodeVector& /*newTargetPath*/) { return false; }
    virtual bool trimPath_forNode(TRENodeVector& /*path*/, const TRENode& /*node*/) { return false; }
    virtual void aboutToDestroyBrowserView() {}
    // Applies one change list of the data source (the caller holds no lock).
    virtual void dataSourceChanged(const TDataSourceChangeList& /*changes*/) {}
    virtual TRENode nodeAtIndex(int64_t /*index*/) const { return TRENode(); }
    virtual int64_t indexForNode(const TRENode& /*node*/) const { return kBrowserViewNodeNotFound; }
    virtual bool containsNode(const TRENode& node) const {
        return indexForNode(node) != kBrowserViewNodeNotFound;
    }
    virtual void getVisibleNodes(TRENodeVector& /*nodes*/) const {}
    virtual bool nodeIsSelected(const TRENode& /*node*/) const { return false; }
    virtual TRENodeVector nodesWithViews() const { return {}; }
    virtual int editingSelectionType() const { return 0; }
    virtual void setSelectionChangedAnimationsEnabled(bool /*enabled*/) {}
    virtual void receivingDrag() {}
    virtual void sidebarDidChangeVisibility(bool /*visible*/) {}
    virtual void updateScrollPosition() {}
    virtual void saveScrollPosition() {}
    virtual bool shouldSaveAndRestoreScrollDistanceFromTop() const { return false; }
    bool includeBadgeInIconImage() override { return true; }
    virtual void handleMagnify(QOEvent* /*event*/) {}
    virtual TRENode snapshotNode() const { return TRENode(); }
    virtual QOImage* dragFlockLabelImageForNode_outFrame_inView(const TRENode& /*node*/, QORect* /*frame*/,
                                                                QOView* /*view*/) {
        return nullptr;
    }
    // The number of items the view shows; subclasses supply it.
    uint64_t itemCount() override { return 0; }

    // -- The container's answers about items, passed through unchanged (the base pane's answer
    // without a container).
    bool nodeIsDimmed(const TRENode& node) override;
    bool canBrowseNode(const TRENode& node);
    bool allowsBrowsingPackages();
    void prefetchEnableStates(const TRENodeVector& nodes);
    bool canSelectNode(const TRENode& node);
    bool allowsMultipleSelection();
    bool canClickDimmedNodes();
    void clickedOnDisabledNode(const TRENode& node);

    // =========================================================================================
    // Open containers and observer options

    // openContainer: with a copy of the target.
    virtual void openTarget();
    // Marks the controller closing, then closeContainer: with the target.
    virtual void closeTarget();
    // YES when the node was newly opened / closed for good.
    bool openContainer(const TRENode& node);
    bool closeContainer(const TRENode& node);
    // The containers newly opened / closed for good, in input order. A node listed twice is
    // counted twice and opened once.
    // The list replaces both (disclosed folders, cloud-library folders).
    virtual TRENodeVector openContainers(const TRENodeVector& nodes);
    virtual TRENodeVector closeContainers(const TRENodeVector& nodes);
    // All open containers, in no defined order.
    TRENodeVector openedContainers() const;
    bool isContainerOpen(const TRENode& node) const;
    // Open, or a group node whose parent is the target.
    bool isKnownContainer(const TRENode& node);

    // Asked with the data source's lock held: never take it (see the top of this file).
    virtual uint32_t nodeObserverOptionsForContainer(const TRENode& node);
    virtual bool shouldCalculateFolderSizesForContainer(const TRENode& node);
    virtual bool shouldObserveGlimraAttributesForContainer(const TRENode& node);
    virtual bool shouldOpenTLStoreForContainer(const TRENode& node);

    // Recomputes the options of every open container and sends them to the data source.
    void adjustObserverOptions();
    virtual void resetNimbraMode(bool nimbraMode);

    void syncAllContainers();
    void syncOnActivateIfRemoteTarget();
    void windowDidBecomeMain(QONotification* notification) override;

    // The cache registration made at a container's first open and last close; subclasses add
    // caches of their own.
    virtual void registerContainerWithNodeKeyCache(const TRENode& container);
    virtual void unregisterContainerWithNodeKeyCache(const TRENode& container);

    // =========================================================================================
    // Sorting, grouping and view-settings binding

    TSortBy sortBy() const { return _sortBy; }
    void setSortBy(TSortBy sortBy);

    // Binds "sortBy" to "viewSettings.sortBy", then privateBindSettings.
    void bindViewSettings();
    void unbindViewSettings();
    virtual void privateBindSettings() {}
    bool unbindingViewSettings() const { return _unbindingViewSettings; }
    void refreshNodeSettings(bool alreadyRefreshing);

    void resortDataSource(bool reveal);
    // Asks the data source to sort by the key unless it already does; the completion (may be
    // empty) runs after the re-sort, or at once when nothing changes, and never once the
    // request is dropped (no data source) or the controller has gone.
    void resortDataSource_withSortBy_completionHandler(bool reveal, TSortBy sortBy,
                                                       rstd::unique_function<void()>&& completion);

    // The container's answers.
    bool shouldSortInIncreasingOrderForSortBy(TSortBy sortBy) const;
    bool shouldSortFoldersFirstForSortBy_groupBy(TSortBy sortBy, TGroupBy groupBy) const;
    TGroupBy groupBy() const;

    bool isGrouping() const { return _grouping; }
    void setGrouping(bool grouping) { _grouping = grouping; }
    bool groupingByTag() override;
    bool nodeIsGroupNode(const TRENode& node) const;
    // The group node the node is listed in, or the nil node. The caller holds the data
    // source's read lock.
    const TRENode& groupNodeOfNode(const TRENode& node);

    // =========================================================================================
    // Pending selection and rename

    void selectNodesNowOrLater(const TRENodeVector& nodes) override;
    bool startEditingNodeNowOrLater_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) override;
    void _selectNodesNowOrLaterDetails_startEditing_renameOp(const TRENodeVector& nodes, bool startEditing,
                                                             RV_TRenameOperation* renameOp);
    void setPendingNodesToSelect_startEditing_renameOp(const TRENodeVector& nodes, bool startEditing,
                                                       RV_TRenameOperation* renameOp);
    void clearPendingNodesToSelect();
    bool hasPendingNodesToSelect() const { return !_pendingNodesToSelect.empty(); }
    TRENodeVector pendingNodesToSelectUpTo(uint64_t count) override;
    void attemptToSelectPendingNodes() override;
    void suspendPendingNodeSelectionDuringAnimation() {
        _shouldSuspendPendingSelectionsAndRenamesDuringAnimation = true;
    }
    virtual void selectionChangedByUserAction(bool byUser);
    void selectionChanged() override;
    void selectNodesForTask_startEditing(const TRENodeVector& nodes, bool startEditing) override;
    void _superSelectNodesForTask_startEditing(const TRENodeVector& nodes, bool startEditing);
    void ubiquityStatusChange(const TRENode& node);
    virtual uint64_t getSelectedNodes_forContainer_upTo(TRENodeVector& nodes, const TRENode& container,
                                                        uint64_t limit);
    TRENodeVector nodesToRestore();
    TRENodeVector typeSelectCandidateNodes() override;
    bool shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event, QOString* searchString) override;
    void getNodes_fromArray_upTo(TRENodeVector& nodes, QOArray* array, uint64_t limit) const;
    void getNodes_fromIndexSet_upTo(TRENodeVector& nodes, QOIndexSet* indexes, uint64_t limit) const;
    const TRENode& nodeBeingEdited() const { return _nodeBeingEdited; }
    void setNodeBeingEdited(const TRENode& node) { _nodeBeingEdited = node; }
    bool mayResortChildrenAfterNameChange() const { return !_nodeBeingEdited; }

    // =========================================================================================
    // Thumbnails and icons

    // Owned here; null once torn down.
    TThumbnailExtractorController* thumbnailController() const { return _thumbnailController.get(); }
    void setIconSize(double size) override;
    void setShowIconPreview(bool show) override;
    void registerContainerWithThumbnailCache(const TRENode& container);
    void unregisterContainerWithThumbnailCache(const TRENode& container);
    bool fetchIconifiedThumbnails() override;
    // What subclasses' icon prefetches make: icons only without previews.
    TIconFetcher::ThumbnailType thumbnailTypeToPrefetch();
    TRENode thumbnailTargetNodeForNode(const TRENode& node) override;
    // The node under which the thumbnail cache files a container; subclasses supply it.
    virtual TRENode thumbnailTargetNodeFromContainerNode(const TRENode& container) const;
    bool getThumbnailExtractorData_forNode(TThumbnailExtractorData& data, const TRENode& node);
    bool waitingForThumbnailForNode(const TRENode& node) override;
    void invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) override;
    virtual void updateQueryHitPreviewForNode(const TRENode& node);
    // The image a row shows (autoreleased).
    virtual QOImage* iconImageForNode(const TRENode& node);
    const std::vector<std::shared_ptr<TIconFetcher>>& pendingIconFetchers() const {
        return _pendingIconFetchers;
    }
    void addPendingIconFetcher(const std::shared_ptr<TIconFetcher>& fetcher);
    void removePendingIconFetcher(const std::shared_ptr<TIconFetcher>& fetcher);
    QOImage* zoomImageForNode_contentRect(const TRENode& node, QORect* contentRect) override;
    virtual QOImage* dragFlockIconImageForNode_atIconSize_inView(const TRENode& node, double iconSize, QOView* view);

    // =========================================================================================
    // Overlays, layout and scroll state

    bool shouldShowNoDocumentsUI();
    void configureForNoDocuments(bool show);
    bool showingNoDocumentsUI() const { return _NimbraNoDocumentsViewController != nullptr; }
    void refreshNoDocumentsView();
    virtual void reusingDataSource();
    bool isShowingNimbraDriveContent() const { return _isShowingNimbraDriveContent; }
    void configureForLoadingUI(bool show);
    bool showingLoadingUI() const { return _loadingViewController != nullptr; }
    virtual QOView* viewToOverlayForLoadingUI();
    virtual uint64_t itemCountForLoadingUI() { return itemCount(); }
    // Whether the view is still taking in rows of a population the data source has installed
    // (a list's slices): the container's population lasts until they are in.
    virtual bool isTakingInPopulation() const { return false; }
    QOView* viewToCoverWithAuthenticationUI();
    // A provider's authentication screen has finished: a failure other than the user's cancel is
    // logged and shown once.
    void actionControllerDidFinishAction_error(SLUIActionViewController* controller, QOError* error) override;
    void activateLayoutGuideRelatedConstraintsIfNeeded();
    void updateLayoutGuideRelatedConstraintsIfNeeded();
    void refreshSubviewContentInsets();
    virtual void updateSubviewContentInsets(QOEdgeInsets insets);
    virtual QOSize minimumViewSize();
    virtual QOSize idealContentSize();
    QOPoint currentScrollPosition();
    // A stored scroll origin: a well-formed "{x, y}" of two finite numbers, or nothing.
    static std::optional<QOPoint> scrollOriginFromStateText(const QOString* text);
    QOPoint scrollPosition() const { return _savedScrollPosition; }
    void setScrollPosition(QOPoint position) { _savedScrollPosition = position; }
    bool userHasInteractedWithView() const { return _userHasInteractedWithView; }
    void setUserHasInteractedWithView(bool interacted) { _userHasInteractedWithView = interacted; }
    bool forceScrollToTop() const { return _forceScrollToTop; }
    void setForceScrollToTop(bool force) { _forceScrollToTop = force; }
    double scrollDistanceFromTop() const { return _scrollDistanceFromTop; }
    void setScrollDistanceFromTop(double distance) { _scrollDistanceFromTop = distance; }
    bool shouldRestoreScrollDistance() const { return _shouldRestoreScrollDistance; }
    void setShouldRestoreScrollDistance(bool restore) { _shouldRestoreScrollDistance = restore; }
    // The scroll view's delegate: the user scrolled.
    void didScrollInScrollView(QOScrollView* scrollView) override;

    // The minimum-size constraints (width, then height) once the view is configured.
    QOArray* minimumSizeConstraints() const { return _minimumSizeConstraints.get(); }

    // -- begin: keys
    // The container's answers about items and its actions, passed through (see above for the
    // others).
    bool panelDisableNode(const TRENode& node);
    void openOptivNode(const TRENode& node) override;
    bool optivShouldShowOpenButtonForNode(const TRENode& node) override;
    // The container's openSelection; the modifiers and the tab flag are not used.
    void openSelectionWithModifiers_allowTabs(QOEventModifierFlags modifiers, bool allowTabs) override;

    // Validation narrowed by what the container allows: where the container answers NO the base
    // class is not asked.
    bool validateSelectAll(QOObject* item) override;
    bool validateDeselectAll(QOObject* item) override;
    bool validateSortBy(QOObject* item) override;
    bool validateDuplicate(QOObject* item) override;
    bool validateRename(QOObject* item) override;
    bool validateMoveToTrash(QOObject* item) override;
    bool validateShare(QOObject* item) override;
    bool validateRemoveTag(QOObject* item) override;
    bool validateEditTags(QOObject* item);

    // Tag commands (no tagging popover is shown and no tag is removed).
    void cmdRemoveTag(QOObject* sender) override;
    void cmdEditTags(QOObject* sender);
    void editTagsForNodes_withPopoverBelowView_verticalInset(const TRENodeVector& nodes, QOView* view,
                                                             double verticalInset);

    bool canDoubleClick(const TRENode& node);
    // YES unless a node is dimmed (also for no nodes).
    bool canAllNodesBeOpened(const TRENodeVector& nodes);
    bool showEjectButtonForNode(const TRENode& node);

    // Keys: Return and Enter go to the browser view's next responder (a panel's default button);
    // any other key sets the preview-pane delay, then goes to the base class.
    bool handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) override;
    // YES for the four arrow keys.
    virtual bool shouldDelayNextPreviewPaneRetargetForCurrentKey(uint16_t currentKey);
    // For an arrow key: YES while the key repeats or comes within previewPaneDisplayDelay of the
    // previous arrow key, never with Shift, Control or Command; the time of the press is kept.
    bool shouldDelayNextPreviewPaneRetargetForKeyDownEvent_currentKey(QOEvent* event, uint16_t currentKey);
    // Seconds: preference 248 on a remote volume, 247 otherwise.
    double previewPaneDisplayDelay();
    bool delayNextPreviewPaneRetarget() const { return _delayNextPreviewPaneRetarget; }
    void setDelayNextPreviewPaneRetarget(bool delay) { _delayNextPreviewPaneRetarget = delay; }

    // A horizontal swipe of exactly 1 goes back, of exactly -1 forward.
    virtual void swipeWithEvent(QOEvent* event);
    virtual void commonPostMouseDown(QOEvent* event);

    // Only arrow-key key events reach the base class; the preview panel handles the others.
    bool optivHandleEvent(QOEvent* event) override;
    void openPreviewPanelInFullScreen(bool fullScreen);

    // The nodes of the drag this view started.
    const TRENodeVector& nodesBeingDragged() const { return _nodesBeingDragged; }
    void setNodesBeingDragged(const TRENodeVector& nodes) { _nodesBeingDragged = nodes; }

    // Drags: none of cloud items shared with the user in cloud-drive mode; a drag that begins
    // records the tag groups its nodes were dragged from (grouped by tags; else none).
    QODraggingSession* beginDraggingNodes_mouseDownEvent_dragSourceView(const TRENodeVector& nodes,
                                                                        QOEvent* event, QOView* view) override;
    // The base's end of the drag, then nodesBeingDragged is emptied.
    void draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint point,
                                                QODragOperation operation) override;
    QOArray* dragFlockingImageComponentsForNode_dropTargetView(const TRENode& node, QOView* view) override;
    // The current drop on the node it is over, when the drop accepts that node (ReceiveDrag, told
    // whether the node is not open in this view); whether it was accepted.
    bool performDrop();
    // -- end: keys

    // -- begin: pressure
    // -- end: pressure

protected:
    ~RV_TBrowserViewController() override;

    // Hooks the data source's change notification to this controller (weakly).
    void StartObservingDataSource();
    // Stops every observation this class made, in tear-down order.
    void StopObservers();

    TRENodeVector _resolvedTargetPath;
    TRENodeVector _unResolvedTargetPath;
    TRENode _nodeBeingEdited;
    bool _isShowingNimbraDriveContent = false;
    bool _NimbraMode = false;
    bool _closingTarget = false;
    TQORef<QOLayoutGuide> _contentInsetsLayoutGuide;
    TQORef<QOArray> _minimumSizeConstraints;
    TQORef<QOMutableArray> _layoutConstraints;
    std::vector<TKeyValueBinder> _viewSettingsBinders;
    TQOWeakPtr<QOView> _browserView;
    std::unordered_map<TRENode, ContainerObservingOptions> _openContainerMap;
    QOPoint _savedScrollPosition{};
    TSortBy _sortBy = 'none';
    TQORef<RV_TBrowserViewDataSource> _dataSource;
    TQORef<RV_TContainerLayoutManager> _containerLayoutManager;
    bool _shouldSuspendPendingSelectionsAndRenamesDuringAnimation = false;
    TRENodeVector _pendingNodesToSelect;
    bool _shouldEditPendingNodesToSelect = false;
    TQORef<RV_TRenameOperation> _editPendingNodesToSelectRenameOp;
    TRENodeVector _nodesBeingDragged;
    bool _isInitialConfigInProgress = false;
    bool _grouping = false;
    bool _userHasInteractedWithView = false;
    bool _forceScrollToTop = false;
    double _scrollDistanceFromTop = 0;
    bool _shouldRestoreScrollDistance = false;
    bool _unbindingViewSettings = false;
    bool _allowAppCentricLibraryIcons = false;
    bool _selectionHasBeenHandled = false;
    bool _delayNextPreviewPaneRetarget = false;
    double _lastArrowKeyDownTimeSince1970 = 0;
    std::shared_ptr<TThumbnailExtractorController> _thumbnailController;
    std::vector<std::shared_ptr<TIconFetcher>> _pendingIconFetchers;
    TQORef<RV_TNimbraNoDocumentsViewController> _NimbraNoDocumentsViewController;
    TQORef<RV_TLoadingViewController> _loadingViewController;
    TKeyValueObserver _viewSettingsObserver;
    TKeyValueBinder _sortByBinder;
    TKeyValueObserver _contentInsetsDidChangeObserver;
    TNotificationCenterObserver _dataSourceChangedObserver;
    TNotificationCenterObserver _scrollViewWillLiveScrollObserver;
    std::vector<TNotificationCenterObserver> _notificationObservers;
    // -- begin: keys fields
    // -- end: keys fields

    // -- begin: pressure fields
    // -- end: pressure fields

};

// Receives a drop on the target node for the controller: whether it was accepted, and the drop's
// undoable action. The controller is told first (receivingDrag) and becomes the drop's delegate;
// statuses 0 and 7 are accepted, any other is explained to the user.
class TUndoableAction;
std::pair<bool, std::shared_ptr<TUndoableAction>> ReceiveDrag(TDropOperation* drop,
                                                              RV_TBrowserViewController* controller,
                                                              const TRENode& target, bool targetNotOpen);

// The size of a browser scroll view that shows both sizes: the larger width, and the larger
// height plus the top and bottom insets.
QOSize IdealBrowserScrollViewSize(QOSize a, QOSize b, QOEdgeInsets insets);
