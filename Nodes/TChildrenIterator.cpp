/*
 * Walks the copied list with one mutable cursor that First resets and Next moves on through
 * RawNext, so a single iterator serves one walk at a time.
 */
#include "Nodes/TChildrenIterator.h"

TChildrenIterator::TChildrenIterator(const TRENodeVector& nodes, IterateOver scope, bool populated)
    : fNodes(nodes), fScope(scope), fPopulated(populated) {}

TRENode TChildrenIterator::RawNext() const {
    // The cursor stops at the list's size, so calls past the end keep answering nil.
    if (AtEnd()) return TRENode();
    ++fCursor;
    return AtEnd() ? TRENode() : fNodes[fCursor];
}

TRENode TChildrenIterator::SkipInvisible(TRENode candidate) const {
    while (candidate && fScope == kIterateOverVisible && !candidate.IsVisible())
        candidate = RawNext();
    return candidate;
}

TRENode TChildrenIterator::First() const {
    fCursor = 0;
    return SkipInvisible(fNodes.empty() ? TRENode() : fNodes.front());
}

TRENode TChildrenIterator::Next() const {
    return SkipInvisible(RawNext());
}
