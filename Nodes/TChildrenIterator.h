// The general iterators custom nodes build on: TChildrenIterator walks a fixed list of nodes
// (a copy made at construction), leaving out invisible ones when asked for the visible children.
#pragma once

#include "Nodes/ICustomNodeIterator.h"
#include "Nodes/TRENodeVector.h"

class TChildrenIterator : public ICustomNodeIterator {
public:
    TChildrenIterator(const TRENodeVector& nodes, IterateOver scope, bool populated);

    TRENode First() const override;
    TRENode Next() const override;
    // The flag given at construction.
    bool IsFullyPopulated() const override { return fPopulated; }
    // The number of nodes in the list, invisible ones included.
    size_t EstimatedSize() const override { return fNodes.size(); }

    // The node after the one last returned, with no visibility test; nil at the end.
    virtual TRENode RawNext() const;

protected:
    // Whether the list has been walked to its end.
    bool AtEnd() const { return fCursor >= fNodes.size(); }

private:
    TRENode SkipInvisible(TRENode candidate) const;

    TRENodeVector fNodes;
    mutable size_t fCursor = 0;
    IterateOver fScope;
    bool fPopulated;
};
