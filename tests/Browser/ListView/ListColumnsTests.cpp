// The list's columns over a folder's real view settings: the column class, the built-in columns,
// the settings applied to the outline (equal settings changing nothing, metadata columns made
// once, the name column filling, stored indexes and widths that cannot be used), the toggles and
// their bindings, the width write-back, sorting by a column title and the date columns' limits.
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "ItemInfo/RV_TDateFormatter.h"
#include "Platform/Object/QONotificationCenter.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "Cloud/NimbraStatusTexts.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QODateFormatter.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TValueConverter.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "Browser/ListView/RV_TListView.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "tests/Browser/StoredRecordsTest.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using NVS = RV_TNodeViewSettings;

// A null string becomes an empty one, so a column without a title or identifier fails a comparison
// instead of crashing the test.
std::string Text(const QOString* string) {
    return string ? string->UTF8String() : std::string();
}

// Fixture for tests that go through a real list. A test gets a controller from Host(), changes the
// folder's stored settings with EditColumns() or the list's own commands, and reads the result
// back from the outline's columns with Column(), PositionOf() and Order().
class ListColumns : public browsertest::StoredRecordsTest {
protected:
    ListColumns()
        : StoredRecordsTest(
              {181, 246, 293, 294, 295, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326},
              "list-columns") {}
    // The lists are closed and destroyed before the base class tears down, because they still work
    // on the stored records that the base fixture provides.
    void TearDown() override {
        for (auto& host : fHosts)
            host->Close();
        fHosts.clear();
        StoredRecordsTest::TearDown();
    }

    // A list on the folder in an offscreen window, with new view settings read from the store,
    // configured and bound as the window container does (the folder is not opened: the columns
    // need no rows).
    RV_TListViewController* Host(const TRENode& folder) {
        // The hosts are held through unique_ptr, so a controller pointer handed out earlier stays
        // valid when a test opens a second list and the vector grows. The fixture owns the hosts;
        // tests use the returned pointer without releasing it.
        fHosts.push_back(std::make_unique<rovantest::ListViewHost>(folder));
        // The outline lays its columns out in the window (the name column takes what is left).
        rovantest::DrainMainRunLoop();
        return fHosts.back()->controller();
    }
    RV_TListViewController* Host() {
        // The folder is kept in the fixture so that a test can open another list on the same one,
        // as the persistence test does with Host(fFolder).
        fFolder = Folder();
        return Host(fFolder);
    }

    static RV_TListView* Outline(RV_TListViewController* c) { return c->listView(); }
    static QOTableColumn* Column(RV_TListViewController* c, TSortBy key) {
        return Outline(c)->listTableColumnWithColumnProperty(key);
    }
    static RV_TListTableColumn* ListColumn(RV_TListViewController* c, TSortBy key) {
        // The checked cast gives null when the column is not of the list's own class, so the
        // caller sees a null pointer rather than a wrongly typed one.
        return qo_cast<RV_TListTableColumn>(Column(c, key));
    }
    // The position counts hidden columns too, as the stored indexes do. It compares column
    // objects, not identifiers, and gives -1 when no column has the key.
    static long PositionOf(RV_TListViewController* c, TSortBy key) {
        const auto& columns = Outline(c)->_tableColumns();
        for (size_t i = 0; i < columns.size(); i++)
            if (columns[i].get() == Column(c, key)) return long(i);
        return -1;
    }
    // Identifiers from first to last column, hidden ones included, so two lists can be compared in
    // one expectation.
    static std::vector<std::string> Order(RV_TListViewController* c) {
        std::vector<std::string> order;
        for (const auto& column : Outline(c)->_tableColumns())
            order.push_back(Text(column->identifier()));
        return order;
    }

    // Edits the folder's stored column entries, then publishes them as the view settings do after
    // a change (the binding hands them to the controller).
    static void EditColumns(RV_TListViewController* c,
                            const std::function<void(QOMutableDictionary*)>& edit) {
        // The settings' own dictionary is edited in place; nothing reaches the outline until
        // setListViewColumnSettings() publishes it. A failed assertion here leaves only this
        // helper, and the calling test goes on.
        NVS* settings = c->viewSettings();
        auto* columns = qo_cast<QOMutableDictionary>(settings->listViewSettings()->columnSettings());
        ASSERT_NE(columns, nullptr);
        edit(columns);
        settings->setListViewColumnSettings(columns);
    }
    // Replaces the stored entry by a mutable copy of itself and returns the copy, so the previous
    // entry object is left as it was. An entry that does not exist or is no dictionary starts
    // empty. Calling it twice for one identifier keeps the earlier edits: the second copy is made
    // from the first, so "visible" set through one call survives "width" set through the next.
    static QOMutableDictionary* Entry(QOMutableDictionary* columns, const char* identifier) {
        QOMutableDictionary* entry = QOMutableDictionary::dictionary();
        if (auto* old = qo_cast<QODictionary>(columns->objectForKey(rvtabletest::Str(identifier))))
            for (const auto& [key, value] : old->entries())
                entry->setObject_forKey(value, key);
        columns->setObject_forKey(entry, rvtabletest::Str(identifier));
        return entry;
    }
    static void Set(QOMutableDictionary* entry, const char* key, QOObject* value) {
        entry->setObject_forKey(value, rvtabletest::Str(key));
    }

    TRENode fFolder;
    std::vector<std::unique_ptr<rovantest::ListViewHost>> fHosts;
};

// Stores a floating-point number, which is needed for the values an integer cannot hold, such as
// 2.5, NaN and 1e300.
QONumber* Num(double value) {
    return QONumber::numberWithDouble(value);
}
QONumber* Int(long long value) {
    return QONumber::numberWithLongLong(value);
}

// ---------------------------------------------------------------------------------------------
// The column class and the built-in columns

TEST(ListTableColumn, TheSortKeyFollowsTheIdentifierAndAnUnknownOneMakesANameColumn) {
    struct Row {
        const char* identifier;
        TSortBy key;
    };
    // The sort keys are four-character codes. The last two rows have identifiers that map to no
    // key of their own and must come out as the name column's key, 'dnam'.
    const Row rows[] = {{"name", 'dnam'},
                        {"size", 'logs'},
                        {"dateAdded", 'pAdd'},
                        {"invitationStatus", 'sinv'},
                        {"kMDItemTitle", 'ttle'},
                        {"noSuchColumn", 'dnam'},
                        {"", 'dnam'}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identifier);
        // The reference that new and init return is adopted rather than retained again, so the
        // column is released at the end of its loop pass.
        TQORef<RV_TListTableColumn> column =
            AdoptQORef((new RV_TListTableColumn)->initWithIdentifier(rvtabletest::Str(row.identifier)));
        EXPECT_EQ(column->mainProperty(), row.key);
        // A copy carries the key; a new identifier moves it.
        TQORef<RV_TListTableColumn> copy = AdoptQORef(column->copyColumn());
        ASSERT_NE(copy.get(), nullptr);
        EXPECT_EQ(copy->mainProperty(), row.key);
        // Changing the copy's identifier must move only the copy's key. The check on the original
        // afterwards shows that the two columns share no state.
        copy->setIdentifier(rvtabletest::Str("kind"));
        EXPECT_EQ(copy->mainProperty(), TSortBy('kipl'));
        EXPECT_EQ(column->mainProperty(), row.key);
    }
}

TEST(ListTableColumn, TheBuiltinColumnsHaveTheirIdentifiersAndTitles) {
    std::vector<TQORef<RV_TListTableColumn>> columns = MakeBuiltinListTableColumns();
    const char* identifiers[] = {"name",
                                 "dateModified",
                                 "dateCreated",
                                 "size",
                                 "kind",
                                 "label",
                                 "version",
                                 "comments",
                                 "dateLastOpened",
                                 "dateAdded",
                                 "ubiquity",
                                 "shareOwner",
                                 "shareLastEditor",
                                 "invitationStatus"};
    // The sizes are asserted before the loop because the loop uses one index for both arrays.
    ASSERT_EQ(columns.size(), std::size(identifiers));
    for (size_t i = 0; i < columns.size(); i++) {
        SCOPED_TRACE(identifiers[i]);
        EXPECT_EQ(Text(columns[i]->identifier()), identifiers[i]);
        EXPECT_EQ(columns[i]->mainProperty(), BuiltinIdentifierToSortBy(columns[i]->identifier()));
        // Every title comes from the string table, never the bare key.
        const std::string title = Text(columns[i]->title());
        EXPECT_FALSE(title.empty());
        // rfind with position 0 looks at the start of the string only: it gives 0 when the title
        // begins with the prefix and npos otherwise. "N2" at the start would therefore fail the
        // check, while the same letters later in a title would not.
        EXPECT_NE(title.rfind("N2", 0), 0u);
        EXPECT_NE(title.rfind("N169", 0), 0u);
    }
    EXPECT_EQ(Text(columns[0]->title()), "Name");
    EXPECT_EQ(Text(columns[3]->title()), "Size");
    EXPECT_EQ(columns[3]->headerCell()->alignment(), kQOTextAlignmentRight);
}

// ---------------------------------------------------------------------------------------------
// Applying the settings

TEST_F(ListColumns, TheDefaultSettingsShowTheDefaultColumnsInTheirOrderWithinTheirLimits) {
    RV_TListViewController* c = Host();
    const std::vector<std::string> order = Order(c);
    // An assertion rather than an expectation, because the next line reads the first element.
    ASSERT_EQ(order.size(), 14u);
    EXPECT_EQ(order[0], "name");
    // The keys are checked against the hidden flag. SortByToIdentifier() only supplies the
    // column's name for the failure message.
    for (TSortBy key : {'dnam', 'modd', 'logs', 'kipl'})
        EXPECT_FALSE(Column(c, key)->isHidden()) << SortByToIdentifier(key, 'none')->UTF8String();
    for (TSortBy key : {'ascd', 'ftat', 'shvr', 'cmmt', 'ludt'})
        EXPECT_TRUE(Column(c, key)->isHidden()) << SortByToIdentifier(key, 'none')->UTF8String();
    // Each column at its stored index.
    for (const auto& column : Outline(c)->_tableColumns()) {
        const TSortBy key = IdentifierToSortBy(column->identifier(), 'dnam');
        // Hidden columns hold a place as well, so the stored index is compared with the position
        // among all fourteen columns and not among the visible ones.
        EXPECT_EQ(PositionOf(c, key), long(c->viewSettings()->indexForColumnByProperty(key)))
            << Text(column->identifier());
    }
    // The default width of 97 lies between the column's limits of 75 and 110 checked below, so it
    // is shown unclamped.
    EXPECT_EQ(Column(c, 'logs')->width(), 97);
    EXPECT_EQ(Column(c, 'kipl')->width(), 115);
    EXPECT_EQ(Column(c, 'logs')->minWidth(), 75);
    EXPECT_EQ(Column(c, 'logs')->maxWidth(), 110);
    // The controller's minimum can have a fraction while the column gets whole points, so the
    // expected value is truncated first.
    EXPECT_EQ(Column(c, 'dnam')->minWidth(), std::trunc(c->minNameColumnWidth()));
    // The outline's autoresizing mode: only the name column absorbs width changes.
    EXPECT_EQ(Outline(c)->columnAutoresizingStyle(), QOTableViewFirstColumnOnlyAutoresizingStyle);
    EXPECT_FALSE(Outline(c)->allowsColumnResizing());
    // The whole mask is compared, so the column may carry no other resizing flag beside the
    // autoresizing one.
    EXPECT_EQ(Column(c, 'kipl')->resizingMask(), QOTableColumnAutoresizingMask);
}

TEST_F(ListColumns, EqualSettingsCauseNoRelayoutAndDifferentOnesApplyAgain) {
    RV_TListViewController* c = Host();
    // The pointer is used across the settings passes below, which must change this column in place
    // and not replace it by a new one.
    QOTableColumn* kind = Column(c, 'kipl');
    // Moved aside by the program (nothing written back), so a new pass would show.
    {
        // While updatingColumns is on, a width change counts as the list's own and is not stored.
        // The switcher puts the flag back at the closing brace, which has to happen before the
        // settings are set below, or they would be held back for another reason than being equal.
        TSelectorValueSwitcher<bool> quiet([c] { return c->updatingColumns(); },
                                           [c](bool on) { c->setUpdatingColumns(on); }, true);
        kind->setWidth(200);
    }
    // The copy has equal contents but is a different object. Passing the controller's own
    // dictionary would leave the pointer check below without meaning.
    TAutoRef<QOMutableDictionary*> equal(
        static_cast<QOMutableDictionary*>(c->columnSettings()->mutableCopy()));
    c->setColumnSettings(equal.get());
    // 200 is the width set by hand. Had a pass run, the column would be back at its stored 115.
    EXPECT_EQ(kind->width(), 200);
    EXPECT_NE(c->columnSettings(), equal.get()) << "an equal dictionary is not even stored";

    // Showing the version column makes the dictionary differ, so a full pass runs. It also takes
    // the kind column from 200 back to 115, since 200 was never stored.
    EditColumns(c,
                [](QOMutableDictionary* columns) { Set(Entry(columns, "version"), "visible", Box(true)); });
    EXPECT_EQ(kind->width(), 115);
    EXPECT_FALSE(Column(c, 'shvr')->isHidden());
}

TEST_F(ListColumns, AMetadataColumnIsMadeOnceAndEndsWithLimits70And300) {
    RV_TListViewController* c = Host();
    // The stored limits of 10 and 1000 are deliberately wider than the 70 and 300 the column must
    // end with, which shows that the stored ones do not win. The width of 150 fits both ranges and
    // is kept.
    auto addTitle = [](QOMutableDictionary* columns) {
        QOMutableDictionary* entry = Entry(columns, "kMDItemTitle");
        Set(entry, "visible", Box(true));
        Set(entry, "index", Int(2));
        Set(entry, "width", Int(150));
        Set(entry, "min_width", Int(10));
        Set(entry, "max_width", Int(1000));
    };
    EditColumns(c, addTitle);
    // The fourteen built-in columns and the one made for the new entry.
    ASSERT_EQ(Outline(c)->_tableColumns().size(), 15u);
    RV_TListTableColumn* title = ListColumn(c, 'ttle');
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->mainProperty(), TSortBy('ttle'));
    EXPECT_FALSE(title->isHidden());
    EXPECT_EQ(PositionOf(c, 'ttle'), 2);
    EXPECT_EQ(title->minWidth(), 70);
    EXPECT_EQ(title->maxWidth(), 300);
    EXPECT_EQ(title->width(), 150);
    EXPECT_FALSE(Text(title->title()).empty());

    // Applied again and again: still one column of the key.
    for (bool visible : {true, false, true})
        EditColumns(c, [&](QOMutableDictionary* columns) {
            // Each pass has to differ from the one before, or the equal-settings check would skip
            // it. The comments column starts hidden, so true, false, true is a change every time.
            Set(Entry(columns, "comments"), "visible", Box(visible));
        });
    // Counted by walking the columns, because a lookup by key returns one column and would hide a
    // duplicate.
    size_t titles = 0;
    for (const auto& column : Outline(c)->_tableColumns())
        if (Text(column->identifier()) == "kMDItemTitle") titles++;
    EXPECT_EQ(titles, 1u);
    EXPECT_EQ(Outline(c)->_tableColumns().size(), 15u);
    EXPECT_EQ(title->minWidth(), 70);
    EXPECT_EQ(title->maxWidth(), 300);
}

TEST_F(ListColumns, AStoredNameWidthPastWhatTheOthersLeaveFillsIt) {
    RV_TListViewController* c = Host();
    QOScrollView* scroller = Outline(c)->enclosingScrollView();
    ASSERT_NE(scroller, nullptr);
    // Read once, as the window keeps its size throughout this test.
    const double clip = scroller->contentView()->frame().size.width;
    // What the other visible columns leave of the clip view, each visible column taking the
    // inter-cell spacing.
    auto leftWidth = [&] {
        // The name column adds its spacing but not its width. With only name, size and kind
        // showing, the result would be the clip width less three spacings, less 97, less 115. It
        // can turn negative when the other columns are wider than the view.
        double total = 0;
        for (const auto& column : Outline(c)->_tableColumns())
            if (!column->isHidden()) {
                total += Outline(c)->intercellSpacing().width;
                if (column.get() != Column(c, 'dnam')) total += column->width();
            }
        return clip - total;
    };
    QOTableColumn* name = Column(c, 'dnam');
    struct Row {
        const char* what;
        long storedNameWidth;
        bool showComments;
    };
    // The same list is used for all rows, so each row is applied on top of the one before. Every
    // row sets the name width and both comments values, which keeps it independent of what the
    // earlier rows left.
    const Row rows[] = {
        {"wider than the view: fills", 5000, false},
        {"narrower than the view but past what the others leave: fills", 300, false},
        {"within what the others leave: kept", 200, false},
        {"others leave less than the minimum: the minimum", 5000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EditColumns(c, [&](QOMutableDictionary* columns) {
            // A hidden column takes no room, so the comments width matters only in the row that
            // shows it. There the large width pushes what is left below the name column's minimum.
            Set(Entry(columns, "name"), "width", Int(row.storedNameWidth));
            Set(Entry(columns, "comments"), "visible", Box(row.showComments));
            Set(Entry(columns, "comments"), "width", Int(row.showComments ? 1000 : 300));
        });
        // leftWidth() is evaluated after the edit, because showing the comments column changes it.
        // The expected width is the larger of the minimum and the remaining room, rounded down:
        // with a minimum of 120, room for 350.7 gives 350 and room for -40 gives 120.
        if (row.storedNameWidth > leftWidth()) {
            EXPECT_EQ(name->width(), std::floor(std::max(name->minWidth(), leftWidth())));
        } else {
            EXPECT_EQ(name->width(), row.storedNameWidth);
        }
        // The formula above would also accept a width larger than the minimum if room were left
        // after all. This check makes sure that the last row really reaches the minimum.
        if (row.showComments) {
            EXPECT_EQ(name->width(), name->minWidth());
        }
    }
}

// Default columns that fit leave the outline exactly as wide as its clip view, whatever the
// window's width and direction, when the list opens and after the window is resized: nothing
// scrolls sideways, so a right-to-left list shows its leading (right) end.
TEST_F(ListColumns, ColumnsThatFitMakeTheOutlineExactlyAsWideAsItsClipView) {
    // The rows cover both a window that grows and one that shrinks, for each direction, since a
    // column set that follows growth may still stay too wide after shrinking.
    struct Row {
        bool rightToLeft;
        double openWidth;
        double resizedWidth;
    };
    const Row rows[] = {
        {false, 640, 1500}, {false, 1500, 640}, {false, 900, 700},
        {true, 640, 1500},  {true, 1500, 640},  {true, 900, 700},
    };
    fFolder = Folder();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rightToLeft ? "right to left " : "left to right ") +
                     std::to_string(int(row.openWidth)) + " then " + std::to_string(int(row.resizedWidth)));
        // The direction belongs to the whole application and is set before the list is built, so
        // the list is laid out in it from the start.
        QOSetApplicationUserInterfaceLayoutDirection(row.rightToLeft ? QOUserInterfaceLayoutDirectionRightToLeft
                                                                     : QOUserInterfaceLayoutDirectionLeftToRight);
        rovantest::ListViewHost::Options options;
        options.content = QORect{{100, 100}, {row.openWidth, 400}};
        // Built here and not through Host(), which takes no options and so cannot set the window's
        // opening width.
        fHosts.push_back(std::make_unique<rovantest::ListViewHost>(fFolder, options));
        rovantest::ListViewHost& host = *fHosts.back();
        rovantest::DrainMainRunLoop();
        RV_TListView* outline = host.outline();
        QOClipView* clip = outline->enclosingScrollView()->contentView();
        // The outline's frame and the sum of its columns are compared separately: the outline
        // could be stretched to the clip view while its columns stop short of the edge. The origin
        // check catches a list that opens scrolled sideways.
        auto expectFits = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(outline->frame().size.width, clip->bounds().size.width);
            EXPECT_EQ(outline->_columnsWidth(), clip->bounds().size.width);
            EXPECT_EQ(clip->bounds().origin.x, 0);
        };
        expectFits("opened");
        host.window()->setContentSize(QOSize{row.resizedWidth, 400});
        // The layout after a resize is finished on the run loop, so it is drained before
        // measuring.
        rovantest::DrainMainRunLoop();
        expectFits("resized");
        // Closed and dropped within the pass, so no list from an earlier row is still open when
        // the application's direction changes.
        host.Close();
        fHosts.pop_back();
    }
    // Put back for the tests that run after this one. The loop uses expectations only, which do
    // not leave the test, so this line is reached even when a row fails.
    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
}

// Stored settings are outside input: an index or width the list cannot use is ignored, so every
// column keeps a place, the name column stays first, and every width ends finite within its limits.
TEST_F(ListColumns, StoredIndexesAndWidthsThatCannotBeUsedAreIgnored) {
    struct Row {
        const char* what;
        const char* identifier;
        // The edit gets the whole columns dictionary as well as the row's entry, because one row
        // replaces the entry itself and not a value inside it.
        std::function<void(QOMutableDictionary* columns, QOMutableDictionary* entry)> edit;
        long expectedPosition; // -1: where it was
        double expectedWidth;  // -1: its minimum, -2: its maximum, 0: not checked
    };
    // With fourteen columns the usable positions run from 0 to 13, and 0 belongs to the name
    // column. So -1 and 99 are out of range, "abc" and 2.5 are no whole numbers, and 0 is refused
    // for the kind column. Index 1 is the counterpart that shows a good value is still obeyed.
    const Row rows[] = {
        {"index -1", "kind", [](auto*, auto* e) { Set(e, "index", Int(-1)); }, -1, 0},
        {"index 99", "kind", [](auto*, auto* e) { Set(e, "index", Int(99)); }, -1, 0},
        {"index \"abc\"", "kind", [](auto*, auto* e) { Set(e, "index", rvtabletest::Str("abc")); }, -1, 0},
        {"index 2.5", "kind", [](auto*, auto* e) { Set(e, "index", Num(2.5)); }, -1, 0},
        {"index 0 on the kind column", "kind", [](auto*, auto* e) { Set(e, "index", Int(0)); }, -1, 0},
        {"index missing", "kind", [](auto*, auto* e) { e->removeObjectForKey(rvtabletest::Str("index")); },
         -1, 0},
        {"a usable index still moves", "kind", [](auto*, auto* e) { Set(e, "index", Int(1)); }, 1, 0},
        {"an entry that is no dictionary", "size",
         [](auto* columns, auto*) {
             // Overwrites the entry that Entry() has just put there with a plain string. The
             // column then has neither index nor width to read: it stays in its place and takes
             // its minimum width.
             columns->setObject_forKey(rvtabletest::Str("junk"), rvtabletest::Str("size"));
         },
         -1, -1},
        {"width NaN", "kind", [](auto*, auto* e) { Set(e, "width", Num(std::nan(""))); }, -1, -1},
        {"width -5", "kind", [](auto*, auto* e) { Set(e, "width", Int(-5)); }, -1, -1},
        {"width 1e300", "kind", [](auto*, auto* e) { Set(e, "width", Num(1e300)); }, -1, -2},
        {"width missing", "kind", [](auto*, auto* e) { e->removeObjectForKey(rvtabletest::Str("width")); },
         -1, -1},
        {"the name column's index 3", "name", [](auto*, auto* e) { Set(e, "index", Int(3)); }, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row asks for a folder under its own name, so an edit stored by one row does not
        // show up in the next. The lists stay open until TearDown().
        RV_TListViewController* c = Host(Folder(row.what));
        const TSortBy key = IdentifierToSortBy(rvtabletest::Str(row.identifier), 'dnam');
        // Taken before the edit, because an expected position of -1 means the column must not have
        // moved.
        const long before = PositionOf(c, key);
        EditColumns(c,
                    [&](QOMutableDictionary* columns) { row.edit(columns, Entry(columns, row.identifier)); });
        const auto& columns = Outline(c)->_tableColumns();
        EXPECT_EQ(columns.size(), 14u);
        EXPECT_EQ(Text(columns[0]->identifier()), "name");
        // Every column is checked, not just the edited one, since one bad width could spoil its
        // neighbours' layout. Finiteness is tested on its own because an infinite width would pass
        // the lower limit.
        for (const auto& column : columns) {
            EXPECT_TRUE(std::isfinite(column->width())) << Text(column->identifier());
            EXPECT_GE(column->width(), column->minWidth()) << Text(column->identifier());
            EXPECT_LE(column->width(), column->maxWidth()) << Text(column->identifier());
        }
        // A row with a position of its own names it; the others compare with the place noted
        // before the edit.
        EXPECT_EQ(PositionOf(c, key), row.expectedPosition < 0 ? before : row.expectedPosition);
        QOTableColumn* column = Column(c, key);
        if (row.expectedWidth == -1) {
            EXPECT_EQ(column->width(), column->minWidth());
        } else if (row.expectedWidth == -2) {
            EXPECT_EQ(column->width(), column->maxWidth());
        }
    }
}

TEST_F(ListColumns, TwoColumnsWithOneIndexLeaveTheSlotToTheLaterOne) {
    RV_TListViewController* c = Host();
    // The expected winner depends on this order: version comes before comments, so comments is the
    // later of the two. If the defaults changed, the test should stop here and not fail below with
    // a misleading result.
    ASSERT_LT(PositionOf(c, 'shvr'), PositionOf(c, 'cmmt'));
    EditColumns(c, [](QOMutableDictionary* columns) {
        Set(Entry(columns, "version"), "index", Int(1));
        Set(Entry(columns, "comments"), "index", Int(1));
    });
    EXPECT_EQ(PositionOf(c, 'cmmt'), 1);
    EXPECT_EQ(Text(Outline(c)->_tableColumns()[0]->identifier()), "name");
}

TEST_F(ListColumns, SettingsThatArriveWhileTheListMovesColumnsWaitForTheNextChange) {
    RV_TListViewController* c = Host();
    {
        // Stands in for the list being in the middle of its own column changes. The flag goes back
        // at the end of the block.
        TSelectorValueSwitcher<bool> updating([c] { return c->updatingColumns(); },
                                              [c](bool on) { c->setUpdatingColumns(on); }, true);
        EditColumns(
            c, [](QOMutableDictionary* columns) { Set(Entry(columns, "version"), "visible", Box(true)); });
        // The new settings are stored by now, but the outline must not be touched while the flag
        // is on.
        EXPECT_TRUE(Column(c, 'shvr')->isHidden());
    }
    // Turning the flag off does not apply the waiting settings by itself.
    EXPECT_TRUE(Column(c, 'shvr')->isHidden());
    EditColumns(c,
                [](QOMutableDictionary* columns) { Set(Entry(columns, "comments"), "visible", Box(true)); });
    // The second edit touched only comments, yet version appears too, because a pass applies the
    // whole dictionary, including what was stored while the list was busy.
    EXPECT_FALSE(Column(c, 'shvr')->isHidden());
    EXPECT_FALSE(Column(c, 'cmmt')->isHidden());
}

TEST_F(ListColumns, AStoredWidthBeyondTheLimitsComesBackClamped) {
    RV_TListViewController* c = Host();
    EditColumns(c, [](QOMutableDictionary* columns) {
        Set(Entry(columns, "size"), "width", Int(500));
        Set(Entry(columns, "kind"), "width", Int(10));
    });
    // The size column's 500 is cut to its maximum of 110, and the kind column's 10 is raised to
    // its minimum of 60.
    EXPECT_EQ(Column(c, 'logs')->width(), 110);
    EXPECT_EQ(Column(c, 'kipl')->width(), 60);
}

// ---------------------------------------------------------------------------------------------
// Toggles, bindings and write-back

TEST_F(ListColumns, TogglesFlipTheViewSettingsAndTheOutlineFollowsThroughTheBindings) {
    RV_TListViewController* c = Host();
    NVS* settings = c->viewSettings();
    // Each command is followed along its whole path: the command changes the view settings, the
    // bindings hand the value to the controller, and the controller shows or hides the column. The
    // two functions read the same flag at the first and second of these stops.
    struct Row {
        const char* command;
        TSortBy key;
        std::function<bool()> settingsFlag;
        std::function<bool()> controllerFlag;
    };
    // Size and kind start visible while comments and labels start hidden, so the toggles are tried
    // in both directions.
    const Row rows[] = {
        {"cmdToggleSize:", 'logs', [&] { return settings->listViewShowSize(); },
         [&] { return c->showSize(); }},
        {"cmdToggleKind:", 'kipl', [&] { return settings->listViewShowKind(); },
         [&] { return c->showKind(); }},
        {"cmdToggleComments:", 'cmmt', [&] { return settings->listViewShowComments(); },
         [&] { return c->showComments(); }},
        {"cmdToggleLabels:", 'ftat', [&] { return settings->listViewShowLabel(); },
         [&] { return c->showLabel(); }},
        {"cmdToggleDateAdded:", 'pAdd', [&] { return settings->listViewShowDateAdded(); },
         [&] { return c->showDateAdded(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        const bool before = row.settingsFlag();
        // The column must agree with the setting before the toggle, or the inverted checks after
        // it would prove nothing.
        EXPECT_EQ(!Column(c, row.key)->isHidden(), before);
        // Sent by selector name, so the command must be reachable that way and not merely exist as
        // a C++ method. The colon in the name stands for the sender argument, which is null here.
        c->performSelector_withObject(QOSel(row.command), nullptr);
        EXPECT_EQ(row.settingsFlag(), !before);
        EXPECT_EQ(row.controllerFlag(), !before);
        EXPECT_EQ(!Column(c, row.key)->isHidden(), !before);
        // The flag inside the column's stored entry has to flip together with the settings' own
        // property.
        EXPECT_EQ(settings->listViewSettings()->visibleForColumn(row.key), !before);
    }
    // Only stored: the share owner's column follows the column settings alone.
    c->setShowShareOwner(true);
    EXPECT_TRUE(c->showShareOwner());
    // The flag alone must not reveal the column: the hidden state comes from the column entries,
    // which this setter leaves alone.
    EXPECT_TRUE(Column(c, 'ishp')->isHidden());
}

TEST_F(ListColumns, ColumnsPersistForANewControllerOnTheSameFolder) {
    RV_TListViewController* first = Host();
    // Size is visible by default and comments is hidden, so these two calls hide the one and show
    // the other.
    first->cmdToggleSize(nullptr);
    first->cmdToggleComments(nullptr);
    // The user drags the kind column wider (the header row's divider): written back once.
    Column(first, 'kipl')->setWidth(180);
    // The width change came from outside an update of the list's own, so it travels from the
    // column back into the view settings.
    EXPECT_EQ(first->viewSettings()->widthForColumnByProperty('kipl'), 180u);
    EXPECT_EQ(Column(first, 'kipl')->width(), 180);
    // The user moves the comments column next to the name column.
    std::vector<TSortBy> order;
    // Collects all columns but comments in their present order. With comments inserted afterwards,
    // the list names each column exactly once, hidden ones included.
    for (const auto& column : Outline(first)->_tableColumns())
        if (IdentifierToSortBy(column->identifier(), 'dnam') != 'cmmt')
            order.push_back(IdentifierToSortBy(column->identifier(), 'dnam'));
    // Inserted at 1 and not at 0, because the name column has to stay first.
    order.insert(order.begin() + 1, 'cmmt');
    first->viewSettings()->setColumnsOrder(order);
    EXPECT_EQ(PositionOf(first, 'cmmt'), 1);

    // The first list is still open, so the second one must find the changes in the folder's stored
    // settings and not depend on the first being closed.
    RV_TListViewController* second = Host(fFolder);
    EXPECT_EQ(Order(second), Order(first));
    for (const auto& column : Outline(first)->_tableColumns()) {
        // Looked up by identifier, since the column objects of the two lists are different.
        QOTableColumn* other = Outline(second)->tableColumnWithIdentifier(column->identifier());
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->isHidden(), column->isHidden()) << Text(column->identifier());
        // The name column takes what the window leaves, so its width depends on what happened
        // in the window.
        if (column.get() != Column(first, 'dnam')) {
            EXPECT_EQ(other->width(), column->width()) << Text(column->identifier());
        }
    }
    EXPECT_TRUE(Column(second, 'logs')->isHidden());
    EXPECT_FALSE(Column(second, 'cmmt')->isHidden());
    EXPECT_EQ(PositionOf(second, 'cmmt'), 1);
    EXPECT_EQ(Column(second, 'kipl')->width(), 180);
}

TEST_F(ListColumns, WidthsSetByTheListItselfAreNotWrittenBack) {
    RV_TListViewController* c = Host();
    NVS* settings = c->viewSettings();
    // The name column's fill when the list first lays out in its window is the list's own.
    EXPECT_NE(Column(c, 'dnam')->width(), double(settings->widthForColumnByProperty('dnam')));
    // A resize makes the name column fill the window again, which is a second chance for its width
    // to be written back by mistake.
    Outline(c)->window()->setContentSize(QOSize{900, 400});
    rovantest::DrainMainRunLoop();
    EXPECT_NE(Column(c, 'dnam')->width(), double(settings->widthForColumnByProperty('dnam')));
    EditColumns(c, [](QOMutableDictionary* columns) { Set(Entry(columns, "size"), "width", Int(500)); });
    // Clamped to 110 on screen, the stored 500 stays.
    EXPECT_EQ(Column(c, 'logs')->width(), 110);
    // Clamping is for display only. If 110 were written back, the width the user stored would be
    // lost.
    EXPECT_EQ(settings->widthForColumnByProperty('logs'), 500u);
    // Without autoresizing nothing is written either.
    c->setColumnAutoResizing(false);
    // The same call that stands for a user's drag in the test above, where it is stored. Here the
    // column becomes 170 wide and the stored width stays at the default 115.
    Column(c, 'kipl')->setWidth(170);
    EXPECT_EQ(settings->widthForColumnByProperty('kipl'), 115u);
}

// ---------------------------------------------------------------------------------------------
// Sorting by a column title

TEST_F(ListColumns, ClickingTitlesSortsByTheColumnAndInvertsTheSortColumn) {
    RV_TListViewController* c = Host();
    NVS* settings = c->viewSettings();
    EXPECT_EQ(c->sortColumn(), TSortBy('dnam'));
    EXPECT_TRUE(ListColumn(c, 'dnam')->isSortColumn());

    // The delegate method is called directly, as the outline would on a click on the title.
    c->outlineView_didClickTableColumn(Outline(c), Column(c, 'logs'));
    EXPECT_EQ(settings->listViewSortColumn(), TSortBy('logs'));
    EXPECT_EQ(c->sortColumn(), TSortBy('logs'));
    EXPECT_TRUE(ListColumn(c, 'logs')->isSortColumn());
    // The old sort column has to give up its mark, or two titles would show as sorted.
    EXPECT_FALSE(ListColumn(c, 'dnam')->isSortColumn());
    // The size column's stored direction (descending), not the name column's.
    EXPECT_FALSE(settings->listViewSortOrderAscending());

    // A click on the column that already sorts only inverts the direction, here from descending to
    // ascending. The direction is kept for this column as well as for the list.
    c->outlineView_didClickTableColumn(Outline(c), Column(c, 'logs'));
    EXPECT_TRUE(settings->listViewSortOrderAscending());
    EXPECT_TRUE(settings->columnSortOrderAscending('logs'));
    // The third click returns to descending and keeps the size column as the sort column.
    c->outlineView_didClickTableColumn(Outline(c), Column(c, 'logs'));
    EXPECT_FALSE(settings->listViewSortOrderAscending());
    EXPECT_EQ(c->sortColumn(), TSortBy('logs'));
    // A folder outside the cloud drive records no user sort change.
    EXPECT_FALSE(settings->userHasChangedListViewSort());
}

TEST_F(ListColumns, AFolderInTheCloudDriveRecordsThatTheUserChangedItsSort) {
    // The second hook answers yes for every node, so the fixture's ordinary folder counts as one
    // in the cloud drive. The hooks are shared by the whole process and have to be taken out again
    // before the test ends.
    RVStandardViewSettingsSeams::SetNimbraTestHooks({nullptr, [](const TRENode&) { return true; }, nullptr});
    RV_TListViewController* c = Host();
    NVS* settings = c->viewSettings();
    // Cleared first, so that a true value below can only come from the click.
    settings->setUserHasChangedListViewSort(false);
    c->outlineView_didClickTableColumn(Outline(c), Column(c, c->sortColumn()));
    // Read while the hooks are still installed, and checked after they are removed.
    const bool recorded = settings->userHasChangedListViewSort();
    RVStandardViewSettingsSeams::SetNimbraTestHooks({});
    EXPECT_TRUE(recorded);
}

TEST_F(ListColumns, HidingTheSortColumnSortsByName) {
    RV_TListViewController* c = Host();
    NVS* settings = c->viewSettings();
    // Set through the view settings and not the controller, so the assertion below also shows that
    // the binding carries the sort column over.
    settings->setListViewSortColumn('logs');
    ASSERT_EQ(c->sortColumn(), TSortBy('logs'));
    c->cmdToggleSize(nullptr);
    EXPECT_TRUE(Column(c, 'logs')->isHidden());
    // The fallback to the name column has to reach the stored settings as well as the controller,
    // or the list would open next time sorted by a hidden column.
    EXPECT_EQ(settings->listViewSortColumn(), TSortBy('dnam'));
    EXPECT_EQ(c->sortColumn(), TSortBy('dnam'));
    EXPECT_TRUE(ListColumn(c, 'dnam')->isSortColumn());
    EXPECT_FALSE(ListColumn(c, 'logs')->isSortColumn());
    // Hiding a column the list is not sorted by leaves the sort alone.
    settings->setListViewSortColumn('kipl');
    c->cmdToggleComments(nullptr);
    EXPECT_EQ(c->sortColumn(), TSortBy('kipl'));
}

TEST_F(ListColumns, ASortKeyWithoutAColumnChangesNothing) {
    RV_TListViewController* c = Host();
    // The title column exists only once the settings hold an entry for it, so with the default
    // columns this key matches none. The controller keeps both its sort key and the mark on the
    // name column.
    c->setSortColumn('ttle');
    EXPECT_EQ(c->sortColumn(), TSortBy('dnam'));
    EXPECT_TRUE(ListColumn(c, 'dnam')->isSortColumn());
}

// ---------------------------------------------------------------------------------------------
// Date columns

TEST_F(ListColumns, DateColumnLimitsComeFromTheFormatsAndChangeOnlyWithRelativeDates) {
    RV_TListViewController* c = Host();
    const std::shared_ptr<TBestFitFormatterSelector>& selector = c->dateFormatterSelector();
    // The minimum and maximum sizes used below come from the selector's measurements, so it must
    // already hold an entry.
    ASSERT_GE(selector->EntryCount(), 1u);
    ASSERT_EQ(selector->FormattersAndAttributes().size(), 4u);
    for (TSortBy key : {'modd', 'ascd', 'pAdd', 'ludt'}) {
        QOTableColumn* column = Column(c, key);
        // The four date columns share one pair of limits: the narrowest and the widest format,
        // plus 14 points, cut to whole points. A format 96.6 wide gives 96.6 + 14 = 110.6 and so a
        // limit of 110.
        EXPECT_EQ(column->minWidth(), std::trunc(selector->MinFormatterSize().width + 14));
        EXPECT_EQ(column->maxWidth(), std::trunc(selector->MaxFormatterSize().width + 14));
    }
    EXPECT_TRUE(c->isDateSortBy('modd'));
    EXPECT_FALSE(c->isDateSortBy('logs'));

    // A change of the locale, the time zone or the clock only redraws: the same formatters, the
    // same limits.
    const TFormattersAndAttributes before = selector->FormattersAndAttributes();
    c->handleDateFormatterChange();
    ASSERT_EQ(selector->FormattersAndAttributes().size(), before.size());
    // The formatters are compared by address, since the point is that the objects themselves are
    // kept.
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_EQ(selector->FormattersAndAttributes()[i].first.get(), before[i].first.get());

    // Relative dates rebuild the formatters.
    c->viewSettings()->setListViewUseRelativeDates(!c->useRelativeDates());
    ASSERT_EQ(selector->FormattersAndAttributes().size(), 4u);
    // The copy taken earlier keeps the old formatters alive, so a new one cannot have got the same
    // address and a different pointer does mean a different object.
    EXPECT_NE(selector->FormattersAndAttributes()[0].first.get(), before[0].first.get());
    // The limits must follow the new formats, so they are compared with the selector's sizes after
    // the change.
    EXPECT_EQ(Column(c, 'modd')->minWidth(), std::trunc(selector->MinFormatterSize().width + 14));
}

TEST_F(ListColumns, TheNameColumnsMinimumIs200WhenGrouped) {
    RV_TListViewController* c = Host();
    const double flat = c->minNameColumnWidth();
    // Without grouping the minimum depends on the list's contents such as its icon, so only a
    // lower bound is checked. With grouping it is a fixed number.
    EXPECT_GT(flat, c->iconSize());
    c->setGrouping(true);
    EXPECT_EQ(c->minNameColumnWidth(), 200);
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Folder sizes, cloud mode and the short status texts

TEST_F(ListColumns, FolderSizesWhileGroupedBySizeRegroup) {
    fFolder = Folder();
    rovantest::ListViewHost::Options options;
    // The list has to open already grouped by size, because only then does a change of the folder
    // sizes alter the groups.
    options.groupBy = 'logs';
    fHosts.push_back(std::make_unique<rovantest::ListViewHost>(fFolder, options));
    RV_TListViewController* c = fHosts.back()->controller();
    rovantest::ListFixtureContainer* container = fHosts.back()->container();
    // The container notes each grouping it is asked for. The count is taken after opening, so
    // requests made while the list was set up are left out.
    const size_t before = container->groupBySet.size();
    c->viewSettings()->setListViewCalculateAllSizes(!c->calculateAllSizes());
    // Exactly one more request, for the same key as before: the grouping itself stays, only its
    // contents have to be worked out again.
    ASSERT_EQ(container->groupBySet.size(), before + 1);
    EXPECT_EQ(container->groupBySet.back(), TGroupBy('logs'));
    EXPECT_EQ(c->shouldCalculateFolderSizes(fFolder), c->viewSettings()->listViewCalculateAllSizes());
    // Unchanged: nothing asked.
    c->setCalculateAllSizes(c->calculateAllSizes());
    // Setting the value it already has must return early. Otherwise each repeated binding would
    // regroup the list.
    EXPECT_EQ(container->groupBySet.size(), before + 1);
}

TEST_F(ListColumns, CloudModeChangesHideTheStatusColumnAndItsToggleNeedsTheCloudDrive) {
    RV_TListViewController* c = Host();
    // Shown by hand first, so that the hidden state checked at the end can only come from the mode
    // change.
    Column(c, 'ubqt')->setHidden(false);
    c->resetNimbraMode(c->NimbraMode());
    EXPECT_FALSE(Column(c, 'ubqt')->isHidden()) << "an unchanged mode leaves the column";
    // Passing the opposite of the present mode makes this a real change, whichever mode the list
    // started in.
    c->resetNimbraMode(!c->NimbraMode());
    EXPECT_TRUE(Column(c, 'ubqt')->isHidden());
    // The fixture's folder is not in the cloud drive, so the toggle must be refused.
    EXPECT_FALSE(c->validateToggleQuillfaneStatus(nullptr));
}

TEST(ListStatusTexts, TheShortStatusSizeIsTheWidestTextOfItsFontAndFollowsTheFont) {
    // Measures the texts one by one as an independent answer to compare with. On equal widths the
    // first text is kept, and width and height belong to the same text.
    auto widest = [](QOFont* font) {
        QOSize best{0, 0};
        for (TQuillfaneBadge state : {0, 1, 13, 2, 3, 11, 4, 5, 6, 7, 14, 8, 15, 9, 12}) {
            const QOSize size = QOStringSizeWithAttributes(
                NimbraStatusTextForVTBadge(state, true).StringRef(),
                QODictionary::dictionaryWithObject_forKey(font, QOFontAttributeName));
            if (size.width > best.width) best = size;
        }
        return best;
    };
    QOFont* small = QOFont::systemFontOfSize(11);
    QOFont* large = QOFont::systemFontOfSize(20);
    // The calls below ask for size 11, an equal font of size 11, size 20 and size 11 again. An
    // answer remembered without regard to the font would fail at the third call, and one not
    // renewed on the way back at the fourth.
    const QOSize smallSize = ShortNimbraStatusTextPreferredSize(small);
    EXPECT_GT(smallSize.width, 0);
    EXPECT_EQ(smallSize.width, widest(small).width);
    EXPECT_EQ(smallSize.height, widest(small).height);
    // An equal font answers the same; another font is measured afresh, and so is the first again.
    EXPECT_EQ(ShortNimbraStatusTextPreferredSize(QOFont::systemFontOfSize(11)).width, smallSize.width);
    const QOSize largeSize = ShortNimbraStatusTextPreferredSize(large);
    EXPECT_EQ(largeSize.width, widest(large).width);
    EXPECT_GT(largeSize.width, smallSize.width);
    EXPECT_EQ(ShortNimbraStatusTextPreferredSize(small).width, smallSize.width);
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Date cells of a shown list

class ListDateCells : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        // Several files give the list several rows, so that there are date cells and other cells
        // to compare.
        for (int i = 0; i < 8; ++i)
            fDir.file("dates/file " + std::to_string(i) + ".txt", "x");
        fHost = std::make_unique<rovantest::ListViewHost>(nodetest::NodeAt(fDir.path() / "dates"));
        // The cells exist only for rows that are loaded and laid out, so the test waits for the
        // folder's contents first. A fatal failure here makes the test body not run.
        ASSERT_TRUE(fHost->OpenAndWait());
        fHost->window()->layoutIfNeeded();
    }
    void TearDown() override {
        // The order matters: the list is destroyed, then the run loop finishes what the list left
        // queued, and only then is the application reset.
        fHost.reset();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }

    // Points to a cell that the outline owns. It is valid only while the outline keeps that cell,
    // so these lists are used without scrolling or closing the window in between.
    struct Cell {
        RV_TListBaseCellView* cell;
        bool isDate;
    };
    // Every realised cell but the name cells, and whether it is in a date column.
    std::vector<Cell> Cells() const {
        std::vector<Cell> cells;
        RV_TListView* outline = fHost->outline();
        const auto& columns = outline->_tableColumns();
        outline->enumerateAvailableBaseCellViewsUsingBlock(
            [&](RV_TListBaseCellView* cell, QOInteger, QOInteger column) {
                // Column 0 is the name column, and a negative column means the cell belongs to
                // none. Leaving both out also makes the unsigned index on the next line valid.
                if (!cell->titleTextField() || column <= 0) return;
                const TSortBy key = IdentifierToSortBy(columns[size_t(column)]->identifier(), 'dnam');
                cells.push_back({cell, fHost->controller()->isDateSortBy(key)});
            });
        return cells;
    }
    // Marks every cell's title so that a refill shows.
    void MarkTitles(const std::vector<Cell>& cells) {
        // A refill writes the row's real value over the marker, so a marker that is still there
        // shows that the cell was left alone.
        for (const Cell& cell : cells)
            cell.cell->titleTextField()->setObjectValue(rvtabletest::Str("marked"));
    }
    // The marker is the field's value (a date cell's formatter shows no text for it).
    static bool Marked(const Cell& cell) {
        // The cast gives null for a date or other non-string value, so a refilled date cell counts
        // as not marked.
        auto* value = qo_cast<QOString>(cell.cell->titleTextField()->objectValue());
        return value && Text(value) == "marked";
    }

    rovantest::TempDir fDir;
    std::unique_ptr<rovantest::ListViewHost> fHost;
};

TEST_F(ListDateCells, RelativeDatesOffAndOnRefillOnlyTheDateCells) {
    const std::vector<Cell> cells = Cells();
    // There must be cells of both kinds, or one half of the comparison below would pass without
    // testing anything.
    ASSERT_TRUE(std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.isDate; }));
    ASSERT_TRUE(std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return !c.isDate; }));
    RV_TNodeViewSettings* settings = fHost->viewSettings();
    // Both values are read before the loop starts: first the opposite of the present setting, then
    // the setting itself. Starting from true this runs false, true, so each pass is a real change
    // and the last one restores the beginning.
    for (bool relative : {!settings->listViewUseRelativeDates(), settings->listViewUseRelativeDates()}) {
        SCOPED_TRACE(relative);
        // Marked anew in each pass, because the pass before has refilled the date cells.
        MarkTitles(cells);
        settings->setListViewUseRelativeDates(relative);
        ASSERT_EQ(fHost->controller()->useRelativeDates(), relative);
        for (const Cell& cell : cells)
            EXPECT_EQ(Marked(cell), !cell.isDate) << Text(cell.cell->identifier());
    }
}

// Binding the settings again with a new text size and the other relative-dates setting measures
// the date formats once, and gives what the two changes made one after the other give: the same
// formats and sizes, the same date column limits and the same texts in the date cells.
TEST_F(ListDateCells, ANewTextSizeAndRelativeDatesBoundTogetherMeasureTheDateFormatsOnce) {
    // What a list shows of its date formats, gathered in one value so that two lists can be
    // compared piece by piece.
    struct Answer {
        TFormattersAndAttributes formatters;
        QOSize smallest, widest;
        double minWidth = 0, maxWidth = 0;
        std::vector<std::string> texts;
    };
    auto answerOf = [](rovantest::ListViewHost& host) {
        // The texts are read from the cells on screen, so pending layout has to be finished first.
        host.window()->layoutIfNeeded();
        RV_TListViewController* c = host.controller();
        Answer a;
        a.formatters = c->dateFormatterSelector()->FormattersAndAttributes();
        a.smallest = c->dateFormatterSelector()->MinFormatterSize();
        a.widest = c->dateFormatterSelector()->MaxFormatterSize();
        QOTableColumn* modified = host.outline()->listTableColumnWithColumnProperty('modd');
        a.minWidth = modified->minWidth();
        a.maxWidth = modified->maxWidth();
        const auto& columns = host.outline()->_tableColumns();
        // The shown string is taken, not the value behind it, so a wrong format would be noticed.
        // Each text starts with its row number and the texts are sorted afterwards, because the
        // order in which the cells are visited is not part of the comparison.
        host.outline()->enumerateAvailableBaseCellViewsUsingBlock(
            [&](RV_TListBaseCellView* cell, QOInteger row, QOInteger column) {
                if (column > 0 && columns[size_t(column)].get() == modified && cell->titleTextField())
                    a.texts.push_back(std::to_string(row) + ": " +
                                      Text(cell->titleTextField()->stringValue()));
            });
        std::sort(a.texts.begin(), a.texts.end());
        return a;
    };
    RV_TListViewController* controller = fHost->controller();
    RV_TNodeViewSettings* settings = fHost->viewSettings();
    // Both targets differ from the present settings and are worked out once, so the two lists are
    // given the same values.
    const double textSize = settings->listViewTextSize() + 3;
    const bool relative = !settings->listViewUseRelativeDates();
    const auto& selector = controller->dateFormatterSelector();

    // One after the other, bound: each measures.
    auto oneByOne = std::make_unique<rovantest::ListViewHost>(fHost->folder());
    ASSERT_TRUE(oneByOne->OpenAndWait());
    oneByOne->window()->layoutIfNeeded();
    // Read after the list has opened, so the measurements made while opening are not counted. The
    // two setters below must then add exactly two.
    const uint64_t before = oneByOne->controller()->dateFormatterSelector()->_MeasureCountForTesting();
    oneByOne->viewSettings()->setListViewTextSize(textSize);
    oneByOne->viewSettings()->setListViewUseRelativeDates(relative);
    EXPECT_EQ(oneByOne->controller()->dateFormatterSelector()->_MeasureCountForTesting(), before + 2);
    const Answer expected = answerOf(*oneByOne);
    // Empty texts on both sides would compare as equal, so there must be some.
    ASSERT_FALSE(expected.texts.empty());

    // Both while unbound, then bound: measured once.
    controller->unbindViewSettings();
    // With the bindings off, these changes stay in the settings and the controller keeps its old
    // values until it is bound again.
    settings->setListViewTextSize(textSize);
    settings->setListViewUseRelativeDates(relative);
    // Read right before binding, so the single new measurement belongs to bindViewSettings()
    // alone. Binding brings two changed values, and measuring at each of them would give two.
    const uint64_t measured = selector->_MeasureCountForTesting();
    controller->bindViewSettings();
    EXPECT_EQ(selector->_MeasureCountForTesting(), measured + 1);
    ASSERT_EQ(controller->textSize(), textSize);
    ASSERT_EQ(controller->useRelativeDates(), relative);
    const Answer together = answerOf(*fHost);
    ASSERT_EQ(together.formatters.size(), expected.formatters.size());
    for (size_t i = 0; i < expected.formatters.size(); i++) {
        // The two lists have formatters of their own, so these are compared by their properties
        // and not by address.
        auto* made = qo_cast<QODateFormatter>(together.formatters[i].first.get());
        auto* wanted = qo_cast<QODateFormatter>(expected.formatters[i].first.get());
        // Both casts must have worked before the pointers are used below.
        ASSERT_TRUE(made && wanted);
        EXPECT_EQ(made->dateStyle(), wanted->dateStyle());
        EXPECT_EQ(made->timeStyle(), wanted->timeStyle());
        EXPECT_EQ(made->doesRelativeDateFormatting(), wanted->doesRelativeDateFormatting());
        EXPECT_TRUE(together.formatters[i].second->isEqualToDictionary(expected.formatters[i].second.get()));
    }
    EXPECT_EQ(together.smallest, expected.smallest);
    EXPECT_EQ(together.widest, expected.widest);
    EXPECT_EQ(together.minWidth, expected.minWidth);
    EXPECT_EQ(together.maxWidth, expected.maxWidth);
    EXPECT_EQ(together.texts, expected.texts);

    // Only one of them new: measured once too.
    controller->unbindViewSettings();
    // Back to the value before the test, while the text size stays new. The controller still holds
    // the other value, so the binding brings exactly one change.
    settings->setListViewUseRelativeDates(!relative);
    const uint64_t again = selector->_MeasureCountForTesting();
    controller->bindViewSettings();
    EXPECT_EQ(selector->_MeasureCountForTesting(), again + 1);
    EXPECT_EQ(controller->useRelativeDates(), !relative);
    // This list is local to the test and unknown to TearDown(), so it is closed here.
    oneByOne->Close();
}

TEST_F(ListDateCells, AFormatterChangeRedrawsTheDateCellsAndMeasuresNothing) {
    const std::vector<Cell> cells = Cells();
    RV_TListViewController* controller = fHost->controller();
    const std::shared_ptr<TBestFitFormatterSelector>& selector = controller->dateFormatterSelector();
    // A copy, which also keeps the formatters alive for the comparison by address at the end.
    const TFormattersAndAttributes formatters = selector->FormattersAndAttributes();
    QOTableColumn* modified = fHost->outline()->listTableColumnWithColumnProperty('modd');
    const double minWidth = modified->minWidth(), maxWidth = modified->maxWidth();
    // Marking comes before the display flags are cleared, because setting a title's value can
    // itself ask for a redraw.
    MarkTitles(cells);
    for (const Cell& cell : cells) {
        // As after a display pass.
        cell.cell->titleTextField()->setNeedsDisplay(false);
        ASSERT_FALSE(cell.cell->titleTextField()->needsDisplay());
    }

    // Posted through the centre and not by calling the controller, so the list's registration for
    // the notification is tested too. The checks follow without draining the run loop, so the
    // redraw must be requested during the post.
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        TString(kRovanDateTimeFormattersChangedNotification).StringRef(), nullptr);
    for (const Cell& cell : cells) {
        // Date cells must ask for a redraw and the others must not. Because the marker is still in
        // place in both, the new look comes from drawing the same value again and not from
        // fetching it.
        EXPECT_EQ(cell.cell->titleTextField()->needsDisplay(), cell.isDate) << Text(cell.cell->identifier());
        EXPECT_TRUE(Marked(cell)) << "refilled: " << Text(cell.cell->identifier());
    }
    ASSERT_EQ(selector->FormattersAndAttributes().size(), formatters.size());
    for (size_t i = 0; i < formatters.size(); i++)
        EXPECT_EQ(selector->FormattersAndAttributes()[i].first.get(), formatters[i].first.get());
    // Nothing was measured anew, so the column's limits must be exactly the earlier ones.
    EXPECT_EQ(modified->minWidth(), minWidth);
    EXPECT_EQ(modified->maxWidth(), maxWidth);
}

} // namespace
