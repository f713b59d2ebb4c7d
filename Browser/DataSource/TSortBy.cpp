/*
 * Translates sort keys to and from node properties, column identifiers and metadata attribute
 * names. One list of rows feeds three text-to-key maps: all identifiers, the built-in identifiers,
 * and the attribute names. Text is turned into a key by a hash lookup, and a key into text by a
 * scan of the same map, so a text dropped while a map was built is absent in both directions.
 * PropertyToSortBy reads the rows themselves and is not affected by that.
 */
#include "Browser/DataSource/TSortBy.h"

#include <vector>

namespace {

// The rows in the order the tables are built: key, identifier, built-in, metadata attribute
// (null: none).
struct SortKeyRow {
    TSortBy key;
    const char* identifier;
    bool builtin;
    const char* attribute;
};

// No key may appear twice, since FindText returns whichever match it meets first. A null attribute
// keeps the row out of the attribute table, while an empty one is still entered.
constexpr SortKeyRow kSortKeyRows[] = {
    {'none', "none", true, ""},
    {'grid', "grid", true, ""}, // same name as 'none': the first entry wins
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

enum class Table { kIdentifiers, kBuiltin, kAttributes };

TStringToSortByMap BuildTable(Table which) {
    std::vector<std::pair<TSortBy, const char*>> pairs;
    for (const SortKeyRow& row : kSortKeyRows) {
        switch (which) {
        case Table::kIdentifiers:
            pairs.emplace_back(row.key, row.identifier);
            break;
        case Table::kBuiltin:
            if (row.builtin) pairs.emplace_back(row.key, row.identifier);
            break;
        case Table::kAttributes:
            if (row.attribute) pairs.emplace_back(row.key, row.attribute);
            break;
        }
    }
    return BuildAndValidateStringToSortByMap(pairs.data(), pairs.size());
}

const TStringToSortByMap& IdentifierTable() {
    static const TStringToSortByMap sMap = BuildTable(Table::kIdentifiers);
    return sMap;
}
const TStringToSortByMap& BuiltinTable() {
    static const TStringToSortByMap sMap = BuildTable(Table::kBuiltin);
    return sMap;
}
const TStringToSortByMap& AttributeTable() {
    static const TStringToSortByMap sMap = BuildTable(Table::kAttributes);
    return sMap;
}

// The text of `key` in a table, or null.
KFStringRef FindText(const TStringToSortByMap& map, TSortBy key) {
    // A scan suffices for these small tables. The order of a hash map is unspecified, but that
    // does not matter here because each key has at most one text in a table. The reference comes
    // from a string inside a static table, which stays unchanged once built.
    for (const auto& [text, value] : map)
        if (value == key) return text.StringRef();
    return nullptr;
}

// Writes `out` only on success, so a caller's preset value survives a failed lookup.
bool Lookup(const TStringToSortByMap& map, KFStringRef text, TSortBy& out) {
    if (text == nullptr) return false;
    TString key(text);
    if (key.Length() == 0) return false;
    auto it = map.find(key);
    if (it == map.end()) return false;
    out = it->second;
    return true;
}

} // namespace

TStringToSortByMap BuildAndValidateStringToSortByMap(const std::pair<TSortBy, const char*>* pairs,
                                                     size_t count) {
    TStringToSortByMap map;
    // Set before reserve, which works out the number of buckets from the load factor; the
    // insertions below then cause no rehash.
    map.max_load_factor(1.0f);
    map.reserve(count);
    // emplace leaves an existing entry alone: "none" is stored for 'none' first, and the later
    // pair for 'grid' changes nothing.
    for (size_t i = 0; i < count; ++i)
        map.emplace(TString(pairs[i].second), pairs[i].first);
    return map;
}

TSortBy PropertyToSortBy(uint32_t property, TSortBy fallback) {
    // These codes are not keys of the table themselves, so they have to be translated before the
    // search: 'phys' becomes 'logs', and both size properties sort under one key.
    switch (property) {
    case 0:
        return 'none';
    case 'pnam':
        return 'dnam';
    case 'phys':
        return 'logs';
    case 'kind':
        return 'kipl';
    case 'labl':
        return 'ftat';
    default:
        break;
    }
    for (const SortKeyRow& row : kSortKeyRows)
        if (row.key == property) return property;
    return fallback;
}

TSortBy IdentifierToSortBy(KFStringRef identifier, TSortBy fallback) {
    TSortBy key = fallback;
    return Lookup(IdentifierTable(), identifier, key) ? key : fallback;
}

// The result 'none' is ambiguous: it stands for the identifier "none" as well as for a failed
// lookup. "kMDItemTitle" gives 'none' here, though IdentifierToSortBy maps it to 'ttle'.
TSortBy BuiltinIdentifierToSortBy(KFStringRef identifier) {
    TSortBy key = 'none';
    return Lookup(BuiltinTable(), identifier, key) ? key : 'none';
}

// 'grid' has no text of its own in the map, so SortByToIdentifier('grid', 'modd') gives
// "dateModified". The last step cannot fail because 'dnam' has a row.
KFStringRef SortByToIdentifier(TSortBy key, TSortBy fallback) {
    if (KFStringRef text = FindText(IdentifierTable(), key)) return text;
    if (KFStringRef text = FindText(IdentifierTable(), fallback)) return text;
    return FindText(IdentifierTable(), 'dnam');
}

// The sharing keys have no attribute: with 'ishp' as key and 'lsed' as fallback both searches
// fail, and the result is "kMDItemDisplayName".
KFStringRef SortByToGlimraAttribute(TSortBy key, TSortBy fallback) {
    if (KFStringRef text = FindText(AttributeTable(), key)) return text;
    if (KFStringRef text = FindText(AttributeTable(), fallback)) return text;
    return FindText(AttributeTable(), 'dnam');
}

// Neither having an attribute name nor being outside the built-in set is enough to qualify: 'modd'
// has an attribute and 'mdSi' is not built-in, yet both give false. A new metadata key therefore
// needs a case here as well as a row in the table.
bool SortByIsGlimraAttribute(TSortBy key) {
    switch (key) {
    case 'pDim':
    case 'RDim':
    case 'PDim':
    case 'durs':
    case 'ttle':
    case 'cdcs':
    case 'albm':
    case 'athr':
    case 'rcyr':
    case 'mgnr':
    case 'star':
    case 'atnm':
        return true;
    default:
        return false;
    }
}
