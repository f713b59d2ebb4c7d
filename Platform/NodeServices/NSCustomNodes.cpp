// Custom and virtual nodes: the release callback the layer calls when the last reference to a
// node that carries a custom pointer is disposed of, virtual nodes, and the custom pointer itself.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarContainers.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace ns {

namespace {

NodeCustomNodeReleaseCallback gReleaseCallback = nullptr;
std::mutex gCallbackLock;

} // namespace

bool HasReleaseCallback() {
    std::lock_guard lock(gCallbackLock);
    return gReleaseCallback != nullptr;
}

void CallReleaseCallback(NodeRef node, void* customNode) {
    NodeCustomNodeReleaseCallback cb;
    {
        std::lock_guard lock(gCallbackLock);
        cb = gReleaseCallback;
    }
    if (cb) cb(node, customNode);
}

} // namespace ns

using namespace ns;

void NodeSetCustomNodesCallBacks(NodeCustomNodeReleaseCallback release, uint32_t) {
    std::lock_guard lock(gCallbackLock);
    gReleaseCallback = release;
}

OSStatus NodeCreateNewVirtualNode(NodeRef parent, const char* name, NodeKindFlags kindFlags, uint32_t,
                                  NodeRef* outNode) {
    if (!outNode) return kNodeParamErr;
    NodeRef n = new OpaqueNodeRef;
    n->fType = NodeType::kVirtual;
    auto state = std::make_unique<VirtualState>();
    state->name = name ? name : "";
    state->flags = kindFlags | kNodeIsVirtual;
    NodeExtrasOf(n).virtualState = std::move(state);
    n->fParent = CopyNodeRef(parent);
    *outNode = n;
    return kNodeNoErr;
}

OSStatus NodeSetCustomNode(NodeRef node, void* customNode) {
    if (!node) return kNodeInvalidNodeErr;
    if (customNode || FindNodeExtras(node))
        NodeExtrasOf(node).customNode.store(customNode, std::memory_order_release);
    return kNodeNoErr;
}

OSStatus _NodeSetCustomNode(NodeRef node, void* customNode) {
    return NodeSetCustomNode(node, customNode);
}

void* NodeGetCustomNode(NodeRef node) {
    return node ? FindCustomNodeOf(node) : nullptr;
}

void* _NodeGetCustomNode(NodeRef node) {
    if (!node) return nullptr;
    // A node whose release callback runs no longer carries its custom node, even though the
    // pointer is cleared only when the callback returns: a reference copied meanwhile keeps the
    // node alive without it.
    std::shared_lock tree(TreeLock());
    return node->hasMark(kMarkReleasing) ? nullptr : FindCustomNodeOf(node);
}

OSStatus NodeCopySpecialFolder(OSType code, NodeRef* outFolder, NodeRequestRef, NodeRequestOptions) {
    if (!outFolder) return kNodeParamErr;
    *outFolder = nullptr;
    if (code == kNodeSpecialFolderTrash) return NodeFindFolder(0, kNodeFolderTrash, true, outFolder);
    // The sidebar containers, each filled by its store (NSSidebarContainers.h).
    if (NodeRef container = SidebarContainer(code)) {
        *outFolder = CopyNodeRef(container);
        return kNodeNoErr;
    }
    if (code == kNodeSpecialFolderNetwork || code == kNodeSpecialFolderSidebarNetwork) {
        *outFolder = CopyNetworkSpecialFolder(code);
        return kNodeNoErr;
    }
    if (code == kNodeSpecialFolderPublishedFolders) {
        *outFolder = CopyPublishedFoldersContainer();
        return kNodeNoErr;
    }
    // Discs shared by other computers: no such service on this platform.
    if (code == kNodeSpecialFolderNetworkDiscs) return kNodeNoErr;
    // The cloud libraries and the other containers are not made: unimplemented.
    return kNodeUnimplementedErr;
}
