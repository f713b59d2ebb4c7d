#include "Nodes/TRENodeOrderedSet.h"

#include "Platform/Object/QOCheck.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {
constexpr float kMaxLoadFactor = 1.0f;

std::vector<size_t> IndexList(const QOIndexSet* indexes) {
    std::vector<size_t> list;
    if (!indexes) return list;
    list.reserve(indexes->count());
    for (QOUInteger i : *indexes)
        list.push_back(i);
    return list;
}
} // namespace

TRENodeOrderedSet::TRENodeOrderedSet() {
    fIndex.max_load_factor(kMaxLoadFactor);
}

TRENodeOrderedSet::TRENodeOrderedSet(std::initializer_list<TRENode> nodes) : TRENodeOrderedSet() {
    Insert(nodes.begin(), nodes.end());
}

TRENodeOrderedSet::TRENodeOrderedSet(const TRENodeVector& nodes) : TRENodeOrderedSet() {
    Insert(nodes.begin(), nodes.end());
}

TRENodeOrderedSet TRENodeOrderedSet::FromDistinctNodes(const TRENodeVector& nodes) {
    TRENodeOrderedSet set;
    set.fNodes.reserve(nodes.size());
    // Each copy takes a reference, a write to the node: fetched some nodes ahead, since the nodes
    // lie all over memory and each write would otherwise wait for its own miss.
    constexpr size_t kAhead = 16;
    const size_t count = nodes.size();
    for (size_t i = 0; i < kAhead && i < count; ++i)
        __builtin_prefetch(nodes[i].GetNodeRef(), 1);
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(nodes[i + kAhead].GetNodeRef(), 1);
        set.fNodes.push_back(nodes[i]);
    }
    set.fIndexPending = !set.fNodes.empty();
    return set;
}

void TRENodeOrderedSet::BuildIndex() const {
    fIndexPending = false;
    fIndex.clear();
    fIndex.rehash(static_cast<size_t>(std::ceil(fNodes.size() / kMaxLoadFactor)));
    for (size_t i = 0; i < fNodes.size(); ++i) {
        [[maybe_unused]] const bool fresh = fIndex.emplace(fNodes[i], i).second;
        QO_DEBUG_CHECK(fresh, "a set made from distinct nodes holds a node twice");
    }
}

TRENodeOrderedSet::TRENodeOrderedSet(const TRENodeOrderedSet& other) : TRENodeOrderedSet() {
    other.EnsureIndex();
    fIndex.reserve(other.fIndex.size());
    fIndex.insert(other.fIndex.begin(), other.fIndex.end());
    fNodes = other.fNodes;
}

TRENodeOrderedSet::TRENodeOrderedSet(TRENodeOrderedSet&& other) noexcept : TRENodeOrderedSet() {
    *this = std::move(other);
}

TRENodeOrderedSet& TRENodeOrderedSet::operator=(TRENodeOrderedSet&& other) noexcept {
    if (&other == this) return *this;
    fIndex = std::move(other.fIndex);
    fNodes = std::move(other.fNodes);
    fIndexPending = other.fIndexPending;
    other.fIndexPending = false;
    other.fIndex.clear();
    other.fIndex.max_load_factor(kMaxLoadFactor);
    other.fNodes.clear();
    return *this;
}

TRENodeOrderedSet& TRENodeOrderedSet::operator=(std::initializer_list<TRENode> nodes) {
    Clear();
    Insert(nodes.begin(), nodes.end());
    return *this;
}

bool TRENodeOrderedSet::Clear() {
    const bool wasNotEmpty = !fNodes.empty();
    fIndexPending = false;
    fIndex.clear();
    fNodes.clear();
    return wasNotEmpty;
}

bool TRENodeOrderedSet::AddNodes(std::initializer_list<TRENode> nodes) {
    const size_t before = Size();
    Insert(nodes.begin(), nodes.end());
    return Size() != before;
}

void TRENodeOrderedSet::PrepareIndex(size_t count) {
    EnsureIndex();
    if (fIndex.bucket_count() < count) fIndex.rehash(static_cast<size_t>(std::ceil(count / kMaxLoadFactor)));
}

void TRENodeOrderedSet::Insert(const TRENode* first, const TRENode* last) {
    if (first == last) return;
    EnsureIndex();
    size_t next = fNodes.size();
    const size_t count = static_cast<size_t>(last - first);
    if (count >= 2) {
        fNodes.reserve(next + count);
        PrepareIndex(next + count);
    }
    for (const TRENode* p = first; p != last; ++p) {
        if (fIndex.emplace(*p, next).second) {
            fNodes.push_back(*p);
            ++next;
        }
    }
}

void TRENodeOrderedSet::Insert(TRENodeVector::const_iterator first, TRENodeVector::const_iterator last) {
    if (first == last) return;
    Insert(&*first, &*first + (last - first));
}

bool TRENodeOrderedSet::InsertNodes(const TRENodeVector& nodes, const QOIndexSet* indexes) {
    if (nodes.empty()) return false;
    EnsureIndex();
    const std::vector<size_t> given = IndexList(indexes);
    if (given.size() < nodes.size()) return false; // every node needs its index
    const size_t size = fNodes.size();
    if (given.front() == size) {
        Insert(nodes.begin(), nodes.end());
        return fNodes.size() != size;
    }

    // Keep the nodes that are new, with their indexes.
    TRENodeVector kept;
    std::vector<size_t> keptIndexes;
    kept.reserve(nodes.size());
    keptIndexes.reserve(nodes.size());
    PrepareIndex(size + nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (fIndex.emplace(nodes[i], kNotFound).second) {
            kept.push_back(nodes[i]);
            keptIndexes.push_back(given[i]);
        }
    }
    if (kept.empty()) return false;
    const size_t newSize = size + kept.size();
    // The indexes are increasing; the last must lie inside the grown sequence, or the insertion
    // would leave an empty slot. Such a request is refused whole.
    if (keptIndexes.back() >= newSize) {
        for (const TRENode& node : kept)
            fIndex.erase(node);
        return false;
    }

    // Positions below the first index keep their nodes; from there on the targets take the new
    // nodes in order and the other positions the old nodes in order. Filled from the end, in
    // place: each old node moves up by the new nodes that go below it, and leaves its slot before
    // that slot is filled (no node is copied, so none is retained and released again).
    const size_t firstIndex = keptIndexes.front();
    fNodes.resize(newSize);
    size_t newLeft = kept.size(), oldEnd = size;
    for (size_t p = newSize; p-- > firstIndex && newLeft > 0;) {
        if (keptIndexes[newLeft - 1] == p)
            fNodes[p] = std::move(kept[--newLeft]);
        else
            fNodes[p] = std::move(fNodes[--oldEnd]);
    }
    UpdateIndexes({firstIndex, newSize - firstIndex});
    return true;
}

bool TRENodeOrderedSet::MoveNodes(const TRENodeVector& nodes, const QOIndexSet* indexes) {
    const size_t size = fNodes.size();
    if (size < 2 || nodes.empty()) return false;
    EnsureIndex();
    const std::vector<size_t> given = IndexList(indexes);

    std::unordered_map<TRENode, size_t> moves; // node -> target position
    std::map<size_t, TRENode> targets;         // target position -> node
    size_t low = size, high = 0;
    for (size_t i = 0; i < given.size() && i < nodes.size(); ++i) {
        const TRENode& node = nodes[i];
        const size_t to = given[i];
        const auto found = fIndex.find(node);
        if (found == fIndex.end() || found->second == to || to >= size) continue;
        // Two nodes cannot end at one position: the later request for a taken target is ignored
        // (honouring it would leave another position empty).
        const auto taken = targets.find(to);
        if (taken != targets.end() && !(taken->second == node)) continue;
        const auto earlier = moves.find(node);
        if (earlier != moves.end()) {
            targets.erase(earlier->second);
            earlier->second = to;
        } else {
            moves.emplace(node, to);
        }
        targets[to] = node;
        low = std::min({low, found->second, to});
        high = std::max({high, found->second, to});
    }
    if (moves.empty()) return false;

    if (moves.size() == 1) {
        const size_t from = fIndex[moves.begin()->first];
        const size_t to = moves.begin()->second;
        const size_t distance = from < to ? to - from : from - to;
        if (distance == 1) {
            std::swap(fNodes[from], fNodes[to]);
        } else {
            TRENode moving = std::move(fNodes[from]);
            if (from < to)
                std::move(fNodes.begin() + from + 1, fNodes.begin() + to + 1, fNodes.begin() + from);
            else
                std::move_backward(fNodes.begin() + to, fNodes.begin() + from, fNodes.begin() + from + 1);
            fNodes[to] = std::move(moving);
        }
        UpdateIndexes({std::min(from, to), distance + 1});
        return true;
    }

    TRENodeVector moved(fNodes.size());
    std::copy(fNodes.begin(), fNodes.begin() + low, moved.begin());
    std::copy(fNodes.begin() + high + 1, fNodes.end(), moved.begin() + high + 1);
    size_t nextFree = low;
    for (size_t p = low; p <= high; ++p) {
        const auto move = moves.find(fNodes[p]);
        if (move != moves.end()) {
            moved[move->second] = fNodes[p];
            continue;
        }
        while (targets.count(nextFree))
            ++nextFree;
        moved[nextFree++] = fNodes[p];
    }
    fNodes = std::move(moved);
    UpdateIndexes({low, high - low + 1});
    return true;
}

bool TRENodeOrderedSet::RemoveNodes(std::initializer_list<TRENode> nodes) {
    return RemoveNodes(std::unordered_set<TRENode>(nodes.begin(), nodes.end()));
}

bool TRENodeOrderedSet::RemoveNodes(const TRENodeVector& nodes) {
    return RemoveNodes(std::unordered_set<TRENode>(nodes.begin(), nodes.end()));
}

bool TRENodeOrderedSet::RemoveNodes(const std::unordered_set<TRENode>& nodes) {
    if (nodes.empty()) return false;
    return Remove_If([&nodes](const TRENode& node) { return nodes.count(node) != 0; });
}

bool TRENodeOrderedSet::Remove_If(const std::function<bool(const TRENode&)>& test) {
    EnsureIndex();
    const size_t size = fNodes.size();
    size_t lowest = size;
    size_t write = 0;
    for (size_t read = 0; read < size; ++read) {
        if (test(fNodes[read])) {
            fIndex.erase(fNodes[read]);
            lowest = std::min(lowest, read);
            continue;
        }
        if (write != read) fNodes[write] = std::move(fNodes[read]);
        ++write;
    }
    fNodes.resize(write);
    if (lowest < write) UpdateIndexes({lowest, write - lowest});
    return write != size;
}

void TRENodeOrderedSet::UpdateIndexes(QORange range) {
    if (range.length == 0 || range.location + range.length > fNodes.size()) return;
    EnsureIndex();
    for (size_t p = range.location; p < range.location + range.length; ++p)
        fIndex[fNodes[p]] = p;
}

TRENodeVector TRENodeOrderedSet::TakeNodes() {
    TRENodeVector taken = std::move(fNodes);
    Clear();
    return taken;
}

void TRENodeOrderedSet::Reserve(size_t n) {
    PrepareIndex(n);
    fNodes.reserve(n);
}

bool TRENodeOrderedSet::Reorder(const TRENodeVector& nodes, std::vector<size_t>* oldIndexes) {
    if (nodes.size() != fNodes.size()) return false;
    EnsureIndex();
    std::vector<std::unordered_map<TRENode, size_t>::iterator> entries;
    entries.reserve(nodes.size());
    std::vector<bool> taken(fNodes.size(), false);
    for (const TRENode& node : nodes) {
        const auto found = fIndex.find(node);
        if (found == fIndex.end() || taken[found->second]) return false;
        taken[found->second] = true;
        entries.push_back(found);
    }
    TRENodeVector reordered;
    reordered.reserve(fNodes.size());
    if (oldIndexes) {
        oldIndexes->clear();
        oldIndexes->reserve(entries.size());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (oldIndexes) oldIndexes->push_back(entries[i]->second);
        reordered.push_back(std::move(fNodes[entries[i]->second]));
        entries[i]->second = i;
    }
    fNodes = std::move(reordered);
    return true;
}

size_t TRENodeOrderedSet::IndexForNode(const TRENode& node) const {
    EnsureIndex();
    const auto found = fIndex.find(node);
    return found == fIndex.end() ? kNotFound : found->second;
}

const TRENode& TRENodeOrderedSet::NodeAtIndex(size_t index) const {
    return index < fNodes.size() ? fNodes[index] : TRENode::kNilNode;
}
