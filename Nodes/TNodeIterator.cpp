#include "Nodes/TNodeIterator.h"

TNodeIterator::TNodeIterator(const TRENode& node, IterateOver scope, const TNodeObserver& observer)
    : fIterator(observer, node, scope) {}

TNodeIterator::TNodeIterator(const TRENode& node, FetchProperties fetch, IterateOver scope,
                             std::atomic<bool>* cancel)
    : fIterator(node, fetch, scope, cancel) {}

TNodeWithExtraChildrenIterator::TNodeWithExtraChildrenIterator(const TRENode& node,
                                                               const TRENodeVector& extras, IterateOver scope,
                                                               bool extrasPopulated,
                                                               const TNodeObserver& observer)
    : TChildrenIterator(extras, scope, extrasPopulated), fChildren(observer, node, scope) {}

TNodeWithExtraChildrenIterator::TNodeWithExtraChildrenIterator(const TRENode& node,
                                                               const TRENodeVector& extras,
                                                               FetchProperties fetch, IterateOver scope,
                                                               bool extrasPopulated,
                                                               std::atomic<bool>* cancel)
    : TChildrenIterator(extras, scope, extrasPopulated), fChildren(node, fetch, scope, cancel) {}

TRENode TNodeWithExtraChildrenIterator::First() const {
    if (TRENode extra = TChildrenIterator::First()) return extra;
    return fChildren.First();
}

TRENode TNodeWithExtraChildrenIterator::Next() const {
    if (AtEnd()) return fChildren.Next();
    if (TRENode extra = TChildrenIterator::Next()) return extra;
    return fChildren.First();
}

bool TNodeWithExtraChildrenIterator::IsFullyPopulated() const {
    return TChildrenIterator::IsFullyPopulated() && fChildren.IsFullyPopulated();
}
