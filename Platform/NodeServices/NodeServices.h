// The node-services layer: how the library sees files. Nodes are interned (exactly one reference
// per item, so equal references mean the same item, and a rename keeps the reference), carry
// kind flags and properties by four-character code, list their children through iterators and
// report changes as events (NodeEvents.h). Property lists are in NodePropertyList.h, the object
// form of a node in RVNode.h.
//
// Ownership follows the names: a function whose name contains Copy, Create or New hands the
// caller one reference (release it with DisposeNode, NodeDisposeRequest, ...); Get functions
// answer borrowed references (valid while the caller keeps the node it asked about) or
// autoreleased objects. Every status is 0 for success; README.md lists the statuses.
//
// Every function may be called on any thread. Reads with a request never wait for slow work:
// a value that is not known yet answers kNodeValuePendingErr and arrives later with a change
// event. Reads without a request may wait.
#pragma once

#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOUTCDateTime.h"

#include <functional>
#include <string>

struct MEDesc;
struct OpaqueIconRef;
class PXSymbol;

// ---------------------------------------------------------------------------------------------
// Context

// The features of this layer: always 1 (no file-provider support).
uint32_t NodeDSFeatures();
// Starts the layer (idempotent; a start after CloseCatalog starts it again).
OSStatus NodeContextOpen();
// Ends the layer's background work (event sources, stores); nodes stay valid.
void CloseCatalog();
void NodeUseFPItems(bool useItems);
void NodeSetNumberOfUnpinnedTagsDisplayed(int32_t count);
// Whether the last-used date of an item never used answers its modification date.
void NodeUseModDateAsDefaultOpenDate(bool useModDate);
// Network browsing mode 0, 1 or 2: the shared network is browsed (gvfs) only while it is above 0.
void SetNetworkBrowserMode(int32_t mode);

// Custom nodes: the callback runs on the disposing thread when the last reference to a node
// that carries a custom node is disposed of (the custom node's own handle is not counted).
using NodeCustomNodeReleaseCallback = void (*)(NodeRef node, void* customNode);
void NodeSetCustomNodesCallBacks(NodeCustomNodeReleaseCallback release, uint32_t version);

// ---------------------------------------------------------------------------------------------
// References and lookups

// One more reference to the node (answers the node); null stays null.
NodeRef CopyNodeRef(NodeRef node);
// Gives one reference back.
void DisposeNode(NodeRef node);
// 0 while the node still stands for an existing item, kNodeNotFoundErr once it is gone,
// kNodeInvalidNodeErr for null.
OSStatus NodeValidate(NodeRef node);

// The node of a file URL (null when there is none). The URL's path is decoded to bytes, so URLs
// of names that are not valid UTF-8 work. Symbolic links inside the path are followed; a final
// symbolic link is the link itself.
NodeRef NodeCopyFromURL(KFURLRef url, NodeRequestRef request, NodeRequestOptions options);
// The node of a path read from the root folder ("" is the root folder "/", a leading "/" is
// allowed); never from the working directory. Components may be escaped names ('pnam').
NodeRef NodeCopyFromPathName(KFStringRef path, NodeRequestRef request, NodeRequestOptions options);
// File-provider virtual nodes: there are none; kNodeUnimplementedErr.
OSStatus NodeCopyVirtualNodeFromURLWithOptions(KFURLRef url, NodeRef* outNode, NodeRequestOptions options);
// The library's root (its children are the volumes) and the boot volume ("/"); borrowed, never
// freed.
NodeRef GetRootNode();
NodeRef GetBootNode();

// The parent (borrowed: it lives while the node does). The parent of a volume's root folder
// is the library root; the root has none.
NodeRef GetNodeParent(NodeRef node);
// The folder the item sits in on the file system (for a volume's root: the folder of its mount
// point); null for "/" and the library root.
OSStatus NodeCopyPhysicalParentNode(NodeRef node, NodeRef* outParent);
// The volume the item is on (its root folder).
OSStatus NodeCopyVolume(NodeRef node, NodeRef* outVolume);
NodeRef GetVolumeNode(NodeRef node); // borrowed
// The child of a folder by name: the name as given or, when it is the escaped form of a name
// that is not valid UTF-8, that name (README.md).
OSStatus NodeCopyChildFromName(NodeRef parent, KFStringRef name, NodeRef* outChild, NodeRequestRef request,
                               NodeRequestOptions options);
// The child by the bytes of its name, for callers that carry raw names (copy, move, trash).
OSStatus NodeCopyChildFromRawName(NodeRef parent, const char* bytes, size_t length, NodeRef* outChild);
// The raw bytes of a node's name (the length is written even when the buffer is too small:
// kNodeBufferTooSmallErr).
OSStatus NodeGetRawName(NodeRef node, char* buffer, size_t capacity, size_t* outLength);

// Special folders by code (kNodeSpecialFolder…); a nil answer is allowed.
OSStatus NodeCopySpecialFolder(OSType code, NodeRef* outFolder, NodeRequestRef request,
                               NodeRequestOptions options);
// Standard folders of the user by type (kNodeFolder…); domain 0 is the user's. With `create` a
// missing folder is made.
OSStatus NodeFindFolder(int16_t domain, OSType folderType, bool create, NodeRef* outFolder);
// A standard folder of a domain as a file-system record. The user's domain answers as
// NodeFindFolder; the local domain is the first folder of $XDG_DATA_DIRS (default
// "/usr/local/share:/usr/share"), the system domain the first of the others that holds the type
// (with `create`, the first of them). Those two know the data folder itself
// (kNodeFolderApplicationSupport) and its "applications" folder (kNodeFolderApplications);
// another type or domain answers kNodeNotFoundErr. The variable is read once and kept until
// InvalidateFolderDescriptorCache. Any thread.
OSStatus FSFindFolder(int16_t domain, OSType folderType, bool create, FSRef* outFolder);
// Forgets what FSFindFolder keeps of the environment (0, 0: every domain and type).
OSStatus InvalidateFolderDescriptorCache(int16_t domain, OSType folderType);

// Standard directories by directory code (1 applications, 5 library, 9 documents, 12 desktop,
// 15 downloads, 17 movies, 18 music, 19 pictures, 103 home) in a domain mask (0x10000 the user's;
// the local (2) and system (8) domains have none here): the XDG user directories and base
// directories, as NodeFindFolder answers them. kNodeNotFoundErr for a code or domain without one.
OSStatus NodeFindStandardDirectory(uint32_t directory, uint32_t domainMask, bool create, NodeRef* outFolder);

// Replicas: a replica is a distinct node standing for an item (its original) that is shown a
// second time; it names the same item and carries the caller's data pointer. It lives as long as
// a reference to it does. NodeResolveReplicaNode answers the original of a replica and any other
// node itself. NodeCopyReplicaNodes: with null outNodes the count of the item's live replicas;
// with a buffer of *ioCount room, kNodeBufferTooSmallErr (and the new count) when they no longer
// fit. NodeCreateNewReplicaNode answers the item's replica for that data, made when missing (a
// replica given stands for its original); kNodeParamErr for the root, "/" and virtual nodes.
OSStatus NodeResolveReplicaNode(NodeRef node, NodeRef* outOriginal);
OSStatus NodeCopyReplicaNodes(NodeRef node, uint32_t* ioCount, NodeRef* outNodes);
OSStatus NodeCreateNewReplicaNode(NodeRef node, const void* data, NodeRef* outReplica);
// One level of an alias: the item a symbolic link names (kNodePropertyNotFoundErr for a node
// that is not a link).
OSStatus NodeGetOriginal(NodeRef node, uint32_t flags, NodeRef* outOriginal);

// The node's file URL (autoreleased; folders end in "/"). Names that are not valid UTF-8 are
// percent-encoded bytes.
OSStatus GetNodeAsURL(NodeRef node, KFURLRef* outURL);
// The path of the node: style 1 is the POSIX path; components that are not valid UTF-8 are in
// their escaped form. The flag is accepted.
OSStatus NodeCopyPathName(NodeRef node, uint32_t style, bool flag, KFStringRef* outPath);
// The 16-bit number of the node's volume; kNodeBootVolumeRefNum for the boot volume, 0 for null.
int16_t NodeGetVRefNum(NodeRef node);

// Descriptors and file-system records. A descriptor of type 'furl' carries the URL text.
OSStatus GetAEDescAsNode(const MEDesc* desc, NodeRef* outNode);
OSStatus GetNodeAsAEDesc(NodeRef node, MEDesc* outDesc);
OSStatus GetFSRefAsNode(const FSRef* ref, NodeRef* outNode);
OSStatus GetNodeAsFSRef(NodeRef node, FSRef* outRef);

// ---------------------------------------------------------------------------------------------
// Kinds, volumes, permissions, names

// Writes the node's kind flags restricted to *ioMask back into it.
OSStatus NodeIs(NodeRef node, NodeKindFlags* ioMask);
// Writes the attributes of the node's volume restricted to *ioMask back into it.
OSStatus VolumeIs(NodeRef node, VolumeAttributes* ioMask);
bool VolumeIsEjectable(NodeRef node);
bool VolumeIsUnmountable(NodeRef node);
bool NodeIsOnReadOnlySystemVolume(NodeRef node);
uint16_t VolumeGetRole(NodeRef node);
OSStatus VolumeCopyVolumeGroupIdentifier(NodeRef node, KFStringRef* outIdentifier);
bool NodeOnSamePhysicalDevice(NodeRef a, NodeRef b);
bool NodeUserIsOwner(NodeRef node);
// Grants the subset of *ioMask that the current user has (README.md maps the bits).
OSStatus NodeGetPermissions(NodeRef node, NodePermissions* ioMask);
OSStatus NodeGetNameSyntaxHint(NodeRef node, NodeNameSyntaxHint* outHint);
// The user name of a user id (kind 1) or the group name of a group id (kind 2).
OSStatus NodeCopyUserOrGroupIDToName(NodeRef source, uint32_t kind, int32_t id, KFStringRef* outName);

// ---------------------------------------------------------------------------------------------
// Requests and tasks

// A request (options are accepted). A read given a request never waits for slow work.
NodeRequestRef NodeCreateNewRequest(uint32_t options = 0);
void NodeDisposeRequest(NodeRequestRef request);
// The asynchronous task a read started with the request, or null (borrowed: it lives while the
// request does; NodeRetainTask keeps it longer).
NodeTaskRef NodeRequestGetTask(NodeRequestRef request);
NodeTaskRef NodeRetainTask(NodeTaskRef task);
void NodeDisposeTask(NodeTaskRef task);

// ---------------------------------------------------------------------------------------------
// Properties

OSStatus NodeCopyPropertyAsKFString(NodeRef node, OSType code, KFStringRef* outValue, NodeRequestRef request,
                                    NodeRequestOptions options);
OSStatus NodeGetPropertyAsBool(NodeRef node, OSType code, bool* outValue, NodeRequestRef request,
                               NodeRequestOptions options);
OSStatus GetNodePropertyAsInt16(NodeRef node, OSType code, int16_t* outValue, NodeRequestRef request,
                                NodeRequestOptions options);
OSStatus GetNodePropertyAsInt32(NodeRef node, OSType code, int32_t* outValue, NodeRequestRef request,
                                NodeRequestOptions options);
OSStatus GetNodePropertyAsInt64(NodeRef node, OSType code, int64_t* outValue, NodeRequestRef request,
                                NodeRequestOptions options);
OSStatus GetNodePropertyAsOSType(NodeRef node, OSType code, OSType* outValue, NodeRequestRef request,
                                 NodeRequestOptions options);
// Copies at most `capacity` bytes; *outFilled is the value's size. A buffer that is too small
// (or none) answers kNodeBufferTooSmallErr with the size needed in *outFilled.
OSStatus NodeGetPropertyAsData(NodeRef node, OSType code, uint32_t capacity, uint32_t* outFilled,
                               void* buffer, NodeRequestRef request, NodeRequestOptions options);
OSStatus NodeCopyPropertyAsKFArray(NodeRef node, OSType code, KFArrayRef* outValue, NodeRequestRef request,
                                   NodeRequestOptions options);
OSStatus NodeGetPropertyAsUTCDateTime(NodeRef node, OSType code, UTCDateTime* outValue,
                                      NodeRequestRef request, NodeRequestOptions options);
OSStatus NodeGetPropertyAsKFAbsoluteTime(NodeRef node, OSType code, KFAbsoluteTime* outValue,
                                         NodeRequestRef request, NodeRequestOptions options);
OSStatus NodeCopyPropertyAsQOObject(NodeRef node, OSType code, KFTypeRef* outValue, NodeRequestRef request,
                                    NodeRequestOptions options);
// The icon (autoreleased).
OSStatus NodeGetPropertyAsIconRef(NodeRef node, OSType code, OpaqueIconRef** outIcon, NodeRequestRef request,
                                  NodeRequestOptions options);
OSStatus GetNodePropertyAsPoint(NodeRef node, OSType code, NodePoint* outPoint, NodeRequestRef request);

// Writes. Setting 'pnam' renames the item in place (README "Renaming"): the new name must be
// one valid component, checked before the file system is touched (kNodeBadNameErr for
// "/", NUL, ".", "..", an empty name or more than 255 bytes of UTF-8) and no item of that name
// may exist (kNodeDuplicateNameErr; the rename never replaces one). Stored properties
// (README.md) go to extended attributes, or to the per-user store where the file system
// refuses them.
OSStatus NodeSetPropertyAsKFString(NodeRef node, OSType code, KFStringRef value, NodeRequestRef request,
                                   NodeRequestOptions options);
OSStatus NodeSetPropertyAsBool(NodeRef node, OSType code, bool value, NodeRequestRef request,
                               NodeRequestOptions options);
OSStatus NodeSetPropertyAsInt16(NodeRef node, OSType code, int16_t value, NodeRequestRef request,
                                NodeRequestOptions options);
OSStatus NodeSetPropertyAsKFArray(NodeRef node, OSType code, KFArrayRef value, NodeRequestRef request,
                                  NodeRequestOptions options);
OSStatus NodeSetPropertyAsData(NodeRef node, OSType code, const void* bytes, uint32_t size,
                               NodeRequestRef request, NodeRequestOptions options);
// Null removes a custom icon.
OSStatus NodeSetPropertyAsIconRef(NodeRef node, OSType code, OpaqueIconRef* icon, NodeRequestRef request,
                                  NodeRequestOptions options);
OSStatus RemoveNodePropertyValue(NodeRef node, OSType code);
// Whether the item at `path` (a symbolic link itself, not followed) may have a value of the
// stored property `code` (tags, label, comment, ...), without making its node: an attribute holds
// one, or the attributes are refused and the per-user store holds any rows (known without a read
// per item). False is certain; true means the node's property says. For walks over many items.
bool NodePathMayHaveStoredProperty(const char* path, OSType code);

// Bulk reads: one value per node, in order. A node without the value gets 0 (times: the zero of
// a date record, 1 January 1904, as a single read into a cleared record gives; strings: null);
// the status is that of the first node that failed, 0 when none did.
OSStatus NodeGetPropertiesAsKFAbsoluteTimes(const NodeRef* nodes, size_t count, OSType code,
                                            KFAbsoluteTime* outValues);
OSStatus NodeCopyPropertiesAsInt32s(const NodeRef* nodes, size_t count, OSType code, int32_t* outValues);
OSStatus NodeCopyPropertiesAsKFStrings(const NodeRef* nodes, size_t count, OSType code,
                                       KFStringRef* outValues);

// Sort records: 64 bytes each, the caller's array. The caller sets each record's node (one
// reference it keeps and gives back itself) and clears the rest before the first fill; a record
// whose display name is set counts as filled. Both fills skip filled records, write the others
// (a record whose node is null or cannot be read, as a retired one, stays cleared) and leave the
// node and, in a property record, the flags byte alone. Every string and value written is
// handed over (+1). The fills run in parallel inside the call and return when every record is
// done; they never call back into the caller.
struct NodePropertySortRecord {
    NodeRef node;             // 0
    KFStringRef rawName;      // 8: 'pnam'
    KFStringRef displayName;  // 16: 'dnam'; null: not filled
    KFStringRef stringValue;  // 24: the string property
    int64_t numberValue;      // 32: the number property (integers)
    uint64_t reserved1;       // 40
    KFAbsoluteTime dateValue; // 48: the number property (dates)
    uint8_t flags;            // 56: the caller's
    uint8_t reserved2[7];     // 57
};
struct _NodeAttributeRecord {
    NodeRef node;            // 0
    KFStringRef rawName;     // 8
    KFStringRef displayName; // 16
    KFTypeRef firstValue;    // 24
    KFTypeRef secondValue;   // 32
    uint8_t reserved[24];    // 40
};
static_assert(sizeof(NodePropertySortRecord) == 64 && sizeof(_NodeAttributeRecord) == 64);

// Fills `count` property records (`recordSize` must be 64): the names and, for a non-zero code,
// the string property into stringValue and the number property into numberValue (integers) or
// dateValue (dates). A read without a request: folder sizes are computed at once.
OSStatus _NodeCopyValuesForSortRecordArray(uint32_t count, void* records, uint32_t recordSize,
                                           OSType stringProperty, OSType numberProperty);
// Fills `count` attribute records: the names and the values of the metadata attributes (null
// names none). Metadata attributes are not read: the values stay null.
OSStatus _NodeCopyAttributesValues(uint32_t count, void* records, uint32_t recordSize,
                                   KFStringRef firstAttribute, KFStringRef secondAttribute);
// The reference a record holds: one more (null stays null), and giving one back.
inline NodeRef NodeCopyNodeRef(NodeRef node) {
    return CopyNodeRef(node);
}
inline void NodeDisposeNodeRef(NodeRef node) {
    DisposeNode(node);
}

// Icon positions of a container's items: `records` holds one 16-byte big-endian record per item
// (all 0xFF: none). Option kNodeOptionInMemoryOnly keeps the writes in memory only.
OSStatus _NodeGetSpatialDataBulk(NodeRef container, OSType code, uint32_t count, const NodeRef* items,
                                 void* records);
OSStatus _NodeSetSpatialDataBulkWithOptions(NodeRef container, OSType code, uint32_t count,
                                            const NodeRef* items, const void* records, uint32_t options);

// Tag attribute dictionaries ('ftat'): the keys of one tag.
inline QOString* const kRovanTagNameKey = QOConstantString::Make("TagName", 7);
inline QOString* const kRovanTagColorKey = QOConstantString::Make("TagColor", 8);
inline QOString* const kRovanTagIsVisibleKey = QOConstantString::Make("TagIsVisible", 12);
inline QOString* const kRovanTagIsPinnedKey = QOConstantString::Make("TagIsPinned", 11);

// ---------------------------------------------------------------------------------------------
// Metadata, synchronisation

// The key of the array of attribute names in a dictionary of attributes that keeps their order.
inline QOString* const kNodeAttributesArrayKey = QOConstantString::Make("kNodeAttributesArrayKey", 23);
// The values of the named metadata attributes of the node's item (+1: only the names that have
// values; Platform/Metadata reads them). Without a request, or without option 128, the contents are
// read at once on the calling thread. With a request and option 128 the answer holds what is
// known without reading contents; what is left is read on a background queue, and then kind 22,
// carrying all the values (NodeEventGetMDAttributeValues), goes to the registrations with
// kNodeNotifyMetadata of the node and of its folder. The root and virtual nodes answer an empty
// dictionary.
OSStatus NodeCopyMDAttributes(NodeRef node, KFArrayRef names, KFDictionaryRef* outAttributes,
                              NodeRequestRef request, NodeRequestOptions options);
OSStatus NodeCopyMDAttributeForHit(NodeRef node, KFStringRef name, KFTypeRef* outValue);
// The metadata item of the node's item (+1, an MDItemRef of Platform/Metadata); kNodeNotFoundErr
// and null for the root, virtual nodes and items that are gone.
OSStatus NodeCopyMDItemRef(NodeRef node, KFTypeRef* outItem);
OSStatus NodeCopyMDQueryRef(NodeRef node, KFTypeRef* outQuery);
// Forgets what is known about the node, so the next reads ask the file system again; changes
// found are reported as events.
OSStatus NodeSync(NodeRef node);
OSStatus NodeSynchronize(NodeRef node, NodeRequestRef request, NodeRequestOptions options);
// The item's last-used date becomes now.
OSStatus NodeMarkAsUsed(NodeRef node);

// ---------------------------------------------------------------------------------------------
// Aliases (symbolic links)

// The final target of a symbolic link (kNodeNotFoundErr for a broken link, kNodePropertyNotFoundErr
// for a node that is not a link).
OSStatus NodeCopyFromAlias(NodeRef node, bool allowUserInteraction, bool flag, NodeRef* outTarget,
                           NodeRequestRef request, NodeRequestOptions options);
OSStatus NodeFollowAlias(NodeRef node, uint32_t options, NodeRef* outTarget);
// The path a symbolic link holds, as written (relative or absolute; the target need not exist),
// +1. kNodePropertyNotFoundErr for a node that is not a link, kNodeBadNameErr for text that is
// not UTF-8.
OSStatus NodeCopySymLinkText(NodeRef node, KFStringRef* outText);
// An alias record of the node: the bytes of its file URL.
OSStatus NodeCopyAliasHandle(NodeRef node, KFDataRef* outAlias, NodeRequestRef request,
                             NodeRequestOptions options);

// ---------------------------------------------------------------------------------------------
// Iteration

// A listing of the folder's children. Without a request the folder is read now and the listing
// is complete. With a request a folder not read yet is read in the background: the iterator
// answers what is known and NodeIteratorFullyPopulated false, and the folder's handlers
// registered with kNodeNotifyChildren get kNodeEventOpenSyncCompleted when it is done.
OSStatus NodeNewIterator(NodeRef folder, NodeRequestRef request, NodeIteratorFlags flags,
                         NodeIteratorRef* outIterator);
NodeRef NodeIteratorFirst(NodeIteratorRef iterator); // borrowed; null at the end
NodeRef NodeIteratorNext(NodeIteratorRef iterator);  // borrowed; null at the end
bool NodeIteratorFullyPopulated(NodeIteratorRef iterator);
size_t NodeIteratorSize(NodeIteratorRef iterator);
void DisposeNodeIterator(NodeIteratorRef iterator);
// Reads the folder's children ahead of their first listing, on a thread of its own: the folder is
// watched for its children first (as by a registration with kNodeNotifyChildren), then listed,
// and each child's stat data and names are read. The listing is kept and kept current by the
// event source while the prefetch or anyone else watches the children, so that the next iterator
// answers from it; a listing without a request asked while the prefetch reads waits for it, one
// with a request answers not fully populated and gets kNodeEventOpenSyncCompleted at its end. A
// folder that cannot be read is left as if never listed. Null for a node that is not a folder of
// the file system.
NodePrefetchRef NodeStartPrefetch(NodeRef folder);
// Waits for the prefetch's reading to end and stops its watch: the listing stays only while
// someone else watches the folder's children. Null is accepted.
void NodeEndPrefetch(NodePrefetchRef prefetch);
// The error of the folder's last listing (an iterator's reading, a background listing's end, a
// re-listing after events), +1, in the POSIX domain with the errno (EACCES, ENOENT, ENOTDIR, ...);
// null after a listing that succeeded and for a node never listed. A folder whose provider
// reported an error for its listing answers that error instead (only tests set one here).
KFErrorRef NodeCopyEnumeratorError(NodeRef node);

// ---------------------------------------------------------------------------------------------
// Creation

// A new folder in `parent` (the name's rules as for renaming); the property list's values are
// applied to it.
OSStatus NodeCreateNewFolder(NodeRef parent, KFStringRef name, NodeRequestRef request,
                             NodePropertyListRef properties, NodeRef* outFolder);

// ---------------------------------------------------------------------------------------------
// Custom and virtual nodes

// A node that stands for no file-system item (kind flag kNodeIsVirtual plus `kindFlags`);
// `name` is its 'pnam' and 'dnam'. Its properties are kept in memory.
OSStatus NodeCreateNewVirtualNode(NodeRef parent, const char* name, NodeKindFlags kindFlags, uint32_t options,
                                  NodeRef* outNode);
// Attaches one custom-node pointer to a node (null detaches); handed back unchanged.
OSStatus NodeSetCustomNode(NodeRef node, void* customNode);
OSStatus _NodeSetCustomNode(NodeRef node, void* customNode);
void* NodeGetCustomNode(NodeRef node);
void* _NodeGetCustomNode(NodeRef node);

// ---------------------------------------------------------------------------------------------
// Icons

OSStatus NodeGetUnbadgedIconRef(NodeRef node, OpaqueIconRef** outIcon); // autoreleased
bool NodeIconIsFetched(NodeRef node);
bool _NodeIconIsFetched(NodeRef node);
bool NodeHasCustomIcon(NodeRef node);
// The platform's symbol of the item a URL names when it is a well-known place (the home folder,
// an XDG user directory, the trash: PXSymbolForWellKnownPlace); null for any other URL, for a
// URL of no item, and for a user directory that is turned off. Autoreleased. Any thread.
PXSymbol* NodeSymbolForURL(KFURLRef url);
// The label texts a storage provider declares for one of the node's decorations ('decr'), as an
// array of strings (+1, possibly empty); kNodePropertyNotFoundErr when the decoration is not one
// of the node's.
OSStatus NodeCopyDecorationLabels(NodeRef node, KFTypeRef decoration, KFArrayRef* outLabels);

// ---------------------------------------------------------------------------------------------
// Queries (each answers kNodeUnimplementedErr)

// Batching values of a query: the sizes and intervals of result batches.
struct NodeQueryBatching {
    uint32_t values[6] = {0, 0, 0, 0, 0, 0};
};
OSStatus _NodeCreateNewVirtualQueryNodePlus(const char16_t* name, size_t nameLength, KFStringRef query,
                                            KFArrayRef values, KFArrayRef scopes,
                                            const NodeQueryBatching* batching, int64_t maximumCount,
                                            uint32_t options, NodeRef* outNode);
OSStatus _NodeSetVirtualQueryPlus(NodeRef node, KFStringRef query, KFArrayRef values, KFArrayRef scopes,
                                  const NodeQueryBatching* batching, int64_t maximumCount, uint32_t options);
OSStatus NodeCancelQuery(NodeRef node);
OSStatus _NodeDisableQueryResults(NodeRef node);
OSStatus _NodeEnableQueryResults(NodeRef node);

// ---------------------------------------------------------------------------------------------
// Inline progress ('inpr'): how far a long operation on an item has come (README "Inline
// progress"). Kept in memory per node; every change posts a change of 'inpr' (kind 2 for the node,
// kind 6 for its folder).

// The dictionary's keys.
inline QOString* const kNodeInlineProgressStateKey = QOSTR("state");                 // int: NodeProgressState
inline QOString* const kNodeInlineProgressPercentDoneKey = QOSTR("percentDone");     // float 0 to 100
inline QOString* const kNodeInlineProgressOperationTypeKey = QOSTR("operationType"); // string
inline QOString* const kNodeInlineProgressCancellableKey = QOSTR("cancellable");     // bool
inline QOString* const kNodeInlineProgressPausableKey = QOSTR("pausable");           // bool
inline QOString* const kNodeInlineProgressImageKey = QOSTR("image");                 // image object
inline QOString* const kNodeInlineProgressDownloadPercentDoneKey = QOSTR("downloadPercentDone");
inline QOString* const kNodeInlineProgressDownloadTotalSizeKey = QOSTR("downloadTotalSize"); // int64 bytes
inline QOString* const kNodeInlineProgressDownloadCompletedSizeKey =
    QOSTR("downloadCompletedSize"); // int64 bytes
inline QOString* const kNodeInlineProgressUploadPercentDoneKey = QOSTR("uploadPercentDone");
inline QOString* const kNodeInlineProgressUploadTotalSizeKey = QOSTR("uploadTotalSize");
inline QOString* const kNodeInlineProgressUploadCompletedSizeKey = QOSTR("uploadCompletedSize");
inline QOString* const kNodeInlineProgressUserDownloadKey = QOSTR("userDownload"); // bool

// The state entry's values.
using NodeProgressState = uint32_t;
enum : NodeProgressState {
    kNodeProgressStateNone = 0,      // no operation
    kNodeProgressStatePreparing = 1, // the operation is getting ready (drawn stronger)
    kNodeProgressStateRunning = 2,   // an ordinary running operation
    kNodeProgressStateTransfer = 3,  // a cloud transfer: shown with a minimum fill, runs to the end
};

// The operation type of a transfer to or from the cloud drive.
inline QOString* const kNodeOperationTypeCloudTransfer = QOSTR("cloudTransfer");
// The same type under the name the list's cells compare progress with.
inline QOString* const kNodeInlineProgressUbiquityOperation = kNodeOperationTypeCloudTransfer;

// Runs once when the operation is asked to cancel; on the cancelling thread, under no lock.
using NodeInlineProgressCancelHandler = std::function<void()>;

// Publishes the start of an operation's progress on the node (replacing any progress there) with
// an optional cancel handler. The dictionary is copied.
OSStatus NodeBeginInlineProgress(NodeRef node, KFDictionaryRef progress,
                                 NodeInlineProgressCancelHandler cancel = {});
// Replaces the published values, keeping the cancel handler; kNodeNoSuchOperationErr when the node
// has no progress.
OSStatus NodeUpdateInlineProgress(NodeRef node, KFDictionaryRef progress);
// Ends the node's progress: 'inpr' goes (reads as missing, state 0). kNodeNoSuchOperationErr when
// there was none.
OSStatus NodeEndInlineProgress(NodeRef node);
// Runs the node's cancel handler (once) and answers 0; kNodeNoSuchOperationErr when the node has
// no running operation with a handler, or its handler already ran. The progress stays until the
// operation ends it.
OSStatus NodeCancelInlineProgress(NodeRef node);

// ---------------------------------------------------------------------------------------------
// The network (README.md, "The network"): servers and neighbourhoods of the shared network
// ('ntwk'), their share points (aliases of their mount's root), the sidebar's list of servers with
// a mounted share ('ntsb'). Connecting and mounting never block: they run in the background and
// report through events.

// Connects to a server, asking for a user (the mount question handler below); the outcome comes
// as kind 2 'ntcs' (status -128 when nobody answered). kNodeParamErr for a node that is no server.
OSStatus NodeOpenServer(NodeRef node, NodeRequestRef request, uint32_t options);
// Opens the server's screen through the workspace ("vnc" URL); kNodeParamErr for a node that is no
// server offering it (kNodeServerOffersScreenSharing).
OSStatus NodeOpenScreenShare(NodeRef node, NodeRequestRef request, uint32_t options);
// Unmounts the server's mounted shares (or the share given) and ends the connection: kind 2
// 'ntcs' with state 0 when it is done. kNodeParamErr for a node that is no server or share.
OSStatus NodeDisconnectShare(NodeRef node);
// Unmounts a network mount (a share point, a server's shares, or the root folder of a share's
// mount), or the local volume the node lies on through the desktop's volume monitor, waiting for
// its answer: busy -47, cancelled -128; kNodeParamErr for a volume that cannot be unmounted (the
// boot volume). Call it off the main thread: the monitor answers on the main context.
OSStatus NodeVolumeUnmount(NodeRef volume, NodeRequestRef request, uint32_t options, NodeTaskRef* outTask);
// Ejects the whole device of the volume the node lies on (every volume on it) through the volume
// monitor (a device that cannot be ejected is unmounted), waiting for its answer as
// NodeVolumeUnmount does; a network volume is unmounted.
OSStatus NodeVolumeEject(NodeRef volume, NodeRequestRef request, uint32_t options, NodeTaskRef* outTask);
// The sharing record of a share point (+1, given back with GSNodeRelease): kNodePropertyNotFoundErr
// for any other node.
OSStatus NodeCopyGSNodeRef(NodeRef node, GSNodeRef* outRecord);
// The file URL of the record's mount point (+1); kNodeNotFoundErr while the share is not mounted.
OSStatus GSNodeCopyMountPoint(GSNodeRef record, KFURLRef* outURL);
void GSNodeRelease(GSNodeRef record);

// A question of a mount operation (a server asking for a user, a password, a domain) and its
// answer. The window backend installs a handler that asks the user; without one every question
// is aborted (kNodeUserCanceledErr), never answered anonymously. The handler is called on the
// network thread and may reply later, on any thread, exactly once.
struct NodeMountQuestion {
    std::string serverName; // bytes as the network gives them
    std::string message;
    std::string defaultUser, defaultDomain;
    bool asksUserName = false, asksPassword = false, asksDomain = false, offersAnonymous = false;
};
struct NodeMountAnswer {
    bool answered = false; // false: cancelled
    bool anonymous = false;
    std::string user, password, domain;
};
using NodeMountQuestionHandler =
    std::function<void(const NodeMountQuestion& question, std::function<void(const NodeMountAnswer&)> reply)>;
void NodeSetMountQuestionHandler(NodeMountQuestionHandler handler);

// ---------------------------------------------------------------------------------------------
// File providers
// The node's file-provider item (+1): for the root of a file-provider domain an SLItem whose
// identifier is QO_StorlinkRootContainerItemIdentifier (Platform/FileProvider); no other node has
// one (kNodePropertyNotFoundErr).
OSStatus NodeCopyFPItem(NodeRef node, KFTypeRef* outItem);
// The file-provider domain (an SLProviderDomain, +1) of the folder the node is or lies in; null
// for a node outside every domain. No provider binds here, so only a test's domain is found.
KFTypeRef NodeCopyFPDomain(NodeRef node);
// Observation made again: with kNodeRestartProviderObservation, the kernel watches and kept
// listings of the node and of every observed folder inside it are made again (each listed again,
// and what differs reported); the registrations stay. Other options do nothing. 0, or
// kNodeInvalidNodeErr for a null node.
OSStatus NodeRestartObserving(NodeRef node, uint32_t options);

// The other headers of the layer.
#include "Platform/NodeServices/NodeEvents.h"
#include "Platform/NodeServices/NodePropertyList.h"
