/*
 * Keeps a list of nodes in display order beside a hash index that holds each node's position and
 * sorting data. AddNodes and ResortNodes first put fetched data into the index, because
 * SortFunction looks nodes up there; a cost estimate then picks between merging the changed nodes
 * into the order and sorting everything. UpdateIndexes renumbers the index last, and until then
 * its positions are stale. Some full sorts go through SortedPositions, which may decide by digest,
 * so digests have to agree with CompareNodes or a later merge would start from a list its own
 * less-than calls unsorted.
 */
#include "Browser/DataSource/TRENodeSortedMap.h"

#include "Browser/DataSource/TGroupManager.h"
#include "Browser/DataSource/TOptimizedComparator.h"
#include "Browser/DataSource/TRENodeSortHelper.h"
#include "Nodes/CompareKFObjects.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/parallel_sort.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace {

// One value per thread, so maps used on different threads do not overwrite each other's answer.
// RemoveNodes never sorts and leaves it as it was.
thread_local TRENodeSortedMap::TSortPath tLastSortPath = TRENodeSortedMap::TSortPath::kNone;

// The guard matters for zero: log2(0) is minus infinity and 0 times that is NaN, which would make
// every cost comparison false. With it, zero nodes cost nothing; 8 nodes cost 8 * 3 = 24.
double NLog2N(double x) {
    return x > 0 ? x * std::log2(x) : 0.0;
}

TGroupManager* GroupManagerOf(const TRENodeSortedMap::TComparatorPtr& comparator) {
    return comparator ? comparator->GroupManager() : nullptr;
}

// The stored sorting data of every node of the order, in that order (the index's own elements,
// which stay where they are while the index is not changed).
std::vector<const TNodeSortingData*> StoredData(const TRENodeVector& order,
                                                const TRENodeSortedMap::TIndexMap& index) {
    // Pointers spare the sort a hash lookup in every comparison. Each node of the order must
    // already be in the index, since the result of find is dereferenced unchecked.
    std::vector<const TNodeSortingData*> stored;
    stored.reserve(order.size());
    for (const TRENode& node : order)
        stored.push_back(&index.find(node)->second.sortingData);
    return stored;
}

// The positions of the nodes in sorted order, by the sorting data `data(i)` of node i, with
// digests where the comparator supports them.
template <class DataAt>
std::vector<size_t> SortedPositions(const TRENode* node, size_t count, const TRENodeComparator* comparator,
                                    DataAt data) {
    // Sorting positions instead of nodes leaves nodes and data in place, so one number finds both
    // during the sort. Element i of the result is the old position of the node that belongs at i:
    // nodes C, A, B sorted by name give 1, 2, 0.
    std::vector<size_t> positions(count);
    std::iota(positions.begin(), positions.end(), size_t(0));
    if (!comparator) {
        rstd::parallel_sort(
            positions.begin(), positions.end(), [node](size_t a, size_t b) { return node[a] < node[b]; },
            nullptr);
    } else if (comparator->SupportsDigesting()) {
        // Two different digests decide; a missing one is computed once and kept in the data (each
        // position belongs to one thread of the sort at a time); otherwise the full comparison.
        const bool increasing = comparator->Increasing();
        rstd::parallel_sort(
            positions.begin(), positions.end(),
            [node, data, comparator, increasing](size_t a, size_t b) {
                // A node is never less than itself; answering here also avoids computing a digest
                // for such a comparison.
                if (a == b) return false;
                const TNodeSortingData& dataA = data(a);
                const TNodeSortingData& dataB = data(b);
                uint64_t da = dataA.fDigest, db = dataB.fDigest;
                if (da == kNameDigestNotComputed) da = dataA.fDigest = comparator->Digest(node[a], dataA);
                if (db == kNameDigestNotComputed) db = dataB.fDigest = comparator->Digest(node[b], dataB);
                // Digests ignore the direction, so it is applied here. Equal digests do not prove
                // equal names, and kNoNameDigest says nothing about the order, so both cases fall
                // through to CompareNodes.
                if (da != kNoNameDigest && db != kNoNameDigest && da != db)
                    return increasing ? da < db : da > db;
                return comparator->CompareNodes(node[a], dataA, node[b], dataB) == -1;
            },
            nullptr);
    } else {
        rstd::parallel_sort(
            positions.begin(), positions.end(),
            [node, data, comparator](size_t a, size_t b) {
                return a != b && comparator->CompareNodes(node[a], data(a), node[b], data(b)) == -1;
            },
            nullptr);
    }
    return positions;
}

// Rebuilds the nodes in the order of the positions.
void Reorder(TRENodeVector& nodes, const std::vector<size_t>& positions) {
    // The nodes are moved out, so each position must occur exactly once; a repeated one would pick
    // up a node already moved from. The positions themselves stay intact for the caller.
    TRENodeVector sorted;
    sorted.reserve(nodes.size());
    for (size_t p : positions)
        sorted.push_back(std::move(nodes[p]));
    nodes = std::move(sorted);
}

} // namespace

TRENodeSortedMap::TRENodeSortedMap(TComparatorPtr comparator) : fComparator(std::move(comparator)) {
    fIndex.max_load_factor(1.0f);
}

TRENodeSortedMap::TRENodeSortedMap(const TRENodeVector& nodes, TComparatorPtr comparator)
    : TRENodeSortedMap(std::move(comparator)) {
    TRENodeVector added;
    AddNodes(nodes, added);
}

// -- The cost rules: estimates of the comparisons, merging when the full sort costs at least as
// much.

bool TRENodeSortedMap::AddByMerge(size_t n, size_t m) {
    // Merging costs a sort of the m new nodes plus at most n + m - 1 comparisons. For n = 1000 and
    // m = 10 that is about 33 + 1009 = 1042 against some 10080 for the full sort, so it merges;
    // for n = 1 and m = 7 it is about 26.7 against 24, so it sorts everything.
    const double dn = double(n), dm = double(m);
    return NLog2N(dn + dm) >= NLog2N(dm) + dn + dm - 1;
}

bool TRENodeSortedMap::ResortByMerge(size_t n, size_t k) {
    // Here n already includes the k changed nodes. With n = 8 the full sort costs 24: k = 2 merges
    // at 9 + 2 = 11, while k = 6 needs about 13 + 15.5 and is sorted in full.
    const double dn = double(n), dk = double(k);
    return NLog2N(dn) >= dn + dk - 1 + NLog2N(dk);
}

bool TRENodeSortedMap::MergeMapsByMerge(size_t n, size_t m) {
    // There is no sorting term for m, because the incoming nodes already arrive in order. For t =
    // 8 the comparison is 24 against 7.
    const double t = double(n) + double(m);
    return NLog2N(t) >= t - 1;
}

bool TRENodeSortedMap::FillAddedByWalking(size_t t, size_t m) {
    // The walk is charged one step per node of the order plus one per new node for building the
    // set. With t = 1000, m = 200 walks (about 1529 against 1200), while m = 100 sorts (about 664
    // against 1100).
    return NLog2N(double(m)) >= double(t) + double(m);
}

TRENodeSortedMap::TSortPath TRENodeSortedMap::LastSortPath() {
    return tLastSortPath;
}

// -- Sorting.

bool TRENodeSortedMap::SortFunction(const TRENode& a, const TRENode& b) const {
    if (!fComparator) return a < b;
    // The sorts and merges need a strict less-than, so equal nodes answer false before any lookup.
    if (a == b) return false;
    const auto ia = fIndex.find(a);
    const auto ib = fIndex.find(b);
    QO_DEBUG_CHECK(ia != fIndex.end() && ib != fIndex.end(), "sorted map: compared a node it does not hold");
    return fComparator->CompareNodes(a, ia->second.sortingData, b, ib->second.sortingData) == -1;
}

std::vector<size_t> TRENodeSortedMap::SortNodes(TRENodeVector& nodes, const TRENodeComparator* comparator,
                                                std::vector<TNodeSortingData>& sortingData) {
    // The sort reads data[i] for each node without a bounds check, so a shorter vector would be
    // read past its end.
    QO_FATAL_CHECK(sortingData.size() == nodes.size(), "sorted map: one sorting data per node");
    const TNodeSortingData* data = sortingData.data();
    std::vector<size_t> positions =
        SortedPositions(nodes.data(), nodes.size(), comparator,
                        [data](size_t i) -> const TNodeSortingData& { return data[i]; });
    Reorder(nodes, positions);
    return positions;
}

bool TRENodeSortedMap::UpdateIndexes(size_t from) {
    bool changed = false;
    for (size_t i = from; i < fOrder.size(); ++i) {
        const auto it = fIndex.find(fOrder[i]);
        QO_DEBUG_CHECK(it != fIndex.end(), "sorted map: a node of the order is not in the index");
        // Writing only differing entries is what yields the answer. Entries fresh from AddNodes
        // hold 0 and those copied by Merge hold the other map's position, so both must pass
        // through here before any lookup by position.
        if (it->second.index != i) {
            it->second.index = i;
            changed = true;
        }
    }
    return changed;
}

// -- The operations.

bool TRENodeSortedMap::AddNodes(const TRENodeVector& nodes, TRENodeVector& added) {
    // Cleared before any early return, so the caller never sees old contents. For the same reason
    // `added` must not be the vector passed as `nodes`, which would be emptied before it is read.
    added.clear();
    tLastSortPath = TSortPath::kNone;
    if (nodes.empty()) return false;
    PrepareOptimizedComparator();
    const auto lock = TGroupManager::MakeLockGuard(GroupManagerOf(fComparator));

    fIndex.reserve(fIndex.size() + nodes.size());
    // Fetched for every given node, including those already held; their fresh data is dropped
    // below, as updating held nodes is the work of ResortNodes. Without a comparator, default data
    // keeps the loop the same.
    std::vector<TNodeSortingData> fetched =
        fComparator ? TRENodeSortHelper::FetchSortingDataForNodes(nodes, *fComparator)
                    : std::vector<TNodeSortingData>(nodes.size());
    QO_FATAL_CHECK(fetched.size() == nodes.size(), "sorted map: one sorting data per node");
    TRENodeVector newList;
    for (size_t i = 0; i < nodes.size(); ++i) {
        // A node already held, or given a second time, is not inserted and so never reaches
        // newList. That keeps the order free of duplicates and m equal to the number of new
        // entries.
        const auto [it, inserted] = fIndex.try_emplace(nodes[i]);
        if (!inserted) continue;
        it->second.sortingData = std::move(fetched[i]);
        newList.push_back(nodes[i]);
    }
    const size_t n = fOrder.size(), m = newList.size(), t = n + m;
    if (m == 0) return false;
    const auto less = [this](const TRENode& a, const TRENode& b) { return SortFunction(a, b); };

    if (AddByMerge(n, m)) {
        tLastSortPath = TSortPath::kMerge;
        added = std::move(newList);
        rstd::parallel_sort(added.begin(), added.end(), less, nullptr);
        // `added` is the caller's result, so the merge is fed a copy of it. `merged` gets its full
        // length beforehand because the merge writes through its iterators.
        TRENodeVector incoming(added), merged(t);
        rstd::parallel_merge(fOrder.begin(), fOrder.end(), incoming.begin(), incoming.end(), merged.begin(),
                             less, rstd::parallel_per_thread(t), nullptr);
        fOrder = std::move(merged);
        UpdateIndexes(0);
        return true;
    }

    tLastSortPath = TSortPath::kFullSort;
    const bool wasEmpty = fOrder.empty();
    if (wasEmpty)
        fOrder = newList;
    else
        fOrder.insert(fOrder.end(), newList.begin(), newList.end());
    // Sorted by the stored data itself: the index does not change until the order is rebuilt.
    const std::vector<const TNodeSortingData*> stored = StoredData(fOrder, fIndex);
    Reorder(fOrder, SortedPositions(
                        fOrder.data(), fOrder.size(), fComparator.get(),
                        [data = stored.data()](size_t i) -> const TNodeSortingData& { return *data[i]; }));
    UpdateIndexes(0);

    // When the map was empty every node in the order is new, so the sorted order is itself the
    // answer.
    if (wasEmpty) {
        added = fOrder;
    } else if (FillAddedByWalking(t, m)) {
        // Walking the sorted order yields the new nodes already in display order, with no further
        // comparisons.
        const std::unordered_set<TRENode> isNew(newList.begin(), newList.end());
        added.reserve(m);
        for (const TRENode& node : fOrder)
            if (isNew.count(node)) added.push_back(node);
    } else {
        added = std::move(newList);
        rstd::parallel_sort(added.begin(), added.end(), less, nullptr);
    }
    return true;
}

bool TRENodeSortedMap::RemoveNodes(const TRENodeVector& nodes, TRENodeVector& removed) {
    removed.clear();
    if (nodes.empty()) return false;
    // The set collapses repeated nodes and makes each test in the walk a hash lookup.
    const std::unordered_set<TRENode> toRemove(nodes.begin(), nodes.end());
    size_t first = fOrder.size();
    size_t kept = 0;
    // Compacts in place: kept nodes slide down over the gaps. Removing B and D from A, B, C, D
    // ends with kept = 2 and first = 1, leaving A, C.
    for (size_t i = 0; i < fOrder.size(); ++i) {
        if (toRemove.count(fOrder[i])) {
            // Must come before the move below, since a moved-from node could no longer serve as
            // the key.
            fIndex.erase(fOrder[i]);
            first = std::min(first, i);
            removed.push_back(std::move(fOrder[i]));
        } else {
            if (kept != i) fOrder[kept] = std::move(fOrder[i]);
            ++kept;
        }
    }
    if (removed.empty()) return false;
    fOrder.resize(kept);
    // Nodes in front of the first removed one have not moved, so renumbering starts there.
    UpdateIndexes(first);
    return true;
}

bool TRENodeSortedMap::ResortNodes(const TRENodeVector& nodes) {
    tLastSortPath = TSortPath::kNone;
    // Without a comparator the order is by identity, which no sorting data changes.
    if (nodes.empty() || !fComparator) return false;
    PrepareOptimizedComparator();
    const auto lock = TGroupManager::MakeLockGuard(fComparator->GroupManager());

    std::vector<TNodeSortingData> fresh = TRENodeSortHelper::FetchSortingDataForNodes(nodes, *fComparator);
    QO_FATAL_CHECK(fresh.size() == nodes.size(), "sorted map: one sorting data per node");
    TRENodeVector changed;
    std::unordered_set<TRENode> isChanged;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto it = fIndex.find(nodes[i]);
        // Nodes not in the map are ignored, and nodes whose data sorts alike keep their stored
        // data, including a digest already computed.
        if (it == fIndex.end() || SortingRecordsAreEqual(it->second.sortingData, fresh[i])) continue;
        it->second.sortingData = std::move(fresh[i]);
        // A node given twice must enter `changed` once, or k would be too large and the merge
        // would produce more than the n nodes `merged` has room for.
        if (isChanged.insert(nodes[i]).second) changed.push_back(nodes[i]);
    }
    if (changed.empty()) return false;

    const auto less = [this](const TRENode& a, const TRENode& b) { return SortFunction(a, b); };
    const size_t n = fOrder.size(), k = changed.size();
    if (ResortByMerge(n, k)) {
        tLastSortPath = TSortPath::kMerge;
        rstd::parallel_sort(changed.begin(), changed.end(), less, nullptr);
        // The nodes left after taking out the changed ones are still in order, because their data
        // is the same; the merge depends on that. Leaving changed nodes among them would break its
        // precondition.
        TRENodeVector rest;
        rest.reserve(n - k);
        for (TRENode& node : fOrder)
            if (!isChanged.count(node)) rest.push_back(std::move(node));
        TRENodeVector merged(n);
        rstd::parallel_merge(rest.begin(), rest.end(), changed.begin(), changed.end(), merged.begin(), less,
                             rstd::parallel_per_thread(n), nullptr);
        fOrder = std::move(merged);
    } else {
        tLastSortPath = TSortPath::kFullSort;
        rstd::parallel_sort(fOrder.begin(), fOrder.end(), less, nullptr);
    }
    // Can be false although data changed, for instance when a new value still sorts between the
    // same neighbours.
    return UpdateIndexes(0);
}

bool TRENodeSortedMap::ApplySortComparator(TComparatorPtr comparator, bool force) {
    tLastSortPath = TSortPath::kNone;
    // With `force`, an equal comparator still leads to a fresh fetch and sort.
    if (fComparator && !force && comparator && *fComparator == *comparator) return false;

    // Flipping the direction of a plain name order only reverses it: every step of a name
    // comparison follows the direction. Not with cloud libraries first, which stay first in
    // both directions.
    const bool reverse =
        fComparator && comparator && fComparator->SortBy() == 'dnam' && comparator->SortBy() == 'dnam' &&
        fComparator->Increasing() != comparator->Increasing() && !fComparator->FoldersFirst() &&
        !comparator->FoldersFirst() && fComparator->ContainerType() != 3 && comparator->ContainerType() != 3;
    // Installed only after `reverse` was worked out from both comparators. An empty map just takes
    // the new one.
    fComparator = std::move(comparator);
    if (fOrder.empty()) return false;

    if (reverse) {
        tLastSortPath = TSortPath::kReverse;
        std::reverse(fOrder.begin(), fOrder.end());
        UpdateIndexes(0);
        // Reversing a single node moves nothing.
        return fOrder.size() >= 2;
    }

    tLastSortPath = TSortPath::kFullSort;
    PrepareOptimizedComparator();
    const auto lock = TGroupManager::MakeLockGuard(GroupManagerOf(fComparator));
    if (!fComparator) {
        // Back to identity order; the stored data is not read.
        std::vector<TNodeSortingData> none(fOrder.size());
        SortNodes(fOrder, nullptr, none);
        return UpdateIndexes(0);
    }
    std::vector<TNodeSortingData> fresh = TRENodeSortHelper::FetchSortingDataForNodes(fOrder, *fComparator);
    // SortNodes reorders the nodes but not `fresh`, so the positions are needed to pair them
    // again.
    const std::vector<size_t> positions = SortNodes(fOrder, fComparator.get(), fresh);
    bool changed = false;
    // The node now at i was fetched at positions[i]: with positions 1, 2, 0 the first node takes
    // fresh[1]. Moving the data after the sort also keeps the digests computed during it. The loop
    // renumbers as it goes, so UpdateIndexes is not needed.
    for (size_t i = 0; i < fOrder.size(); ++i) {
        TMapData& entry = fIndex.find(fOrder[i])->second;
        changed |= entry.index != i;
        entry.index = i;
        entry.sortingData = std::move(fresh[positions[i]]);
    }
    return changed;
}

bool TRENodeSortedMap::Merge(const TRENodeSortedMap& other, TRENodeVector& added) {
    added.clear();
    tLastSortPath = TSortPath::kNone;
    if (other.Empty()) return false;
    // An empty map becomes a copy of the other, taking its comparator as well.
    if (Empty()) {
        *this = other;
        added = fOrder;
        return !added.empty();
    }
    if (!other.fComparator) return false;
    // A map without a comparator that holds nodes takes the other map's order first, so that its
    // own nodes are kept.
    if (!fComparator) ApplySortComparator(other.fComparator, true);
    // Data fetched for another comparator cannot be reused, so AddNodes fetches it anew under its
    // own lock.
    if (!(*fComparator == *other.fComparator)) {
        AddNodes(other.fOrder, added);
        return !added.empty();
    }

    // Equal comparators: the other map's order and sorting data hold here as they are.
    PrepareOptimizedComparator();
    const auto lock = TGroupManager::MakeLockGuard(fComparator->GroupManager());
    const auto otherLock = TGroupManager::MakeLockGuard(other.fComparator->GroupManager());
    fIndex.reserve(fIndex.size() + other.fIndex.size());
    TRENodeVector newList;
    // Walking the other map's order leaves newList in display order, since part of a sorted list
    // is still sorted. It can therefore be merged and handed out as `added` without a sort.
    for (const TRENode& node : other.fOrder) {
        if (fIndex.count(node)) continue;
        fIndex.emplace(node, other.fIndex.find(node)->second);
        newList.push_back(node);
    }
    if (newList.empty()) return false;

    const auto less = [this](const TRENode& a, const TRENode& b) { return SortFunction(a, b); };
    const size_t n = fOrder.size(), m = newList.size();
    added = newList;
    if (MergeMapsByMerge(n, m)) {
        tLastSortPath = TSortPath::kMerge;
        TRENodeVector merged(n + m);
        rstd::parallel_merge(fOrder.begin(), fOrder.end(), newList.begin(), newList.end(), merged.begin(),
                             less, rstd::parallel_per_thread(n + m), nullptr);
        fOrder = std::move(merged);
    } else {
        tLastSortPath = TSortPath::kFullSort;
        fOrder.insert(fOrder.end(), newList.begin(), newList.end());
        rstd::parallel_sort(fOrder.begin(), fOrder.end(), less, nullptr);
    }
    UpdateIndexes(0);
    return true;
}

// -- Lookups.

size_t TRENodeSortedMap::IndexForNode(const TRENode& node) const {
    const auto it = fIndex.find(node);
    return it == fIndex.end() ? kNotFound : size_t(it->second.index);
}

// kNotFound lies beyond any real size, so passing on a failed IndexForNode gives the nil node. The
// reference points into the order and must not be kept across a change to the map.
const TRENode& TRENodeSortedMap::NodeAtIndex(size_t index) const {
    return index < fOrder.size() ? fOrder[index] : TRENode::kNilNode;
}

// The pointer leads into the index itself and is no longer valid once the node is removed.
const TRENodeSortedMap::TMapData* TRENodeSortedMap::DataForNode(const TRENode& node) const {
    const auto it = fIndex.find(node);
    return it == fIndex.end() ? nullptr : &it->second;
}

void TRENodeSortedMap::Swap(TRENodeSortedMap& other) noexcept {
    fIndex.swap(other.fIndex);
    fOrder.swap(other.fOrder);
    fComparator.swap(other.fComparator);
}

bool TRENodeSortedMap::SortingRecordsAreEqual(const TNodeSortingData& a, const TNodeSortingData& b) const {
    // One missing name against a present one counts as different; CompareKFObjects is reached only
    // with two distinct, non-null objects.
    const auto same = [](KFTypeRef x, KFTypeRef y) { return x == y || (x && y && CompareKFObjects(x, y)); };
    return a.fValue == b.fValue && same(a.fDisplayName.get(), b.fDisplayName.get()) &&
           same(a.fRawName.get(), b.fRawName.get());
}
