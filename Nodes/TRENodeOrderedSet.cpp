#include "Nodes/TRENodeOrderedSet.h"

#include "Platform/Object/QOCheck.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::vector<size_t> IndexList(const QOIndexSet* indexes) {
    std::vector<size_t> list;
    if (!indexes) return list;
    list.reserve(indexes->count());
    for (QOUInteger i : *indexes)
        list.push_back(i);
    return list;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The position table

TRENodeOrderedSet::PositionTable::Slot* TRENodeOrderedSet::PositionTable::Find(uintptr_t key) {
    if (fCount == 0) return nullptr;
    const size_t mask = fSlots.size() - 1;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
        Slot& slot = fSlots[i];
        if (slot.key == key) return &slot;
        if (slot.key == kEmpty) return nullptr;
    }
}

std::pair<TRENodeOrderedSet::PositionTable::Slot*, bool>
TRENodeOrderedSet::PositionTable::Emplace(const TRENode& node, size_t position) {
    const uintptr_t key = KeyOf(node);
    if ((fCount + 1) * 2 > fSlots.size()) Grow(std::max<size_t>(16, fSlots.size() * 2));
    const size_t mask = fSlots.size() - 1;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
        Slot& slot = fSlots[i];
        if (slot.key == key) return {&slot, false};
        if (slot.key == kEmpty) {
            slot.key = key;
            slot.position = static_cast<uint32_t>(position);
            ++fCount;
            return {&slot, true};
        }
    }
}

bool TRENodeOrderedSet::PositionTable::Erase(const TRENode& node) {
    Slot* found = Find(KeyOf(node));
    if (!found) return false;
    // Later entries of the same run move back into the hole when their home is not between the
    // hole and themselves, so every lookup still meets its entry before an empty slot.
    const size_t mask = fSlots.size() - 1;
    size_t hole = static_cast<size_t>(found - fSlots.data());
    for (size_t i = (hole + 1) & mask; fSlots[i].key != kEmpty; i = (i + 1) & mask) {
        const size_t home = Home(fSlots[i].key);
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            fSlots[hole] = fSlots[i];
            hole = i;
        }
    }
    fSlots[hole].key = kEmpty;
    --fCount;
    return true;
}

void TRENodeOrderedSet::PositionTable::Clear() {
    if (fCount == 0) return;
    for (Slot& slot : fSlots)
        slot.key = kEmpty;
    fCount = 0;
}

void TRENodeOrderedSet::PositionTable::Reserve(size_t count) {
    size_t capacity = std::max<size_t>(16, fSlots.size());
    while (capacity < count * 2)
        capacity *= 2;
    if (capacity != fSlots.size()) Grow(capacity);
}

void TRENodeOrderedSet::PositionTable::Grow(size_t capacity) {
    // At most half full: every position a table holds (below its count) fits a slot's 32 bits.
    QO_FATAL_CHECK(capacity <= (size_t(1) << 32), "too many entries for a position table");
    std::vector<Slot> old(capacity, Slot{kEmpty, 0});
    old.swap(fSlots);
    fShift = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
    const size_t mask = capacity - 1;
    for (const Slot& slot : old) {
        if (slot.key == kEmpty) continue;
        size_t i = Home(slot.key);
        while (fSlots[i].key != kEmpty)
            i = (i + 1) & mask;
        fSlots[i] = slot;
    }
}

// ---------------------------------------------------------------------------------------------

TRENodeOrderedSet::TRENodeOrderedSet() = default;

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
    fIndex.Clear();
    fIndex.Reserve(fNodes.size());
    for (size_t i = 0; i < fNodes.size(); ++i) {
        [[maybe_unused]] const bool fresh = fIndex.Emplace(fNodes[i], i).second;
        QO_DEBUG_CHECK(fresh, "a set made from distinct nodes holds a node twice");
    }
}

TRENodeOrderedSet::TRENodeOrderedSet(const TRENodeOrderedSet& other) : TRENodeOrderedSet() {
    other.EnsureIndex();
    fIndex = other.fIndex;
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
    other.fIndex = PositionTable();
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
    fIndex.Clear();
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
    fIndex.Reserve(count);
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
    // A long run (a slice of a first population) lies all over memory: each node's slot and the
    // node itself (its reference taken) are fetched some nodes ahead.
    constexpr ptrdiff_t kAhead = 16;
    for (const TRENode* p = first; p != last; ++p) {
        if (last - p > kAhead) {
            fIndex.Prefetch(p[kAhead]);
            __builtin_prefetch(p[kAhead].GetNodeRef(), 1);
        }
        if (fIndex.Emplace(*p, next).second) {
            fNodes.push_back(*p);
            ++next;
        }
    }
}

void TRENodeOrderedSet::Insert(TRENodeVector::const_iterator first, TRENodeVector::const_iterator last) {
    if (first == last) return;
    Insert(&*first, &*first + (last - first));
}

bool TRENodeOrderedSet::InsertNodes(TRENodeVector&& nodes, const QOIndexSet* indexes) {
    if (nodes.empty()) return false;
    EnsureIndex();
    const size_t size = fNodes.size();
    if (!indexes || indexes->count() < nodes.size() || indexes->firstIndex() != size)
        return InsertNodes(static_cast<const TRENodeVector&>(nodes), indexes);
    // Appended: the references move in. Only each node's slot is fetched ahead (the node itself
    // is not read).
    fNodes.reserve(size + nodes.size());
    if (nodes.size() >= 2) PrepareIndex(size + nodes.size());
    constexpr size_t kAhead = 16;
    size_t next = size;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i + kAhead < nodes.size()) fIndex.Prefetch(nodes[i + kAhead]);
        if (fIndex.Emplace(nodes[i], next).second) {
            fNodes.push_back(std::move(nodes[i]));
            ++next;
        }
    }
    return fNodes.size() != size;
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
        if (fIndex.Emplace(nodes[i], kNotFound).second) {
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
            fIndex.Erase(node);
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
        const PositionTable::Slot* found = fIndex.Find(node);
        if (!found || found->position == to || to >= size) continue;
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
        const size_t at = found->position;
        low = std::min({low, at, to});
        high = std::max({high, at, to});
    }
    if (moves.empty()) return false;

    if (moves.size() == 1) {
        const size_t from = fIndex.Find(moves.begin()->first)->position;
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
            fIndex.Erase(fNodes[read]);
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
    // A long renumbering (every row after an insertion near the top) waits on memory, not on
    // work: each node's slot is fetched some nodes ahead.
    constexpr size_t kAhead = 16;
    const size_t end = range.location + range.length;
    for (size_t p = range.location; p < end; ++p) {
        if (p + kAhead < end) fIndex.Prefetch(fNodes[p + kAhead]);
        fIndex.Set(fNodes[p], p);
    }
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
    const size_t count = fNodes.size();
    if (nodes.size() != count) return false;
    EnsureIndex();
    // First every node's slot, each fetched some nodes ahead (the slots lie all over the table),
    // checked before anything changes; then the positions are written into the slots found.
    constexpr size_t kAhead = 16;
    std::vector<PositionTable::Slot*> slots(count);
    std::vector<bool> taken(count, false);
    for (size_t i = 0; i < kAhead && i < count; ++i)
        fIndex.Prefetch(nodes[i]);
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) fIndex.Prefetch(nodes[i + kAhead]);
        PositionTable::Slot* found = fIndex.Find(nodes[i]);
        if (!found || taken[found->position]) return false;
        taken[found->position] = true;
        slots[i] = found;
    }
    TRENodeVector reordered;
    reordered.reserve(count);
    if (oldIndexes) {
        oldIndexes->clear();
        oldIndexes->reserve(count);
    }
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(slots[i + kAhead], 1);
        const size_t from = slots[i]->position;
        if (oldIndexes) oldIndexes->push_back(from);
        reordered.push_back(std::move(fNodes[from]));
        slots[i]->position = i;
    }
    fNodes = std::move(reordered);
    return true;
}

size_t TRENodeOrderedSet::IndexForNode(const TRENode& node) const {
    EnsureIndex();
    const PositionTable::Slot* found = fIndex.Find(node);
    return found ? found->position : kNotFound;
}

const TRENode& TRENodeOrderedSet::NodeAtIndex(size_t index) const {
    return index < fNodes.size() ? fNodes[index] : TRENode::kNilNode;
}
