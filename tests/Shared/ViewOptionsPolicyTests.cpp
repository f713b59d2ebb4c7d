// Rewriting view options by the legacy per-option preferences: written into the options after
// they are read, removed from the preferences before the options are saved.
#include "PreferenceStoreTestSupport.h"

#include "Browser/TSettingsDict.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TUIPolicyManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using rovantest::prefs::ID;
using rovantest::prefs::PreferenceStoreFixture;
using rovantest::prefs::Str;

// Adds two readers to the preference fixture, so that a check can name a key and compare the
// result directly instead of testing a return value and an output argument each time.
class ViewOptionsPolicy : public PreferenceStoreFixture {
protected:
    // Returns a visible marker for a missing key, so that an absent value and an empty text give
    // different failures.
    static std::string Code(const TSettingsDict& d, const char* key) {
        TString text;
        return d.GetKeyAsStringIfPresent(key, text) ? std::string(text.c_str()) : std::string("<absent>");
    }
    // The result of the lookup is dropped: a missing dictionary reads as an empty one. Checks that
    // a dictionary was not created therefore ask the outer options with IsKeyPresent.
    static TSettingsDict Sub(const TSettingsDict& d, const char* key) {
        TSettingsDict sub;
        d.GetKeyAsDict(key, sub);
        return sub;
    }
};

TEST_F(ViewOptionsPolicy, TablesHoldNineteenEntriesPerKind) {
    const auto& tables = TUIPolicyManager::GetPolicyManager().ViewOptionTables();
    for (const auto& table : tables)
        EXPECT_EQ(table.size(), 19u);
    // Spot checks at fixed positions: row 1 of the first table is the icon size preference that
    // the rewrite cases store, and row 18 is the last of the 19.
    EXPECT_EQ(tables[0][1].id, ID(225));
    EXPECT_EQ(tables[1][18].key, "ViewStyle");
    // A row without a preference carries both the no-preference id and an empty key, which lets
    // the tables keep equal lengths and line up row by row.
    EXPECT_EQ(tables[3][0].id, UDefaults::kNoPreference);
    EXPECT_EQ(tables[3][0].key.Length(), 0);
    // Any other kind reads the standard table.
    EXPECT_EQ(&TUIPolicyManager::GetPolicyManager().ViewOptionTable('zzzz'), &tables[0]);
}

TEST_F(ViewOptionsPolicy, ColumnFlagsRewrittenFromDefaults) {
    TSettingsDict dict, list;
    // No preference is stored in this test, so the change comes from defaults alone. 0x0106 has
    // the bits 0x100, 0x04 and 0x02; the expected 0x05 has 0x04 and 0x01, so 0x100 and 0x02 go and
    // 0x01 is added.
    list.SetKeyToSInt16("ColumnFlags", 0x0106);
    dict.SetKeyToDict("ListViewOptions", list);
    TUIPolicyManager::AdjustIncomingViewOptions('dflt', dict);
    EXPECT_EQ(Sub(dict, "ListViewOptions").GetKeyAsSInt16("ColumnFlags", -1), 0x05);
    // With nothing to write for icons, their dictionary is not created, and the 'dflt' kind does
    // not mark its options as custom.
    EXPECT_FALSE(dict.IsKeyPresent("IconViewOptions"));
    EXPECT_FALSE(Sub(dict, "ListViewOptions").IsKeyPresent("UseCustomViewOptions"));
}

// One stored preference, and what it becomes in the options of a kind.
TEST_F(ViewOptionsPolicy, IncomingRewriteTable) {
    // The store step runs before the rewrite and the check step sees the options after it, which
    // started out empty: whatever a check finds there was put in by the rewrite.
    struct Case {
        const char* what;
        TUIPolicyManager::ViewOptionsType kind;
        std::function<void()> store;
        std::function<void(const TSettingsDict&)> check;
    };
    const Case cases[] = {
        {"icon size", 'dflt', [] { RV_TUserDefaults::setInteger_forRegID(64, ID(225)); },
         [](const TSettingsDict& d) {
             // 64 is copied through as a number. The next case stores -1 and expects no icon
             // dictionary at all, so -1 counts as no size.
             EXPECT_EQ(Sub(d, "IconViewOptions").GetKeyAsSInt16("IconSize", 0), 64);
         }},
        {"icon size -1", 'dflt', [] { RV_TUserDefaults::setInteger_forRegID(-1, ID(225)); },
         [](const TSettingsDict& d) { EXPECT_FALSE(d.IsKeyPresent("IconViewOptions")); }},
        {"arrangement any case", 'dflt',
         [] { RV_TUserDefaults::setString_forRegID(Str("mODdATE"), ID(278)); },
         [](const TSettingsDict& d) { EXPECT_EQ(Code(Sub(d, "IconViewOptions"), "ArrangeBy"), "modd"); }},
        {"arrangement unknown", 'dflt', [] { RV_TUserDefaults::setString_forRegID(Str("Colour"), ID(278)); },
         [](const TSettingsDict& d) { EXPECT_EQ(Code(Sub(d, "IconViewOptions"), "ArrangeBy"), "none"); }},
        {"background", 'trsh', [] { RV_TUserDefaults::setString_forRegID(Str("PICTURE"), ID(284)); },
         [](const TSettingsDict& d) {
             // The text is matched whatever its case and becomes a four-character code. For 'trsh'
             // the dictionary that received the value is also marked custom, while the list
             // dictionary stays absent.
             EXPECT_EQ(Code(Sub(d, "IconViewOptions"), "BackgroundType"), "PctB");
             EXPECT_TRUE(Sub(d, "IconViewOptions").GetKeyAsBool("UseCustomViewOptions", false));
             EXPECT_FALSE(d.IsKeyPresent("ListViewOptions"));
         }},
        {"view style", 'comp', [] { RV_TUserDefaults::setString_forRegID(Str("list"), ID(288)); },
         [](const TSettingsDict& d) {
             // The view style is written at the top level and belongs to neither dictionary, yet
             // for 'comp' both dictionaries are created and marked custom.
             EXPECT_EQ(Code(d, "ViewStyle"), "Nlsv");
             EXPECT_TRUE(Sub(d, "IconViewOptions").GetKeyAsBool("UseCustomViewOptions", false));
             EXPECT_TRUE(Sub(d, "ListViewOptions").GetKeyAsBool("UseCustomViewOptions", false));
         }},
        {"toolbar of the computer", 'comp', [] { RV_TUserDefaults::setBool_forRegID(false, ID(73)); },
         [](const TSettingsDict& d) {
             // The fallback is true, so a key that was never written fails the check instead of
             // passing as false.
             EXPECT_FALSE(Sub(d, "IconViewOptions").GetKeyAsBool("ToolbarVisible", true));
         }},
        {"standard toolbars have no key", 'dflt',
         [] {
             RV_TUserDefaults::setBool_forRegID(false, ID(71));
             RV_TUserDefaults::setBool_forRegID(false, ID(72));
         },
         [](const TSettingsDict& d) {
             // A preference whose row has no key must be skipped: neither dictionary appears, and
             // no value is filed under an empty key.
             EXPECT_FALSE(d.IsKeyPresent("IconViewOptions"));
             EXPECT_FALSE(d.IsKeyPresent("ListViewOptions"));
             EXPECT_FALSE(Sub(d, "ListViewOptions").IsKeyPresent(TString()));
         }},
        {"desktop icon size only", 'desk',
         [] {
             RV_TUserDefaults::setInteger_forRegID(32, ID(228));
             RV_TUserDefaults::setInteger_forRegID(20, ID(229));
         },
         [](const TSettingsDict& d) {
             // Both sizes are stored, but just 228 reaches the 'desk' options. Unlike 'trsh' and
             // 'comp', this kind gets no custom mark.
             EXPECT_EQ(Sub(d, "IconViewOptions").GetKeyAsSInt16("IconSize", 0), 32);
             EXPECT_FALSE(Sub(d, "IconViewOptions").IsKeyPresent("UseCustomViewOptions"));
             EXPECT_FALSE(d.IsKeyPresent("ListViewOptions"));
         }},
        {"list icon size of the trash", 'trsh', [] { RV_TUserDefaults::setInteger_forRegID(20, ID(231)); },
         [](const TSettingsDict& d) {
             EXPECT_EQ(Sub(d, "ListViewOptions").GetKeyAsSInt16("IconSize", 0), 20);
             EXPECT_TRUE(Sub(d, "ListViewOptions").GetKeyAsBool("UseCustomViewOptions", false));
         }},
        {"background colour", 'dflt',
         [] {
             QOMutableDictionary* colour = QOMutableDictionary::dictionary();
             colour->setObject_forKey(QONumber::numberWithInt(1), Str("red"));
             RV_TUserDefaults::setDictionary_forRegID(colour, ID(350));
         },
         [](const TSettingsDict& d) {
             // A dictionary preference is carried over as a nested dictionary, hence the two steps
             // down to reach the number.
             EXPECT_EQ(Sub(Sub(d, "IconViewOptions"), "BackgroundColor").GetKeyAsSInt16("red", 0), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.store();
        TSettingsDict dict;
        TUIPolicyManager::AdjustIncomingViewOptions(c.kind, dict);
        c.check(dict);
        // Cleans up as well: the outgoing pass removes the preferences of this kind, so they do
        // not leak into the next case.
        TUIPolicyManager::AdjustOutgoingViewOptions(c.kind, dict);
        // Removes ids by hand that the outgoing pass for the case's kind need not cover, such as
        // 229, stored in the 'desk' case although it is one of the 'dflt' preferences.
        for (UDefaults::RegistryID id : {ID(71), ID(72), ID(225), ID(229), ID(228)})
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, id);
    }
}

TEST_F(ViewOptionsPolicy, ManagedColumnsSetVisibility) {
    QOMutableDictionary* sizeColumn = QOMutableDictionary::dictionary();
    sizeColumn->setObject_forKey(QOBoolean::True(), Str("Size"));
    // The managed list holds a plain string beside the dictionary for "Size"; the string must be
    // passed over without spoiling the entry after it.
    RV_TUserDefaults::setArray_forRegID(QOArray::arrayWithObjects({Str("stray"), sizeColumn}), ID(299));

    auto column = [](const char* code) {
        TSettingsDict c;
        c.SetKeyToString("ColumnPropertyID", TString(code));
        return c;
    };
    TSettingsDict list, dict, unnamed;
    unnamed.SetKeyToSInt16("ColumnWidth", 5); // no property: left as it is
    list.SetKeyToArray("Columns", {column("logs"), column("modd"), column("dnam"), unnamed});
    // SetKeyToArray is given settings dictionaries here, so the string is appended to the
    // underlying array and stored back as an object. The columns then hold five elements, four of
    // them dictionaries.
    QOArray* withStray =
        QOArray::arrayWithArray(qo_cast<QOArray>(list.GetValue("Columns")))->arrayByAddingObject(Str("x"));
    list.SetKeyToCFObject("Columns", withStray);
    dict.SetKeyToDict("ListViewOptions", list);

    TUIPolicyManager::AdjustIncomingViewOptions('dflt', dict);
    std::vector<TSettingsDict> columns;
    Sub(dict, "ListViewOptions").GetKeyAsArray("Columns", columns);
    // Counts the underlying array, so the result does not depend on how GetKeyAsArray treats an
    // element that is not a dictionary.
    ASSERT_EQ(qo_cast<QOArray>(Sub(dict, "ListViewOptions").GetValue("Columns"))->count(),
              4u); // the stray is gone
    ASSERT_EQ(columns.size(), 4u);
    // The fallback -1 tells a missing key from a stored 0. 'logs' is the listed "Size" and becomes
    // 1, 'modd' is not listed and becomes 0, and 'dnam' is not listed either but stays visible.
    EXPECT_EQ(columns[0].GetKeyAsSInt32("ColumnVisible", -1), 1);
    EXPECT_EQ(columns[1].GetKeyAsSInt32("ColumnVisible", -1), 0);
    EXPECT_EQ(columns[2].GetKeyAsSInt32("ColumnVisible", -1), 1);
    EXPECT_FALSE(columns[3].IsKeyPresent("ColumnVisible"));
}

TEST_F(ViewOptionsPolicy, OutgoingRemovesOnlyTheKindsPreferences) {
    // Integers are stored under all these ids, even those that hold texts, dictionaries or arrays
    // in other tests, since removal goes by id and not by type.
    const int dflt[] = {71, 225, 278, 282, 350, 285, 72, 229, 75, 78, 299};
    for (int id : dflt)
        RV_TUserDefaults::setInteger_forRegID(1, ID(id));
    // The control: 226 is outside the 'dflt' list and must survive, as must the unrelated key in
    // the options.
    RV_TUserDefaults::setInteger_forRegID(1, ID(226));
    TSettingsDict dict;
    dict.SetKeyToBool("Untouched", true);
    TUIPolicyManager::AdjustOutgoingViewOptions('dflt', dict);
    for (int id : dflt)
        EXPECT_FALSE(RV_TUserDefaults::regIDExists(QOClassMsg{}, ID(id))) << id;
    EXPECT_TRUE(RV_TUserDefaults::regIDExists(QOClassMsg{}, ID(226)));
    EXPECT_TRUE(dict.GetKeyAsBool("Untouched", false));
}

TEST_F(ViewOptionsPolicy, PolicyTexts) {
    // Each row names its converter, so one loop covers all three. Texts match in any case, and
    // unknown ones fall back to a code per converter: 'icnv' for "Gallery", 'none' for the empty
    // text, 'DefB' for "Colour".
    struct Case {
        uint32_t (*convert)(const TString&);
        const char* text;
        uint32_t code;
    } cases[] = {
        {TUIPolicyManager::ViewStyleForString, "LIST", 'Nlsv'},
        {TUIPolicyManager::ViewStyleForString, "column", 'clmv'},
        {TUIPolicyManager::ViewStyleForString, "Gallery", 'icnv'},
        {TUIPolicyManager::ArrangementOSTypeForString, "grid", 'grid'},
        {TUIPolicyManager::ArrangementOSTypeForString, "CreateDate", 'ascd'},
        {TUIPolicyManager::ArrangementOSTypeForString, "kind", 'kind'},
        {TUIPolicyManager::ArrangementOSTypeForString, "", 'none'},
        {TUIPolicyManager::BackgroundOSTypeForString, "color", 'ClrB'},
        {TUIPolicyManager::BackgroundOSTypeForString, "Colour", 'DefB'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.convert(TString(c.text)), c.code) << c.text;
    EXPECT_EQ(TUIPolicyManager::ColumnStringForPropertyID('labl'), "Label");
    // A property without a column name gives an empty string, not a substitute.
    EXPECT_EQ(TUIPolicyManager::ColumnStringForPropertyID('kipl').Length(), 0);
}

} // namespace
