#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/RV_TWindowHistory.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TUIPolicyManager.h"

QO_DEFINE_CLASS(RV_TBrowserContainerController, RV_TViewController)
QO_ADOPTS(TMarkTornDown)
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
QO_METHOD(windowWillStartLiveResize, "windowWillStartLiveResize:")
QO_METHOD(windowDidEndLiveResize, "windowDidEndLiveResize:")
QO_READONLY_PROPERTY("viewSettings", viewSettings)
QO_READONLY_PROPERTY("tornDown", isTornDown)
QO_END_CLASS

RV_TBrowserContainerController* RV_TBrowserContainerController::init() {
    auto* self = static_cast<RV_TBrowserContainerController*>(initWithNibName(nullptr));
    if (self) {
        TAutoRef<RV_TWindowHistory*> history((new RV_TWindowHistory)->initWithBrowserContainer(self));
        self->_history = history.get();
    }
    return self;
}

void RV_TBrowserContainerController::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    if (_history) _history->aboutToTearDown();
}

// -- The pane: nothing until the window container builds it.

RV_TBrowserViewController* RV_TBrowserContainerController::browserViewController() const {
    return nullptr;
}

QOWindow* RV_TBrowserContainerController::window() {
    QOView* view = viewNoLoad();
    return view ? view->window() : nullptr;
}

TRENodeVector RV_TBrowserContainerController::targetPath() const {
    return TRENodeVector();
}

TRENode RV_TBrowserContainerController::target() const {
    return TRENode();
}

TRENode RV_TBrowserContainerController::sidebarTarget() const {
    return TRENode();
}

TRENode RV_TBrowserContainerController::searchTarget() const {
    return TRENode();
}

RV_TNodeViewSettings* RV_TBrowserContainerController::viewSettings() const {
    return nullptr;
}

RV_TNodeViewSettings* RV_TBrowserContainerController::nodeViewSettings() const {
    return nullptr;
}

TGroupBy RV_TBrowserContainerController::groupBy() const {
    return 0;
}

TString RV_TBrowserContainerController::searchFieldText() const {
    return TString();
}

bool RV_TBrowserContainerController::inBrowseMode() const {
    return false;
}

bool RV_TBrowserContainerController::browserViewHasFocus() const {
    return false;
}

bool RV_TBrowserContainerController::sidebarIsVisible() const {
    return false;
}

bool RV_TBrowserContainerController::tagsColumnIsVisible() const {
    return false;
}

bool RV_TBrowserContainerController::shouldShowRecents() const {
    return false;
}

bool RV_TBrowserContainerController::shouldShowSidebarSplitter() const {
    return false;
}

bool RV_TBrowserContainerController::usesSuggestions() const {
    return false;
}

bool RV_TBrowserContainerController::showScopeBar() const {
    return true;
}

QODictionary* RV_TBrowserContainerController::containerState(QODictionary* state) const {
    (void)state;
    return nullptr;
}

// -- Kinds of pane.

bool RV_TBrowserContainerController::isBackupBrowser() const {
    return false;
}

bool RV_TBrowserContainerController::isSnapshotImageBrowser() const {
    return false;
}

bool RV_TBrowserContainerController::isChronarBrowser() const {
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
    return false;
}

TRENode RV_TBrowserContainerController::originalNodeForNode(const TRENode& node) const {
    return node;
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

// -- Sorting: the pane's view settings decide, once it has them.

bool RV_TBrowserContainerController::shouldSortInIncreasingOrderForSortBy(TSortBy sortBy) const {
    (void)sortBy;
    return false;
}

bool RV_TBrowserContainerController::shouldSortFoldersFirstForSortBy_groupBy(TSortBy sortBy,
                                                                             TGroupBy groupBy) const {
    (void)sortBy;
    (void)groupBy;
    return false;
}

// -- Notices: the base pane does nothing with them.

void RV_TBrowserContainerController::browserSelectionChanged() {}

void RV_TBrowserContainerController::viewDidSyncToDataSource(RV_TBVDSChangedNotificationData* changes) {
    (void)changes;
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

void RV_TBrowserContainerController::handleOptivWithEvent(QOEvent* event) {
    (void)event;
}

void RV_TBrowserContainerController::cmdBack(QOObject* sender) {
    (void)sender;
    backForwardCommon(true);
}

void RV_TBrowserContainerController::cmdForward(QOObject* sender) {
    (void)sender;
    backForwardCommon(false);
}

void RV_TBrowserContainerController::cmdToggleSidebar(QOObject* sender) {
    (void)sender;
}

void RV_TBrowserContainerController::searchDidBeginWithScopes_selectedScopeIndex(
    const std::vector<TString>& scopes, int64_t index) {
    (void)scopes;
    (void)index;
}

void RV_TBrowserContainerController::searchWasChanged() {}

void RV_TBrowserContainerController::searchFieldCancel() {}

void RV_TBrowserContainerController::searchTextChanged(QOObject* sender) {
    (void)sender;
}

void RV_TBrowserContainerController::targetToSearch(const TRENode& target) {
    (void)target;
}

void RV_TBrowserContainerController::windowWillStartLiveResize(QONotification* note) {
    (void)note;
}

void RV_TBrowserContainerController::windowDidEndLiveResize(QONotification* note) {
    (void)note;
}

// -- The pane's own steps.

void RV_TBrowserContainerController::setTargetPath_withViewStyle_rebuildView(const TRENodeVector& path,
                                                                             TViewStyle style, bool rebuild) {
    (void)path;
    (void)style;
    (void)rebuild;
}

void RV_TBrowserContainerController::configureAccessoryViews(QODictionary* state) {
    (void)state;
}

void RV_TBrowserContainerController::commonFinishInitialization(QODictionary* state) {
    (void)state;
}

void RV_TBrowserContainerController::disableHistoryAndDoWork(rstd::unique_function<void()> work) {
    if (work) work();
}

void RV_TBrowserContainerController::flushDatasource() {}

void RV_TBrowserContainerController::setTargetIsPopulated(bool populated) {
    _targetIsPopulated = populated;
}
