#include "Nodes/TComputerNode.h"

#include "Nodes/TChildrenIterator.h"
#include "Platform/Graphics/IconRef.h"

#include <atomic>

namespace {

TRENodeVector Volumes() {
    TRENodeVector volumes;
    NodeIteratorRef it = nullptr;
    if (NodeNewIterator(GetRootNode(), nullptr, kNodeIteratorStandard, &it) != kNodeNoErr) return volumes;
    for (NodeRef n = NodeIteratorFirst(it); n; n = NodeIteratorNext(it))
        volumes.push_back(TRENode(n, true));
    DisposeNodeIterator(it);
    return volumes;
}

std::atomic<TComputerNode*> sComputerNode{nullptr};

} // namespace

TComputerNode::TComputerNode() {
    IconRef icon = IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, 'fldr');
    fIcon = TIconRef(icon);
    if (icon) IconRefRelease(icon); // the copy's own acquisition; fIcon keeps one
    sComputerNode.store(this);
}

TComputerNode::~TComputerNode() {
    // An instance destroyed before Finalize leaves no dangling singleton behind.
    TComputerNode* self = this;
    sComputerNode.compare_exchange_strong(self, nullptr);
}

TComputerNode* TComputerNode::Singleton() {
    return sComputerNode.load();
}

void TComputerNode::Finalize() {
    sComputerNode.store(nullptr);
}

TRENode TComputerNode::FindChild(const TString& name) const {
    for (const TRENode& volume : Volumes()) {
        if (volume.Name() == name) return volume;
    }
    return TRENode();
}

NodeKindFlags TComputerNode::NodeIs(NodeKindFlags mask) const {
    return mask & kComputerNodeKinds;
}

TString TComputerNode::Name() const {
    return TRENode(GetRootNode(), true).Name();
}

TIconRef TComputerNode::Icon(uint32_t, uint32_t, int16_t*, bool) const {
    return fIcon;
}

std::unique_ptr<ICustomNodeIterator> TComputerNode::NewIterator(const TNodeObserver*, FetchProperties,
                                                                IterateOver scope, std::atomic<bool>*) const {
    return std::make_unique<TChildrenIterator>(Volumes(), scope, true);
}
