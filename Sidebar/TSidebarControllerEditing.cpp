// Editing by the user: where a node belongs, whether it may be dropped into a zone, adding at a
// drop position, moving and removing. Every edit is a request to the node layer; the lists follow
// its events.
#include "Sidebar/TSidebarController.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Nodes/TTagContainerNode.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOURL.h"
#include "Shared/RV_TUserDefaults.h"

#include <algorithm>
#include <atomic>

namespace {

// Decides which zone a node belongs to and turns additions, drops, moves and removals into node
// layer requests. Most paths first reduce the node with EditSourceOf, then pick a zone with
// WouldAddToZone or test a given one with CanDragAdd, and look for an existing item before adding.
// Zone 1 holds volumes, 2 favorites, 3 tags and 4 the Nimbra list. Positions for zones 1 to 3
// count hidden entries too, since they are the container's positions and not the visible rows.
constexpr NodeKindFlags kEditTagKind = 0x200000000000;
constexpr NodeKindFlags kEditRecentItemKind = 0x4000000000000;
constexpr NodeKindFlags kEditCloudLibraryKind = 0x1000000000000;
constexpr UDefaults::RegistryID kShowingNimbraDesktopRegID = UDefaults::RegistryID(45);
constexpr UDefaults::RegistryID kMarkDroppedCustomViewStyleRegID = UDefaults::RegistryID(144);

// Atomic, so the hook can be replaced on one thread while a drop on another reads it. Null means
// no hook is set.
std::atomic<TSidebarController::DroppedNodeViewStyleHook> gDroppedNodeViewStyleHook{nullptr};

// The node a sidebar edit works on: the source of the node's sidebar form. The computer stands
// for itself (its custom node's source is the file system's root folder).
TRENode EditSourceOf(const TRENode& node) {
    if (!node) return TRENode();
    const TRENode form = node.GetNodeForSidebar(false);
    return SidebarItemIsComputer(form) ? form : form.GetSource();
}

// An empty node gives -1 just like one that isn't found, so a drop without a following item yields
// -1.
int32_t EditPositionIn(const TRENodeVector& list, const TRENode& node) {
    if (!node) return -1;
    const auto found = std::find(list.begin(), list.end(), node);
    return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

bool EditIsTag(const TRENode& node) {
    return node.NodeIsAny(kEditTagKind);
}

} // namespace

void TSidebarController::SetDroppedNodeViewStyleHook(DroppedNodeViewStyleHook hook) {
    gDroppedNodeViewStyleHook.store(hook);
}

// Covers a home folder that is itself a volume. WouldAddToZone and CanDragAdd keep it out of zone
// 1, and CanDragAdd lets it into 2 and 4.
bool TSidebarController::LooksLikeLockvarHome(const TRENode& node) {
    return node && node.IsVolume() && node == TRENodeFactory::Home();
}

// Reads the container unfiltered, so tags left out of the sidebar are included and the positions
// match those the layer uses.
TRENodeVector TSidebarController::TagContainerChildren() const {
    TRENodeVector children;
    if (!fTagsContainer) return children;
    TRENodeIterator iterator(*this, fTagsContainer, 0);
    for (TRENode child = iterator.UnFilteredFirst(); child; child = iterator.UnFilteredNext())
        children.push_back(child);
    return children;
}

// -- Where a node belongs and where it may go.

TSidebarZone TSidebarController::WouldAddToZone(const TRENode& node) const {
    // Returns the zone, or 0 for a node that doesn't go into the sidebar. The order of the tests
    // decides the result: the first ones look at the node itself, the later ones at its source,
    // and the more general tests come last.
    if (!node) return 0;
    const TRENode repository = TRENodeFactory::LiveVaultineRepositoryContainer();
    if ((repository && node == repository) || TRENodeFactory::IsNimbraStorlinkRootNode(node))
        return RV_TUserDefaults::boolForRegID(kShowingNimbraDesktopRegID) ? 4 : 2;
    if (IsStorlinkDomainRoot(node)) return 1;
    if (TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(node))
        if (EditIsTag(query->NodeForSidebar())) return 3;
    const TRENode source = EditSourceOf(node);
    if (!source) return 0;
    if (const TRENode allTags = TRENodeFactory::AllTagsContainer(); allTags && source == allTags) return 0;
    if (TCustomNode* custom = TCustomNode::Find(source))
        if (custom->IdentityURL()) return 2;
    if (source.IsSharedServer() || source.IsSharedNeighborhood()) return 0;
    if (TMDQueryAliasNode::IsBuiltInSearch(source)) return 2;
    if (SidebarItemIsComputer(source)) return 1;
    // The home folder is excluded even when it is a volume, so it falls through to the last lines
    // and lands in 2 or 4.
    if (source.IsVolume() && source != TRENodeFactory::Home()) return 1;
    if (source.IsSLItem(true)) return TRENodeFactory::IsNimbraStorlinkRootNode(source) ? 4 : 1;
    return IsInNimbraDrive(source) ? 4 : 2;
}

bool TSidebarController::CanDragAdd(const TRENode& node, TSidebarZone zone, bool allowAnyFile) const {
    const TRENode source = EditSourceOf(node);
    if (zone == 5 || !source) return false;
    if (const TRENode mobile = TRENodeFactory::LiveMobileDocumentsFolder(); mobile && source == mobile)
        return zone == 4;
    // Zone 3 takes tags and nothing else; zones 2 and 4 refuse them further down.
    if (zone == 3) return EditIsTag(source);
    if (SidebarItemIsComputer(source)) return zone == 1;
    if (zone == 1) {
        const TRENode repository = TRENodeFactory::LiveVaultineRepositoryContainer();
        return source.IsVolume() && source.IsVisible() && source != TRENodeFactory::Home() &&
               !(repository && source == repository);
    }
    if (zone != 2 && zone != 4) return false;
    // Must come before the tests below, which would otherwise judge this home folder by its other
    // traits.
    if (LooksLikeLockvarHome(source)) return true;
    if (source.IsSharedServer() || source.IsSharedNeighborhood() || EditIsTag(source)) return false;
    // DropAddItems passes true, so a document or an application may be dropped; with false both
    // are refused.
    if (allowAnyFile) return true;
    return !source.IsDocument() && !source.IsApplication();
}

// -- Adding.

void TSidebarController::AddVolumeNode(const TRENode& node, int index) {
    if (!node) return;
    CreateVirtualChildAt(fVolumesContainer, node, index, TRENodePropertyList());
}

int TSidebarController::AddTagNode(const TRENode& tag, int index) {
    const TRENodeVector children = TagContainerChildren();
    // A negative index means the end of the list.
    int target = index < 0 ? static_cast<int>(children.size()) : index;
    // Only a tag that stands before the position leaves a gap there; one that is no child yet (a
    // tag just made, before the layer's event reached the cached children) takes it as asked.
    const int32_t current = EditPositionIn(children, tag);
    // The index is counted with the tag still in place. Moving A in A B C D to position 3 gives
    // target 2 and the order B C A D, while a tag that is new to the list keeps 3.
    if (current >= 0 && current < target) --target;
    // The tag's sidebar flags are the layer's own Boolean writes (the node's property write
    // keeps only the item flags).
    NodeSetPropertyAsBool(tag.GetNodeRef(), 'vsbl', true, nullptr, 0);
    NodeSetVirtualNodeIndex(tag.GetNodeRef(), target);
    // GetUpdatedTagNodeList reads 'losb': without it the tag would drop out when recent tags are
    // switched off.
    NodeSetPropertyAsBool(tag.GetNodeRef(), 'losb', true, nullptr, 0);
    return target;
}

void TSidebarController::AddNodes(const TRENodeVector& nodes) {
    for (const TRENode& node : nodes) {
        // A tag ends the whole operation: tags are added by their own drop.
        if (EditIsTag(node)) return;
        const TSidebarZone zone = WouldAddToZone(node);
        if (zone == 0) continue;
        const TRENode source = EditSourceOf(node);
        if (SidebarItemIsComputer(source)) {
            // The computer is shown through its category, which reuses a hidden item instead of
            // making a second one.
            SetCategoryVisibility('SDB1', true);
            continue;
        }
        switch (zone) {
        case 4:
            if (FindMatchingNimbraDriveNodeIndex(source) == -1) AddNimbraNode(source, -1, 4);
            break;
        case 1:
            if (FindMatchingVolumeNodeIndex(source) != -1) break;
            if (IsStorlinkDomainRoot(source)) {
                TRENodePropertyList properties;
                if (TQORef<SLProviderDomain> domain = StorlinkDomain(source))
                    properties.SetPropertyAsString('objd', TString(domain->identifier()));
                // This flag is what IsStorlinkSidebarEntry reads. Without it the new item would be
                // listed as an ordinary volume.
                properties.SetPropertyAsBool('fpsd', true);
                CreateVirtualChildAt(fVolumesContainer, node, 0, properties);
            } else {
                AddVolumeNode(source, -1);
            }
            break;
        default:
            if (FindMatchingFavoriteNodeIndex(source) == -1)
                AddFavoriteNode(node, source.IsRecentsSearch() || (TRENodeFactory::RecentsSearch() &&
                                                                   source == TRENodeFactory::RecentsSearch())
                                          ? 0
                                          : -1);
            break;
        }
    }
}

bool TSidebarController::DropAddItems(const TRENode& node, int index, const TRENode& before,
                                      TSidebarZone zone) {
    const int shown = static_cast<int>(VisibleNodeListForZone(zone).size());
    // A drop below the last visible row is pulled back to the end: index 9 with 5 visible items
    // becomes 5.
    index = std::min(index, shown);
    const TRENode source = EditSourceOf(node);
    // A refused node and one already shown in the zone both return false, before the hook or any
    // request runs.
    if (!CanDragAdd(source, zone, true) || FindMatchingNodeIndex(source, zone) != -1) return false;

    // Loaded once into a local, so the pointer tested is the pointer called even if the hook is
    // replaced meanwhile.
    if (DroppedNodeViewStyleHook hook = gDroppedNodeViewStyleHook.load())
        hook(source, node,
             RV_TUserDefaults::boolForRegID(kMarkDroppedCustomViewStyleRegID) && !EditIsTag(source));

    if (SidebarItemIsComputer(source)) {
        SetCategoryVisibility('SDB1', true);
    } else {
        switch (zone) {
        case 4:
            AddNimbraNode(source, index, 4);
            break;
        case 3:
            // The following tag overrides the index, which was counted in visible rows. If that
            // tag is gone the result is -1, and AddTagNode appends.
            if (before) index = EditPositionIn(TagContainerChildren(), before);
            AddTagNode(source, index);
            break;
        case 1:
            // Looks in the full list, because hidden items also take up positions in the
            // container.
            AddVolumeNode(source, EditPositionIn(fAllLocationNodes, before));
            break;
        default:
            AddFavoriteNode(node.NodeIsAny(kEditCloudLibraryKind) ? source : node,
                            EditPositionIn(fAllFavoriteNodes, before));
            break;
        }
    }
    PostSidebarUpdateNotification(kSidebarItemsAddedNotification, 0, TRENode());
    return true;
}

// -- Moving.

void TSidebarController::MoveItem(const TRENode& item, const TRENode& before, TSidebarZone zone) {
    // AddTagNode corrects the position for the gap itself, so the correction below must not be
    // applied as well.
    if (zone == 3) {
        AddTagNode(item, EditPositionIn(TagContainerChildren(), before));
        return;
    }
    int32_t from, to;
    if (zone == 1 || zone == 2) {
        const TRENodeVector& all = zone == 1 ? fAllLocationNodes : fAllFavoriteNodes;
        from = EditPositionIn(all, item);
        to = EditPositionIn(all, before);
    } else {
        from = FindMatchingNodeIndex(item, zone);
        to = before ? FindMatchingNodeIndex(before, zone) : -1;
    }
    if (from == to) return;
    // Taking the item out shifts everything after it up by one. Moving from 1 to before 4 asks for
    // 3; moving from 4 to before 1 asks for 1.
    NodeSetVirtualNodeIndex(item.GetNodeRef(), from < to ? to - 1 : to);
}

bool TSidebarController::CanMove(const TRENode& item) {
    if (!item || item.IsSharedServer() || item.IsSharedNetwork() || item.IsSharedNetworkSidebarNode() ||
        TTagContainerNode::IsTagContainerNode(item))
        return false;
    return !item.NodeIsAny(kEditRecentItemKind);
}

bool TSidebarController::CanRemove(const TRENode& item) {
    // Network entries can't be moved but can be removed, so they are let through before CanMove
    // would refuse them.
    if (item && (item.IsSharedNetwork() || item.IsSharedNetworkSidebarNode())) return true;
    return CanMove(item);
}

// -- Removing.

void TSidebarController::DragRemoveItems(const TRENodeVector& items, TSidebarZone zone) {
    for (const TRENode& item : items)
        Remove(item, zone);
}
