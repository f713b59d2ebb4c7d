#include "Commands/TCompletionNodeAndNames.h"

#include "Shared/ICollator.h"

#include <unicode/utf16.h>

#include <cstdint>
#include <unordered_map>
#include <utility>

TString PathNameForNode(const TRENode& node, bool rawName) {
    return rawName || node.IsVolume() ? node.RawName() : node.Name();
}

std::vector<TCompletionNodeAndNames> MakeCompletionNodesAndNames(const TRENodeVector& children) {
    std::vector<TCompletionNodeAndNames> entries;
    entries.reserve(children.size());
    // From a decomposed name to the entry that uses it and whether that entry was switched to its
    // file-system name.
    std::unordered_map<TString, std::pair<uint64_t, bool>> used;
    used.max_load_factor(1.0f);
    used.reserve(children.size());
    for (uint64_t j = 0; j < children.size(); ++j) {
        const TRENode& child = children[j];
        TString name = PathNameForNode(child, false);
        TString key = name.AsDecomposedUnicode();
        const auto [at, isNew] = used.try_emplace(key, j, false);
        if (isNew) {
            entries.push_back({child, std::move(name), std::move(key)});
            continue;
        }
        // Another child shows the same name: both go by their file-system names.
        if (!at->second.second) {
            TCompletionNodeAndNames& earlier = entries[at->second.first];
            earlier.fName = earlier.fNode.RawName();
            earlier.fDecomposedName = earlier.fName.AsDecomposedUnicode();
            at->second.second = true;
            used.insert_or_assign(earlier.fDecomposedName, std::pair<uint64_t, bool>(at->second.first, true));
        }
        TString rawName = child.RawName();
        TString rawKey = rawName.AsDecomposedUnicode();
        used.insert_or_assign(rawKey, std::pair<uint64_t, bool>(j, true));
        entries.push_back({child, std::move(rawName), std::move(rawKey)});
    }
    return entries;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
    return TSystemLocaleCollator::CompareFullUnits(a, b, caseSensitive, true, true) == 0;
}

bool NameBeginsWith(std::u16string_view name, std::u16string_view prefix, bool caseSensitive) {
    if (prefix.size() > name.size()) return false;
    if (prefix.empty()) return true;
    size_t length = prefix.size();
    if (length < name.size() && U16_IS_LEAD(name[length - 1]) && U16_IS_TRAIL(name[length])) --length;
    return NamesEqual(name.substr(0, length), prefix, caseSensitive);
}
