// The container of one browser pane: it owns the browser view controller that presents its target
// folder and answers the questions that controller asks about the pane (what may be selected,
// renamed, shared, how to sort, whether the pane shows backups), and hears its notices (selection
// changed, view synchronised to the data source, fully populated, open).
//
// Every question and notice is a virtual member, so that browser view controllers are written
// against this class and subclasses (the panel container, browse by size) override what they
// decide differently. Here the policy answers are the base pane's. The pane owns its target path
// (followed on the file system), view style, view settings, data source, history, sidebar split
// view and loading state, and tells its delegate (the three protocols of
// BrowserContainerProtocols.h) of target, style, selection and content changes. Search and the
// cloud answers wait for their own parts (none, 0 or false). Controllers hold it weakly and set
// nothing on it.
//
// Main thread only.
#pragma once

#include "Browser/BrowserContainerProtocols.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/RV_TBrowserViewSwitchAnimator.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TWindowHistory.h"
#include "Nodes/TNodeObserverTavinBridge.h"
#include "Tags/RV_TTagColumnTableViewController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TString.h"
#include "Shared/TTimer.h"
#include "Shared/TViewStyle.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "Shared/unique_function.h"
#include "FindFile/Slices/RV_TSearchSliceController.h"
#include "Sidebar/TSidebarViewControllerDelegate.h"

#include <cstdint>
#include <memory>
#include <vector>

class QOArray;
class QODictionary;
class QONotification;
class QOEvent;
class QOString;
class QOURL;
class QOMenuItem;
class QOTimer;
class QOWindow;
class RV_TBrowserViewController;
class RV_TBrowserViewContainerController;
class RV_TBrowserViewDataSource;
class RV_TBrowserViewSwitchAnimator;
class RV_TBVDSChangedNotificationData;
class RV_TContainerLayoutManager;
class RV_TSearchSliceController;
class RV_TSidebarSplitViewController;
class QOSearchField;

class RV_TBrowserContainerController : public RV_TViewController,
                                       public TMarkTornDown,
                                       public Tavin::TNodeObserverProtocol,
                                       public TTagColumnTableViewControllerDelegate,
                                       public TSidebarViewControllerDelegate,
                                       public TSearchSliceContainer {
    QO_CLASS(RV_TBrowserContainerController, RV_TViewController)
public:
    // A container without a target (tests of the browser view controllers hold one): the view,
    // the history and the path observer, nothing shown.
    RV_TBrowserContainerController* init();
    // The pane on a non-empty path: view settings, style, the browser view and its data source, the
    // first history entry. The state is the container state dictionary (or nil).
    RV_TBrowserContainerController*
    initWithWindowState_targetPath_containerLayoutManager_containerDelegate(QODictionary* state,
                                                                            const TRENodeVector& path,
                                                                            RV_TContainerLayoutManager* layoutManager,
                                                                            QOObject* delegate);
    void initCommon() override;
    void configureView() override;
    void viewDidAppear() override;

    // -- Life cycle.
    bool isTornDown() const override { return _isTornDown; }
    void setTornDown(bool tornDown) override { _isTornDown = tornDown; }
    // Marks the container torn down (once); weak pointers to it yield nothing from then on.
    void aboutToTearDown() override;

    // -- The pane.
    // The presentation of the current style: none until the pane builds one.
    virtual RV_TBrowserViewController* browserViewController() const;
    // The view's window.
    virtual QOWindow* window();
    virtual TRENodeVector targetPath() const;
    virtual TRENode target() const;
    virtual TRENode sidebarTarget() const;
    virtual TRENode searchTarget() const override;
    // Observable ("viewSettings"): the view settings of the target folder in this pane.
    virtual RV_TNodeViewSettings* viewSettings() const;
    virtual RV_TNodeViewSettings* nodeViewSettings() const;
    virtual TGroupBy groupBy() const;
    virtual TString searchFieldText() const;
    virtual bool inBrowseMode() const;
    virtual bool browserViewHasFocus() const;
    virtual bool sidebarIsVisible() const;
    virtual bool tagsColumnIsVisible() const;
    virtual bool shouldShowRecents() const;
    virtual bool shouldShowSidebarSplitter() const;
    virtual bool usesSuggestions() const override;
    virtual bool showScopeBar() const override;
    virtual QODictionary* containerState(QODictionary* state) const;

    // -- Kinds of pane.
    virtual bool isBackupBrowser() const;
    virtual bool isSnapshotImageBrowser() const;
    // The snapshot a backup browser shows, as a path; empty here (no pane browses a backup).
    virtual TString backupBrowserSnapshotPath() const { return TString(); }
    // isBackupBrowser or isSnapshotImageBrowser.
    virtual bool isChronarBrowser() const override;
    virtual bool isDesktop() const;
    virtual bool isAppCentric() const;
    virtual bool isNimbra() const;
    virtual bool downloadsUbiquitousContents() const;
    virtual bool allowsNewDocumentButton() const;
    virtual bool targetHasCloudLibraries() const;
    // True unless the interface level is the one of browsing backups.
    virtual bool shouldEnableShareButton() const;

    // -- Items.
    virtual bool nodeIsInNimbra_allowQueryHits(const TRENode& node, bool allowQueryHits) const;
    virtual TRENode mobileDocumentsFolderForNode(const TRENode& node) const;
    virtual bool isTheNimbraNode(const TRENode& node) const;

    // -- Cloud locations and the path pop-up (RV_TBrowserContainerControllerCloud.cpp). Pure
    // queries over the node model and the account state; without the cloud drive every node
    // answers as an ordinary folder. isNimbra, nodeIsInNimbra_allowQueryHits,
    // mobileDocumentsFolderForNode, isTheNimbraNode and targetHasCloudLibraries are built there too.
    // The cloud folder type of a node, 0 to 8 (0 ordinary, 1 the mobile-documents folder, 2 the
    // cloud drive node, 3 the cloud-documents container, 4 another cloud folder, 5 inside the
    // cloud-documents container, 6 another library container, 7 a library root, 8 inside one).
    using CloudFolderType = int;
    TRENode theNimbraNode() const;
    // The browser view controller's answer (false without one).
    bool isShowingNimbraDriveContent() const;
    bool NimbraNodeIsUserVisible(const TRENode& node) const;
    bool nodeIsAnNimbraRoot(const TRENode& node) const;
    CloudFolderType cloudFolderTypeForNode(const TRENode& node) const;
    TRENode cloudContainerForNode(const TRENode& node) const;
    TString titleForNimbraContainer(const TRENode& node) const;
    bool isCloudDesktopOrDocumentsNode(const TRENode& node) const;
    bool isCloudDesktopOrDocumentsDescendantNode(const TRENode& node) const;
    TRENode vaultineNodeForNode(const TRENode& node) const;
    TRENode cloudLibrariesContainer() const;
    // The nil node for a nil node.
    TRENode mapToUserVisibleCloudLocation(const TRENode& node) const;
    // The places above the node as the path pop-up shows them, the node first.
    TRENodeVector popupPathForNode(const TRENode& node) const;
    // The names of the pop-up path from its root down, without the computer.
    TString pathPrettyStringForNode(const TRENode& node) const;
    // The folder to show as the node's enclosing folder (nil for the computer).
    TRENode parentNodeToOpen(const TRENode& node) const;

    // The node's own dimmed state.
    virtual bool nodeIsDimmed(const TRENode& node) const;
    // nodeIsDimmed.
    virtual bool panelDisableNode(const TRENode& node) const;
    virtual bool urlIsDimmed(QOURL* url) const;
    virtual bool nodeIsExcluded(const TRENode& node) const;
    // Whether the node can be browsed, without asking the user anything.
    virtual bool canBrowseNode(const TRENode& node) const;
    virtual bool allowsBrowsingPackages() const;
    virtual bool canSelectNode(const TRENode& node) const;
    virtual bool allowsMultipleSelection() const;
    virtual bool canClickDimmedNodes() const;
    virtual bool canShare() const;
    virtual bool canDuplicateItems() const;
    virtual bool canRenameItems() const;
    virtual bool canMoveItemsToTrash() const;
    virtual bool optivShouldShowOpenButtonForNode(const TRENode& node) const;
    virtual bool shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event,
                                                                  QOString* searchString) const;
    // The node itself.
    virtual TRENode originalNodeForNode(const TRENode& node) const;
    // Replaces the node in place by the node the container shows for it (originalNodeForNode).
    void adjustWindowProxyNode(TRENode& node) const;
    virtual TRENode targetForOriginalNode(const TRENode& node) const;
    virtual TRENode liveViewSettingsNodeForNode(const TRENode& node) const;
    virtual TRENode snapshotNode() const;
    // The host application's own menu items for the nodes: none for the base pane (the embeddable
    // browser's container asks its host).
    virtual QOArray* appCustomMenuItemsForNodes(const TRENodeVector& nodes);

    // -- Sorting.
    virtual bool shouldSortInIncreasingOrderForSortBy(TSortBy sortBy) const;
    virtual bool shouldSortFoldersFirstForSortBy_groupBy(TSortBy sortBy, TGroupBy groupBy) const;

    // -- Notices from the browser view controller.
    virtual void browserSelectionChanged();
    virtual void viewDidSyncToDataSource(RV_TBVDSChangedNotificationData* changes);
    virtual void viewDidFullyPopulate();
    virtual void viewContentChanged();
    virtual void prefetchEnableStates(const TRENodeVector& nodes);
    virtual void clickedOnDisabledNode(const TRENode& node);
    virtual void openSelection();
    virtual void openOptivNode(const TRENode& node);
    virtual void openLocation_origin(const TRENode& location, const TString& origin);
    // The sidebar's request: as above, without an origin.
    void openLocation_origin(const TRENode& location, ISpawnOrigin* origin) override;
    // Whether the preview gesture was handled (never, here).
    bool handleOptivWithEvent(QOEvent* event) override;
    virtual void cmdBack(QOObject* sender);
    virtual void cmdForward(QOObject* sender);
    virtual void cmdToggleSidebar(QOObject* sender);
    virtual void searchDidBeginWithScopes_selectedScopeIndex(const std::vector<TString>& scopes,
                                                             int64_t index);
    virtual void searchWasChanged() override;
    virtual void searchFieldCancel();
    virtual void searchTextChanged(QOObject* sender);
    virtual void targetToSearch(bool holdResultsWhileTyping);
    // The search bar's request (TSearchSliceContainer): no target holds nothing back.
    void targetToSearch(const TRENode& target) override;
    virtual void windowWillStartLiveResize(QONotification* note);
    virtual void windowDidEndLiveResize(QONotification* note);

    // -- The pane's own steps (the window container builds them).
    virtual void setTargetPath_withViewStyle_rebuildView(const TRENodeVector& path, TViewStyle style,
                                                         bool rebuild);
    virtual void configureAccessoryViews(QODictionary* state);
    // After a retarget: the path bar hears the new target.
    void configureAccessoryViewsForTargetChange();
    virtual void commonFinishInitialization(QODictionary* state);
    // Runs the function (no history recording is kept).
    virtual void disableHistoryAndDoWork(rstd::unique_function<void()> work);
    virtual void flushDatasource();
    bool flushDataSourceAllowed() const { return _flushDataSourceAllowed; }
    void setFlushDataSourceAllowed(bool allowed) { _flushDataSourceAllowed = allowed; }
    bool targetIsPopulated() const { return _targetIsPopulated; }
    virtual void setTargetIsPopulated(bool populated);

    // -- History (RV_TBrowserContainerControllerHistory.cpp). The pane's back-and-forward list,
    // made with the container and torn down with it.
    RV_TWindowHistory* history() const;
    virtual void addToHistory_windowState(const TRENodeVector& path, QODictionary* windowState);
    // A new history holding the current target path with the current window state.
    void resetHistory();
    // Stores the window state into the current entry, moves back (or forward) and shows the entry
    // it reaches, then tells of the change.
    void backForwardCommon(bool backward);
    // The sender's tag is the position (a menu item or a view); a position without a valid entry
    // does nothing.
    virtual void cmdGotoHistoryPosition(QOObject* sender);
    // Shows the entry again with its window state (nothing for nil).
    virtual void gotoHistoryEntry(RV_TWindowHistoryEntry* entry);
    virtual bool validateBack(QOObject* sender) const;
    virtual bool validateForward(QOObject* sender) const;
    // After the history's position moved: the delegate hears containerHistoryDidChange:.
    virtual void historyChanged();
    // The path shortened to start at the deepest node a user reaches directly: the path itself
    // until the window container builds it (no sidebar is visible).

    // The path shortened to start at the deepest node a user reaches directly (a sidebar item, a
    // cloud library root, a child of the backup root; never a package); the path itself while no
    // sidebar is visible in a pane that browses no backups.
    virtual TRENodeVector reduceRootedPath(const TRENodeVector& path) const;
    // The window state the history stores with an entry: the delegate's containerWindowState:.
    virtual QODictionary* windowState() const;


    // -- The delegate (weak; an object adopting the three container protocols).
    QOObject* delegate() const;
    void setDelegate(QOObject* delegate);
    // The delegate's side of each protocol while it lives and is not torn down, else null.
    BrowserContainerTargeting* targetingDelegate() const;
    BrowserContainerSearching* searchingDelegate() const;
    BrowserContainerDelegate* containerDelegate() const;

    // -- Target (RV_TBrowserContainerController.cpp).
    TRENode initialTarget() const { return _initialTarget; }
    // The one operation that changes the target; 'none' asks for the preferred style.
    void setTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style);
    void setTargetPath(const TRENodeVector& path);
    // Applies the path even when it equals the current one.
    void forceSetTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style);
    bool isBrowsingSystemFolder() const;
    bool containerIsBeingCreated() const { return _containerIsBeingCreated; }
    void setViewSettings(RV_TNodeViewSettings* settings);
    void bindViewSettings();
    void unbindViewSettings();
    RV_TContainerLayoutManager* containerLayoutManager() const { return _containerLayoutManager.get(); }
    void setContainerLayoutManager(RV_TContainerLayoutManager* manager);

    // -- Selection and content, forwarded to the browser view controller.
    uint64_t getSelectedNodes_upTo(TRENodeVector& nodes, uint64_t limit) const;
    void selectNodesNowOrLater(const TRENodeVector& nodes);
    void selectNodesLater(const TRENodeVector& nodes);
    QOObject* contextMenuDelegate() const;

    // -- Notices to the delegate.
    void notifyTargetPathWillChange();
    void notifyTargetPathChanged();
    void notifyViewStyleChanged();
    void containerContentChanged();
    void windowDidChange();
    void closeContainer();
    void finishedInstallingContainer();
    virtual void updateWindowRestoreState();

    // -- Observable state.
    uint64_t itemCount() const { return _itemCount; }
    void setItemCount(uint64_t count);
    uint64_t selectedNodesCount() const { return _selectedNodesCount; }
    void setSelectedNodesCount(uint64_t count);
    bool binding() const { return _binding; }
    void setBinding(bool binding) { _binding = binding; }
    bool isSearchInProgress() const { return _isSearchInProgress; }
    void setIsSearchInProgress(bool inProgress) { _isSearchInProgress = inProgress; }
    bool doNotResetFirstResponder() const { return _doNotResetFirstResponder; }
    void setDoNotResetFirstResponder(bool value) { _doNotResetFirstResponder = value; }
    // Observable ("smartDiscardSearchAction").
    int32_t smartDiscardSearchAction() const { return _smartDiscardSearchAction; }
    void setSmartDiscardSearchAction(int32_t action);

    // -- Search (RV_TBrowserContainerControllerSearch.cpp). A search is a query node on the target
    // path, shown like a folder; typing in the search field makes one (or refines it) and
    // retargets to it. The search field is the search slice's, else the owner's toolbar field.
    // The first node of the target path that is a saved-search file with a registered search.
    virtual TRENode savedSearchTarget() const;
    // A search on the path that was edited and not saved, in a pane that browses no backups,
    // while the search slice shows its criteria: leaving it asks first.
    virtual bool targetIsUnsavedSmartFolder() const;
    // The search on the path was made for editing criteria (code 1).
    virtual bool targetIsEditedSmartFolder() const;
    RV_TSearchSliceController* searchSliceController() const;
    bool searchSlicesAreVisible() const;
    TRef<KFDictionaryRef> userSearchSlices() const;
    void updateQueryWithScopeIndex_clearContent(long index, bool clearContent);
    virtual QOSearchField* currentSearchField() const;
    virtual QODictionary* currentSearchFieldState() const;
    virtual void setCurrentSearchFieldState(QODictionary* state);
    // Asks the delegate to give its search field the keyboard focus; whether it did.
    virtual bool tryFocusingSearchField();
    // The scope of a new search: the search manager's default.
    virtual uint32_t defaultSearchScope() const;
    // The search's current scope title, empty without a search.
    TString searchScopeName() const;
    // Makes a search of the field's text from the target, or refines the search shown; the flag
    // holds results back while the user types.
    virtual void searchFieldTextChanged();
    virtual void configureForSearchAction_forSearchString(int32_t action, const TString& text);
    // Shows the search node as a one-node path in the current style.
    void updateSearchTarget(const TRENode& node);
    virtual void configureSuggestions();
    virtual void configureSearchBannerSettingTarget(bool setTarget);
    void cmdToggleSearchSlices(QOObject* sender);
    bool validateToggleSearchSlices(QOObject* item);
    // Whether the suggestions library is present: never on this platform, so the search field
    // of the overlay bars is the platform's.
    static bool suggestionsFrameworkAvailable() { return false; }
    bool shouldUseSuggestions() const;

    // -- The unsaved search guard (RV_TBrowserContainerControllerSearch.cpp). Pending actions:
    // 0 nothing (armed), 1 a close, 2 a retarget to the stored path, style and rebuild flag.
    void showDiscardSmartFolderSheetForAction_target_viewStyle_rebuildView(int32_t action, const TRENodeVector& path,
                                                                           TViewStyle style, bool rebuild);
    void showDiscardSmartFolderSheetForAction(int32_t action);
    // Performs the pending action: the stored retarget, then the close (action 1) or the guard armed.
    void completeSetTargetWithStoredValues();
    // False for an unsaved search with its criteria shown while nothing is pending: the owner then
    // asks with showDiscardSmartFolderSheetForAction(1) instead of closing.
    bool containerCanClose() const;

    // -- Command forwarding: "cmd…" and "validate…" actions and the edit commands go to the
    // browser view controller, except the menu validations this object answers itself.
    static bool shouldForwardSelectorToViewController(QOSel selector);
    bool respondsToSelector(QOSel selector) const override;
    QOObject* forwardingTargetForSelector(QOSel selector) const override;
    // The registered signature of this class, else, for a forwarded selector, the browser view
    // controller's.
    static const QOMethodSignature* instanceMethodSignatureForSelector(QOSel selector);
    bool validateMenuItem(QOMenuItem* item);
    static bool validateMenuItem_withObject(QOMenuItem* item, QOObject* object);

    // -- View style (RV_TBrowserContainerControllerViewStyle.cpp).
    TViewStyle viewStyle() const { return _viewStyle; }
    virtual void setViewStyle(TViewStyle style);
    TViewStyle defaultViewStyle() const { return _defaultViewStyle; }
    void setDefaultViewStyle(TViewStyle style) { _defaultViewStyle = style; }
    virtual void setPreferredViewStyle(TViewStyle style);
    TViewStyle viewStyleFromState(QODictionary* state) const;
    void switchToViewStyle(TViewStyle style);
    void alwaysOpenWithChanged();
    // The class that presents a style.
    virtual QOClass* browserClassForViewStyle(TViewStyle style) const;
    virtual QOClass* iconBrowserClassForTarget() const;
    void buildBrowserView_previousViewStyle(bool sameStyle, TViewStyle previousStyle);
    void buildBrowserView_containerState(bool sameStyle, QODictionary* state);
    void createBrowserViewWithViewStyle_containerState(TViewStyle style, QODictionary* state);
    virtual void destroyBrowserView(bool tearingDown);
    RV_TBrowserViewSwitchAnimator* viewSwitchAnimator();
    virtual void setupViewSwitchAnimator();
    RV_TBrowserViewDataSource* dataSource() const { return _dataSource.get(); }
    TSortBy sortBy() const;
    TGroupBy calculatedGroupBy() const;
    bool shouldCheckChildrenForTags() const;
    void setGroupBy(TGroupBy groupBy);
    void resolveReplicaNodesInTargetPath();
    void reloadGroupView();
    bool browserDefaultsToGroupView() const;
    bool makeBrowserViewFirstResponder();
    bool isSwitchingViewStyle() const { return _isSwitchingViewStyle; }
    void cmdViewAsIcons(QOObject* sender);
    void cmdViewAsList(QOObject* sender);
    void cmdViewAsColumns(QOObject* sender);
    virtual void cmdViewAsSubmenu(QOObject* sender);
    bool validateViewAsIcons(QOObject* sender);
    bool validateViewAsList(QOObject* sender);
    bool validateViewAsColumns(QOObject* sender);
    void computeMarkForMenuItem_viewStyle(QOMenuItem* item, TViewStyle style) const;
    bool targetAllowsStandardViewStyles() const;

    // -- State and accessory views (RV_TBrowserContainerControllerState.cpp).
    void configureContainerWithState(QODictionary* state);
    void configurePersistentViewsWithState(QODictionary* state);
    void configureBrowserView(QODictionary* state);
    RV_TBrowserViewContainerController* browserViewContainerController() const;
    bool isPathBarVisible() const;
    void configurePathBar(bool show);
    void setPathBarTarget();
    virtual bool shouldShowPathBarForTarget(const TRENode& node) const;
    void configureBanner();
    bool bannerIsVisible() const;
    bool shouldShowTagsColumn() const;
    void configureTagsColumn(bool show);
    void updateSidebarSelectionForCurrentTarget();
    void sidebarDidChangeCollapsedState(QONotification* note);
    virtual void saveShowSidebarStateToPrefs();
    bool validateToggleSidebar(QOObject* sender);
    // The tags column's delegate.
    QOViewController* browserViewControllerForTagColumn(RV_TTagColumnTableViewController* controller) override;
    void tagColumnTableViewController_selectedTagNodeChanged(RV_TTagColumnTableViewController* controller,
                                                             const TRENode& node) override;
    void tearDownAccessoryViews();
    void tearDownPersistentViews();
    RV_TSidebarSplitViewController* sidebarSplitViewController() const;
    bool showSidebar() const { return _showSidebar; }
    void NimbraIsOverQuotaDidChange();
    // A published folder came or went: the banner is configured again when whether it shows no
    // longer matches whether the target is a published folder.
    void publishedFolderListDidChange();

    // -- Population and loading (RV_TBrowserContainerControllerPopulation.cpp).
    bool isPopulationInProgress() const { return _isPopulationInProgress; }
    void setIsPopulationInProgress(bool inProgress);
    // The loading indicator's wish: shown after 2 s of population, for at least 0.4 s.
    void configureLoadingUI(bool show);
    bool wantToShowLoadingUI() const { return _wantToShowLoadingUI; }
    void startLoadingUI();
    void checkLoadingUIEnd();
    void stopLoadingUIStartTimer();
    void stopLoadingUIEndCheckTimer();
    // The start timer is pending or the browser view shows its indicator.
    bool isLoadingUIInProgress() const;
    bool shouldShowLoadingUI() const;
    // Follows the busy notification of the current data source.
    void observeDataSourceBusyState();
    // The population is in progress while the data source is busy and while the browser view
    // still takes in rows it installed (a list's slices); announced, so bindings follow it.
    void updatePopulationInProgress();
    // The browser view has taken in the rows of its population (a list's last slice).
    void browserViewDidTakeInPopulation() { updatePopulationInProgress(); }
    bool loadingUIStartTimerPending() const { return _loadingUIStartTimer != nullptr; }
    bool loadingUIEndCheckTimerPending() const { return _loadingUIEndCheckTimer != nullptr; }

    // -- Target path maintenance (RV_TBrowserContainerControllerTargetPath.cpp).
    void updateTargetPathObserver_newTargetPath(const TRENodeVector& oldPath, const TRENodeVector& newPath);
    // Whether it retargeted.
    bool truncateTargetPathAtNode_selectNode(const TRENode& node, bool selectNode);
    TRENodeVector newTargetPathForNode_existingPath(const TRENode& node, const TRENodeVector& existing) const;
    void retargetToNodeAndComputePath(const TRENode& node);
    void forgetSpringState();
    void rememberSpringState();
    // Back to the remembered path and style, once.
    void revertToPreviousSpringState();
    bool isSprungAwayFromOriginalTarget() const;
    void receivingDrag();
    bool targetNodeIsBrowsable() const { return _targetNodeIsBrowsable; }
    void nodeObserver_nodeChanged_inObservedNode_property(TNodeObserver* observer, const TRENode* child,
                                                          const TRENode* parent, uint32_t property) override;
    void nodeObserver_nodeAdded_toObservedNode(TNodeObserver* observer, const TRENode* child,
                                               const TRENode* parent) override;
    void nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver* observer, const TRENode* child,
                                                   const TRENode* parent) override;
    void nodeObserver_nodeMoved(TNodeObserver* observer, const TRENode* node) override;

protected:
    ~RV_TBrowserContainerController() override;
    // Keeps the style for the next build without switching the presentation (subclasses that
    // defer a switch).
    void storeViewStyleWithoutSwitching(TViewStyle style) { _viewStyle = style; }

private:
    friend class TResponderPreserver;

    bool _containerIsBeingCreated = false;
    bool _browserViewIsBeingCreated = false;
    bool _browserViewIsBeingDestroyed = false;
    bool _switchingViewStyleBeforeRecreatingBrowserView = false;
    TQOWeakPtr<QOObject> _weakDelegate;
    // An RV_TBrowserViewController (its header includes this one).
    TQORef<RV_TViewController> _browserViewController;
    TRENodeVector _targetPath;
    std::shared_ptr<TNodeObserverTavinBridge> _targetPathObserver;
    bool _targetNodeIsBrowsable = false;
    TQORef<RV_TNodeViewSettings> _viewSettings;
    TQORef<RV_TBrowserViewDataSource> _dataSource;
    TQORef<RV_TBrowserViewSwitchAnimator> _viewSwitchAnimator;
    bool _isSwitchingViewStyle = false;
    TQORef<RV_TWindowHistory> _history;
    TRENodeVector _springRememberedTargetPath;
    TViewStyle _springRememberedViewStyle = 'none';
    uint64_t _itemCount = 0;
    uint64_t _selectedNodesCount = 0;
    TViewStyle _viewStyle = 'none';
    TViewStyle _previousViewStyleSeenByDelegates = 'none';
    TViewStyle _defaultViewStyle = 'icnv';
    TRENode _initialTarget;
    bool _forceSetTargetPath = false;
    bool _targetIsPopulated = false;
    TGroupBy _groupBy = 0;
    bool _binding = false;
    bool _doNotResetFirstResponder = false;
    bool _isPopulationInProgress = false;
    bool _isSearchInProgress = false;
    // The deferred retarget of an unsaved search (the guard's pending action and what it stored).
    bool _smartDiscardTargetIsStored = false;
    bool _smartDiscardRebuildView = false;
    int32_t _smartDiscardSearchAction = 0;
    TRENodeVector _smartDiscardTargetPath;
    TViewStyle _smartDiscardViewStyle = 'none';
    std::shared_ptr<TNodeObserverTavinBridge> _publishedFolderNodeObserver;
    TString _suggestionsScopeQuery;
    bool _usesSuggestions = false;
    TQORef<QOTimer> _loadingUIStartTimer;
    TQORef<QOTimer> _loadingUIEndCheckTimer;
    bool _wantToShowLoadingUI = false;
    TQORef<RV_TContainerLayoutManager> _containerLayoutManager;
    std::vector<TNotificationCenterObserver> _NimbraOverQuotaChangedObserver;
    std::vector<TNotificationCenterObserver> _viewDidMoveToWindowObserver;
    std::vector<TNotificationCenterObserver> _dataSourceBusyObserver;
    TKeyValueBinder _groupByBinder;
    // An RV_TSidebarSplitViewController (its header includes this one).
    TQORef<QOViewController> _sidebarSplitViewController;
    std::vector<TNotificationCenterObserver> _isSidebarCollapsedObserver;
    bool _showSidebar = true;
    bool _flushDataSourceAllowed = false;
    bool _isTornDown = false;
    // The unreadable folder's error is reported once per retarget.
    bool _enumeratorErrorChecked = false;
};
