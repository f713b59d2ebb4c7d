/*
 * Plans one change-list entry as outline operations, reading the payload, the mirror's rows and
 * the data source without changing them. Removals use old row positions, insertions use data
 * source positions, and both are planned before any move. For the moves, PositionsAfterChanges
 * works out where a row stands once the operations planned so far are made, and is told of each
 * further move as it is added. The operations must therefore be applied in exactly the order they
 * are listed.
 */
#include "Browser/ListView/TListOutlineChanges.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// A node's position in the parent's rows once the entry's removals, insertions and the moves
// planned so far are made, read from the mirror's entry as it stands (no copy of it is made).
class PositionsAfterChanges {
public:
    // Reads `payload` and `planned` only during construction; later moves come in through moved().
    // The mirror's entry is kept by pointer, so it must stay unchanged while positions are asked
    // for.
    PositionsAfterChanges(const TRENodeOrderedSet* entry, const TBVDSChangedPayload& payload,
                          const TListEntryChanges& planned)
        : fEntry(entry) {
        for (const TListOutlineOperation& operation : planned.operations) {
            if (operation.kind == TListOutlineOperation::Kind::Remove) {
                fRemoved.insert(fRemoved.end(), operation.indexes.begin(), operation.indexes.end());
            } else if (operation.kind == TListOutlineOperation::Kind::Insert) {
                for (size_t i = 0; i < operation.nodes.size(); ++i)
                    fInserted.emplace_back(operation.indexes[i], operation.nodes[i]);
            } else if (operation.kind == TListOutlineOperation::Kind::InsertAddedNodesAsRange) {
                // The range operation carries no nodes, so the positions are rebuilt from the
                // payload: with a fromIndex of 100, the third added node stands at 102.
                for (size_t i = 0; i < payload.addedNodes.size(); ++i)
                    fInserted.emplace_back(static_cast<QOUInteger>(operation.fromIndex) + i,
                                           payload.addedNodes[i]);
            }
        }
        // A node removed twice is one row.
        std::sort(fRemoved.begin(), fRemoved.end());
        fRemoved.erase(std::unique(fRemoved.begin(), fRemoved.end()), fRemoved.end());
        std::stable_sort(fInserted.begin(), fInserted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        fInsertedAt.reserve(fInserted.size());
        fShiftBelow.reserve(fInserted.size());
        // With insertions at 1 and 3 the thresholds are 1 and 2. A row left at 1 by the removals
        // has one threshold not above it and ends at 2; a row at 2 has two and ends at 4. Distinct
        // insertion indexes keep the thresholds ascending, as the binary search in indexOf needs.
        for (size_t j = 0; j < fInserted.size(); ++j) {
            fInsertedAt.emplace(fInserted[j].second, static_cast<QOInteger>(fInserted[j].first));
            // An old row ends at its position after the removals plus the number of inserted
            // rows before it: the j-th inserted row precedes it when its index less j is not above
            // that position.
            fShiftBelow.push_back(static_cast<QOInteger>(fInserted[j].first) - static_cast<QOInteger>(j));
        }
    }

    // -1 when the node has no row under the parent.
    QOInteger indexOf(const TRENode& node) const {
        QOInteger index;
        // Inserted nodes are looked up first, so a node both removed and added in one entry is
        // found at its new row instead of counting as gone.
        if (auto found = fInsertedAt.find(node); found != fInsertedAt.end()) {
            index = found->second;
        } else {
            const size_t old = fEntry ? fEntry->IndexForNode(node) : TRENodeOrderedSet::kNotFound;
            if (old == TRENodeOrderedSet::kNotFound) return -1;
            // The count of removed rows before the old one is how far it slides up: with rows 1
            // and 3 removed, old row 4 becomes 2. A hit on the row itself means it was removed.
            const auto removedBefore = std::lower_bound(fRemoved.begin(), fRemoved.end(), old);
            if (removedBefore != fRemoved.end() && *removedBefore == old) return -1;
            const QOInteger kept = static_cast<QOInteger>(old) - (removedBefore - fRemoved.begin());
            index =
                kept + (std::upper_bound(fShiftBelow.begin(), fShiftBelow.end(), kept) - fShiftBelow.begin());
        }
        // The moves are replayed in planning order, since each one's indexes are valid only after
        // those before it.
        for (const auto& [from, to] : fMoves)
            index = MovedIndex(index, from, to);
        return index;
    }

    // Call this for each planned move before the next indexOf, or later moves are computed from
    // positions that no longer hold.
    void moved(QOInteger from, QOInteger to) { fMoves.emplace_back(from, to); }

private:
    // Takes the row out at `from`, then puts it back at `to`, and follows another row through both
    // steps. For a move from 2 to 7, row 5 becomes 4; for a move from 6 to 1, row 3 stays 3 at the
    // removal and becomes 4 at the insertion.
    static QOInteger MovedIndex(QOInteger index, QOInteger from, QOInteger to) {
        if (index == from) return to;
        const QOInteger without = index > from ? index - 1 : index;
        return without >= to ? without + 1 : without;
    }

    // Null when the mirror has no rows for the parent; then only inserted nodes have a position.
    const TRENodeOrderedSet* fEntry;
    std::vector<size_t> fRemoved;
    std::vector<std::pair<QOUInteger, TRENode>> fInserted;
    std::unordered_map<TRENode, QOInteger> fInsertedAt;
    std::vector<QOInteger> fShiftBelow;
    std::vector<std::pair<QOInteger, QOInteger>> fMoves;
};

// Index-ordered nodes (stable among equal indexes) as the operation's lists.
TListOutlineOperation ByIndex(TListOutlineOperation::Kind kind, const TRENode& parent,
                              std::vector<std::pair<int64_t, const TRENode*>>& entries) {
    // Sorts the caller's vector in place. The pointers lead into the payload's own vectors, which
    // must outlive this call; the operation gets copies of the nodes.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    TListOutlineOperation operation;
    operation.kind = kind;
    operation.parent = parent;
    operation.nodes.reserve(entries.size());
    operation.indexes.reserve(entries.size());
    for (const auto& [index, node] : entries) {
        operation.nodes.push_back(*node);
        operation.indexes.push_back(static_cast<QOUInteger>(index));
    }
    return operation;
}

} // namespace

TListEntryChanges PlanListEntryChanges(const TBVDSChangedPayload& payload, const TListEntryPlanInput& input) {
    using Kind = TListOutlineOperation::Kind;
    TListEntryChanges plan;
    const TRENodeOrderedSet* entry = nullptr;
    if (input.mirror)
        if (auto found = input.mirror->find(input.parent); found != input.mirror->end())
            entry = &found->second;

    // Removals, only under a parent whose rows are shown, at the rows' positions now.
    if (!payload.removedNodes.empty() && input.parentShown && input.mirror) {
        std::vector<std::pair<int64_t, const TRENode*>> removed;
        for (size_t position = 0; position < payload.removedNodes.size(); ++position) {
            const TRENode& node = payload.removedNodes[position];
            const size_t index = entry ? entry->IndexForNode(node) : TRENodeOrderedSet::kNotFound;
            if (index == TRENodeOrderedSet::kNotFound) continue;
            removed.emplace_back(static_cast<int64_t>(index), &node);
            // Recorded before ByIndex sorts the rows, so departures keep the payload's order while
            // the operation's indexes ascend.
            plan.departures.push_back(position);
        }
        if (!removed.empty()) plan.operations.push_back(ByIndex(Kind::Remove, input.parent, removed));
    }

    // Additions at their places in the data source; a population slice's as they stand.
    if (!payload.addedNodes.empty() && input.children) {
        // A range skips indexOfChild and records no arrivals, but it still needs a children object
        // to get here.
        if (input.addedNodesRangeBase) {
            if (input.mirror) {
                TListOutlineOperation range;
                range.kind = Kind::InsertAddedNodesAsRange;
                range.parent = input.parent;
                range.fromIndex = *input.addedNodesRangeBase;
                plan.operations.push_back(std::move(range));
            }
        } else {
            std::vector<std::pair<int64_t, const TRENode*>> added;
            for (size_t position = 0; position < payload.addedNodes.size(); ++position) {
                const TRENode& node = payload.addedNodes[position];
                const int64_t index = input.children->indexOfChild(node);
                if (index < 0) continue;
                // Arrivals are recorded even without a mirror; only the insertion itself depends
                // on one.
                plan.arrivals.emplace_back(position, index);
                if (input.mirror) added.emplace_back(index, &node);
            }
            if (!added.empty()) plan.operations.push_back(ByIndex(Kind::Insert, input.parent, added));
        }
    }

    // Moves: a container whose every child moved is put in order whole instead.
    if (!payload.resortedNodes.empty() && input.children && input.mirror) {
        // The reorder stands in for the moves only: removals and insertions planned above stay
        // ahead of it in the list.
        if (payload.resortedNodes.size() == input.children->childCount()) {
            TListOutlineOperation reorder;
            reorder.kind = Kind::Reorder;
            reorder.parent = input.parent;
            plan.operations.push_back(std::move(reorder));
            return plan;
        }
        // Ascending new indexes let each predecessor settle before the node that follows it is
        // placed. Nodes the data source no longer lists are left out.
        std::map<int64_t, TRENode> byNewIndex;
        for (const TRENode& node : payload.resortedNodes) {
            const int64_t index = input.children->indexOfChild(node);
            if (index < 0) continue;
            byNewIndex[index] = node;
        }
        PositionsAfterChanges positions(entry, payload, plan);
        // Each node goes directly after its new predecessor, whatever the moves before it did.
        for (const auto& [newIndex, node] : byNewIndex) {
            const QOInteger current = positions.indexOf(node);
            QOInteger destination = newIndex;
            // A single moved node goes straight to its data source index, and index 0 has no
            // predecessor to look up.
            if (byNewIndex.size() != 1 && newIndex != 0) {
                const QOInteger predecessorIndex =
                    positions.indexOf(input.children->childAtIndex(static_cast<size_t>(newIndex - 1)));
                if (predecessorIndex < 0) continue;
                // The destination counts rows after the node is taken out. A node at 4 with its
                // predecessor at 1 goes to 2; a node at 1 with its predecessor at 4 goes to 4,
                // because the predecessor slides up to 3.
                destination = predecessorIndex < current ? predecessorIndex + 1 : predecessorIndex;
            }
            // A node already in place, often thanks to earlier moves, needs no operation; one
            // without a row cannot be moved.
            if (current == destination || current < 0 || destination < 0) continue;
            TListOutlineOperation move;
            move.kind = Kind::Move;
            move.parent = input.parent;
            move.nodes.push_back(node);
            move.fromIndex = current;
            move.toIndex = destination;
            plan.operations.push_back(std::move(move));
            positions.moved(current, destination);
        }
    }
    return plan;
}
