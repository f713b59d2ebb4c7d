/*
 * Checks the table of preference records behind UDefaults: its shape, the lookup from key to id,
 * the defaults as each typed reader returns them, and that concurrent first use yields one table.
 * A record's id is its index, so the tests walk the table by id and compare what the static
 * readers answer with literal expectations. Whole-table tests fix the counts, the keyless ids and
 * the form of each default, while spot checks fix single entries. Adding, removing or moving a
 * record therefore means updating the counts, the id ranges and the spot checks together.
 */
#include "Shared/UDefaults.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using RegistryID = UDefaults::RegistryID;

// A plain cast with no range check, so callers keep to ids from 0 to kRegistryCount - 1.
RegistryID ID(int id) {
    return RegistryID(id);
}

// Null gets a text of its own, so a missing string never compares equal to an empty one, and
// std::string is never built from a null pointer.
std::string Text(const QOString* s) {
    return s ? std::string(s->UTF8String()) : std::string("<null>");
}

// Gives each kind the name under which the counting maps below file it.
const char* TypeLabel(int32_t type) {
    switch (type) {
    case UDefaults::kValueTypeBool:
        return "bool";
    case UDefaults::kValueTypeCode:
        return "code";
    case UDefaults::kValueTypeInt:
        return "int";
    case UDefaults::kValueTypeFloat:
        return "float";
    case UDefaults::kValueTypeDouble:
        return "double";
    case UDefaults::kValueTypePoint:
        return "point";
    case UDefaults::kValueTypeRect:
        return "rect";
    case UDefaults::kValueTypeString:
        return "string";
    case UDefaults::kValueTypeArray:
        return "array";
    case UDefaults::kValueTypeDict:
        return "dict";
    // None of the expected maps has this label, so a record of an unlisted kind makes the count
    // comparison fail.
    default:
        return "?";
    }
}

// ---------------------------------------------------------------------------------------------
// The shape of the table.

TEST(PreferenceRegistryTests, RecordsAreInIdOrderWithTheirKindsAndKeyCounts) {
    const TDefaultsRecord* records = UDefaults::Registry();
    // Fatal, because the loop below reads through the pointer.
    ASSERT_NE(records, nullptr);
    // The first map counts records by kind, the second only those with a key. The difference is
    // the keyless tunables: for bool, 184 - 100 = 84.
    std::map<std::string, int> all, keyed;
    std::set<std::string> keys;
    for (int i = 0; i < UDefaults::kRegistryCount; ++i) {
        const TDefaultsRecord& r = records[i];
        // Other code indexes the table directly by id, as Registry()[id] does further down, so a
        // record out of place would answer for the wrong preference.
        EXPECT_EQ(int(r.id), i);
        std::string label = TypeLabel(r.value.type);
        ++all[label];
        if (r.key.Length() != 0) {
            ++keyed[label];
            // insert reports false in second when the key is already in the set. Two records
            // sharing a key could not both be found by looking it up.
            EXPECT_TRUE(keys.insert(r.key.c_str()).second) << "duplicate key " << r.key.c_str();
        }
    }
    // 229 keyed and 126 keyless records make 355, so the last id is 354.
    EXPECT_EQ(keys.size(), 229u);
    EXPECT_EQ(UDefaults::kRegistryCount - int(keys.size()), 126);
    // Records and keyed records of each kind: a check on the transcription of the table.
    std::map<std::string, int> expectAll{{"bool", 184}, {"code", 6},   {"int", 51}, {"float", 9},
                                         {"double", 6}, {"point", 14}, {"rect", 3}, {"string", 23},
                                         {"array", 15}, {"dict", 44}};
    // Float and double are left out and not listed as 0: a label enters the map only when a keyed
    // record of that kind is met, and a zero entry would make the maps differ.
    std::map<std::string, int> expectKeyed{{"bool", 100}, {"code", 6},    {"int", 24},   {"point", 14},
                                           {"rect", 3},   {"string", 23}, {"array", 15}, {"dict", 44}};
    EXPECT_EQ(all, expectAll);
    EXPECT_EQ(keyed, expectKeyed);
}

TEST(PreferenceRegistryTests, TheKeylessIdsAreExactlyTheInMemoryTunables) {
    // The 126 ids without a key, as ranges.
    const std::vector<std::pair<int, int>> ranges{
        {14, 14},   {23, 23},   {35, 36},   {42, 42},   {49, 49},   {53, 53},   {55, 55},
        {60, 60},   {65, 65},   {67, 69},   {104, 104}, {107, 138}, {140, 147}, {150, 159},
        {161, 170}, {174, 183}, {192, 192}, {204, 211}, {215, 224}, {232, 245}, {247, 255}};
    std::set<int> keyless;
    // Both ends of a range are included, so {107, 138} contributes 32 ids and {14, 14} one.
    for (auto [first, last] : ranges)
        for (int id = first; id <= last; ++id)
            keyless.insert(id);
    // The set merges overlapping ranges, so a slip in the list shows up here as a smaller count.
    ASSERT_EQ(keyless.size(), 126u);
    for (int id = 0; id < UDefaults::kRegistryCount; ++id) {
        // Comparing two truth values covers both directions: a listed id must have no key, and an
        // unlisted one must have one.
        EXPECT_EQ(UDefaults::StrKey(ID(id)).Length() == 0, keyless.count(id) == 1) << "id " << id;
    }
}

// Every record's default object is of the form its kind promises, so the typed store's readers
// can rely on it.
TEST(PreferenceRegistryTests, EveryDefaultObjectHasTheFormOfItsKind) {
    for (int i = 0; i < UDefaults::kRegistryCount; ++i) {
        RegistryID id = ID(i);
        KFTypeRef value = UDefaults::Value(id);
        switch (UDefaults::GetValueType(id)) {
        case UDefaults::kValueTypeBool:
            // Compared by identity with the two boolean constants, so a number such as 1 would
            // fail even though it might be read as true.
            EXPECT_TRUE(value == kKFBooleanTrue || value == kKFBooleanFalse) << i;
            break;
        case UDefaults::kValueTypeCode:
        case UDefaults::kValueTypeInt: {
            // A null result means an object of another type. The assertion is fatal because the
            // next line calls through the pointer.
            KFNumberRef n = cf_cast<KFNumberRef>(value);
            ASSERT_NE(n, nullptr) << i;
            // Codes are held as 64-bit integers just like ordinary ints, so only the record's type
            // tells the two apart.
            EXPECT_EQ(n->numberType(), QONumber::Type::kSInt64) << i;
            break;
        }
        case UDefaults::kValueTypeFloat:
        case UDefaults::kValueTypeDouble: {
            KFNumberRef n = cf_cast<KFNumberRef>(value);
            ASSERT_NE(n, nullptr) << i;
            // Single-precision defaults are held as 64-bit floats too, so one reader can serve
            // both kinds.
            EXPECT_EQ(n->numberType(), QONumber::Type::kFloat64) << i;
            break;
        }
        case UDefaults::kValueTypePoint:
        case UDefaults::kValueTypeRect:
        case UDefaults::kValueTypeString:
            // Points and rects have no object type of their own here: they are held as strings and
            // parsed when read.
            EXPECT_NE(cf_cast<KFStringRef>(value), nullptr) << i;
            break;
        case UDefaults::kValueTypeArray:
        case UDefaults::kValueTypeDict:
            // Collections have no default object, so whoever reads one must be ready for null.
            EXPECT_EQ(value, nullptr) << i;
            break;
        default:
            ADD_FAILURE() << "id " << i << " has type " << UDefaults::GetValueType(id);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Keys.

TEST(PreferenceRegistryTests, EveryKeyLooksUpItsOwnIdAndTunablesCannotBeFound) {
    for (int i = 0; i < UDefaults::kRegistryCount; ++i) {
        const TString& key = UDefaults::StrKey(ID(i));
        if (key.Length() == 0) {
            // Many records have an empty key, and looking it up must not answer with the first of
            // them.
            EXPECT_EQ(UDefaults::GetRegistryID(key), UDefaults::kNoPreference) << i;
        } else {
            EXPECT_EQ(int(UDefaults::GetRegistryID(key)), i) << key.c_str();
            // A copy made from text finds the id too: lookup is by content, not identity.
            EXPECT_EQ(int(UDefaults::GetRegistryID(TString(key.c_str()))), i) << key.c_str();
        }
    }
    // The reader also accepts the "not found" id and gives an empty key, so the result of a failed
    // lookup can be passed straight back in.
    EXPECT_EQ(UDefaults::StrKey(UDefaults::kNoPreference).Length(), 0);
}

TEST(PreferenceRegistryTests, KeyLookupIsExact) {
    struct Case {
        const char* key;
        int id;
    } cases[] = {
        {"ShowHardDrivesOnDesktop", 0},
        {"RXInfoPanesExpanded", 354},
        {"QOToolbar Configuration Browser", 353},
        {"_RXSortFoldersFirst", 171},
        {"_RXSortFoldersFirstOnDesktop", 172},
        {"MeridaneShowAllFiles", 21},
        {"PreferencesWindow.LastSelection", 198},
        {"umask", 191},
        {"", -1},
        {"showharddrivesondesktop", -1},  // case matters
        {"ShowHardDrivesOnDesktop ", -1}, // no trimming
        {"ShowHardDrives", -1},           // no prefix match
        {"IconViewOptions", -1},          // only the "_..." keys exist
        {"_RXDebugPrintColumnWidth", -1}, // read outside the registry
    };
    // The -1 expected for the failing lookups is kNoPreference.
    for (const Case& c : cases)
        EXPECT_EQ(int(UDefaults::GetRegistryID(TString(c.key))), c.id) << c.key;

    // A mutable string with a key's text finds it as well.
    QOMutableString* mutableKey = QOString::stringWithUTF8String("SpringingEnabled")->mutableCopyString();
    EXPECT_EQ(int(UDefaults::GetRegistryID(TString(mutableKey))), 24);
    // The mutable copy is owned here and must be released by hand. The TString made from it was a
    // temporary and is already gone.
    mutableKey->release();
}

TEST(PreferenceRegistryTests, KeysAreTheRegistrysOwnObjects) {
    // The store posts the registry's key object and observers match it by identity, so every call
    // must answer the same object.
    for (int id : {0, 8, 21, 171, 172, 354}) {
        // These are pointer comparisons: a new string with the same text would fail, just as it
        // would fail to match an observer's registration.
        KFStringRef first = UDefaults::StrKey(ID(id)).StringRef();
        EXPECT_EQ(UDefaults::StrKey(ID(id)).StringRef(), first);
        EXPECT_EQ(UDefaults::Registry()[id].key.StringRef(), first);
    }
}

// ---------------------------------------------------------------------------------------------
// Typed defaults.

TEST(PreferenceRegistryTests, SpotChecksOfKeysKindsAndDefaults) {
    struct BoolCase {
        int id;
        const char* key;
        bool value;
    } bools[] = {
        {0, "ShowHardDrivesOnDesktop", true},
        {1, "ShowHardDrivesOnDesktop-immutable", false},
        {8, "MeridaneShowAllExtensions", false},
        {14, "", true},
        {57, "SidebarTagsSctionDisclosedState", true}, // the key's own spelling
        {81, "ProhibitRovanPreferences", false},
        {139, "_RXTraceQuenbyStartup", false},
        {160, "FileSystemBasedSLFS", true},
        {171, "_RXSortFoldersFirst", false},
        {183, "", true},
    };
    // Ids 14 and 183 have no key but still carry a default, so an empty key in the list is an
    // expectation and not a gap.
    for (const BoolCase& c : bools) {
        EXPECT_EQ(UDefaults::StrKey(ID(c.id)), TString(c.key)) << c.id;
        EXPECT_EQ(UDefaults::GetValueType(ID(c.id)), UDefaults::kValueTypeBool) << c.id;
        EXPECT_EQ(UDefaults::BoolValue(ID(c.id)), c.value) << c.id;
    }

    struct IntCase {
        int id;
        const char* key;
        int32_t type;
        int64_t value;
    } ints[] = {
        {184, "RXPreferredViewStyle", UDefaults::kValueTypeCode, 'icnv'},
        {185, "RXPreferredSearchViewStyle", UDefaults::kValueTypeCode, 'icnv'},
        {188, "RXDefaultSearchScope", UDefaults::kValueTypeCode, 'SCev'},
        {189, "RXLastSearchScope", UDefaults::kValueTypeCode, 'SCcf'},
        {198, "PreferencesWindow.LastSelection", UDefaults::kValueTypeCode, 'GNRL'},
        {212, "SearchRecentsSavedViewStyle", UDefaults::kValueTypeCode, 'icnv'},
        {186, "RXPreferredSearchViewStyleVersion", UDefaults::kValueTypeInt, 0},
        {187, "SpringingDelayMilliseconds", UDefaults::kValueTypeInt, 668},
        {191, "umask", UDefaults::kValueTypeInt, -1},
        {192, "", UDefaults::kValueTypeInt, 5},
        {214, "RXFirstPopulationTimeout", UDefaults::kValueTypeInt, 250},
        {219, "", UDefaults::kValueTypeInt, 1000},
        {231, "TrashViewOptions_ListIconSize", UDefaults::kValueTypeInt, -1},
        {246, "DownloadsFolderListViewSettingsVersion", UDefaults::kValueTypeInt, 0},
        {255, "", UDefaults::kValueTypeInt, 2},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(UDefaults::StrKey(ID(c.id)), TString(c.key)) << c.id;
        EXPECT_EQ(UDefaults::GetValueType(ID(c.id)), c.type) << c.id;
        EXPECT_EQ(UDefaults::SInt64Value(ID(c.id)), c.value) << c.id;
        // The code reader works on plain ints as well and keeps the low 32 bits: 668 stays 668,
        // while -1 becomes 0xFFFFFFFF.
        EXPECT_EQ(UDefaults::OSTypeValue(ID(c.id)), uint32_t(c.value)) << c.id;
    }

    struct DoubleCase {
        int id;
        int32_t type;
        double value;
    } doubles[] = {
        {215, UDefaults::kValueTypeFloat, 104.55000305175781},
        {216, UDefaults::kValueTypeFloat, double(158.1f)},
        {218, UDefaults::kValueTypeFloat, double(0.6f)},
        {224, UDefaults::kValueTypeFloat, double(0.4f)},
        {244, UDefaults::kValueTypeFloat, 0},
        {245, UDefaults::kValueTypeFloat, 0.25},
        {247, UDefaults::kValueTypeDouble, 0},
        {248, UDefaults::kValueTypeDouble, 0.3},
        {253, UDefaults::kValueTypeDouble, 1},
        {254, UDefaults::kValueTypeDouble, 0.4},
    };
    for (const DoubleCase& c : doubles) {
        // Consistent with the keyed counts above, where neither float nor double appears.
        EXPECT_EQ(UDefaults::StrKey(ID(c.id)).Length(), 0) << c.id;
        EXPECT_EQ(UDefaults::GetValueType(ID(c.id)), c.type) << c.id;
        // Equality can be exact because the expected numbers take the same route: 0.6f widened to
        // double on both sides, or a double literal as it stands.
        EXPECT_EQ(UDefaults::DoubleValue(ID(c.id)), c.value) << c.id; // exact
    }
    // A float default is the single-precision value widened, not the decimal 0.6.
    EXPECT_NE(UDefaults::DoubleValue(ID(218)), 0.6);
}

TEST(PreferenceRegistryTests, GeometryDefaultsReadBackFromTheirText) {
    // Ids 256 to 269 are the 14 point records, and the three rects follow directly at 270 to 272.
    for (int id = 256; id <= 269; ++id) {
        EXPECT_EQ(UDefaults::GetValueType(ID(id)), UDefaults::kValueTypePoint) << id;
        EXPECT_EQ(UDefaults::PointValue(ID(id)), QOMakePoint(-1, -1)) << id;
    }
    EXPECT_EQ(UDefaults::StrKey(ID(256)), TString("BackupProgressWindowLocation"));
    EXPECT_EQ(UDefaults::StrKey(ID(269)), TString("PreviewOptionsWindow.Location"));
    EXPECT_EQ(UDefaults::RectValue(ID(270)), QOMakeRect(-1, -1, -1, -1));
    EXPECT_EQ(UDefaults::RectValue(ID(271)), QOMakeRect(-1, -1, -1, -1));
    // The one rect whose origin is 0, 0. Its size is still -1, -1 like the others.
    EXPECT_EQ(UDefaults::RectValue(ID(272)), QOMakeRect(0, 0, -1, -1));
    EXPECT_EQ(UDefaults::StrKey(ID(272)), TString("RXPreferencesWindow.Location"));
    // The defaults are held as geometry text, and every geometric reader goes through it: a point
    // record read as a size has the same two values.
    EXPECT_EQ(Text(UDefaults::StringValue(ID(256))), Text(QOStringFromPoint(QOMakePoint(-1, -1))));
    EXPECT_EQ(Text(UDefaults::StringValue(ID(272))), Text(QOStringFromRect(QOMakeRect(0, 0, -1, -1))));
    // The two numbers in the point's text are taken as width and height.
    EXPECT_EQ(UDefaults::SizeValue(ID(256)), QOMakeSize(-1, -1));
}

TEST(PreferenceRegistryTests, StringAndCollectionDefaults) {
    struct Case {
        int id;
        const char* key;
        const char* value;
    } cases[] = {
        {273, "NewWindowTargetPath", ""},
        {289, "TrashViewOptions_ViewStyle", ""},
        {290, "RXChronarVolumeOverride", "/Volumes/Mobrelle"},
        {291, "RXGroupViewBy", "None"},
        {293, "RK_RecentsArrangeBy", "Date Last Opened"},
        {294, "RK_SearchArrangeBy", "Date Last Opened"},
        {295, "RK_ArrangeBy", "None"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UDefaults::StrKey(ID(c.id)), TString(c.key)) << c.id;
        EXPECT_EQ(UDefaults::GetValueType(ID(c.id)), UDefaults::kValueTypeString) << c.id;
        // The empty default is an empty string object, not "no default".
        ASSERT_NE(UDefaults::StringValue(ID(c.id)), nullptr) << c.id;
        EXPECT_EQ(Text(UDefaults::StringValue(ID(c.id))), c.value) << c.id;
    }

    // Ids 296 to 310 are the 15 array records. Their string reading is null too, unlike that of
    // the string records above, whose empty default is a real object.
    for (int id = 296; id <= 310; ++id) {
        EXPECT_EQ(UDefaults::GetValueType(ID(id)), UDefaults::kValueTypeArray) << id;
        EXPECT_EQ(UDefaults::ArrayValue(ID(id)), nullptr) << id;
        EXPECT_EQ(UDefaults::StringValue(ID(id)), nullptr) << id;
    }
    // The 44 dictionary records run to the end of the table, so this bound has to move if a record
    // is appended.
    for (int id = 311; id <= 354; ++id) {
        EXPECT_EQ(UDefaults::GetValueType(ID(id)), UDefaults::kValueTypeDict) << id;
        EXPECT_EQ(UDefaults::DictionaryValue(ID(id)), nullptr) << id;
    }
    EXPECT_EQ(UDefaults::StrKey(ID(299)), TString("ListViewOptions_Columns"));
    EXPECT_EQ(UDefaults::StrKey(ID(314)), TString("RK_StandardViewSettings"));
    // Asked of a record of another kind, the collection readers answer null, never the string.
    EXPECT_EQ(UDefaults::ArrayValue(ID(290)), nullptr);
    EXPECT_EQ(UDefaults::DictionaryValue(ID(293)), nullptr);
}

// The text form of every kind of default (the store's string reading falls back on it). The
// number texts come from the formatters, so they are set up first.
class PreferenceRegistryTextTests : public ::testing::Test {
protected:
    void SetUp() override { InitializeFormatter(); }
    void TearDown() override { FinalizeFormatter(); }
    // As a member it outlives TearDown, so objects autoreleased during a test are let go only
    // after the formatters have been finalized.
    QOAutoreleasePool fPool;
};

TEST_F(PreferenceRegistryTextTests, StringValueIsTheTextFormOfTheDefault) {
    // The boolean texts are taken from TString's own conversion, so the cases check that
    // StringValue agrees with it. The check on "Yes" after the loop fixes the actual wording for
    // true.
    TString yes, no;
    yes.SetFromKFTypeRef(kKFBooleanTrue);
    no.SetFromKFTypeRef(kKFBooleanFalse);
    struct Case {
        int id;
        std::string text;
    } cases[] = {
        {184, "icnv"}, {188, "SCev"},   {198, "GNRL"},    {187, "668"},    {191, "-1"},
        {219, "1000"}, {215, "104.55"}, {217, "237.15"},  {218, "0.6"},    {244, "0"},
        {248, "0.3"},  {253, "1"},      {0, yes.c_str()}, {1, no.c_str()}, {291, "None"},
    };
    // Each kind takes its own form: a code becomes its four characters, and a float is rounded for
    // display, so id 215, held as 104.55000305175781, reads "104.55".
    for (const Case& c : cases)
        EXPECT_EQ(Text(UDefaults::StringValue(ID(c.id))), c.text) << c.id;
    EXPECT_EQ(yes, TString("Yes"));
    // An integer record read as a point goes through its text as well.
    EXPECT_EQ(UDefaults::PointValue(ID(187)), QOPointFromString(UDefaults::StringValue(ID(187))));
}

// ---------------------------------------------------------------------------------------------
// Building once.

// When this is the first use in the process (as in the race-detector run, which runs only these
// tests), the threads race to build the table; otherwise they race to read it.
TEST(PreferenceRegistryTests, TsanConcurrentFirstUseBuildsOneTable) {
    // Holds the threads back until all eight exist, so that their first calls overlap as much as
    // possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // Sized before any thread starts. Each thread writes only its own element, so the vectors need
    // no lock and never reallocate while in use.
    std::vector<const TDefaultsRecord*> seen(8);
    std::vector<int> ids(8), ints(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            // The three calls cover the table itself, the lookup by key and a typed reader, so
            // each of them is exercised under contention.
            seen[t] = UDefaults::Registry();
            ids[t] = UDefaults::GetRegistryID(TString("RXInfoPanesExpanded"));
            ints[t] = int(UDefaults::SInt64Value(UDefaults::RegistryID(187)));
        });
    }
    go = true;
    // Joining makes the threads' writes visible here; reading the vectors any earlier would itself
    // be a race.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t) {
        // Equal addresses show that all threads saw the same table, and the two values show that
        // it was complete when they read it.
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(ids[t], 354);
        EXPECT_EQ(ints[t], 668);
    }
}

} // namespace
