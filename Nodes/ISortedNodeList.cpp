/*
 * Hands out node lists through a registered maker held in an atomic pointer, and falls back to a
 * plain list in insertion order when there is none. The fallback pairs a set, which answers
 * membership, with a vector, which gives the order. Both must hold the same nodes, so each change
 * goes to the two together.
 */
#include "Nodes/ISortedNodeList.h"

#include "Shared/rovan_algorithm_extras.h"

#include <atomic>
#include <unordered_set>

namespace {

std::atomic<ISortedNodeList::Maker> gSortedNodeListMaker{nullptr};

// Without the browser's order: the nodes as given, each once.
class TUnsortedNodeList final : public ISortedNodeList {
public:
    explicit TUnsortedNodeList(const TRENodeVector& nodes) { AddNodes(nodes); }

    bool AddNodes(const TRENodeVector& nodes) override {
        bool added = false;
        // The set's insert decides: given A, B, A, the second A is refused and the order stays A,
        // B.
        for (const TRENode& node : nodes)
            if (fMembers.insert(node).second) {
                fOrder.push_back(node);
                added = true;
            }
        return added;
    }
    bool RemoveNodes(const TRENodeVector& nodes) override {
        bool removed = false;
        for (const TRENode& node : nodes)
            if (fMembers.erase(node)) {
                rovan_algorithm_extras::erase_first(fOrder, node);
                removed = true;
            }
        return removed;
    }
    // Insertion order does not depend on names, so a rename moves nothing.
    bool ResortNodes(const TRENodeVector&) override { return false; }
    bool Contains(const TRENode& node) const override { return fMembers.count(node) != 0; }
    const TRENodeVector& Order() const override { return fOrder; }

private:
    std::unordered_set<TRENode> fMembers;
    TRENodeVector fOrder;
};

} // namespace

std::unique_ptr<ISortedNodeList> ISortedNodeList::MakeInDisplayOrder(const TRENodeVector& nodes) {
    if (const Maker maker = gSortedNodeListMaker.load()) return maker(nodes);
    return std::make_unique<TUnsortedNodeList>(nodes);
}

void ISortedNodeList::RegisterMaker(Maker maker) {
    gSortedNodeListMaker.store(maker);
}
