// The types and constants of the node-services layer: handles, statuses, kind flags, volume
// attributes, permission bits, option bits, event kinds and property codes.
//
// Every handle is an opaque pointer. Node references, events, tasks and change handlers are
// reference counted by the layer's own functions (CopyNodeRef/DisposeNode, NodeEventCopyEvent/
// NodeEventRelease, ...); none of them is an object of the object layer.
#pragma once

#include "Platform/Object/KFTypes.h"

#include <cstddef>
#include <cstdint>

using OSStatus = int32_t;
using OSType = uint32_t;

// ---------------------------------------------------------------------------------------------
// Handles

struct OpaqueNodeRef;           // one item: a file, a folder, a volume, the root, a virtual node
struct OpaqueNodeRequest;       // makes a read non-blocking
struct OpaqueNodeTask;          // asynchronous work started by a request
struct OpaqueNodeIterator;      // a listing of a folder's children
struct OpaqueNodeEventRef;      // one change event
struct OpaqueEventQueue;        // the queue events wait in until they are dispatched
struct OpaqueNodeChangeHandler; // a handler called for the events of the nodes it registered for
struct OpaqueNodePropertyList;  // a batch of property values by code
struct OpaqueGSNodeRef;         // the sharing record of a share point
struct OpaqueNodePrefetch;      // a folder's children read ahead of their first listing

using NodeRef = OpaqueNodeRef*;
using NodeRequestRef = OpaqueNodeRequest*;
using NodeTaskRef = OpaqueNodeTask*;
using NodeIteratorRef = OpaqueNodeIterator*;
using NodeEventRef = OpaqueNodeEventRef*;
using NodeEventQueueRef = OpaqueEventQueue*;
using NodeChangeHandlerRef = OpaqueNodeChangeHandler*;
using NodePropertyListRef = OpaqueNodePropertyList*;
using GSNodeRef = OpaqueGSNodeRef*;
using NodePrefetchRef = OpaqueNodePrefetch*;

using NodeKindFlags = uint64_t;           // the mask of NodeIs
using VolumeAttributes = uint32_t;        // the mask of VolumeIs
using NodePermissions = uint32_t;         // the mask of NodeGetPermissions
using NodeRequestOptions = uint32_t;      // options of lookups and reads
using NodeNotificationOptions = uint32_t; // options of change registrations
using NodeEventKind = uint32_t;
using NodeIteratorFlags = uint32_t;

// The naming rules of a volume: the longest name in UTF-16 units and the syntax kind.
struct NodeNameSyntaxHint {
    uint32_t maximumNameLength = 0;
    uint32_t syntaxKind = 0;
    uint32_t reserved[2] = {0, 0};
};
static_assert(sizeof(NodeNameSyntaxHint) == 16, "the name-syntax record is 16 bytes");

// The older file-system record of a node (80 bytes, opaque to callers).
struct FSRef {
    uint8_t hidden[80] = {};
};

// A legacy point property: vertical, then horizontal.
struct NodePoint {
    int16_t v = 0;
    int16_t h = 0;
};

// ---------------------------------------------------------------------------------------------
// Statuses

enum : OSStatus {
    kNodeNoErr = 0,
    kNodeUnimplementedErr = -4,    // the call exists but this build does not do it
    kNodeIOErr = -36,              // the file system reported an input/output error
    kNodeBadNameErr = -37,         // a name that is empty, holds "/" or NUL, is "." or "..", or is too long
    kNodeOpenErr = -38,            // the item could not be opened
    kNodeNotFoundErr = -43,        // no such item
    kNodeLockedErr = -45,          // the item is locked (immutable)
    kNodeDuplicateNameErr = -48,   // an item of that name already exists
    kNodeParamErr = -50,           // a missing or malformed argument
    kNodeWritePermissionErr = -61, // the item or its volume cannot be written
    kNodeUserCanceledErr = -128,
    kNodeAccessDeniedErr = -5000,     // the current user may not do this
    kNodeDiskFullErr = -34,           // no space left on the volume
    kNodeNotFolderErr = -120,         // a folder was expected
    kNodeFlagRefusedErr = -8050,      // the file system refused a flag the call needs (README.md)
    kNodePropertyNotFoundErr = -8051, // the node has no value for the code
    kNodeInvalidNodeErr = -8058,      // a nil node, or a node the layer no longer knows
    kNodeBufferTooSmallErr = -8063,   // the buffer is too small, or the count changed meanwhile
    kNodeNotResolvableErr = -8064,    // the node is never resolved as an alias
    kNodeNotAHitErr = -8072,          // the node is not a search result
    kNodeValuePendingErr = -8074,     // the value is being computed; it arrives with a change event
    kNodeNoSuchOperationErr = -8086,  // the node has no running, cancellable inline-progress operation
    kNodeTrashUnavailableErr = -8087, // the item's file system has no trash that can be used
    kNodeNoTrashPlaceErr = -8088,     // a trashed item without a recorded place that can be put back
};

// ---------------------------------------------------------------------------------------------
// Kind flags (NodeIs). README.md says which ones this layer sets on Linux.

enum : NodeKindFlags {
    kNodeIsVirtual = 0x1, // not a file-system item (the root, virtual nodes)
    kNodeIsFolder = 0x2,  // a directory
    kNodeIsVolume = 0x4,  // the root folder of a volume
    kNodeIsVisible = 0x8,
    kNodeIsAlias = 0x10,
    kNodeIsSymLink = 0x20,
    kNodeIsApplication = 0x40,
    kNodeIsPackage = 0x80,
    kNodeIsClipping = 0x100,
    kNodeIsLocation = 0x200,
    kNodeUsesIconServices = 0x400,
    kNodeIsFullyFormed = 0x1000,
    kNodeIsComputer = 0x4000,
    kNodeIsQuery = 0x10000,
    kNodeIsSavedQuery = 0x20000,
    kNodeIsSearchHit = 0x40000,
    kNodeIsSourceInfo = 0x100000,
    kNodeIsContainer = 0x200000,
    kNodeIsInsideTrash = 0x800000,
    kNodeIsSharedServer = 0x1000000,
    kNodeIsPublishedFolder = 0x2000000,
    kNodeIsInsideBackupSnapshot = 0x4000000,
    kNodeIsPlaceholderAliasTarget = 0x8000000,
    kNodeIsRemoteDiscNode = 0x10000000,
    kNodeIsSharedNetwork = 0x40000000,
    kNodeIsSharePoint = 0x80000000,
    kNodeServerTakesUserName = 0x100000000,       // a server one may connect to as a named user
    kNodeServerOffersScreenSharing = 0x200000000, // a server whose screen may be shared
    kNodeIsPackageBackedFolder = 0x400000000,
    kNodeIsSharedNeighborhood = 0x800000000,
    kNodeIsMountedSharePoint = 0x1000000000,
    kNodeIsWirelessSharing = 0x40000000000,
    kNodeIsAlwaysOpenable = 0x100000000000,
    kNodeHasNoSizes = 0x200000000000,
    kNodeBrowsesNetwork = 0x800000000000,
    kNodeIsCloudLibrary = 0x1000000000000,
    kNodeIsNeverEjected = 0x2000000000000,
    kNodeIsWritableVirtual = 0x4000000000000,
    kNodeIsFileProviderItem = 0x20000000000000,
};

// Volume attributes (VolumeIs).
enum : VolumeAttributes {
    kVolumeIsLocal = 0x1,
    kVolumeIsReadOnly = 0x10,
    kVolumeIsRemoteDisc = 0x40,
    kVolumeIsSynchronous = 0x80, // changes need no forced synchronisation
    kVolumeIsUIVisible = 0x100,
    kVolumeHasSpaceInfo = 0x80000, // its capacity and free space can be read (statvfs answers)
    kVolumeIsDiskImage = 0x400000,
};

// Volume roles (VolumeGetRole).
enum : uint16_t {
    kVolumeRoleNone = 0,
    kVolumeRoleSystem = 1,
    kVolumeRoleData = 64,
};

// The volume reference number of the boot volume.
inline constexpr int16_t kNodeBootVolumeRefNum = -32768;

// Name syntax kinds of NodeNameSyntaxHint (README.md: this layer answers kNodeSyntaxPOSIX).
enum : uint32_t {
    kNodeSyntaxColonSeparated = 1,
    kNodeSyntaxPOSIX = 2, // also reserves "." and ".."
    kNodeSyntaxFAT = 3,
    kNodeSyntaxNTFS = 4,
};

// Permission bits (NodeGetPermissions grants a subset of the bits asked for).
enum : NodePermissions {
    kNodeCanRename = 0x1,
    kNodeCanMove = 0x2,
    kNodeCanCreateFile = 0x4,
    kNodeCanBrowse = 0x800,
    kNodeCanAddItems = 0x1000,
    kNodeCanCreateFolder = 0x4000,
    kNodeCanModify = 0x8000,
    kNodeCanShare = 0x10000,
    kNodeParentIsNotSticky = 0x40000, // the folder lets anyone who may write inside move its items
    kNodeCanChangeTags = 0x100000,
    kNodeCanMoveToTrash = 0x200000,
    kNodeCanDeleteImmediately = 0x400000,
    kNodeCanPutBack = 0x800000,
    kNodeAskWithAuthentication = 0x80000000, // accepted; answered as without it
};

// ---------------------------------------------------------------------------------------------
// Options

// Request and lookup options (accepted; those this layer acts on are named).
enum : NodeRequestOptions {
    kNodeOptionNoNetwork = 0x2,   // answer an alias without reaching a server
    kNodeOptionSmallIcon = 0x10,  // 'icon': 16 to 48 points
    kNodeOptionLargeIcon = 0x20,  // 'icon': 129 to 256 points
    kNodeOptionHugeIcon = 0x40,   // 'icon': 257 to 512 points
    kNodeOptionCachedOnly = 0x80, // answer from what is known, start nothing
    kNodeOptionAsyncResolution = 0x8002,
    kNodeOptionBlockingSync = 0x10000,
    kNodeOptionFast = 0x40000,
    kNodeOptionKnownOnly = 0x40000000, // answer only from what is already known
    kNodeOptionInMemoryOnly = 0x80,    // _NodeSetSpatialDataBulkWithOptions: keep in memory
};

// Iterator flags (NodeNewIterator).
enum : NodeIteratorFlags {
    kNodeIteratorVisibleOnly = 0x4,
    kNodeIteratorStandard = 0x100000,
    kNodeIteratorFetchProperties = 0x1000000,
};

// Change registration options (NodeRegisterChangeNotification). README.md maps them to kinds.
enum : NodeNotificationOptions {
    kNodeNotifyNode = 0x1,     // the node itself: deleted, changed, moved, synchronised
    kNodeNotifyChildren = 0x2, // its children: added, deleted, changed; listings
    kNodeNotifySizes = 0x4,    // the sizes of its children
    kNodeNotifyMetadata = 0x8, // metadata attributes of its children
    kNodeNotifyCloud = 0x10,   // accepted
    kNodeNotifySortKey = 0x20, // accepted
    kNodeNotifyKeep = 0x40,    // accepted
};

// Options of NodeRestartObserving.
enum : uint32_t {
    kNodeRestartProviderObservation = 0x1000000, // the watches and kept listings under the node
};

// Event kinds.
enum : NodeEventKind {
    kNodeEventDeleted = 1,
    kNodeEventChanged = 2,
    kNodeEventChildAdded = 3,
    kNodeEventChildDeleted = 4,
    kNodeEventMoved = 5,
    kNodeEventChildChanged = 6,
    kNodeEventSyncCompleted = 7,
    kNodeEventOpenSyncCompleted = 8,
    kNodeEventOpenSyncStarted = 9,
    kNodeEventVolumeMounted = 10,
    kNodeEventVolumeEjected = 11,
    kNodeEventChildListUpdated = 20,
    kNodeEventAliasTargetReady = 21,
    kNodeEventMDAttributesChanged = 22,
    kNodeEventMDDisplayAttributesChanged = 23,
    kNodeEventAliasTargetFailed = 24,
    kNodeEventBookmarkData = 25,
    kNodeEventQueryStopped = 32,
    kNodeEventMDAttributeSyncComplete = 33,
    kNodeEventQueryRedefined = 34,
    kNodeEventSpatialDataChanged = 50,
};

// ---------------------------------------------------------------------------------------------
// Property codes. README.md lists the type of each code and where its value comes from.

enum : OSType {
    // Names and types
    kNodePropertyName = 'pnam',                  // string: the file name ('pnam' escaped form, README)
    kNodePropertyDisplayName = 'dnam',           // string: the name to show
    kNodePropertyKindText = 'kipl',              // string: the kind text
    kNodePropertyKind = 'kind',                  // string: the kind text
    kNodePropertyTypeIdentifier = 'utid',        // string: the content type (Platform/Types)
    kNodePropertyComment = 'cmmt',               // string: the comment (user.xdg.comment)
    kNodePropertyOriginURL = 'orgu',             // string: where the item came from (user.xdg.origin.url)
    kNodePropertyVersion = 'shvr',               // string
    kNodePropertyServerUserName = 'svun',        // string
    kNodePropertyMDItemDescription = 'objd',     // string
    kNodePropertyApplicationCategories = 'apct', // array
    // Integers
    kNodePropertyLabel = 'labl',           // int16 0..7 (also int32)
    kNodePropertyGroup = 'igrp',           // int16 / int32
    kNodePropertyBlocked = 'dmpy',         // int16
    kNodePropertyFlags = 'fflg',           // int16
    kNodePropertyConnectionState = 'ntcs', // int32: kNodeConnection… (a server)
    kNodePropertyRank = 'stgr',            // int32: the rank of a network node when sorted by kind
    kNodePropertyMountedShares = 'msrp',   // int32: 1 while a share of the server is mounted
    kNodePropertyRequiresAuthentication = 'reqa', // int32: 1 for a server that takes a user name
    kNodePropertyOwner = 'ownr',           // int32: the owner's user id
    kNodePropertyGroupOwner = 'grup',      // int32: the group id
    kNodePropertyMode = 'mode',            // int32: the permission bits of the mode
    // Codes of change events only (not read as properties): what the permission questions answer
    // may have changed. Each is reported when its value changed.
    kNodePropertyPermissionsForm = 'pFrm', // the permission bits of the mode (mode & 07777)
    kNodePropertySecurity = 'prSc',        // the security object: mode bits, owner, group, ACL
    kNodePropertyPrivileges = 'prvs',      // the user's own read, write and search access
    kNodePropertyUserGroup = 'usgr',       // the group the group permissions are given to
    kNodePropertyUserAccess = 'usac',      // the user's own access, as the item's icon shows it
    kNodePropertyFileType = 'asty',        // OSType
    kNodePropertyCreator = 'fcrt',         // OSType
    // Booleans
    kNodePropertyAppManaged = 'appm',
    kNodePropertyDataNotPresent = 'uflt',
    kNodePropertyExtensionHidden = 'hext',
    kNodePropertySystemRestricted = 'sysr',
    kNodePropertyDownloaded = 'dwld',
    kNodePropertyTopLevelShared = 'shtp',
    kNodePropertyLocked = 'aslk',
    kNodePropertyFolderSettings = 'fdsc',
    kNodePropertyIconViewVisible = 'ivsb',
    // Sizes and counts (int64)
    kNodePropertyPhysicalSize = 'phys',
    kNodePropertyLogicalSize = 'logs',
    kNodePropertyStoredPhysicalSize = 'ph1S',
    kNodePropertyStoredLogicalSize = 'lg1S',
    kNodePropertyStoredPhysicalSizeDate = 'modD', // data
    kNodePropertyStoredLogicalSizeDate = 'moDD',  // data
    kNodePropertyDeepVisibleCount = 'dvct',
    kNodePropertyChildrenCount = 'chct',
    kNodePropertyCapacity = 'capa',
    kNodePropertyFreeSpace = 'frsp',
    kNodePropertyCloudFlags = 'ubqt',
    kNodePropertyInlineProgress = 'inpr', // dictionary, kept in memory (README "Inline progress")
    // Dates
    kNodePropertyCreationDate = 'ascd',
    kNodePropertyModificationDate = 'modd',
    kNodePropertyDateAdded = 'pAdd',
    kNodePropertyLastUsedDate = 'ludt',
    kNodePropertyAttributeModificationDate = 'chgd', // the status-change time
    // Tags, icons, positions
    kNodePropertyTags = 'ftat',               // array of tag attribute dictionaries
    kNodePropertyIconServicesIcon = 'isic',   // object
    kNodePropertySymbol = 'ifym',             // object
    kNodePropertyItemDecorations = 'decr',    // array of storage-provider decorations
    kNodePropertyIcon = 'icon',               // icon reference
    kNodePropertySidebarIcon = 'sbic',        // icon reference
    kNodePropertyIconPosition = 'Iloc',       // data, 16 bytes big-endian
    kNodePropertyCloudIconPosition = 'lloc',  // data, 16 bytes big-endian
    kNodePropertyWindowInfo = 'fwi0',         // data, only read
    kNodePropertyWindowViewHeight = 'fwvh',   // only read
    kNodePropertyLegacyViewStyle = 'olvs',    // only read
    kNodePropertyLegacyLocation = 'oloc',     // point, only read
    kNodePropertyLegacyOrigin = 'olio',       // point, only read
    kNodePropertyAliasTargetChanged = 'altg', // event property: an alias's target changed
};

// Connection states of a server ('ntcs').
enum : int32_t {
    kNodeConnectionNone = 0,  // not connected
    kNodeConnectionGuest = 3, // connected as a guest
    kNodeConnectionUser = 4,  // connected as a user ('svun'): the state in which it can be disconnected
};

// Special folders (NodeCopySpecialFolder). README.md says which are backed; the others answer
// kNodeUnimplementedErr and the nil node.
enum : OSType {
    kNodeSpecialFolderTags = 'proj',
    kNodeSpecialFolderAllTags = 'dtag',
    kNodeSpecialFolderFavorites = 'favs',
    kNodeSpecialFolderVolumes = 'vols',
    kNodeSpecialFolderFileProviders = 'fppr',
    kNodeSpecialFolderCloudDrive = 'cldd',
    kNodeSpecialFolderCloudLibraries = 'clod',
    kNodeSpecialFolderMobileDocuments = 'mbdc',
    kNodeSpecialFolderPublishedFolders = 'pubf',
    kNodeSpecialFolderNetwork = 'ntwk',
    kNodeSpecialFolderSidebarNetwork = 'ntsb',
    kNodeSpecialFolderNetworkDiscs = 'ntod',
    kNodeSpecialFolderWirelessSharing = 'mtrm',
    kNodeSpecialFolderTrash = 'trsh', // the user's trash ("files" of the freedesktop trash)
};

// Folder domains (FSFindFolder): the user's, the local one (the first folder of $XDG_DATA_DIRS)
// and the system's (its other folders).
enum : int16_t {
    kNodeUserDomain = -32763,
    kNodeLocalDomain = -32765,
    kNodeSystemDomain = -32766,
};

// Folder types (NodeFindFolder), from the XDG user directories and base directories.
enum : OSType {
    kNodeFolderHome = 'cusr',
    kNodeFolderDesktop = 'desk',
    kNodeFolderDocuments = 'docs',
    kNodeFolderDownloads = 'down',
    kNodeFolderMusic = 'musc',
    kNodeFolderPictures = 'pdoc',
    kNodeFolderVideos = 'vdoc',
    kNodeFolderTemplates = 'tmpl',
    kNodeFolderPublic = 'pubb',
    kNodeFolderTrash = 'trsh',
    kNodeFolderCaches = 'flnt',             // $XDG_CACHE_HOME
    kNodeFolderPreferences = 'pref',        // $XDG_CONFIG_HOME
    kNodeFolderApplicationSupport = 'asup', // $XDG_DATA_HOME
    kNodeFolderSystem = 'macs',             // the operating system's own folder (/usr)
    kNodeFolderApplications = 'apps',       // $XDG_DATA_HOME/applications
    kNodeFolderTemporary = 'temp',          // $TMPDIR or /tmp
};
