#include "FindFile/Slices/RV_TSearchSliceController.h"

#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Object/QONotificationCenter.h"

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

RV_TSearchSliceController::RV_TSearchSliceController() = default;

RV_TSearchSliceController::~RV_TSearchSliceController() = default;

RV_TSearchSliceController* RV_TSearchSliceController::init() {
    if (!initWithNibName(nullptr)) return nullptr;
    return this;
}

void RV_TSearchSliceController::initCommon() { RV_TViewController::initCommon(); }

void RV_TSearchSliceController::configureView() { RV_TViewController::configureView(); }

void RV_TSearchSliceController::aboutToTearDown() {
    if (MarkTornDown(this)) return;
}

TSearchSliceContainer* RV_TSearchSliceController::containerController() const { return nullptr; }

void RV_TSearchSliceController::setContainerController(TSearchSliceContainer* container) {
    _containerController = container;
}

void RV_TSearchSliceController::setToolbarSearchField(QOSearchField* field) { _toolbarSearchField = field; }

TQORef<QOArray> RV_TSearchSliceController::searchFilterUTIs() const { return TQORef<QOArray>(); }

void RV_TSearchSliceController::setSearchFilterUTIs(QOArray*) {}

TMDQueryAliasNode* RV_TSearchSliceController::queryNode() const { return nullptr; }

bool RV_TSearchSliceController::isBackupBrowser() const { return false; }

bool RV_TSearchSliceController::queryIsCannedSearch() const { return false; }

void RV_TSearchSliceController::setSearchFieldText(QOString*) {}

void RV_TSearchSliceController::clearSearchField() {}

void RV_TSearchSliceController::setSuggestionFieldScope(long) {}

void RV_TSearchSliceController::setDefaultFileNameOnly(long) {}

TRef<KFDictionaryRef> RV_TSearchSliceController::searchFieldState(QOTextField*) { return TRef<KFDictionaryRef>(); }

void RV_TSearchSliceController::setSearchFieldState_withState(QOTextField*, KFDictionaryRef) {}

void RV_TSearchSliceController::copySuggestionsFrom_to(QOTextField*, QOTextField*) {}

TString RV_TSearchSliceController::currentScopeString() const { return TString(); }

bool RV_TSearchSliceController::setScopeIsVisible(bool) { return false; }

void RV_TSearchSliceController::addScopeSlice() {}

void RV_TSearchSliceController::removeScopeSlice() {}

void RV_TSearchSliceController::setScopePlusMinusButtonEnabled(bool) {}

void RV_TSearchSliceController::setScopePlusMinusButtonTitle(bool) {}

void RV_TSearchSliceController::updateScopePlusMinusButton() {}

void RV_TSearchSliceController::autoEnableScopeSaveButton() {}

void RV_TSearchSliceController::scopeChanged_index(QOObject*, long) {}

void RV_TSearchSliceController::fieldChanged_nameOnly(QOObject*, bool) {}

void RV_TSearchSliceController::saveButtonPressed(QOObject*) {}

void RV_TSearchSliceController::plusMinusButtonPressed_title(QOObject*, bool) {}

void RV_TSearchSliceController::scopeSetByUser(long) {}

void RV_TSearchSliceController::makeCriteriaController() {}

bool RV_TSearchSliceController::criteriaIsVisible() const { return false; }

bool RV_TSearchSliceController::criteriaIsCollapsed() const { return true; }

bool RV_TSearchSliceController::hasCriteria() const { return false; }

void RV_TSearchSliceController::addCriteria() {}

void RV_TSearchSliceController::removeCriteria() {}

void RV_TSearchSliceController::setCriteriaIsVisible(bool) {}

void RV_TSearchSliceController::showDefaultCriteria(bool) {}

void RV_TSearchSliceController::setCriteriaTo(KFArrayRef) {}

void RV_TSearchSliceController::removeAllCriteriaSlices() {}

void RV_TSearchSliceController::toggleSlices() {}

bool RV_TSearchSliceController::addSearchStringAndSuggestionsToCriteria() { return true; }

TRef<KFDictionaryRef> RV_TSearchSliceController::userCriteria(bool) const { return TRef<KFDictionaryRef>(); }

TRef<KFDictionaryRef> RV_TSearchSliceController::userSlices() const { return TRef<KFDictionaryRef>(); }

void RV_TSearchSliceController::criteriaSliceChange() {}

void RV_TSearchSliceController::updateQueryFromUIAndClearContent(bool) {}

void RV_TSearchSliceController::updateQueryWithScopeIndex_clearContent(long, bool) {}

void RV_TSearchSliceController::updateQueryWithScope_clearContent(OSType, bool) {}

void RV_TSearchSliceController::updateUIForAction() {}

void RV_TSearchSliceController::configureForAction_forSearchString(long, QOString*) {}

void RV_TSearchSliceController::controlTextDidChange(QONotification*) {}

bool RV_TSearchSliceController::HidesScopeBarForLibrary() { return false; }
