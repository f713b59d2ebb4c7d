// The alias table of the column view: for each alias node whose column is open, how many
// columns use it and the container shown in its place.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"

#include <cstdint>
#include <map>
#include <utility>

class TAliasesTargets : public std::map<TRENode, std::pair<uint64_t, TRENode>> {
public:
    // Makes the entry when missing (no use, nil target), adds one use and sets its target.
    void AddAliasTarget(const TRENode& alias, const TRENode& target);
    // One use less; the entry goes with its last use. Nothing for an alias without entry.
    void RemoveAliasTarget(const TRENode& alias);
    // The target shown for the alias, the nil node without entry.
    TRENode TargetOf(const TRENode& alias) const;
    // Sets the target, making the entry with no use when missing.
    void SetTarget(const TRENode& alias, const TRENode& target);
    uint64_t UseCountOf(const TRENode& alias) const;
};
