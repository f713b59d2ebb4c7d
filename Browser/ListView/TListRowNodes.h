// The nodes of many outline rows at a time, for the walks over every row (select-all, its
// selection filter, type-select's candidates).
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOObject.h"

#include <vector>

namespace listrows {

inline TRENode NodeOfItem(QOObject* item) {
    RVNode* object = qo_cast<RVNode>(item);
    return object ? TRENode(object) : TRENode();
}

// Calls `each(i, node)` with the node of every item in turn (no node for an item that is none).
// Walks over many rows are bound by memory, one miss after another per row (outline node, item,
// node), so each item and then its node are fetched into the cache some rows ahead.
template <class Each> void ForEachNodeOfItems(const std::vector<QOObject*>& items, Each&& each) {
    constexpr size_t kAhead = 16;
    auto prefetch = [&](size_t i) {
        if (i + kAhead < items.size()) __builtin_prefetch(items[i + kAhead]);
        if (i < items.size())
            if (RVNode* ahead = qo_cast<RVNode>(items[i])) __builtin_prefetch(ahead->nodeRef());
    };
    for (size_t i = 0; i < kAhead && i < items.size(); ++i)
        __builtin_prefetch(items[i]);
    for (size_t i = 0; i < kAhead; ++i)
        prefetch(i);
    for (size_t i = 0; i < items.size(); ++i) {
        prefetch(i + kAhead);
        if (!each(i, NodeOfItem(items[i]))) return;
    }
}

} // namespace listrows
