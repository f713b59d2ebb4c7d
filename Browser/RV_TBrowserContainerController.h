// The container of one browser pane: it owns the browser view controller that presents its target
// folder and answers the questions that controller asks about the pane (what may be selected,
// renamed, shared, how to sort, whether the pane shows backups), and hears its notices (selection
// changed, view synchronised to the data source, fully populated, open).
//
// Every question and notice is a virtual member, so that browser view controllers are written
// against this class and subclasses (the panel container, browse by size) override what they
// decide differently. Here the policy answers are the base pane's; what the pane learns from its
// target path, view style, view settings, search and cloud locations (view settings, grouping,
// search text, the sort answers, the cloud answers) answers none, 0 or false until the pane itself
// is built: a pane with a target path, style, history, data source and sidebar comes with the
// browser window container. Controllers hold it weakly and set nothing on it.
//
// Main thread only.
#pragma once

#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TWindowHistory.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/TViewStyle.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <vector>

class QOArray;
class QODictionary;
class QONotification;
class QOEvent;
class QOString;
class QOURL;
class QOWindow;
class RV_TBrowserViewController;
class RV_TBVDSChangedNotificationData;

class RV_TBrowserContainerController : public RV_TViewController, public TMarkTornDown {
    QO_CLASS(RV_TBrowserContainerController, RV_TViewController)
public:
    // A container without a view of its own yet (no builder file).
    RV_TBrowserContainerController* init();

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
    virtual TRENode searchTarget() const;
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
    virtual bool usesSuggestions() const;
    virtual bool showScopeBar() const;
    virtual QODictionary* containerState(QODictionary* state) const;

    // -- Kinds of pane.
    virtual bool isBackupBrowser() const;
    virtual bool isSnapshotImageBrowser() const;
    // isBackupBrowser or isSnapshotImageBrowser.
    virtual bool isChronarBrowser() const;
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
    virtual void handleOptivWithEvent(QOEvent* event);
    virtual void cmdBack(QOObject* sender);
    virtual void cmdForward(QOObject* sender);
    virtual void cmdToggleSidebar(QOObject* sender);
    virtual void searchDidBeginWithScopes_selectedScopeIndex(const std::vector<TString>& scopes,
                                                             int64_t index);
    virtual void searchWasChanged();
    virtual void searchFieldCancel();
    virtual void searchTextChanged(QOObject* sender);
    virtual void targetToSearch(const TRENode& target);
    virtual void windowWillStartLiveResize(QONotification* note);
    virtual void windowDidEndLiveResize(QONotification* note);

    // -- The pane's own steps (the window container builds them).
    virtual void setTargetPath_withViewStyle_rebuildView(const TRENodeVector& path, TViewStyle style,
                                                         bool rebuild);
    virtual void configureAccessoryViews(QODictionary* state);
    virtual void commonFinishInitialization(QODictionary* state);
    // Runs the function (history recording is not kept yet).
    virtual void disableHistoryAndDoWork(rstd::unique_function<void()> work);
    virtual void flushDatasource();
    bool flushDataSourceAllowed() const { return _flushDataSourceAllowed; }
    void setFlushDataSourceAllowed(bool allowed) { _flushDataSourceAllowed = allowed; }
    bool targetIsPopulated() const { return _targetIsPopulated; }
    virtual void setTargetIsPopulated(bool populated);

    // -- History (RV_TBrowserContainerControllerHistory.cpp). The pane's back-and-forward list,
    // made with the container and torn down with it.
    RV_TWindowHistory* history() const;
    void addToHistory_windowState(const TRENodeVector& path, QODictionary* windowState);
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
    // After the history's position moved: the delegate hears containerHistoryDidChange: (nobody
    // yet: the delegate protocols come with the window container).
    virtual void historyChanged();
    // The path shortened to start at the deepest node a user reaches directly: the path itself
    // until the window container builds it (no sidebar is visible).
    virtual TRENodeVector reduceRootedPath(const TRENodeVector& path) const;
    // The window state the history stores with an entry: none until the window container builds
    // the container state.
    virtual QODictionary* windowState() const;

protected:
    ~RV_TBrowserContainerController() override = default;

private:
    TQORef<RV_TWindowHistory> _history;
    bool _targetIsPopulated = false;
    bool _flushDataSourceAllowed = false;
    bool _isTornDown = false;
};
