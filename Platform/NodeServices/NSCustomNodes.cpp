// Custom and virtual nodes: the release callback the layer calls when the last reference to a
// node that carries a custom pointer is disposed of, virtual nodes, and the custom pointer itself.
#include "Platform/NodeServices/NSInternal.h"

#include <memory>
#include <mutex>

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
    n->fVirtual = std::make_unique<VirtualState>();
    n->fVirtual->name = name ? name : "";
    n->fVirtual->flags = kindFlags | kNodeIsVirtual;
    n->fParent = CopyNodeRef(parent);
    *outNode = n;
    return kNodeNoErr;
}

OSStatus NodeSetCustomNode(NodeRef node, void* customNode) {
    if (!node) return kNodeInvalidNodeErr;
    node->fCustomNode.store(customNode, std::memory_order_release);
    return kNodeNoErr;
}

OSStatus _NodeSetCustomNode(NodeRef node, void* customNode) {
    return NodeSetCustomNode(node, customNode);
}

void* NodeGetCustomNode(NodeRef node) {
    return node ? node->fCustomNode.load(std::memory_order_acquire) : nullptr;
}

void* _NodeGetCustomNode(NodeRef node) {
    return NodeGetCustomNode(node);
}
