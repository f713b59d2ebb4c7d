// TRENodeVector: the ordered list of nodes that selections, drags, operations and change
// notifications carry. A vector of TRENode values with the usual sequence operations (copies
// retain each node, destruction releases them); order matters and duplicates are allowed.
//
// Only the data model and the sequence operations are here; the selection questions, derived
// lists and selection algorithms come later (Nodes/README.md).
#pragma once

#include "Nodes/TRENode.h"

#include <cstddef>
#include <vector>

class QOArray;

class TRENodeVector : public std::vector<TRENode> {
    using Base = std::vector<TRENode>;

public:
    using Base::Base;
    using Base::erase;
    TRENodeVector() = default;
    TRENodeVector(const Base& nodes) : Base(nodes) {}
    TRENodeVector(Base&& nodes) noexcept : Base(std::move(nodes)) {}
    // The library's node objects of the array, in order (anything else in it is skipped).
    explicit TRENodeVector(QOArray* nodes);

    // Removes the first min(n, size()) nodes.
    void pop_front(size_t n);
    // Removes every node that occurs in `other`, keeping the order of the rest; answers the new
    // end. Nothing happens when either vector is empty.
    iterator erase(const TRENodeVector& other);

    // Whether `b` has no more elements than `a` and every node of `b` occurs in `a` (true for an
    // empty `b`).
    static bool IncludesAll(const TRENodeVector& a, const TRENodeVector& b);
};
