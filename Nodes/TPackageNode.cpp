#include "Nodes/TPackageNode.h"

TRENode TPackageNode::CreatePackageNode(const TRENode& node) {
    TRENode package = node.GetSource();
    if (package.NodeIsAny(kNodeIsSearchHit)) package = package.GetTargetedNode();
    if (std::pair<TRENode, TPackageNode*> found = FindNode(package); found.second)
        return std::move(found.first);
    return MakeInstance<TPackageNode>(package).first;
}

std::pair<TRENode, TPackageNode*> TPackageNode::FindNode(const TRENode& node) {
    // The registry is keyed by source, so the node is reduced to its source before the lookup.
    std::pair<TRENode, TPackageNode*> registered = FindProxyWithType<TPackageNode>(node.GetSource());
    if (registered.second) return registered;
    if (TPackageNode* own = FindWithType<TPackageNode>(node)) return {node, own};
    return {TRENode(), nullptr};
}

NodeKindFlags TPackageNode::NodeIs(NodeKindFlags mask) const {
    // Asked for 0x200080, it drops 0x80 and answers 0x200000.
    return (TProxyNode::NodeIs(mask) & ~NodeKindFlags(kNodeIsPackage)) | (mask & kNodeIsContainer);
}
