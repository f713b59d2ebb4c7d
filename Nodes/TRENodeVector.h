// TRENodeVector: the ordered list of nodes that selections, drags, operations and change
// notifications carry. A vector of TRENode values with the usual sequence operations (copies
// retain each node, destruction releases them); order matters and duplicates are allowed.
// Beyond the sequence it answers the questions commands ask of a selection before they run, makes
// the derived lists (file-operation nodes, info nodes, ...) and runs the selection algorithms.
// Not locked: one thread at a time.
#pragma once

#include "Nodes/TRENode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QOArray;
class QOMutableArray;
class TRENodeIterator;
struct MEDesc;

class TRENodeVector : public std::vector<TRENode> {
    using Base = std::vector<TRENode>;

public:
    using Base::assign;
    using Base::Base;
    using Base::erase;
    TRENodeVector() = default;
    TRENodeVector(const Base& nodes) : Base(nodes) {}
    TRENodeVector(Base&& nodes) noexcept : Base(std::move(nodes)) {}
    // The library's node objects of the array, in order (anything else in it is skipped).
    explicit TRENodeVector(QOArray* nodes);
    // Every node of the iterator from its first.
    explicit TRENodeVector(const TRENodeIterator& iterator);

    // Removes the first min(n, size()) nodes.
    void pop_front(size_t n);
    // Removes every node that occurs in `other`, keeping the order of the rest; answers the new
    // end. Nothing happens when either vector is empty.
    iterator erase(const TRENodeVector& other);
    // The nodes made from the items of an inter-application descriptor list, in order; an item
    // that cannot be fetched is skipped, and a list that cannot be counted leaves the vector empty.
    void assign(const MEDesc& list);

    // Whether `b` has no more elements than `a` and every node of `b` occurs in `a` (true for an
    // empty `b`).
    static bool IncludesAll(const TRENodeVector& a, const TRENodeVector& b);

    // -- Questions about a selection. The capability tests look at the first `limit` nodes only
    // (menus pass 10 to stay cheap over large selections, 0x7fffffff asks about all of them; a
    // limit of 0 answers true unseen) and are false for an empty vector.
    bool CanMoveToTrash(int limit) const;
    bool CanChangeTags(int limit) const;
    bool CanShare() const;
    bool HasSnapshot() const;
    bool ContainsPBF() const;
    bool ContainsVolumes() const;
    // Bit (label index & 31) for each node's colour label.
    uint32_t ComputeColorIndexesUsed() const;
    // The favourite tags used by any and by all of the nodes; 255 and 0 when `count` is not the
    // size of the vector.
    void ComputeFavoriteTagsUsed(unsigned count, unsigned& usedByAny, unsigned& usedByAll) const;

    // -- Derived lists, in the order of the source, without nil results.
    static TRENodeVector InfoNodes(const TRENodeVector& v);
    static TRENodeVector FileOpNodes(const TRENodeVector& v);
    static TRENodeVector NodesToMoveOrDelete(const TRENodeVector& v);
    static TRENodeVector PresentationNodes(const TRENodeVector& v);
    // New mutable arrays: each node's URL (nodes without one skipped), and the library's node
    // object of each node the library still accepts.
    TQORef<QOMutableArray> ArrayOfURLs() const;
    static TQORef<QOMutableArray> ArrayOfRVNodes(const TRENodeVector& v);

    // -- Selection algorithms.
    // Sets `out` to the deepest folder that holds every node (the computer when they share none,
    // nil for an empty vector); answers whether all of them have the same parent.
    bool FindCommonParent(TRENode& out, TRENode::TParent how) const;
    // The nodes none of whose ancestors is a container of the list, in order.
    void FilterAncestry(TRENodeVector& out) const;
    // Removes each node whose replica original is already there, keeping the first.
    void RemoveRedundantReplicaNodes();
    // What may be opened or previewed of the selection: `originals` gets each kept node and
    // `resolved` what it stands for (the alias target with `resolveAliases`). Items in the trash
    // are dropped (with `checkTrash`; `interactive` tells the user why, and a cancel empties both
    // lists), and so are containers and applications unless allowed, and nodes the predicate
    // refuses. Main thread when `interactive`.
    void Filter(bool resolveAliases, bool interactive, bool checkTrash, bool allowContainers,
                bool allowApplications, bool (*predicate)(const TRENode&), TRENodeVector& resolved,
                TRENodeVector& originals) const;
};
