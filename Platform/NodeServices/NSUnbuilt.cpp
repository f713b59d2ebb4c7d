// Calls of the layer that are not built yet answer kNodeUnimplementedErr (or nothing).
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"

uint32_t NodeDSFeatures() {
    return 1;
}
OSStatus NodeContextOpen() {
    return kNodeUnimplementedErr;
}
void CloseCatalog() {}
void NodeUseFPItems(bool) {}
void NodeSetNumberOfUnpinnedTagsDisplayed(int32_t) {}
void NodeUseModDateAsDefaultOpenDate(bool) {}
void SetNetworkBrowserMode(int32_t) {}
void NodeSetCustomNodesCallBacks(NodeCustomNodeReleaseCallback, uint32_t) {}
NodeRef CopyNodeRef(NodeRef) {
    return {};
}
void DisposeNode(NodeRef) {}
OSStatus NodeValidate(NodeRef) {
    return kNodeUnimplementedErr;
}
NodeRef NodeCopyFromURL(KFURLRef, NodeRequestRef, NodeRequestOptions) {
    return {};
}
NodeRef NodeCopyFromPathName(KFStringRef, NodeRequestRef, NodeRequestOptions) {
    return {};
}
OSStatus NodeCopyVirtualNodeFromURLWithOptions(KFURLRef, NodeRef*, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
NodeRef GetRootNode() {
    return {};
}
NodeRef GetBootNode() {
    return {};
}
NodeRef GetNodeParent(NodeRef) {
    return {};
}
OSStatus NodeCopyPhysicalParentNode(NodeRef, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyVolume(NodeRef, NodeRef*) {
    return kNodeUnimplementedErr;
}
NodeRef GetVolumeNode(NodeRef) {
    return {};
}
OSStatus NodeCopyChildFromName(NodeRef, KFStringRef, NodeRef*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyChildFromRawName(NodeRef, const char*, size_t, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeGetRawName(NodeRef, char*, size_t, size_t*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopySpecialFolder(OSType, NodeRef*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeFindFolder(int16_t, OSType, bool, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeResolveReplicaNode(NodeRef, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyReplicaNodes(NodeRef, uint32_t*, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCreateNewReplicaNode(NodeRef, const void*, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeGetOriginal(NodeRef, uint32_t, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus GetNodeAsURL(NodeRef, KFURLRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyPathName(NodeRef, uint32_t, bool, KFStringRef*) {
    return kNodeUnimplementedErr;
}
int16_t NodeGetVRefNum(NodeRef) {
    return {};
}
OSStatus GetAEDescAsNode(const MEDesc*, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus GetNodeAsAEDesc(NodeRef, MEDesc*) {
    return kNodeUnimplementedErr;
}
OSStatus GetFSRefAsNode(const FSRef*, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus GetNodeAsFSRef(NodeRef, FSRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeIs(NodeRef, NodeKindFlags*) {
    return kNodeUnimplementedErr;
}
OSStatus VolumeIs(NodeRef, VolumeAttributes*) {
    return kNodeUnimplementedErr;
}
bool VolumeIsEjectable(NodeRef) {
    return false;
}
bool VolumeIsUnmountable(NodeRef) {
    return false;
}
bool NodeIsOnReadOnlySystemVolume(NodeRef) {
    return false;
}
uint16_t VolumeGetRole(NodeRef) {
    return {};
}
OSStatus VolumeCopyVolumeGroupIdentifier(NodeRef, KFStringRef*) {
    return kNodeUnimplementedErr;
}
bool NodeOnSamePhysicalDevice(NodeRef, NodeRef) {
    return false;
}
bool NodeUserIsOwner(NodeRef) {
    return false;
}
OSStatus NodeGetPermissions(NodeRef, NodePermissions*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeGetNameSyntaxHint(NodeRef, NodeNameSyntaxHint*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyUserOrGroupIDToName(NodeRef, uint32_t, int32_t, KFStringRef*) {
    return kNodeUnimplementedErr;
}
NodeRequestRef NodeCreateNewRequest(uint32_t) {
    return {};
}
void NodeDisposeRequest(NodeRequestRef) {}
NodeTaskRef NodeRequestGetTask(NodeRequestRef) {
    return {};
}
NodeTaskRef NodeRetainTask(NodeTaskRef) {
    return {};
}
void NodeDisposeTask(NodeTaskRef) {}
OSStatus NodeCopyPropertyAsKFString(NodeRef, OSType, KFStringRef*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeGetPropertyAsBool(NodeRef, OSType, bool*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus GetNodePropertyAsInt16(NodeRef, OSType, int16_t*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus GetNodePropertyAsInt32(NodeRef, OSType, int32_t*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus GetNodePropertyAsInt64(NodeRef, OSType, int64_t*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus GetNodePropertyAsOSType(NodeRef, OSType, OSType*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeGetPropertyAsData(NodeRef, OSType, uint32_t, uint32_t*, void*, NodeRequestRef,
                               NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyPropertyAsKFArray(NodeRef, OSType, KFArrayRef*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeGetPropertyAsUTCDateTime(NodeRef, OSType, UTCDateTime*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeGetPropertyAsKFAbsoluteTime(NodeRef, OSType, KFAbsoluteTime*, NodeRequestRef,
                                         NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyPropertyAsQOObject(NodeRef, OSType, KFTypeRef*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeGetPropertyAsIconRef(NodeRef, OSType, OpaqueIconRef**, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus GetNodePropertyAsPoint(NodeRef, OSType, NodePoint*, NodeRequestRef) {
    return kNodeUnimplementedErr;
}
OSStatus NodeSetPropertyAsKFString(NodeRef, OSType, KFStringRef, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeSetPropertyAsBool(NodeRef, OSType, bool, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeSetPropertyAsInt16(NodeRef, OSType, int16_t, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeSetPropertyAsKFArray(NodeRef, OSType, KFArrayRef, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeSetPropertyAsData(NodeRef, OSType, const void*, uint32_t, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeSetPropertyAsIconRef(NodeRef, OSType, OpaqueIconRef*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus RemoveNodePropertyValue(NodeRef, OSType) {
    return kNodeUnimplementedErr;
}
OSStatus NodeGetPropertiesAsKFAbsoluteTimes(const NodeRef*, size_t, OSType, KFAbsoluteTime*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyPropertiesAsInt32s(const NodeRef*, size_t, OSType, int32_t*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyPropertiesAsKFStrings(const NodeRef*, size_t, OSType, KFStringRef*) {
    return kNodeUnimplementedErr;
}
OSStatus _NodeGetSpatialDataBulk(NodeRef, OSType, uint32_t, const NodeRef*, void*) {
    return kNodeUnimplementedErr;
}
OSStatus _NodeSetSpatialDataBulkWithOptions(NodeRef, OSType, uint32_t, const NodeRef*, const void*,
                                            uint32_t) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyMDAttributes(NodeRef, KFArrayRef, KFDictionaryRef*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyMDAttributeForHit(NodeRef, KFStringRef, KFTypeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyMDItemRef(NodeRef, KFTypeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyMDQueryRef(NodeRef, KFTypeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeSync(NodeRef) {
    return kNodeUnimplementedErr;
}
OSStatus NodeSynchronize(NodeRef, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeMarkAsUsed(NodeRef) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyFromAlias(NodeRef, bool, bool, NodeRef*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeFollowAlias(NodeRef, uint32_t, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyAliasHandle(NodeRef, KFDataRef*, NodeRequestRef, NodeRequestOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeNewIterator(NodeRef, NodeRequestRef, NodeIteratorFlags, NodeIteratorRef*) {
    return kNodeUnimplementedErr;
}
NodeRef NodeIteratorFirst(NodeIteratorRef) {
    return {};
}
NodeRef NodeIteratorNext(NodeIteratorRef) {
    return {};
}
bool NodeIteratorFullyPopulated(NodeIteratorRef) {
    return false;
}
size_t NodeIteratorSize(NodeIteratorRef) {
    return {};
}
void DisposeNodeIterator(NodeIteratorRef) {}
OSStatus NodeCreateNewFolder(NodeRef, KFStringRef, NodeRequestRef, NodePropertyListRef, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCreateNewVirtualNode(NodeRef, const char*, NodeKindFlags, uint32_t, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeSetCustomNode(NodeRef, void*) {
    return kNodeUnimplementedErr;
}
OSStatus _NodeSetCustomNode(NodeRef, void*) {
    return kNodeUnimplementedErr;
}
void* NodeGetCustomNode(NodeRef) {
    return {};
}
void* _NodeGetCustomNode(NodeRef) {
    return {};
}
OSStatus NodeGetUnbadgedIconRef(NodeRef, OpaqueIconRef**) {
    return kNodeUnimplementedErr;
}
bool NodeIconIsFetched(NodeRef) {
    return false;
}
bool _NodeIconIsFetched(NodeRef) {
    return false;
}
bool NodeHasCustomIcon(NodeRef) {
    return false;
}
OSStatus _NodeCreateNewVirtualQueryNodePlus(const char16_t*, size_t, KFStringRef, KFArrayRef, KFArrayRef,
                                            const NodeQueryBatching*, int64_t, uint32_t, NodeRef*) {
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
OSStatus NodeOpenServer(NodeRef, NodeRequestRef, uint32_t) {
    return kNodeUnimplementedErr;
}
OSStatus NodeOpenScreenShare(NodeRef, NodeRequestRef, uint32_t) {
    return kNodeUnimplementedErr;
}
OSStatus NodeDisconnectShare(NodeRef) {
    return kNodeUnimplementedErr;
}
OSStatus NodeVolumeUnmount(NodeRef, NodeRequestRef, uint32_t, NodeTaskRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyGSNodeRef(NodeRef, GSNodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus GSNodeCopyMountPoint(GSNodeRef, KFURLRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeCopyFPItem(NodeRef, KFTypeRef*) {
    return kNodeUnimplementedErr;
}
NodeEventQueueRef NodeNewEventQueueWithTickleBlock(NodeTickleBlock) {
    return {};
}
void NodeDisposeEventQueue(NodeEventQueueRef) {}
bool NodeEventBlockUntilNextEventNew(NodeEventRef*, NodeEventQueueRef) {
    return false;
}
void NodeDispatchEvent(NodeEventRef) {}
void NodeEventsRelease(NodeEventRef*, size_t) {}
NodeEventRef NodeEventCopyEvent(NodeEventRef) {
    return {};
}
void NodeEventRelease(NodeEventRef) {}
OSStatus NodeEventGetParent(NodeEventRef, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeEventGetChild(NodeEventRef, NodeRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeEventGetKind(NodeEventRef, NodeEventKind*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeEventGetProperty(NodeEventRef, OSType*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeEventGetStatus(NodeEventRef, OSStatus*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeEventGetMDAttributeValues(NodeEventRef, KFDictionaryRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodeEventGetBookmarkData(NodeEventRef, KFDataRef*) {
    return kNodeUnimplementedErr;
}
NodeChangeHandlerRef NodeNewChangeHandlerOnQueue(NodeEventQueueRef, NodeChangeHandlerBlock, uint32_t,
                                                 KFStringRef) {
    return {};
}
void NodeDisposeNotifier(NodeChangeHandlerRef) {}
OSStatus NodeRegisterChangeNotification(NodeRef, NodeChangeHandlerRef, NodeNotificationOptions) {
    return kNodeUnimplementedErr;
}
OSStatus NodeUnregisterChangeNotification(NodeRef, NodeChangeHandlerRef, NodeNotificationOptions) {
    return kNodeUnimplementedErr;
}
NodePropertyListRef NodeNewPropertyList() {
    return {};
}
NodePropertyListRef NodePropertyListCreateCopy(NodePropertyListRef) {
    return {};
}
void NodeDisposePropertyList(NodePropertyListRef) {}
OSStatus NodePropertyListSetAsData(NodePropertyListRef, OSType, const void*, uint32_t) {
    return kNodeUnimplementedErr;
}
OSStatus NodePropertyListSetAsBool(NodePropertyListRef, OSType, bool) {
    return kNodeUnimplementedErr;
}
OSStatus NodePropertyListSetAsInt16(NodePropertyListRef, OSType, int16_t) {
    return kNodeUnimplementedErr;
}
OSStatus NodePropertyListSetAsKFString(NodePropertyListRef, OSType, KFStringRef) {
    return kNodeUnimplementedErr;
}
OSStatus NodePropertyListSetAsKFArray(NodePropertyListRef, OSType, KFArrayRef) {
    return kNodeUnimplementedErr;
}
OSStatus NodePropertyListGetAsData(NodePropertyListRef, OSType, uint32_t, uint32_t*, void*) {
    return kNodeUnimplementedErr;
}
OSStatus NodePropertyListGetAsBool(NodePropertyListRef, OSType, bool*) {
    return kNodeUnimplementedErr;
}
OSStatus NodePropertyListGetAsInt16(NodePropertyListRef, OSType, int16_t*) {
    return kNodeUnimplementedErr;
}
OSStatus NodePropertyListCopyAsKFString(NodePropertyListRef, OSType, KFStringRef*) {
    return kNodeUnimplementedErr;
}
OSStatus NodePropertyListCopyAsKFArray(NodePropertyListRef, OSType, KFArrayRef*) {
    return kNodeUnimplementedErr;
}
size_t NodePropertyListGetCount(NodePropertyListRef) {
    return {};
}
OSStatus NodeSetPropertyList(NodeRef, NodePropertyListRef) {
    return kNodeUnimplementedErr;
}

QO_DEFINE_CLASS(RVNode, QOObject)
QO_END_CLASS

RVNode* RVNode::nodeFromNodeRef(NodeRef node) {
    if (!node) return nullptr;
    RVNode* object = (new RVNode)->initWithNodeRef(node);
    return static_cast<RVNode*>(object->autorelease());
}

RVNode* RVNode::initWithNodeRef(NodeRef node) {
    // Balanced by the DisposeNode of the destructor.
    fNode = CopyNodeRef(node);
    return this;
}

RVNode::~RVNode() {
    DisposeNode(fNode);
}

bool RVNode::isEqual(const QOObject* other) const {
    if (!other || !other->isKindOfClass(RVNode::Class())) return false;
    return static_cast<const RVNode*>(other)->fNode == fNode;
}

size_t RVNode::hash() const {
    return reinterpret_cast<uintptr_t>(fNode) >> 4;
}
