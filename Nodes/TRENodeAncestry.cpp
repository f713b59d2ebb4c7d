// The related nodes of the handle beyond its own needs: parents of every kind, the presentation
// node, ancestry, packages, volumes of a device and of a volume group, and children by name.
// There are no aggregate folders, document containers, packages as custom nodes or cloud
// locations as nodes: these answer as for an ordinary file-system node.
#include "Nodes/TRENode.h"

#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Shared/ICollator.h"

#include <algorithm>

namespace {

bool HasRoleInVolumeGroup(const TRENode& node, uint16_t role) {
    if (node.NodeIs(kNodeIsVolume | kNodeIsSearchHit) != kNodeIsVolume) return false;
    if (VolumeGetRole(node.GetNodeRef()) != role) return false;
    KFStringRef identifier = nullptr;
    const OSStatus status = VolumeCopyVolumeGroupIdentifier(node.GetNodeRef(), &identifier);
    const bool found = status == kNodeNoErr && identifier;
    if (identifier) KFRelease(identifier);
    return found;
}

} // namespace

TRENode TRENode::GetPhysicalParent() const {
    const TRENode fileOpNode = GetSource().GetFileOpNode();
    if (!fileOpNode) return TRENode();
    NodeRef parent = nullptr;
    const OSStatus status = NodeCopyPhysicalParentNode(fileOpNode.GetNodeRef(), &parent);
    TRENode adopted(parent, false);
    return status == kNodeNoErr ? adopted : TRENode();
}

TRENode TRENode::GetParentWithoutAggNodes() const {
    // No aggregate folder exists, so the browsing parent is never one.
    return GetParent();
}

TRENode TRENode::PresentationNode() const {
    if (!fNodeRef) return TRENode();
    if (NodeValidate(fNodeRef) != kNodeNoErr) return *this;
    // The documents folder is shown as the documents with their containers when that node
    // exists (the factory makes none, so it is shown as itself).
    if (TRENode withContainers = TRENodeFactory::DocumentsWithContainersNode();
        withContainers && *this == TRENodeFactory::Documents(true))
        return withContainers;
    // Document-container proxies and the user-visible cloud locations: there are no such nodes,
    // so none is found.
    if (std::optional<TRENode> aggregate = TRENodeFactory::MapToVirtualAggNode(*this, 3, 2))
        return *aggregate;
    return *this;
}

TRENode TRENode::ParentOriginalNodeToOpen() const {
    if (!fNodeRef || NodeIsAny(kNodeIsComputer | kNodeIsPlaceholderAliasTarget)) return TRENode();
    // The Recents search opens the home folder.
    if (IsRecentsSearch()) return TRENodeFactory::Home();
    TRENode parent = GetParent().PresentationNode();
    // The file-providers container is not a folder to open.
    if (parent && parent == TRENodeFactory::StorlinksContainer()) return TRENode();
    // No node is a cloud drive root or a package as a custom node, so the parent stands.
    return parent;
}

std::vector<TRENode> TRENode::GetTargetPath() const {
    std::vector<TRENode> path;
    for (TRENode n = *this; n; n = n.GetParent()) {
        // A parent chain that comes back to a node already on it ends there.
        if (std::find(path.begin(), path.end(), n) != path.end()) break;
        path.push_back(n);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<TRENode> TRENode::GetOriginalPopupPath() const {
    // No alias is resolved: a node that is not an alias is its own resolved node. No node is a
    // cloud drive root, file-provider domain root or package as a custom node, so the walk goes
    // up through the presentation nodes.
    std::vector<TRENode> path;
    for (TRENode n = *this; n; n = n.GetParent().PresentationNode()) {
        // A parent chain that comes back to a node already on it ends there.
        if (std::find(path.begin(), path.end(), n) != path.end()) break;
        path.push_back(n);
    }
    return path;
}

TRENode StorlinkContainerNode(const TRENode& node) {
    // No node has a file-provider domain, so no child of the container is its.
    (void)node;
    return TRENode();
}

bool TRENode::IsOrAnyAncestorIs(const std::function<bool(const TRENode&)>& predicate) const {
    for (TRENode n = *this; n; n = n.GetParent()) {
        if (predicate(n)) return true;
    }
    return false;
}

bool TRENode::IsOrIsAncestorOf(const TRENode& other) const {
    if (fNodeRef && *this == other) return true;
    return IsAncestorOfCommon(other, 0);
}

bool TRENode::IsAncestorOfCommon(const TRENode& other, TParent kind) const {
    if (!fNodeRef || !other || *this == other) return false;
    const NodeKindFlags mine = NodeIs(kNodeIsContainer | kNodeIsComputer | kNodeIsAlias | kNodeIsVirtual);
    const NodeKindFlags theirs = other.NodeIs(kNodeIsComputer | kNodeIsVirtual);
    if ((mine & (kNodeIsContainer | kNodeIsAlias)) != kNodeIsContainer) return false;
    if (kind == 0) {
        if (mine & kNodeIsComputer) return true;
        if (theirs & kNodeIsComputer) return false;
    } else if (kind == 1) {
        if ((mine & kNodeIsVirtual) || (theirs & kNodeIsVirtual)) return false;
        if (GetVolume() != other.GetVolume()) return false;
        if (NodeIs(kNodeIsVolume | kNodeIsSearchHit) == kNodeIsVolume) return true;
    }
    const TRENode own = GetParent(kind);
    TRENode p = other.GetParent(kind);
    // Each node is visited once, so a parent chain that loops ends the walk.
    std::vector<TRENode> seen;
    while (p) {
        if (p == own) return false;
        if (p == *this) return true;
        if (std::find(seen.begin(), seen.end(), p) != seen.end()) return false;
        seen.push_back(p);
        p = p.GetParent(kind);
    }
    return false;
}

bool TRENode::IsInsidePackage() const {
    TRENode previous = *this;
    for (TRENode n = GetParent(); n; n = n.GetParent()) {
        if (n == previous) return false;
        const NodeKindFlags flags = n.NodeIs(kNodeIsVirtual | kNodeIsPackage);
        if (flags & kNodeIsVirtual) return false;
        if (flags & kNodeIsPackage) return true;
        previous = n;
    }
    return false;
}

TRENode TRENode::PBF() const {
    for (TRENode n = *this; n; n = n.GetParent()) {
        if (n.IsPBF()) return n;
    }
    return TRENode();
}

TRENode TRENode::GetNodeKeyNode() const {
    if (!fNodeRef) return TRENode();
    TRENode source = GetSource();
    if (!source) source = *this;
    NodeRef original = nullptr;
    const OSStatus status = NodeResolveReplicaNode(source.GetNodeRef(), &original);
    TRENode adopted(original, false);
    return status == kNodeNoErr ? adopted : TRENode();
}

TRENode TRENode::GetOriginalNodeForReplica() const {
    if (!fNodeRef) return TRENode();
    NodeRef original = nullptr;
    const OSStatus status = NodeResolveReplicaNode(fNodeRef, &original);
    TRENode adopted(original, false);
    return status == kNodeNoErr ? adopted : TRENode();
}

std::vector<TRENode> TRENode::GetOtherVolumesOnSameDevice() const {
    std::vector<TRENode> others;
    const TRENode own = GetVolume();
    if (!own) return others;
    for (const TRENode& volume : TRENodeFactory::VolumeList()) {
        if (volume == own || volume.VolumeIsAll(kVolumeIsDiskImage)) continue;
        if (NodeOnSamePhysicalDevice(volume.GetNodeRef(), own.GetNodeRef())) others.push_back(volume);
    }
    return others;
}

TString TRENode::VolumeGroupIdentifier() const {
    if (!fNodeRef) return TString();
    KFStringRef identifier = nullptr;
    if (VolumeCopyVolumeGroupIdentifier(fNodeRef, &identifier) != kNodeNoErr || !identifier) {
        if (identifier) KFRelease(identifier);
        return TString();
    }
    TString text(identifier);
    KFRelease(identifier);
    return text;
}

TRENode TRENode::VolumeGroupSiblingWithRole(uint16_t role) const {
    if (role != kVolumeRoleSystem && role != kVolumeRoleData) return TRENode();
    if (!HasRoleInVolumeGroup(*this, role == kVolumeRoleSystem ? kVolumeRoleData : kVolumeRoleSystem))
        return TRENode();
    const TString group = VolumeGroupIdentifier();
    for (const TRENode& volume : TRENodeFactory::VolumeList()) {
        if (volume == *this || VolumeGetRole(volume.GetNodeRef()) != role) continue;
        if (volume.VolumeGroupIdentifier() == group) return volume;
    }
    return TRENode();
}

bool TRENode::IsSystemVolumeOfGroup() const {
    return HasRoleInVolumeGroup(*this, kVolumeRoleSystem);
}

bool TRENode::IsRemote() const {
    if (!fNodeRef || NodeIsAll(kNodeHasNoSizes)) return false;
    if (TCustomNode* custom = CustomNode()) return custom->IsRemote();
    if (NodeIsAll(kNodeIsVirtual)) return false;
    const TRENode asked = NodeIsAll(kNodeIsSearchHit) ? GetInfoNode() : *this;
    return asked.VolumeIs(kVolumeIsLocal) != kVolumeIsLocal;
}

bool TRENode::IsRecentsSearch() const {
    static const TString kRecents("/Rovan.app/Contents/Resources/MyLibraries/myDocuments.cannedSearch");
    return GetPOSIXPath(true).EndsWith(kRecents, GCaseInsensitiveRawCompare());
}

std::vector<TRENode> TRENode::FindChildren(const std::vector<TString>& names) const {
    std::vector<TRENode> found;
    if (!fNodeRef) return found;
    if (TCustomNode* custom = CustomNode()) {
        for (const TString& name : names) {
            if (TRENode child = custom->FindChild(name)) found.push_back(std::move(child));
        }
        return found;
    }
    // No alias is resolved: a node that is not an alias is its own resolved node.
    const TRENode base = *this;
    for (const TString& name : names) {
        NodeRef child = nullptr;
        if (NodeCopyChildFromName(base.GetNodeRef(), static_cast<KFStringRef>(name), &child, nullptr, 0) ==
                kNodeNoErr &&
            child)
            found.push_back(TRENode(child, false));
        else if (child)
            DisposeNode(child);
    }
    return found;
}

TRENode TRENode::FindChild(const TString& name) const {
    std::vector<TRENode> found = FindChildren({name});
    return found.empty() ? TRENode() : std::move(found.front());
}

bool TRENode::ChildrenCanBeCustomNodes() const {
    if (!fNodeRef) return false;
    if (CustomNode() && !NodeIsAll(kNodeIsQuery)) return true;
    if (*this == TRENodeFactory::Home() || *this == TRENodeFactory::StartupDisk()) return true;
    if (NodeIsAll(kNodeIsWritableVirtual)) return true;
    return *this == TRENodeFactory::Volumes();
}
