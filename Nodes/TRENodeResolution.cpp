// Alias resolution and replicas of the node handle.
#include "Nodes/TRENode.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <vector>

OSStatus TRENode::CopyFromAlias(bool allowUserInteraction, bool flag, NodeRequestRef request,
                                NodeRequestOptions options, TRENode& out) const {
    if (NodeIsAll(kNodeIsWirelessSharing)) {
        out = TRENode();
        return kNodeNotResolvableErr;
    }
    if (NodeIsAll(kNodeIsSharePoint)) allowUserInteraction = true;
    out = TRENode();
    NodeRef target = nullptr;
    const OSStatus status =
        NodeCopyFromAlias(fNodeRef, allowUserInteraction, flag, &target, request, options);
    if (status == kNodeNoErr)
        out = TRENode(target, false);
    else if (target)
        DisposeNode(target);
    return status;
}

std::pair<TRENode, OSStatus> TRENode::GetAliasTargetIfResolved() const {
    TRENode target;
    const OSStatus status = CopyFromAlias(false, true, nullptr, 0x40000000, target);
    return {target, status};
}

TRENode TRENode::FollowAliasOneLevel(bool flag) const {
    if (!fNodeRef) return TRENode();
    NodeRef original = nullptr;
    const OSStatus status = NodeGetOriginal(GetSource().GetNodeRef(), flag ? 1 : 0, &original);
    TRENode result(original, false);
    return status == kNodeNoErr ? result : TRENode();
}

TRENode TRENode::GetTargetedNode() const {
    if (!fNodeRef) return TRENode();
    if (!NodeIsAny(kNodeIsAlias | kNodeIsSymLink)) return *this;
    return GetAliasTargetIfResolved().first;
}

TRENode TRENode::GetResolvedNode(bool allowUserInteraction) const {
    if (!fNodeRef || NodeValidate(fNodeRef) != kNodeNoErr) return TRENode();
    const NodeKindFlags kinds = NodeIs(0x150031);
    if (kinds & 0x10000) return *this;
    if ((kinds & 0x100000) && !allowUserInteraction) return *this;
    if (TCustomNode* custom = TCustomNode::Find(*this)) {
        TRENode resolved;
        custom->GetResolvedNode(resolved, allowUserInteraction);
        return resolved;
    }
    if (!(kinds & (kNodeIsAlias | kNodeIsSymLink))) return *this;
    TRENode target;
    CopyFromAlias(allowUserInteraction, !NodeIsAny(0x40000), nullptr, 0, target);
    return target;
}

TRENode TRENode::GetNodeToOpen(bool resolve) const {
    if (!fNodeRef) return TRENode();
    NodeRef original = nullptr;
    const OSStatus status = NodeResolveReplicaNode(fNodeRef, &original);
    const TRENode adopted(original, false);
    const TRENode node = status == kNodeNoErr && adopted ? adopted : *this;
    // A search shown as a folder would open its query node; no node carries a search yet.
    return resolve ? node.GetResolvedNode(false) : node;
}

TRENode TRENode::GetContainerNodeForBrowsingAllowingPackages(bool allowUserInteraction,
                                                             bool packagesAsFolders) const {
    if (!fNodeRef) return TRENode();
    const NodeKindFlags kinds = NodeIs(0x2300A0);
    if (kinds & 0x10000) return *this;
    if (kinds & kNodeIsSavedQuery) return TRENode();
    const bool link = kinds & kNodeIsSymLink;
    const bool folder = (kinds & (kNodeIsContainer | kNodeIsPackage)) == kNodeIsContainer;
    const bool packageAsFolder = (kinds & kNodeIsPackage) && packagesAsFolders;
    if (!link && !folder && !packageAsFolder) return TRENode();
    const TRENode resolved = GetResolvedNode(allowUserInteraction);
    if (!link || !resolved) return resolved;
    const NodeKindFlags target = resolved.NodeIs(kNodeIsContainer | kNodeIsPackage);
    if (target & kNodeIsPackage) return packagesAsFolders ? resolved : TRENode();
    return (target & kNodeIsContainer) ? resolved : TRENode();
}

TString TRENode::GetAliasOriginalPath() const {
    if (!fNodeRef || !IsSymLink()) return TString();
    KFStringRef text = nullptr;
    if (NodeCopySymLinkText(fNodeRef, &text) != kNodeNoErr) return TString();
    TAutoRef<KFStringRef> owned(text);
    return TString(owned.get());
}

TRENodeVector TRENode::NodeReplicas() const {
    uint32_t count = 0;
    if (NodeCopyReplicaNodes(fNodeRef, &count, nullptr) != kNodeNoErr || count == 0) return {};
    std::vector<NodeRef> buffer;
    OSStatus status;
    uint32_t room;
    do {
        room = count;
        buffer.assign(room, nullptr);
        status = NodeCopyReplicaNodes(fNodeRef, &count, buffer.data());
    } while (status == kNodeBufferTooSmallErr);
    if (status != kNodeNoErr) return {};
    TRENodeVector replicas;
    const uint32_t taken = count < room ? count : room;
    for (uint32_t i = 0; i < taken; ++i)
        replicas.emplace_back(buffer[i], false);
    return replicas;
}

TRENode TRENode::CreateNewReplica(const void* data) const {
    NodeRef replica = nullptr;
    if (NodeCreateNewReplicaNode(fNodeRef, data, &replica) != kNodeNoErr) return TRENode();
    return TRENode(replica, false);
}

TRENode TRENode::GetNodeOpener() const {
    if (!fNodeRef) return TRENode();
    if (NodeIs(kNodeIsAlias | kNodeIsSearchHit) == kNodeIsAlias) return TRENode();
    if (IsApplication()) return *this;
    TQORef<QOURL> url = URL();
    if (!url) return TRENode();
    QOAutoreleasePool pool;
    QOURL* app = QODefaultApplicationURLForURL(url.get());
    return app ? TRENode(app) : TRENode();
}
