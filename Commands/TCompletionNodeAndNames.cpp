/*
 * Builds one entry for each child of a folder, pairing the node with the name to match and that
 * name's decomposed form, and supplies the name comparisons. Both public overloads feed the same
 * builder, which differs only in where names come from: the nodes themselves or lists read
 * beforehand. Children whose display names coincide are told apart by their file-system names. The
 * equality and prefix tests both go through the system locale collator.
 */
#include "Commands/TCompletionNodeAndNames.h"

#include "Shared/ICollator.h"

#include <unicode/utf16.h>

#include <cstdint>
#include <unordered_map>
#include <utility>

// The condition groups as (rawName or IsVolume), so a volume gives its raw name even when rawName
// is false.
TString PathNameForNode(const TRENode& node, bool rawName) {
    return rawName || node.IsVolume() ? node.RawName() : node.Name();
}

namespace {

// The names of child j: its display name (or, for a volume, its file-system name) with that name
// decomposed, and its file-system name.
struct TNamesOfChild {
    TString name;
    TString key;
};

// Entry j belongs to child j, since each pass appends exactly one entry; the indexes kept in the
// map rely on this. If children 0, 1 and 2 all show "Docs" and their files are "a", "b" and "c",
// child 1 turns entry 0 into "a" and itself becomes "b"; child 2 then finds the flag set and only
// takes "c".
template <class NameOf, class FileNameOf>
std::vector<TCompletionNodeAndNames> MakeEntries(const TRENodeVector& children, NameOf nameOf,
                                                 FileNameOf fileNameOf) {
    std::vector<TCompletionNodeAndNames> entries;
    entries.reserve(children.size());
    // From a decomposed name to the entry that uses it and whether that entry was switched to its
    // file-system name.
    std::unordered_map<TString, std::pair<uint64_t, bool>> used;
    used.max_load_factor(1.0f);
    used.reserve(children.size());
    for (uint64_t j = 0; j < children.size(); ++j) {
        const TRENode& child = children[j];
        TNamesOfChild names = nameOf(j);
        const auto [at, isNew] = used.try_emplace(names.key, j, false);
        if (isNew) {
            entries.push_back({child, std::move(names.name), std::move(names.key)});
            continue;
        }
        // Another child shows the same name: both go by their file-system names.
        if (!at->second.second) {
            // Copied out before the map is inserted into below, because an insertion can rehash
            // and invalidate the iterator.
            const uint64_t earlierAt = at->second.first;
            TCompletionNodeAndNames& earlier = entries[earlierAt];
            earlier.fName = fileNameOf(earlierAt);
            earlier.fDecomposedName = earlier.fName.AsDecomposedUnicode();
            at->second.second = true;
            // The file-system name is registered too, so a later child that displays this very
            // name also counts as a clash.
            used.insert_or_assign(earlier.fDecomposedName, std::pair<uint64_t, bool>(earlierAt, true));
        }
        TString rawName = fileNameOf(j);
        TString rawKey = rawName.AsDecomposedUnicode();
        used.insert_or_assign(rawKey, std::pair<uint64_t, bool>(j, true));
        entries.push_back({child, std::move(rawName), std::move(rawKey)});
    }
    return entries;
}

} // namespace

std::vector<TCompletionNodeAndNames> MakeCompletionNodesAndNames(const TRENodeVector& children) {
    return MakeEntries(
        children,
        [&children](uint64_t j) {
            TString name = PathNameForNode(children[j], false);
            TString key = name.AsDecomposedUnicode();
            return TNamesOfChild{std::move(name), std::move(key)};
        },
        [&children](uint64_t j) { return children[j].RawName(); });
}

std::vector<TCompletionNodeAndNames> MakeCompletionNodesAndNames(const TRENodeVector& children,
                                                                 const TSmartGoto::TChildNames& names) {
    const size_t count = children.size();
    // The lists are matched to children by index, so if any length differs none is used and names
    // are read from the nodes.
    if (names.displayNames.size() != count || names.decomposedDisplayNames.size() != count ||
        names.fileNames.size() != count)
        return MakeCompletionNodesAndNames(children);
    return MakeEntries(
        children,
        [&children, &names](uint64_t j) {
            // PathNameForNode's choice, of the names already read.
            if (children[j].IsVolume()) {
                TString name = names.fileNames[j];
                TString key = name.AsDecomposedUnicode();
                return TNamesOfChild{std::move(name), std::move(key)};
            }
            return TNamesOfChild{names.displayNames[j], names.decomposedDisplayNames[j]};
        },
        [&names](uint64_t j) { return names.fileNames[j]; });
}

bool NamesEqual(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
    return TSystemLocaleCollator::CompareFullUnits(a, b, caseSensitive, true, true) == 0;
}

// Lengths are in UTF-16 units, so name and prefix need the same normalization form: a one-unit
// composed letter would be compared with only the base letter of a decomposed name.
bool NameBeginsWith(std::u16string_view name, std::u16string_view prefix, bool caseSensitive) {
    if (prefix.size() > name.size()) return false;
    if (prefix.empty()) return true;
    size_t length = prefix.size();
    // Keeps the cut from splitting a surrogate pair: with a name of one letter plus a pair and a
    // two-unit prefix, only the letter is compared.
    if (length < name.size() && U16_IS_LEAD(name[length - 1]) && U16_IS_TRAIL(name[length])) --length;
    return NamesEqual(name.substr(0, length), prefix, caseSensitive);
}
