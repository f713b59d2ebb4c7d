// The browser settings records, the readers of the legacy view options, and the global standard
// view settings. Each test starts with nothing stored under the view-settings preferences.
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/StandardViewOptions.h"
#include "Browser/TBrowserSettings.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"

#include "Browser/TNodeSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Legacy options are kept under 313 as one dictionary with a sub-dictionary for each view. The
// standard view settings are saved under 314. When nothing is stored under 314, the standard
// settings are seeded from what 313 holds.
constexpr UDefaults::RegistryID kLegacyID = UDefaults::RegistryID(313);
constexpr UDefaults::RegistryID kStandardID = UDefaults::RegistryID(314);

// The preferences and the two caches live outside the test object, so clearing happens both before
// and after each test. The clearing before protects the test from leftovers, and the clearing
// after protects whatever runs next.
class BrowserSettings : public ::testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    // Removing the stored values is not enough. The legacy options are cached and the standard
    // settings are a shared object, and either would go on answering with the previous test's
    // values. After this, the next read starts from the preferences again.
    static void Forget() {
        for (int id : {313, 314, 329, 71, 72, 75, 78, 225, 229, 278, 282, 285, 299, 350})
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(id));
        StandardViewOptions::ForgetCachedOptionsForTesting();
        RV_TStandardViewSettings::finalize();
    }
    // Stores legacy global options with one sub-dictionary.
    static void StoreLegacy(const char* key, const TSettingsDict& sub) {
        // The whole legacy dictionary is replaced, so a second call drops the sub-dictionary
        // stored by the first. The cache is dropped afterwards so that the next record built reads
        // the new dictionary and not the one already loaded.
        TSettingsDict all;
        all.SetKeyToDict(key, sub);
        RV_TUserDefaults::setDictionary_forRegID(all.Dictionary(), kLegacyID);
        StandardViewOptions::ForgetCachedOptionsForTesting();
    }
    // A null property leaves "ColumnPropertyID" out altogether, which is how a test makes a column
    // without an identity. The extra key keeps even that column's dictionary from being empty.
    static TSettingsDict Column(const QOObject* property) {
        TSettingsDict c;
        if (property) c.SetKeyToCFObject("ColumnPropertyID", property);
        c.SetKeyToBool("Unrelated", true);
        return c;
    }
};

// Icon size is held to 16 to 512 and grid spacing to 1 to 100. The same limits must hold on both
// ways in: reading a dictionary with >> and constructing a record from the stored global options.
TEST_F(BrowserSettings, IconSizesAndSpacingAreClamped) {
    struct Case {
        int iconSize;
        unsigned spacing;
        unsigned expectedSize;
        unsigned expectedSpacing;
    } cases[] = {{8, 0, 16, 1}, {600, 250, 512, 100}, {48, 60, 48, 60}};
    // The first row falls below both limits, so 8 becomes 16 and 0 becomes 1. The second exceeds
    // both, so 600 becomes 512 and 250 becomes 100. The third lies inside and passes through
    // unchanged.
    for (const Case& c : cases) {
        TSettingsDict options;
        options.SetKeyToUInt16("IconSize", uint16_t(c.iconSize));
        options.SetKeyToSInt32("GridSpacing", int32_t(c.spacing));
        Browser::TIconBrowserSettings viaReader;
        options >> viaReader;
        EXPECT_EQ(viaReader.GetDefaultIconSize(), c.expectedSize);
        EXPECT_EQ(viaReader.GetDefaultGridSpacing(), c.expectedSpacing);

        // The same dictionary now goes through the preference. A default-constructed record picks
        // it up by itself, so the record must be created after the options are stored.
        StoreLegacy("IconViewOptions", options);
        Browser::TIconBrowserSettings viaConstructor;
        EXPECT_EQ(viaConstructor.GetDefaultIconSize(), c.expectedSize);
        EXPECT_EQ(viaConstructor.GetDefaultGridSpacing(), c.expectedSpacing);
    }
    // List records do not share the icon view's limits: the 600 that an icon record cuts to 512 is
    // kept as it is.
    TSettingsDict list;
    list.SetKeyToUInt16("IconSize", 600);
    StoreLegacy("ListViewOptions", list);
    Browser::TListBrowserSettings record;
    EXPECT_EQ(record.fIconSize, 600);
}

// The return value of CopySettingsFrom tells whether the record was changed, not whether the
// options held anything. The second call with the same options therefore returns false although it
// reads the same flags.
TEST_F(BrowserSettings, ColumnFlagsOnlyThroughTheReader) {
    TSettingsDict options;
    options.SetKeyToUInt16("ColumnFlags", 2);
    Browser::TListBrowserSettings record;
    EXPECT_TRUE(StandardViewOptions::CopySettingsFrom(options, record));
    EXPECT_FALSE(record.fUseRelativeDates);
    EXPECT_TRUE(record.fCalculateFolderSizes);
    EXPECT_FALSE(record.fShowIconThumbnails);
    EXPECT_FALSE(StandardViewOptions::CopySettingsFrom(options, record)); // nothing changes twice

    // "ColumnFlags" is still 2 in these options, so folder sizes and thumbnails coming out the
    // opposite way from the reader's result shows that the constructor passes the key by.
    // "RelativeDates" is added to prove that the constructor did read this dictionary.
    options.SetKeyToBool("RelativeDates", false);
    StoreLegacy("ListViewOptions", options);
    Browser::TListBrowserSettings constructed;
    EXPECT_FALSE(constructed.fUseRelativeDates);
    EXPECT_FALSE(constructed.fCalculateFolderSizes); // "ColumnFlags" is not read here
    EXPECT_TRUE(constructed.fShowIconThumbnails);
}

// Covers how each stored column becomes a ColumnDesc: the order of the array is kept, a
// four-character string becomes the property code, and a missing property becomes 'none' instead
// of the column being skipped.
TEST_F(BrowserSettings, ColumnsFromLegacyOptions) {
    TSettingsDict sized = Column(QOString::stringWithUTF8String("star"));
    sized.SetKeyToUInt16("ColumnWidth", 140);
    // The old property "pnam" comes out as 'dnam'. With no width stored it gets 300, with 80 and
    // 5000 after it, where 'pDim' gets zeros. Its second and last members come out 0 and false,
    // although "ColumnVisible2" holds 1.
    TSettingsDict hiddenName = Column(QOString::stringWithUTF8String("pnam"));
    hiddenName.SetKeyToBool("ColumnVisible", false);
    hiddenName.SetKeyToSInt16("ColumnVisible2", 1);
    TSettingsDict options;
    options.SetKeyToArray(
        "Columns", {Column(nullptr), Column(QOString::stringWithUTF8String("pDim")), sized, hiddenName});

    std::vector<Browser::ColumnDesc> columns;
    StandardViewOptions::GetColumns(options, columns);
    // The size has to be asserted, not just expected, because the lines below index the vector.
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0], (Browser::ColumnDesc{'none', 1, 0, 0, 0, 1, true}));
    EXPECT_EQ(columns[1], (Browser::ColumnDesc{'pDim', 1, 0, 0, 0, 1, true}));
    EXPECT_EQ(columns[2], (Browser::ColumnDesc{'star', 1, 140, 0, 0, 1, true}));
    EXPECT_EQ(columns[3], (Browser::ColumnDesc{'dnam', 0, 300, 80, 5000, 1, false}));

    // An empty dictionary and one without "Columns" both give the eight default columns. The
    // vector still holds the earlier results on each call, so a size of 8, and not 12 or 16, also
    // shows that GetColumns replaces the contents and does not append.
    StandardViewOptions::GetColumns(TSettingsDict(), columns);
    EXPECT_EQ(columns.size(), 8u);
    TSettingsDict noColumns;
    noColumns.SetKeyToBool("x", true);
    StandardViewOptions::GetColumns(noColumns, columns);
    EXPECT_EQ(columns.size(), 8u);
}

TEST_F(BrowserSettings, Backgrounds) {
    // A picture background whose bookmark leads to no file falls back to the default background.
    // The flags are read all the same, and 0x1203 comes back as 0x03, its low byte. The length 15
    // covers the text without its terminating zero.
    TSettingsDict picture;
    picture.SetKeyToOSType("BackgroundType", 'PctB');
    picture.SetKeyToUInt16("BackgroundFlags", 0x1203);
    picture.SetKeyToCFObject("BackgroundPictureBookmark", QOData::dataWithBytes("file:///no/such", 15));
    Browser::TIconBrowserSettings record;
    picture >> record;
    EXPECT_TRUE(record.DefaultBackgroundEnabled());
    EXPECT_EQ(record.GetBackgroundFlags(), 0x03);

    TSettingsDict colour;
    colour.SetKeyToOSType("BackgroundType", 'ClrB');
    TSettingsDict rgb;
    rgb.SetKeyToUInt16("red", 1), rgb.SetKeyToUInt16("green", 2), rgb.SetKeyToUInt16("blue", 3);
    colour.SetKeyToDict("BackgroundColor", rgb);
    // The same record is read into again, so this also shows that a colour can take over from the
    // default background left by the failed picture.
    colour >> record;
    RGBColor out;
    EXPECT_TRUE(record.GetBackgroundColor(out));
    EXPECT_EQ(out, (RGBColor{1, 2, 3}));
    // True means that the background changed, so the second call returns false. With the default
    // on, GetBackgroundColor returns false but still writes the default colour to its argument,
    // replacing the {1, 2, 3} left there from before.
    EXPECT_TRUE(record.EnableDefaultBackground());
    EXPECT_FALSE(record.EnableDefaultBackground());
    EXPECT_FALSE(record.GetBackgroundColor(out));
    EXPECT_EQ(out, Browser::kDefaultBackgroundColor);
    EXPECT_TRUE(record.SetBackgroundColor({1, 2, 3})); // custom was off: a change
    EXPECT_FALSE(record.SetBackgroundColor({1, 2, 3}));
    TRENode node;
    // The flags start at 9 so that the 0 afterwards must have been written by the call.
    // GetBackgroundPicture resets them even when it has no picture to return.
    unsigned char flags = 9;
    EXPECT_FALSE(record.GetBackgroundPicture(node, flags));
    EXPECT_EQ(flags, 0);
}

TEST_F(BrowserSettings, PictureByBookmarkOrAlias) {
    // The test needs HOME in the environment, because the picture is written below that directory.
    const std::filesystem::path file = std::filesystem::path(std::getenv("HOME")) / "picture.png";
    // The picture has to be on disk before the node is made from its path. The stream is a
    // temporary, so it is closed at the end of its own statement and the bytes are written by
    // then.
    std::filesystem::create_directories(file.parent_path());
    { std::ofstream(file) << "png"; }
    TRENode node(QOURL::fileURLWithPath(QOString::stringWithUTF8String(file.c_str())));
    ASSERT_TRUE(node);
    TAutoRef<KFDataRef> bookmark(CreateBookmarkDataFromNode(node));
    ASSERT_NE(bookmark.get(), nullptr);
    EXPECT_EQ(NodeFromBookmarkData(bookmark.get()), node);
    TAutoRef<KFDataRef> alias(CreateAliasDataFromNode(node));
    ASSERT_NE(alias.get(), nullptr);
    // Empty input gives an empty result in each direction: an empty node has no bookmark, empty
    // data gives no alias handle, and a null bookmark gives an empty node.
    EXPECT_EQ(CreateBookmarkDataFromNode(TRENode()), nullptr);
    EXPECT_EQ(CopyAliasHandleFromAliasData(QOData::data()), nullptr);
    EXPECT_FALSE(NodeFromBookmarkData(nullptr));

    TSettingsDict options;
    options.SetKeyToOSType("BackgroundType", 'PctB');
    options.SetKeyToUInt16("BackgroundFlags", 5);
    // Only the alias is stored, with no bookmark beside it, and that is enough to find the
    // picture. Because the file exists, the record leaves the default background off, unlike the
    // record with the dead bookmark in the Backgrounds test.
    options.SetKeyToCFObject("BackgroundPictureAlias", alias.get());
    Browser::TIconBrowserSettings record;
    options >> record;
    TRENode picture;
    unsigned char flags = 0;
    ASSERT_TRUE(record.GetBackgroundPicture(picture, flags));
    EXPECT_EQ(picture, node);
    EXPECT_EQ(flags, 5);
    EXPECT_FALSE(record.DefaultBackgroundEnabled());
}

// Each setter returns true only if it changed the record. 'dnam' starts at index 0, so moving it
// there is no change, while moving it to 7 puts it last and brings 'modd' to the front. Both calls
// for 'star' return false.
TEST_F(BrowserSettings, MovingAndHidingColumns) {
    Browser::TListBrowserSettings record;
    EXPECT_FALSE(record.SetColumnIndex('star', 0));
    EXPECT_FALSE(record.SetColumnIndex('dnam', 0));
    EXPECT_TRUE(record.SetColumnIndex('dnam', 7));
    EXPECT_EQ(record.fColumns.back().property, TSortBy('dnam'));
    EXPECT_EQ(record.fColumns.front().property, TSortBy('modd'));
    EXPECT_FALSE(record.SetColumnVisibility('star', true));
    EXPECT_FALSE(record.SetColumnVisibility('modd', true));
    EXPECT_TRUE(record.SetColumnVisibility('modd', false));
    // Handing the record its own columns counts as no change, even after the move and the hiding
    // above.
    EXPECT_FALSE(record.SetColumns(record.fColumns));
}

// 'Nlsv' and "ListViewOptions" name the same options, and a request finds them under either key.
// On the way out, an integer "ColumnVisible" is turned into a Boolean, so the stored 0 is read
// back as false.
TEST_F(BrowserSettings, LegacyOptionsConvertOldNames) {
    TSettingsDict oldList, column;
    column.SetKeyToSInt16("ColumnVisible", 0);
    oldList.SetKeyToArray("Columns", {column});
    StoreLegacy("Nlsv", oldList);
    TSettingsDict list;
    StandardViewOptions::GetBrowserStandardViewOptions('Nlsv', list);
    std::vector<TSettingsDict> columns;
    list.GetKeyAsArray("Columns", columns);
    ASSERT_EQ(columns.size(), 1u);
    // Starts as true so that the false below can only have come from the converted column.
    bool visible = true;
    ASSERT_TRUE(columns[0].GetKeyAsBoolIfPresent("ColumnVisible", visible));
    EXPECT_FALSE(visible);
    EXPECT_TRUE(StandardViewOptions::gStandardViewOptions.IsKeyPresent("Nlsv")); // old keys stay

    TSettingsDict all, mine, oldColumn;
    mine.SetKeyToBool("Mine", true);
    oldColumn.SetKeyToSInt16("ArrangeBy", 1);
    all.SetKeyToDict("ListViewOptions", mine);
    all.SetKeyToDict("clmv", oldColumn);
    // StoreLegacy stores just one sub-dictionary, and this case needs a new name and an old name
    // side by side, so the two steps are done by hand. The cache still has to be dropped after the
    // preference is written.
    RV_TUserDefaults::setDictionary_forRegID(all.Dictionary(), kLegacyID);
    StandardViewOptions::ForgetCachedOptionsForTesting();
    TSettingsDict out;
    StandardViewOptions::GetBrowserStandardViewOptions('clmv', out);
    EXPECT_EQ(out.GetKeyAsSInt16("ArrangeBy", 0), 1);
    StandardViewOptions::GetBrowserStandardViewOptions('Nlsv', out);
    EXPECT_TRUE(out.GetKeyAsBool("Mine", false));

    // A request that finds no options leaves the caller's dictionary alone. It is neither cleared
    // nor filled with defaults, so a caller may put its own values in beforehand.
    TSettingsDict untouched;
    untouched.SetKeyToBool("keep", true);
    StandardViewOptions::GetBrowserStandardViewOptions('medv', untouched);
    EXPECT_TRUE(untouched.GetKeyAsBool("keep", false));
    EXPECT_EQ(untouched.Dictionary()->count(), 1u);
}

// Dropping the cache after each change forces the next read to go to the preference. Without that,
// the checks would pass even if the options had only been changed in memory.
TEST_F(BrowserSettings, SettingOptionsSavesThem) {
    TSettingsDict icon;
    icon.SetKeyToUInt16("IconSize", 80);
    StandardViewOptions::SetBrowserStandardViewOptions('icnv', icon);
    StandardViewOptions::SetBrowserStandardViewOptions('clmv', icon);
    StandardViewOptions::ForgetCachedOptionsForTesting();
    Browser::TIconBrowserSettings record;
    EXPECT_EQ(record.GetDefaultIconSize(), 80u);
    // Passing 'none' with an empty dictionary clears what was stored: the icon options saved above
    // are gone and the caller's dictionary stays nil.
    StandardViewOptions::SetBrowserStandardViewOptions('none', TSettingsDict());
    StandardViewOptions::ForgetCachedOptionsForTesting();
    TSettingsDict out;
    StandardViewOptions::GetBrowserStandardViewOptions('icnv', out);
    EXPECT_TRUE(out.IsNil());
}

// With neither preference stored, the object is built from defaults, with icon size 64 and no
// sorting. It reaches the preference when save is called, and the "SettingsType" entry then marks
// the dictionary.
TEST_F(BrowserSettings, StandardSettingsForANewUserAreSaved) {
    RV_TStandardViewSettings* standard = RV_TStandardViewSettings::standardViewSettings();
    ASSERT_NE(standard->iconViewSettings(), nullptr);
    ASSERT_NE(standard->listViewSettings(), nullptr);
    EXPECT_EQ(standard->iconViewSettings()->iconSize(), 64);
    EXPECT_EQ(standard->iconViewSettings()->sortBy(), TSortBy('none'));
    // The settings are one shared object. Once it exists, asking with another ID returns the same
    // object and does not load a second one.
    EXPECT_EQ(RV_TStandardViewSettings::standardViewSettingsWithRegID(UDefaults::RegistryID(5)), standard);
    standard->save();
    KFDictionaryRef stored = RV_TUserDefaults::dictionaryForRegID(kStandardID);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(qo_cast<QOString>(stored->objectForKey(QOSTR("SettingsType")))->utf8(),
              "RK_StandardViewSettings");
}

// A stored dictionary is taken as it is. The part it lacks stays null and is not filled with
// defaults, so callers have to check iconViewSettings before using it.
TEST_F(BrowserSettings, StandardSettingsFromStoredParts) {
    TSettingsDict listSettings, stored;
    listSettings.SetKeyToString("sortColumn", TString("size"));
    stored.SetKeyToString("SettingsType", TString("RK_StandardViewSettings"));
    stored.SetKeyToDict("ListViewSettings", listSettings);
    RV_TUserDefaults::setDictionary_forRegID(stored.Dictionary(), kStandardID);
    RV_TStandardViewSettings* standard = RV_TStandardViewSettings::standardViewSettings();
    EXPECT_EQ(standard->iconViewSettings(), nullptr);
    ASSERT_NE(standard->listViewSettings(), nullptr);
    EXPECT_EQ(qo_cast<QOString>(standard->listViewSettings()->settings()->objectForKey(QOSTR("sortColumn")))
                  ->utf8(),
              "size");

    // Without "SettingsType" the dictionary still saves back to the preference it came from.
    RV_TStandardViewSettings::finalize();
    TSettingsDict typeless;
    typeless.SetKeyToDict("ListViewSettings", listSettings);
    RV_TUserDefaults::setDictionary_forRegID(typeless.Dictionary(), kStandardID);
    standard = RV_TStandardViewSettings::standardViewSettings();
    // The marker overwrites the preference after the settings were loaded. Its absence after save
    // proves that save really wrote, and that it replaced the whole dictionary with what the
    // object holds instead of merging into it.
    TSettingsDict marker;
    marker.SetKeyToBool("marker", true);
    RV_TUserDefaults::setDictionary_forRegID(marker.Dictionary(), kStandardID);
    standard->save();
    KFDictionaryRef after = RV_TUserDefaults::dictionaryForRegID(kStandardID);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->objectForKey(QOSTR("marker")), nullptr);
    EXPECT_EQ(qo_cast<QOString>(after->objectForKey(QOSTR("SettingsType")))->utf8(),
              "RK_StandardViewSettings");
    EXPECT_NE(after->objectForKey(QOSTR("ListViewSettings")), nullptr);
}

// The new-user defaults go to the standard settings only; no folder's record is written.
TEST_F(BrowserSettings, NewUserSaveWritesOnlyTheStandardSettings) {
    // The fixture does not clear these four, so they are removed here. A value left by other code
    // would otherwise look like one written by the save below.
    for (int id : {317, 320, 323, 326})
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(id));
    RV_TStandardViewSettings::saveStandardViewSettingsForNewUser();
    for (int id : {317, 320, 323, 326})
        EXPECT_FALSE(RV_TUserDefaults::regIDExists(QOClassMsg{}, UDefaults::RegistryID(id))) << id;
    KFDictionaryRef stored = RV_TUserDefaults::dictionaryForRegID(kStandardID);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored->objectForKey(QOSTR("IconViewSettings")), nullptr);
    EXPECT_NE(stored->objectForKey(QOSTR("ExtendedListViewSettingsV2")), nullptr);
}

// With nothing under 314, the legacy icon options supply the first values. The size 128 is taken
// over directly, while the old arrangement 'kind' is translated to the sort key 'kipl'.
TEST_F(BrowserSettings, StandardSettingsSeededFromLegacyOptions) {
    TSettingsDict icon;
    icon.SetKeyToBool("UseCustomViewOptions", true); // without it the legacy options give the defaults
    icon.SetKeyToUInt16("IconSize", 128);
    icon.SetKeyToOSType("ArrangeBy", 'kind');
    StoreLegacy("IconViewOptions", icon);
    RV_TStandardViewSettings* standard = RV_TStandardViewSettings::standardViewSettings();
    ASSERT_NE(standard->iconViewSettings(), nullptr);
    EXPECT_EQ(standard->iconViewSettings()->iconSize(), 128);
    EXPECT_EQ(standard->iconViewSettings()->sortBy(), TSortBy('kipl'));
    // The settings for a folder are a separate object with the same values, so changing them for
    // one folder does not alter the shared ones.
    RV_TIconViewSettings* forFolder =
        RV_TStandardViewSettings::iconViewSettingsFromDefaultsForNode(TRENode());
    ASSERT_NE(forFolder, nullptr);
    EXPECT_NE(forFolder, standard->iconViewSettings());
    EXPECT_EQ(forFolder->iconSize(), 128);
}

TEST_F(BrowserSettings, DefaultIconSettingsForSomeFolders) {
    const std::filesystem::path home = std::getenv("HOME");
    const std::filesystem::path downloads = home / "Downloads";
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An unset or empty XDG_DATA_HOME both mean ~/.local/share. The test has to work out the same
    // applications folder as the code it checks, or the node would count as an ordinary folder.
    const std::filesystem::path applications =
        (dataHome && *dataHome ? std::filesystem::path(dataHome) : home / ".local/share") / "applications";
    std::filesystem::create_directories(downloads);
    std::filesystem::create_directories(applications);
    auto node = [](const std::filesystem::path& p) {
        return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(p.c_str())));
    };
    // Downloads shows item info and stays unsorted, applications are sorted by 'dnam' without item
    // info, and the home folder gets the plain defaults. The differences are made on the folder's
    // own settings.
    RV_TIconViewSettings* forDownloads =
        RV_TStandardViewSettings::iconViewSettingsFromDefaultsForNode(node(downloads));
    EXPECT_TRUE(forDownloads->showItemInfo());
    EXPECT_EQ(forDownloads->sortBy(), TSortBy('none'));
    RV_TIconViewSettings* forApps =
        RV_TStandardViewSettings::iconViewSettingsFromDefaultsForNode(node(applications));
    EXPECT_FALSE(forApps->showItemInfo());
    EXPECT_EQ(forApps->sortBy(), TSortBy('dnam'));
    RV_TIconViewSettings* forHome = RV_TStandardViewSettings::iconViewSettingsFromDefaultsForNode(node(home));
    EXPECT_FALSE(forHome->showItemInfo());
    EXPECT_EQ(forHome->iconSize(), 64);
    // The shared settings themselves are left as they were.
    EXPECT_FALSE(RV_TStandardViewSettings::standardViewSettings()->iconViewSettings()->showItemInfo());
}

// An empty node has no record of its own, so the global options are used. The result tells whether
// the record passed in was changed: false while it already sorts by 'modd', true once it has been
// set to 'none' and is put back.
TEST_F(BrowserSettings, FolderRecordsStartFromTheGlobalOptions) {
    TSettingsDict icon;
    icon.SetKeyToOSType("ArrangeBy", 'modd');
    StoreLegacy("IconViewOptions", icon);
    Browser::TIconBrowserSettings record;
    record.SetIconSortBy('modd');
    EXPECT_FALSE(TNodeSettings::GetIconBrowserSettings(TRENode(), record));
    record.SetIconSortBy('none');
    EXPECT_TRUE(TNodeSettings::GetIconBrowserSettings(TRENode(), record));
    EXPECT_EQ(record.GetIconSortBy(), TSortBy('modd'));

    Browser::TListBrowserSettings list;
    EXPECT_FALSE(TNodeSettings::GetListBrowserSettings(TRENode(), list)); // 'dnam' stays 'dnam'
    // No list options are stored here, so the built-in sort column 'dnam' replaces 'logs', and the
    // result is true because that is a change.
    list.SetSortColumn('logs');
    EXPECT_TRUE(TNodeSettings::GetListBrowserSettings(TRENode(), list));
    EXPECT_EQ(list.fSortColumn, TSortBy('dnam'));
}

} // namespace
