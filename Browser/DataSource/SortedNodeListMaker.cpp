// The display order of the node layer's sorted lists (Nodes/ISortedNodeList.h): the sorted map by
// display name, increasing, folders not first, as an ordinary container, registered when the
// library is loaded.
#include "Nodes/ISortedNodeList.h"

#include "Browser/DataSource/TRENodeSortedMap.h"

namespace {

class TSortedMapNodeList final : public ISortedNodeList {
public:
    explicit TSortedMapNodeList(const TRENodeVector& nodes)
        : fMap(nodes, std::make_shared<TRENodeComparator>(TRENodeComparatorParameters(
                          'dnam', true, false, kComparatorOrdinaryContainer, true, false))) {}

    bool AddNodes(const TRENodeVector& nodes) override {
        TRENodeVector added;
        fMap.AddNodes(nodes, added);
        return !added.empty();
    }
    bool RemoveNodes(const TRENodeVector& nodes) override {
        TRENodeVector removed;
        fMap.RemoveNodes(nodes, removed);
        return !removed.empty();
    }
    bool ResortNodes(const TRENodeVector& nodes) override { return fMap.ResortNodes(nodes); }
    bool Contains(const TRENode& node) const override { return fMap.ContainsNode(node); }
    const TRENodeVector& Order() const override { return fMap.Order(); }

private:
    TRENodeSortedMap fMap;
};

std::unique_ptr<ISortedNodeList> MakeSortedMapNodeList(const TRENodeVector& nodes) {
    return std::make_unique<TSortedMapNodeList>(nodes);
}

[[maybe_unused]] const bool kSortedNodeListRegistered =
    (ISortedNodeList::RegisterMaker(&MakeSortedMapNodeList), true);

} // namespace
