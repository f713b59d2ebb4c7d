// The node view settings of a folder over real temporary folders: how the flat properties merge
// the folder's stored records, the standard settings and the defaults; that opening a folder
// writes nothing; the sort-key and grouping rules; the desktop's rules on an object without a
// folder; the shared column view values; and what observers hear.
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/StandardViewOptions.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"
#include "tests/Browser/StoredRecordsTest.h"
#include "Shared/Tavin/TCopyDeep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using NVS = RV_TNodeViewSettings;
using LVS = RV_TListViewSettings;
using IVS = RV_TIconViewSettings;
using RegistryID = UDefaults::RegistryID;

class TNVSObserver : public QOObject {
    QO_CLASS(TNVSObserver, QOObject)
public:
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject*, QODictionary*,
                                                        void*) override {
        heard.push_back(keyPath->UTF8String());
    }
    bool Heard(const std::string& key) const {
        return std::find(heard.begin(), heard.end(), key) != heard.end();
    }
    std::vector<std::string> heard;
};
QO_DEFINE_CLASS(TNVSObserver, QOObject)
QO_END_CLASS

class NodeViewSettings : public browsertest::StoredRecordsTest {
protected:
    NodeViewSettings()
        : StoredRecordsTest(
              {181, 246, 293, 294, 295, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326},
              "node-view-settings") {}
    void Forget() override {
        StoredRecordsTest::Forget();
        NVS::ForgetColumnViewValuesForTesting();
    }
};

// Which source each flat property comes from: the folder class's own records ('lsvC' 325,
// 'icvp' 326) over the standard settings (314) over the record defaults. Opening never writes a
// record of the class.
TEST_F(NodeViewSettings, FlatPropertiesMergeTheSources) {
    struct Row {
        const char* what;
        std::function<void()> store;
        double listTextSize, iconSize;
        TSortBy listSortColumn;
        bool showKind, showComments, labelOnBottom;
    };
    auto ownList = [] {
        LVS* list = LVS::defaultSettingsForNewUser();
        list->setTextSize(15);
        list->setSortColumn('logs');
        list->setVisibleForColumn_visible('cmmt', true);
        list->setVisibleForColumn_visible('kipl', false);
        list->setScrollPosition({0, 120});
        Store(325, Extended(list));
    };
    auto ownIcon = [] {
        IVS* icon = IVS::defaultSettingsForNewUser();
        icon->setIconSize(96);
        icon->setLabelOnBottom(false);
        icon->setGridSpacing(70);
        Store(326, icon->settings());
    };
    auto standard = [] {
        LVS* list = LVS::defaultSettingsForNewUser();
        list->setTextSize(11);
        list->setSortColumn('kipl');
        IVS* icon = IVS::defaultSettingsForNewUser();
        icon->setIconSize(128);
        RV_TStandardViewSettings* s = RV_TStandardViewSettings::standardViewSettings();
        s->setListViewSettings(list);
        s->setIconViewSettings(icon);
        RV_TStandardViewSettings::finalize();
    };
    LVS* defaults = LVS::defaultSettingsForNewUser();
    IVS* iconDefaults = IVS::defaultSettingsForNewUser();
    const Row rows[] = {
        {"defaults", [] {}, defaults->textSize(), iconDefaults->iconSize(), defaults->sortColumn(),
         defaults->visibleForColumn('kipl'), defaults->visibleForColumn('cmmt'),
         iconDefaults->labelOnBottom()},
        {"own records",
         [&] {
             ownList();
             ownIcon();
         },
         15, 96, 'logs', false, true, false},
        {"standard settings", standard, 11, 128, 'kipl', defaults->visibleForColumn('kipl'),
         defaults->visibleForColumn('cmmt'), iconDefaults->labelOnBottom()},
        {"own records over standard",
         [&] {
             standard();
             ownList();
             ownIcon();
         },
         15, 96, 'logs', false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Forget();
        row.store();
        const bool had325 = Stored(325), had326 = Stored(326);
        NVS* s = NVS::settingsForNode(Folder());
        EXPECT_EQ(s->listViewTextSize(), row.listTextSize);
        EXPECT_EQ(s->iconViewIconSize(), row.iconSize);
        EXPECT_EQ(s->listViewSortColumn(), row.listSortColumn);
        EXPECT_EQ(s->listViewShowKind(), row.showKind);
        EXPECT_EQ(s->listViewShowComments(), row.showComments);
        EXPECT_EQ(s->iconViewLabelOnBottom(), row.labelOnBottom);
        EXPECT_EQ(s->viewStyle(), TViewStyle('icnv'));
        EXPECT_FALSE(s->refreshing());
        ASSERT_NE(s->listViewColumnSettings(), nullptr);
        EXPECT_NE(s->listViewColumnSettings(), s->listViewSettings()->columnSettings()); // a copy
        EXPECT_TRUE(s->listViewColumnSettings()->isEqual(s->listViewSettings()->columnSettings()));
        EXPECT_EQ(Stored(325), had325);
        EXPECT_EQ(Stored(326), had326);
        for (int id : {315, 316, 317, 318, 319, 320, 321, 322, 323, 324})
            EXPECT_FALSE(Stored(id)) << id;
    }
}

// A stored icon arrangement of 'none' reads as index 4 and gives 'dnam' as the sort key; the
// opening stores nothing for it (the class's icon record stays absent).
TEST_F(NodeViewSettings, OpeningWithArrangementNoneWritesNothing) {
    IVS* icon = IVS::defaultSettingsForNewUser();
    icon->setSortBy('none');
    RV_TStandardViewSettings::standardViewSettings()->setIconViewSettings(icon);
    RV_TStandardViewSettings::finalize();
    ASSERT_FALSE(Stored(326));
    NVS* s = NVS::settingsForNode(Folder());
    EXPECT_EQ(s->iconViewArrangeBy(), 4);
    EXPECT_EQ(s->sortBy(), TSortBy('dnam'));
    EXPECT_FALSE(Stored(326));
}

TEST_F(NodeViewSettings, SortKeyRules) {
    NVS* s = NVS::settingsForNode(Folder());
    struct Row {
        TGroupBy grouping;
        TSortBy key, expected;
    } rows[] = {
        {0, 'grid', 'grid'},      {0, 'none', 'none'},      {'kind', 'grid', 'dnam'},
        {'kind', 'none', 'dnam'}, {'pnam', 'grid', 'grid'}, {'kind', 'logs', 'logs'},
    };
    for (const Row& row : rows) {
        s->setGroupBy(row.grouping);
        s->setSortBy('ascd');
        s->setSortBy(row.key);
        EXPECT_EQ(s->sortBy(), row.expected) << row.key << " grouping " << row.grouping;
    }
    // Outside refreshing, the icon view's sort key follows into its arrangement index.
    s->setGroupBy(0);
    s->setSortBy('modd');
    EXPECT_EQ(s->iconViewArrangeBy(), 5);
}

// The grouping is stored under the folder kind's preference as its stored name.
TEST_F(NodeViewSettings, GroupingIsStoredByName) {
    NVS* s = NVS::settingsForNode(Folder());
    EXPECT_EQ(s->groupBy(), TGroupBy(0)); // "None"
    s->setGroupBy('pAdd');
    EXPECT_EQ(std::string(RV_TUserDefaults::stringForRegID(RegistryID(295))->UTF8String()), "Date Added");
    EXPECT_FALSE(Stored(293));
    EXPECT_FALSE(Stored(294));
    EXPECT_EQ(NVS::settingsForNode(Folder("other"))->groupBy(), TGroupBy('pAdd'));
}

// An object without a folder follows the desktop's rules: no list settings and the desktop's
// grouping arrangements.
TEST_F(NodeViewSettings, DesktopRulesWithoutAFolder) {
    NVS* s = NVS::settingsForNode(TRENode());
    EXPECT_TRUE(s->isDesktop());
    EXPECT_EQ(s->listViewSettings(), nullptr);
    EXPECT_NE(s->iconViewSettings(), nullptr);
    EXPECT_FALSE(s->showDefaultsButton());
    EXPECT_FALSE(s->nodeCanArrangeByName());
    struct Row {
        TGroupBy grouping;
        long index;
    } rows[] = {{'kind', 8}, {'ftat', 8}, {'pAdd', 8}, {'ascd', 6}, {'ludt', 7}, {'modd', 5}};
    for (const Row& row : rows) {
        s->setIconViewArrangeBy(9);
        s->setGroupBy(row.grouping);
        s->updateIconViewArrangeByAfterGroupByChange();
        EXPECT_EQ(s->iconViewArrangeBy(), row.index) << row.grouping;
    }
    for (int id : {315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326})
        EXPECT_FALSE(Stored(id)) << id;
}

TEST_F(NodeViewSettings, ColumnViewValuesAreShared) {
    NVS* first = NVS::settingsForNode(Folder("a"));
    NVS* second = NVS::settingsForNode(Folder("b"));
    EXPECT_EQ(first->columnViewTextSize(), 13);
    EXPECT_EQ(first->columnViewPreferredColumnWidth(), 245);
    EXPECT_EQ(first->columnViewArrangeBy(), 0);
    first->setColumnViewTextSize(16);
    EXPECT_EQ(second->columnViewTextSize(), 16);
    first->setColumnViewArrangeBy(3);
    EXPECT_EQ(second->columnViewArrangeBy(), 3);
}

// The legacy column options are read once, with the two swapped boolean keys as stored.
TEST_F(NodeViewSettings, ColumnViewValuesFromLegacyOptions) {
    TSettingsDict column;
    column.SetKeyToSInt16("FontSize", 11);
    column.SetKeyToSInt16("ColumnWidth", 300);
    column.SetKeyToBool("ShowPreview", false);     // icons
    column.SetKeyToBool("ColumnShowIcons", false); // the preview column
    column.SetKeyToOSType("ArrangeBy", 'kind');
    TSettingsDict all;
    all.SetKeyToDict("ColumnViewOptions", column);
    RV_TUserDefaults::setDictionary_forRegID(all.Dictionary(), RegistryID(313));
    StandardViewOptions::ForgetCachedOptionsForTesting();
    NVS* s = NVS::settingsForNode(Folder());
    EXPECT_EQ(s->columnViewTextSize(), 11);
    EXPECT_EQ(s->columnViewPreferredColumnWidth(), 300);
    EXPECT_FALSE(s->columnViewShowIcons());
    EXPECT_TRUE(s->columnViewShowIconPreview());
    EXPECT_FALSE(s->columnViewShowPreviewColumn());
    EXPECT_EQ(NVS::sortByForColumnViewArrangeBy(s->columnViewArrangeBy()), TSortBy('kipl'));
}

TEST_F(NodeViewSettings, ObserversHearSettersAndDependentKeys) {
    NVS* s = NVS::settingsForNode(Folder());
    struct Row {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> keys;
    } rows[] = {
        {"view style",
         [s] { s->setViewStyle('Nlsv'); },
         {"viewStyle", "showDefaultsButton", "nodeCustomViewStyleIndex", "sortByNoneSupported"}},
        {"grouping", [s] { s->setGroupBy('kind'); }, {"groupBy", "sortBy", "sortByNoneSupported"}},
        {"column arrangement", [s] { s->setColumnViewArrangeBy(2); }, {"columnViewArrangeBy", "sortBy"}},
        {"column flag", [s] { s->setListViewShowKind(false); }, {"listViewShowKind"}},
        {"icon size", [s] { s->setIconViewIconSize(64); }, {"iconViewIconSize"}},
    };
    const char* watched[] = {
        "viewStyle", "showDefaultsButton",  "nodeCustomViewStyleIndex", "sortByNoneSupported", "groupBy",
        "sortBy",    "columnViewArrangeBy", "listViewShowKind",         "iconViewIconSize"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TQORef<TNVSObserver> observer = Autorelease(new TNVSObserver);
        for (const char* key : watched)
            s->addObserver_forKeyPath_options_context(observer.get(), QOString::stringWithUTF8String(key), 0,
                                                      nullptr);
        row.change();
        for (const std::string& key : row.keys)
            EXPECT_TRUE(observer->Heard(key)) << key;
        for (const char* key : watched)
            s->removeObserver_forKeyPath(observer.get(), QOString::stringWithUTF8String(key));
    }
    // A refresh announces the values it loads, and loading them writes nothing.
    Forget();
    TQORef<TNVSObserver> observer = Autorelease(new TNVSObserver);
    s->addObserver_forKeyPath_options_context(observer.get(),
                                              QOString::stringWithUTF8String("iconViewIconSize"), 0, nullptr);
    s->refreshSettings(false);
    EXPECT_TRUE(observer->Heard("iconViewIconSize"));
    EXPECT_EQ(s->iconViewIconSize(), s->iconViewSettings()->iconSize());
    s->removeObserver_forKeyPath(observer.get(), QOString::stringWithUTF8String("iconViewIconSize"));
    for (int id : {315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326})
        EXPECT_FALSE(Stored(id)) << id;
}

// The records' declared properties: read by key, and a change through the node view settings is
// heard by an observer of the record.
TEST_F(NodeViewSettings, RecordPropertiesAreObservable) {
    NVS* s = NVS::settingsForNode(Folder());
    TQORef<TNVSObserver> observer = Autorelease(new TNVSObserver);
    struct Row {
        QOObject* record;
        const char* key;
        std::function<void()> change;
    } rows[] = {
        {s->iconViewSettings(), "iconSize", [s] { s->setIconViewIconSize(100); }},
        {s->iconViewSettings(), "sortBy", [s] { s->setIconViewArrangeBy(6); }},
        {s->listViewSettings(), "textSize", [s] { s->setListViewTextSize(14); }},
        {s->listViewSettings(), "sortColumn", [s] { s->setListViewSortColumn('logs'); }},
        {s->listViewSettings(), "scrollPosition",
         [s] {
             s->setListViewScrollPosition({3, 4});
         }},
    };
    for (const Row& row : rows) {
        QOString* key = QOString::stringWithUTF8String(row.key);
        row.record->addObserver_forKeyPath_options_context(observer.get(), key, 0, nullptr);
        row.change();
        EXPECT_TRUE(observer->Heard(row.key)) << row.key;
        row.record->removeObserver_forKeyPath(observer.get(), key);
    }
    EXPECT_EQ(
        qo_cast<QONumber>(s->iconViewSettings()->valueForKey(QOString::stringWithUTF8String("iconSize")))
            ->doubleValue(),
        100);
}

TEST_F(NodeViewSettings, SizesAreSteppedAndBounded) {
    NVS* folder = NVS::settingsForNode(Folder());
    NVS* desktop = NVS::settingsForNode(TRENode());
    struct Row {
        NVS* s;
        double size, icon;
    } rows[] = {
        {folder, 70, 68}, {folder, 10, 16}, {folder, 600, 512}, {folder, 129.5, 128}, {desktop, 300, 128}};
    for (const Row& row : rows) {
        row.s->setIconViewIconSize(row.size);
        EXPECT_EQ(row.s->iconViewIconSize(), row.icon) << row.size;
        EXPECT_EQ(row.s->iconViewSettings()->iconSize(), row.icon) << row.size;
    }
    struct ListRow {
        double size, expected;
    } listRows[] = {{40, 32}, {8, 16}, {20, 20}};
    for (const ListRow& row : listRows) {
        folder->setListViewIconSize(row.size);
        EXPECT_EQ(folder->listViewIconSize(), row.expected) << row.size;
    }
}

// A user's change is written to the class's records, and another folder of the class reads it;
// a list of base columns only is kept in 'lsvC' (it is never lost to the unstored 'lsvp').
TEST_F(NodeViewSettings, ChangesAreWrittenForTheClass) {
    NVS* s = NVS::settingsForNode(Folder("first"));
    ASSERT_TRUE(LVS::columnIsBuiltInColumn('kipl'));
    s->setViewStyle('Nlsv');
    Store(324, Extended(LVS::defaultSettingsForNewUser())); // a stale 'lsvP'
    s->setListViewShowKind(false);
    s->setColumnWidth_forColumnByProp('dnam', 333);
    s->setListViewSortColumn('logs');
    s->setListViewScrollPosition({0, 40});
    s->setIconViewIconSize(80);
    s->setIconViewLabelOnBottom(false);
    EXPECT_TRUE(Stored(325));
    EXPECT_FALSE(Stored(324));
    EXPECT_TRUE(Stored(326));
    EXPECT_TRUE(s->settingsChanged());
    NVS* other = NVS::settingsForNode(Folder("second"));
    EXPECT_FALSE(other->listViewShowKind());
    EXPECT_EQ(other->listViewSettings()->widthForColumn('dnam'), 333u);
    EXPECT_EQ(other->listViewSortColumn(), TSortBy('logs'));
    EXPECT_EQ(other->listViewScrollPosition(), (QOPoint{0, 40}));
    EXPECT_EQ(other->iconViewIconSize(), 80);
    EXPECT_FALSE(other->iconViewLabelOnBottom());
    EXPECT_TRUE(other->listViewSettings()->isEquivalentTo(s->listViewSettings()));
    // The icon arrangement an opening chooses stays in memory, so the records may differ there.
    EXPECT_EQ(other->iconViewArrangeBy(), s->iconViewArrangeBy());
}

// The arrangement an opening chooses is not written then, but with the user's next change.
TEST_F(NodeViewSettings, ArrangementChosenAtOpeningIsStoredWithTheNextChange) {
    IVS* icon = IVS::defaultSettingsForNewUser();
    icon->setSortBy('none');
    Store(326, icon->settings());
    LVS* list = LVS::defaultSettingsForNewUser();
    list->setSortColumn('logs'); // the list's sort key is the one in force until the icon view's
    Store(325, Extended(list));
    NVS* s = NVS::settingsForNode(Folder());
    EXPECT_EQ(s->iconViewSettings()->sortBy(), TSortBy('dnam'));
    EXPECT_EQ(IVS::settingsFromPList(RV_TUserDefaults::dictionaryForRegID(RegistryID(326)))->sortBy(),
              TSortBy('none'));
    s->setIconViewTextSize(14);
    EXPECT_EQ(IVS::settingsFromPList(RV_TUserDefaults::dictionaryForRegID(RegistryID(326)))->sortBy(),
              TSortBy('dnam'));
}

// The standard folder of a kind (made when missing), as the node layer finds it.
TRENode StandardFolderNode(OSType kind) {
    NodeRef found = nullptr;
    EXPECT_EQ(NodeFindFolder(0, kind, true, &found), 0);
    return TRENode(found, false);
}

// A copy of a record's dictionary with one column's one field changed.
TQORef<QOMutableDictionary> WithColumnField(KFDictionaryRef record, TSortBy key, const char* field,
                                            QOObject* value) {
    TQORef<QOMutableDictionary> copy = MutableCopyDeep(record);
    auto* columns = qo_cast<QOMutableDictionary>(copy->objectForKey(QOSTR("columns")));
    auto* entry = columns
                      ? qo_cast<QOMutableDictionary>(columns->objectForKey(SortByToIdentifier(key, 'dnam')))
                      : nullptr;
    EXPECT_NE(entry, nullptr);
    if (entry) entry->setObject_forKey(value, QOString::stringWithUTF8String(field));
    return copy;
}

// The Downloads folder's list adjustment (sorted by date added, newest first, date added shown,
// date modified hidden) stays with it: a change the user makes there reaches the other folders of
// its class as that one change on top of what they read before, and Downloads keeps showing its
// adjustment with the change.
TEST_F(NodeViewSettings, ADownloadsChangeReachesOtherFoldersWithoutTheAdjustment) {
    struct Row {
        const char* what;
        std::function<void()> store;
    };
    const Row rows[] = {
        {"nothing stored", [] {}},
        {"an own record of the class, Downloads not adjusted yet",
         [] {
             LVS* list = LVS::defaultSettingsForNewUser();
             list->setTextSize(15);
             list->setWidthForColumn_width('dnam', 300);
             Store(325, Extended(list));
         }},
    };
    const TRENode downloads = StandardFolderNode(kNodeFolderDownloads);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Forget();
        row.store();
        TQORef<QODictionary> before =
            CopyDeep(NVS::settingsForNode(Folder("other"))->listViewSettings()->settings());
        const bool kindBefore = LVS::settingsFromPList(before)->visibleForColumn('kipl');
        ASSERT_TRUE(kindBefore);

        NVS* shown = NVS::settingsForNode(downloads);
        shown->setViewStyle('Nlsv');
        ASSERT_EQ(shown->listViewSortColumn(), TSortBy('pAdd'));
        shown->setListViewShowKind(false); // the user's one change
        EXPECT_TRUE(Stored(325));

        NVS* other = NVS::settingsForNode(Folder("other"));
        TQORef<QOMutableDictionary> expected = WithColumnField(before, 'kipl', "visible", QOBoolean::False());
        EXPECT_TRUE(other->listViewSettings()->settings()->isEqual(expected))
            << "another folder reads what it read before, with the kind column hidden";
        EXPECT_EQ(other->listViewSortColumn(), LVS::settingsFromPList(before)->sortColumn());
        EXPECT_TRUE(other->listViewShowDateModified());
        EXPECT_FALSE(other->listViewShowDateAdded());
        EXPECT_FALSE(other->listViewShowKind());

        // Downloads still shows its adjustment, with the change.
        EXPECT_EQ(shown->listViewSortColumn(), TSortBy('pAdd'));
        EXPECT_FALSE(shown->listViewSortOrderAscending());
        EXPECT_TRUE(shown->listViewShowDateAdded());
        EXPECT_FALSE(shown->listViewShowDateModified());
        EXPECT_FALSE(shown->listViewShowKind());

        // A second change there, and one taken back, reach the class the same way.
        shown->setColumnWidth_forColumnByProp('logs', 120);
        shown->setListViewShowKind(true);
        other = NVS::settingsForNode(Folder("other"));
        expected = WithColumnField(before, 'logs', "width", QONumber::numberWithLongLong(120));
        EXPECT_TRUE(other->listViewSettings()->settings()->isEqual(expected));
        EXPECT_EQ(other->listViewSortColumn(), LVS::settingsFromPList(before)->sortColumn());
    }
}

// The icon adjustments of single folders on the standard settings (the applications folder
// arranged by name, Downloads with item information) stay with them: a change there reaches the
// other folders of the class as that change on top of the standard settings.
TEST_F(NodeViewSettings, AnIconChangeInAnAdjustedFolderReachesOtherFoldersWithoutTheAdjustment) {
    struct Row {
        const char* what;
        OSType folder;
        std::function<bool(NVS*)> adjusted;
    };
    const Row rows[] = {
        {"the applications folder", kNodeFolderApplications,
         [](NVS* s) { return s->iconViewSettings()->sortBy() == TSortBy('dnam'); }},
        {"Downloads", kNodeFolderDownloads, [](NVS* s) { return s->iconViewShowItemInfo(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Forget();
        IVS* icon = IVS::defaultSettingsForNewUser();
        icon->setSortBy('kipl');
        RV_TStandardViewSettings::standardViewSettings()->setIconViewSettings(icon);
        RV_TStandardViewSettings::finalize();
        TQORef<QODictionary> before =
            CopyDeep(NVS::settingsForNode(Folder("other"))->iconViewSettings()->settings());

        NVS* shown = NVS::settingsForNode(StandardFolderNode(row.folder));
        ASSERT_TRUE(row.adjusted(shown));
        shown->setIconViewTextSize(14); // the user's one change
        EXPECT_TRUE(Stored(326));

        NVS* other = NVS::settingsForNode(Folder("other"));
        TQORef<QOMutableDictionary> expected = MutableCopyDeep(before);
        expected->setObject_forKey(QONumber::numberWithDouble(14), QOSTR("textSize"));
        EXPECT_TRUE(other->iconViewSettings()->settings()->isEqual(expected))
            << "another folder reads the standard settings with the text size changed";
        EXPECT_FALSE(row.adjusted(other));
        EXPECT_EQ(other->iconViewTextSize(), 14);
        EXPECT_TRUE(row.adjusted(shown));
        EXPECT_EQ(shown->iconViewTextSize(), 14);
    }
}

TEST_F(NodeViewSettings, AnObjectWithoutAFolderWritesNothing) {
    NVS* s = NVS::settingsForNode(TRENode());
    s->setIconViewIconSize(64);
    s->setIconViewGridSpacing(50);
    s->setIconViewArrangeBy(6);
    for (int id : {315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326})
        EXPECT_FALSE(Stored(id)) << id;
}

// The column options are written whole: the fixed keys always, a stray older key dropped.
TEST_F(NodeViewSettings, ColumnViewOptionsAreWrittenWhole) {
    TSettingsDict column;
    column.SetKeyToBool("SomethingOlder", true);
    TSettingsDict all;
    all.SetKeyToDict("ColumnViewOptions", column);
    RV_TUserDefaults::setDictionary_forRegID(all.Dictionary(), RegistryID(313));
    StandardViewOptions::ForgetCachedOptionsForTesting();
    NVS* s = NVS::settingsForNode(Folder());
    s->setColumnViewTextSize(12.7);
    s->setColumnViewShowIcons(false);
    StandardViewOptions::ForgetCachedOptionsForTesting();
    TSettingsDict stored;
    StandardViewOptions::GetBrowserStandardViewOptions('clmv', stored);
    EXPECT_EQ(stored.GetKeyAsSInt16("FontSize", 0), 12);
    EXPECT_FALSE(stored.GetKeyAsBool("ShowPreview", true));
    EXPECT_TRUE(stored.GetKeyAsBool("PreviewDisclosureState", false));
    EXPECT_TRUE(stored.GetKeyAsBool("ColumnShowFolderArrow", false));
    EXPECT_FALSE(stored.IsKeyPresent("SomethingOlder"));
    EXPECT_EQ(stored.GetKeyAsOSType("ArrangeBy", 0), SortByToProperty('dnam'));
}

} // namespace
