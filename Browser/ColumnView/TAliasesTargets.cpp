/*
 * Counts uses per alias on top of the map, so adds and removes must pair up; the target set last
 * holds for every user. Reads go through find and make no entry.
 */
#include "Browser/ColumnView/TAliasesTargets.h"

void TAliasesTargets::AddAliasTarget(const TRENode& alias, const TRENode& target) {
    auto& entry = (*this)[alias];
    ++entry.first;
    entry.second = target;
}

void TAliasesTargets::RemoveAliasTarget(const TRENode& alias) {
    auto found = find(alias);
    if (found == end()) return;
    // Also catches a count of 0, left by SetTarget alone, which would wrap around if decremented.
    if (found->second.first <= 1)
        erase(found);
    else
        --found->second.first;
}

TRENode TAliasesTargets::TargetOf(const TRENode& alias) const {
    auto found = find(alias);
    return found == end() ? TRENode() : found->second.second;
}

void TAliasesTargets::SetTarget(const TRENode& alias, const TRENode& target) { (*this)[alias].second = target; }

uint64_t TAliasesTargets::UseCountOf(const TRENode& alias) const {
    auto found = find(alias);
    return found == end() ? 0 : found->second.first;
}
