// Alias resolution and replicas of the node handle.
#include "Nodes/TRENode.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Nodes/TAliasResolutionCallback.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/ISidebarNodeServices.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TPackageNode.h"
#include "Nodes/TNodeResolver.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/TDragOperation.h"

#include <vector>

OSStatus TRENode::CopyFromAlias(bool allowUserInteraction, bool flag, NodeRequestRef request,
                                NodeRequestOptions options, TRENode& out) const {
    if (NodeIsAll(kNodeIsWirelessSharing)) {
        out = TRENode();
        return kNodeNotResolvableErr;
    }
    if (NodeIsAll(kNodeIsSharePoint))
        allowUserInteraction = true;
    else if (!NodeIsAny(kNodeIsSharedServer) && QOIsMainThread() && TDragOperation::InTrackDragLoop())
        allowUserInteraction = false;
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

std::pair<TRENode, OSStatus> TRENode::GetAliasTargetWithoutNetworkIO() const {
    const bool flag = !NodeIsAny(kNodeIsSearchHit);
    TRENode target;
    OSStatus status = CopyFromAlias(false, flag, nullptr, 0x40000000, target);
    if (!target) status = CopyFromAlias(false, flag, nullptr, 2, target);
    return {target, status};
}

std::pair<TRENode, OSStatus> TRENode::GetResolvedNodeSync(bool allowUserInteraction) const {
    NodeRequestOptions options = 0;
    if (QOIsMainThread() && TDragOperation::InTrackDragLoop()) {
        allowUserInteraction = false;
        options = 0x40000000;
    }
    TRENode target;
    const OSStatus status =
        CopyFromAlias(allowUserInteraction, !NodeIsAny(kNodeIsSearchHit), nullptr, options, target);
    return {target, status};
}

bool TRENode::IsResolved() const {
    const NodeKindFlags kinds = NodeIs(0x8040031);
    if (!(kinds & (kNodeIsAlias | kNodeIsSymLink))) return true;
    if (kinds & (kNodeIsVirtual | kNodeIsPlaceholderAliasTarget)) return true;
    TRENode target;
    return CopyFromAlias(false, !(kinds & kNodeIsSearchHit), nullptr, 0x40000000, target) == kNodeNoErr;
}

TRENode TRENode::GetResolvedNode(bool allowUserInteraction) const {
    return GetResolvedNode(allowUserInteraction, TAliasResolutionCallback());
}

TRENode TRENode::GetResolvedNode(bool allowUserInteraction, TAliasResolutionCallback&& callback) const {
    if (!fNodeRef || NodeValidate(fNodeRef) != kNodeNoErr) return TRENode();
    const NodeKindFlags kinds = NodeIs(0x150031);
    if (kinds & kNodeIsQuery) return *this;
    if ((kinds & kNodeIsSourceInfo) && !allowUserInteraction) return *this;
    if (TCustomNode* custom = TCustomNode::Find(*this)) {
        TRENode resolved;
        custom->GetResolvedNode(resolved, allowUserInteraction, std::move(callback));
        return resolved;
    }
    if (!(kinds & (kNodeIsAlias | kNodeIsSymLink))) return *this;
    const bool mainThread = QOIsMainThread();
    if (mainThread && !callback.empty()) {
        TRENode out;
        TNodeResolver::GetTargetForAlias(*this, allowUserInteraction, !(kinds & kNodeIsSearchHit),
                                         std::move(callback), out);
        return out;
    }
    if (mainThread && !(kinds & kNodeIsVirtual) && !allowUserInteraction)
        return GetAliasTargetWithoutNetworkIO().first;
    return GetResolvedNodeSync(allowUserInteraction).first;
}

TRENode TRENode::FollowAliasChain(bool allowUserInteraction, TAliasResolutionCallback&& callback) const {
    if (!fNodeRef) return TRENode();
    if (TCustomNode* custom = TCustomNode::Find(*this))
        return custom->FollowAliasChain(allowUserInteraction, std::move(callback));
    if (!callback.empty()) {
        TRENode out;
        TNodeResolver::GetTargetForAlias(*this, allowUserInteraction, true, std::move(callback), out);
        return out;
    }
    return GetResolvedNodeSync(allowUserInteraction).first;
}

TRENode TRENode::GetOpenNode(bool allowUserInteraction, bool mapCloud) const {
    if (mapCloud) {
        if (TRENode mapped = MapToUserVisibleCloudLocation(*this)) return mapped;
    }
    return GetResolvedNode(allowUserInteraction);
}

TRENode TRENode::GetOpenNodeAsync(bool allowUserInteraction, TAliasResolutionCallback&& callback) const {
    return GetResolvedNode(allowUserInteraction, std::move(callback));
}

TRENode TRENode::GetDragNode(bool allowUserInteraction) const {
    if (!fNodeRef) return TRENode();
    const NodeKindFlags kinds = NodeIs(0x2008C1050011);
    // A search shown as a folder drags its saved-search file.
    if (kinds & kNodeIsQuery) {
        const TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(*this);
        return query ? query->SavedFile() : TRENode();
    }
    if (kinds & (kNodeIsSharedServer | kNodeIsSharedNetwork | kNodeIsSharePoint | kNodeIsSharedNeighborhood |
                 0x200000000000))
        return *this;
    if (kinds & kNodeIsSearchHit) return GetResolvedNode(allowUserInteraction);
    if ((kinds & (kNodeIsVirtual | kNodeIsAlias)) == (kNodeIsVirtual | kNodeIsAlias) && !IsSLItem(false))
        return GetResolvedNode(allowUserInteraction);
    NodeRef original = nullptr;
    const OSStatus status = NodeResolveReplicaNode(fNodeRef, &original);
    const TRENode adopted(original, false);
    return status == kNodeNoErr ? adopted : TRENode();
}

TRENode TRENode::GetDropTargetNode() const {
    if (!fNodeRef) return TRENode();
    if (SidebarNodeServices::IsNimbraSidebarEntry(*this)) return TRENodeFactory::LiveVaultine();
    // A search is never a drop target of its own (a tag search tags what is dropped on it).
    if (const TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(*this)) return query->GetDropTargetNode();
    if (NodeIsAny(kNodeIsVirtual)) {
        const auto found = TPackageNode::FindNode(*this);
        if (found.second) return found.second->GetSource().GetResolvedNode(false);
    }
    const TRENode resolved = GetResolvedNode(false);
    const TRENode search = TMDQueryAliasNode::QueryNodeForSearch(resolved);
    if (const TMDQueryAliasNode* query = search ? TMDQueryAliasNode::ForNode(search) : nullptr)
        return query->GetDropTargetNode();
    return resolved;
}

TRENode TRENode::GetNodeForSidebar(bool allowUserInteraction) const {
    if (!fNodeRef || NodeIsAny(kNodeIsQuery)) return TRENode();
    if (TRENodeFactory::IsNimbraStorlinkRootNode(*this)) return TRENodeFactory::LiveVaultineRepositoryContainer();
    if (IsSLItem(false)) return TRENode();
    const TRENode vaultine = TRENodeFactory::LiveVaultine();
    if ((vaultine && *this == vaultine) || TNimbraNode::IsLiveNimbraNode(*this))
        return TRENodeFactory::LiveVaultineRepositoryContainer();
    if (TRENodeFactory::IsVirtualApplicationsNode(*this)) return TRENodeFactory::ApplicationsNodeForSidebar();
    if (NodeIsAny(0x200000000000)) return *this;
    return GetResolvedNode(allowUserInteraction);
}

TRENode TRENode::GetNodeToOpen(bool resolve) const {
    if (!fNodeRef) return TRENode();
    NodeRef original = nullptr;
    const OSStatus status = NodeResolveReplicaNode(fNodeRef, &original);
    const TRENode adopted(original, false);
    const TRENode node = status == kNodeNoErr && adopted ? adopted : *this;
    // A saved or built-in search opens as its query node.
    if (const TRENode search = TMDQueryAliasNode::QueryNodeForSearch(node)) return search;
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
