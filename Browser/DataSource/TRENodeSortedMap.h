// TRENodeSortedMap: one container's visible children (or its group nodes, or one group's members)
// in display order, with a hash index from node to position and each node's prefetched sorting
// data.
//
// Four kinds of change keep the order correct: nodes added, nodes removed, nodes whose sorting
// data changed, and a new comparator. Each is done either by sorting only the changed nodes and
// merging them into the order, or by a full sort, whichever an n·log2(n) estimate of the
// comparisons says is cheaper. Large sorts and merges run in parallel on a concurrent queue
// (rstd::parallel_sort and rstd::parallel_merge): those threads only look nodes up in the index
// and write the name class and digest fields of the sorting data of their own elements.
//
// Between operations: the order and the index hold the same nodes, each once; every entry's
// index is its position in the order; the order is sorted by the comparator over the stored
// sorting data (by node identity without a comparator).
//
// Every operation that sorts, merges or fetches sorting data first calls
// PrepareOptimizedComparator and holds the lock of its comparator's group manager for its whole
// run, so that the groups being compared cannot change.
//
// A map is a value: copying copies the index and the order and shares the comparator. It is not
// synchronised; its owner serialises access.
#pragma once

#include "Browser/DataSource/TNodeSortingData.h"
#include "Browser/DataSource/TRENodeComparator.h"
#include "Nodes/TRENodeVector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TRENodeSortedMap {
public:
    struct TMapData {
        uint64_t index = 0;
        TNodeSortingData sortingData;
    };
    using TComparatorPtr = std::shared_ptr<TRENodeComparator>;
    using TIndexMap = std::unordered_map<TRENode, TMapData>;

    // The position IndexForNode answers for a node that is not in the map.
    static constexpr size_t kNotFound = 0x7FFFFFFFFFFFFFFF;

    explicit TRENodeSortedMap(TComparatorPtr comparator);
    // The map of the nodes (AddNodes into an empty map).
    TRENodeSortedMap(const TRENodeVector& nodes, TComparatorPtr comparator);
    TRENodeSortedMap(const TRENodeSortedMap&) = default;
    TRENodeSortedMap(TRENodeSortedMap&&) noexcept = default;
    TRENodeSortedMap& operator=(const TRENodeSortedMap&) = default;
    TRENodeSortedMap& operator=(TRENodeSortedMap&&) noexcept = default;

    // Inserts the nodes not yet in the map at their sorted positions; `added` gets exactly the
    // inserted nodes, in display order. A node given twice is inserted once.
    bool AddNodes(const TRENodeVector& nodes, TRENodeVector& added);
    // Removes those of the nodes that are in the map; `removed` gets them in their former display
    // order. Nodes not in the map are ignored.
    bool RemoveNodes(const TRENodeVector& nodes, TRENodeVector& removed);
    // Fetches fresh sorting data for the nodes and moves those whose data changed to their new
    // positions; answers whether any position changed.
    bool ResortNodes(const TRENodeVector& nodes);
    // Installs a comparator and re-sorts (unless it equals the current one and `force` is false);
    // answers whether any position changed. Flipping the direction of a name order without
    // folders first only reverses the order.
    bool ApplySortComparator(TComparatorPtr comparator, bool force);
    // Adds the nodes of `other` that are not in this map; `added` gets them in display order.
    // With equal comparators the other map's sorting data is reused.
    bool Merge(const TRENodeSortedMap& other, TRENodeVector& added);

    bool Empty() const { return fIndex.empty(); }
    size_t Size() const { return fIndex.size(); }
    // The node's position, or kNotFound.
    size_t IndexForNode(const TRENode& node) const;
    // The node at the position, or the nil node when the position is not below the size.
    const TRENode& NodeAtIndex(size_t index) const;
    bool ContainsNode(const TRENode& node) const { return fIndex.find(node) != fIndex.end(); }
    void Swap(TRENodeSortedMap& other) noexcept;

    // The map's less-than over the stored sorting data (both nodes must be in the map): node
    // identity without a comparator, else whether the comparator puts the first node first.
    bool SortFunction(const TRENode& a, const TRENode& b) const;
    // Whether two sorting data sort alike: equal values, and each name the same object or both
    // present and equal. Digests and name classes are not compared.
    bool SortingRecordsAreEqual(const TNodeSortingData& a, const TNodeSortingData& b) const;
    // Sets the index of every node at `from` or later to its position; answers whether any
    // changed (false when `from` is not below the length of the order).
    bool UpdateIndexes(size_t from);

    const TRENodeVector& Order() const { return fOrder; }
    const TComparatorPtr& Comparator() const { return fComparator; }
    // The stored entry of a node, or null.
    const TMapData* DataForNode(const TRENode& node) const;

    // The cost rules: each answers whether merging is estimated to cost no more comparisons than
    // a full sort (for the last, whether walking the order beats sorting the new nodes).
    // Adding m nodes to n.
    static bool AddByMerge(size_t n, size_t m);
    // Re-sorting k changed nodes of n.
    static bool ResortByMerge(size_t n, size_t k);
    // Merging m nodes of another map into n.
    static bool MergeMapsByMerge(size_t n, size_t m);
    // After a full sort of t nodes of which m are new: collect the new ones by a walk of the
    // order rather than by sorting them.
    static bool FillAddedByWalking(size_t t, size_t m);

    // How the last operation on this thread ordered its nodes (for tests and diagnostics).
    enum class TSortPath : uint8_t { kNone, kMerge, kFullSort, kReverse };
    static TSortPath LastSortPath();

    // The index-based sort: sorts the nodes by their sorting data (one element per node, in the
    // same order), with digests where the comparator supports them, and answers the sorted
    // positions; the nodes are rebuilt in that order, the sorting data vector is not reordered.
    static std::vector<size_t> SortNodes(TRENodeVector& nodes, const TRENodeComparator* comparator,
                                         std::vector<TNodeSortingData>& sortingData);

private:
    TIndexMap fIndex;
    TRENodeVector fOrder;
    TComparatorPtr fComparator;
};
