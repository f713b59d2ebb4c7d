// The criteria rows of a search, below the scope bar: a rule editor whose rows are criteria rows
// (dictionaries of "criteria", "displayValues", "rowType" and "subrows"). In the editor a value
// field's display value is the control itself (a text field, the date picker, the label picker);
// the stored form holds the plain values in their place.
//
// The controller answers the rule editor's tree of choices (attributes, operators, kinds, units
// and value fields, by criterion code), converts rows to and from the stored form, builds rows
// from the search field's text and suggestion tokens, keeps the user search of its rows, and
// tells its delegate, the search bar, of every change.
//
// The class operations build the fixed kind queries and the built-in rows (a tag search's, a raw
// query's), and give the display key of every criterion.
//
// Main thread only.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QODatePicker.h"
#include "Platform/Toolkit/QOLabelView.h"
#include "Platform/Toolkit/QORuleEditor.h"
#include "Platform/Toolkit/QOTextField.h"
#include "FindFile/Slices/RV_TSearchCriteriaSheetController.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TTextControls.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <cstdint>

class QONotification;
class RV_TMDUserSearch;

// What the criteria rows ask of the search bar; both required.
class TSearchCriteriaViewControllerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TSearchCriteriaViewControllerDelegate)
public:
    // The rows changed.
    virtual void criteriaSliceChange() = 0;
    // Whether the browser shows backups.
    virtual bool isBackupBrowser() const = 0;
};

class RV_TSearchCriteriaViewController : public RV_TViewController,
                                         public QOTextFieldDelegate,
                                         public QORuleEditorDelegate,
                                         public TSearchCriteriaSheetDelegate,
                                         public TMarkTornDown {
    QO_CLASS(RV_TSearchCriteriaViewController, RV_TViewController)
public:
    RV_TSearchCriteriaViewController();

    // -- Life cycle.
    // The base, empty custom fields, the root attributes, empty bound rules, a rule editor of
    // zero frame as the view.
    void initCommon() override;
    // The formatting dictionary "SlicesStrings", the delegate, the "rows" binding.
    void configureView() override;
    void aboutToTearDown() override;
    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }

    TSearchCriteriaViewControllerDelegate* delegate() const;
    void setDelegate(TSearchCriteriaViewControllerDelegate* delegate);
    QORuleEditor* criteriaRuleEditor() const;

    // -- Rows.
    // The bound rules (observable as "boundRulesArray"); the setter stores a mutable copy.
    QOArray* boundRulesArray() const;
    void setBoundRulesArray(QOArray* rows);
    QOArray* slices() const { return boundRulesArray(); }
    // Prepares the menus for the editor rows, stores them and seeds an empty editor.
    void setSlices(QOArray* rows);
    void removeAllSlices();
    // Appends an empty simple top-level row.
    void addRow(QOObject* sender);
    // One empty simple row at index 0 when the editor has none.
    void setupInitialSlice();
    // setupInitialSlice for true, removeAllSlices for false.
    void configureFor(bool initialSlice);
    // Criteria rows (stored form) shown as editor rows; null changes nothing.
    void showCriteria(KFArrayRef rows);
    long criteriaCount() const;

    // -- Stored form.
    TRef<KFArrayRef> slicesAsPlist() const;
    TRef<KFDictionaryRef> archivedRowForSlice(KFDictionaryRef row) const;
    TQORef<QOMutableArray> slicesFromPlist(KFArrayRef rows);
    TQORef<QOMutableDictionary> unarchivedSliceForRow(KFDictionaryRef row);
    // Adds the rows' attributes that the first menu lacks to the custom fields.
    void prepareUIForSlices(KFArrayRef rows);

    // -- The user search of the rows (made on demand, dropped at every change).
    RV_TMDUserSearch* search();
    TString filter();
    bool showSystemFiles(bool defaultValue);
    bool includeNonRovanFiles(bool defaultValue);

    // -- Rows from the search field's text and tokens.
    // The rows in stored form, plus a row for a non-empty text (null: no text).
    TRef<KFArrayRef> criteriaWithSearchString_nameOnly(KFStringRef text, bool nameOnly) const;
    static TRef<KFDictionaryRef> archivedSliceMatchingFileNameSearch(KFStringRef text);
    static TRef<KFDictionaryRef> archivedSliceMatchingSearchString(KFStringRef text);
    // A suggestion token's row, or null.
    TRef<KFDictionaryRef> criterionWithSuggestion(QOObject* suggestion) const;
    TRef<KFDictionaryRef> sliceAsPlistForSuggestion(QOObject* suggestion) const;

    // -- Changes.
    // The action of the date and label pickers.
    void controlValueChanged(QOObject* sender);
    void controlTextDidChange(QONotification* notification) override;
    void ruleEditorRowsDidChange(QONotification* notification) override;
    void handleRuleEditorRowsDidChangeNotification();

    // -- The rule editor's tree of choices.
    long ruleEditor_numberOfChildrenForCriterion_withRowType(QORuleEditor* editor, QOObject* criterion,
                                                             QORuleEditorRowType rowType) override;
    QOObject* ruleEditor_child_forCriterion_withRowType(QORuleEditor* editor, long index, QOObject* criterion,
                                                        QORuleEditorRowType rowType) override;
    QOObject* ruleEditor_displayValueForCriterion_inRow(QORuleEditor* editor, QOObject* criterion, long row) override;
    // Only the kinds (the children of code 300) are reordered: "any" first, "other" last, the
    // rest by their localized texts.
    QOComparisonResult
    ruleEditor_parentCriterion_compareCriterion_withLocalizedDisplayValue_toCriterion_withLocalizedDisplayValue(
            QORuleEditor* editor, QOObject* parent, QOObject* criterion, QOString* displayValue,
            QOObject* otherCriterion, QOString* otherDisplayValue) override;

    long rootChildCountWithRowType(QORuleEditorRowType rowType) const;
    QOObject* rootItemForChild_withRowType(long index, QORuleEditorRowType rowType) const;
    static long numberChildCountForItem(uint32_t code);
    static QOObject* numberForChild_andCriterion(long index, uint32_t code);
    static long itemChildCount(KFStringRef attribute);
    static QOObject* itemForChild_andCriterion(long index, KFStringRef attribute);
    // The code's control (a value surviving the editor asking again), the other-attribute menu
    // item for 1500, else the class operation's answer.
    QOObject* numberDisplayValueForCriterion_inRow(uint32_t code, long row);

    // -- Display values (class operations).
    // What a row shows for a criterion: for a number, numberDisplayValueForCriterion's key (the
    // empty string for a value field, a separator or a code without one); for a string,
    // itemDisplayValueForCriterion. Empty for anything else.
    static TString displayValueForCriterion(KFTypeRef criterion);
    // The display key of a code (a string), a separator menu item (501, 601, 701, 100000), or
    // null. Autoreleased.
    static QOObject* numberDisplayValueForCriterion(uint32_t code);
    // The display text of an attribute criterion.
    static TString itemDisplayValueForCriterion(KFStringRef attribute);

    // -- Value controls (tag: the code).
    TQORef<QOControl> controlForCriterion(uint32_t code);
    TQORef<RV_TEditTextField> newNameTextField();
    TQORef<RV_TEditTextField> newDateTextField();
    TQORef<RV_TEditTextField> newNumberTextField();
    TQORef<QODatePicker> newDatePickerView();
    TQORef<QOLabelView> newLabelPickerView();

    // -- The attribute chooser.
    // The action of the other-attribute menu item.
    void pickCustomField(QOObject* sender);
    void searchCriteriaSheetDidEnd_attributeNamesInMenu_selectedAttributeName_returnCode_contextInfo(
            RV_TSearchCriteriaSheetController* sheet, QOArray* attributeNamesInMenu, QOString* selectedAttributeName,
            unsigned long returnCode, void* contextInfo) override;

    // The first menu's attributes and the custom additions.
    QOArray* rootAttributes() const { return _rootAttributes.get(); }
    QOArray* customFields() const;

    // -- Kind queries (fixed clauses).
    static TString queryStringForApplications();
    static TString queryStringForArchives();
    static TString queryStringForContacts();
    static TString queryStringForDocuments();
    static TString queryStringForEvents();
    static TString queryStringForExecutables();
    static TString queryStringForFolders();
    static TString queryStringForFonts();
    static TString queryStringForImages();
    static TString queryStringForMessages();
    static TString queryStringForMusic();
    static TString queryStringForPDF();
    static TString queryStringForPresentations();
    static TString queryStringForSystemPrefs();
    static TString queryStringForText();
    static TString queryStringForToDo();
    static TString queryStringForVideo();
    static TString queryStringForWebPages();

    // -- Built-in rows.
    // The simple row "user tags is NAME": criteria kMDItemUserTags, 103, 104.
    static TRef<KFDictionaryRef> tagNameMatchSlice(const TString& tagName);
    // The compound row "all of: label is LABEL, user tags is not empty".
    static TRef<KFDictionaryRef> labelMatchSlice(int16_t label);
    // The two rows of a tag search: the tag's name row (with a label other than 0, the compound
    // "any of: the name row, the label row"), then the row that includes system files.
    static TRef<KFArrayRef> slicesForTag_andLabel(const TString& tagName, int16_t label);
    // The raw-query row: criteria "com_meridane_RawQueryAttribute", 104.
    static TRef<KFDictionaryRef> sliceForRawQueryString(const TString& rawQuery);

protected:
    ~RV_TSearchCriteriaViewController() override;

private:
    TQOWeakPtr<TSearchCriteriaViewControllerDelegate> _delegate;
    TKeyValueBinder _rowsBinder;
    TQORef<QOMutableArray> _customFields;
    TQORef<QOArray> _rootAttributes;
    TQORef<QOMutableArray> _boundRules;
    // A RV_TSearchCriteriaSheetController while the chooser is open.
    TQORef<QOObject> _sheetController;
    // The RV_TMDUserSearch of the bound rules, between a request and the next change.
    TQORef<QOObject> _search;
    bool _tornDown = false;
};
