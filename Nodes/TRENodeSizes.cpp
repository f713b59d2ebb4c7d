// Sizes, counts, dates, synchronisation and cloud state of the node handle: the size columns and
// item counts of the list view, volume capacity and free space for the info panes, the dates, the
// calls that make the library look at an item again, and the cloud badge.
//
// Folder sizes are read in the request form: the library answers at once with what it knows and
// works out the rest in the background, announcing the new value with a change of the folder. A
// package or folder may carry a size stored with it, which answers while the live size is not
// known (and, for a package not changed since, instead of it).
#include "Nodes/TRENode.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeServicesRefs.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Text/QOUTCDateTime.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"

#include <cstring>

namespace {

// Options the library takes for these reads.
constexpr NodeRequestOptions kAllChildrenOption = 0x40000000;
constexpr NodeRequestOptions kVisibleChildrenOption = 4;
constexpr NodeRequestOptions kNoUserInteractionOption = 0x10000;
constexpr NodeRequestOptions kFastReadOption = 0x40000;

// A request for a read that must not wait.
TAutoRef<NodeRequestRef> NewRequest(bool wanted) {
    return TAutoRef<NodeRequestRef>(wanted ? NodeCreateNewRequest(0) : nullptr);
}

// A read of an int64: the value (the fallback when the read failed) and the status.
struct Int64Read {
    int64_t value;
    OSStatus status;
};

// An int64 of the node itself, with or without a request.
Int64Read ReadInt64(const TRENode& node, OSType code, bool withRequest, NodeRequestOptions options = 0,
                    int64_t fallback = -1) {
    if (!node) return {fallback, kNodeInvalidNodeErr};
    TAutoRef<NodeRequestRef> request = NewRequest(withRequest);
    int64_t value = fallback;
    const OSStatus status = GetNodePropertyAsInt64(node.GetNodeRef(), code, &value, request.get(), options);
    return {status == kNodeNoErr ? value : fallback, status};
}

// A boolean of the node itself, without a request, that reads successfully as true.
bool ReadsAsTrue(const TRENode& node, OSType code, NodeRequestOptions options = 0) {
    bool value = false;
    return node && NodeGetPropertyAsBool(node.GetNodeRef(), code, &value, nullptr, options) == kNodeNoErr &&
           value;
}

// A date of the node itself; nullopt when it cannot be read.
std::optional<UTCDateTime> ReadDate(const TRENode& node, OSType code) {
    UTCDateTime date;
    if (!node || node.GetPropertyAsUTCDateTime(code, date) != kNodeNoErr) return std::nullopt;
    return date;
}

UTCDateTime DateOf(const TQORef<QODate>& date) {
    return date ? QOAbsoluteTimeGetUTCDateTime(date->timeIntervalSinceReferenceDate()) : UTCDateTime{};
}

TRENode::VolumeSpace SpaceOf(const Int64Read& read) {
    return {read.status == kNodeNoErr ? read.value : -1, read.status};
}

// Whether the volume is the system volume of a volume group other than the startup disk's own.
bool IsOtherSystemVolumeOfGroup(const TRENode& volume) {
    return volume != TRENodeFactory::StartupDisk() && volume != TRENodeFactory::StartupDataVolume() &&
           volume.IsSystemVolumeOfGroup();
}

// Whether a name is the placeholder of a cloud item not downloaded yet. There are no cloud
// placeholders on this platform (Nodes/README.md).
bool IsPromiseName(const TString& name) {
    (void)name;
    return false;
}

// Whether the file-provider item stands for a container, and whether the default item manager
// offers to stop ignoring it. Neither framework binds here (Cloud/CloudLibraryBinding.h), so no
// item answers either.
bool SLItemIsContainer(KFTypeRef item) {
    (void)item;
    return false;
}

bool SLItemCanBeUnignored(KFTypeRef item) {
    (void)item;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sizes and counts

int64_t GetHierarchicalProperty(const TRENode& node, OSType code) {
    return ReadInt64(node, code, true).value;
}

int64_t NodeChildrenCount(const TRENode& node, uint32_t kind) {
    const NodeRequestOptions options =
        kind == 0 ? kAllChildrenOption : (RV_TUserDefaults::showAllFiles() ? 0 : kVisibleChildrenOption);
    return ReadInt64(node, kNodePropertyChildrenCount, false, options).value;
}

namespace {

// The stored-size rule on kind bits the caller has read (the package, virtual, folder and volume
// bits among them).
int64_t CachedSize(const TRENode& node, NodeKindFlags kinds, OSType sizeCode, OSType storedSizeCode,
                   OSType storedDateCode, bool skipLive) {
    const bool package = kinds & kNodeIsPackage;
    Int64Read stored{-1, kNodePropertyNotFoundErr};
    if (package || (kinds & (kNodeIsVirtual | kNodeIsFolder | kNodeIsVolume)) == kNodeIsFolder)
        stored = ReadInt64(node, storedSizeCode, false);
    if (stored.status == kNodeNoErr && package) {
        // The size stands while the package has not changed since it was stored: the time it was
        // stored at is kept as an absolute time beside it.
        KFAbsoluteTime storedAt = 0;
        uint32_t filled = 0;
        if (NodeGetPropertyAsData(node.GetNodeRef(), storedDateCode, sizeof storedAt, &filled, &storedAt,
                                  nullptr, 0) == kNodeNoErr) {
            KFAbsoluteTime modified = -kQOUTCDateTimeToAbsoluteTimeOffset;
            NodeGetPropertyAsKFAbsoluteTime(node.GetNodeRef(), kNodePropertyModificationDate, &modified,
                                            nullptr, 0);
            if (modified == storedAt) return stored.value;
        }
    }
    if (!skipLive) {
        const int64_t live = GetHierarchicalProperty(node, sizeCode);
        if (live != -1) return live;
    }
    return stored.value;
}

} // namespace

int64_t GetCachedSizeHelper(const TRENode& node, OSType sizeCode, OSType storedSizeCode,
                            OSType storedDateCode, bool skipLive) {
    return CachedSize(node, node.NodeIs(kNodeIsPackage | kNodeIsVirtual | kNodeIsFolder | kNodeIsVolume),
                      sizeCode, storedSizeCode, storedDateCode, skipLive);
}

// The kind bits the size reads route by, asked for once.
constexpr NodeKindFlags kSizeRoutingKinds = kNodeHasNoSizes | kNodeIsCloudLibrary | kNodeIsSearchHit |
                                            kNodeIsWritableVirtual | kNodeIsVirtual | kNodeIsFolder |
                                            kNodeIsVolume | kNodeIsPackage;

int64_t TRENode::GetPhysicalSizeAsync() const {
    const NodeKindFlags m = NodeIs(kSizeRoutingKinds);
    if (!fNodeRef || (m & kNodeHasNoSizes)) return 0;
    if (m & kNodeIsCloudLibrary) return ResolveIfNimbraContainer(*this).GetPhysicalSizeAsync();
    if (IsSLItem(false)) return ReadInt64(*this, kNodePropertyPhysicalSize, false).value;
    if (TCustomNode* custom = CustomNode()) return custom->GetPhysicalSizeAsync();
    if (m & kNodeIsSearchHit) return GetHierarchicalProperty(*this, kNodePropertyPhysicalSize);
    if (UsingFolderSizingCaching())
        return CachedSize(*this, m, kNodePropertyPhysicalSize, kNodePropertyStoredPhysicalSize,
                          kNodePropertyStoredPhysicalSizeDate, false);
    return GetHierarchicalProperty(GetInfoNode(), kNodePropertyPhysicalSize);
}

int64_t TRENode::GetLogicalSizeAsync() const {
    const NodeKindFlags m = NodeIs(kSizeRoutingKinds);
    if (!fNodeRef || (m & kNodeHasNoSizes)) return -1;
    if (m & kNodeIsCloudLibrary) return ResolveIfNimbraContainer(*this).GetLogicalSizeAsync();
    if (IsSLItem(false)) return ReadInt64(*this, kNodePropertyLogicalSize, false).value;
    if (TCustomNode* custom = CustomNode()) return custom->GetLogicalSizeAsync();
    if (m & kNodeIsSearchHit) return GetHierarchicalProperty(*this, kNodePropertyLogicalSize);
    if (m & kNodeIsWritableVirtual) return GetInfoNode().GetLogicalSizeAsync();
    if (UsingFolderSizingCaching())
        return CachedSize(*this, m, kNodePropertyLogicalSize, kNodePropertyStoredLogicalSize,
                          kNodePropertyStoredLogicalSizeDate, false);
    return GetHierarchicalProperty(GetInfoNode(), kNodePropertyLogicalSize);
}

int64_t TRENode::GetDeepVisibleItemCount() const {
    if (!fNodeRef || NodeIsAll(kNodeHasNoSizes)) return 0;
    if (TCustomNode* custom = CustomNode()) return custom->GetDeepVisibleItemCount();
    if (IsSLItem(false)) return ReadInt64(*this, kNodePropertyDeepVisibleCount, false).value;
    return GetHierarchicalProperty(GetInfoNode(), kNodePropertyDeepVisibleCount);
}

int64_t TRENode::ChildrenCount(uint32_t kind) const {
    if (TCustomNode* custom = CustomNode()) return custom->ChildrenCount(kind);
    return NodeChildrenCount(*this, kind);
}

// ---------------------------------------------------------------------------------------------
// Volume space

TRENode::VolumeSpace TRENode::GetCapacity(bool withoutRequest) const {
    if (!fNodeRef || NodeIsAll(kNodeHasNoSizes)) return {0, 0};
    if (TCustomNode* custom = CustomNode()) {
        const rstd::optional_err<uint64_t> capacity = custom->GetCapacity();
        return {static_cast<int64_t>(capacity.error == kNodeNoErr ? capacity.value() : 0), capacity.error};
    }
    const TRENode volume = GetInfoNode();
    const bool withRequest = !withoutRequest && IsMainThread();
    if (IsOtherSystemVolumeOfGroup(volume)) {
        const Int64Read own = ReadInt64(volume, kNodePropertyCapacity, withRequest);
        if (own.status != kNodeNoErr) return {-1, own.status};
        if (const TRENode data = volume.VolumeGroupSiblingWithRole(kVolumeRoleData)) {
            const Int64Read sibling = ReadInt64(data, kNodePropertyCapacity, withRequest);
            if (sibling.status != kNodeNoErr) return {-1, sibling.status};
            // Both volumes of a group may report the capacity of the container they share.
            if (own.value == sibling.value) return {own.value, 0};
            return {own.value - sibling.value, 0};
        }
    }
    return SpaceOf(ReadInt64(volume, kNodePropertyCapacity, withRequest));
}

TRENode::VolumeSpace TRENode::GetFreeSpace(bool withoutRequest) const {
    if (!fNodeRef || NodeIsAll(kNodeHasNoSizes)) return {0, 0};
    if (TCustomNode* custom = CustomNode()) {
        const rstd::optional_err<uint64_t> space = custom->GetFreeSpace();
        return {static_cast<int64_t>(space.error == kNodeNoErr ? space.value() : 0), space.error};
    }
    const TRENode volume = GetInfoNode();
    if (!volume || NodeValidate(volume.GetNodeRef()) != kNodeNoErr) return {0, 0};
    const bool noRequest = withoutRequest || !IsMainThread();
    if (IsOtherSystemVolumeOfGroup(volume)) {
        if (const TRENode data = volume.VolumeGroupSiblingWithRole(kVolumeRoleData)) {
            const Int64Read sibling = ReadInt64(data, kNodePropertyFreeSpace, !noRequest);
            if (sibling.status != kNodeNoErr) return {-1, sibling.status};
            if (noRequest) return {sibling.value, 0};
        } else if (volume.IsOnReadOnlyVolume()) {
            return {-1, 0};
        }
    }
    return SpaceOf(ReadInt64(volume, kNodePropertyFreeSpace, !noRequest));
}

TRENode::VolumeSpace TRENode::GetUsedSize() const {
    if (!fNodeRef) return {0, 0};
    const Int64Read own = ReadInt64(*this, kNodePropertyLogicalSize, true);
    if (own.status != kNodeNoErr) return {-1, own.status};
    if (VolumeIsAll(kVolumeIsLocal) && IsOtherSystemVolumeOfGroup(*this)) {
        if (const TRENode data = VolumeGroupSiblingWithRole(kVolumeRoleData)) {
            const Int64Read sibling = ReadInt64(data, kNodePropertyLogicalSize, true);
            if (sibling.status != kNodeNoErr) return {-1, sibling.status};
            return {own.value + sibling.value, 0};
        }
    }
    return {own.value, 0};
}

// ---------------------------------------------------------------------------------------------
// Dates

UTCDateTime TRENode::GetCreationDate() const {
    if (TCustomNode* custom = CustomNode()) return DateOf(custom->GetCreationDate());
    if (NodeIsAll(kNodeIsSearchHit))
        if (std::optional<UTCDateTime> own = ReadDate(*this, kNodePropertyCreationDate)) return *own;
    return ReadDate(GetInfoNode(), kNodePropertyCreationDate).value_or(UTCDateTime{});
}

UTCDateTime TRENode::GetModificationDate() const {
    if (TCustomNode* custom = CustomNode()) return DateOf(custom->GetModificationDate());
    if (NodeIsAny(kNodeIsSearchHit | kNodeIsCloudLibrary))
        if (std::optional<UTCDateTime> own = ReadDate(*this, kNodePropertyModificationDate)) return *own;
    return ReadDate(GetInfoNode(), kNodePropertyModificationDate).value_or(UTCDateTime{});
}

UTCDateTime TRENode::GetDateAdded() const {
    // A custom node is not asked: none keeps the date it was added.
    if (CustomNode()) return {};
    const TRENode asked = NodeIsAll(kNodeIsSearchHit) ? *this : GetInfoNode();
    return ReadDate(asked, kNodePropertyDateAdded).value_or(UTCDateTime{});
}

UTCDateTime TRENode::GetLastUsedDate() const {
    if (TCustomNode* custom = CustomNode()) return DateOf(custom->GetLastUsedDate());
    return ReadDate(*this, kNodePropertyLastUsedDate).value_or(UTCDateTime{});
}

// ---------------------------------------------------------------------------------------------
// Synchronisation and servers

void TRENode::MarkOpened() const {
    if (!fNodeRef || CustomNode() || IsPlaceholderAliasTarget()) return;
    NodeMarkAsUsed(fNodeRef);
}

void TRENode::Sync() const {
    if (TCustomNode* custom = CustomNode()) {
        custom->Sync();
        return;
    }
    if (const TRENode fileOp = GetFileOpNode()) NodeSync(fileOp.GetNodeRef());
}

void TRENode::Refresh() const {
    if (TCustomNode* custom = CustomNode()) {
        custom->Refresh();
        return;
    }
    if (const TRENode fileOp = GetFileOpNode()) NodeSync(fileOp.GetNodeRef());
}

void TRENode::BlockingSync(bool allowUserInteraction) const {
    if (TCustomNode* custom = CustomNode()) {
        custom->BlockingSync(allowUserInteraction);
        return;
    }
    if (const TRENode fileOp = GetFileOpNode())
        NodeSynchronize(fileOp.GetNodeRef(), nullptr, allowUserInteraction ? 0 : kNoUserInteractionOption);
}

bool TRENode::RequiresForcedSynching() const {
    if (IsPlaceholderAliasTarget()) return false;
    if (TCustomNode* custom = CustomNode()) return custom->RequiresForcedSynching();
    return VolumeIs(kVolumeIsSynchronous) == 0;
}

void TRENode::AskToUseQVJ() const {
    TAutoRef<NodeRequestRef> request = NewRequest(true);
    NodeOpenServer(fNodeRef, request.get(), 0);
}

void TRENode::ConnectToSharedServerAs() const {
    AskToUseQVJ();
}

void TRENode::LaunchScreenSharingApp() const {
    TAutoRef<NodeRequestRef> request = NewRequest(true);
    NodeOpenScreenShare(fNodeRef, request.get(), 0);
}

// ---------------------------------------------------------------------------------------------
// Cloud and file-provider state

TRef<KFTypeRef> TRENode::GetSLItem(bool force) const {
    if (!fNodeRef || !UseStorlinkFramework()) return {};
    if (!UseSLItems() && !force && !NodeIsAll(kNodeIsVirtual)) return {};
    KFTypeRef item = nullptr;
    if (NodeCopyFPItem(fNodeRef, &item) != kNodeNoErr) return {};
    return TRef<KFTypeRef>(TAutoRef<KFTypeRef>(item));
}

bool TRENode::IsSLItemDownloaded() const {
    return ReadsAsTrue(*this, kNodePropertyDownloaded);
}

bool TRENode::IsTopLevelSharedItem(bool fast) const {
    return ReadsAsTrue(*this, kNodePropertyTopLevelShared, fast ? kFastReadOption : 0);
}

bool TRENode::IsVaultineFault() const {
    return !IsContainer() && ReadsAsTrue(*this, kNodePropertyDataNotPresent) && IsPromiseName(RawName());
}

bool TRENode::IsNimbraLibrary() const {
    if (NodeIsAll(kNodeIsCloudLibrary)) return true;
    if (!UseStorlinkFramework()) return false;
    const TRef<KFTypeRef> item = GetSLItem(true);
    return item && SLItemIsContainer(item.get());
}

uint32_t TRENode::QuillfaneFlags(bool fast) const {
    if (!fNodeRef || NodeIsAll(kNodeIsSearchHit)) return 0;
    if (NodeIsAll(kNodeIsCloudLibrary)) return ResolveIfNimbraContainer(*this).QuillfaneFlags(fast);
    const Int64Read flags = ReadInt64(*this, kNodePropertyCloudFlags, true, fast ? kFastReadOption : 0, 0);
    return static_cast<uint32_t>(flags.value) & 0x7FFFFFFFu;
}

int TRENode::QuillfaneBadge(std::optional<bool> inDrive) const {
    if (inDrive.has_value() ? !*inDrive : !IsInNimbraDrive(*this)) return 0;
    const uint32_t f = QuillfaneFlags(false);
    if (f & 0x800) return 10;
    if (f & 0x10) return IsSLItem(true) ? 13 : 1;
    if (f & 0x20) {
        const TRef<KFTypeRef> item = GetSLItem(true);
        return item && SLItemCanBeUnignored(item.get()) ? 12 : 2;
    }
    if (f & 0x2000) return 6;
    if (f & 0x400) return 5;
    if (f & 0x8) return IsSLItem(true) ? 15 : 8;
    if (f & 0x200) return 4;
    if (f & 0x2) return IsSLItem(true) ? 14 : 7;
    if (f & 0x1) return IsInNimbraDrive(*this) ? 3 : 11;
    return 0;
}
