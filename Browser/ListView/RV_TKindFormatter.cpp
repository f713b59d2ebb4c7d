/*
 * Shortens kind names to fit a width. `TruncationTable` loads groups of localized texts, each from
 * the full form to the shortest, and `BuildTable` turns them into a map from a text to itself and
 * its shorter forms. `setWidth_forAttributes` measures every form once, so that the lookup for
 * each string only compares numbers.
 */
#include "Browser/ListView/RV_TKindFormatter.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Shared/TQOWeakPtr.h"

#include <cstdio>
#include <mutex>
#include <optional>

QO_DEFINE_CLASS(RV_TKindFormatter, QOFormatter)
QO_END_CLASS

namespace {

// Variant 1 of group 0 under "KIND_FORMATTER" has the key "KIND_FORMATTER_0_1". A key without a
// localized text gives `nullopt`, which `Load` uses as its end mark.
std::optional<TString> LocalizedVariant(const TString& baseKey, unsigned long group, unsigned long variant) {
    // Two 64-bit numbers take at most 20 digits each; with two underscores and the terminator that
    // is 43 characters.
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "_%lu_%lu", group, variant);
    TString key(baseKey);
    key.Append(suffix);
    TAutoRef<KFStringRef> found(TString::CopyLocalizedString(key, LocalizationTable(1)));
    if (!found) return std::nullopt;
    return TString(found.get());
}

// A group A, B, C gives A → [A, B, C] and B → [B, C]. C gets no entry, as nothing shorter follows
// it; for the same reason a group of one text is skipped.
template <class Map, class Make>
void BuildTable(const std::vector<std::vector<TString>>& lists, Map& map, Make make) {
    for (const std::vector<TString>& group : lists) {
        if (group.size() < 2) continue;
        for (size_t p = 0; p + 1 < group.size(); ++p) {
            // A text that occurs twice keeps the forms of its first occurrence.
            if (map.count(group[p])) continue;
            typename Map::mapped_type tail;
            for (size_t q = p; q < group.size(); ++q)
                tail.push_back(make(group[q]));
            map.emplace(group[p], std::move(tail));
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TruncationTable

const TruncationTable& TruncationTable::Instance(const TString& baseKey) {
    static std::once_flag sOnce;
    static TruncationTable* sTable = nullptr;
    // Only the first call loads, with its own key; later calls get that same table whatever key
    // they pass. The table is never deleted.
    std::call_once(sOnce, [&] {
        sTable = new TruncationTable;
        sTable->Load(baseKey);
    });
    return *sTable;
}

void TruncationTable::Load(const TString& baseKey) {
    name = baseKey;
    lists.clear();
    // Groups are numbered without gaps: the first group number without a full text ends the
    // table, so a group after a gap is never read (it would have no place in the list).
    for (unsigned long g = 0;; ++g) {
        std::vector<TString> group;
        for (unsigned long v = 0;; ++v) {
            std::optional<TString> text = LocalizedVariant(baseKey, g, v);
            if (!text) break;
            group.push_back(std::move(*text));
        }
        if (group.empty()) break;
        lists.push_back(std::move(group));
    }
}

void TruncationTable::BuildFormatterTable(TTruncationElementMap& map) const {
    // The width -1 stands for not yet measured; it counts as fitting any width from 0 up.
    BuildTable(lists, map, [](const TString& s) { return TruncationTableElement{s, -1}; });
}

void TruncationTable::BuildFormatterTable(TTruncationStringMap& map) const {
    BuildTable(lists, map, [](const TString& s) { return s; });
}

// ---------------------------------------------------------------------------------------------
// RV_TKindFormatter

RV_TKindFormatter* RV_TKindFormatter::sharedFormatter() {
    static TQOWeakPtr<RV_TKindFormatter> sShared;
    // The weak pointer does not keep the formatter alive: once its last user releases it, the next
    // call makes a new one. A caller that keeps the result must retain it.
    if (RV_TKindFormatter* shared = sShared.Lock()) return shared;
    RV_TKindFormatter* made = (new RV_TKindFormatter)->init();
    sShared = made;
    return static_cast<RV_TKindFormatter*>(made->autorelease());
}

RV_TKindFormatter* RV_TKindFormatter::init() {
    return initWithTruncationTable(TruncationTable::Instance(TString("KIND_FORMATTER")));
}

RV_TKindFormatter* RV_TKindFormatter::initWithTruncationTable(const TruncationTable& table) {
    _truncationTables.clear();
    table.BuildFormatterTable(_truncationTables);
    return this;
}

void RV_TKindFormatter::setWidth_forAttributes(double width, QODictionary* attributes) {
    // The pointer comparison also covers two null dictionaries; equal contents in another object
    // count as the same too, which avoids measuring again.
    const bool sameAttributes = _stringAttributes.get() == attributes ||
                                (_stringAttributes && attributes && _stringAttributes->isEqual(attributes));
    if (width == _width && sameAttributes) return;
    _width = width;
    _stringAttributes = attributes ? Autorelease(static_cast<QODictionary*>(attributes->copy())) : nullptr;
    for (auto& [key, elements] : _truncationTables)
        for (TruncationTableElement& element : elements)
            element.fWidth = measureTemplate_forAttributes(element.fString, _stringAttributes.get());
}

double RV_TKindFormatter::measureTemplate_forAttributes(const TString& string,
                                                        QODictionary* attributes) const {
    return QOStringSizeWithAttributes(string.StringRef(), attributes).width;
}

// Takes no account of the width: the set holds every form the kind may be displayed in, and just
// the kind itself when the table does not know it.
std::unordered_set<TString> RV_TKindFormatter::kindStringSetForFullKindString(const TString& kind) const {
    auto found = _truncationTables.find(kind);
    if (found == _truncationTables.end()) return {kind};
    std::unordered_set<TString> set;
    for (const TruncationTableElement& element : found->second)
        set.insert(element.fString);
    return set;
}

TString RV_TKindFormatter::stringForKindString(const TString& kind) const {
    auto found = _truncationTables.find(kind);
    if (found == _truncationTables.end()) return kind.Length() == 0 ? NoValueString() : kind;
    // The forms run from full to shortest, so the first that fits is the fullest. With widths 120,
    // 80 and 40, a limit of 90 gives the second; a limit of 30 fits none and gives the last,
    // although it is too wide.
    for (const TruncationTableElement& element : found->second)
        if (element.fWidth <= _width) return element.fString;
    return found->second.back().fString;
}

QOString* RV_TKindFormatter::stringForObjectValue(QOObject* value) {
    const QOString* text = qo_cast<QOString>(value);
    // A value that is not a string is looked up as an empty kind, which gives `NoValueString()`
    // unless the table has an entry for it.
    const TString result = stringForKindString(text ? TString(static_cast<KFStringRef>(text)) : TString());
    return Autorelease(static_cast<QOString*>(result.StringRef()->copy()));
}
