// Sort keys and group-by codes: the conversions between codes, column identifiers, metadata
// attribute names and stored grouping names.
#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TSortBy.h"
#include "Platform/Object/QOString.h"
#include "Shared/FourCharCodeText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null string reads as "<null>", so a conversion that returns no string at all can't pass for
// one that returns the empty attribute name of 'none'.
std::string Text(KFStringRef s) {
    return s ? s->utf8() : std::string("<null>");
}

QOString* Str(const char* text) {
    return QOString::stringWithUTF8String(text);
}

// One row feeds every conversion of the round-trip test. The attribute has three states: a name,
// "" for 'none', whose own name is empty, and null for a key such as 'grid', where the lookup must
// go on to the fallback.
struct KeyRow {
    TSortBy key;
    const char* identifier;
    // True for the keys BuiltinIdentifierToSortBy knows. It answers 'none' for the others, though
    // IdentifierToSortBy finds them.
    bool builtin;
    const char* attribute; // null: none of its own
};

// Every key of the stored format, in table order.
const KeyRow kKeys[] = {
    {'none', "none", true, ""},
    {'grid', "grid", true, nullptr},
    {'dnam', "name", true, "kMDItemDisplayName"},
    {'kipl', "kind", true, "kKindWithoutPlatform"},
    {'logs', "size", true, "kMDItemLogicalSize"},
    {'modd', "dateModified", true, "kMDItemFSContentChangeDate"},
    {'ishp', "shareOwner", true, nullptr},
    {'lsed', "shareLastEditor", true, nullptr},
    {'sinv', "invitationStatus", true, nullptr},
    {'ascd', "dateCreated", true, "kMDItemContentCreationDate"},
    {'ludt', "dateLastOpened", true, "kMDItemLastUsedDate"},
    {'pAdd', "dateAdded", true, "kMDItemDateAdded"},
    {'shvr', "version", true, "kMDItemVersion"},
    {'cmmt', "comments", true, "kComment"},
    {'ftat', "label", true, "_kMDItemRovanLabel"},
    {'ubqt', "ubiquity", true, "NimbraStatus"},
    {'mdSi', "glimraMenuOrder", false, "kMDQueryResultMenuRelevance"},
    {'pDim', "kMDItemPixelDimensions", false, "kMDItemPixelDimensions"},
    {'RDim', "kMDItemResolutionDimensions", false, "kMDItemResolutionDimensions"},
    {'PDim', "kMDItemPageDimensions", false, "kMDItemPageDimensions"},
    {'durs', "kMDItemDurationSeconds", false, "kMDItemDurationSeconds"},
    {'ttle', "kMDItemTitle", false, "kMDItemTitle"},
    {'cdcs', "kMDItemCodecs", false, "kMDItemCodecs"},
    {'albm', "kMDItemAlbum", false, "kMDItemAlbum"},
    {'athr', "kMDItemAuthors", false, "kMDItemAuthors"},
    {'rcyr', "kMDItemRecordingYear", false, "kMDItemRecordingYear"},
    {'mgnr', "kMDItemMusicalGenre", false, "kMDItemMusicalGenre"},
    {'star', "kMDItemStarRating", false, "kMDItemStarRating"},
    {'atnm', "kMDItemAudioTrackNumber", false, "kMDItemAudioTrackNumber"},
};

TEST(SortKeyTables, EveryKeyRoundTripsThroughEachTable) {
    // Pins the number of rows, so a row dropped from this list by accident is noticed rather than
    // silently left untested.
    ASSERT_EQ(std::size(kKeys), 29u);
    for (const KeyRow& row : kKeys) {
        SCOPED_TRACE(OSTypeAsString(row.key));
        EXPECT_EQ(Text(SortByToIdentifier(row.key, 'dnam')), row.identifier);
        // 'zzzz' is not a key of the table, so a failed lookup can't look like a match. In the
        // check above, the fallback 'dnam' would give "name", which only the row of 'dnam'
        // expects.
        EXPECT_EQ(IdentifierToSortBy(Str(row.identifier), 'zzzz'), row.key);
        EXPECT_EQ(BuiltinIdentifierToSortBy(Str(row.identifier)), row.builtin ? row.key : TSortBy('none'));
        EXPECT_EQ(PropertyToSortBy(row.key, 'zzzz'), row.key);
        EXPECT_EQ(SortByToProperty(row.key), row.key);
        // A key without an attribute of its own falls back, here to the kind's.
        EXPECT_EQ(Text(SortByToGlimraAttribute(row.key, 'kipl')),
                  row.attribute ? row.attribute : "kKindWithoutPlatform");
        // Having an attribute name is not enough: 'ftat' has one but is built in, so it gives
        // false. 'star' gives true. 'mdSi' is the exception, neither built in nor counted as an
        // attribute key.
        const bool attributeKey = !row.builtin && row.key != 'mdSi';
        EXPECT_EQ(SortByIsGlimraAttribute(row.key), attributeKey);
    }
}

// Matching is exact: a capital letter or a trailing space is enough to miss, and empty and null
// identifiers miss too. Each miss returns the caller's fallback unchanged, so "name " with 'kipl'
// gives 'kipl', not 'dnam'.
TEST(SortKeyTables, IdentifiersMatchExactlyAndFallBack) {
    struct Case {
        QOString* identifier;
        TSortBy fallback;
        TSortBy expected;
    } cases[] = {
        {Str("label"), 'none', 'ftat'}, {Str("Label"), 'modd', 'modd'}, // case counts
        {Str("name "), 'kipl', 'kipl'}, {Str(""), 'logs', 'logs'},
        {nullptr, 'logs', 'logs'},      {Str("kMDItemStarRating"), 'none', 'star'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdentifierToSortBy(c.identifier, c.fallback), c.expected);
    // The full lookup above finds this same identifier as 'star'. The built-in lookup takes no
    // fallback and reports a miss as 'none'.
    EXPECT_EQ(BuiltinIdentifierToSortBy(Str("kMDItemStarRating")), TSortBy('none'));
    EXPECT_EQ(BuiltinIdentifierToSortBy(Str("Name")), TSortBy('none'));
    EXPECT_EQ(BuiltinIdentifierToSortBy(nullptr), TSortBy('none'));
}

// The key is tried first, then the fallback, then the name. 'abcd' with 'kipl' gives "kind", while
// 'abcd' with 'wxyz' misses twice and ends at "name".
TEST(SortKeyTables, FallbackChainsEndAtTheName) {
    EXPECT_EQ(Text(SortByToIdentifier('abcd', 'kipl')), "kind");
    EXPECT_EQ(Text(SortByToIdentifier('abcd', 'wxyz')), "name");
    // 'ishp' is a known key, but it has no attribute, so the fallback's attribute is used just as
    // for an unknown key.
    EXPECT_EQ(Text(SortByToGlimraAttribute('ishp', 'logs')), "kMDItemLogicalSize");
    // 'grid' has no attribute of its own (its empty name is that of 'none').
    EXPECT_EQ(Text(SortByToGlimraAttribute('grid', 'grid')), "kMDItemDisplayName");
    // An empty attribute counts as found: 'none' gives "" and does not go on to the display name
    // of 'dnam'.
    EXPECT_EQ(Text(SortByToGlimraAttribute('none', 'dnam')), "");
    EXPECT_EQ(Text(SortByToGlimraAttribute('abcd', 'wxyz')), "kMDItemDisplayName");
}

// Some properties are other codes for a key, such as 'phys' for 'logs' and 'kind' for 'kipl'.
// Property 0 is a known value meaning 'none', so it must not take the fallback 'modd'; 'abcd' is
// unknown and does.
TEST(SortKeyTables, PropertiesMapToKeys) {
    struct Case {
        uint32_t property;
        TSortBy fallback;
        TSortBy expected;
    } cases[] = {
        {0, 'modd', 'none'},      {'pnam', 'none', 'dnam'}, {'phys', 'none', 'logs'},
        {'kind', 'none', 'kipl'}, {'labl', 'none', 'ftat'}, {'abcd', 'modd', 'modd'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropertyToSortBy(c.property, c.fallback), c.expected);
}

// The first pair with a given text wins: "x" stays with 'aaaa' and 'cccc' is dropped, so three
// pairs leave two entries.
TEST(SortKeyTables, BuildingDropsRepeatedTexts) {
    const std::pair<TSortBy, const char*> pairs[] = {{'aaaa', "x"}, {'bbbb', "y"}, {'cccc', "x"}};
    TStringToSortByMap map = BuildAndValidateStringToSortByMap(pairs, 3);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(TString("x")), TSortBy('aaaa'));
    EXPECT_LE(map.load_factor(), 1.0f);
}

// Group codes are not always the sort keys: name and kind are 'pnam' and 'kind' here but 'dnam'
// and 'kipl' there. "Label" is 'labl', while 'ftat', the sort key of "label", here stands for the
// tags.
TEST(GroupByNames, NamesAndCodes) {
    struct Case {
        const char* name;
        TGroupBy code;
    } table[] = {
        {"None", 0},
        {"Name", 'pnam'},
        {"Kind", 'kind'},
        {"Label", 'labl'},
        {"Size", 'logs'},
        {"Date Modified", 'modd'},
        {"Date Created", 'ascd'},
        {"Date Last Opened", 'ludt'},
        {"Date Added", 'pAdd'},
        {"Application Category", 'apcp'},
        {"Application", 'pOpn'},
        {"Rovan Tags", 'ftat'},
        {"Shared By", 'ishp'},
        {"Last Modified By", 'lsed'},
        {"Invitation Status", 'sinv'},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupByStringToGroupBy(Str(c.name)), c.code);
        EXPECT_EQ(Text(GroupByToGroupByString(c.code)), c.name);
        EXPECT_EQ(GroupByToProperty(c.code), c.code);
    }
}

// "Folder" is accepted on reading only. It becomes 'kind', which is written as "Kind", so a stored
// "Folder" does not survive a round trip.
TEST(GroupByNames, LegacyCaseAndUnknown) {
    EXPECT_EQ(GroupByStringToGroupBy(Str("Folder")), TGroupBy('kind'));
    EXPECT_EQ(Text(GroupByToGroupByString('kind')), "Kind");
    // Names match by exact case. A miss gives 0, which is also the code of "None", so a caller
    // can't tell an unknown name from no grouping.
    EXPECT_EQ(GroupByStringToGroupBy(Str("kind")), 0u);
    EXPECT_EQ(GroupByStringToGroupBy(Str("KIND")), 0u);
    EXPECT_EQ(GroupByStringToGroupBy(Str("Date modified")), 0u);
    EXPECT_EQ(GroupByStringToGroupBy(Str("")), 0u);
    EXPECT_EQ(GroupByStringToGroupBy(nullptr), 0u);
    EXPECT_EQ(Text(GroupByToGroupByString('zzzz')), "None");
}

} // namespace
