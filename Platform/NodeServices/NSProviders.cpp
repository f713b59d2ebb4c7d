// File-provider domains of folders, their root items, and the published-folder mark. No provider
// binds and no file server's shares are read on this platform yet, so only tests give a folder a
// domain or mark one published; both are kept in memory with the node.
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/NodeServices/NSInternal.h"

namespace ns {

namespace {

// The domain given to the node itself (retained), or none.
QOStrong<QOObject> OwnDomain(NodeRef node) {
    std::lock_guard lock(StripeLock(node));
    const MemoryValues* memory = FindMemoryValues(node);
    return memory ? memory->providerDomain : QOStrong<QOObject>();
}

} // namespace

void SetFPDomainForTesting(NodeRef folder, QOObject* domain) {
    if (!folder) return;
    std::lock_guard lock(StripeLock(folder));
    if (!FindMemoryValues(folder) && !domain) return;
    MemoryValuesOf(folder).providerDomain = QOStrong<QOObject>(domain);
}

void SetPublishedFolderForTesting(NodeRef node, bool published) {
    if (!node) return;
    if (!published && !FindNodeExtras(node)) return;
    NodeExtrasOf(node).published.store(published, std::memory_order_release);
}

bool IsMarkedPublished(NodeRef node) {
    const NodeExtras* extras = FindNodeExtras(node);
    return extras && extras->published.load(std::memory_order_acquire);
}

} // namespace ns

using namespace ns;

KFTypeRef NodeCopyFPDomain(NodeRef node) {
    if (!node) return nullptr;
    NodeRef current = CopyNodeRef(node);
    while (current) {
        if (QOStrong<QOObject> domain = OwnDomain(current)) {
            DisposeNode(current);
            return domain.detach();
        }
        NodeRef parent = CopyParent(current);
        DisposeNode(current);
        current = parent;
    }
    return nullptr;
}

OSStatus NodeCopyFPItem(NodeRef node, KFTypeRef* outItem) {
    if (outItem) *outItem = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    if (!OwnDomain(node)) return kNodePropertyNotFoundErr;
    if (outItem) *outItem = (new SLItem)->initWithItemIdentifier(QO_StorlinkRootContainerItemIdentifier);
    return kNodeNoErr;
}
