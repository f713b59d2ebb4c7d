// The attribute chooser of the criteria rows: display names, the table's items, the sheet on a
// real window (what it lists, in which order, what it reports when it ends) and header widths.
#include "FindFile/Slices/RV_TSearchCriteriaSheetController.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Puts RV_TSearchCriteriaSheetController on a visible parent window and observes it from two
// sides: the table's arranged objects before the sheet ends, and a recording delegate after it.
// The fixture's SetUp must have built the window before MakeSheet uses it as the parent; MakeSheet
// then creates the sheet and gives it a fresh delegate that the fixture owns. Names are compared
// as std::string through S, which turns null into "<null>", so a missing name fails a comparison
// instead of being dereferenced. Two tests need no sheet: one checks names and single items, the
// other the column limits of a table of its own.
std::string S(const QOString* text) {
    return text ? TString(text).c_str() : "<null>";
}

// What the sheet told its delegate.
class ChooserDelegate : public QOObject, public TSearchCriteriaSheetDelegate {
    QO_CLASS(ChooserDelegate, QOObject)
public:
    // Copies the names and the selection into std::string at once, so the test can read them after
    // the sheet and its arrays have gone.
    void searchCriteriaSheetDidEnd_attributeNamesInMenu_selectedAttributeName_returnCode_contextInfo(
        RV_TSearchCriteriaSheetController*, QOArray* names, QOString* selected, unsigned long code,
        void* context) override {
        // Counted, not just flagged, so that a second report for the same sheet would show.
        ++calls;
        // A repeated call replaces the earlier list instead of adding to it.
        inMenu.clear();
        // A null array leaves the list empty.
        for (size_t i = 0; names && i < names->count(); ++i)
            inMenu.push_back(S(qo_cast<QOString>(names->objectAtIndex(i))));
        selectedName = S(selected);
        returnCode = code;
        // Kept as a bare address, to be compared and not followed.
        contextInfo = context;
    }
    int calls = 0;
    std::vector<std::string> inMenu;
    std::string selectedName;
    // Starts at a value no test expects: a 0 read later must have been written by the callback.
    unsigned long returnCode = 99;
    void* contextInfo = nullptr;
};

} // namespace

QO_DEFINE_CLASS(ChooserDelegate, QOObject)
QO_ADOPTS(TSearchCriteriaSheetDelegate)
QO_END_CLASS

namespace {

class AttributeChooser : public ::testing::Test {
protected:
    void SetUp() override {
        parent = AdoptQORef((new QOWindow)->initWithContentRect_styleMask_backing_defer(
            {{100, 100}, {600, 500}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        // The fixture's reference owns the window, so closing it must not release it a second
        // time.
        parent->setReleasedWhenClosed(false);
        parent->makeKeyAndOrderFront(nullptr);
        // Lets the work queued by showing the window finish before the test body starts.
        rovantest::DrainMainRunLoop();
    }
    void TearDown() override {
        // An attribute changed by a test lives in the schema, outside this fixture, and would
        // otherwise be seen by the tests that follow.
        MDSchemaResetForTesting();
        parent->orderOut(nullptr);
    }

    // Names in inMenu are the ones that start ticked. The sheet is built but not shown; a test
    // that needs it attached to the parent calls showSheet itself.
    TQORef<RV_TSearchCriteriaSheetController> MakeSheet(std::initializer_list<const QOObject*> inMenu) {
        TQORef<RV_TSearchCriteriaSheetController> sheet =
            AdoptQORef((new RV_TSearchCriteriaSheetController)
                           ->initWithParentWindow_attributeNamesInMenu_isBackupBrowserWindow(
                               parent.get(), QOArray::arrayWithObjects(inMenu), false));
        // The fixture's own reference keeps the delegate alive for the rest of the test, whatever
        // the sheet does with its pointer. A second MakeSheet in one test would replace it.
        delegate = AdoptQORef(static_cast<ChooserDelegate*>((new ChooserDelegate)->init()));
        sheet->setDelegate(delegate.get());
        return sheet;
    }

    // The names the table lists, in its order.
    static std::vector<std::string> Listed(RV_TSearchCriteriaSheetController* sheet) {
        std::vector<std::string> names;
        // Reads the arranged objects, so the order is the one after sorting. Null gives an empty
        // list.
        QOArray* arranged = sheet->tableViewDataSource()->arrangedObjects();
        for (size_t i = 0; arranged && i < arranged->count(); ++i)
            names.push_back(S(qo_cast<RV_TSearchCriteriaTableViewItem>(arranged->objectAtIndex(i))->attributeName()));
        return names;
    }

    // Declared first and so destroyed last: the window and the delegate are released while the
    // pool still exists, and what a test autoreleases outside a pool of its own lives until then.
    QOAutoreleasePool pool;
    TQORef<QOWindow> parent;
    TQORef<ChooserDelegate> delegate;
};

} // namespace

// An override's text; else the schema's name; else none.
TEST_F(AttributeChooser, DisplayNamesComeFromTheOverridesThenTheSchema) {
    EXPECT_EQ(std::string(LocalizedSearchAttributeName(TString(kMDItemFSContentChangeDate)).c_str()),
              "Last modified date");
    EXPECT_EQ(std::string(LocalizedSearchAttributeName(TString(kMDItemAuthors)).c_str()), "Authors");
    // An unknown attribute gives an empty string, not its raw name. The sheet's list relies on
    // that difference to leave out attributes without a name.
    EXPECT_EQ(LocalizedSearchAttributeName(TString("kMDItemNoSuchThing")).Length(), 0);

    QOAutoreleasePool inner;
    TQORef<RV_TSearchCriteriaTableViewItem> own = AdoptQORef(
        (new RV_TSearchCriteriaTableViewItem)->initWithAttributeName(TString("com_meridane_SearchSystemFilesAttribute")));
    EXPECT_EQ(S(own->localizedAttributeName()), "System files");
    // The data type is a KF type ID widened to 64 bits, hence the cast on the expected side.
    EXPECT_EQ(own->dataType(), uint64_t(KFBooleanGetTypeID()));
    // An item made on its own starts unticked; ticks come from the names given to the sheet.
    EXPECT_FALSE(own->inMenu());
    TQORef<RV_TSearchCriteriaTableViewItem> schema =
        AdoptQORef((new RV_TSearchCriteriaTableViewItem)->initWithAttributeName(TString(kMDItemPixelWidth)));
    EXPECT_EQ(S(schema->localizedAttributeName()), "Pixel Width");
    EXPECT_EQ(S(schema->localizedAttributeDescription()), "The width of the image in pixels");
    EXPECT_EQ(schema->dataType(), uint64_t(KFNumberGetTypeID()));
}

// The list: every schema attribute with a display name but the path and the size, the program's
// four among them, sorted by display name, ticked as the menu holds them.
TEST_F(AttributeChooser, TheSheetListsNamedAttributesSortedAndTicked) {
    // The null last argument takes away the display name that the test above finds for this
    // attribute, so its absence from the list can only come from the missing name. Done before the
    // sheet is made, so that the list is built from the changed schema.
    MDSchemaSetAttributeForTesting(kMDItemAuthors, KFStringGetTypeID(), true, nullptr);
    // One schema attribute and one of the program's own, so ticking is checked for both kinds.
    TQORef<RV_TSearchCriteriaSheetController> sheet = MakeSheet({kMDItemAlbum, KFSTR("com_meridane_RawQueryAttribute")});
    ASSERT_TRUE(sheet->window());
    const std::vector<std::string> listed = Listed(sheet.get());
    const auto has = [&](const char* name) { return std::find(listed.begin(), listed.end(), name) != listed.end(); };
    EXPECT_FALSE(has("kMDItemPath"));
    EXPECT_FALSE(has("kMDItemFSSize"));
    EXPECT_FALSE(has("kMDItemAuthors")) << "no display name: not listed";
    for (const char* own : {"com_meridane_RawQueryAttribute", "com_meridane_FileExtensionAttribute",
                            "com_meridane_SearchSystemFilesAttribute", "com_meridane_SearchGlimraItemsAttribute"})
        EXPECT_TRUE(has(own)) << own;
    EXPECT_TRUE(has("kMDItemPixelWidth"));

    QOArray* arranged = sheet->tableViewDataSource()->arrangedObjects();
    // Starts at 1 and compares each item with the one before it, so every neighbouring pair is
    // covered and index i - 1 stays valid.
    for (size_t i = 1; i < arranged->count(); ++i) {
        auto* a = qo_cast<RV_TSearchCriteriaTableViewItem>(arranged->objectAtIndex(i - 1));
        auto* b = qo_cast<RV_TSearchCriteriaTableViewItem>(arranged->objectAtIndex(i));
        // Only a descending pair is an error: two attributes may share a display name and then
        // stand in either order.
        EXPECT_NE(a->localizedAttributeName()->localizedStandardCompare(b->localizedAttributeName()),
                  QOOrderedDescending)
            << S(a->localizedAttributeName()) << " before " << S(b->localizedAttributeName());
    }
    for (size_t i = 0; i < arranged->count(); ++i) {
        auto* item = qo_cast<RV_TSearchCriteriaTableViewItem>(arranged->objectAtIndex(i));
        const std::string name = S(item->attributeName());
        // Checks both directions: the two names passed to MakeSheet are ticked, and no other item
        // is.
        EXPECT_EQ(item->inMenu(), name == "kMDItemAlbum" || name == "com_meridane_RawQueryAttribute") << name;
    }
    RV_TTableView* table = sheet->tableViewController()->tableView();
    // A double click on a row sends the same action as the OK button.
    EXPECT_EQ(table->doubleAction(), QOSel("okButtonPressed:"));
}

// Cancel still reports the ticked attributes and the selection, with return code 0, once; the
// sheet then lets go of the table.
TEST_F(AttributeChooser, CancelReportsTheTicksAndTheSelection) {
    TQORef<RV_TSearchCriteriaSheetController> sheet = MakeSheet({kMDItemAlbum});
    int context = 7;
    sheet->showSheet(&context);
    // The sheet is attached by the time the queued work has run, so parent is asked only after
    // this.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(parent->attachedSheet(), sheet->window());

    RV_TTableViewDataSource* source = sheet->tableViewDataSource();
    QOArray* arranged = source->arrangedObjects();
    // Were kMDItemPixelWidth not listed, its index would stay 0, row 0 would be ticked instead,
    // and the name checks at the end would fail.
    size_t pixelWidth = 0, album = 0;
    for (size_t i = 0; i < arranged->count(); ++i) {
        const std::string name = S(qo_cast<RV_TSearchCriteriaTableViewItem>(arranged->objectAtIndex(i))->attributeName());
        if (name == "kMDItemPixelWidth") pixelWidth = i;
        if (name == "kMDItemAlbum") album = i;
    }
    // The ticks are swapped after the sheet was built with kMDItemAlbum alone. A report of
    // kMDItemPixelWidth alone therefore comes from the items' present state and not from the names
    // passed in.
    qo_cast<RV_TSearchCriteriaTableViewItem>(arranged->objectAtIndex(pixelWidth))->setInMenu(true);
    qo_cast<RV_TSearchCriteriaTableViewItem>(arranged->objectAtIndex(album))->setInMenu(false);
    // The selection is separate from the ticks: it decides the reported attribute name, not the
    // list.
    source->setSelectionIndexes(QOIndexSet::indexSetWithIndex(pixelWidth));

    sheet->cancelButtonPressed(nullptr);
    // Run before counting, so that a late or repeated report would be included in calls.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(delegate->returnCode, 0u);
    // The caller's pointer must come back unchanged.
    EXPECT_EQ(delegate->contextInfo, &context);
    EXPECT_EQ(delegate->inMenu, std::vector<std::string>{"kMDItemPixelWidth"});
    EXPECT_EQ(delegate->selectedName, "kMDItemPixelWidth");
    EXPECT_TRUE(sheet->isTornDown());
    EXPECT_EQ(parent->attachedSheet(), nullptr);
}

// A header wider than a column's maximum raises the maximum and widens the column; a minimum
// above the header's width comes down to it.
TEST_F(AttributeChooser, HeaderWidthsRaiseAndLowerTheLimits) {
    TQORef<RV_TLocAwareTableView> table = AdoptQORef(
        static_cast<RV_TLocAwareTableView*>((new RV_TLocAwareTableView)->initWithFrame({{0, 0}, {400, 200}})));
    TQORef<QOTableColumn> wide = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("wide")));
    wide->setTitle(QOSTR("A translated title far longer than the column"));
    // Leaves the column at 40 with a limit of 50, both below what its title needs.
    wide->setWidth(40);
    wide->setMaxWidth(50);
    TQORef<QOTableColumn> narrow = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("narrow")));
    narrow->setTitle(QOSTR("N"));
    // The maximum goes up first, so that the width of 500 is not cut down to a smaller limit.
    narrow->setMaxWidth(600);
    narrow->setWidth(500);
    narrow->setMinWidth(400);
    table->addTableColumn(wide.get());
    table->addTableColumn(narrow.get());
    // Room beside the title: 2 points plus the sort indicator. It is measured on one column and
    // used for both.
    const double margin = 2 + wide->headerCell()->sortIndicatorRectForBounds(table->frame()).size.width;
    const double wideNeeds = wide->headerCell()->cellSize().width + margin;
    const double narrowNeeds = narrow->headerCell()->cellSize().width + margin;
    // Text widths depend on the font, so the test first makes sure that each column really is in
    // the case it stands for: one header above the maximum of 50, the other below the minimum of
    // 400.
    ASSERT_GT(wideNeeds, 50);
    ASSERT_LT(narrowNeeds, 400);

    // The first column goes from width 40 and maximum 50 to wideNeeds for both. The second has its
    // minimum lowered from 400 to narrowNeeds and keeps its width of 500.
    table->sizeTableHeaderCellsToFit();
    EXPECT_DOUBLE_EQ(wide->maxWidth(), wideNeeds);
    EXPECT_DOUBLE_EQ(wide->width(), wideNeeds);
    EXPECT_DOUBLE_EQ(narrow->minWidth(), narrowNeeds);
    EXPECT_DOUBLE_EQ(narrow->width(), 500) << "wide enough already";
}
