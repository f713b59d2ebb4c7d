#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"
#include "Platform/Object/QONotificationCenter.h"

QO_DEFINE_PROTOCOL(TSearchCriteriaViewControllerDelegate, {"criteriaSliceChange", "isBackupBrowser"})

QO_DEFINE_CLASS(RV_TSearchCriteriaViewController, RV_TViewController)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(addRow, "addRow:")
QO_METHOD(controlValueChanged, "controlValueChanged:")
QO_METHOD(pickCustomField, "pickCustomField:")
QO_END_CLASS

RV_TSearchCriteriaViewController::RV_TSearchCriteriaViewController() = default;

RV_TSearchCriteriaViewController::~RV_TSearchCriteriaViewController() = default;

void RV_TSearchCriteriaViewController::initCommon() { RV_TViewController::initCommon(); }

void RV_TSearchCriteriaViewController::configureView() { RV_TViewController::configureView(); }

void RV_TSearchCriteriaViewController::aboutToTearDown() {
    if (MarkTornDown(this)) return;
}

TSearchCriteriaViewControllerDelegate* RV_TSearchCriteriaViewController::delegate() const { return nullptr; }

void RV_TSearchCriteriaViewController::setDelegate(TSearchCriteriaViewControllerDelegate* delegate) {
    _delegate = delegate;
}

QORuleEditor* RV_TSearchCriteriaViewController::criteriaRuleEditor() const { return nullptr; }

QOArray* RV_TSearchCriteriaViewController::boundRulesArray() const { return _boundRules.get(); }

void RV_TSearchCriteriaViewController::setBoundRulesArray(QOArray*) {}

void RV_TSearchCriteriaViewController::setSlices(QOArray*) {}

void RV_TSearchCriteriaViewController::removeAllSlices() {}

void RV_TSearchCriteriaViewController::addRow(QOObject*) {}

void RV_TSearchCriteriaViewController::setupInitialSlice() {}

void RV_TSearchCriteriaViewController::configureFor(bool) {}

void RV_TSearchCriteriaViewController::showCriteria(KFArrayRef) {}

long RV_TSearchCriteriaViewController::criteriaCount() const { return 0; }

TRef<KFArrayRef> RV_TSearchCriteriaViewController::slicesAsPlist() const { return TRef<KFArrayRef>(); }

TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::archivedRowForSlice(KFDictionaryRef) const {
    return TRef<KFDictionaryRef>();
}

TQORef<QOMutableArray> RV_TSearchCriteriaViewController::slicesFromPlist(KFArrayRef) { return TQORef<QOMutableArray>(); }

TQORef<QOMutableDictionary> RV_TSearchCriteriaViewController::unarchivedSliceForRow(KFDictionaryRef) {
    return TQORef<QOMutableDictionary>();
}

void RV_TSearchCriteriaViewController::prepareUIForSlices(KFArrayRef) {}

RV_TMDUserSearch* RV_TSearchCriteriaViewController::search() { return nullptr; }

TString RV_TSearchCriteriaViewController::filter() { return TString(); }

bool RV_TSearchCriteriaViewController::showSystemFiles(bool defaultValue) { return defaultValue; }

bool RV_TSearchCriteriaViewController::includeNonRovanFiles(bool defaultValue) { return defaultValue; }

TRef<KFArrayRef> RV_TSearchCriteriaViewController::criteriaWithSearchString_nameOnly(KFStringRef, bool) const {
    return TRef<KFArrayRef>();
}

TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::archivedSliceMatchingFileNameSearch(KFStringRef) {
    return TRef<KFDictionaryRef>();
}

TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::archivedSliceMatchingSearchString(KFStringRef) {
    return TRef<KFDictionaryRef>();
}

TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::criterionWithSuggestion(QOObject*) const {
    return TRef<KFDictionaryRef>();
}

TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::sliceAsPlistForSuggestion(QOObject*) const {
    return TRef<KFDictionaryRef>();
}

void RV_TSearchCriteriaViewController::controlValueChanged(QOObject*) {}

void RV_TSearchCriteriaViewController::controlTextDidChange(QONotification*) {}

void RV_TSearchCriteriaViewController::ruleEditorRowsDidChange(QONotification*) {}

void RV_TSearchCriteriaViewController::handleRuleEditorRowsDidChangeNotification() {}

long RV_TSearchCriteriaViewController::ruleEditor_numberOfChildrenForCriterion_withRowType(QORuleEditor*, QOObject*,
                                                                                           QORuleEditorRowType) {
    return 0;
}

QOObject* RV_TSearchCriteriaViewController::ruleEditor_child_forCriterion_withRowType(QORuleEditor*, long, QOObject*,
                                                                                      QORuleEditorRowType) {
    return nullptr;
}

QOObject* RV_TSearchCriteriaViewController::ruleEditor_displayValueForCriterion_inRow(QORuleEditor*, QOObject*, long) {
    return nullptr;
}

QOComparisonResult RV_TSearchCriteriaViewController::
        ruleEditor_parentCriterion_compareCriterion_withLocalizedDisplayValue_toCriterion_withLocalizedDisplayValue(
                QORuleEditor*, QOObject*, QOObject*, QOString*, QOObject*, QOString*) {
    return QOOrderedSame;
}

long RV_TSearchCriteriaViewController::rootChildCountWithRowType(QORuleEditorRowType) const { return 0; }

QOObject* RV_TSearchCriteriaViewController::rootItemForChild_withRowType(long, QORuleEditorRowType) const { return nullptr; }

long RV_TSearchCriteriaViewController::numberChildCountForItem(uint32_t) { return 0; }

QOObject* RV_TSearchCriteriaViewController::numberForChild_andCriterion(long, uint32_t) { return nullptr; }

long RV_TSearchCriteriaViewController::itemChildCount(KFStringRef) { return 0; }

QOObject* RV_TSearchCriteriaViewController::itemForChild_andCriterion(long, KFStringRef) { return nullptr; }

QOObject* RV_TSearchCriteriaViewController::numberDisplayValueForCriterion_inRow(uint32_t, long) { return nullptr; }

QOObject* RV_TSearchCriteriaViewController::numberDisplayValueForCriterion(uint32_t) { return nullptr; }

TString RV_TSearchCriteriaViewController::itemDisplayValueForCriterion(KFStringRef) { return TString(); }

TQORef<QOControl> RV_TSearchCriteriaViewController::controlForCriterion(uint32_t) { return TQORef<QOControl>(); }

TQORef<RV_TEditTextField> RV_TSearchCriteriaViewController::newNameTextField() { return TQORef<RV_TEditTextField>(); }

TQORef<RV_TEditTextField> RV_TSearchCriteriaViewController::newDateTextField() { return TQORef<RV_TEditTextField>(); }

TQORef<RV_TEditTextField> RV_TSearchCriteriaViewController::newNumberTextField() { return TQORef<RV_TEditTextField>(); }

TQORef<QODatePicker> RV_TSearchCriteriaViewController::newDatePickerView() { return TQORef<QODatePicker>(); }

TQORef<QOLabelView> RV_TSearchCriteriaViewController::newLabelPickerView() { return TQORef<QOLabelView>(); }

void RV_TSearchCriteriaViewController::pickCustomField(QOObject*) {}

void RV_TSearchCriteriaViewController::
        searchCriteriaSheetDidEnd_attributeNamesInMenu_selectedAttributeName_returnCode_contextInfo(
                RV_TSearchCriteriaSheetController*, QOArray*, QOString*, unsigned long, void*) {}

QOArray* RV_TSearchCriteriaViewController::customFields() const { return _customFields.get(); }
