// The container's search: the search node on the target path, the search field's text turned into
// a new or refined search node, the search slice kept in step with the target, and the guard that
// asks before an edited, unsaved search is left.
#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TDiscardSmartFolderSheetClient.h"
#include "Browser/RV_TSidebarSplitViewController.h"
#include "Browser/RV_TWindowHistory.h"
#include "Commands/TContextMenuState.h"
#include "FindFile/Slices/RV_TSearchSliceController.h"
#include "FindFile/TSearchManager.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/UAlerts.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"

namespace {

// The node kinds of a shared server, the shared network and a shared neighbourhood: a search
// from one of them gets no suggestions.
constexpr NodeKindFlags kSearchSharedPlaceKinds = 0x1000000ULL | 0x40000000ULL | 0x800000000ULL;

// The key itself comes back when no localized text is found, so a caller can put the result into a
// title or an alert without testing it for null.
TString SearchLocalizedText(const char* key) {
    return LocalizedStringOrKey(TString(key).StringRef());
}

} // namespace

// -- The search node and the field.

TRENode RV_TBrowserContainerController::searchTarget() const {
    // Walks the path from its front and stops at the first node that has a query, so with two
    // searches on the path the earlier one wins. An empty node means that the pane is not on a
    // search; callers pass it on to ForNode() and test the query they get back.
    for (const TRENode& node : _targetPath)
        if (TMDQueryAliasNode::ForNode(node)) return node;
    return TRENode();
}

TRENode RV_TBrowserContainerController::savedSearchTarget() const {
    // Both tests must hold: the node is a saved query file, and a query alias exists for that
    // file. A saved query file without an alias is passed over and the walk goes on.
    for (const TRENode& node : _targetPath)
        if (node.IsMDSavedQuery() && TMDQueryAliasNode::ForSavedFileNode(node)) return node;
    return TRENode();
}

RV_TSearchSliceController* RV_TBrowserContainerController::searchSliceController() const {
    // The slice is reached through the view container, which itself hangs on the sidebar split
    // view. Before those views are built and after they are torn down the result is null, so each
    // user has to test it.
    RV_TBrowserViewContainerController* box = browserViewContainerController();
    return box ? box->searchSliceController() : nullptr;
}

bool RV_TBrowserContainerController::searchSlicesAreVisible() const {
    RV_TBrowserViewContainerController* box = browserViewContainerController();
    return box && box->isSearchSliceViewVisible();
}

TRef<KFDictionaryRef> RV_TBrowserContainerController::userSearchSlices() const {
    RV_TSearchSliceController* slice = searchSliceController();
    return slice ? slice->userSlices() : TRef<KFDictionaryRef>();
}

void RV_TBrowserContainerController::updateQueryWithScopeIndex_clearContent(long index, bool clearContent) {
    if (RV_TSearchSliceController* slice = searchSliceController())
        slice->updateQueryWithScopeIndex_clearContent(index, clearContent);
}

bool RV_TBrowserContainerController::targetIsUnsavedSmartFolder() const {
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(searchTarget());
    if (!query || !query->IsUnsavedSmartFolder() || isChronarBrowser()) return false;
    // Without a search slice no criteria are shown, as when they are collapsed.
    RV_TSearchSliceController* slice = searchSliceController();
    // With no slice, or with collapsed criteria, an unsaved search does not count here, and
    // containerCanClose() then lets the pane go without asking.
    return slice && !slice->criteriaIsCollapsed();
}

bool RV_TBrowserContainerController::targetIsEditedSmartFolder() const {
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(searchTarget());
    return query && query->CreationPurpose() == 1;
}

QOSearchField* RV_TBrowserContainerController::currentSearchField() const {
    // The slice's own field comes first and the owner's toolbar field is the fallback. Text, saved
    // state and restored state all go through this choice, so they refer to the same field as long
    // as the slice's answer does not change in between.
    if (RV_TSearchSliceController* slice = searchSliceController())
        if (QOSearchField* field = slice->currentSearchField()) return field;
    BrowserContainerSearching* owner = searchingDelegate();
    return owner ? owner->toolbarSearchField() : nullptr;
}

TString RV_TBrowserContainerController::searchFieldText() const {
    QOSearchField* field = currentSearchField();
    return field ? TString(field->stringValue()) : TString();
}

QODictionary* RV_TBrowserContainerController::currentSearchFieldState() const {
    const TRef<KFDictionaryRef> state = RV_TSearchSliceController::searchFieldState(currentSearchField());
    if (!state) return nullptr;
    // The local reference gives up its hold when the method returns. The extra retain, balanced by
    // the autorelease, keeps the dictionary alive for a caller that takes a plain pointer and does
    // not release it.
    return static_cast<QODictionary*>(const_cast<QODictionary*>(state.get())->retain()->autorelease());
}

void RV_TBrowserContainerController::setCurrentSearchFieldState(QODictionary* state) {
    if (QOSearchField* field = currentSearchField()) RV_TSearchSliceController::setSearchFieldState_withState(field, state);
}

bool RV_TBrowserContainerController::tryFocusingSearchField() {
    BrowserContainerSearching* searching = searchingDelegate();
    return searching && searching->toolbarMakeSearchFieldFirstResponder();
}

uint32_t RV_TBrowserContainerController::defaultSearchScope() const {
    return TSearchManager::DefaultScope();
}

TString RV_TBrowserContainerController::searchScopeName() const {
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(searchTarget());
    return query ? query->CurrentScopeName() : TString();
}

// -- Search actions.

void RV_TBrowserContainerController::targetToSearch(bool holdResultsWhileTyping) {
    const TString text = searchFieldText();
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(searchTarget());
    // A new node is needed when there is no search yet, when the search is a saved one, or when it
    // is the document library with an empty raw query. Otherwise the present node stays. For
    // example, typing "a" in a plain folder builds a search node; if that node is unsaved and no
    // document library, typing "ab" next skips this block and just updates the query through the
    // slice below.
    const bool buildNode =
        !query || query->IsSaved() || (query->IsDocumentLibrary() && query->RawQuery().Length() == 0);
    if (buildNode) {
        TRENode node;
        const TRENode here = target();
        // On the Wavelo node with the default scope 'SCcf' no query node is built: the pane is
        // retargeted to the node it already shows, and the text reaches the search through the
        // slice.
        if (here && here == TRENodeFactory::Wavelo() && defaultSearchScope() == 'SCcf') {
            node = here;
        } else {
            StFetchAndReleaseNodeForQuery builder;
            // A search that starts from an existing query keeps that query as its base and takes
            // over its two file filters. A fresh one gets an empty query, then the text, the
            // default scope and the current target as the place to search from.
            if (query) {
                builder.MakeFilteredSearch(query, text, backupBrowserSnapshotPath());
                builder.fNotUserFilesOnly = query->NotUserFilesOnly();
                builder.fNotRovanFilesOnly = query->NotRovanFilesOnly();
            } else {
                builder.SetQuerySpec(TString(), nullptr, 2, backupBrowserSnapshotPath(), isBackupBrowser());
                builder.SetSearchString(text, TRENode());
                builder.SetSelectedScope(defaultSearchScope());
                builder.SetHereLocation(here);
            }
            builder.fHoldResultsWhileTyping = holdResultsWhileTyping;
            node = builder.NodeForQueryAlias();
        }
        if (node) {
            // The keyboard focus stays in the search field while the pane retargets.
            const bool wasKept = _doNotResetFirstResponder;
            _doNotResetFirstResponder = true;
            updateSearchTarget(node);
            // Puts back the earlier value instead of false, so that an outer caller which had
            // already set the flag still finds it set.
            _doNotResetFirstResponder = wasKept;
        }
    }
    // The slice is asked for again here, after the retarget, because the retarget can change the
    // views it is reached through. This step runs whether or not a node was built; it is what
    // carries new text into a search that is kept.
    if (RV_TSearchSliceController* slice = searchSliceController()) {
        slice->setScopeIsVisible(true);
        slice->updateQueryFromUIAndClearContent(false);
    }
    // Comes last, so the history entry that is current after a possible retarget gets the field's
    // state, and not the entry of the folder the search was started from.
    if (_history)
        if (RV_TWindowHistoryEntry* entry = _history->currentEntry()) entry->setSearchState(currentSearchFieldState());
}

void RV_TBrowserContainerController::targetToSearch(const TRENode& target) {
    // The search bar asks with no target for the default one: nothing held back.
    targetToSearch(static_cast<bool>(target));
}

void RV_TBrowserContainerController::searchFieldTextChanged() {
    targetToSearch(true);
}

void RV_TBrowserContainerController::searchTextChanged(QOObject* sender) {
    (void)sender;
    searchFieldTextChanged();
}

void RV_TBrowserContainerController::configureForSearchAction_forSearchString(int32_t action, const TString& text) {
    if (RV_TSearchSliceController* slice = searchSliceController())
        slice->configureForAction_forSearchString(action, const_cast<QOString*>(text.StringRef()));
    // The slice is configured first, since the search reads its text from the current field.
    // Action 5 alone goes on to run the search; for other actions the call ends with the slice
    // configured.
    if (action == 5) searchFieldTextChanged();
}

void RV_TBrowserContainerController::updateSearchTarget(const TRENode& node) {
    // The style of the view settings is preferred and the pane's own style is the fallback, so the
    // search opens with a stated style instead of 'none'. The path is replaced by this single
    // node.
    const TViewStyle style = _viewSettings ? _viewSettings->viewStyle() : viewStyle();
    setTargetPath_withViewStyle(TRENodeVector{node}, style);
}

void RV_TBrowserContainerController::searchFieldCancel() {
    // With an earlier history entry, cancelling means going back, and the field is not touched
    // here. The clearing below is for a pane whose history is missing or at its beginning, such as
    // a window opened directly on a search.
    if (_history && !_history->atBeginning()) {
        cmdBack(nullptr);
        return;
    }
    RV_TSearchSliceController* slice = searchSliceController();
    if (slice) slice->clearSearchField();
    // The owner's field, when the search bar does not hold it (a pane opened on the search).
    if (QOSearchField* field = currentSearchField(); field && field->stringValue()->length())
        field->setStringValue(QOSTR(""));
    // A backup browser leaves the search by opening its counterpart of the computer node. Any
    // other pane stays on its target and has the slice rebuild the query from the cleared field,
    // so the clearing above must come first.
    if (isBackupBrowser()) {
        const TViewStyle style = _viewSettings ? _viewSettings->viewStyle() : viewStyle();
        setTargetPath_withViewStyle(TRENodeVector{targetForOriginalNode(TRENodeFactory::Computer())}, style);
    } else if (slice) {
        slice->updateQueryFromUIAndClearContent(true);
    }
}

void RV_TBrowserContainerController::searchWasChanged() {
    // The search changed without a retarget, so the sidebar selection and those who follow the
    // target path are told here.
    if (RV_TSidebarSplitViewController* split = sidebarSplitViewController())
        split->updateSidebarSelectionForTarget(target());
    notifyTargetPathChanged();
}

void RV_TBrowserContainerController::configureSearchBannerSettingTarget(bool setTarget) {
    RV_TBrowserViewContainerController* box = browserViewContainerController();
    if (!box) return;
    const bool hasSearch = static_cast<bool>(searchTarget());
    QOArray* types = nullptr;
    QOSearchField* toolbarField = nullptr;
    // The owner is asked for its file types and toolbar field just when a search is on the path
    // and its slices are not visible yet. In the other cases both stay null in the call below.
    if (hasSearch && !searchSlicesAreVisible()) {
        if (BrowserContainerSearching* owner = searchingDelegate()) {
            types = owner->containerQuerySearchUTIs(this);
            toolbarField = owner->toolbarSearchField();
        }
    }
    box->configureSearchSliceView_showSliceContainer_showSearchStringSlice_searchFilterUTIs_toolbarSearchField_browserContainerController(
        setTarget, hasSearch, false, types, toolbarField, this);
}

bool RV_TBrowserContainerController::shouldUseSuggestions() const {
    if (!RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(128)) || !suggestionsFrameworkAvailable()) return false;
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(searchTarget());
    // A search is judged by the place it was started from and a plain folder by itself, so a
    // search begun on a shared server is refused like the server. An empty place passes the test
    // and allows suggestions.
    const TRENode place = query ? query->HereNode() : target();
    return !(place && place.NodeIsAny(kSearchSharedPlaceKinds));
}

void RV_TBrowserContainerController::configureSuggestions() {
    // Only a suggestions search field takes suggesters, tokens and a typing scope; the platform's
    // field is a plain one with its recents, which it keeps as they are.
}

void RV_TBrowserContainerController::cmdToggleSearchSlices(QOObject* sender) {
    (void)sender;
    if (RV_TSearchSliceController* slice = searchSliceController()) slice->toggleSlices();
    containerContentChanged();
}

bool RV_TBrowserContainerController::validateToggleSearchSlices(QOObject* item) {
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(searchTarget());
    if (!query) return false;
    // While a context menu is up, the command must be aimed at exactly the kind 1 target. In
    // contexts 8 and 16 the first node must also be the query's own sidebar node, so the item
    // stays disabled for other entries.
    if (TContextMenuState* menu = TContextMenuState::Current()) {
        RV_TBrowserViewController* browser = browserViewController();
        if (!browser) return false;
        auto* menuItem = qo_cast<QOMenuItem>(item);
        TRENodeVector nodes;
        const uint64_t kind = browser->getCommandTarget_outNodes_upTo(
            menuItem ? menuItem->action() : QOSel("cmdToggleSearchSlices:"), nodes, 1);
        if (kind != 1) return false;
        const TContextMenuFor context = menu->Context();
        if (context == 8 || context == 16) {
            if (nodes.empty() || nodes.front() != query->NodeForSidebar()) return false;
        }
    }
    if (query->IsDocumentLibrary() && RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(137))) return false;
    if (query->IsTagSearch()) return false;
    RV_TSearchSliceController* slice = searchSliceController();
    // Slices count as expanded when they are visible and their criteria are not collapsed. A
    // visible slice with collapsed criteria therefore gets the "N169.8" title. The title is set
    // just on the way to returning true.
    const bool expanded = searchSlicesAreVisible() && slice && !slice->criteriaIsCollapsed();
    if (auto* menuItem = qo_cast<QOMenuItem>(item)) {
        const TString title = SearchLocalizedText(expanded ? "N169.9" : "N169.8");
        menuItem->setTitle(const_cast<QOString*>(title.StringRef()));
    }
    return true;
}

// -- The unsaved search guard.

void RV_TBrowserContainerController::setSmartDiscardSearchAction(int32_t action) {
    // The helper announces the change over its own lifetime, so the assignment has to stay within
    // its scope for observers to see the old and the new value.
    StChangeValueForKeyHelper change(this, TString("smartDiscardSearchAction"));
    _smartDiscardSearchAction = action;
}

void RV_TBrowserContainerController::showDiscardSmartFolderSheetForAction_target_viewStyle_rebuildView(
    int32_t action, const TRENodeVector& path, TViewStyle style, bool rebuild) {
    // An empty path leaves the stored target alone, as when the pane is to be closed and has
    // nowhere to go. A path given here is kept until the sheet is answered.
    if (!path.empty()) {
        _smartDiscardTargetPath = path;
        _smartDiscardTargetIsStored = true;
    }
    _smartDiscardViewStyle = style;
    _smartDiscardRebuildView = rebuild;
    // Set after path, style and rebuild flag, so whoever observes the action finds the rest of the
    // pending request already in place.
    setSmartDiscardSearchAction(action);
    TString subText;
    if (targetIsEditedSmartFolder())
        subText = SearchLocalizedText("FF45");
    else
        subText = TString::WithFormat(SearchLocalizedText("FF46"), target().Name(), TString(), TString(), TString(),
                                      TString());
    UAlerts::DisplayStdAlertSheet(RV_TDiscardSmartFolderSheetClient::clientWithContainerController(this), window(),
                                  SearchLocalizedText("FF62"), subText, SearchLocalizedText("AL2"), TString(),
                                  SearchLocalizedText("AL9"), QOAlertStyle(0), 0, false, TString(), nullptr);
}

void RV_TBrowserContainerController::showDiscardSmartFolderSheetForAction(int32_t action) {
    showDiscardSmartFolderSheetForAction_target_viewStyle_rebuildView(action, TRENodeVector(), 'none', false);
}

void RV_TBrowserContainerController::completeSetTargetWithStoredValues() {
    if (_smartDiscardTargetIsStored) {
        // The pending action is not 0 during the retarget, so the guard lets it through.
        const TRENodeVector path = _smartDiscardTargetPath;
        setTargetPath_withViewStyle_rebuildView(path, _smartDiscardViewStyle, _smartDiscardRebuildView);
    }
    // Action 1 closes the pane and stays pending, which makes containerCanClose() answer true for
    // it. For other actions the request is finished: the stored flag is dropped and the action
    // goes back to 0, so the next attempt to leave an unsaved search asks again.
    if (_smartDiscardSearchAction == 1) {
        closeContainer();
    } else {
        _smartDiscardTargetIsStored = false;
        setSmartDiscardSearchAction(0);
    }
}

bool RV_TBrowserContainerController::containerCanClose() const {
    // Refuses just while an unsaved search is showing and no action is pending. With action 0 the
    // answer is false; once the sheet has recorded action 1 the same search gives true.
    return !(targetIsUnsavedSmartFolder() && _smartDiscardSearchAction == 0);
}
