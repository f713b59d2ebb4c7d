// Visibility, capabilities and permissions of a node: which items a browser dims, opens, springs
// open and browses, and which commands (rename, move, duplicate, trash, eject, share, tag) it
// enables item by item. Each answer comes from the kind flags, a few properties and the
// library's permission bits; every predicate answers false for the nil node and when a read
// fails.
//
// What the answers consult but this library does not have answers as on a machine without it
// (Nodes/README.md): alias resolution follows symbolic links only, no search, tag, package,
// document-container or aggregate node is ever found, and the cloud reports no account.
#include "Nodes/TRENode.h"

#include "Cloud/NimbraFolderTypes.h"
#include "Nodes/OptivAvailable.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TTagContainerNode.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/ICollator.h"
#include "Shared/TUIPolicyManager.h"

namespace {

// Bit 0x80000000 of a permission mask asks the library to allow for authentication.
constexpr uint32_t kAskWithAuthentication = 0x80000000;
// The bits the cloud documents folder of an application refuses once the upgrade was declined.
constexpr uint32_t kCloudUpgradeBits = 0x5007;

// A boolean of the node itself read without a request: true only when it reads as true.
bool BoolWithoutRequest(const TRENode& node, OSType code) {
    if (!node) return false;
    if (TCustomNode* custom = TCustomNode::Find(node)) {
        const rstd::optional_err<bool> read = custom->PropertyAsBool(code);
        return read.error == 0 && read.value();
    }
    bool value = false;
    return NodeGetPropertyAsBool(node.GetNodeRef(), code, &value, nullptr, 0) == kNodeNoErr && value;
}

// The container a node is browsed through: the node itself for a folder, the target of a link
// to one. Alias resolution follows symbolic links only: any other node resolves to itself.
TRENode ResolvedNode(const TRENode& node, bool allowUserInteraction) {
    if (!node || NodeValidate(node.GetNodeRef()) != kNodeNoErr) return TRENode();
    if (!node.IsSymLink()) return node;
    NodeRef target = nullptr;
    const OSStatus status =
        NodeCopyFromAlias(node.GetNodeRef(), allowUserInteraction, false, &target, nullptr, 0);
    TRENode resolved(target, false);
    return status == kNodeNoErr ? resolved : TRENode();
}

TRENode ContainerNodeForBrowsing(const TRENode& node, bool allowUserInteraction, bool packagesAsFolders) {
    if (!node) return TRENode();
    const NodeKindFlags m =
        node.NodeIs(kNodeIsContainer | kNodeIsQuery | kNodeIsSavedQuery | kNodeIsPackage | kNodeIsSymLink);
    if (m & kNodeIsQuery) return node;
    if (m & kNodeIsSavedQuery) return TRENode();
    const bool link = m & kNodeIsSymLink;
    const bool plainContainer = (m & (kNodeIsContainer | kNodeIsPackage)) == kNodeIsContainer;
    const bool packageAsFolder = (m & kNodeIsPackage) && packagesAsFolders;
    if (!link && !plainContainer && !packageAsFolder) return TRENode();
    TRENode resolved = ResolvedNode(node, allowUserInteraction);
    if (!link || !resolved) return resolved;
    const NodeKindFlags target = resolved.NodeIs(kNodeIsContainer | kNodeIsPackage);
    if (target & kNodeIsPackage) return packagesAsFolders ? resolved : TRENode();
    if (target & kNodeIsContainer) return resolved;
    return TRENode();
}

// The cloud documents folder of the application: there is no cloud account on this platform,
// so the user never declined its upgrade and the folder does not exist.
bool UserHasDeclinedCloudUpgrade() {
    return false;
}

// Whether the original cloud item of the node is shown to the user: there are no cloud items.
bool OriginalNimbraNodeIsUserVisible(const TRENode& node) {
    (void)node;
    return false;
}

// Whether an item of a shared cloud library is shared with the user: there are none.
bool NodeIsSharedWithMe(const TRENode& node) {
    (void)node;
    return false;
}

// Built-in searches, packages and document containers are custom nodes that no code here
// makes: none is ever found.
bool IsBuiltInSearch(const TRENode& node) {
    (void)node;
    return false;
}
bool HasDocumentContainerNode(const TRENode& node) {
    (void)node;
    return false;
}
uint32_t PackageNodePermissions(const TRENode& node, uint32_t mask) {
    (void)node;
    (void)mask;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Visibility and the state of an item

bool TRENode::IsBusyType(OSType type) {
    return type == 'brok' || (type & ~OSType(0x1F)) == 0x627A7920;
}

bool TRENode::MightBeSupportedByOptiv() const {
    if (!fNodeRef || !OptivAvailable()) return false;
    NodeKindFlags m = NodeIs(0x140000002D04D4);
    if (m & 0x4000000000000) return true;
    if (m & kNodeIsSearchHit) m &= ~NodeKindFlags(kNodeIsAlias);
    const bool supported = (m & 0x10000000290454) == 0;
    if ((m & (kNodeIsSearchHit | kNodeIsPackage | kNodeIsAlias)) == kNodeIsPackage) {
        if (RawName().EndsWithExtension(TString(".inProgress")) || GetType() == 'iPlb') return false;
    }
    return supported;
}

bool TRENode::IsDimmed() const {
    if (!fNodeRef) return false;
    if (TCustomNode* custom = CustomNode()) return custom->IsDimmed();
    const NodeKindFlags m =
        NodeIs(kNodeIsAlwaysOpenable | kNodeIsSearchHit | kNodeIsFullyFormed | kNodeIsVirtual);
    if (m & (kNodeIsSearchHit | kNodeIsAlwaysOpenable)) return false;
    if (!(m & kNodeIsFullyFormed)) return true;
    // A file-system item's type is its folder-ness ('fldr' or 0), never a busy type (the original
    // of a replica is a file-system item too), so only a virtual node's stored type is read: the
    // read validates the item on disk first, a stat on every call, and this question is asked of
    // every row a selection proposes.
    if (!(m & kNodeIsVirtual)) return false;
    return IsBusyType(GetType());
}

bool TRENode::CanOpen() const {
    if (!fNodeRef) return false;
    if (TCustomNode* custom = CustomNode()) return !custom->IsDimmed();
    const NodeKindFlags m = NodeIs(0x100400241000);
    if (m & (kNodeIsSearchHit | kNodeIsAlwaysOpenable)) return true;
    if (!(m & kNodeIsFullyFormed) || IsBusyType(GetType())) return false;
    if (m & kNodeIsContainer) return true;
    return !UbiquityDataNotPresent();
}

bool TRENode::IsEjecting() const {
    return fNodeRef && NodeIs(kNodeIsVolume | kNodeIsSearchHit) == kNodeIsVolume && !IsFullyFormed();
}

bool TRENode::IsBlocked() const {
    if (!IsApplication()) return false;
    int16_t blocked = 0;
    return GetPropertyAsInt16(kNodePropertyBlocked, blocked, false) == kNodeNoErr && blocked != 0;
}

bool TRENode::UbiquityDataNotPresent() const {
    return BoolWithoutRequest(*this, kNodePropertyDataNotPresent);
}

bool TRENode::IsLocked() const {
    if (!fNodeRef || NodeIsAll(kNodeIsSearchHit)) return false;
    if (TCustomNode* custom = CustomNode()) return custom->IsLocked();
    if (IsSLItem(false)) return false;
    const TRENode info = GetInfoNode();
    bool locked = false;
    return info &&
           NodeGetPropertyAsBool(info.GetNodeRef(), kNodePropertyLocked, &locked, nullptr, 0) == kNodeNoErr &&
           locked;
}

bool TRENode::IsSystemRestricted() const {
    return BoolWithoutRequest(*this, kNodePropertySystemRestricted);
}

bool TRENode::IsApplicationManaged() const {
    if (!fNodeRef || !NodeIsAll(kNodeIsSearchHit)) return false;
    TAutoRef<NodeRequestRef> request(NodeCreateNewRequest(0));
    bool managed = false;
    if (NodeGetPropertyAsBool(fNodeRef, kNodePropertyAppManaged, &managed, request.get(), 0) != kNodeNoErr ||
        !managed)
        return false;
    if (IsPackage() && (!GetParent() || NodeIsAll(kNodeIsVirtual))) return false;
    return !OriginalNimbraNodeIsUserVisible(*this);
}

bool TRENode::IsRemovableMedia() const {
    if (!fNodeRef) return false;
    if (TCustomNode* custom = CustomNode()) return custom->IsRemovableMedia();
    const TRENode asked = NodeIsAll(kNodeIsSearchHit) ? GetInfoNode() : *this;
    return asked && VolumeIsEjectable(asked.GetNodeRef());
}

bool TRENode::IsDiskImage() const {
    return IsVolume() && !IsRemote() && VolumeIsAll(kVolumeIsDiskImage);
}

bool TRENode::IsDocument() const {
    return fNodeRef && !NodeIsAny(kNodeIsAlias | kNodeIsApplication | kNodeIsContainer);
}

bool TRENode::IsRunningInUI() const {
    if (!fNodeRef) return false;
    const TString path = GetPOSIXPath(true);
    return path.Length() > 0 && QOApplicationIsRunningAtPath(path.StringRef());
}

bool TRENode::UserIsOwner() const {
    if (!fNodeRef) return false;
    const TRENode source = GetSource();
    return !source || NodeUserIsOwner(source.GetNodeRef());
}

bool TRENode::IsParentSticky() const {
    const TRENode source = GetSource();
    if (!source) return false;
    NodeRef parent = GetNodeParent(source.GetNodeRef());
    if (!parent) return false;
    NodePermissions mask = kNodeParentIsNotSticky;
    return NodeGetPermissions(parent, &mask) == kNodeNoErr && (mask & kNodeParentIsNotSticky) == 0;
}

// ---------------------------------------------------------------------------------------------
// Browsing

bool TRENode::IsSpringable() const {
    if (!fNodeRef) return false;
    if (IsSharePoint()) return true;
    if (NodeIs(kNodeIsContainer | kNodeIsPackage | kNodeIsFullyFormed) !=
        (kNodeIsContainer | kNodeIsFullyFormed))
        return false;
    if (IsBusyType(GetType())) return false;
    bool ignored = false;
    return IsBrowseableAllowingPackages(false, ignored, false);
}

bool TRENode::IsBrowseableAllowingPackages(bool allowUserInteraction, bool& noAccess,
                                           bool packagesAsFolders) const {
    noAccess = false;
    if (!fNodeRef) return false;
    const NodeKindFlags m = NodeIs(0x408230090);
    if ((m & (kNodeIsQuery | kNodeIsSavedQuery)) == kNodeIsSavedQuery) return false;
    if ((m & (kNodeIsPlaceholderAliasTarget | kNodeIsContainer | kNodeIsPackage)) ==
        (kNodeIsPlaceholderAliasTarget | kNodeIsContainer))
        return true;
    const TRENode container = ContainerNodeForBrowsing(*this, allowUserInteraction, packagesAsFolders);
    if (!container) return false;
    if (!packagesAsFolders && container.IsPackage()) return false;
    if (IsBusyType(container.GetType())) return false;
    if ((m & kNodeIsAlias) && container.IsInsidePackage()) return false;
    if (container.GetPermissions(kNodeCanBrowse) != 0) return true;
    noAccess = true;
    return false;
}

bool TRENode::IsBrowseable(bool allowUserInteraction, bool& noAccess) const {
    return IsBrowseableAllowingPackages(allowUserInteraction, noAccess, false);
}

bool TRENode::CanBrowse(bool allowUserInteraction) const {
    bool ignored = false;
    return IsBrowseableAllowingPackages(allowUserInteraction, ignored, false);
}

// ---------------------------------------------------------------------------------------------
// Permissions and commands

uint32_t TRENode::GetPermissions(uint32_t mask) const {
    if (!fNodeRef) return 0;
    if (TCustomNode* custom = CustomNode()) return custom->GetPermissions(mask);
    const TRENode asked = NodeIsAll(kNodeIsSearchHit) ? GetInfoNode() : *this;
    if (!asked) return 0;
    // Once the user declined the cloud upgrade, the application's cloud documents folder and
    // everything inside it refuse what the upgrade would have allowed.
    if ((mask & kCloudUpgradeBits) && UserHasDeclinedCloudUpgrade()) mask &= ~kCloudUpgradeBits;
    NodePermissions granted = mask;
    if (NodeGetPermissions(asked.GetNodeRef(), &granted) != kNodeNoErr) return 0;
    return granted & mask;
}

bool TRENode::CanAddItems(bool allowUserInteraction, bool extra) const {
    if (!fNodeRef) return false;
    const uint32_t mask = kNodeCanAddItems | (extra ? kAskWithAuthentication : 0);
    if (TCustomNode* custom = CustomNode()) return custom->GetPermissions(mask) != 0;
    if (NodeIsAny(kNodeIsSavedQuery | kNodeIsPlaceholderAliasTarget)) return false;
    if (const TRENode container = ContainerNodeForBrowsing(*this, allowUserInteraction, false))
        return container.GetPermissions(mask) != 0;
    return IsPackage() && PackageNodePermissions(*this, mask) != 0;
}

bool TRENode::CanCreateContainer(bool allowUserInteraction) const {
    const TRENode container = ContainerNodeForBrowsing(*this, allowUserInteraction, false);
    return container.GetPermissions(kNodeCanCreateFolder) != 0;
}

bool TRENode::CanCreateFileInside(bool allowUserInteraction) const {
    const TRENode container = ContainerNodeForBrowsing(*this, allowUserInteraction, false);
    return container.GetPermissions(kNodeCanCreateFile) != 0 ||
           container.GetPermissions(kNodeCanCreateFile | kAskWithAuthentication) != 0;
}

bool TRENode::CanModify() const {
    return GetPermissions(kNodeCanModify) != 0;
}

bool TRENode::CanPutBack() const {
    return GetPermissions(kNodeCanPutBack) != 0;
}

bool TRENode::CanMove(bool extra) const {
    return GetPermissions(extra ? kNodeCanMove | kAskWithAuthentication : kNodeCanMove) != 0 &&
           !TRENodeFactory::IsDesktopFolder(*this);
}

bool TRENode::CanRename() const {
    if (!fNodeRef) return false;
    if (!TUIPolicyManager::IsCommandAllowedForNode(QOSel("cmdRename:"), *this) || IsApplicationManaged())
        return false;
    if (NodeIsAll(kNodeIsSearchHit)) {
        const TRENode info = GetInfoNode();
        if (!(Name() == info.Name())) {
            // The names differ only by the extension the original hides: renaming it is fine.
            bool hidden = false;
            if (!(GetPropertyAsBool(kNodePropertyExtensionHidden, hidden) == kNodeNoErr && hidden))
                return false;
        }
    }
    if (IsBuiltInSearch(*this) || (IsContainer() && CloudFolderTypeForNode(*this) == 7)) return false;
    // The folder of the applications' containers does not exist on this platform.
    return GetPermissions(kNodeCanRename | kAskWithAuthentication) != 0;
}

bool TRENode::CanDuplicate() const {
    if (!fNodeRef) return false;
    if (NodeIsAny(kNodeIsCloudLibrary | kNodeIsWritableVirtual) && !NodeIsSharedWithMe(*this)) return false;
    if (HasDocumentContainerNode(*this) || IsBusyType(GetType()) || IsInsideTrash()) return false;
    const TRENode parent = GetParent();
    return parent.CanAddItems(false, false) || parent.CanAddItems(false, true);
}

bool TRENode::CanCreateAliasOf() const {
    return fNodeRef && !IsComputerNode();
}

bool TRENode::CanChangeTag() const {
    return GetPermissions(kNodeCanChangeTags) != 0 && !IsInsideBackupSnapshot();
}

bool TRENode::CanShare() const {
    if (!fNodeRef) return false;
    if (NodeIsAll(kNodeIsSearchHit)) return true;
    if (IsSLItem(true)) return !IsInsideTrash();
    if (NodeIsAny(kNodeIsVirtual | kNodeIsVolume | kNodeIsComputer | kNodeIsSourceInfo |
                  kNodeIsInsideTrash) ||
        IsBusyType(GetType()))
        return false;
    return GetPermissions(kNodeCanShare) == kNodeCanShare;
}

bool TRENode::IsTrashableOrDeletable() const {
    if (!fNodeRef || TTagContainerNode::IsTagContainerNode(*this) || NodeIsAll(kNodeIsCloudLibrary))
        return false;
    const TRENode target = NodeToMoveOrDelete();
    if (!target) return false;
    const TRENode source = target.GetSource();
    if (source == TRENodeFactory::Home() || source == TRENodeFactory::System() ||
        source == TRENodeFactory::TolvaneRoot())
        return false;
    if (source.NodeIsAny(kNodeIsSharedServer | kNodeIsSharedNetwork | kNodeIsSharePoint |
                         kNodeIsSharedNeighborhood))
        return false;
    if (target.IsVolume() || target.IsOnReadOnlyVolume() || target.IsInsideTrash()) return false;
    return true;
}

bool TRENode::CanBeMovedToTrash() const {
    return IsTrashableOrDeletable() && GetPermissions(kNodeCanMoveToTrash) != 0;
}

bool TRENode::CanBeDeletedImmediately() const {
    return IsTrashableOrDeletable() && GetPermissions(kNodeCanDeleteImmediately) != 0;
}

bool TRENode::CanEjectOrUnmount(bool eject) const {
    if (!fNodeRef) return false;
    const NodeKindFlags m = NodeIs(0x420010D1040004);
    // Only volumes, share points and remote discs can go: any other item is answered without
    // looking at the file system (the list asks this of every row it fills).
    if (!(m & (kNodeIsVolume | kNodeIsMountedSharePoint | kNodeIsSharePoint | kNodeIsSharedServer |
               kNodeIsRemoteDiscNode)))
        return false;
    if (NodeValidate(fNodeRef) != kNodeNoErr) return false;
    if (m & (kNodeIsSearchHit | kNodeIsSharedNetwork | kNodeIsNeverEjected)) return false;
    if ((m & (kNodeIsSharePoint | kNodeIsMountedSharePoint)) ==
        (kNodeIsSharePoint | kNodeIsMountedSharePoint))
        return true;
    const NodeKindFlags sharedRemoteDiscs =
        kNodeIsSharedServer | kNodeIsRemoteDiscNode | kNodeIsMountedSharePoint;
    if ((m & sharedRemoteDiscs) == sharedRemoteDiscs) return true;
    if ((m & (kNodeIsSharePoint | kNodeIsSharedServer | kNodeIsRemoteDiscNode)) != kNodeIsRemoteDiscNode) {
        if (!(m & (kNodeIsVolume | kNodeIsMountedSharePoint))) return false;
        if (GetSource() == TRENodeFactory::StartupDisk()) return false;
        // A mounted disk image can always go, unless it is the home folder itself.
        if (IsDiskImage() && !(*this == TRENodeFactory::Home())) return true;
        if (const TRENode extra = TRENodeFactory::ExtraApplications(); extra && extra.GetVolume() == *this)
            return false;
    }
    return eject ? VolumeIsEjectable(fNodeRef) : VolumeIsUnmountable(fNodeRef);
}

bool TRENode::CanEject() const {
    return CanEjectOrUnmount(true);
}
