// Calls this layer takes but does not carry out (README.md lists them): they answer
// kNodeUnimplementedErr and clear their results, or say that the node has no such value.
#include "Platform/NodeServices/NodeServices.h"

// Metadata: a node of this layer is never a search result.
OSStatus NodeCopyMDAttributeForHit(NodeRef node, KFStringRef, KFTypeRef* outValue) {
    if (outValue) *outValue = nullptr;
    return node ? kNodeNotAHitErr : kNodeInvalidNodeErr;
}

OSStatus NodeCopyMDQueryRef(NodeRef, KFTypeRef* outQuery) {
    if (outQuery) *outQuery = nullptr;
    return kNodeUnimplementedErr;
}

// Queries as nodes.
OSStatus _NodeCreateNewVirtualQueryNodePlus(const char16_t*, size_t, KFStringRef, KFArrayRef, KFArrayRef,
                                            const NodeQueryBatching*, int64_t, uint32_t, NodeRef* outNode) {
    if (outNode) *outNode = nullptr;
    return kNodeUnimplementedErr;
}

OSStatus _NodeSetVirtualQueryPlus(NodeRef, KFStringRef, KFArrayRef, KFArrayRef, const NodeQueryBatching*,
                                  int64_t, uint32_t) {
    return kNodeUnimplementedErr;
}

OSStatus NodeCancelQuery(NodeRef) {
    return kNodeUnimplementedErr;
}

OSStatus _NodeDisableQueryResults(NodeRef) {
    return kNodeUnimplementedErr;
}

OSStatus _NodeEnableQueryResults(NodeRef) {
    return kNodeUnimplementedErr;
}
