#include "ItemInfo/TNodeKeyCache.h"

#include "Nodes/CompareKFObjects.h"
#include "Platform/NodeServices/NodeServicesTypes.h"

namespace {

bool StandsForMetadataItem(const TRENode& node) {
    return node.NodeIsAll(kNodeIsSearchHit);
}

} // namespace

size_t TRENodeKeyCacheHasher::operator()(const TRENode& node) const {
    if (StandsForMetadataItem(node)) {
        const TRef<KFTypeRef> item = node.CopyMDItemRef();
        return reinterpret_cast<uintptr_t>(item.get()) >> 4;
    }
    return node.Hash();
}

bool TRENodeKeyCacheComparator::operator()(const TRENode& a, const TRENode& b) const {
    if (StandsForMetadataItem(a) && StandsForMetadataItem(b)) {
        const TRef<KFTypeRef> itemA = a.CopyMDItemRef();
        const TRef<KFTypeRef> itemB = b.CopyMDItemRef();
        if (itemA.get() == itemB.get()) return true;
        return itemA.get() && itemB.get() && CompareKFObjects(itemA.get(), itemB.get());
    }
    return a == b;
}
