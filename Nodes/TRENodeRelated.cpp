// The related nodes, URLs and paths that the node handle needs itself: the source, the
// file-operation and info nodes, parents and volumes, URLs and POSIX paths. What needs alias
// resolution, the factory's virtual nodes or the cloud libraries answers as for an ordinary
// file-system node (Nodes/README.md).
#include "Nodes/TRENode.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeFactory.h"

namespace {

// A reference the library answers borrowed, as a handle of its own.
TRENode Borrowed(NodeRef ref) {
    return TRENode(ref, true);
}

// A reference the library hands over when the call succeeds.
TRENode Adopted(OSStatus status, NodeRef ref) {
    TRENode node(ref, false);
    return status == kNodeNoErr ? node : TRENode();
}

} // namespace

TRENode TRENode::GetSource() const {
    if (TCustomNode* custom = CustomNode()) return custom->GetSource();
    return *this;
}

TRENode TRENode::GetFileOpNode() const {
    if (!fNodeRef) return TRENode();
    if (TCustomNode* custom = CustomNode()) return custom->FileOpNode();
    return PlainFileOpNode(*this);
}

TRENode TRENode::PlainFileOpNode(const TRENode& node) {
    // Search results and virtual aliases are operated on through their resolved nodes, and the
    // all-tags container is its own; until alias resolution and the factory's containers exist,
    // every node is its own file-operation node.
    return node;
}

TRENode TRENode::NodeToMoveOrDelete() const {
    if (TCustomNode* custom = CustomNode()) return custom->NodeToMoveOrDelete();
    return GetFileOpNode();
}

TRENode TRENode::GetInfoNode() const {
    if (!fNodeRef || NodeValidate(fNodeRef) != kNodeNoErr) return TRENode();
    const TRENode source = GetSource();
    const NodeKindFlags flags =
        source.NodeIs(kNodeIsWritableVirtual | kNodeIsSourceInfo | kNodeIsSearchHit | kNodeIsQuery);
    // A virtual node that stands for a real one would be described by its resolved alias target;
    // such aliases are not resolved here, so it is described by nothing.
    if (flags & kNodeIsWritableVirtual) return TRENode();
    if (flags & kNodeIsSourceInfo) return source;
    if (!(flags & kNodeIsSearchHit)) {
        // The original of a replica, handed over by the library.
        NodeRef original = nullptr;
        const OSStatus status = NodeResolveReplicaNode(source.GetNodeRef(), &original);
        TRENode resolved = Adopted(status, original);
        return resolved ? resolved : source;
    }
    // A search result: the item it was found for, handed over by the library.
    NodeRef original = nullptr;
    const OSStatus status = NodeGetOriginal(source.GetNodeRef(), 0, &original);
    TRENode found = Adopted(status, original);
    return found ? found : source;
}

TRENode TRENode::GetParent() const {
    if (!fNodeRef) return TRENode();
    if (TCustomNode* custom = CustomNode()) return custom->GetParent();
    TRENode parent = Borrowed(GetNodeParent(GetFileOpNode().GetNodeRef()));
    if (std::optional<TRENode> aggregate = TRENodeFactory::MapToVirtualAggNode(parent, 3, 10))
        return *aggregate;
    if (parent && parent == TRENodeFactory::TolvaneRoot()) return TRENodeFactory::Computer();
    return parent;
}

TRENode TRENode::GetFileParent() const {
    const TRENode fileOpNode = GetSource().GetFileOpNode();
    if (!fileOpNode) return TRENode();
    return Borrowed(GetNodeParent(fileOpNode.GetNodeRef()));
}

TRENode TRENode::GetVolume() const {
    if (!fNodeRef || NodeIsAll(kNodeIsPlaceholderAliasTarget)) return TRENode();
    if (NodeIsAll(kNodeIsSearchHit)) {
        NodeRef volume = nullptr;
        const OSStatus status = NodeCopyVolume(fNodeRef, &volume);
        return Adopted(status, volume);
    }
    if (TCustomNode* custom = CustomNode()) return custom->GetVolume();
    if (IsSLItem(false)) return TRENodeFactory::Home().GetVolume();
    if (NodeIsAll(kNodeIsVolume)) return *this;
    if (TRENode listed = TRENodeFactory::VolumeForVRefNum(GetVRefNum(), true)) return listed;
    NodeRef volume = nullptr;
    const OSStatus status = NodeCopyVolume(GetFileOpNode().GetNodeRef(), &volume);
    return Adopted(status, volume);
}

int16_t TRENode::GetVRefNum() const {
    if (!fNodeRef) return 0;
    return NodeGetVRefNum(GetSource().GetNodeRef());
}

TQORef<QOURL> TRENode::URL() const {
    if (!fNodeRef) return {};
    if (TCustomNode* custom = CustomNode()) return custom->URL();
    return NodeIsAll(kNodeIsSearchHit) ? RawURL() : GetFileOpNode().RawURL();
}

TQORef<QOURL> TRENode::RawURL() const {
    KFURLRef url = nullptr;
    if (!fNodeRef || GetNodeAsURL(fNodeRef, &url) != kNodeNoErr || !url) return {};
    return TQORef<QOURL>(const_cast<QOURL*>(url));
}

TString TRENode::GetURL() const {
    TString text;
    if (const TQORef<QOURL> url = URL()) text.SetFromKFTypeRef(url.get());
    return text;
}

TQORef<QOURL> TRENode::FilePathURL() const {
    // Mounted share points answer the mount point of their sharing record; there are none on
    // this platform.
    TQORef<QOURL> url = URL();
    if (!url || !url->isFileURL()) return {};
    // A name that is not valid UTF-8 has no path text that names it (the POSIX path carries its
    // escaped form): the library's URL, which carries the raw bytes, is the one that reaches it.
    if (!url->path()) return url;
    const TString path = GetPOSIXPath(true);
    if (path.Length() == 0) return url;
    TAutoRef<KFURLRef> made(
        KFURLCreateWithFileSystemPath(path, kKFURLPOSIXPathStyle, IsContainer() && !IsAlias()));
    if (!made.get()) return url;
    return TQORef<QOURL>(const_cast<QOURL*>(made.get()));
}

TString TRENode::GetPOSIXPath(bool flag) const {
    if (!fNodeRef) return TString();
    if ((NodeIsAny(kNodeIsVirtual | kNodeIsQuery | kNodeIsSearchHit) || CustomNode()) && !IsSLItem(false)) {
        const TQORef<QOURL> url = URL();
        if (!url) return TString();
        TAutoRef<KFStringRef> path(KFURLCopyFileSystemPath(url.get(), kKFURLPOSIXPathStyle));
        return TString(path.get());
    }
    KFStringRef path = nullptr;
    if (NodeCopyPathName(GetFileOpNode().GetNodeRef(), 1, flag, &path) != kNodeNoErr) {
        if (path) KFRelease(path);
        return TString();
    }
    TAutoRef<KFStringRef> owned(path);
    return TString(owned.get());
}

bool TRENode::IsSharedNetworkSidebarNode() const {
    const TRENode network = TRENodeFactory::SidebarSharedNetwork();
    return network && (*this == network || *this == network.GetSource());
}
