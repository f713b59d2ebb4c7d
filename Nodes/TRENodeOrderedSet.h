// TRENodeOrderedSet: an ordered sequence of distinct nodes that also answers, in constant time,
// at which position a node stands. The list and table views keep one per shown container and
// apply the insertions, moves and removals the data source reports with index sets; the icon
// fetcher and the drag source use it as an insertion-ordered set without duplicates.
//
// Invariant after every public operation: no node occurs twice, the map holds exactly the nodes
// of the sequence, and IndexForNode(NodeAtIndex(i)) == i. One owner serialises its use. A set made
// from nodes known to be distinct (`FromDistinctNodes`) makes its map at the first operation that
// needs it, so a long mirror that no change reaches costs one copy of its nodes.
//
// The positions live in a flat table keyed by the node's reference (open addressing, linear
// probing, at most half full): a lookup is one probe into one array, which a long pass over the
// nodes (a re-sort) can fetch some nodes ahead, and a changed position is written where it was
// found.
#pragma once

#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOIndexSet.h"

#include <cstddef>
#include <functional>
#include <cstdint>
#include <initializer_list>
#include <unordered_set>
#include <utility>
#include <vector>

class TRENodeOrderedSet {
public:
    // The position of a node that is not in the set.
    static constexpr size_t kNotFound = static_cast<size_t>(kQONotFound);

    TRENodeOrderedSet();
    TRENodeOrderedSet(std::initializer_list<TRENode> nodes);
    explicit TRENodeOrderedSet(const TRENodeVector& nodes);
    TRENodeOrderedSet(const TRENodeOrderedSet& other);
    TRENodeOrderedSet(TRENodeOrderedSet&& other) noexcept;
    TRENodeOrderedSet& operator=(TRENodeOrderedSet&& other) noexcept;
    TRENodeOrderedSet& operator=(std::initializer_list<TRENode> nodes);
    // The set of `nodes`, which hold no node twice (a container's children): the nodes are copied
    // in one pass and the position map waits for its first use.
    static TRENodeOrderedSet FromDistinctNodes(const TRENodeVector& nodes);

    // Empties the set; true when it was not empty.
    bool Clear();
    // Appends the nodes not yet present; true when the size changed.
    bool AddNodes(std::initializer_list<TRENode> nodes);
    // Appends the nodes of the range not yet present, in order; the first occurrence wins.
    void Insert(const TRENode* first, const TRENode* last);
    void Insert(TRENodeVector::const_iterator first, TRENodeVector::const_iterator last);
    // Inserts the i-th node at the i-th index of the set (positions after the insertion). A node
    // already present, or repeated in the list, is dropped together with its index. True when
    // the size changed. Indexes that would leave a gap change nothing and answer false.
    bool InsertNodes(const TRENodeVector& nodes, const QOIndexSet* indexes);
    // The same, taking the references of `nodes` when they go after the last node (a long list
    // filled run by run: no node is touched to take a reference of it). The nodes not taken (a
    // node already present, or any when the nodes go elsewhere) stay in `nodes`.
    bool InsertNodes(TRENodeVector&& nodes, const QOIndexSet* indexes);
    // Moves the i-th node to the i-th index (its position after the move). Nodes not in the set,
    // nodes already in place and indexes outside the set are ignored; true when anything moved.
    bool MoveNodes(const TRENodeVector& nodes, const QOIndexSet* indexes);
    bool RemoveNodes(std::initializer_list<TRENode> nodes);
    bool RemoveNodes(const TRENodeVector& nodes);
    bool RemoveNodes(const std::unordered_set<TRENode>& nodes);
    // Removes every node the test accepts, keeping the order of the rest; true when the size
    // changed.
    bool Remove_If(const std::function<bool(const TRENode&)>& test);
    // Renumbers the positions of the range; nothing for an empty range or one that ends beyond
    // the size.
    void UpdateIndexes(QORange range);
    void Reserve(size_t n);
    // Empties the set and hands over its nodes in order.
    TRENodeVector TakeNodes();
    // Takes the order of `nodes` when they are exactly the set's members, each once (a re-sort):
    // the set then equals one made from `nodes`, without copying a node. Otherwise nothing
    // changes and the answer is false. When taken, `oldIndexes` (if given) receives the
    // permutation: per new position, the node's position before.
    bool Reorder(const TRENodeVector& nodes, std::vector<size_t>* oldIndexes = nullptr);

    size_t IndexForNode(const TRENode& node) const;
    // The node at the position, or TRENode::kNilNode past the end.
    const TRENode& NodeAtIndex(size_t index) const;
    bool ContainsNode(const TRENode& node) const {
        EnsureIndex();
        return fIndex.Find(node) != nullptr;
    }
    size_t Size() const { return fNodes.size(); }
    bool Empty() const { return fNodes.empty(); }
    const TRENodeVector& Nodes() const { return fNodes; }

    // Node -> position. Keys are the nodes' references (the nil node's included); the sequence
    // holds the references, the table only their addresses. Also the index of other flat
    // per-node stores (the list's items by node). A slot is 12 bytes (a position below 2^32: a
    // table holds fewer entries than that): a long list keeps two tables (its rows, its items).
    class PositionTable {
    public:
        struct __attribute__((packed)) Slot {
            uintptr_t key;
            uint32_t position;
        };
        static constexpr uintptr_t kEmpty = ~uintptr_t(0);

        static uintptr_t KeyOf(const TRENode& node) { return reinterpret_cast<uintptr_t>(node.GetNodeRef()); }
        Slot* Find(const TRENode& node) { return Find(KeyOf(node)); }
        const Slot* Find(const TRENode& node) const { return const_cast<PositionTable*>(this)->Find(KeyOf(node)); }
        Slot* Find(uintptr_t key);
        // The slot of the node, made with `position` when missing (second: whether it was made).
        std::pair<Slot*, bool> Emplace(const TRENode& node, size_t position);
        // Sets the node's position, adding the node when missing.
        void Set(const TRENode& node, size_t position) { Emplace(node, position).first->position = position; }
        bool Erase(const TRENode& node);
        void Clear();
        // Room for `count` entries without growing.
        void Reserve(size_t count);
        size_t Size() const { return fCount; }
        // Fetches the slot a lookup of the node starts at.
        void Prefetch(const TRENode& node) const {
            if (!fSlots.empty()) __builtin_prefetch(&fSlots[Home(KeyOf(node))], 1);
        }

    private:
        size_t Home(uintptr_t key) const {
            return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> fShift);
        }
        void Grow(size_t capacity);

        std::vector<Slot> fSlots;
        size_t fCount = 0;
        unsigned fShift = 64;
    };

private:

    // Rehashes the map when it has fewer buckets than `count` entries need.
    void PrepareIndex(size_t count);
    // Makes the position map of a set made from distinct nodes, once.
    void EnsureIndex() const {
        if (fIndexPending) BuildIndex();
    }
    void BuildIndex() const;

    // Made on first use while fIndexPending; the sequence is the truth until then.
    mutable PositionTable fIndex;
    mutable bool fIndexPending = false;
    TRENodeVector fNodes;
};
