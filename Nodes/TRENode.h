// TRENode: the value through which the program holds one item of the node-services library (a
// file, a folder, a volume, the library's root, a node of our own). It owns exactly one library
// reference, taken with CopyNodeRef and given back with DisposeNode; the null reference is the
// nil node. The library hands out one reference per item, so two handles denote the same item
// exactly when their references are equal: equality, hash and order are those of the reference.
//
// Every query first asks whether a custom node is attached (TCustomNode::Find) and lets it
// answer; otherwise it asks the library. The nil node answers every query with its default:
// false, 0, an empty string, the nil node, or -8058 for typed reads.
//
// Handles may be made, copied, moved and destroyed on any thread (the library's count is
// atomic); queries may be asked on any thread. Reads that must not wait (chiefly on the main
// thread) pass the library a request; the Sync forms and secondary threads read without one.
#pragma once

#include "Nodes/TIconRef.h"
#include "Nodes/TRENodeTypes.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/optional_err.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <optional>
#include <vector>

struct IconImageSpec;
struct MEDesc;
class PVIcon;
class QOImage;
class TCustomNode;
struct TAliasResolutionCallback;
class TRENodeVector;

class TRENode {
public:
    // The process-wide nil node.
    static const TRENode kNilNode;

    // -- Construction and assignment.
    TRENode() noexcept = default;
    // Wraps the reference; takes a retain only when `retain` is true (otherwise it adopts a
    // reference the caller owns).
    // (Inline: handles are copied and destroyed for every item of every sort.)
    TRENode(OpaqueNodeRef* ref, bool retain) noexcept : fNodeRef(ref) {
        if (retain && fNodeRef) CopyNodeRef(fNodeRef);
    }
    TRENode(const TRENode& other) noexcept : fNodeRef(other.fNodeRef) {
        if (fNodeRef) CopyNodeRef(fNodeRef);
    }
    TRENode(TRENode&& other) noexcept : fNodeRef(other.fNodeRef) { other.fNodeRef = nullptr; }
    // Assigning a handle of the same reference does nothing; otherwise the new reference is
    // retained and the old one released.
    TRENode& operator=(const TRENode& other) noexcept {
        if (fNodeRef == other.fNodeRef) return *this;
        NodeRef old = fNodeRef;
        fNodeRef = other.fNodeRef;
        if (fNodeRef) CopyNodeRef(fNodeRef);
        if (old) DisposeNode(old);
        return *this;
    }
    // Takes the other's reference and leaves it nil; the old reference is released. Moving a
    // handle onto itself changes nothing.
    TRENode& operator=(TRENode&& other) noexcept {
        if (&other == this) return *this;
        NodeRef old = fNodeRef;
        fNodeRef = other.fNodeRef;
        other.fNodeRef = nullptr;
        if (old) DisposeNode(old);
        return *this;
    }
    ~TRENode() {
        if (fNodeRef) DisposeNode(fNodeRef);
    }

    // The node of a file URL; the nil node for a null URL or when the library has none.
    explicit TRENode(QOURL* url);
    explicit TRENode(KFURLRef url);
    TRENode(KFURLRef url, NodeRequestOptions options);
    // The node of a path: the nil node for an empty path or one that begins with "~" (tilde
    // expansion belongs to the component form); otherwise the node of a file URL made from it.
    TRENode(const TString& path, KFURLPathStyle style, NodeRequestOptions options);
    // A "/"-separated path, split into components for the form below.
    TRENode(const TString& path, const TRENode& base);
    // The node named by the components under the base: a leading "~" or "~user" (with a nil
    // base) names a home folder, an empty first component an absolute path; a "/" inside a
    // component is looked up as ":". No components give the computer node.
    TRENode(const std::vector<TString>& components, const TRENode& base);
    // The library's object form: its reference, retained.
    explicit TRENode(RVNode* node);
    // The library's conversions of a descriptor and of a file-system record (adopted).
    explicit TRENode(const MEDesc& desc);
    explicit TRENode(const FSRef& ref);

    // -- The reference. Borrowed: it lives while the handle holds it.
    NodeRef GetNodeRef() const noexcept { return fNodeRef; }
    // Whether this is not the nil node.
    explicit operator bool() const noexcept { return fNodeRef != nullptr; }

    friend bool operator==(const TRENode& a, const TRENode& b) noexcept { return a.fNodeRef == b.fNodeRef; }
    // References compared as unsigned integers.
    friend bool operator<(const TRENode& a, const TRENode& b) noexcept {
        return reinterpret_cast<uintptr_t>(a.fNodeRef) < reinterpret_cast<uintptr_t>(b.fNodeRef);
    }
    // Where letting go of the handle writes (the reference's count): lists of nodes freed over
    // later turns (QOLaterFreeing) fetch it some nodes ahead.
    friend const void* QOLaterFreedPieceMemory(const TRENode& node) noexcept { return node.fNodeRef; }
    // The reference's value shifted right by 4 bits.
    size_t Hash() const noexcept { return reinterpret_cast<uintptr_t>(fNodeRef) >> 4; }

    // The library's object form of this node: owned by the caller, and autoreleased.
    TQORef<RVNode> CopyRVNode() const;
    RVNode* GetRVNode() const;

    // A node with kind bit 0x1 looked up again from its URL; any other node unchanged.
    static TRENode FileSystemNode(const TRENode& node);
    // In file-provider mode the node of the node's URL when there is one; otherwise the node.
    static TRENode StorlinkNode(const TRENode& node);

    // -- Process-wide start and end of the node layer (main thread, from the counted set-up).
    static void Initialize();
    static void Finalize();
    // 0 before Initialize, 1 after it, 2 after Finalize.
    static int InitializationState();
    // Whether folder sizes are cached (preference 23, read by Initialize).
    static bool UsingFolderSizingCaching();
    // Allows or forbids making icons synchronously on the main thread (allowed at load). On the
    // main thread it stores `allow` and answers the previous setting; off it, it changes nothing
    // and answers true.
    static bool AllowIconFetchingOnMainThread(bool allow);
    // Tests: replaces the library's feature mask as Initialize reads it (null restores it).
    static void SetDSFeaturesForTesting(uint32_t (*features)());

    // -- Kind flags and volume attributes (0 or false for the nil node).
    NodeKindFlags NodeIs(NodeKindFlags mask) const;
    bool NodeIsAll(NodeKindFlags mask) const { return NodeIs(mask) == mask; }
    bool NodeIsAny(NodeKindFlags mask) const { return NodeIs(mask) != 0; }
    VolumeAttributes VolumeIs(VolumeAttributes mask) const;
    bool VolumeIsAll(VolumeAttributes mask) const { return VolumeIs(mask) == mask; }

    bool IsVolume() const;
    bool IsAlias() const { return NodeIsAll(kNodeIsAlias); }
    bool IsSymLink() const { return NodeIsAll(kNodeIsSymLink); }
    bool IsApplication() const { return NodeIsAll(kNodeIsApplication); }
    bool IsPackage() const { return NodeIsAll(kNodeIsPackage); }
    bool IsClipping() const { return NodeIsAll(kNodeIsClipping); }
    bool IsLocation() const { return NodeIsAll(kNodeIsLocation); }
    bool IsFullyFormed() const { return NodeIsAll(kNodeIsFullyFormed); }
    bool IsComputerNode() const { return NodeIsAll(kNodeIsComputer); }
    bool IsMDSavedQuery() const { return NodeIsAll(kNodeIsSavedQuery); }
    bool IsContainer() const { return NodeIsAll(kNodeIsContainer); }
    bool IsInsideTrash() const { return NodeIsAll(kNodeIsInsideTrash); }
    bool IsSharedServer() const { return NodeIsAll(kNodeIsSharedServer); }
    bool IsPublishedFolder() const { return NodeIsAll(kNodeIsPublishedFolder); }
    bool IsInsideBackupSnapshot() const { return NodeIsAll(kNodeIsInsideBackupSnapshot); }
    bool IsPlaceholderAliasTarget() const { return NodeIsAll(kNodeIsPlaceholderAliasTarget); }
    bool IsQVJNode() const { return NodeIsAll(kNodeIsRemoteDiscNode); }
    bool IsSharedNetwork() const { return NodeIsAll(kNodeIsSharedNetwork); }
    // The sidebar's shared network node, or the node whose source it is.
    bool IsSharedNetworkSidebarNode() const;
    bool IsSharePoint() const { return NodeIsAll(kNodeIsSharePoint); }
    bool IsPBF() const { return NodeIsAll(kNodeIsPackageBackedFolder); }
    bool IsSharedNeighborhood() const { return NodeIsAll(kNodeIsSharedNeighborhood); }
    bool IsMountedSharePoint() const { return NodeIsAll(kNodeIsMountedSharePoint); }
    bool IsWaveloNode() const { return NodeIsAll(kNodeIsWirelessSharing); }
    bool IsQVJVolume() const;
    bool IsOnReadOnlyVolume() const { return VolumeIsAll(kVolumeIsReadOnly); }
    bool IsVolumeUIVisible() const { return VolumeIsAll(kVolumeIsUIVisible); }
    bool IsOnSystemReadOnlyVolume() const;
    // The visible bit (which already hides the hidden cloud nodes) under the show-all-files and
    // show-system-files preferences.
    bool IsVisible() const;
    bool IsVisible(bool visible) const;
    bool IsVisibleWithShowAllFilesEnabled() const;
    // A file-provider item (never outside file-provider mode).
    bool IsSLItem(bool force) const;
    // Whether file operations may act on the node: a node the library still accepts that is a
    // file-system item (kind bit 0x1 clear) or a file-provider item.
    bool IsFileOperable() const;

    // -- Conversions to the older records; each answers a status.
    // 'furl': a descriptor of FilePathURL(); 'fsrf': the 80-byte record; any other type, or when
    // those fail, the library's descriptor coerced to the type (uncoerced when that fails).
    OSStatus GetAsMEDesc(MEDesc& out, uint32_t type) const;
    OSStatus GetAsFSRef(FSRef& out) const;

    // -- Related nodes, URLs, paths and names: the forms the node layer needs itself.
    // The node a custom node stands for; the node itself otherwise.
    TRENode GetSource() const;
    // The node that file operations use.
    TRENode GetFileOpNode() const;
    static TRENode PlainFileOpNode(const TRENode& node);
    TRENode NodeToMoveOrDelete() const;
    // The node whose properties describe this node (replicas, search results, proxies); nil
    // for a node the library no longer accepts.
    TRENode GetInfoNode() const;
    TRENode GetParent() const;
    TRENode GetFileParent() const;
    TRENode GetVolume() const;
    int16_t GetVRefNum() const;

    // -- Parents and ancestry. TParent 0 is the browsing parent (GetParent), any other value
    // the file parent (GetFileParent).
    using TParent = int;
    TRENode GetParent(TParent kind) const { return kind ? GetFileParent() : GetParent(); }
    // The folder the item sits in on the file system (a volume's: the folder of its mount point).
    TRENode GetPhysicalParent() const;
    // GetParent, except that an aggregate folder is replaced by the file parent.
    TRENode GetParentWithoutAggNodes() const;
    // The node the user sees for this node (itself, or the virtual folder shown in its place).
    TRENode PresentationNode() const;
    // The folder to open to show this node in; nil for the computer and placeholders.
    TRENode ParentOriginalNodeToOpen() const;
    // The root first, this node last (the browsing parents); empty for the nil node.
    std::vector<TRENode> GetTargetPath() const;
    // This node first, then the presentation nodes of its ancestors.
    std::vector<TRENode> GetOriginalPopupPath() const;
    bool IsOrAnyAncestorIs(const std::function<bool(const TRENode&)>& predicate) const;
    // Whether this node is a proper ancestor of `other` in the browsing tree, or on the file system.
    bool IsAncestorOf(const TRENode& other) const { return IsAncestorOfCommon(other, 0); }
    bool IsFileAncestorOf(const TRENode& other) const { return IsAncestorOfCommon(other, 1); }
    bool IsOrIsAncestorOf(const TRENode& other) const;
    bool IsAncestorOfCommon(const TRENode& other, TParent kind) const;
    bool IsInsidePackage() const;
    // The package-backed folder this node is or is inside; nil when none.
    TRENode PBF() const;
    // The key the caches file a node under: the original of the source.
    TRENode GetNodeKeyNode() const;
    TRENode GetOriginalNodeForReplica() const;

    // -- Aliases and replicas.
    // The library's resolution of an alias or link into `out` (nil unless it succeeds); the
    // wireless-sharing node is never resolved (-8064), a share point always allows interaction.
    OSStatus CopyFromAlias(bool allowUserInteraction, bool flag, NodeRequestRef request,
                           NodeRequestOptions options, TRENode& out) const;
    // The target when it is already known (no resolution is started), and the status.
    std::pair<TRENode, OSStatus> GetAliasTargetIfResolved() const;
    // Without network access: first from what is known, then the library's second, no-network
    // attempt. The node of the last attempt and its status.
    std::pair<TRENode, OSStatus> GetAliasTargetWithoutNetworkIO() const;
    // The library's synchronous resolution; on the main thread while a drag is tracked the user is
    // never asked and only what is known answers.
    std::pair<TRENode, OSStatus> GetResolvedNodeSync(bool allowUserInteraction) const;
    // Whether the node needs no resolution (no alias or link, or one whose target is known).
    bool IsResolved() const;
    // The item an alias or a search result stands for, one level down (the library's original of
    // the node's source); nil for the nil node and when the library has none.
    TRENode FollowAliasOneLevel(bool flag) const;
    // The node an alias or link stands for, without waiting: its target when already known, the
    // nil node when it is missing or not resolved yet. Any other node is its own target.
    TRENode GetTargetedNode() const;
    // The item an alias or link stands for, resolved without waiting for the user (the library's
    // answer from what it knows or can find at once); nil when it cannot be resolved. A search node,
    // and any node that is neither an alias nor a link, is its own answer.
    TRENode GetResolvedNode(bool allowUserInteraction) const;
    // The same; on the main thread a non-empty callback hands an alias to the alias resolver,
    // which answers at once when it can (the target, or its placeholder while it resolves) and
    // calls the callback when the resolution ends. Off the main thread the callback is not used.
    TRENode GetResolvedNode(bool allowUserInteraction, TAliasResolutionCallback&& callback) const;
    // The whole chain of aliases followed: the custom node's answer, or the alias resolver's with
    // a callback (any thread), or the synchronous resolution without one.
    TRENode FollowAliasChain(bool allowUserInteraction, TAliasResolutionCallback&& callback) const;
    // The node opening acts on: the user-visible cloud place when mapCloud asks for it and there
    // is one, else the resolved node. The asynchronous form resolves through the alias resolver.
    TRENode GetOpenNode(bool allowUserInteraction, bool mapCloud) const;
    TRENode GetOpenNodeAsync(bool allowUserInteraction, TAliasResolutionCallback&& callback) const;
    // What goes on the pasteboard for the node when it is dragged.
    TRENode GetDragNode(bool allowUserInteraction) const;
    // The node that receives a drop on this node.
    TRENode GetDropTargetNode() const;
    // The node that stands for this node in the sidebar; nil when none does.
    TRENode GetNodeForSidebar(bool allowUserInteraction) const;
    // The node opening this one acts on: the original of a replica, resolved when asked.
    TRENode GetNodeToOpen(bool resolve) const;
    // The folder to browse for the node: a search node itself, a folder (packages only when they
    // count as folders) or the folder a link names; nil for anything else.
    TRENode GetContainerNodeForBrowsing(bool allowUserInteraction) const {
        return GetContainerNodeForBrowsingAllowingPackages(allowUserInteraction, false);
    }
    TRENode GetContainerNodeForBrowsingAllowingPackages(bool allowUserInteraction,
                                                        bool packagesAsFolders) const;
    // The path an alias records for its original, whether or not the original still exists: a
    // symbolic link's text as written. Empty for any other node or when it cannot be read.
    TString GetAliasOriginalPath() const;
    // The replicas of this node, in the library's order.
    TRENodeVector NodeReplicas() const;
    // A new replica carrying the data (whose layout is the library's).
    TRENode CreateNewReplica(const void* data) const;
    // The application that opens this node: the node itself for an application; nil for the nil
    // node, an alias that is not a search hit, and a node without a URL or default application.
    TRENode GetNodeOpener() const;

    // -- Volumes.
    // The other volumes of the factory's list on this node's physical device (not disk images).
    std::vector<TRENode> GetOtherVolumesOnSameDevice() const;
    TString VolumeGroupIdentifier() const;
    // Only roles 1 (system) and 64 (data); nil for any other or when the group has none.
    TRENode VolumeGroupSiblingWithRole(uint16_t role) const;
    TRENode VolumeGroupSystemNode() const { return VolumeGroupSiblingWithRole(1); }
    bool IsSystemVolumeOfGroup() const;
    // Whether the node is on a network volume.
    bool IsRemote() const;
    bool IsRecentsSearch() const;

    // -- Children by name: the children found, in the order of the names.
    std::vector<TRENode> FindChildren(const std::vector<TString>& names) const;
    TRENode FindChild(const TString& name) const;
    bool HasChild(const TString& name) const { return static_cast<bool>(FindChild(name)); }
    bool ChildrenCanBeCustomNodes() const;
    // The platform URL (null for the nil node), the library's own URL of this node, the URL as
    // text, and the file-path URL.
    TQORef<QOURL> URL() const;
    TQORef<QOURL> RawURL() const;
    TString GetURL() const;
    TQORef<QOURL> FilePathURL() const;
    // The POSIX path; empty for the nil node or when no path can be had.
    TString GetPOSIXPath(bool flag) const;

    // -- Names, types, valid names and colour labels (TRENodeNames.cpp).
    // The file name ('pnam'), the display name ('dnam' without a hidden extension), and a name
    // property read with or without a request. A failed read gives the empty string.
    TString NameProperty(OSType code, bool requestForm) const;
    TString RawName() const;
    TString Name() const;
    TString CheapName() const;
    // The cheap names of `count` nodes, `out[i]` as nodes[i]->CheapName() gives it: the node layer
    // asked for the display names of many at once, which it answers for a run of nodes under one
    // hold of its tree lock. May be called on any thread, as CheapName.
    static void CheapNames(const TRENode* const* nodes, size_t count, TString* out);
    TString EffectiveDisplayName(bool requestForm) const;
    // Whether the display name leaves out an extension the file name has (built-in searches,
    // office-document packages).
    bool ForceExtensionHidden() const;
    // The base of the localized name components of URL(); Name() when there is none.
    TString NameWithoutExtension() const;
    // The localized name components joined again, without the extension when it is hidden.
    TString NameWithoutDirectionalFormatting() const;
    // The file name, or the logical name of a promised file.
    TString LogicalRawName() const;
    // "'nil'", or the file reference URL's description in quotes: for log messages, shows no path.
    TString SanitizedName() const;
    // The type identifier of the file name's extension.
    TString TypeIdentifierFromSuffix() const;
    // 'utid' and 'kipl'; a caller on the main thread that may wait passes true.
    TString GetTypeIdentifier(bool mayWait) const;
    TString GetKindString(bool mayWait) const;
    // The four-character type ('asty') and creator ('fcrt'); 0 when unknown.
    OSType GetType() const;
    OSType GetCreator() const;
    // The 16-bit flags ('fflg') of the file-operation node.
    uint16_t GetRovanFlags() const;
    // The naming rules of the node's file system: all zeros when they cannot be read.
    NodeNameSyntaxHint GetNameSyntaxHint() const;
    // The extension the user sees: an application suffix or a known extension, with its dot.
    TString GetExtension() const;
    bool IsExtensionHidden() const;
    OSStatus SetExtensionHidden(bool hidden) const;
    // Turns any text into a name the file system accepts; answers whether it changed. A maximum
    // length of 0 (rules that could not be read) sets no limit; a cut never splits a
    // surrogate pair.
    static bool MakeValidName(TString& name, const NodeNameSyntaxHint& hint);
    bool MakeValidName(TString& name) const;
    // A valid name, made unique among this folder's children by the key's numbering rules.
    TString CreateUniqueName(LocalizationTable table, KFStringRef key, const TString& base) const;
    // The name of a new alias of this item in `destination`; empty when either has no source.
    TString MakeAliasName(const TRENode& destination, bool aliasForm, bool unique) const;
    // The owner's user name (empty when it cannot be read).
    TString GetOwnerName() const;
    TString MapUserOrGroupIDToName(int32_t id, bool user) const;
    // The colour label 0 to 7 (anything else reads as 0) and its name.
    int16_t GetLabelIndex(bool withoutRequest) const;
    int16_t GetCachedLabelIndex() const;
    TString GetLabelString() const;
    static TString LabelStringForColorIndex(int16_t index);

    // -- Tags. Reads pass the library's status on.
    // The tag attribute dictionaries ('ftat') with the colour label folded in (null on failure).
    std::pair<TRef<KFArrayRef>, OSStatus> RovanTagsAndAttributesWithLabelIndex(int labelIndex,
                                                                               bool withoutRequest) const;
    // The same with the node's own label; reads without a request off the main thread.
    std::pair<TRef<KFArrayRef>, OSStatus> RovanTagsAndAttributes(bool withoutRequest) const;
    // The tag names, in order (an entry without a name string gives the empty string).
    std::pair<std::vector<TString>, OSStatus> RovanTags(bool withoutRequest) const;
    // The colours (1 to 7) of the last coloured tags, at most `maximum`, in the item's order; the
    // label alone when the tags cannot be read.
    std::vector<int16_t> GetLabelIndexes(bool withoutRequest, size_t maximum) const;
    // The favourite positions of the item's tags as bits; positions of 64 and above are left out.
    uint64_t GetFavoriteTagIndexes(bool withoutRequest) const;
    // -- Icons and images (TRENodeIcons.cpp). None of these makes an icon synchronously on the
    // main thread while icon fetching there is forbidden (AllowIconFetchingOnMainThread).
    // The icon at a size in points: Icon(size, 0, null, true).
    TIconRef Icon(uint32_t size) const;
    // The icon; with `fetch` read in the request form when the caller is on the main thread and
    // icon fetching is forbidden there, otherwise the icon without badges. A variant other than 0
    // gives the icon's variant, and `outVariant` (when given) the variant obtained.
    TIconRef Icon(uint32_t size, uint32_t variant, int16_t* outVariant, bool fetch) const;
    // The request options of an 'icon' read at a size in points (clamped to 16..512).
    static NodeRequestOptions IconRequestOptions(uint32_t size);
    // An image of Icon(size) (autoreleased); null when there is no icon.
    QOImage* CreateImageFromIconRef(uint32_t size) const;
    bool IconIsFetched() const;
    // Whether the icon comes through the icon services (GetPVIcon) rather than the icon reference.
    bool UsesPVIcon() const;
    // The icon-services icon, with the node's storage-provider badges when asked for; null when
    // the node's icon does not come through the icon services (autoreleased).
    PVIcon* GetPVIcon(bool withDecorations) const;
    // The image of an icon-services icon for the spec (autoreleased). Pictures not ready yet are
    // drawn later: then the views are told to redraw this node's icon (UpdateIconInViews).
    QOImage* ImageForPVIconAndSpec(PVIcon* icon, const IconImageSpec& spec) const;
    // The image a view shows for the node: size in points, scale (0 for every screen scale), a dark
    // background, the sidebar form and the storage-provider badges (autoreleased).
    QOImage* IconImage(uint32_t size, double scale, bool darkBackground, bool sidebar,
                       bool withDecorations) const;
    // The sidebar's image of the node at a size in points (autoreleased; null when there is none):
    // the shared network's 'SDB4', the cloud drive entry's 'SD29', a shared folder's 'SD31', the
    // symbol of a well-known place (ImageAsSymbol), else the sidebar variant of its 'sbic' icon.
    // The flag is passed to every sidebar image maker.
    QOImage* SidebarImage(uint32_t size, bool flag) const;
    // The symbol image of the node (autoreleased): a well-known node's symbol, else its 'ifym'
    // symbol, else (unless `noFallback`) the platform's symbol of its raw URL; null for none.
    static QOImage* ImageAsSymbol(const TRENode& node, bool noFallback);
    // The text of the node's locked ("AXNODE1") or drop-folder ("AXNODE2") badge, the first found
    // among its icon-services decorations; empty when it has neither.
    TString SystemIconDecorationString() const;
    // Whether the item has an icon of its own (a volume answers for its data volume).
    bool HasCustomIcon() const;
    // Removes the item's own icon (a null 'icon' write) and answers the status.
    OSStatus RemoveCustomIcon() const;
    // Sends a program-made 'icon' change of the node so that views redraw its icon.
    void UpdateIconInViews() const;

    // -- Visibility, capabilities and permissions (TRENodeCapabilities.cpp). Every predicate is
    // false for the nil node and when a read fails.
    // Whether the preview service might show the item.
    bool MightBeSupportedByOptiv() const;
    // A file type that marks an item being written: 'brok', or 'bzy ' and the 31 codes after it.
    static bool IsBusyType(OSType type);
    bool IsDimmed() const;
    bool CanOpen() const;
    bool IsEjecting() const;
    bool IsBlocked() const;
    bool UbiquityDataNotPresent() const;
    bool IsLocked() const;
    bool IsSystemRestricted() const;
    bool IsApplicationManaged() const;
    bool IsRemovableMedia() const;
    bool IsDiskImage() const;
    bool IsDocument() const;
    bool IsRunningInUI() const;
    bool UserIsOwner() const;
    bool IsParentSticky() const;
    // Browsing: whether dragging over the node may spring it open, and whether it can be browsed
    // (`noAccess` tells a folder the user may not read from one that cannot be browsed at all).
    bool IsSpringable() const;
    bool IsBrowseableAllowingPackages(bool allowUserInteraction, bool& noAccess,
                                      bool packagesAsFolders) const;
    bool IsBrowseable(bool allowUserInteraction, bool& noAccess) const;
    bool CanBrowse(bool allowUserInteraction) const;
    // The subset of the permission bits asked for that the user has (0 on failure).
    uint32_t GetPermissions(uint32_t mask) const;
    bool CanAddItems(bool allowUserInteraction, bool extra) const;
    bool CanCreateContainer(bool allowUserInteraction) const;
    bool CanCreateFileInside(bool allowUserInteraction) const;
    bool CanModify() const;
    bool CanPutBack() const;
    bool CanMove(bool extra) const;
    bool CanRename() const;
    bool CanDuplicate() const;
    bool CanCreateAliasOf() const;
    bool CanChangeTag() const;
    bool CanShare() const;
    bool IsTrashableOrDeletable() const;
    bool CanBeMovedToTrash() const;
    bool CanBeDeletedImmediately() const;
    bool CanEjectOrUnmount(bool eject) const;
    bool CanEject() const;

    // -- Properties by four-character code. Reads answer -8058 with a zero value on the nil node.
    rstd::optional_err<TString> PropertyAsString(OSType code) const;
    rstd::optional_err<TString> PropertyAsStringSync(OSType code) const;
    // On a raw library reference: the library read with and without a request.
    static rstd::optional_err<TString> NodePropertyAsString(NodeRef ref, OSType code);
    static rstd::optional_err<TString> NodePropertyAsStringSync(NodeRef ref, OSType code);
    OSStatus GetPropertyAsBool(OSType code, bool& out) const;
    rstd::optional_err<bool> PropertyAsBool(OSType code) const;
    OSStatus GetPropertyAsInt16(OSType code, int16_t& out, bool withoutRequest = false) const;
    OSStatus GetPropertyAsInt32(OSType code, int32_t& out) const;
    OSStatus GetPropertyAsInt64(OSType code, int64_t& out) const;
    OSStatus GetPropertyAsOSType(OSType code, uint32_t& out) const;
    OSStatus GetPropertyAsData(OSType code, Blob& blob) const;
    OSStatus GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest = false) const;
    // The settings kept in preferences ('lsvP', 'lsvC', 'icvp'): a new mutable copy.
    OSStatus GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const;
    OSStatus GetPropertyAsUTCDateTime(OSType code, UTCDateTime& out) const;
    KFAbsoluteTime PropertyAsKFAbsoluteTime(OSType code) const;
    rstd::optional_err<TQORef<QOObject>> PropertyAsQOObject(OSType code, NodeRequestRef request = nullptr,
                                                            NodeRequestOptions options = 0) const;
    rstd::optional_err<TIconRef> PropertyAsIconRef(OSType code, NodeRequestRef request = nullptr,
                                                   NodeRequestOptions options = 0) const;

    // Writes. The ones this layer does not pass on write nothing and answer 0: callers rely on
    // that 0 (see each).
    // Only nodes with kind bit 0x4000000000000; any other node: nothing, 0.
    OSStatus SetPropertyAsString(OSType code, const TString& value) const;
    // Only 'ivsb' and 'fdsc'; any other code: nothing, 0.
    OSStatus SetPropertyAsBool(OSType code, bool value, bool withoutRequest = false) const;
    // Only 'labl'; any other code: nothing, 0.
    OSStatus SetPropertyAsInt16(OSType code, int16_t value) const;
    // Nothing is written; 0.
    OSStatus SetPropertyAsInt32(OSType code, int32_t value) const;
    OSStatus SetPropertyAsOSType(OSType code, uint32_t value) const;
    OSStatus SetPropertyAsData(OSType code, const Blob& blob, bool flag = false) const;
    OSStatus SetPropertyAsArray(OSType code, KFArrayRef array) const;
    // The settings kept in preferences; always 0.
    OSStatus SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary) const;
    void RemovePropertyValue(OSType code) const;
    // The preference of the list-view settings codes 'lsvP' and 'lsvC' for this node; -1 for any
    // other code.
    int32_t ListViewSettingsKeyForProperty(OSType code) const;

    // Metadata and saved searches.
    TRef<KFTypeRef> CopyMDAttribute(KFStringRef name) const;
    TRef<KFDictionaryRef> CopyMDAttributes(const std::vector<TString>& names, bool withoutRequest) const;
    TRef<KFTypeRef> CopyMDItemRef() const;
    TRef<KFDictionaryRef> CopySavedQueryData() const;
    // Makes the library load the folder's stored settings.
    void OpenTLStoreForNode() const;
    int32_t ServerConnectionState() const;
    TString ServerUserName() const;

    // -- Sizes, counts, dates, synchronisation and cloud state (TRENodeSizes.cpp). Sizes and
    // counts are bytes or items, -1 when unknown; dates are 0 when they cannot be read.
    // The physical (allocated) and logical sizes; a folder's is read in the request form, so it
    // reads -1 until the library has worked it out in the background.
    int64_t GetPhysicalSizeAsync() const;
    int64_t GetLogicalSizeAsync() const;
    // The visible items inside a folder, at any depth.
    int64_t GetDeepVisibleItemCount() const;
    // The entries of a folder; `kind` as the iterators take it (1 the visible ones).
    int64_t ChildrenCount(uint32_t kind) const;
    // Volume space: the bytes and the status of the read; (0, 0) where it does not apply.
    struct VolumeSpace {
        int64_t bytes = 0;
        OSStatus status = 0;
        friend bool operator==(const VolumeSpace&, const VolumeSpace&) = default;
    };
    VolumeSpace GetCapacity(bool withoutRequest) const;
    VolumeSpace GetFreeSpace(bool withoutRequest) const;
    VolumeSpace GetUsedSize() const;
    UTCDateTime GetCreationDate() const;
    UTCDateTime GetModificationDate() const;
    UTCDateTime GetDateAdded() const;
    UTCDateTime GetLastUsedDate() const;
    // Makes the item's last-used date now.
    void MarkOpened() const;
    void Sync() const;
    void Refresh() const;
    void BlockingSync(bool allowUserInteraction) const;
    bool RequiresForcedSynching() const;
    // The library opens the node's server (or screen sharing) with its own user interface.
    void AskToUseQVJ() const;
    void ConnectToSharedServerAs() const;
    void LaunchScreenSharingApp() const;
    // The file-provider item of the node; null outside file-provider mode.
    TRef<KFTypeRef> GetSLItem(bool force) const;
    bool IsSLItemDownloaded() const;
    bool IsTopLevelSharedItem(bool fast) const;
    bool IsVaultineFault() const;
    bool IsNimbraLibrary() const;
    // The cloud sharing flags (31 bits) and the status badge they give (0 none, 1 to 15).
    uint32_t QuillfaneFlags(bool fast) const;
    int QuillfaneBadge(std::optional<bool> inDrive) const;
    // Tests: turns folder-size caching on or off (preference 23 has no key, so it cannot be set).
    static void SetFolderSizingCachingForTesting(bool caching);

private:
    TCustomNode* CustomNode() const;
    // The main thread's permission to make icons synchronously (AllowIconFetchingOnMainThread).
    static bool IconFetchingOnMainThreadAllowed();
    // The node the typed reads ask: the info node for kind bit 0x40000, else the node itself.
    TRENode ReadNode() const;
    rstd::optional_err<TString> StringProperty(OSType code, bool sync) const;

    NodeRef fNodeRef = nullptr;
};

// -- Sizes and counts read straight from the library (TRENodeSizes.cpp).
// The entries of a folder ('chct', no request): all of them for kind 0, otherwise those the
// show-all-files preference lets through; -1 when unread.
int64_t NodeChildrenCount(const TRENode& node, uint32_t kind);
// An int64 of the node in the request form; -1 on failure (a folder size still being worked
// out included).
int64_t GetHierarchicalProperty(const TRENode& node, OSType code);
// A size that may come from the size stored with a package or folder (`storedSizeCode`, stored
// at the time `storedDateCode` holds) instead of the live read; -1 when neither can be had.
int64_t GetCachedSizeHelper(const TRENode& node, OSType sizeCode, OSType storedSizeCode,
                            OSType storedDateCode, bool skipLive);

// The name without the extension the node hides: ".cannedSearch" of built-in searches, and the
// suffix of an office-document package.
TString NameWithoutHiddenExtension(const TRENode& node, const TString& name);

template <> struct std::hash<TRENode> {
    size_t operator()(const TRENode& node) const noexcept { return node.Hash(); }
};

// The file-providers container's child for the node's file-provider domain; nil when the node
// has no domain (there are no file-provider domains here) or no child matches.
TRENode StorlinkContainerNode(const TRENode& node);
