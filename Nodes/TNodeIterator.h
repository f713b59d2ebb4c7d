// The iterators custom nodes build on that wrap a library listing: TNodeIterator walks the
// children of a library node, TNodeWithExtraChildrenIterator yields a fixed list of extra nodes
// first and the children of a library node after them.
#pragma once

#include "Nodes/TChildrenIterator.h"
#include "Nodes/TRENodeIterator.h"

#include <atomic>

class TNodeObserver;

class TNodeIterator : public ICustomNodeIterator {
public:
    // Registers the observer for the node's children while it lists.
    TNodeIterator(const TRENode& node, IterateOver scope, const TNodeObserver& observer);
    // Off the main thread, with a cancel flag, waits until a folder still being gathered is complete.
    TNodeIterator(const TRENode& node, FetchProperties fetch, IterateOver scope, std::atomic<bool>* cancel);

    TRENode First() const override { return fIterator.First(); }
    TRENode Next() const override { return fIterator.Next(); }
    bool IsFullyPopulated() const override { return fIterator.IsFullyPopulated(); }
    size_t EstimatedSize() const override { return fIterator.EstimatedSize(); }

private:
    TRENodeIterator fIterator;
};

class TNodeWithExtraChildrenIterator : public TChildrenIterator {
public:
    TNodeWithExtraChildrenIterator(const TRENode& node, const TRENodeVector& extras, IterateOver scope,
                                   bool extrasPopulated, const TNodeObserver& observer);
    TNodeWithExtraChildrenIterator(const TRENode& node, const TRENodeVector& extras, FetchProperties fetch,
                                   IterateOver scope, bool extrasPopulated, std::atomic<bool>* cancel);

    // The extras, then the library children.
    TRENode First() const override;
    TRENode Next() const override;
    // Only when the extras are complete and so is the library listing.
    bool IsFullyPopulated() const override;
    // The base's count, the extras alone: the library children are not counted. (Inherited.)

private:
    TRENodeIterator fChildren;
};
