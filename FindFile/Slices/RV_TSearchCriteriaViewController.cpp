/*
 * Drives a rule editor whose rows describe a file search, and converts those rows to and from a
 * plain stored form. The editor asks its delegate, this controller, for a tree of criteria:
 * strings are attributes, numbers are codes for operators, units, value fields and menu entries,
 * and the child tables decide what follows what. The rows live in one array bound to the editor;
 * showing stored rows first turns plain values into live controls, and storing them does the
 * reverse. Edits of rows, text fields and pickers all end in one handler, which drops the cached
 * search and tells the delegate. A sheet lets the user change the attribute menu, and the
 * resulting list is kept in the user defaults.
 */
#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"

#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/Slices/RV_TMDUserSearch.h"
#include "FindFile/Slices/RV_TSearchCriteriaSheetController.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TValueConverter.h"
#include "Shared/Tavin/RV_QOLabelViewAdditions.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

QO_DEFINE_PROTOCOL(TSearchCriteriaViewControllerDelegate, {"criteriaSliceChange", "isBackupBrowser"})

QO_DEFINE_CLASS(RV_TSearchCriteriaViewController, RV_TViewController)
QO_ADOPTS(TMarkTornDown)
QO_ADOPTS(QOTextFieldDelegate)
QO_ADOPTS(QORuleEditorDelegate)
QO_ADOPTS(TSearchCriteriaSheetDelegate)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(addRow, "addRow:")
QO_METHOD(controlValueChanged, "controlValueChanged:")
QO_METHOD(controlTextDidChange, "controlTextDidChange:")
QO_METHOD(pickCustomField, "pickCustomField:")
QO_METHOD(ruleEditor_numberOfChildrenForCriterion_withRowType, "ruleEditor:numberOfChildrenForCriterion:withRowType:")
QO_METHOD(ruleEditor_child_forCriterion_withRowType, "ruleEditor:child:forCriterion:withRowType:")
QO_METHOD(ruleEditor_displayValueForCriterion_inRow, "ruleEditor:displayValueForCriterion:inRow:")
QO_METHOD(ruleEditor_parentCriterion_compareCriterion_withLocalizedDisplayValue_toCriterion_withLocalizedDisplayValue,
          "ruleEditor:parentCriterion:compareCriterion:withLocalizedDisplayValue:toCriterion:withLocalizedDisplayValue:")
QO_METHOD(ruleEditorRowsDidChange, "ruleEditorRowsDidChange:")
QO_METHOD(searchCriteriaSheetDidEnd_attributeNamesInMenu_selectedAttributeName_returnCode_contextInfo,
          "searchCriteriaSheetDidEnd:attributeNamesInMenu:selectedAttributeName:returnCode:contextInfo:")
QO_PROPERTY("boundRulesArray", boundRulesArray, setBoundRulesArray)
QO_END_CLASS

namespace {

// The defaults entry that holds the attribute menu: CriteriaChooseRootAttributes reads it and the
// end of the chooser sheet writes it.
constexpr RV_TUserDefaults::RegistryID kCriteriaRootAttributesRegID = static_cast<RV_TUserDefaults::RegistryID>(302);

// The root criteria of a compound row. They are strings like the attributes, so they pass through
// the string branches of the tree methods and have their child listed in CriteriaItemChildren.
QOString* const kCriteriaCompoundAny = QOSTR("com_meridane_CompoundSliceAny");
QOString* const kCriteriaCompoundAll = QOSTR("com_meridane_CompoundSliceAll");
QOString* const kCriteriaCompoundNone = QOSTR("com_meridane_CompoundSliceNone");

// The eight pseudo-attributes of the criteria.
const char* const kCriteriaPseudoAttributes[] = {
        "com_meridane_RawQueryAttribute",          "com_meridane_UserSearchStringAttribute",
        "com_meridane_FileExtensionAttribute",     "com_meridane_SearchSystemFilesAttribute",
        "com_meridane_SearchGlimraItemsAttribute", "com_meridane_CompoundSliceAll",
        "com_meridane_CompoundSliceAny",           "com_meridane_CompoundSliceNone",
};

// Boxes a code as a criterion. The largest code used here, 100000, fits a signed 32-bit number, so
// CriteriaCodeOf gets the same code back.
QONumber* CriteriaCode(uint32_t code) { return QONumber::numberWithInt(static_cast<int32_t>(code)); }

// Booleans are shut out explicitly, so that a true or false found among the criteria is not read
// as code 1 or 0.
bool CriteriaIsNumber(const QOObject* o) {
    return o && o->isKindOfClass(QONumber::Class()) && !o->isKindOfClass(QOBoolean::Class());
}

// Compares by content. A null string matches nothing.
bool CriteriaStringIs(KFStringRef s, const char* literal) { return s && TString(s) == TString(literal); }

// The menu used when nothing usable is stored. Its order is the order in which the editor offers
// the attributes.
QOArray* CriteriaDefaultRootAttributes() {
    return QOArray::arrayWithObjects({kMDItemKind, kMDItemLastUsedDate, kMDItemFSContentChangeDate,
                                      kMDItemContentCreationDate, kMDItemDisplayName, kMDItemTextContent});
}

// The stored root attributes when every entry passes, else the default six.
TQORef<QOArray> CriteriaChooseRootAttributes() {
    // A missing entry and one that is not an array are treated alike: both lead to the defaults.
    QOArray* stored = QOAsKind<QOArray>(RV_TUserDefaults::objectForRegID(QOClassMsg{}, kCriteriaRootAttributesRegID));
    if (!stored) return TQORef<QOArray>(CriteriaDefaultRootAttributes());
    // When the schema hands out no dictionary, names cannot be checked against it; the loop then
    // rejects just non-strings and the one name tested below.
    TAutoRef<KFDictionaryRef> known(_MDSchemaCopyAllStringsFiles());
    for (QOUInteger i = 0; i < stored->count(); ++i) {
        // A single bad entry discards the whole stored list, not just that entry. An empty stored
        // list has no bad entry and is accepted, which leaves the menu with a separator and the
        // entry that opens the chooser.
        QOString* name = QOAsKind<QOString>(stored->objectAtIndex(i));
        if (!name || CriteriaStringIs(name, "com_meridane_WhatSliceAttribute"))
            return TQORef<QOArray>(CriteriaDefaultRootAttributes());
        if (known) {
            // The pseudo-attributes have their own list, so that a stored menu containing one is
            // accepted even when the schema's dictionary has no such key.
            bool ok = KFDictionaryContainsKey(known.get(), name);
            for (const char* pseudo : kCriteriaPseudoAttributes) ok = ok || CriteriaStringIs(name, pseudo);
            if (!ok) return TQORef<QOArray>(CriteriaDefaultRootAttributes());
        }
    }
    return AdoptQORef(static_cast<QOArray*>(stored->copy()));
}

// A linear search with isEqual, so equal strings match even when they are different objects. A
// null array or value counts as not contained.
bool CriteriaArrayContains(QOArray* array, QOObject* value) {
    if (!array || !value) return false;
    for (QOUInteger i = 0; i < array->count(); ++i)
        if (array->objectAtIndex(i)->isEqual(value)) return true;
    return false;
}

// The children of a code, in order.
std::vector<uint32_t> CriteriaNumberChildren(uint32_t code) {
    // Each case gives the next column of a row. For example 1700 leads to 1710, then 1711, 1712,
    // 1713, 1714 and 1715, where the chain ends; 1710, 1712 and 1714 are fields and the codes
    // between them are texts. A code without a case is the end of its row. A code added here also
    // needs a control or a display text, or the editor gets null for it.
    switch (code) {
    case 100: case 101: case 102: case 103: case 105: case 120: case 200: return {104};
    case 300: return {400, 418, 403, 406, 408, 415, 409, 410, 411, 413, 401, 417, 419};
    case 408: return {500, 501, 502, 503, 504, 505, 506, 507};
    case 409: return {700, 701, 702, 703, 704};
    case 413: return {600, 601, 602, 603, 604, 605, 606};
    case 417: return {104};
    case 800: return {801, 802, 803, 804, 805, 806, 807, 808, 809};
    case 801: return {900};
    case 802: case 803: case 804: return {1000};
    case 900: return {901, 902, 903, 904};
    case 1100: case 1101: case 1102: case 1103: return {1104};
    case 1600: case 1601: case 1602: case 1603: return {1604};
    case 1604: return {1606, 1607, 1608};
    case 1700: case 1701: case 1702: case 1703: return {1710};
    case 1710: case 1711: case 1712: case 1713: case 1714: return {code + 1};
    case 1900: return {1901};
    default: return {};
    }
}

// The children of an attribute criterion, in order.
std::vector<uint32_t> CriteriaItemChildren(KFStringRef attribute) {
    // The fixed attributes are tested before the schema is asked, so their children hold whatever
    // value type the schema gives. kMDItemFSSize, for instance, gets 1600 to 1603 here and not the
    // general number operators 1100 to 1103.
    if (!attribute) return {};
    const TString a(attribute);
    if (a == TString(kMDItemTextContent)) return {200};
    if (a == TString(kMDItemFSInvisible)) return {1800, 1801, 1802};
    if (a == TString(kMDItemFSLabel) || a == TString(_kMDItemRovanLabel)) return {1400};
    if (a == TString(kMDItemKind)) return {300};
    if (a == TString(kMDItemFSSize) || a == TString(kMDItemPhysicalSize) || a == TString(kMDItemLogicalSize))
        return {1600, 1601, 1602, 1603};
    if (a == TString(kMDItemDurationSeconds)) return {1700, 1701, 1702, 1703};
    if (a == TString("com_meridane_RawQueryAttribute")) return {104};
    if (a == TString("com_meridane_FileExtensionAttribute")) return {1900};
    if (a == TString("com_meridane_SearchSystemFilesAttribute")) return {1221, 1220};
    if (a == TString("com_meridane_SearchGlimraItemsAttribute")) return {1231, 1230};
    if (a == TString("com_meridane_UserSearchStringAttribute")) return {104};
    if (a == TString("com_meridane_CompoundSliceAll") || a == TString("com_meridane_CompoundSliceAny") ||
        a == TString("com_meridane_CompoundSliceNone"))
        return {20000};
    // Any other attribute by the value type the schema gives it; a string without an entry.
    TAutoRef<KFDictionaryRef> meta(MDSchemaCopyMetaAttributesForAttribute(attribute));
    // The type stays null both when the schema has no entry for the attribute and when the entry
    // holds no number as its type. The attribute is then offered the string operators, starting
    // with 120.
    KFNumberRef type = meta ? cf_cast<KFNumberRef>(KFDictionaryGetValue(meta.get(), kMDAttributeType)) : nullptr;
    if (!type) return {120, 100, 101, 102, 103, 105};
    int64_t id = 0;
    RV_TValueConverter::object_sint64Value(type, &id);
    // The schema's number is a type identifier, compared with those of the string, date, boolean
    // and number types. A date attribute leads to 800, whose children are the date operators 801
    // to 809.
    if (static_cast<KFTypeID>(id) == KFStringGetTypeID()) return {120, 100, 101, 102, 103, 105};
    if (static_cast<KFTypeID>(id) == KFDateGetTypeID()) return {800};
    if (static_cast<KFTypeID>(id) == KFBooleanGetTypeID()) return {1200, 1201, 1202};
    if (static_cast<KFTypeID>(id) == KFNumberGetTypeID()) return {1100, 1102, 1101, 1103};
    // A value type other than these four gives no children, so the row ends at the attribute.
    return {};
}

// Gives 0 for whatever is not a plain number. No child table or control uses 0, so callers can
// pass an attribute string through and simply find nothing.
uint32_t CriteriaCodeOf(QOObject* criterion) {
    int64_t value = 0;
    if (!CriteriaIsNumber(criterion) || !RV_TValueConverter::object_sint64Value(criterion, &value)) return 0;
    return static_cast<uint32_t>(value);
}

// The formatting dictionary: every display key of the criteria with its text in "SlicesStrings".
QODictionary* CriteriaFormattingDictionary() {
    // Built at the first call and then shared by all controllers in the process. If the strings
    // file is missing, the once flag is spent all the same: the result stays null for the life of
    // the process, and configureView leaves the editor's formatting alone.
    static QODictionary* sDictionary = nullptr;
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        QOBundle* bundle = QOBundle::libraryBundle();
        if (!bundle || !bundle->pathForResource_ofType(QOSTR("strings/SlicesStrings"), QOSTR("txt"))) return;
        QOMutableDictionary* out = QOMutableDictionary::newMutableDictionary();
        // Skips codes without a display key and keys whose text comes back empty, so the
        // dictionary holds entries with a usable text and no others.
        auto add = [&](const TString& key) {
            if (key.Length() == 0) return;
            QOString* text = bundle->localizedStringForKey_value_table(key.StringRef(), QOSTR(""), QOSTR("SlicesStrings"));
            if (text && text->length()) out->setObject_forKey(text, key.StringRef());
        };
        // Runs through the whole range instead of a list of codes. Gaps cost nothing, because a
        // code that yields an empty key is dropped by add.
        for (uint32_t code = 100; code <= 2000; ++code)
            add(RV_TSearchCriteriaViewController::displayValueForCriterion(CriteriaCode(code)));
        add(RV_TSearchCriteriaViewController::displayValueForCriterion(CriteriaCode(20000)));
        // The same ten attributes that have a fixed text in itemDisplayValueForCriterion. An
        // attribute added to that table needs a place here too if its text is to be translated by
        // the editor.
        for (const char* attribute : {"kMDItemFSInvisible", "kMDItemKind", "com_meridane_UserSearchStringAttribute",
                                      "com_meridane_SearchSystemFilesAttribute", "com_meridane_SearchGlimraItemsAttribute",
                                      "com_meridane_RawQueryAttribute", "com_meridane_FileExtensionAttribute",
                                      "com_meridane_CompoundSliceAll", "com_meridane_CompoundSliceAny",
                                      "com_meridane_CompoundSliceNone"})
            add(RV_TSearchCriteriaViewController::itemDisplayValueForCriterion(TString(attribute).StringRef()));
        // The reference from newMutableDictionary is not given back, which is what keeps the
        // dictionary alive after the lambda ends.
        sDictionary = out; // kept for the process
    });
    return sDictionary;
}

// The plain value of a display value, for the stored form.
QOObject* CriteriaArchivedValue(QOObject* value) {
    // Tested before QOControl because a label view is a control as well. In the other order it
    // would be stored through objectValue and not as its label number, which is what
    // CriteriaUnarchive expects for it.
    if (auto* label = QOAsKind<QOLabelView>(value))
        return QONumber::numberWithUnsignedLongLong(static_cast<uint64_t>(labelValueRE_RV(label)));
    if (auto* control = QOAsKind<QOControl>(value)) {
        // A control without a value still yields an object, so the stored display values keep one
        // entry per column and stay in step with the criteria.
        QOObject* object = control->objectValue();
        return object ? object : QOSTR("");
    }
    // Texts and other objects that are not controls go into the stored form as they are.
    return value;
}

// Criteria rows nested deeper than this are dropped when they are shown.
constexpr int kCriteriaMaxDepth = 32;

} // namespace

RV_TSearchCriteriaViewController::RV_TSearchCriteriaViewController() = default;

RV_TSearchCriteriaViewController::~RV_TSearchCriteriaViewController() = default;

// -- Life cycle

void RV_TSearchCriteriaViewController::initCommon() {
    // The two attribute lists and the row array exist before the view does, so the tree methods
    // and the binding have something to read as soon as the editor is used. The zero frame is only
    // a starting size.
    RV_TViewController::initCommon();
    _customFields = AdoptQORef(QOMutableArray::newMutableArray());
    _rootAttributes = CriteriaChooseRootAttributes();
    _boundRules = AdoptQORef(QOMutableArray::newMutableArray());
    TQORef<QORuleEditor> editor = AdoptQORef(static_cast<QORuleEditor*>((new QORuleEditor)->initWithFrame(QORect{})));
    setView(editor.get());
}

// Connects the editor once the view exists. The delegate is set before the binding, so the editor
// already has its source for the criteria tree when rows arrive through "rows". After that,
// boundRulesArray and the editor's rows follow each other.
void RV_TSearchCriteriaViewController::configureView() {
    RV_TViewController::configureView();
    QORuleEditor* editor = criteriaRuleEditor();
    if (!editor) return;
    if (QODictionary* formatting = CriteriaFormattingDictionary()) editor->setFormattingDictionary(formatting);
    editor->setDelegate(this);
    editor->setTranslatesAutoresizingMaskIntoConstraints(false);
    _rowsBinder.Bind(editor, TString("rows"), this, TString("boundRulesArray"), nullptr);
}

// Takes the links apart in reverse. Only the first call does the work, since MarkTornDown reports
// a repeated one. The editor loses its delegate before the binding is undone, so changes caused by
// the unbinding no longer reach this object.
void RV_TSearchCriteriaViewController::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    if (QORuleEditor* editor = criteriaRuleEditor()) editor->setDelegate(nullptr);
    _rowsBinder.Unbind();
    if (auto* sheet = qo_cast<RV_TSearchCriteriaSheetController>(_sheetController.get())) {
        // Holds the sheet through its own close. The delegate is cleared first, so that closing,
        // which acts as Cancel, does not call back here and write the user defaults during the
        // teardown.
        TQORef<QOObject> keep(_sheetController);
        sheet->setDelegate(nullptr);
        sheet->close();
    }
    _sheetController = nullptr;
    _delegate = nullptr;
}

TSearchCriteriaViewControllerDelegate* RV_TSearchCriteriaViewController::delegate() const {
    // Null once the delegate is gone or was never set, so callers test the result before using it.
    return _delegate.Lock();
}

void RV_TSearchCriteriaViewController::setDelegate(TSearchCriteriaViewControllerDelegate* delegate) {
    _delegate = delegate;
}

// The view itself is the rule editor. Asking for it does not load the view, so the result can be
// null early on, and the methods that use it check for that.
QORuleEditor* RV_TSearchCriteriaViewController::criteriaRuleEditor() const {
    return qo_cast<QORuleEditor>(viewIfLoaded());
}

// -- Rows

QOArray* RV_TSearchCriteriaViewController::boundRulesArray() const { return _boundRules.get(); }

void RV_TSearchCriteriaViewController::setBoundRulesArray(QOArray* rows) {
    // The replacement happens inside a change notification for the key the editor is bound to;
    // assigning _boundRules directly would leave the editor showing the old rows.
    QOChangeValueForKey(this, QOSTR("boundRulesArray"), [&] {
        // The array is kept mutable and is never null after this: null rows give an empty one. The
        // copy keeps later edits of the caller's array out of it.
        _boundRules = AdoptQORef(rows ? static_cast<QOMutableArray*>(rows->mutableCopy()) : QOMutableArray::newMutableArray());
    });
}

// Expects live rows, as slicesFromPlist makes them. The order matters: attributes that are not in
// the menu must be added before the rows reach the editor, or it would be given rows whose first
// criterion is not among the root children. The last step runs after the rows are in place, so
// that an empty list still ends with one row to edit.
void RV_TSearchCriteriaViewController::setSlices(QOArray* rows) {
    prepareUIForSlices(rows);
    setBoundRulesArray(rows);
    setupInitialSlice();
}

// Gathers top-level rows alone, because the removal takes their subrows along. If rows 1 and 2
// belong to row 0 and row 3 stands alone, the set is 0 and 3.
void RV_TSearchCriteriaViewController::removeAllSlices() {
    QORuleEditor* editor = criteriaRuleEditor();
    if (!editor) return;
    QOMutableIndexSet* all = QOMutableIndexSet::indexSet();
    for (long i = 0; i < editor->numberOfRows(); ++i)
        if (editor->parentRowForRow(i) < 0) all->addIndex(static_cast<QOUInteger>(i));
    editor->removeRowsAtIndexes_includeSubrows(all, true);
}

void RV_TSearchCriteriaViewController::addRow(QOObject*) {
    QORuleEditor* editor = criteriaRuleEditor();
    if (!editor) return;
    // Appends after the last row. The parent -1 makes it a top-level row even when the last row
    // shown is nested in a compound one.
    editor->insertRowAtIndex_withType_asSubrowOfRow_animate(editor->numberOfRows(), QORuleEditorRowTypeSimple, -1, false);
}

// Does nothing when a row exists, so it can be called repeatedly without adding rows.
void RV_TSearchCriteriaViewController::setupInitialSlice() {
    QORuleEditor* editor = criteriaRuleEditor();
    if (editor && editor->numberOfRows() == 0)
        editor->insertRowAtIndex_withType_asSubrowOfRow_animate(0, QORuleEditorRowTypeSimple, -1, false);
}

// The two cases are not opposites: true merely makes sure there is at least one row and keeps
// existing ones, while false removes them all.
void RV_TSearchCriteriaViewController::configureFor(bool initialSlice) {
    if (initialSlice)
        setupInitialSlice();
    else
        removeAllSlices();
}

void RV_TSearchCriteriaViewController::showCriteria(KFArrayRef rows) {
    // Null leaves the rows on screen untouched. An empty array, in contrast, replaces them, and
    // setSlices then puts in one fresh row.
    if (!rows) return;
    TQORef<QOMutableArray> editorRows = slicesFromPlist(rows);
    setSlices(editorRows.get());
}

// Counts nested rows as well as top-level ones, and gives 0 while the view is not loaded.
long RV_TSearchCriteriaViewController::criteriaCount() const {
    QORuleEditor* editor = criteriaRuleEditor();
    return editor ? editor->numberOfRows() : 0;
}

// -- Stored form

TRef<KFArrayRef> RV_TSearchCriteriaViewController::slicesAsPlist() const {
    // Works from the bound rows and not from the editor, so it also works without a loaded view.
    // Entries that are not dictionaries are left out.
    TAutoRef<KFMutableArrayRef> out(KFArrayCreateMutable(0));
    if (QOArray* rows = boundRulesArray())
        for (QOUInteger i = 0; i < rows->count(); ++i)
            if (auto* row = QOAsKind<QODictionary>(rows->objectAtIndex(i)))
                if (TRef<KFDictionaryRef> stored = archivedRowForSlice(row)) KFArrayAppendValue(out.get(), stored.get());
    return TRef<KFArrayRef>(out.get());
}

// Builds a dictionary with the same four keys as the live row, but with the controls replaced by
// their values. A row with the criteria kMDItemDisplayName, 120 and 104 and a text field holding
// "report" keeps its first two display values and stores "report" as the third.
TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::archivedRowForSlice(KFDictionaryRef row) const {
    if (!row) return TRef<KFDictionaryRef>();
    QOArray* values = QOAsKind<QOArray>(row->objectForKey(QOSTR("displayValues")));
    QOMutableArray* plain = QOMutableArray::mutableArray();
    if (values)
        for (QOUInteger i = 0; i < values->count(); ++i) plain->addObject(CriteriaArchivedValue(values->objectAtIndex(i)));
    QOObject* rowType = row->objectForKey(QOSTR("rowType"));
    // Starts at 0, the simple type, so a row without a usable type is stored without subrows. Only
    // type 1, compound, goes down into them, and the recursion ends at rows that have none.
    int64_t type = 0;
    RV_TValueConverter::object_sint64Value(rowType, &type);
    QOMutableArray* subrows = QOMutableArray::mutableArray();
    if (type == 1)
        if (QOArray* sub = QOAsKind<QOArray>(row->objectForKey(QOSTR("subrows"))))
            for (QOUInteger i = 0; i < sub->count(); ++i)
                if (auto* subrow = QOAsKind<QODictionary>(sub->objectAtIndex(i)))
                    if (TRef<KFDictionaryRef> stored = archivedRowForSlice(subrow)) subrows->addObject(stored.get());
    QOMutableDictionary* out = QOMutableDictionary::dictionary();
    QOArray* criteria = QOAsKind<QOArray>(row->objectForKey(QOSTR("criteria")));
    // The criteria need no conversion, being strings and numbers already. They are copied so that
    // the stored row does not change with the live one, and all four keys are written even when
    // the row lacks some.
    out->setObject_forKey(criteria ? AdoptQORef(static_cast<QOArray*>(criteria->copy())).get() : QOArray::array(),
                          QOSTR("criteria"));
    out->setObject_forKey(plain, QOSTR("displayValues"));
    out->setObject_forKey(subrows, QOSTR("subrows"));
    out->setObject_forKey(rowType ? rowType : QONumber::numberWithInt(0), QOSTR("rowType"));
    return TRef<KFDictionaryRef>(out);
}

namespace {

// The reverse of archivedRowForSlice: puts fresh controls where the criteria call for them. Top
// rows have depth 0 and depth 32 is still converted; anything deeper comes back empty and the
// caller leaves it out. An entry that is not a dictionary arrives as null and ends the same way.
TQORef<QOMutableDictionary> CriteriaUnarchive(RV_TSearchCriteriaViewController* self, KFDictionaryRef row, int depth) {
    if (!row || depth > kCriteriaMaxDepth) return TQORef<QOMutableDictionary>();
    QOArray* criteria = QOAsKind<QOArray>(row->objectForKey(QOSTR("criteria")));
    QOArray* values = QOAsKind<QOArray>(row->objectForKey(QOSTR("displayValues")));
    // Mutable copies, because the display values are replaced in place further down and the stored
    // row must stay as it was.
    QOMutableArray* outCriteria = criteria ? static_cast<QOMutableArray*>(criteria->mutableCopy()->autorelease())
                                           : QOMutableArray::mutableArray();
    QOMutableArray* outValues = values ? static_cast<QOMutableArray*>(values->mutableCopy()->autorelease())
                                       : QOMutableArray::mutableArray();
    // Stored arrays may differ in length. Columns beyond the shorter one are left as they are
    // instead of being read out of range.
    const QOUInteger pairs = std::min(outCriteria->count(), outValues->count());
    for (QOUInteger i = 0; i < pairs; ++i) {
        QOObject* criterion = outCriteria->objectAtIndex(i);
        // The code alone decides whether the column holds a control. An attribute string gives
        // code 0 and an operator such as 120 has no control either, so their stored texts stay;
        // 104 gets a text field.
        TQORef<QOControl> control = self->controlForCriterion(CriteriaCodeOf(criterion));
        if (!control) continue;
        QOObject* stored = outValues->objectAtIndex(i);
        // A label view takes its number through its own setter, matching how CriteriaArchivedValue
        // read it. If the stored value is no number, the new view keeps its initial label.
        if (auto* label = QOAsKind<QOLabelView>(control.get())) {
            int64_t index = 0;
            if (RV_TValueConverter::object_sint64Value(stored, &index)) setLabelValueRE_RV(label, static_cast<long>(index));
        } else {
            control->setObjectValue(stored);
        }
        outValues->replaceObjectAtIndex_withObject(i, control.get());
    }
    // Subrows are converted whatever the row type says. Those that come back empty are skipped, so
    // the others move up.
    QOMutableArray* subrows = QOMutableArray::mutableArray();
    if (QOArray* sub = QOAsKind<QOArray>(row->objectForKey(QOSTR("subrows"))))
        for (QOUInteger i = 0; i < sub->count(); ++i)
            if (TQORef<QOMutableDictionary> converted =
                        CriteriaUnarchive(self, QOAsKind<QODictionary>(sub->objectAtIndex(i)), depth + 1))
                subrows->addObject(converted.get());
    TQORef<QOMutableDictionary> out = AdoptQORef(QOMutableDictionary::newMutableDictionary());
    out->setObject_forKey(outCriteria, QOSTR("criteria"));
    out->setObject_forKey(outValues, QOSTR("displayValues"));
    out->setObject_forKey(subrows, QOSTR("subrows"));
    QOObject* rowType = row->objectForKey(QOSTR("rowType"));
    out->setObject_forKey(rowType ? rowType : QONumber::numberWithInt(0), QOSTR("rowType"));
    return out;
}

} // namespace

// Gives rows fit for setSlices. The result is never null: null input gives an empty array, and
// entries that are not dictionaries are dropped.
TQORef<QOMutableArray> RV_TSearchCriteriaViewController::slicesFromPlist(KFArrayRef rows) {
    TQORef<QOMutableArray> out = AdoptQORef(QOMutableArray::newMutableArray());
    if (!rows) return out;
    for (QOUInteger i = 0; i < rows->count(); ++i)
        if (TQORef<QOMutableDictionary> row = unarchivedSliceForRow(QOAsKind<QODictionary>(rows->objectAtIndex(i))))
            out->addObject(row.get());
    return out;
}

TQORef<QOMutableDictionary> RV_TSearchCriteriaViewController::unarchivedSliceForRow(KFDictionaryRef row) {
    return CriteriaUnarchive(this, row, 0);
}

// Makes every attribute used by the given rows available in the menu. A name in neither list is
// added to the custom fields, and since that list is checked each time, two rows with the same
// attribute add it once. Names are added and not taken away again here.
void RV_TSearchCriteriaViewController::prepareUIForSlices(KFArrayRef rows) {
    struct Walk {
        static void Rows(RV_TSearchCriteriaViewController* self, KFArrayRef rows, int depth) {
            if (!rows || depth > kCriteriaMaxDepth) return;
            for (QOUInteger i = 0; i < rows->count(); ++i) {
                auto* row = QOAsKind<QODictionary>(rows->objectAtIndex(i));
                if (!row) continue;
                int64_t type = 0;
                RV_TValueConverter::object_sint64Value(row->objectForKey(QOSTR("rowType")), &type);
                QOArray* criteria = QOAsKind<QOArray>(row->objectForKey(QOSTR("criteria")));
                // Only simple rows count. The first criterion of a compound row is one of the Any,
                // All and None names, which do not belong in the attribute menu.
                if (type == 0 && criteria && criteria->count() > 0) {
                    QOString* attribute = QOAsKind<QOString>(criteria->objectAtIndex(0));
                    if (attribute && !CriteriaArrayContains(self->rootAttributes(), attribute) &&
                        !CriteriaArrayContains(self->customFields(), attribute))
                        static_cast<QOMutableArray*>(self->customFields())->addObject(attribute);
                }
                // Goes down whatever the row's own type, with the same depth limit as the
                // conversion of stored rows.
                QOArray* sub = QOAsKind<QOArray>(row->objectForKey(QOSTR("subrows")));
                if (sub && sub->count()) Rows(self, sub, depth + 1);
            }
        }
    };
    Walk::Rows(this, rows, 0);
}

// -- The user search

RV_TMDUserSearch* RV_TSearchCriteriaViewController::search() {
    // Made from the bound rows on first use and kept until
    // handleRuleEditorRowsDidChangeNotification clears it, so that filter and the two flags below
    // share one interpretation of the rows. If no search could be made, the next call tries again.
    if (!_search) {
        TQORef<RV_TSlicesInterpreter> interpreter(RV_TSlicesInterpreter::sharedSlicesInterpreter());
        if (interpreter) {
            TQORef<RV_TMDUserSearch> made = interpreter->searchForRules(boundRulesArray());
            _search = made.get();
        }
    }
    return qo_cast<RV_TMDUserSearch>(_search.get());
}

// An empty string stands both for no search and for a search without a filter.
TString RV_TSearchCriteriaViewController::filter() {
    RV_TMDUserSearch* s = search();
    return s && s->filter() ? TString(s->filter()) : TString();
}

// The default comes back unless the search carries a value for this setting, so rows that say
// nothing about system files leave the caller's choice in force.
bool RV_TSearchCriteriaViewController::showSystemFiles(bool defaultValue) {
    RV_TMDUserSearch* s = search();
    bool value = defaultValue;
    if (s && s->searchSystemFiles()) RV_TValueConverter::object_boolValue(s->searchSystemFiles(), &value);
    return value;
}

// Works like showSystemFiles: the rows override the default only when the search has a value.
bool RV_TSearchCriteriaViewController::includeNonRovanFiles(bool defaultValue) {
    RV_TMDUserSearch* s = search();
    bool value = defaultValue;
    if (s && s->searchNonRovanFiles()) RV_TValueConverter::object_boolValue(s->searchNonRovanFiles(), &value);
    return value;
}

// -- Rows from text and tokens

TRef<KFArrayRef> RV_TSearchCriteriaViewController::criteriaWithSearchString_nameOnly(KFStringRef text,
                                                                                       bool nameOnly) const {
    // Starts from the stored form of the current rows. The text is added as one more row to a
    // copy, so neither the editor nor the bound rows change. Null or empty text returns the rows
    // alone.
    TRef<KFArrayRef> stored = slicesAsPlist();
    if (!text || text->length() == 0) return stored;
    TAutoRef<KFMutableArrayRef> out(KFArrayCreateMutableCopy(0, stored.get()));
    TRef<KFDictionaryRef> row = nameOnly ? archivedSliceMatchingFileNameSearch(text) : archivedSliceMatchingSearchString(text);
    if (row) KFArrayAppendValue(out.get(), row.get());
    return TRef<KFArrayRef>(out.get());
}

namespace {

// Builds a row directly in the stored form. Both lists must have the same length and order,
// because the conversion back pairs criterion and display value by index.
TRef<KFDictionaryRef> CriteriaSimpleRow(std::initializer_list<const QOObject*> criteria,
                                        std::initializer_list<const QOObject*> values) {
    QOMutableDictionary* row = QOMutableDictionary::dictionary();
    row->setObject_forKey(QOArray::arrayWithObjects(criteria), QOSTR("criteria"));
    row->setObject_forKey(QOArray::arrayWithObjects(values), QOSTR("displayValues"));
    row->setObject_forKey(QONumber::numberWithInt(0), QOSTR("rowType"));
    row->setObject_forKey(QOArray::array(), QOSTR("subrows"));
    return TRef<KFDictionaryRef>(row);
}

// The string belongs to a local TString that ends with this function; the extra retain and
// autorelease let the caller use it until the pool drains.
QOString* CriteriaDV(const QOObject* criterion) {
    TString text = RV_TSearchCriteriaViewController::displayValueForCriterion(criterion);
    return static_cast<QOString*>(const_cast<QOString*>(text.StringRef())->retain()->autorelease());
}

// Copies the text, so the row does not depend on the caller's string. The temporary owner goes
// away at the end of the statement, hence the retain and autorelease.
QOString* CriteriaTextCopy(KFStringRef text) {
    return static_cast<QOString*>(AdoptQORef(text->copyString()).get()->retain()->autorelease());
}

} // namespace

// Follows the path the editor's tree would take: the attribute, then the operator 120, then 104,
// the text field. Once shown, the row can be edited like one the user built.
TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::archivedSliceMatchingFileNameSearch(KFStringRef text) {
    if (!text) text = QOSTR("");
    QONumber* matches = CriteriaCode(120);
    QONumber* child = CriteriaCode(104);
    return CriteriaSimpleRow({kMDItemDisplayName, matches, child},
                             {CriteriaDV(kMDItemDisplayName), CriteriaDV(matches), CriteriaTextCopy(text)});
}

// Has two columns where the file name row has three, since CriteriaItemChildren puts 104 directly
// under this attribute without an operator. Null text is treated as empty.
TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::archivedSliceMatchingSearchString(KFStringRef text) {
    if (!text) text = QOSTR("");
    QOString* attribute = QOSTR("com_meridane_UserSearchStringAttribute");
    return CriteriaSimpleRow({attribute, CriteriaCode(104)}, {CriteriaDV(attribute), CriteriaTextCopy(text)});
}

// The result is an empty reference for every suggestion, so a caller has to test it before adding
// it to rows.
TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::criterionWithSuggestion(QOObject* suggestion) const {
    return sliceAsPlistForSuggestion(suggestion);
}

TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::sliceAsPlistForSuggestion(QOObject*) const {
    // This platform has no suggestion tokens (the search field is a plain field), so no token
    // ever reaches here with a scope to turn into a row.
    return TRef<KFDictionaryRef>();
}

// -- Changes

void RV_TSearchCriteriaViewController::controlValueChanged(QOObject*) { handleRuleEditorRowsDidChangeNotification(); }

// Reached because CriteriaField makes this object the delegate of the text fields. The pickers
// have no text and report through controlValueChanged instead.
void RV_TSearchCriteriaViewController::controlTextDidChange(QONotification*) {
    handleRuleEditorRowsDidChangeNotification();
}

void RV_TSearchCriteriaViewController::ruleEditorRowsDidChange(QONotification*) {
    handleRuleEditorRowsDidChangeNotification();
}

// The common end of all edits. The cached search is cleared before the delegate is told, so a
// delegate that asks for filter at once gets one made from the current rows. The object holds
// itself for the duration, as the delegate may let go of it during the call.
void RV_TSearchCriteriaViewController::handleRuleEditorRowsDidChangeNotification() {
    TQORef<RV_TSearchCriteriaViewController> keep(this);
    _search = nullptr;
    if (QORuleEditor* editor = criteriaRuleEditor()) editor->sizeToFit();
    if (TSearchCriteriaViewControllerDelegate* d = delegate()) d->criteriaSliceChange();
}

// -- The tree

long RV_TSearchCriteriaViewController::ruleEditor_numberOfChildrenForCriterion_withRowType(QORuleEditor*,
                                                                                           QOObject* criterion,
                                                                                           QORuleEditorRowType rowType) {
    // A null criterion stands for the root of the tree. This method and the child method below
    // test in the same order and must stay in step: each index below the count returned here has
    // to give a child there.
    if (!criterion) return rootChildCountWithRowType(rowType);
    if (CriteriaIsNumber(criterion)) return numberChildCountForItem(CriteriaCodeOf(criterion));
    if (auto* s = QOAsKind<QOString>(criterion)) return itemChildCount(s);
    return 0;
}

QOObject* RV_TSearchCriteriaViewController::ruleEditor_child_forCriterion_withRowType(QORuleEditor*, long index,
                                                                                      QOObject* criterion,
                                                                                      QORuleEditorRowType rowType) {
    // Mirrors the count method: root, then numbers, then strings. Other objects have no children.
    if (!criterion) return rootItemForChild_withRowType(index, rowType);
    if (CriteriaIsNumber(criterion)) return numberForChild_andCriterion(index, CriteriaCodeOf(criterion));
    if (auto* s = QOAsKind<QOString>(criterion)) return itemForChild_andCriterion(index, s);
    return nullptr;
}

QOObject* RV_TSearchCriteriaViewController::ruleEditor_displayValueForCriterion_inRow(QORuleEditor*,
                                                                                      QOObject* criterion, long row) {
    // Numbers can become a control, a menu item or a text, depending on the code; strings always
    // become a text.
    if (CriteriaIsNumber(criterion)) return numberDisplayValueForCriterion_inRow(CriteriaCodeOf(criterion), row);
    if (auto* s = QOAsKind<QOString>(criterion)) {
        TString text = itemDisplayValueForCriterion(s);
        // Extends the string's life beyond the local TString that owns it.
        return const_cast<QOString*>(text.StringRef())->retain()->autorelease();
    }
    return nullptr;
}

QOComparisonResult RV_TSearchCriteriaViewController::
        ruleEditor_parentCriterion_compareCriterion_withLocalizedDisplayValue_toCriterion_withLocalizedDisplayValue(
                QORuleEditor*, QOObject* parent, QOObject* criterion, QOString* displayValue, QOObject* otherCriterion,
                QOString* otherDisplayValue) {
    // Sorting applies to the children of 300 alone. Under other parents all pairs count as equal,
    // which expresses no wish to change the order of the child tables.
    if (!CriteriaIsNumber(parent) || CriteriaCodeOf(parent) != 300) return QOOrderedSame;
    const uint32_t a = CriteriaCodeOf(criterion), b = CriteriaCodeOf(otherCriterion);
    // Has to come before the fixed positions: 400 compared with itself would otherwise count as
    // ascending both ways round, which no sort can work with.
    if (a == b) return QOOrderedSame;
    // 400 goes first and 417 last, whatever their translated texts. For 403 against 400 the answer
    // is descending, and for 419 against 417 ascending.
    if (a == 400 || b == 417) return QOOrderedAscending;
    if (b == 400 || a == 417) return QOOrderedDescending;
    if (!displayValue || !otherDisplayValue) return QOOrderedSame;
    // The remaining entries are ordered by the texts the user sees, so their order can differ
    // between languages.
    return displayValue->localizedStandardCompare(otherDisplayValue);
}

// Counts must match rootItemForChild_withRowType. With six menu attributes and no custom ones
// there are 6 + 2 = 8 entries: the attributes, a separator and code 1500. With two custom ones
// there are 6 + 2 + 3 = 11, because the custom group brings its own separator.
long RV_TSearchCriteriaViewController::rootChildCountWithRowType(QORuleEditorRowType rowType) const {
    if (rowType == QORuleEditorRowTypeCompound) return 3;
    if (rowType != QORuleEditorRowTypeSimple) return 0;
    const long roots = _rootAttributes ? static_cast<long>(_rootAttributes->count()) : 0;
    const long custom = _customFields ? static_cast<long>(_customFields->count()) : 0;
    return custom > 0 ? roots + custom + 3 : roots + 2;
}

QOObject* RV_TSearchCriteriaViewController::rootItemForChild_withRowType(long index, QORuleEditorRowType rowType) const {
    if (index < 0) return nullptr;
    if (rowType == QORuleEditorRowTypeCompound) {
        // The order in which the compound choices are offered; three entries, as
        // rootChildCountWithRowType says.
        QOString* const kinds[] = {kCriteriaCompoundAny, kCriteriaCompoundAll, kCriteriaCompoundNone};
        return index < 3 ? kinds[index] : nullptr;
    }
    if (rowType != QORuleEditorRowTypeSimple) return nullptr;
    const long roots = _rootAttributes ? static_cast<long>(_rootAttributes->count()) : 0;
    const long custom = _customFields ? static_cast<long>(_customFields->count()) : 0;
    if (index < roots) return _rootAttributes->objectAtIndex(static_cast<QOUInteger>(index));
    // From here the index counts from the end of the menu attributes. With six of those and two
    // custom ones, index 6 is a separator, 7 and 8 are the custom ones, 9 becomes 0 after the
    // second subtraction and is a separator, and 10 becomes 1 and is code 1500.
    index -= roots;
    if (custom > 0) {
        if (index == 0) return CriteriaCode(100000);
        // Position 0 of this group is the separator, so the custom attributes are shifted by one.
        if (index <= custom) return _customFields->objectAtIndex(static_cast<QOUInteger>(index - 1));
        index -= custom + 1;
    }
    if (index == 0) return CriteriaCode(100000);
    if (index == 1) return CriteriaCode(1500);
    return nullptr;
}

long RV_TSearchCriteriaViewController::numberChildCountForItem(uint32_t code) {
    return static_cast<long>(CriteriaNumberChildren(code).size());
}

// Uses the same table as the count, so both agree by construction. An index out of range gives
// null, and under 300 it also trips the debug check.
QOObject* RV_TSearchCriteriaViewController::numberForChild_andCriterion(long index, uint32_t code) {
    const std::vector<uint32_t> children = CriteriaNumberChildren(code);
    if (index < 0 || index >= static_cast<long>(children.size())) {
        if (code == 300) {
            // The fixed text takes 42 characters and a 64-bit index at most 20 digits, so the
            // message fits. A negative index shows up as a very large number because of the
            // unsigned cast.
            char reason[80];
            std::snprintf(reason, sizeof reason, "unexpected child index %lu of 'kind is' slice",
                          static_cast<unsigned long>(index));
            QO_DEBUG_CHECK(false, reason);
        }
        return nullptr;
    }
    return CriteriaCode(children[index]);
}

// The children are worked out anew at each call. For an attribute without a fixed entry that means
// another schema query, here and in itemForChild_andCriterion.
long RV_TSearchCriteriaViewController::itemChildCount(KFStringRef attribute) {
    return static_cast<long>(CriteriaItemChildren(attribute).size());
}

QOObject* RV_TSearchCriteriaViewController::itemForChild_andCriterion(long index, KFStringRef attribute) {
    const std::vector<uint32_t> children = CriteriaItemChildren(attribute);
    if (index < 0 || index >= static_cast<long>(children.size())) return nullptr;
    return CriteriaCode(children[index]);
}

QOObject* RV_TSearchCriteriaViewController::numberDisplayValueForCriterion_inRow(uint32_t code, long row) {
    // A new control each time, since one control cannot sit in two rows. Codes without a control
    // fall through to the menu item, separator and text cases.
    TQORef<QOControl> control = controlForCriterion(code);
    if (control) {
        // A value survives the rule editor asking again for the same column.
        QORuleEditor* editor = criteriaRuleEditor();
        // Rows the editor does not have yet are left out, so a new row simply starts with an empty
        // control.
        if (editor && row >= 0 && row < editor->numberOfRows()) {
            QOArray* criteria = editor->criteriaForRow(row);
            QOArray* values = editor->displayValuesForRow(row);
            if (criteria->count() && values->count() &&
                CriteriaCodeOf(criteria->objectAtIndex(criteria->count() - 1)) == code) {
                // Only the last column is looked at, and only when its criterion is the code asked
                // for. If a row ends in 104 with "report" typed in, the new field receives
                // "report"; if it ends in another code, the new control keeps its initial value.
                QOObject* last = values->objectAtIndex(values->count() - 1);
                // The class test makes the cast valid: a display value can also be a text or a
                // menu item, and neither equals the class of the new control.
                if (last && last->qoClass() == control->qoClass())
                    control->setObjectValue(static_cast<QOControl*>(last)->objectValue());
            }
        }
        return control.get()->retain()->autorelease();
    }
    // The entry that opens the attribute chooser. It is an item of its own for each request, which
    // lets pickCustomField find the row it was chosen in from the sender.
    if (code == 1500) {
        TString title = LocalizedStringOrKey(QOSTR("RV_OTHER_ATTRIBUTE_SLICE_MENU"));
        auto* item = static_cast<QOMenuItem*>(
                (new QOMenuItem)->initWithTitle_action_keyEquivalent(const_cast<QOString*>(title.StringRef()),
                                                                     QOSel("pickCustomField:"), QOSTR(""))
                        ->autorelease());
        item->setTarget(this);
        return item;
    }
    return numberDisplayValueForCriterion(code);
}

// -- Display values

QOObject* RV_TSearchCriteriaViewController::numberDisplayValueForCriterion(uint32_t code) {
    // These codes are lines between groups, not choices: 501, 601 and 701 come second in the lists
    // under 408, 413 and 409, and 100000 divides the attribute menu.
    if (code == 501 || code == 601 || code == 701 || code == 100000) return QOMenuItem::separatorItem();
    TString key = displayValueForCriterion(CriteriaCode(code));
    // A code without a text gives null and not an empty string.
    if (key.Length() == 0) return nullptr;
    return const_cast<QOString*>(key.StringRef())->retain()->autorelease();
}

// The texts in the table are also the keys under which CriteriaFormattingDictionary looks up
// translations, so changing one here means changing its entry in "SlicesStrings" too.
TString RV_TSearchCriteriaViewController::itemDisplayValueForCriterion(KFStringRef attribute) {
    if (!attribute) return TString();
    static const struct {
        const char* attribute;
        const char* text;
    } kItems[] = {
            {"kMDItemFSInvisible", "File invisible"},
            {"kMDItemKind", "Kind"},
            {"com_meridane_UserSearchStringAttribute", "Items matching text"},
            {"com_meridane_SearchSystemFilesAttribute", "SEARCH_SYSTEM_FILES"},
            {"com_meridane_SearchGlimraItemsAttribute", "SEARCH_GLIMRA_ITEMS"},
            {"com_meridane_RawQueryAttribute", "Raw query"},
            {"com_meridane_FileExtensionAttribute", "File Extension"},
            {"com_meridane_CompoundSliceAll", "All"},
            {"com_meridane_CompoundSliceAny", "Any"},
            {"com_meridane_CompoundSliceNone", "None"},
    };
    const TString name(attribute);
    for (const auto& entry : kItems)
        if (name == TString(entry.attribute)) return TString(entry.text);
    TString localized = LocalizedSearchAttributeName(name);
    // An attribute without a display name is shown under its raw name, so it does not become a
    // blank menu entry.
    return localized.Length() == 0 ? name : localized;
}

// -- Value controls

TQORef<QOControl> RV_TSearchCriteriaViewController::controlForCriterion(uint32_t code) {
    // Null is a meaningful result: CriteriaUnarchive and numberDisplayValueForCriterion_inRow both
    // use it to learn that a code has no value control. A new kind of value field therefore has to
    // be entered here to be shown and restored.
    TQORef<QOControl> control;
    switch (code) {
    case 104: control = newNameTextField().get(); break;
    case 900: control = newDateTextField().get(); break;
    case 1000: control = newDatePickerView().get(); break;
    case 1104: case 1604: control = newNumberTextField().get(); break;
    // Three of these fields stand in one row, so each gets half the usual number width, 40 instead
    // of 80.
    case 1710: case 1712: case 1714: {
        TQORef<RV_TEditTextField> field = newNumberTextField();
        QORect frame = field->frame();
        frame.size.width /= 2;
        field->setFrame(QOIntegralRect(frame));
        control = field.get();
        break;
    }
    case 1901: {
        TQORef<RV_TEditTextField> field = newNumberTextField();
        field->setFrame(QOIntegralRect(field->frame()));
        control = field.get();
        break;
    }
    case 1400: control = newLabelPickerView().get(); break;
    // Leaves before the tag is set, as there is no control to set it on.
    default: return control;
    }
    // The tag records which criterion the control stands for, which its class alone does not tell:
    // 900 and 1104 are both plain text fields.
    control->setTag(static_cast<long>(code));
    return control;
}

namespace {

// The common set-up of the text fields, which differ in width alone. The controller becomes the
// delegate so that typing reaches controlTextDidChange; without that the cached search would go
// stale while the user types.
TQORef<RV_TEditTextField> CriteriaField(RV_TSearchCriteriaViewController* self, double width) {
    TQORef<RV_TEditTextField> field = AdoptQORef(
            static_cast<RV_TEditTextField*>((new RV_TEditTextField)->initWithFrame(QORect{{0, 0}, {width, 19}})));
    field->setDelegate(self);
    if (auto* cell = QOAsKind<QOTextFieldCell>(field->cell())) cell->_setVerticallyCentered(false);
    field->setFont(QOFont::systemFontOfSize(11));
    return field;
}

} // namespace

TQORef<RV_TEditTextField> RV_TSearchCriteriaViewController::newNameTextField() { return CriteriaField(this, 250); }

TQORef<RV_TEditTextField> RV_TSearchCriteriaViewController::newDateTextField() { return CriteriaField(this, 60); }

TQORef<RV_TEditTextField> RV_TSearchCriteriaViewController::newNumberTextField() { return CriteriaField(this, 80); }

TQORef<QODatePicker> RV_TSearchCriteriaViewController::newDatePickerView() {
    TQORef<QODatePicker> picker =
            AdoptQORef(static_cast<QODatePicker*>((new QODatePicker)->initWithFrame(QORect{{0, 0}, {120, 22}})));
    picker->setDatePickerElements(224);
    // The picker has no text delegate, so its action is what reports a new date.
    picker->setTarget(this);
    picker->setAction(QOSel("controlValueChanged:"));
    picker->setDrawsBackground(true);
    picker->setControlSize(kQOControlSizeSmall);
    // Today at 00:00:00 in the current time zone.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Clearing the time makes the initial value depend on the day only, not on the moment the row
    // was added.
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // Lets mktime work out daylight saving for midnight itself. If the clocks went forward at
    // 02:00 and it is now 15:00, the flag from localtime_r would be wrong for 00:00 and shift the
    // date by an hour.
    local.tm_isdst = -1;
    picker->setDateValue(QODate::dateWithTimeIntervalSince1970(static_cast<double>(std::mktime(&local))));
    return picker;
}

// The label is read and set through labelValueRE_RV and its setter, not as an object value, which
// is why the conversions treat this view separately.
TQORef<QOLabelView> RV_TSearchCriteriaViewController::newLabelPickerView() {
    TQORef<QOLabelView> picker =
            AdoptQORef(static_cast<QOLabelView*>((new QOLabelView)->initWithFrame(QORect{{0, 0}, {250, 19}})));
    picker->setTarget(this);
    picker->setAction(QOSel("controlValueChanged:"));
    return picker;
}

// -- The attribute chooser

void RV_TSearchCriteriaViewController::pickCustomField(QOObject* sender) {
    QORuleEditor* editor = criteriaRuleEditor();
    // Without a delegate the sheet is told that this is no backup browser.
    const bool backup = delegate() && delegate()->isBackupBrowser();
    TQORef<RV_TSearchCriteriaSheetController> sheet = AdoptQORef(
            static_cast<RV_TSearchCriteriaSheetController*>((new RV_TSearchCriteriaSheetController)
                                                                    ->initWithParentWindow_attributeNamesInMenu_isBackupBrowserWindow(
                                                                            editor ? editor->window() : nullptr,
                                                                            rootAttributes(), backup)));
    if (!sheet) return;
    // Both steps come before the sheet is shown: the delegate so that its end is reported here,
    // and the member so that something still holds the sheet after this method returns.
    sheet->setDelegate(this);
    _sheetController = sheet.get();
    // The row is fixed now, while the chosen menu item can still be found in the editor. It
    // travels as a number inside the context pointer: row 2 is sent as 2, and -1 means no row. Row
    // 0 becomes a null pointer, so null must not be taken for none.
    const long row = editor ? editor->rowForDisplayValue(sender) : -1;
    sheet->showSheet(reinterpret_cast<void*>(static_cast<intptr_t>(row)));
}

void RV_TSearchCriteriaViewController::
        searchCriteriaSheetDidEnd_attributeNamesInMenu_selectedAttributeName_returnCode_contextInfo(
                RV_TSearchCriteriaSheetController*, QOArray* attributeNamesInMenu, QOString* selectedAttributeName,
                unsigned long returnCode, void* contextInfo) {
    // Keeps the controller alive to the end of the method, whatever the calls into the editor lead
    // to.
    TQORef<RV_TSearchCriteriaViewController> keep(this);
    // Changes to the menu and the row happen for return code 1 alone; Cancel leaves both as they
    // were.
    if (returnCode == 1) {
        // The ticked names replace the menu completely. The empty array is retained because
        // AdoptQORef takes over a reference, just as it does with the copy.
        _rootAttributes = AdoptQORef(attributeNamesInMenu ? static_cast<QOArray*>(attributeNamesInMenu->copy())
                                                          : static_cast<QOArray*>(QOArray::array()->retain()));
        // An attribute that was selected but not ticked goes into the custom fields, so the row
        // can still use it without its becoming part of the stored menu.
        if (selectedAttributeName && selectedAttributeName->length() &&
            !CriteriaArrayContains(_rootAttributes.get(), selectedAttributeName) &&
            !CriteriaArrayContains(_customFields.get(), selectedAttributeName))
            _customFields->addObject(selectedAttributeName);
        QORuleEditor* editor = criteriaRuleEditor();
        // The editor must read the changed lists before a row is set to the selected attribute,
        // which may have been absent from the old ones.
        if (editor) editor->reloadCriteria();
        const long row = static_cast<long>(reinterpret_cast<intptr_t>(contextInfo));
        // The row number dates from when the sheet was opened, so it is checked against the
        // current rows, which also filters out -1. The row is cut back to the attribute alone, as
        // operators and values of the old attribute need not fit the new one.
        if (editor && selectedAttributeName &&
            (CriteriaArrayContains(_rootAttributes.get(), selectedAttributeName) ||
             CriteriaArrayContains(_customFields.get(), selectedAttributeName)) &&
            row >= 0 && row < editor->numberOfRows())
            editor->setCriteria_andDisplayValues_forRowAtIndex(QOArray::arrayWithObjects({selectedAttributeName}),
                                                               QOArray::array(), row);
    }
    // Runs for every return code; after Cancel it writes the list already in use. The custom
    // fields are not stored: prepareUIForSlices collects them again from the rows that use them.
    RV_TUserDefaults::setObject_forRegID(QOClassMsg{}, _rootAttributes.get(), kCriteriaRootAttributesRegID);
    _sheetController = nullptr;
}

// Typed as a plain array, but it is the mutable one made in initCommon, which prepareUIForSlices
// relies on when it casts the result and adds to it.
QOArray* RV_TSearchCriteriaViewController::customFields() const { return _customFields.get(); }
