// The list view settings record: the new-user defaults, the integrity check (one damaged
// dictionary per rule), the column operations, the added columns and the legacy conversion.
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Tavin/TCopyDeep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using LVS = RV_TListViewSettings;

// Exercises a list view settings record through the nested dictionary behind it: the helpers reach
// into that dictionary, a test damages or edits it, and the record's getters, integrity check and
// conversions show the result. The record's methods name a column by a four-character key such as
// 'dnam', while the dictionary names it by an identifier such as "name". A column's place is the
// "index" number in its entry. Damaged input starts as a deep copy of the defaults and is wrapped
// by settingsFromPList, and the other tests edit a fresh default record.
QOString* S(const char* text) {
    return QOString::stringWithUTF8String(text);
}

// The cast is unchecked, so the identifier must name an entry that is a mutable dictionary.
// Entries of a copy from Defaults() are, because that copy is mutable at the nested levels too.
QOMutableDictionary* Entry(QOMutableDictionary* columns, const char* identifier) {
    return static_cast<QOMutableDictionary*>(columns->objectForKey(S(identifier)));
}

// A deep copy of the new-user defaults that a test damages.
TQORef<QOMutableDictionary> Defaults() {
    // The nested levels must be mutable as well: Columns() and Entry() cast what they find to
    // mutable dictionaries and the tests write through them.
    return MutableCopyDeep(LVS::defaultSettingsForNewUser()->settings());
}

// Returns the dictionary inside d and no copy, so a write through the result damages d itself.
QOMutableDictionary* Columns(QOMutableDictionary* d) {
    return static_cast<QOMutableDictionary*>(d->objectForKey(S("columns")));
}

TEST(ListViewSettingsRecord, NewUserDefaults) {
    QOAutoreleasePool pool;
    LVS* s = LVS::defaultSettingsForNewUser();
    EXPECT_EQ(s->checkIntegrity(), 0);
    EXPECT_EQ(s->columnCount(), 9u);
    // Indexes count from 0, so the last of nine columns has index 8.
    EXPECT_EQ(s->indexForColumn('ludt'), 8u);
    EXPECT_EQ(s->columnPropertyAtIndex(0), TSortBy('dnam'));
    EXPECT_EQ(s->columnPropertiesInOrder(),
              (std::vector<TSortBy>{'dnam', 'modd', 'ascd', 'logs', 'kipl', 'ftat', 'shvr', 'cmmt', 'ludt'}));
    EXPECT_EQ(s->widthForColumn('dnam'), 300u);
    EXPECT_FALSE(s->sortOrderAscendingForColumn('modd'));
    EXPECT_FALSE(s->visibleForColumn('ascd'));
    EXPECT_EQ(s->textSize(), 13);
    EXPECT_EQ(s->iconSize(), 16);
    EXPECT_EQ(s->sortColumn(), TSortBy('dnam'));
    EXPECT_TRUE(s->useRelativeDates());
    EXPECT_FALSE(s->calculateAllSizes());
    // Compares addresses, not contents: the record's column dictionary is the very object stored
    // under "columns", so an edit through either is seen through the other.
    EXPECT_EQ(s->columnSettings(), s->settings()->objectForKey(S("columns")));
}

// Each row applies its damage to a fresh copy of sound defaults, so that a result of -1 comes from
// that row alone. The first row damages nothing and proves that the copy and the wrapping by
// themselves pass.
TEST(ListViewSettingsRecord, IntegrityCheckRules) {
    struct Row {
        const char* what;
        std::function<void(QOMutableDictionary*)> damage;
        int expected;
    };
    // The returned closure captures the key and the value as plain pointers and runs only later,
    // in the loop below. The value has to stay alive until then.
    auto set = [](const char* key, QOObject* v) {
        return [=](QOMutableDictionary* d) { d->setObject_forKey(v, S(key)); };
    };
    auto remove = [](const char* key) {
        return [=](QOMutableDictionary* d) { d->removeObjectForKey(S(key)); };
    };
    auto column = [](const char* id, const char* key, QOObject* v) {
        // Changes one field of one column's entry and leaves the rest of the record as it was, so
        // only the rule about that field can fail.
        return [=](QOMutableDictionary* d) { Entry(Columns(d), id)->setObject_forKey(v, S(key)); };
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Stands before the table so that the autoreleased values its closures point to live until the
    // loop is done.
    QOAutoreleasePool pool;
    // The rows also mark where the check is lenient. An icon size of 32.0 passes because the value
    // counts and not the kind of number, a plain 0 passes as a flag, and "sortColumn" may be
    // missing although an unknown one fails. Nine columns allow indexes 0 to 8, so 9 is the first
    // one too high.
    const Row rows[] = {
        {"sound", [](QOMutableDictionary*) {}, 0},
        {"iconSize 33", set("iconSize", QONumber::numberWithInt(33)), -1},
        {"iconSize 40", set("iconSize", QONumber::numberWithInt(40)), -1},
        {"iconSize 32.0", set("iconSize", QONumber::numberWithDouble(32)), 0},
        {"iconSize missing", remove("iconSize"), -1},
        {"iconSize NaN", set("iconSize", QONumber::numberWithDouble(std::nan(""))), -1},
        {"iconSize a word", set("iconSize", S("big")), -1},
        {"textSize 9.5", set("textSize", QONumber::numberWithDouble(9.5)), -1},
        {"textSize infinite", set("textSize", QONumber::numberWithDouble(inf)), -1},
        {"showIconPreview missing", remove("showIconPreview"), -1},
        {"useRelativeDates a string", set("useRelativeDates", S("yes")), -1},
        {"calculateAllSizes a plain number", set("calculateAllSizes", QONumber::numberWithInt(0)), 0},
        {"sortColumn none", set("sortColumn", S("none")), -1},
        {"sortColumn grid", set("sortColumn", S("grid")), -1},
        {"sortColumn missing", remove("sortColumn"), 0},
        {"columns a string", set("columns", S("columns")), -1},
        {"no name column", [](QOMutableDictionary* d) { Columns(d)->removeObjectForKey(S("name")); }, -1},
        {"name at index 1",
         [](QOMutableDictionary* d) {
             // Swaps the indexes of the first two columns. The indexes still run from 0 to 8
             // without a gap or duplicate, so the only rule broken is that the name column comes
             // first.
             Entry(Columns(d), "name")->setObject_forKey(QONumber::numberWithInt(1), S("index"));
             Entry(Columns(d), "dateModified")->setObject_forKey(QONumber::numberWithInt(0), S("index"));
         },
         -1},
        {"two entries at index 3", column("kind", "index", QONumber::numberWithInt(3)), -1},
        {"index equal to the count", column("dateLastOpened", "index", QONumber::numberWithInt(9)), -1},
        {"index below 0", column("dateLastOpened", "index", QONumber::numberWithInt(-1)), -1},
        {"index missing",
         [](QOMutableDictionary* d) { Entry(Columns(d), "kind")->removeObjectForKey(S("index")); }, -1},
        {"entry a number",
         [](QOMutableDictionary* d) { Columns(d)->setObject_forKey(QONumber::numberWithInt(4), S("kind")); },
         -1},
        {"unknown identifier",
         [](QOMutableDictionary* d) {
             // A copy of a sound entry, so that nothing inside it can fail the check.
             QOMutableDictionary* bogus =
                 static_cast<QOMutableDictionary*>(Entry(Columns(d), "kind")->mutableCopy());
             // With this entry there are ten columns, and 9 is the next free index. That leaves
             // the unknown identifier as the only damage.
             bogus->setObject_forKey(QONumber::numberWithInt(9), S("index"));
             Columns(d)->setObject_forKey(bogus, S("bogus"));
             // mutableCopy handed over a reference that this code owns. The dictionary keeps its
             // own, so this one is given up here.
             bogus->release();
         },
         -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TQORef<QOMutableDictionary> d = Defaults();
        r.damage(d.get());
        EXPECT_EQ(LVS::settingsFromPList(d.get())->checkIntegrity(), r.expected);
    }
}

// A metadata column has no entry in the defaults and is added on request. The test shows that the
// integrity check accepts it both as a column and as the sort column.
TEST(ListViewSettingsRecord, MetadataColumnsPassTheCheck) {
    QOAutoreleasePool pool;
    LVS* s = LVS::defaultSettingsForNewUser();
    const TSortBy attribute = 'athr';
    // The rest depends on this key counting as a metadata attribute, so the test stops here if it
    // does not.
    ASSERT_TRUE(SortByIsGlimraAttribute(attribute));
    KFMutableDictionaryRef before = s->columnSettings();
    s->addGlimraListViewColumn(attribute);
    // The second call must find the column already there: the count below is 10, not 11.
    s->addGlimraListViewColumn(attribute);
    EXPECT_NE(s->columnSettings(), before); // a new dictionary, held in both places
    EXPECT_EQ(s->columnSettings(), s->settings()->objectForKey(S("columns")));
    EXPECT_EQ(s->columnCount(), 10u);
    // The new column goes to the end and takes the old count, 9, as its index.
    EXPECT_EQ(s->indexForColumn(attribute), 9u);
    EXPECT_TRUE(s->visibleForColumn(attribute));
    EXPECT_EQ(s->widthForColumn(attribute), 100u);
    s->setSortColumn(attribute);
    EXPECT_EQ(s->checkIntegrity(), 0);
}

TEST(ListViewSettingsRecord, ColumnOperations) {
    QOAutoreleasePool pool;
    LVS* s = LVS::defaultSettingsForNewUser();
    // Kept only to compare addresses after the setters have run. The key 'logs' belongs to the
    // entry named "size".
    QOObject* oldEntry = s->columnSettings()->objectForKey(S("size"));
    s->setWidthForColumn_width('logs', 120);
    s->setSortOrderAscendingForColumn_ascending('logs', true);
    s->setVisibleForColumn_visible('logs', false);
    EXPECT_NE(s->columnSettings()->objectForKey(S("size")), oldEntry); // replaced by a copy
    EXPECT_EQ(s->widthForColumn('logs'), 120u);
    EXPECT_TRUE(s->sortOrderAscendingForColumn('logs'));
    EXPECT_FALSE(s->visibleForColumn('logs'));
    // A column without an entry: nothing added, getters read 0 and false.
    s->setVisibleForColumn_visible('pAdd', true);
    s->setWidthForColumn_width('pAdd', 50);
    // 'pAdd' is stored under "dateAdded". A setter that created a missing entry would show up here
    // and in the count below.
    EXPECT_EQ(s->columnSettings()->objectForKey(S("dateAdded")), nullptr);
    EXPECT_FALSE(s->visibleForColumn('pAdd'));
    EXPECT_EQ(s->widthForColumn('pAdd'), 0u);
    EXPECT_EQ(s->columnCount(), 9u);
    // Order: named keys get their positions, unnamed keep theirs, unknown ones are skipped.
    s->setColumnsOrder({'dnam', 'kipl', 'pAdd', 'modd'});
    // A key's position in the list becomes its index.
    EXPECT_EQ(s->indexForColumn('kipl'), 1u);
    // 'pAdd' has no entry but still uses up position 2, so 'modd' gets 3 and not 2.
    EXPECT_EQ(s->indexForColumn('modd'), 3u);
    // 'logs' was not named and keeps its default index 3, the one 'modd' has just received. The
    // order call does not resolve such a clash, and the integrity check that follows rejects it.
    EXPECT_EQ(s->indexForColumn('logs'), 3u); // now shares index 3
    EXPECT_EQ(s->checkIntegrity(), -1);
    // Saturated widths and the date-added column, once.
    s->columnSettings(); // unchanged
    QOMutableDictionary* name =
        static_cast<QOMutableDictionary*>(s->columnSettings()->objectForKey(S("name")));
    // Writes straight into the entry, past the width setter, to store a width that 16 bits cannot
    // hold. The getter has to clamp 1e12 to 65535 and not let it wrap.
    name->setObject_forKey(QONumber::numberWithDouble(1e12), S("width"));
    EXPECT_EQ(s->widthForColumn('dnam'), 65535u);
    s->addDateAddedSettingsIfNeeded();
    s->addDateAddedSettingsIfNeeded();
    EXPECT_EQ(s->columnCount(), 10u);
    // The new index is the column count before the addition, 9, even though two other columns
    // share index 3 at this point.
    EXPECT_EQ(s->indexForColumn('pAdd'), 9u);
    EXPECT_FALSE(s->visibleForColumn('pAdd'));
    EXPECT_FALSE(s->sortOrderAscendingForColumn('pAdd'));
}

// The node InDrive answers yes for. It is borrowed, so the test that sets it to a local must clear
// it before that local goes away.
const TRENode* sDriveNode = nullptr;
// Matches that one node only, not what lies below it, and answers no while the pointer is null.
bool InDrive(const TRENode& node) {
    return sDriveNode && node == *sDriveNode;
}

TEST(ListViewSettingsRecord, CloudStatusAndShareColumns) {
    QOAutoreleasePool pool;
    LVS* s = LVS::defaultSettingsForNewUser();
    // An empty node does not count as inside the drive, so the four columns are added but stay
    // hidden.
    s->addQuillfaneStatusSettingsIfNeeded(TRENode());
    // 'ubqt' is inserted at index 1 and pushes the columns behind the name up by one, so 'modd'
    // moves from 1 to 2 and 'ludt' from 8 to 9. The other three are appended as 10, 11 and 12,
    // which keeps the indexes free of gaps for the integrity check below.
    EXPECT_EQ(s->columnPropertiesInOrder(),
              (std::vector<TSortBy>{'dnam', 'ubqt', 'modd', 'ascd', 'logs', 'kipl', 'ftat', 'shvr', 'cmmt',
                                    'ludt', 'ishp', 'lsed', 'sinv'}));
    for (TSortBy key : {TSortBy('ubqt'), TSortBy('ishp'), TSortBy('lsed'), TSortBy('sinv')}) {
        EXPECT_FALSE(s->visibleForColumn(key));
        EXPECT_FALSE(s->sortOrderAscendingForColumn(key));
    }
    EXPECT_EQ(s->widthForColumn('ubqt'), 35u);
    EXPECT_EQ(s->widthForColumn('sinv'), 210u);
    EXPECT_EQ(s->checkIntegrity(), 0);

    // Shown columns: hidden again outside the drive, kept inside it.
    s->setVisibleForColumn_visible('ubqt', true);
    s->setVisibleForColumn_visible('ishp', true);
    TRENode drive = TRENode();
    sDriveNode = &drive;
    RVStandardViewSettingsSeams::SetNimbraTestHooks({nullptr, InDrive, nullptr});
    // The columns exist by now, so this call only decides whether they may stay visible.
    s->addQuillfaneStatusSettingsIfNeeded(drive);
    EXPECT_TRUE(s->visibleForColumn('ubqt'));
    EXPECT_TRUE(s->visibleForColumn('ishp'));
    // The hook is removed and the pointer cleared before the next call, so the same node now
    // counts as outside the drive.
    RVStandardViewSettingsSeams::SetNimbraTestHooks({});
    sDriveNode = nullptr;
    s->addQuillfaneStatusSettingsIfNeeded(drive);
    EXPECT_FALSE(s->visibleForColumn('ubqt'));
    EXPECT_FALSE(s->visibleForColumn('ishp'));
    // Three calls have added each of the four columns once: 9 + 4 = 13.
    EXPECT_EQ(s->columnCount(), 13u);
}

// A damaged index puts its column's slot outside the order vector: it stays where it is and
// nothing is written out of bounds.
TEST(ListViewSettingsRecord, CloudColumnWithADamagedIndex) {
    QOAutoreleasePool pool;
    TQORef<QOMutableDictionary> d = Defaults();
    // Far beyond the number of columns. Used unchecked as a position in the order vector, it would
    // write outside it.
    Entry(Columns(d.get()), "kind")->setObject_forKey(QONumber::numberWithLongLong(1000000), S("index"));
    // The same danger from the other side, with an index below 0.
    Entry(Columns(d.get()), "comments")->setObject_forKey(QONumber::numberWithInt(-5), S("index"));
    LVS* s = LVS::settingsFromPList(d.get());
    s->addQuillfaneStatusSettingsIfNeeded(TRENode());
    // The damaged index is kept as it was: it is neither repaired nor moved up by one.
    EXPECT_EQ(s->indexForColumn('kipl'), 1000000u);
    EXPECT_EQ(s->indexForColumn('ubqt'), 1u);
    // The columns with sound indexes still make room for 'ubqt' at 1, so one damaged entry does
    // not stop the insertion.
    EXPECT_EQ(s->indexForColumn('modd'), 2u);
}

TEST(ListViewSettingsRecord, EquivalenceIgnoresScrollAndSortChoice) {
    QOAutoreleasePool pool;
    LVS* a = LVS::defaultSettingsForNewUser();
    LVS* b = LVS::defaultSettingsForNewUser();
    b->setScrollPosition({10, 400});
    b->setUserDidChangeSort(true);
    EXPECT_TRUE(a->isEquivalentTo(b));
    // Shows that the scroll position was really stored, so the equality above is not the result of
    // a setter that did nothing.
    EXPECT_EQ(b->scrollPosition().y, 400);
    b->setWidthForColumn_width('kipl', 116);
    EXPECT_FALSE(a->isEquivalentTo(b));
    // A fresh record, because b already differs by its width and could not show that the text size
    // counts too.
    LVS* c = LVS::defaultSettingsForNewUser();
    c->setTextSize(12);
    EXPECT_FALSE(a->isEquivalentTo(c));
    EXPECT_FALSE(a->isEquivalentTo(nullptr));
}

// Builds one column in the legacy layout. The dictionary is created owned and autoreleased on
// return, so the caller needs a pool in place.
QODictionary* LegacyColumn(const char* property, int order, int width, bool visible) {
    QOMutableDictionary* c = QOMutableDictionary::newMutableDictionary();
    c->setObject_forKey(S(property), S("ColumnPropertyID"));
    c->setObject_forKey(QONumber::numberWithInt(order), S("ColumnSortOrder"));
    c->setObject_forKey(QONumber::numberWithInt(width), S("ColumnWidth"));
    c->setObject_forKey(QOBoolean::From(visible), S("ColumnVisible"));
    return static_cast<QODictionary*>(c->autorelease());
}

TEST(ListViewSettingsRecord, LegacyConversion) {
    QOAutoreleasePool pool;
    // Without "UseCustomViewOptions": exactly the new-user defaults.
    QOMutableDictionary* legacy = QOMutableDictionary::dictionary();
    // Ignored as long as the switch below is missing. It stays in the dictionary and gives the
    // text size 14 checked further down.
    legacy->setObject_forKey(QONumber::numberWithInt(14), S("FontSize"));
    EXPECT_TRUE(LVS::settingsFromViewOptions(legacy)->settings()->isEqual(
        LVS::defaultSettingsForNewUser()->settings()));

    // The same dictionary is converted again, and this key alone decides whether its other values
    // are read.
    legacy->setObject_forKey(QOBoolean::True(), S("UseCustomViewOptions"));
    // Legacy property names differ from the record's keys: "phys" becomes 'logs' here, and "pnam"
    // becomes 'dnam' in the column list.
    legacy->setObject_forKey(S("phys"), S("SortColumn"));
    legacy->setObject_forKey(QONumber::numberWithInt(20), S("IconSize"));
    legacy->setObject_forKey(QOBoolean::False(), S("RelativeDates"));
    // A column's index comes from its place in this array, so "kind" moves from its default 4 to 1
    // and "modd" from 1 to 2. The sort orders 0, 2 and 7 cover a value below the range, one inside
    // it and one above it.
    QOArray* columns =
        QOArray::arrayWithObjects({LegacyColumn("pnam", 0, 250, true), LegacyColumn("kind", 2, 90, false),
                                   LegacyColumn("modd", 7, 160, true)});
    legacy->setObject_forKey(columns, S("Columns"));
    LVS* s = LVS::settingsFromViewOptions(legacy);
    EXPECT_EQ(s->sortColumn(), TSortBy('logs'));
    EXPECT_EQ(s->iconSize(), 20);
    EXPECT_EQ(s->textSize(), 14);
    EXPECT_FALSE(s->useRelativeDates());
    EXPECT_TRUE(s->showIconPreview());                    // not named: the default
    EXPECT_TRUE(s->sortOrderAscendingForColumn('dnam'));  // 0 counts as 1
    EXPECT_FALSE(s->sortOrderAscendingForColumn('kipl')); // 2
    EXPECT_FALSE(s->sortOrderAscendingForColumn('modd')); // 7 counts as 2
    EXPECT_EQ(s->widthForColumn('kipl'), 90u);
    EXPECT_EQ(s->indexForColumn('kipl'), 1u);
    EXPECT_EQ(s->indexForColumn('modd'), 2u);
    EXPECT_FALSE(s->visibleForColumn('kipl'));
    EXPECT_EQ(s->indexForColumn('ludt'), 8u); // not named: keeps its default
    EXPECT_EQ(s->columnSettings(), s->settings()->objectForKey(S("columns")));
}

} // namespace
