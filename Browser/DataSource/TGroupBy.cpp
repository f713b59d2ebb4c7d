/*
 * Translates stored grouping names to codes and back through one table, built on first use and
 * only read afterwards.
 */
#include "Browser/DataSource/TGroupBy.h"

#include "Shared/TString.h"

#include <unordered_map>

namespace {

// Each code appears once, so the reverse scan gives the same name whatever the hash order.
const std::unordered_map<TString, TGroupBy>& GroupByNames() {
    static const std::unordered_map<TString, TGroupBy> sMap = [] {
        static const struct {
            const char* name;
            TGroupBy code;
        } kRows[] = {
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
        std::unordered_map<TString, TGroupBy> map;
        for (const auto& row : kRows)
            map.emplace(TString(row.name), row.code);
        return map;
    }();
    return sMap;
}

} // namespace

TGroupBy GroupByStringToGroupBy(KFStringRef name) {
    if (name == nullptr) return 0;
    TString text(name);
    if (text.Length() == 0) return 0;
    const auto& map = GroupByNames();
    if (auto it = map.find(text); it != map.end()) return it->second;
    // The legacy name stays out of the table; otherwise the reverse scan could return it for
    // 'kind'.
    return text == "Folder" ? 'kind' : 0;
}

KFStringRef GroupByToGroupByString(TGroupBy code) {
    const auto& map = GroupByNames();
    // Bound by reference, so the string comes from a key of the static map and not from a
    // temporary copy.
    for (const auto& [name, value] : map)
        if (value == code) return name.StringRef();
    // An unknown code falls back to the name of code 0.
    for (const auto& [name, value] : map)
        if (value == 0) return name.StringRef();
    return nullptr; // not reached: the table holds code 0
}
