/*
 * Keeps a search's controls and its query node in step: a vertical stack view holds the scope bar
 * on top and the criteria rows beneath it. User actions arrive as delegate calls, and those that
 * change the search end in updateQueryWithScope_clearContent, which gathers the controls' state,
 * resets the node and then tells the container. updateUIForAction goes the other way and rebuilds
 * the controls from the node. The _configuring flag separates the two directions: while it is set,
 * reports from the controls do not reach the query. The node is not cached but looked up through
 * the container on each use, so methods must cope with finding none.
 */
#include "FindFile/Slices/RV_TSearchSliceController.h"

#include "FindFile/TSearchManager.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/Casts.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <vector>

QO_DEFINE_PROTOCOL(TSearchSliceContainer, {"searchTarget", "showScopeBar", "usesSuggestions", "isChronarBrowser",
                                           "searchWasChanged", "targetToSearch:"})

QO_DEFINE_CLASS(RV_TSearchSliceController, RV_TViewController)
QO_ADOPTS(QOTextFieldDelegate)
QO_ADOPTS(TSearchScopeSliceControllerDelegate)
QO_ADOPTS(TSearchCriteriaViewControllerDelegate)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(controlTextDidChange, "controlTextDidChange:")
QO_METHOD(scopeChanged_index, "scopeChanged:index:")
QO_METHOD(fieldChanged_nameOnly, "fieldChanged:nameOnly:")
QO_METHOD(saveButtonPressed, "saveButtonPressed:")
QO_METHOD(plusMinusButtonPressed_title, "plusMinusButtonPressed:title:")
QO_METHOD(scopeSetByUser, "scopeSetByUser:")
QO_METHOD(criteriaSliceChange, "criteriaSliceChange")
QO_METHOD(isBackupBrowser, "isBackupBrowser")
QO_END_CLASS

namespace {

// The typing scopes of a suggestions search field: file names only, and any text.
constexpr long kSliceTypingScopeFileName = 4;

// Keeps the order of the strings, so the title and help tag arrays built from two parallel vectors
// stay parallel.
QOArray* SliceStringArray(const std::vector<TString>& strings) {
    QOMutableArray* out = QOMutableArray::mutableArray();
    for (const TString& s : strings) out->addObject(s.StringRef());
    return out;
}

// Answers a borrowed array that lives in the node's criteria, or null when there is no node, no
// criteria, no such key or a value of another type. A caller that goes on to change the node must
// hold the result in a TRef first, as toggleSlices and updateUIForAction do.
KFArrayRef SliceStoredRows(TMDQueryAliasNode* node) {
    KFDictionaryRef options = node ? node->Criteria() : nullptr;
    return options ? cf_cast<KFArrayRef>(KFDictionaryGetValue(options, KFSTR("RXCriteriaSlices"))) : nullptr;
}

} // namespace

RV_TSearchSliceController::RV_TSearchSliceController() = default;

RV_TSearchSliceController::~RV_TSearchSliceController() = default;

RV_TSearchSliceController* RV_TSearchSliceController::init() {
    if (!initWithNibName(nullptr)) return nullptr;
    return this;
}

// -- Life cycle

void RV_TSearchSliceController::initCommon() {
    RV_TViewController::initCommon();
    TQORef<RV_TUpdateLayerView> view =
            AdoptQORef(static_cast<RV_TUpdateLayerView*>((new RV_TUpdateLayerView)->initWithFrame(QORect{})));
    setView(view.get());
    // The criteria controller exists from the start, before its rows are shown, so it can hold
    // rows while its view is outside the stack.
    makeCriteriaController();
}

void RV_TSearchSliceController::configureView() {
    RV_TViewController::configureView();
    QOView* root = view();
    // Layout here is by constraints alone; an autoresizing mask translated into constraints would
    // compete with those activated below.
    root->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->setAutoresizesSubviews(false);
    _slicesStackView = AdoptQORef(static_cast<QOStackView*>((new QOStackView)->initWithFrame(root->bounds())));
    _slicesStackView->setOrientation(QOUserInterfaceLayoutOrientationVertical);
    _slicesStackView->setSpacing(0);
    _slicesStackView->setTranslatesAutoresizingMaskIntoConstraints(false);
    _slicesStackView->setAutoresizesSubviews(false);
    // Holds the stack to the height of its slices, so it resists being stretched when the window
    // has height to spare.
    _slicesStackView->setHuggingPriority_forOrientation(750, QOLayoutConstraintOrientationVertical);
    root->addSubview(_slicesStackView.get());
    QOLayoutConstraint::activateConstraints(
            ConstraintsToResizeViewWithSuperview(_slicesStackView.get(), TString("Search Slice Stack View"), 15));
    _isSaveable = true;
}

// Runs once: a second call finds the mark already set and returns. Delegates are cleared before
// the controllers are let go, because either may be retained elsewhere and would otherwise still
// report here.
void RV_TSearchSliceController::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    _containerController = nullptr;
    _toolbarSearchField = nullptr;
    if (_scopeSliceController) {
        _scopeSliceController->setScopeSliceDelegate(nullptr);
        _scopeSliceController = nullptr;
    }
    if (_criteriaController) {
        _criteriaController->setDelegate(nullptr);
        // The local reference keeps the criteria controller alive through its own teardown, while
        // the member is already null, so anything that calls back meanwhile sees no criteria.
        TQORef<RV_TSearchCriteriaViewController> criteria = _criteriaController;
        _criteriaController = nullptr;
        criteria->aboutToTearDown();
    }
}

// Null once the container is gone or after aboutToTearDown, so the result needs a check at each
// use.
TSearchSliceContainer* RV_TSearchSliceController::containerController() const { return _containerController.Lock(); }

void RV_TSearchSliceController::setContainerController(TSearchSliceContainer* container) {
    _containerController = container;
}

void RV_TSearchSliceController::setToolbarSearchField(QOSearchField* field) { _toolbarSearchField = field; }

// The array is copied both on the way in and on the way out, so a caller that later changes a
// mutable array does not alter the stored filter. Null means no filter is set.
TQORef<QOArray> RV_TSearchSliceController::searchFilterUTIs() const {
    return _searchFilterUTIs ? AdoptQORef(static_cast<QOArray*>(_searchFilterUTIs->copy())) : TQORef<QOArray>();
}

void RV_TSearchSliceController::setSearchFilterUTIs(QOArray* types) {
    _searchFilterUTIs = types ? AdoptQORef(static_cast<QOArray*>(types->copy())) : TQORef<QOArray>();
}

// Asks the container afresh each time because the search target can change between two calls, even
// within one method, as toggleSlices shows.
TMDQueryAliasNode* RV_TSearchSliceController::queryNode() const {
    TSearchSliceContainer* container = containerController();
    return container ? TMDQueryAliasNode::ForNode(container->searchTarget()) : nullptr;
}

bool RV_TSearchSliceController::isBackupBrowser() const {
    TSearchSliceContainer* container = containerController();
    return container && container->isChronarBrowser();
}

// The test looks two levels above the saved file: for a file F in folder P inside G, it is G that
// is passed to IsCannedSearch. An unsaved search has no file and answers false.
bool RV_TSearchSliceController::queryIsCannedSearch() const {
    TMDQueryAliasNode* node = queryNode();
    if (!node) return false;
    TRENode file = node->SavedFile();
    if (!file) return false;
    TRENode parent = file.GetParent();
    return parent && TMDQueryAliasNode::IsCannedSearch(parent.GetParent());
}

// -- The search field

void RV_TSearchSliceController::setSearchFieldText(QOString* text) {
    if (_toolbarSearchField) _toolbarSearchField->setStringValue(text ? text : QOSTR(""));
}

void RV_TSearchSliceController::clearSearchField() { setSearchFieldText(QOSTR("")); }

// This platform's search field is a plain field: it has no typing scope to set.
void RV_TSearchSliceController::setSuggestionFieldScope(long) {}

// The answer comes from the node's criteria, not from the argument. A missing key, or a value
// other than true, leaves the typing scope as it is.
void RV_TSearchSliceController::setDefaultFileNameOnly(long) {
    TMDQueryAliasNode* node = queryNode();
    KFDictionaryRef options = node ? node->Criteria() : nullptr;
    KFBooleanRef nameOnly =
            options ? cf_cast<KFBooleanRef>(KFDictionaryGetValue(options, KFSTR("SearchNameOnly"))) : nullptr;
    if (nameOnly && nameOnly == kKFBooleanTrue) setSuggestionFieldScope(kSliceTypingScopeFileName);
}

// Pairs with setSearchFieldState_withState. Without a field the dictionary stays empty, and
// restoring from an empty or null state clears the field.
TRef<KFDictionaryRef> RV_TSearchSliceController::searchFieldState(QOTextField* field) {
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    if (field) state->setObject_forKey(field->stringValue() ? field->stringValue() : QOSTR(""), QOSTR("SearchText"));
    return TRef<KFDictionaryRef>(state);
}

void RV_TSearchSliceController::setSearchFieldState_withState(QOTextField* field, KFDictionaryRef state) {
    if (!field) return;
    QOString* text = state ? QOAsKind<QOString>(state->objectForKey(QOSTR("SearchText"))) : nullptr;
    field->setStringValue(text ? text : QOSTR(""));
}

void RV_TSearchSliceController::copySuggestionsFrom_to(QOTextField* from, QOTextField* to) {
    if (!from || !to) return;
    to->setStringValue(from->stringValue() ? from->stringValue() : QOSTR(""));
}

// -- The scope bar

TString RV_TSearchSliceController::currentScopeString() const {
    QOString* title = _scopeSliceController ? _scopeSliceController->currentScopeString() : nullptr;
    return title ? TString(title) : TString();
}

bool RV_TSearchSliceController::HidesScopeBarForLibrary() { return false; }

// Answers whether the bar was really added or removed. A container that does not show a scope bar
// ends the call before either branch, so then neither showing nor hiding takes place.
bool RV_TSearchSliceController::setScopeIsVisible(bool visible) {
    TSearchSliceContainer* container = containerController();
    if (!container || !container->showScopeBar()) return false;
    bool changed = false;
    if (visible) {
        TMDQueryAliasNode* node = queryNode();
        const bool hiddenForLibrary = HidesScopeBarForLibrary() && node && node->IsDocumentLibrary();
        if (!hiddenForLibrary && !scopeSliceIsVisible()) {
            addScopeSlice();
            changed = true;
        } else if (hiddenForLibrary && scopeSliceIsVisible()) {
            removeScopeSlice();
            changed = true;
        }
    } else if (scopeSliceIsVisible()) {
        removeScopeSlice();
        changed = true;
    }
    // A newly made bar does not yet know about the criteria rows, so its plus-and-minus button has
    // to be set from them here.
    if (changed) updateScopePlusMinusButton();
    return changed;
}

void RV_TSearchSliceController::addScopeSlice() {
    if (scopeSliceIsVisible()) return;
    TMDQueryAliasNode* node = queryNode();
    if (node) node->SetScopeIsVisible(true);
    _scopeSliceController =
            AdoptQORef(static_cast<RV_TSearchScopeSliceController*>((new RV_TSearchScopeSliceController)->init()));
    _scopeSliceController->setScopeSliceDelegate(this);
    QOView* bar = _scopeSliceController->view();
    // Called for its side effect: loading the view runs configureView, which creates the stack the
    // bar goes into.
    if (!_slicesStackView) view();
    // Index 0 puts the bar above the criteria rows, even when the rows were added first.
    if (_slicesStackView) _slicesStackView->insertView_atIndex_inGravity(bar, 0, QOStackViewGravityTop);
    std::vector<TString> titles, tips;
    if (node) node->SearchScopeTitlesAndHelpTags(titles, tips);
    // The bar needs at least one title to build its buttons, so with no node or no scopes it is
    // left without any.
    if (!titles.empty()) {
        _scopeSliceController->setButtonTitles_andToolTips(SliceStringArray(titles), SliceStringArray(tips));
        // The delegate is already set, so this selection is reported back through
        // scopeChanged_index and updates the query with its content cleared. Callers that only
        // mirror the node's state set _configuring first to prevent that.
        _scopeSliceController->setScopeSelection(node ? static_cast<long>(node->SelectedScopeIndex()) : 0);
    }
    // Activated only now because constraints between the bar and the stack need both in one view
    // hierarchy.
    if (_slicesStackView)
        QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects(
                {bar->leadingAnchor()->constraintEqualToAnchor(_slicesStackView->leadingAnchor()),
                 bar->trailingAnchor()->constraintEqualToAnchor(_slicesStackView->trailingAnchor())}));
}

void RV_TSearchSliceController::removeScopeSlice() {
    if (!scopeSliceIsVisible()) return;
    if (TMDQueryAliasNode* node = queryNode()) node->SetScopeIsVisible(false);
    // The local reference keeps the bar alive until its view is out of the stack. Its delegate
    // goes first, so nothing it does while being removed reaches the query.
    TQORef<RV_TSearchScopeSliceController> bar = _scopeSliceController;
    bar->setScopeSliceDelegate(nullptr);
    // viewNoLoad avoids building a view merely to remove it.
    if (_slicesStackView && bar->viewNoLoad()) {
        _slicesStackView->removeView(bar->viewNoLoad());
        bar->viewNoLoad()->removeFromSuperview();
    }
    _scopeSliceController = nullptr;
}

void RV_TSearchSliceController::setScopePlusMinusButtonEnabled(bool enabled) {
    if (_scopeSliceController) _scopeSliceController->setScopePlusMinusButtonEnabled(enabled);
}

void RV_TSearchSliceController::setScopePlusMinusButtonTitle(bool add) {
    if (_scopeSliceController) _scopeSliceController->setScopePlusMinusButtonTitle(add);
}

void RV_TSearchSliceController::updateScopePlusMinusButton() {
    // Plus is shown when there are no rows or when they are collapsed, minus only when rows exist
    // and are on show. With two rows in view, for example, both tests are false and the button
    // becomes a minus.
    setScopePlusMinusButtonTitle(!hasCriteria() || criteriaIsCollapsed());
    setScopePlusMinusButtonEnabled(true);
}

// Saving is offered only for a search that may be saved, is not saved already and is not in a
// backup browser. The node's saved state enters into it, so this runs again after each query
// reset.
void RV_TSearchSliceController::autoEnableScopeSaveButton() {
    TMDQueryAliasNode* node = queryNode();
    if (!node || !_scopeSliceController) return;
    _scopeSliceController->setSaveButtonEnabled(_isSaveable && !node->IsSaved() && !isBackupBrowser());
}

// A new scope gives a different set of results, so the old content is cleared; the other reports
// from the controls update the query and pass false.
void RV_TSearchSliceController::scopeChanged_index(QOObject*, long) { updateQueryFromUIAndClearContent(true); }

// The reported value is not used; the update reads the controls' state anew.
void RV_TSearchSliceController::fieldChanged_nameOnly(QOObject*, bool) { updateQueryFromUIAndClearContent(false); }

void RV_TSearchSliceController::saveButtonPressed(QOObject*) { saveQuery(); }

void RV_TSearchSliceController::plusMinusButtonPressed_title(QOObject*, bool add) {
    // Updating the query calls out to the node and the container, which may drop the last outside
    // reference to this controller; the local one keeps it alive to the end of the method.
    TQORef<RV_TSearchSliceController> keep(this);
    if (add) {
        // Must be read before showDefaultCriteria, which puts the rows in the stack and marks them
        // visible. If rows existed but were collapsed, the press both reveals them and adds one
        // more.
        const bool collapsedRows = hasCriteria() && criteriaIsCollapsed();
        showDefaultCriteria(true);
        if (collapsedRows && _criteriaController) _criteriaController->addRow(nullptr);
    } else {
        removeAllCriteriaSlices();
    }
    updateScopePlusMinusButton();
    updateQueryFromUIAndClearContent(false);
}

// Separate from scopeChanged_index, which also reports selections made by the owner; only a press
// by the user may change the remembered scope. A negative index is refused because the cast would
// turn -1 into 4294967295.
void RV_TSearchSliceController::scopeSetByUser(long index) {
    TMDQueryAliasNode* node = queryNode();
    if (!node || index < 0) return;
    TSearchManager::SetLastUserSearchScope(node->ScopeAtIndex(static_cast<unsigned int>(index)));
}

// -- The criteria rows

void RV_TSearchSliceController::makeCriteriaController() {
    // Makes repeated calls harmless: an existing controller keeps its rows.
    if (_criteriaController) return;
    _criteriaController = AdoptQORef(
            static_cast<RV_TSearchCriteriaViewController*>((new RV_TSearchCriteriaViewController)->initWithNibName(nullptr)));
    _criteriaController->setDelegate(this);
}

// Visible means in a window, so rows already in a stack that has no window yet count as not
// visible. viewNoLoad keeps the question from building the view.
bool RV_TSearchSliceController::criteriaIsVisible() const {
    QOView* rows = _criteriaController ? _criteriaController->viewNoLoad() : nullptr;
    return rows && rows->window();
}

// One missing condition is enough to count as collapsed: no scope bar, rows outside a window, no
// node, or the node's own flag being off.
bool RV_TSearchSliceController::criteriaIsCollapsed() const {
    TMDQueryAliasNode* node = queryNode();
    return !scopeSliceIsVisible() || !criteriaIsVisible() || !node || !node->CriteriaAreVisible();
}

bool RV_TSearchSliceController::hasCriteria() const {
    return _criteriaController && _criteriaController->criteriaCount() > 0;
}

void RV_TSearchSliceController::addCriteria() {
    if (criteriaIsVisible()) return;
    if (TMDQueryAliasNode* node = queryNode()) node->SetCriteriaAreVisible(true);
    makeCriteriaController();
    QOView* rows = _criteriaController->view();
    if (!_slicesStackView) view();
    // Catches rows that are already in the stack but not in a window, which the check at the top
    // lets through. The node's flag has been set by then, but the view is not inserted twice.
    if (!_slicesStackView || (rows->superview() == _slicesStackView.get())) return;
    // With a scope bar the rows take index 1, just beneath it; without one they take index 0.
    _slicesStackView->insertView_atIndex_inGravity(rows, scopeSliceIsVisible() ? 1 : 0, QOStackViewGravityTop);
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects(
            {rows->leadingAnchor()->constraintEqualToAnchor(_slicesStackView->leadingAnchor()),
             rows->trailingAnchor()->constraintEqualToAnchor(_slicesStackView->trailingAnchor())}));
}

void RV_TSearchSliceController::removeCriteria() {
    if (!criteriaIsVisible()) return;
    if (TMDQueryAliasNode* node = queryNode()) node->SetCriteriaAreVisible(false);
    // No null check is needed, since criteriaIsVisible has just shown that the controller and its
    // view exist. Only the view leaves the stack; the controller keeps its rows, so they can be
    // shown again.
    QOView* rows = _criteriaController->viewNoLoad();
    if (_slicesStackView) _slicesStackView->removeView(rows);
    rows->removeFromSuperview();
}

void RV_TSearchSliceController::setCriteriaIsVisible(bool visible) {
    // When nothing changes, the node's flag is not written either, so a caller that needs the flag
    // to have a certain value must set it itself.
    if (visible == criteriaIsVisible()) return;
    if (visible)
        addCriteria();
    else
        removeCriteria();
    updateScopePlusMinusButton();
}

void RV_TSearchSliceController::showDefaultCriteria(bool initialSlice) {
    addCriteria();
    if (_criteriaController) _criteriaController->configureFor(initialSlice);
}

void RV_TSearchSliceController::setCriteriaTo(KFArrayRef rows) {
    // Null or empty rows clear the criteria but leave the visibility of the row area as it was;
    // rows with content also bring the area into view.
    if (!rows || rows->count() == 0) {
        removeAllCriteriaSlices();
        return;
    }
    addCriteria();
    if (_criteriaController) _criteriaController->showCriteria(rows);
}

void RV_TSearchSliceController::removeAllCriteriaSlices() {
    if (_criteriaController) _criteriaController->removeAllSlices();
}

void RV_TSearchSliceController::toggleSlices() {
    TQORef<RV_TSearchSliceController> keep(this);
    // Read once at the start, because the steps below change what criteriaIsCollapsed answers.
    const bool collapsed = criteriaIsCollapsed();
    if (collapsed) {
        TMDQueryAliasNode* node = queryNode();
        // Retained because adding the scope bar can update the query, which replaces the node's
        // criteria and with them the array.
        TRef<KFArrayRef> stored(SliceStoredRows(node));
        addCriteria();
        setCriteriaTo(stored.get());
        setScopeIsVisible(true);
        if (node && node->IsDocumentLibrary()) {
            if (TSearchSliceContainer* container = containerController()) container->targetToSearch(TRENode());
            // The container has just been given another target, so the node is looked up again
            // instead of using the earlier one.
            if (TMDQueryAliasNode* now = queryNode()) now->SetCriteriaAreVisible(false);
        }
        // With no stored rows the expanded area would be empty, so a default row is put in.
        if (!hasCriteria()) showDefaultCriteria(true);
    }
    // Collapsed rows become visible and visible ones are removed, since the value passed is the
    // state before the toggle.
    setCriteriaIsVisible(collapsed);
    autoEnableScopeSaveButton();
}

bool RV_TSearchSliceController::addSearchStringAndSuggestionsToCriteria() {
    TQORef<RV_TSearchSliceController> keep(this);
    {
        // While this is set, the reports from showing the rows and clearing the field do not
        // update the query from a half-finished state. The block must end before the update below,
        // which returns at once as long as the flag is set.
        TSelectorValueSwitcher<bool> switcher([this] { return _configuring; }, [this](bool v) { _configuring = v; },
                                             true);
        // Asks for the typed text to be included in the rows, so the search field can then be
        // emptied without losing it.
        TRef<KFDictionaryRef> criteria = userCriteria(true);
        KFArrayRef rows = criteria ? cf_cast<KFArrayRef>(KFDictionaryGetValue(criteria.get(), KFSTR("RXCriteriaSlices")))
                                   : nullptr;
        if (_criteriaController) _criteriaController->showCriteria(rows);
        clearSearchField();
    }
    updateQueryFromUIAndClearContent(false);
    return true;
}

// Takes a snapshot of the controls as the dictionary that the node keeps as its criteria. With
// includeSearchText the typed text is also turned into rows; otherwise the rows hold only what the
// criteria area shows.
TRef<KFDictionaryRef> RV_TSearchSliceController::userCriteria(bool includeSearchText) const {
    QOMutableDictionary* out = QOMutableDictionary::dictionary();
    TMDQueryAliasNode* node = queryNode();
    // A visible scope bar decides the scope; without one the node's own selection stands.
    const long index = scopeSliceIsVisible() ? _scopeSliceController->scopeSelection()
                                             : (node ? static_cast<long>(node->SelectedScopeIndex()) : 0);
    // No selection is reported as LONG_MAX, which the cast would turn into a meaningless index. So
    // -1 and kScopeSliceNotFound both become 0, the first scope, while 2 stays 2.
    const unsigned int scopeIndex = index < 0 || index == kScopeSliceNotFound ? 0 : static_cast<unsigned int>(index);
    const OSType scope = node ? node->ScopeAtIndex(scopeIndex) : 0;
    // A plain field: its whole text, written even when empty; names only.
    QOString* text = _toolbarSearchField ? _toolbarSearchField->stringValue() : nullptr;
    if (_toolbarSearchField) out->setObject_forKey(text ? text : QOSTR(""), QOSTR("AnyAttributeContains"));
    const bool nameOnly = true;
    TRef<KFArrayRef> rows;
    if (_criteriaController) {
        if (!includeSearchText)
            rows = _criteriaController->criteriaWithSearchString_nameOnly(nullptr, nameOnly);
        else if (scope != 'SCsf' && node && node->OriginSavedSearch())
            rows = TRef<KFArrayRef>();
        else
            rows = _criteriaController->criteriaWithSearchString_nameOnly(text, nameOnly);
    }
    // The key is left out when there are no rows, so readers must treat a missing array as empty.
    // userSlices differs: it writes an array in either case.
    if (rows && rows->count() > 0) out->setObject_forKey(rows.get(), QOSTR("RXCriteriaSlices"));
    out->setObject_forKey(QONumber::numberWithUnsignedLongLong(scope), QOSTR("RXScope"));
    if (node)
        if (TRef<KFArrayRef> locations = node->LocationAtIndex(scopeIndex))
            out->setObject_forKey(locations.get(), QOSTR("RXScopeArrayOfPaths"));
    if (nameOnly) out->setObject_forKey(kKFBooleanTrue, QOSTR("SearchNameOnly"));
    if (node)
        if (TRef<KFArrayRef> here = node->LocationForCurrentFolder())
            out->setObject_forKey(here.get(), QOSTR("CurrentFolderPath"));
    return TRef<KFDictionaryRef>(out);
}

// Only the criteria rows, without the typed text or the scope. The key is present even without
// rows, with an empty array as its value.
TRef<KFDictionaryRef> RV_TSearchSliceController::userSlices() const {
    QOMutableDictionary* out = QOMutableDictionary::dictionary();
    TRef<KFArrayRef> rows =
            _criteriaController ? _criteriaController->criteriaWithSearchString_nameOnly(nullptr, false) : TRef<KFArrayRef>();
    out->setObject_forKey(rows ? static_cast<const QOObject*>(rows.get()) : QOArray::array(), QOSTR("RXCriteriaSlices"));
    return TRef<KFDictionaryRef>(out);
}

void RV_TSearchSliceController::criteriaSliceChange() {
    // Removing the last row turns the button back into a plus, so it is refreshed with each change
    // to the rows.
    updateScopePlusMinusButton();
    updateQueryFromUIAndClearContent(false);
}

// -- Query updates

void RV_TSearchSliceController::updateQueryFromUIAndClearContent(bool clearContent) {
    TMDQueryAliasNode* node = queryNode();
    // Stops the controls' reports from writing back to the node while they are being filled from
    // it.
    if (_configuring || !node) return;
    // A saved search that keeps no rows holds its own query, which nothing the bar shows
    // describes: the bar leaves it as the file has it (rebuilt from no rows it would match
    // nothing). Typing in it makes a filtered search of its own.
    if (node->IsSaved()) {
        KFArrayRef rows = SliceStoredRows(node);
        QOString* text = _toolbarSearchField ? _toolbarSearchField->stringValue() : nullptr;
        // Both must be empty for the update to be skipped: a saved search with stored rows, or
        // with text in the field, goes on to be rebuilt.
        if ((!rows || KFArrayGetCount(rows) == 0) && (!text || text->length() == 0)) return;
    }
    const long index = scopeSliceIsVisible() ? _scopeSliceController->scopeSelection()
                                             : static_cast<long>(node->SelectedScopeIndex());
    const unsigned int scopeIndex = index < 0 || index == kScopeSliceNotFound ? 0 : static_cast<unsigned int>(index);
    updateQueryWithScope_clearContent(node->ScopeAtIndex(scopeIndex), clearContent);
}

void RV_TSearchSliceController::updateQueryWithScopeIndex_clearContent(long index, bool clearContent) {
    TMDQueryAliasNode* node = queryNode();
    if (_configuring || !node) return;
    if (_scopeSliceController) {
        // The selection is set without the scope bar's report, which would update the query too.
        TSelectorValueSwitcher<bool> switcher([this] { return _configuring; }, [this](bool v) { _configuring = v; },
                                             true);
        _scopeSliceController->setScopeSelection(index);
    }
    const unsigned int scopeIndex = index < 0 ? 0 : static_cast<unsigned int>(index);
    updateQueryWithScope_clearContent(node->ScopeAtIndex(scopeIndex), clearContent);
}

// The last step of each query update. It does not look at _configuring, so callers check that
// themselves before they get here.
void RV_TSearchSliceController::updateQueryWithScope_clearContent(OSType scope, bool clearContent) {
    TQORef<RV_TSearchSliceController> keep(this);
    TMDQueryAliasNode* node = queryNode();
    if (!node) return;
    const TString query = generateQueryStringForScope_filteredSavedSearch(scope, static_cast<bool>(node->OriginSavedSearch()));
    // The typed text is left out of the rows because ResetQuery receives it as an argument of its
    // own.
    TRef<KFDictionaryRef> criteria = userCriteria(false);
    TAutoRef<KFMutableDictionaryRef> options(KFDictionaryCreateMutableCopy(0, criteria.get()));
    // The node's present setting is handed to the criteria controller, which gives the final
    // answer; without a controller the node's setting is used unchanged. The next value is found
    // the same way.
    const bool systemFiles = _criteriaController ? _criteriaController->showSystemFiles(node->NotUserFilesOnly())
                                                 : node->NotUserFilesOnly();
    const bool otherItems = _criteriaController ? _criteriaController->includeNonRovanFiles(node->NotRovanFilesOnly())
                                                : node->NotRovanFilesOnly();
    QOString* text = _toolbarSearchField ? _toolbarSearchField->stringValue() : nullptr;
    node->ResetQuery(query, text ? TString(text) : TString(), options.get(), scope, systemFiles, otherItems, clearContent,
                     false, true);
    // Told only after the reset, so that a container that looks at the node finds the new query.
    if (TSearchSliceContainer* container = containerController()) container->searchWasChanged();
    autoEnableScopeSaveButton();
}

void RV_TSearchSliceController::updateUIForAction() {
    TQORef<RV_TSearchSliceController> keep(this);
    {
        TSelectorValueSwitcher<bool> switcher([this] { return _configuring; }, [this](bool v) { _configuring = v; },
                                             true);
        TMDQueryAliasNode* node = queryNode();
        // Both flags are read before anything is shown, because adding or removing the bar and the
        // rows writes to these same flags.
        const bool scopeShown = node && node->ScopeIsVisible();
        const bool criteriaShown = node && node->CriteriaAreVisible();
        setScopeIsVisible(scopeShown);
        setDefaultFileNameOnly(node ? static_cast<long>(node->CreationPurpose()) : 0);
        // Retained because the steps that follow change the rows and the node while the array is
        // still needed.
        TRef<KFArrayRef> stored(SliceStoredRows(node));
        setCriteriaTo(stored.get());
        setCriteriaIsVisible(criteriaShown);
        // Setting rows goes through addCriteria, which marks them visible. If the view is not in a
        // window, hiding them does nothing and the mark would stay, so the value read at the start
        // is written back.
        if (node) node->SetCriteriaAreVisible(criteriaShown);
        _isSaveable = !queryIsCannedSearch();
    }
    autoEnableScopeSaveButton();
}

// Action 3 shows the default criteria as an initial slice, 6 leaves the rows alone and the others
// pass false. Action 5, for example, shows the rows with false, takes the name-only setting from
// the node and then puts the search string in the field.
void RV_TSearchSliceController::configureForAction_forSearchString(long action, QOString* searchString) {
    if (action == 3)
        showDefaultCriteria(true);
    else if (action != 6)
        showDefaultCriteria(false);
    setSuggestionFieldScope(action == 4 ? kSliceTypingScopeFileName : 9223372036854775806L);
    if (action != 4) setDefaultFileNameOnly(action);
    if (action == 5) setSearchFieldText(searchString);
}

// Typing alone does not update the query from here; the field's text is read when an update runs.
void RV_TSearchSliceController::controlTextDidChange(QONotification*) {}
