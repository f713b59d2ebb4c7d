/*
 * Runs a sheet in which the user ticks the search attributes to offer in a menu and may select one
 * of them. Loading the window goes through a registered builder, which makes the controls and
 * fills the controller's table fields; windowDidLoad then needs those fields to list the schema's
 * attributes and the program's own. The buttons merely end the sheet with a code. The parent
 * window's completion handler then leads to sheetDidEnd, which reads the ticks and the selection
 * from the table's data source, reports them to the delegate and disconnects the table.
 */
#include "FindFile/Slices/RV_TSearchCriteriaSheetController.h"

#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Shared/Casts.h"
#include "Shared/UBundle.h"
#include "Shared/Tavin/RV_TButton.h"

#include <algorithm>
#include <mutex>

// -- Display names.

TString LocalizedSearchAttributeName(const TString& name) {
    // The override table wins over the schema. A lookup that finds nothing gives back the key, so
    // a text equal to the name counts as no override. When the schema has no name either, the
    // result is empty and windowDidLoad leaves the attribute out.
    if (QOBundle* bundle = UBundle::MainQOBundle()) {
        QOString* shown =
            bundle->localizedStringForKey_value_table(name.StringRef(), nullptr, QOSTR("SlicesAttributeNameOverrides"));
        if (shown && !shown->isEqualToString(name.StringRef())) return TString(shown);
    }
    TAutoRef<KFStringRef> schema(MDSchemaCopyDisplayNameForAttribute(name.StringRef()));
    return schema ? TString(schema.get()) : TString();
}

namespace {

// The program's own attributes, which the schema does not know.
struct SheetOwnAttribute {
    const char* name;
    // This and the next field are keys for SheetLocalized, not text to show; a key without a text
    // appears in the table as it is written here.
    const char* nameKey;
    const char* descriptionKey;
    // Chooses the item's data type: the boolean type when true, the string type otherwise.
    bool boolean;
};
// Read in two places: windowDidLoad adds each name to the list, and initWithAttributeName finds
// the texts and type by name. A new entry therefore needs no other code here, only its two
// localized texts.
constexpr SheetOwnAttribute kSheetOwnAttributes[] = {
    {"com_meridane_RawQueryAttribute", "RV_RAW_QUERY_SLICE_NAME", "RV_RAW_QUERY_SLICE_DESCRIPTION", false},
    {"com_meridane_FileExtensionAttribute", "RV_FILE_EXTENSION_SLICE_NAME", "RV_FILE_EXTENSION_SLICE_DESCRIPTION",
     false},
    {"com_meridane_SearchSystemFilesAttribute", "RV_SYSTEM_FILES_SLICE_NAME", "RV_SYSTEM_FILES_SLICE_DESCRIPTION",
     true},
    {"com_meridane_SearchGlimraItemsAttribute", "RV_GLIMRA_ITEMS_SLICE_NAME", "RV_GLIMRA_ITEMS_SLICE_DESCRIPTION",
     true},
};

// The main table's text of a key, or the key itself.
TString SheetLocalized(const char* key) {
    const TString k(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(k.StringRef(), LocalizationTable(1)));
    return text ? TString(text.get()) : k;
}

// The caller owns the result, and the setters below adopt it. Null stays null, which clears the
// field.
QOString* SheetCopyOf(const QOString* text) {
    return text ? static_cast<QOString*>(text->copyString()) : nullptr;
}

} // namespace

// -- Items.

QO_DEFINE_CLASS(RV_TSearchCriteriaTableViewItem, RV_TTableViewItem)
QO_PROPERTY("inMenu", inMenu, setInMenu)
QO_PROPERTY("attributeName", attributeName, setAttributeName)
QO_PROPERTY("localizedAttributeName", localizedAttributeName, setLocalizedAttributeName)
QO_PROPERTY("localizedAttributeDescription", localizedAttributeDescription, setLocalizedAttributeDescription)
QO_END_CLASS

RV_TSearchCriteriaTableViewItem* RV_TSearchCriteriaTableViewItem::initWithAttributeName(const TString& name) {
    RV_TTableViewItem::init();
    setAttributeName(name.StringRef());
    setInMenu(false);
    // The program's own attributes are settled here and return early, so the schema is never asked
    // about them.
    for (const SheetOwnAttribute& own : kSheetOwnAttributes) {
        if (name != TString(own.name)) continue;
        setLocalizedAttributeName(SheetLocalized(own.nameKey).StringRef());
        setLocalizedAttributeDescription(SheetLocalized(own.descriptionKey).StringRef());
        setDataType(own.boolean ? KFBooleanGetTypeID() : KFStringGetTypeID());
        return this;
    }
    setLocalizedAttributeName(LocalizedSearchAttributeName(name).StringRef());
    TAutoRef<KFStringRef> description(MDSchemaCopyDisplayDescriptionForAttribute(name.StringRef()));
    // A missing description becomes an empty text and the item stays in the list, unlike a missing
    // name, which removes it.
    setLocalizedAttributeDescription(description ? description.get() : KFSTR(""));
    TAutoRef<KFDictionaryRef> facts(MDSchemaCopyMetaAttributesForAttribute(name.StringRef()));
    KFNumberRef type = facts ? cf_cast<KFNumberRef>(KFDictionaryGetValue(facts.get(), kMDAttributeType)) : nullptr;
    // 0 stands for an attribute whose type the schema does not give as a number.
    setDataType(type ? uint64_t(type->longLongValue()) : 0);
    return this;
}

// The tick has no field of its own. It lives under the key that is also the identifier of the
// check box column, and an absent value reads as not ticked.
bool RV_TSearchCriteriaTableViewItem::inMenu() const {
    QONumber* value = qo_cast<QONumber>(objectForKey(QOSTR("inMenu")));
    return value && value->boolValue();
}

void RV_TSearchCriteriaTableViewItem::setInMenu(bool inMenu) {
    setObject_forKey(inMenu ? QOBoolean::True() : QOBoolean::False(), QOSTR("inMenu"));
}

// Kept in the field alone, since no column shows the raw name; sheetDidEnd reads it to report the
// item.
void RV_TSearchCriteriaTableViewItem::setAttributeName(const QOString* name) {
    _attributeName = AdoptQORef(SheetCopyOf(name));
}

// The text is held twice, in the field for callers and under the key that the column and the sort
// descriptor use. Changing it through this setter keeps the two equal.
void RV_TSearchCriteriaTableViewItem::setLocalizedAttributeName(const QOString* name) {
    _localizedAttributeName = AdoptQORef(SheetCopyOf(name));
    setObject_forKey(_localizedAttributeName.get(), QOSTR("localizedAttributeName"));
}

void RV_TSearchCriteriaTableViewItem::setLocalizedAttributeDescription(const QOString* description) {
    _localizedAttributeDescription = AdoptQORef(SheetCopyOf(description));
    setObject_forKey(_localizedAttributeDescription.get(), QOSTR("localizedAttributeDescription"));
}

// -- The sheet's window, built in code.

class TSearchCriteriaSheetBuilder {
public:
    // Makes the window and its controls and stores the table's controller and data source in the
    // owner. An owner of another class gets nothing built and an empty list.
    static QOArray* Build(QOObject* owner, QOBundle*) {
        auto* controller = qo_cast<RV_TSearchCriteriaSheetController>(owner);
        if (!controller) return QOArray::array();
        // The frames fit together: the table spans 20 to 460 of the 480 width and 52 to 340 of the
        // 360 height. The buttons take 276 to 364 and 372 to 460, so they are 8 apart and OK ends
        // level with the table.
        TQORef<QOWindow> window = AdoptQORef((new QOWindow)->initWithContentRect_styleMask_backing_defer(
            {{0, 0}, {480, 360}}, QOWindowStyleMaskTitled | QOWindowStyleMaskResizable, QOBackingStoreBuffered, true));
        // The window is owned by references, so closing it must not release it once more.
        window->setReleasedWhenClosed(false);
        QOView* content = window->contentView();

        TQORef<QOScrollView> scroll = AdoptQORef((new QOScrollView)->initWithFrame({{20, 52}, {440, 288}}));
        content->addSubview(scroll.get());
        TQORef<RV_TLocAwareTableView> table = AdoptQORef(
            static_cast<RV_TLocAwareTableView*>((new RV_TLocAwareTableView)->initWithFrame({{0, 0}, {440, 288}})));
        scroll->setDocumentView(table.get());
        controller->_tableViewController = AdoptQORef(
            static_cast<RV_TTableViewController*>((new RV_TTableViewController)->initWithNibName(nullptr)));
        controller->_tableViewController->setView(table.get());

        struct ColumnSpec {
            // Also the key under which the items store the column's value, so the two spellings
            // must stay the same.
            const char* identifier;
            const char* titleKey;
            double width;
        };
        // The widths add up to 420 of the table's 440. They are starting values, as
        // sizeTableHeaderCellsToFit widens a column whose title needs more.
        const ColumnSpec columns[] = {{"inMenu", "RV_SLICES_IN_MENU_COLUMN", 60},
                                      {"localizedAttributeName", "RV_SLICES_ATTRIBUTE_COLUMN", 160},
                                      {"localizedAttributeDescription", "RV_SLICES_DESCRIPTION_COLUMN", 200}};
        for (const ColumnSpec& spec : columns) {
            TQORef<QOTableColumn> column =
                AdoptQORef((new QOTableColumn)->initWithIdentifier(TString(spec.identifier).StringRef()));
            column->setTitle(const_cast<QOString*>(SheetLocalized(spec.titleKey).StringRef()));
            column->setWidth(spec.width);
            // Compared as a std::string, because == on two char pointers would compare addresses.
            // Only the tick can be edited; the cell's empty title leaves the box alone in the
            // column.
            if (std::string(spec.identifier) == "inMenu") {
                TQORef<QOButtonCell> check = AdoptQORef(static_cast<QOButtonCell*>((new QOButtonCell)->init()));
                check->setButtonType(QOButtonTypeSwitch);
                check->setTitle(QOSTR(""));
                column->setDataCell(check.get());
                column->setEditable(true);
            } else {
                column->setEditable(false);
            }
            controller->_tableViewController->addColumn(column.get());
        }
        // Has to follow the loop, since it measures only the columns the table has at the time of
        // the call.
        table->sizeTableHeaderCellsToFit();
        controller->_tableViewDataSource =
            TQORef<RV_TTableViewDataSource>(controller->_tableViewController->dataSource());

        // The action is looked up by name, so it must match a selector registered with QO_METHOD
        // in the controller's class definition.
        auto button = [&](QORect frame, const char* key, const char* action) {
            TQORef<RV_TButton> made = AdoptQORef(static_cast<RV_TButton*>((new RV_TButton)->initWithFrame(frame)));
            made->setTitle(const_cast<QOString*>(SheetLocalized(key).StringRef()));
            made->setBezelStyle(QOBezelStyleRounded);
            made->setTarget(controller);
            made->setAction(QOSel(action));
            content->addSubview(made.get());
            return made;
        };
        TQORef<RV_TButton> cancel = button({{276, 12}, {88, 28}}, "AL1", "cancelButtonPressed:");
        // Escape presses Cancel, and Return, set below, presses OK.
        cancel->setKeyEquivalent(QOSTR("\x1B"));
        TQORef<RV_TButton> ok = button({{372, 12}, {88, 28}}, "RV_SLICES_OK", "okButtonPressed:");
        ok->setKeyEquivalent(QOSTR("\r"));
        // Handed over once the table's controller and data source, which windowDidLoad reads, are
        // in place.
        controller->setWindow(window.get());
        return QOArray::arrayWithObjects({window.get(), scroll.get(), table.get(),
                                          controller->_tableViewController.get(), cancel.get(), ok.get()});
    }
};

// -- The sheet.

QO_DEFINE_CLASS(RV_TSearchCriteriaSheetController, QOWindowController)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(okButtonPressed, "okButtonPressed:")
QO_METHOD(cancelButtonPressed, "cancelButtonPressed:")
QO_METHOD(showWindow, "showWindow:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_END_CLASS

QO_DEFINE_PROTOCOL(TSearchCriteriaSheetDelegate,
                   {"searchCriteriaSheetDidEnd:attributeNamesInMenu:selectedAttributeName:returnCode:contextInfo:"})

RV_TSearchCriteriaSheetController::~RV_TSearchCriteriaSheetController() = default;

// Makes no window yet; loadWindow does that later. The names are copied, so a list the caller
// changes afterwards does not alter the ticks. A null list means that nothing starts ticked.
RV_TSearchCriteriaSheetController*
RV_TSearchCriteriaSheetController::initWithParentWindow_attributeNamesInMenu_isBackupBrowserWindow(
    QOWindow* parentWindow, QOArray* attributeNamesInMenu, bool isBackupBrowserWindow) {
    QOWindowController::init();
    _parentWindow = TQORef<QOWindow>(parentWindow);
    _attributeNamesInMenu =
        attributeNamesInMenu ? AdoptQORef(static_cast<QOArray*>(attributeNamesInMenu->copy())) : TQORef<QOArray>();
    _isBackupBrowserWindow = isBackupBrowserWindow;
    return this;
}

QOString* RV_TSearchCriteriaSheetController::windowNibName() {
    return QOSTR("SearchCriteriaSheet");
}

void RV_TSearchCriteriaSheetController::loadWindow() {
    // The registration is shared by all controllers, so it is made once per process. Its name must
    // equal windowNibName, or the load below would not find the builder.
    static std::once_flag sOnce;
    std::call_once(sOnce,
                   [] { QONibBuilderRegistry::Register("SearchCriteriaSheet", &TSearchCriteriaSheetBuilder::Build); });
    QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(windowNibName(), nullptr, this, nullptr);
}

void RV_TSearchCriteriaSheetController::windowDidLoad() {
    QOWindowController::windowDidLoad();
    RV_TTableView* table = _tableViewController ? _tableViewController->tableView() : nullptr;
    if (table) {
        table->setTarget(this);
        // A double click on a row does the same as OK.
        table->setDoubleAction(QOSel("okButtonPressed:"));
    }
    // If the schema gives no list, the loop is skipped and the sheet still offers the program's
    // own attributes.
    TAutoRef<KFArrayRef> schema(MDSchemaCopyAllAttributes());
    std::vector<TString> names;
    for (KFIndex i = 0; schema && i < KFArrayGetCount(schema.get()); ++i)
        names.emplace_back(cf_cast<KFStringRef>(KFArrayGetValueAtIndex(schema.get(), i)));
    for (const SheetOwnAttribute& own : kSheetOwnAttributes)
        names.emplace_back(own.name);

    QOAutoreleasePool pool;
    QOMutableArray* items = QOMutableArray::mutableArray();
    for (const TString& name : names) {
        // These two get no row. A name without a row is not reported by sheetDidEnd either, even
        // if it was in the list given at creation.
        if (name == TString(kMDItemPath) || name == TString(kMDItemFSSize)) continue;
        TQORef<RV_TSearchCriteriaTableViewItem> item =
            AdoptQORef((new RV_TSearchCriteriaTableViewItem)->initWithAttributeName(name));
        if (_attributeNamesInMenu && _attributeNamesInMenu->containsObject(name.StringRef())) item->setInMenu(true);
        if (item->localizedAttributeName() && item->localizedAttributeName()->length()) items->addObject(item.get());
    }
    if (_tableViewDataSource) {
        // The list is autoreleased, so the data source has to receive it before the pool above
        // ends.
        _tableViewDataSource->setContent(items);
        QOSortDescriptor* byName = QOSortDescriptor::sortDescriptorWithKey_ascending_comparator(
            QOSTR("localizedAttributeName"), true, [](QOObject* a, QOObject* b) {
                QOString* x = qo_cast<QOString>(a);
                QOString* y = qo_cast<QOString>(b);
                // Standard comparison orders digits by value, so "Item 2" comes before "Item 10".
                // A missing first value goes ahead of a present one, and two missing ones are
                // equal.
                return x ? x->localizedStandardCompare(y) : (y ? QOOrderedAscending : QOOrderedSame);
            });
        _tableViewDataSource->setSortDescriptors(QOArray::arrayWithObjects({byName}));
    }
}

void RV_TSearchCriteriaSheetController::showSheet(void* contextInfo) {
    QOWindow* sheet = window();
    // Without a parent window nothing is shown and the delegate is not called.
    if (!sheet || !_parentWindow) return;
    TQOWeakPtr<RV_TSearchCriteriaSheetController> weakThis(this);
    // The handler holds the controller weakly, so a waiting sheet does not keep it alive; if it
    // has gone by then, nothing is reported. The raw sheet pointer is used only after the lock
    // succeeds. contextInfo is passed on untouched to the delegate.
    _parentWindow->beginSheet_completionHandler(sheet, [weakThis, sheet, contextInfo](QOModalResponse code) {
        if (TQORef<RV_TSearchCriteriaSheetController> me = weakThis.LockRef())
            me->sheetDidEnd_returnCode_contextInfo(sheet, static_cast<unsigned long>(code), contextInfo);
    });
}

void RV_TSearchCriteriaSheetController::showWindow(QOObject*) {
    showSheet(nullptr);
}

// Closing counts as cancelling, so the delegate still gets its call, with return code 0.
void RV_TSearchCriteriaSheetController::close() {
    cancelButtonPressed(nullptr);
}

// Collects nothing itself: ending the sheet runs the completion handler, which does.
// windowIfLoaded is used so that a window never shown is not built just to be ended.
void RV_TSearchCriteriaSheetController::okButtonPressed(QOObject*) {
    if (_parentWindow && windowIfLoaded()) _parentWindow->endSheet_returnCode(windowIfLoaded(), 1);
}

void RV_TSearchCriteriaSheetController::cancelButtonPressed(QOObject*) {
    if (_parentWindow && windowIfLoaded()) _parentWindow->endSheet_returnCode(windowIfLoaded(), 0);
}

void RV_TSearchCriteriaSheetController::sheetDidEnd_returnCode_contextInfo(QOWindow* sheet, unsigned long returnCode,
                                                                        void* contextInfo) {
    // The delegate may drop its last reference to the controller during the call below, and
    // aboutToTearDown still needs the members afterwards.
    TQORef<RV_TSearchCriteriaSheetController> keep(this);
    if (sheet) sheet->orderOut(nullptr);
    // Both lists are gathered for a cancelled sheet too, so the delegate must look at the return
    // code (1 for OK, 0 for Cancel) before it applies them. The pool ends with this block, so what
    // the delegate wants to keep it must retain.
    if (TQORef<TSearchCriteriaSheetDelegate> delegate = _weakDelegate.LockRef()) {
        QOAutoreleasePool pool;
        QOMutableArray* inMenu = QOMutableArray::mutableArray();
        QOString* selected = QOSTR("");
        if (_tableViewDataSource) {
            QOArray* content = qo_cast<QOArray>(_tableViewDataSource->content());
            for (size_t i = 0; content && i < content->count(); ++i) {
                auto* item = qo_cast<RV_TSearchCriteriaTableViewItem>(content->objectAtIndex(i));
                if (item && item->inMenu() && item->attributeName()) inMenu->addObject(item->attributeName());
            }
            QOArray* chosen = _tableViewDataSource->selectedObjects();
            if (chosen && chosen->count()) {
                // With several rows selected the last one counts: of three, index 2. With none,
                // the delegate gets an empty name and not null.
                auto* last = qo_cast<RV_TSearchCriteriaTableViewItem>(chosen->objectAtIndex(chosen->count() - 1));
                if (last && last->attributeName()) selected = last->attributeName();
            }
        }
        delegate->searchCriteriaSheetDidEnd_attributeNamesInMenu_selectedAttributeName_returnCode_contextInfo(
            this, inMenu, selected, returnCode, contextInfo);
    }
    aboutToTearDown();
}

void RV_TSearchCriteriaSheetController::aboutToTearDown() {
    // The first call marks the controller, and later calls return here, so an owner may call this
    // as well as sheetDidEnd.
    if (MarkTornDown(this)) return;
    if (_tableViewController) {
        // Asks for the table without loading it, as there is nothing to disconnect in a view that
        // was never made.
        if (RV_TTableView* table = _tableViewController->tableViewNoLoad()) {
            table->setTarget(nullptr);
            table->setDoubleAction(QOSel());
        }
    }
}

// Null when no delegate is set or it has gone. The result is not retained, which is why
// sheetDidEnd uses LockRef to hold the delegate during its call.
TSearchCriteriaSheetDelegate* RV_TSearchCriteriaSheetController::delegate() const {
    return _weakDelegate.Lock();
}

void RV_TSearchCriteriaSheetController::setDelegate(TSearchCriteriaSheetDelegate* delegate) {
    _weakDelegate = TQOWeakPtr<TSearchCriteriaSheetDelegate>(delegate);
}

// -- Header widths.

QO_DEFINE_CLASS(RV_TLocAwareTableView, RV_TTableView)
QO_END_CLASS

void RV_TLocAwareTableView::awakeCommon() {
    RV_TTableView::awakeCommon();
    sizeTableHeaderCellsToFit();
}

// Gives each column at least the width of its title plus the margin. With a margin of 11 and a
// title 70 wide the need is 81: a column of 60 grows to 81, while one of 160 keeps its width.
// Columns are never narrowed here, and one without a header cell is left alone.
void RV_TLocAwareTableView::sizeTableHeaderCellsToFit() {
    const std::vector<QOStrong<QOTableColumn>>& columns = _tableColumns();
    // Room for the sort indicator beside the title, measured once on the first column's cell.
    double margin = 2;
    if (!columns.empty() && columns.front()->headerCell())
        margin += columns.front()->headerCell()->sortIndicatorRectForBounds(frame()).size.width;
    for (const QOStrong<QOTableColumn>& column : columns) {
        QOTableHeaderCell* header = column->headerCell();
        if (!header) continue;
        // No column shows an indicator image here, so each one keeps the margin.
        const double width = header->cellSize().width + margin;
        // The maximum is raised before the width is set, as a column holds its width within its
        // limits. The minimum is only ever lowered, so that the user can shrink a wide column down
        // to its title.
        if (width > column->maxWidth()) column->setMaxWidth(width);
        if (column->minWidth() > width) column->setMinWidth(width);
        if (width > column->width()) column->setWidth(width);
    }
}
