// ICustomNodeIterator: the iterator a custom node hands out over its own children, in place of
// the library's listing. Its owner is the caller of TCustomNode::NewIterator. A nil node from
// First or Next ends the iteration.
#pragma once

#include "Nodes/TRENode.h"

#include <cstdint>

// Plain values passed through to the iterators: FetchProperties 1 asks the library to read each
// child's properties with the listing; IterateOver 1 asks for the visible children only, every
// other value for all of them.
using FetchProperties = uint32_t;
using IterateOver = uint32_t;

inline constexpr IterateOver kIterateOverVisible = 1;

class ICustomNodeIterator {
public:
    virtual ~ICustomNodeIterator() = default;
    virtual TRENode First() const = 0;
    virtual TRENode Next() const = 0;
    virtual bool IsFullyPopulated() const = 0;
    virtual size_t EstimatedSize() const = 0;
};
