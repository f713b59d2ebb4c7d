// The metadata attributes of nodes: the node's item read through Platform/Metadata, at once or,
// with a request, what is known at once and the rest on a background queue.
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/RunLoop/QODispatch.h"

#include <sys/stat.h>

namespace {

// The option of a read with a request that answers what is known and reads the rest later.
constexpr NodeRequestOptions kReadLaterOption = 128;

// The metadata item of the node's item (+1), or null for nodes without a file.
MDItemRef CopyItem(NodeRef node) {
    const std::string path = ns::AbsolutePath(node);
    if (path.empty()) return nullptr;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return nullptr;
    return (new QOMDItem)->initWithPath(path);
}

} // namespace

OSStatus NodeCopyMDAttributes(NodeRef node, KFArrayRef names, KFDictionaryRef* outAttributes,
                              NodeRequestRef request, NodeRequestOptions options) {
    if (outAttributes) *outAttributes = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    if (!outAttributes || !names) return kNodeParamErr;
    QOStrong<QOMDItem> item = QOStrong<QOMDItem>::Adopt(const_cast<QOMDItem*>(CopyItem(node)));
    if (!item) {
        *outAttributes = QOMutableDictionary::newMutableDictionary();
        return kNodeNoErr;
    }
    if (!request || !(options & kReadLaterOption)) {
        *outAttributes = MDItemCopyAttributes(item.get(), names);
        return kNodeNoErr;
    }
    bool complete = true;
    *outAttributes = MDItemCopyKnownAttributes(item.get(), names, &complete);
    if (!complete) {
        NodeRef kept = CopyNodeRef(node);
        QOStrong<QOArray> keptNames(const_cast<QOArray*>(names));
        QODispatchQueue::globalQueue(kQOQoSClassUtility)->async([kept, item, keptNames] {
            QOStrong<QODictionary> values = QOStrong<QODictionary>::Adopt(
                const_cast<QODictionary*>(MDItemCopyAttributes(item.get(), keptNames.get())));
            ns::PostMDAttributesEvent(kept, values.get());
            DisposeNode(kept);
        });
    }
    return kNodeNoErr;
}

OSStatus NodeCopyMDItemRef(NodeRef node, KFTypeRef* outItem) {
    if (outItem) *outItem = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    if (!outItem) return kNodeParamErr;
    // A hit answers the item its query matched.
    if (ns::CopyHitItem(node, outItem)) return *outItem ? kNodeNoErr : kNodeNotFoundErr;
    *outItem = CopyItem(node);
    return *outItem ? kNodeNoErr : kNodeNotFoundErr;
}
