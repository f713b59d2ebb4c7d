// A folder's list view settings: the backward-compatible and extended forms, the read order
// over real temporary folders (what is stored in the preference records of the folder's class,
// what the flat values read, and what reading wrote), the saving rule and the Downloads
// adjustment.
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Browser/StandardViewOptions.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TCopyDeep.h"
#include "support/TestSupport.h"
#include "tests/Browser/StoredRecordsTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using LVS = RV_TListViewSettings;
using RegistryID = UDefaults::RegistryID;

QOString* S(const char* text) {
    return QOString::stringWithUTF8String(text);
}

std::string Text(const QOObject* o) {
    const QOString* s = qo_cast<QOString>(const_cast<QOObject*>(o));
    return s ? s->UTF8String() : "";
}

QOMutableDictionary* Columns(KFDictionaryRef d) {
    return static_cast<QOMutableDictionary*>(d->objectForKey(S("columns")));
}

TEST(ListViewSettingsForms, BackwardCompatibleKeepsTheBaseColumns) {
    QOAutoreleasePool pool;
    LVS* s = LVS::defaultSettingsForNewUser();
    s->addDateAddedSettingsIfNeeded();
    s->addGlimraListViewColumn('athr');
    // Base columns at 0, 1, 3 and 6; the others in between.
    s->setColumnsOrder(
        {'dnam', 'modd', 'pAdd', 'logs', 'athr', 'ascd', 'kipl', 'ftat', 'shvr', 'cmmt', 'ludt'});
    s->setSortColumn('pAdd');
    TAutoRef<KFDictionaryRef> compatible(LVS::backwardCompatibleSettings(s->settings()));
    LVS* back = LVS::settingsFromPList(compatible.get());
    EXPECT_EQ(back->columnCount(), 9u);
    EXPECT_EQ(back->columnPropertiesInOrder(),
              (std::vector<TSortBy>{'dnam', 'modd', 'logs', 'ascd', 'kipl', 'ftat', 'shvr', 'cmmt', 'ludt'}));
    EXPECT_EQ(Text(compatible->objectForKey(S("sortColumn"))), "name");
    EXPECT_EQ(back->checkIntegrity(), 0);
    EXPECT_FALSE(LVS::useExtendedSettings(compatible.get()));
    EXPECT_TRUE(LVS::useExtendedSettings(s->settings()));
    EXPECT_FALSE(LVS::useExtendedSettings(QODictionary::dictionary()));
    // The keyed dictionary itself is unchanged.
    EXPECT_EQ(s->columnCount(), 11u);
}

TEST(ListViewSettingsForms, ExtendedFormRoundTrip) {
    QOAutoreleasePool pool;
    LVS* s = LVS::defaultSettingsForNewUser();
    s->addDateAddedSettingsIfNeeded();
    s->setWidthForColumn_width('kipl', 140);
    TAutoRef<KFDictionaryRef> extended(LVS::extendedSettings(s->settings()));
    const QOArray* columns = qo_cast<QOArray>(extended->objectForKey(S("columns")));
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->count(), 10u);
    const QODictionary* last = qo_cast<QODictionary>(columns->objectAtIndex(9));
    EXPECT_EQ(Text(last->objectForKey(S("identifier"))), "dateAdded");
    EXPECT_EQ(last->objectForKey(S("index")), nullptr);
    EXPECT_EQ(Text(qo_cast<QODictionary>(columns->objectAtIndex(0))->objectForKey(S("identifier"))), "name");
    LVS* back = LVS::settingsFromExtendedSettings(extended.get());
    EXPECT_TRUE(back->isEquivalentTo(s));
    EXPECT_EQ(back->checkIntegrity(), 0);
}

// Elements of a stored extended form, as the reader takes them.
TEST(ListViewSettingsForms, ExtendedElementsAsRead) {
    struct Row {
        const char* what;
        std::function<void(QOMutableArray*)> change;
        int integrity;
    };
    const Row rows[] = {
        {"as written", [](QOMutableArray*) {}, 0},
        {"no visible: visible",
         [](QOMutableArray* a) {
             static_cast<QOMutableDictionary*>(a->objectAtIndex(3))->removeObjectForKey(S("visible"));
         },
         0},
        {"an element that is no dictionary",
         [](QOMutableArray* a) { a->replaceObjectAtIndex_withObject(4, S("x")); }, -1},
        {"identifier a number",
         [](QOMutableArray* a) {
             static_cast<QOMutableDictionary*>(a->objectAtIndex(2))
                 ->setObject_forKey(QONumber::numberWithInt(3), S("identifier"));
         },
         -1},
        {"name at position 1", [](QOMutableArray* a) { a->exchangeObjectAtIndex_withObjectAtIndex(0, 1); },
         -1},
        {"bogus identifier",
         [](QOMutableArray* a) {
             static_cast<QOMutableDictionary*>(a->objectAtIndex(5))
                 ->setObject_forKey(S("bogus"), S("identifier"));
         },
         -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QOAutoreleasePool pool;
        TAutoRef<KFDictionaryRef> extended(
            LVS::extendedSettings(LVS::defaultSettingsForNewUser()->settings()));
        TQORef<QOMutableDictionary> copy = MutableCopyDeep(extended.get());
        r.change(static_cast<QOMutableArray*>(copy->objectForKey(S("columns"))));
        LVS* read = LVS::settingsFromExtendedSettings(copy.get());
        EXPECT_EQ(read->checkIntegrity(), r.integrity);
        if (r.integrity == 0) {
            EXPECT_TRUE(read->visibleForColumn('logs'));
        }
    }
    QOAutoreleasePool pool;
    QOMutableDictionary* noColumns = QOMutableDictionary::dictionary();
    noColumns->setObject_forKey(S("columns"), S("columns"));
    EXPECT_EQ(LVS::settingsFromExtendedSettings(noColumns)->columnCount(), 0u);
}

// The read order. Each case starts with nothing stored in the records of any class, the
// standard settings and the legacy options.
class ListSettingsForNode : public browsertest::StoredRecordsTest {
protected:
    ListSettingsForNode()
        : StoredRecordsTest({246, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326},
                            "list-settings") {}
};

TEST_F(ListSettingsForNode, OwnSettingsInReadOrder) {
    TRENode folder = Folder();
    LVS* c = LVS::defaultSettingsForNewUser();
    c->setTextSize(15);
    LVS* p = LVS::defaultSettingsForNewUser();
    p->setTextSize(11);
    Store(325, Extended(c)); // 'lsvC' of ordinary folders
    Store(324, Extended(p)); // 'lsvP'
    EXPECT_EQ(LVS::settingsForNode(folder)->textSize(), 15);
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RegistryID(325));
    EXPECT_EQ(LVS::settingsForNode(folder)->textSize(), 11);

    // An unsound 'lsvC' ("name" at position 1): the defaults, the record left as it was.
    TAutoRef<KFDictionaryRef> extended(LVS::extendedSettings(c->settings()));
    TQORef<QOMutableDictionary> bad = MutableCopyDeep(extended.get());
    static_cast<QOMutableArray*>(bad->objectForKey(S("columns")))
        ->exchangeObjectAtIndex_withObjectAtIndex(0, 1);
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RegistryID(324));
    Store(325, bad.get());
    LVS* read = LVS::settingsForNode(folder);
    EXPECT_EQ(read->textSize(), 13);
    EXPECT_EQ(read->checkIntegrity(), 0);
    KFDictionaryRef still = RV_TUserDefaults::dictionaryForRegID(RegistryID(325));
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(still->isEqual(bad.get()));
}

TEST_F(ListSettingsForNode, InheritedStandardSettingsWithAddedColumns) {
    LVS* standard = LVS::defaultSettingsForNewUser();
    standard->setSortColumn('logs');
    RV_TStandardViewSettings::standardViewSettings()->setListViewSettings(standard);
    RV_TStandardViewSettings::finalize();
    ASSERT_TRUE(Stored(314));
    LVS* read = LVS::settingsForNode(Folder());
    EXPECT_EQ(read->sortColumn(), TSortBy('logs'));
    EXPECT_EQ(read->indexForColumn('ubqt'), 1u);
    for (TSortBy key :
         {TSortBy('pAdd'), TSortBy('ubqt'), TSortBy('ishp'), TSortBy('lsed'), TSortBy('sinv')}) {
        EXPECT_NE(read->columnSettings()->objectForKey(SortByToIdentifier(key, 'none')), nullptr);
        EXPECT_FALSE(read->visibleForColumn(key));
    }
    EXPECT_EQ(read->checkIntegrity(), 0);
    for (int id : {315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326})
        EXPECT_FALSE(Stored(id)) << id;
}

// A damaged standard record (a column index past the count) counts as none: the legacy options
// (here none) give the record defaults, and nothing is written out of bounds.
TEST_F(ListSettingsForNode, DamagedStandardSettingsCountAsNone) {
    TQORef<QOMutableDictionary> bad = MutableCopyDeep(LVS::defaultSettingsForNewUser()->settings());
    static_cast<QOMutableDictionary*>(Columns(bad.get())->objectForKey(S("kind")))
        ->setObject_forKey(QONumber::numberWithInt(40), S("index"));
    QOMutableDictionary* standard = QOMutableDictionary::dictionary();
    standard->setObject_forKey(S("RK_StandardViewSettings"), S("SettingsType"));
    standard->setObject_forKey(bad.get(), S("ListViewSettings"));
    Store(314, standard);
    LVS* read = LVS::settingsForNode(Folder());
    EXPECT_EQ(read->checkIntegrity(), 0);
    EXPECT_LT(read->indexForColumn('kipl'), read->columnCount());
}

TEST_F(ListSettingsForNode, LegacyOptionsWhenNoStandardSettings) {
    TSettingsDict list;
    list.SetKeyToBool("UseCustomViewOptions", true);
    list.SetKeyToSInt16("FontSize", 15);
    list.SetKeyToOSType("SortColumn", 'kind');
    TSettingsDict all;
    all.SetKeyToDict("ListViewOptions", list);
    RV_TUserDefaults::setDictionary_forRegID(all.Dictionary(), RegistryID(313));
    StandardViewOptions::ForgetCachedOptionsForTesting();
    LVS* read = LVS::settingsForNode(Folder());
    EXPECT_EQ(read->checkIntegrity(), 0);
    EXPECT_EQ(read->sortColumn(), TSortBy('kipl'));
}

// Records are per class of folder: a second ordinary folder reads what the first one saved, and
// a save whose columns are all base columns is kept (it goes to 'lsvC' in the extended form).
TEST_F(ListSettingsForNode, SavesAreKeptForTheClass) {
    TRENode first = Folder("first"), second = Folder("second");
    LVS* s = LVS::settingsForNode(first);
    s->setWidthForColumn_width('kipl', 150);
    s->setSortColumn('modd');
    LVS::saveSettings_forNode(s, first);
    ASSERT_TRUE(Stored(325));
    EXPECT_FALSE(Stored(324));
    TAutoRef<KFMutableDictionaryRef> keyed(
        MakeGlacineColumnSettings(RV_TUserDefaults::dictionaryForRegID(RegistryID(325))));
    EXPECT_EQ(LVS::settingsFromPList(keyed.get())->checkIntegrity(), 0);
    LVS* other = LVS::settingsForNode(second);
    EXPECT_EQ(other->widthForColumn('kipl'), 150u);
    EXPECT_EQ(other->sortColumn(), TSortBy('modd'));

    // Only base columns: still stored and read back.
    LVS* plain = LVS::defaultSettingsForNewUser();
    plain->setTextSize(12);
    ASSERT_FALSE(LVS::useExtendedSettings(plain->settings()));
    LVS::saveSettings_forNode(plain, first);
    EXPECT_EQ(LVS::settingsForNode(second)->textSize(), 12);

    LVS::saveSettings_forNode(nullptr, first); // no settings: nothing written
    EXPECT_TRUE(Stored(325));
    LVS::removeSettingsForNode(first);
    EXPECT_FALSE(Stored(325));
    EXPECT_EQ(LVS::settingsForNode(second)->textSize(), 13);
}

// Downloads: adjusted in memory while registry 246 is 0 or its settings are the defaults; no
// record of the class is written, so other folders keep theirs.
TEST_F(ListSettingsForNode, DownloadsAdjustmentStaysInMemory) {
    const std::filesystem::path downloads = std::filesystem::path(std::getenv("HOME")) / "Downloads";
    std::filesystem::create_directories(downloads);
    TRENode folder = nodetest::NodeAt(downloads);
    NodeRef found = nullptr;
    ASSERT_EQ(NodeFindFolder(0, kNodeFolderDownloads, false, &found), 0);
    ASSERT_EQ(TRENode(found, false), folder);
    LVS* read = LVS::settingsForNode(folder);
    EXPECT_EQ(read->sortColumn(), TSortBy('pAdd'));
    EXPECT_FALSE(read->sortOrderAscendingForColumn('pAdd'));
    EXPECT_TRUE(read->visibleForColumn('pAdd'));
    EXPECT_FALSE(read->visibleForColumn('modd'));
    EXPECT_EQ(RV_TUserDefaults::integerForRegID(RegistryID(246)), 1);
    for (int id : {324, 325})
        EXPECT_FALSE(Stored(id)) << id;
    LVS* ordinary = LVS::settingsForNode(Folder());
    EXPECT_EQ(ordinary->sortColumn(), TSortBy('dnam'));
    EXPECT_TRUE(ordinary->visibleForColumn('modd'));

    // Own sound settings: adjusted only while 246 is still 0.
    LVS* mine = LVS::defaultSettingsForNewUser();
    mine->setSortColumn('logs');
    LVS::saveSettings_forNode(mine, folder);
    EXPECT_EQ(LVS::settingsForNode(folder)->sortColumn(), TSortBy('logs'));
    RV_TUserDefaults::setInteger_forRegID(0, RegistryID(246));
    EXPECT_EQ(LVS::settingsForNode(folder)->sortColumn(), TSortBy('pAdd'));
}

bool IsRoot(const TRENode& node) {
    return node && node.RawName() == "drive-root";
}
bool IsInDrive(const TRENode& node) {
    return IsRoot(node);
}

// A top-level cloud drive folder on the standard settings: no kind column, scrolled to the top,
// a sort by kind back to the name; its status columns keep their visibility.
TEST_F(ListSettingsForNode, CloudDriveRootOnTheStandardSettings) {
    LVS* standard = LVS::defaultSettingsForNewUser();
    standard->setSortColumn('kipl');
    standard->setScrollPosition({0, 300});
    RV_TStandardViewSettings::standardViewSettings()->setListViewSettings(standard);
    RV_TStandardViewSettings::finalize();
    RVStandardViewSettingsSeams::SetNimbraTestHooks({IsRoot, IsInDrive, nullptr});
    LVS* read = LVS::settingsForNode(Folder("drive-root"));
    RVStandardViewSettingsSeams::SetNimbraTestHooks({});
    EXPECT_FALSE(read->visibleForColumn('kipl'));
    EXPECT_EQ(read->scrollPosition(), (QOPoint{0, 0}));
    EXPECT_EQ(read->sortColumn(), TSortBy('dnam'));
    LVS* ordinary = LVS::settingsForNode(Folder());
    EXPECT_TRUE(ordinary->visibleForColumn('kipl'));
    EXPECT_EQ(ordinary->sortColumn(), TSortBy('kipl'));
}

} // namespace
