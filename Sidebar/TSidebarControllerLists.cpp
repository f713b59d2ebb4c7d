// The model's item lists, built from the node layer's sidebar containers, and the item queries.
#include "Sidebar/TSidebarController.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Nodes/TTagContainerNode.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOURL.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "Sidebar/TMediaGroupNode.h"
#include "Sidebar/TSharedFileList.h"

#include <algorithm>

namespace {

// Rebuilds the sidebar's lists from the node layer's containers and answers which item stands for
// a given node. The GetUpdated functions walk a container, filter and order its children and
// return new lists, setting a populated flag once the iterator has everything. The queries work in
// two steps: a Proxy function finds the container's item for a target, and a FindMatching function
// looks up that item's position in the visible list. A position of -1 means not shown.
constexpr NodeKindFlags kSidebarAppLibraryKind = 0x40000000000000;
constexpr NodeKindFlags kSidebarRecentItemKind = 0x4000000000000;
constexpr NodeKindFlags kSidebarStorlinkItemKind = 0x20000000000000;
constexpr NodeKindFlags kSidebarSavedSearchKind = 0x10000;
constexpr UDefaults::RegistryID kShowRecentTagsRegID = UDefaults::RegistryID(18);

// A Boolean property read; a read error answers `fallback`.
bool BoolProperty(const TRENode& node, OSType code, bool fallback) {
    return node.PropertyAsBool(code).value_or(fallback);
}

int32_t IndexIn(const TRENodeVector& list, const TRENode& node) {
    if (!node) return -1;
    auto found = std::find(list.begin(), list.end(), node);
    return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

// Neither a cloud drive entry, a provider entry, an app library item, the computer nor a remote
// disc: an item of the devices zone that stands for a volume.
bool IsOrdinaryDevicesItem(const TRENode& child) {
    return !TSidebarController::IsNimbraSidebarEntry(child) &&
           !TSidebarController::IsStorlinkSidebarEntry(child) && !child.NodeIsAny(kSidebarAppLibraryKind) &&
           !SidebarItemIsComputer(child) && !child.IsQVJNode();
}

// The query's sidebar node of a saved search, or nil.
TRENode QueryNodeForSidebar(const TRENode& search) {
    // Empty both when the node is no query and when its query has no sidebar node.
    if (TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(search)) return query->NodeForSidebar();
    return TRENode();
}

} // namespace

TString SidebarItemURLString(const TRENode& node) {
    if (TQORef<QOURL> url = node.RawURL()) return TString(url->absoluteString());
    // An item that is no file keeps what it stands for as its 'kind'.
    return node.PropertyAsString('kind').value_or(TString());
}

bool SidebarEntryCompatibleWithRovanKIT(const TRENode& node) {
    const TString url = SidebarItemURLString(node);
    if (url.Length() == 0) return true;
    // Three outcomes: no value means the URL is no known identity and the item is accepted; a
    // value with a node is accepted; a value holding an empty node means the known item isn't
    // available, and the entry is left out.
    std::optional<TRENode> known = TRENodeFactory::NodeForIdentityURL(url);
    if (!known) return true;
    return static_cast<bool>(*known);
}

bool SidebarItemIsComputer(const TRENode& node) {
    // Checks the alias target as well, because an item in the list may only point to the computer.
    return node.IsComputerNode() || node.GetAliasTargetIfResolved().first.IsComputerNode();
}

// -- List builds.

TSidebarController::TNodeLists TSidebarController::GetUpdatedFavoritesNodeList() {
    TRENodeVector visible, all, ejectable;
    if (!fFavoritesContainer) {
        // With no container there is nothing to wait for, so the section counts as populated
        // straight away.
        fFavoritesPopulated = true;
        return {visible, all, ejectable};
    }
    TRENodeIterator iterator(*this, fFavoritesContainer, 0);
    for (TRENode child = iterator.UnFilteredFirst(); child; child = iterator.UnFilteredNext()) {
        // Filled before the filter. Drops and moves take their positions from the full list, so
        // hidden children have to be in it.
        all.push_back(child);
        if (BoolProperty(child, 'ivsb', false) || child.IsWaveloNode() ||
            !SidebarEntryCompatibleWithRovanKIT(child))
            continue;
        visible.push_back(child);
        if (ShouldOfferEjectButton(child)) ejectable.push_back(child);
    }
    // Only ever sets the flag: a later walk that is incomplete doesn't take it back.
    if (iterator.IsFullyPopulated()) fFavoritesPopulated = true;
    return {visible, all, ejectable};
}

TRENodeVector TSidebarController::GetUpdatedSharedNodeList() {
    TRENodeVector shared;
    if (!fSharedNetworkNode) return shared;
    TRENodeIterator iterator(*this, fSharedNetworkNode, 1);
    for (TRENode child = iterator.UnFilteredFirst(); child; child = iterator.UnFilteredNext())
        shared.push_back(child);
    return shared;
}

// Works in stages: read all children, add the shared nodes, put the candidates in display order,
// filter them, then pick those with an eject button. The full list keeps the container's order,
// while the visible one is regrouped, so an index in one is not valid in the other.
TSidebarController::TNodeLists TSidebarController::GetUpdatedLocationNodeList() {
    TRENodeVector visible, all, ejectable;
    bool populated = true;
    if (fVolumesContainer) {
        TRENodeIterator iterator(*this, fVolumesContainer, 0);
        for (TRENode child = iterator.UnFilteredFirst(); child; child = iterator.UnFilteredNext())
            all.push_back(child);
        populated = iterator.IsFullyPopulated();
    }
    const TRENodeVector shared = fHidesSharedNodes ? TRENodeVector() : GetUpdatedSharedNodeList();
    // The network counts towards being populated only while its section is on; otherwise a slow
    // network would hold back the devices.
    if (populated && fSharedNetworkNode && SharedSectionIsEnabled()) {
        TRENodeIterator network(*this, fSharedNetworkNode, 1);
        populated = network.IsFullyPopulated();
    }
    if (populated) fDevicesPopulated = true;

    // Only zero or not matters here. In the mixed state 2 the providers stay candidates, and
    // ShouldShowProvider drops those hidden one by one.
    const int providers = CategoryVisibility('SD30');
    // Order: Nimbra entries, computer, volumes and providers as they stand, servers, network. A
    // container with Disk, Computer, Nimbra, Provider and a shared list of Network, Server gives
    // Nimbra, Computer, Disk, Provider, Server, Network.
    TRENodeVector candidates;
    for (const TRENode& child : all)
        if (IsNimbraSidebarEntry(child)) candidates.push_back(child);
    for (const TRENode& child : all)
        if (SidebarItemIsComputer(child)) candidates.push_back(child);
    for (const TRENode& child : all) {
        if (IsOrdinaryDevicesItem(child) ||
            (providers != 0 && IsStorlinkSidebarEntry(child) && !IsNimbraSidebarEntry(child)))
            candidates.push_back(child);
    }
    for (const TRENode& server : shared)
        if (!server.IsSharedNetwork()) candidates.push_back(server);
    for (const TRENode& server : shared)
        if (server.IsSharedNetwork()) candidates.push_back(server);

    // Shared by all calls in the loop below, so that a storage location already seen is
    // recognised.
    std::set<TString> storageURLs;
    for (const TRENode& candidate : candidates) {
        // Tests the flag alone, so a Nimbra entry that carries it must pass the provider checks
        // too.
        if (IsStorlinkSidebarEntry(candidate)) {
            if (ShouldShowProvider(candidate, storageURLs)) visible.push_back(candidate);
            continue;
        }
        if (!SidebarEntryCompatibleWithRovanKIT(candidate)) continue;
        if (SidebarItemIsComputer(candidate) && BoolProperty(candidate, 'ivsb', false)) continue;
        visible.push_back(candidate);
    }
    for (const TRENode& item : visible)
        if (ShouldOfferEjectButton(item)) ejectable.push_back(item);

    // Starts at most one resolution per build. When it succeeds it asks for an update of the
    // lists, and that build can go on to the next unresolved item.
    for (const TRENode& child : all)
        if (IsOrdinaryDevicesItem(child) && !TargetNodeForSidebarNode(child)) {
            StartResolvingDeviceItem(child);
            break;
        }
    return {visible, all, ejectable};
}

void TSidebarController::StartResolvingDeviceItem(const TRENode& item) {
    // One resolution per item at a time: a server that never answers must not pile up blocked
    // workers with every node event that rebuilds the list.
    if (!fResolutionsInFlight.insert(item).second) return;
    ++fResolutionsStarted;
    // A copy, since the work outlives this call and the list the reference came from.
    TRENode held = item;
    CallOnSecondaryThreadHelper(0x15, rstd::unique_function<void()>([held] {
                                    // Runs on a secondary thread because resolving may block for
                                    // as long as a server takes to answer.
                                    const bool resolved = static_cast<bool>(held.GetResolvedNode(false));
                                    CallOnMainThreadHelper(rstd::unique_function<void()>([held, resolved] {
                                                               // The controller is looked up again instead of being
                                                               // captured, so one that has gone away in the
                                                               // meantime is not touched.
                                                               std::shared_ptr<TSidebarController> model =
                                                                   TSidebarController::Instance(false);
                                                               if (!model) return;
                                                               // Erased after a failure too, so a later build may
                                                               // try the item again. Without this the item would
                                                               // stay blocked for good.
                                                               model->fResolutionsInFlight.erase(held);
                                                               // Rebuilds only when the item now has a target;
                                                               // otherwise the new build would find it unresolved
                                                               // and start over, round after round.
                                                               if (resolved && TargetNodeForSidebarNode(held))
                                                                   model->UpdateSidebarLists();
                                                           }),
                                                           true);
                                }));
}

// Besides answering, this records the entry's location in the set, so the result depends on the
// order of calls within one build.
bool TSidebarController::ShouldShowProvider(const TRENode& item, std::set<TString>& storageURLs) {
    if (!UseStorlinkFramework()) return false;
    if (!UseSLItems() && item.NodeIsAny(kSidebarStorlinkItemKind)) return false;
    const TRENode resolved = item.GetResolvedNode(false);
    if (!resolved) return false;
    TQORef<SLProviderDomain> domain = StorlinkDomain(resolved);
    if (!domain || !domain->isEnabled()) return false;
    // A domain's storage location: its identifier (the providers here keep one location each).
    const TString location(domain->identifier());
    if (location.Length() == 0) return false;
    // The location is claimed before the hidden test. If two entries share a domain and the first
    // is hidden, the second isn't shown in its place.
    if (!storageURLs.insert(location).second) return false;
    return !BoolProperty(item, 'ivsb', false);
}

TRENodeVector TSidebarController::GetUpdatedNimbraDesktopNodeList() {
    TRENodeVector list;
    if (!fSignedIn) return list;
    // The app library folder goes in first, so it leads the list and wins over a later duplicate.
    list = AppLibraryNodes();
    bool populated = true;
    if (fNimbraDriveContainer) {
        TRENodeIterator iterator(*this, fNimbraDriveContainer, 1);
        const bool framework = UseStorlinkFramework();
        for (TRENode child = iterator.UnFilteredFirst(); child; child = iterator.UnFilteredNext())
            if (framework || !child.IsSLItem(true)) list.push_back(child);
        populated = iterator.IsFullyPopulated();
    }
    if (populated) fNimbraPopulated = true;
    if (list.size() <= 1) return list;
    // Removes duplicates but keeps the order of first appearance, which the sorted set alone would
    // lose: L, A, L, B becomes L, A, B.
    TRENodeVector unique;
    std::set<TRENode> seen;
    for (const TRENode& node : list)
        if (seen.insert(node).second) unique.push_back(node);
    return unique;
}

TRENodeVector TSidebarController::GetUpdatedTagNodeList() {
    TRENodeVector tags;
    if (!fTagsContainer) {
        fTagsPopulated = true;
        return tags;
    }
    const bool showRecent = RV_TUserDefaults::boolForRegID(kShowRecentTagsRegID);
    bool someHidden = false;
    TRENodeIterator iterator(*this, fTagsContainer, 0);
    for (TRENode tag = iterator.UnFilteredFirst(); tag; tag = iterator.UnFilteredNext()) {
        // A false 'tsbr' hides the tag in any case. A false 'losb' hides it only while recent tags
        // are off. Both count as true when unreadable.
        if (!BoolProperty(tag, 'tsbr', true) || (!showRecent && !BoolProperty(tag, 'losb', true))) {
            someHidden = true;
            continue;
        }
        tags.push_back(tag);
    }
    if (iterator.IsFullyPopulated()) fTagsPopulated = true;
    if (!tags.empty()) {
        size_t allCount = 0;
        if (fAllTagsContainer) allCount = TRENodeIterator(*this, fAllTagsContainer, 0).EstimatedSize();
        // The extra row appears when a tag was filtered out or the two containers differ in size:
        // 7 tags here against 12 in all adds it. The last entry of the list may therefore not be a
        // tag, and an empty list never gets the row.
        if (someHidden || iterator.EstimatedSize() != allCount)
            if (const TRENode more = ShowMoreTagsNode()) tags.push_back(more);
    }
    return tags;
}

// -- Accessors.

TRENodeVector TSidebarController::FavoriteNodes(bool includeAll) const {
    if (includeAll) return fFavoriteNodes;
    // The Recents search, as a node or as the target of the item that stands for it.
    const TRENode recents = TRENodeFactory::RecentsSearch();
    const auto isRecents = [&recents](const TRENode& node) {
        // An item in the list may be the search itself or just point to it, so both the node and
        // its target are compared.
        const TRENode target = TargetNodeForSidebarNode(node);
        return node.IsRecentsSearch() || target.IsRecentsSearch() ||
               (recents && (node == recents || target == recents));
    };
    TRENodeVector nodes;
    // Recent items are left out along with the Recents search.
    for (const TRENode& node : fFavoriteNodes)
        if (!isRecents(node) && !node.NodeIsAny(kSidebarRecentItemKind)) nodes.push_back(node);
    return nodes;
}

TRENodeVector TSidebarController::NimbraDriveNodes() const {
    // The stored list may still hold nodes; they are withheld while signed out or while account
    // management is unavailable.
    if (fSignedIn && RV_TNimbraAccountManager::NimbraAccountManagementAvailable()) return fNimbraDriveNodes;
    return TRENodeVector();
}

TRENodeVector TSidebarController::AppLibraryNodes() {
    TRENodeVector nodes;
    if (const TRENode folder = TRENodeFactory::AppSpecificCloudDocuments()) nodes.push_back(folder);
    return nodes;
}

TRENode TSidebarController::ShowMoreTagsNode() {
    TTagContainerNode* container = TTagContainerNode::Singleton();
    return container ? container->ClientNode() : TRENode();
}

void TSidebarController::SetMediaBrowserShownTypes(unsigned long mask) {
    // Types are only ever added. With 1 already on, mask 3 brings in bit 2 and goes on, while mask
    // 1 brings nothing new and returns here.
    if ((mask & ~fMediaBrowserTypes) == 0) return;
    fMediaBrowserTypes |= mask;
    if (!fMediaGroupNode) fMediaGroupNode = TMediaGroupNode::Make();
    TMediaGroupNode* group = TMediaGroupNode::ForNode(fMediaGroupNode);
    if (!group) return;
    // Bit n stands for type n, from 0 to 2, and higher bits make no child. The FindChild test
    // keeps a type from getting a second one.
    for (unsigned long type = 0; type <= 2; ++type)
        if ((fMediaBrowserTypes & (1ul << type)) && !group->FindChild(type))
            group->AddChildNodeForMediaBrowserType(type);
}

TRENodeVector TSidebarController::MediaBrowserNodes(unsigned long mask) {
    SetMediaBrowserShownTypes(mask);
    TRENodeVector nodes;
    TMediaGroupNode* group = fMediaGroupNode ? TMediaGroupNode::ForNode(fMediaGroupNode) : nullptr;
    if (!group) return nodes;
    for (unsigned long type = 0; type <= 2; ++type)
        if (mask & (1ul << type))
            if (const TRENode child = group->FindChild(type)) nodes.push_back(child);
    return nodes;
}

bool TSidebarController::SharedSectionIsEnabled() {
    TSharedFileList& list = TSharedFileList::NetworkBrowser();
    if (!list.Get()) return false;
    // One of the two settings is enough to turn the section on, and a setting that was never
    // written counts as on.
    if (list.GetBoolProperty(kGSBrowserPreferencesConnectedEnabled, true)) return true;
    return list.GetBoolProperty(kGSBrowserPreferencesBrelinEnabled, true);
}

// -- Item predicates.

bool TSidebarController::IsNimbraSidebarEntry(const TRENode& node) {
    if (!node) return false;
    if (const TRENode mobile = TRENodeFactory::LiveMobileDocumentsFolder()) {
        if (node == mobile) return true;
        if (node.GetAliasTargetIfResolved().first == mobile) return true;
    }
    if (const TRENode repository = TRENodeFactory::LiveVaultineRepositoryContainer();
        repository && node == repository)
        return true;
    return BoolProperty(node, 'icld', false);
}

bool TSidebarController::IsStorlinkSidebarEntry(const TRENode& node) {
    return BoolProperty(node, 'fpsd', false);
}

bool TSidebarController::IsNimbraLibrarySidebarEntry(const TRENode& node) {
    return BoolProperty(node, 'icap', false);
}

TRENode TSidebarController::NimbraSidebarEntry() const {
    // Signed out, the answer is the repository itself and not an item from a list, and it may be
    // empty.
    if (!fSignedIn) return TRENodeFactory::LiveVaultineRepositoryContainer();
    for (const TRENode& node : fNimbraDriveNodes)
        if (IsNimbraSidebarEntry(node)) return node;
    return TRENode();
}

// -- Item queries.

rstd::optional_err<TRENode> TSidebarController::VirtualChild(const TRENode& container,
                                                             const TRENode& target) const {
    // A custom node with an identity URL is found by comparing that URL with each child's, while
    // other targets are looked up by the layer.
    if (TCustomNode* custom = TCustomNode::Find(target)) {
        if (TQORef<QOURL> identity = custom->IdentityURL()) {
            const TString wanted(identity->absoluteString());
            TRENodeIterator iterator(container, 0, 0);
            for (TRENode child = iterator.UnFilteredFirst(); child; child = iterator.UnFilteredNext())
                if (TQORef<QOURL> url = child.RawURL(); url && TString(url->absoluteString()) == wanted)
                    return child;
            return rstd::optional_err<TRENode>(TRENode(), kNodeNoVirtualChildErr);
        }
    }
    NodeRef child = nullptr;
    const OSStatus status = NodeFindVirtualChild(container.GetNodeRef(), target.GetNodeRef(), &child);
    // Success without a child is turned into an error as well, so a result with a value always
    // holds a node.
    if (status != 0 || !child)
        return rstd::optional_err<TRENode>(TRENode(), status ? status : kNodeNoVirtualChildErr);
    return TRENode(child, false);
}

bool TargetAndVirtualNodeMatch(const TRENode& target, const TRENode& item, bool aliasOnly,
                               const TString& path) {
    // With the framework in use, equal paths are enough, and the item needn't be resolved. The
    // repository is excluded and always goes by node.
    if (UseStorlinkFramework() && target != TRENodeFactory::LiveVaultineRepositoryContainer()) {
        // Callers that test one target against many items pass its path in, so it isn't fetched
        // again for each item.
        const TString targetPath = path.Length() ? path : target.GetPOSIXPath(false);
        // The item's stored path: the layer answers an item's path from what it keeps of it.
        if (item.GetPOSIXPath(false) == targetPath) return true;
    }
    if (aliasOnly) return item.GetAliasTargetIfResolved().first == target;
    return item.GetResolvedNode(false) == target;
}

bool VirtualNodeIsDesktop(const TRENode& item) {
    const TRENode desktop = TRENodeFactory::DesktopInHomeNode();
    return desktop && TargetAndVirtualNodeMatch(desktop, item, true, TString());
}

// Gives at most one item per target, in the order of the targets, and skips targets without one.
// Three targets of which the second has no match give two items, so the results can't be paired
// with the targets by index.
TRENodeVector TSidebarController::VirtualNodesForTargetNodes(TSidebarZone zone,
                                                             const TRENodeVector& targets) const {
    TRENodeVector items;
    const TRENodeVector list = VisibleNodeListForZone(zone);
    for (const TRENode& target : targets) {
        const TString path = target.GetPOSIXPath(false);
        for (const TRENode& item : list)
            if (TargetAndVirtualNodeMatch(target, item, false, path)) {
                items.push_back(item);
                break;
            }
    }
    return items;
}

TRENode TSidebarController::VirtualNodeForTargetNode(TSidebarZone zone, const TRENode& target) const {
    TRENodeVector items = VirtualNodesForTargetNodes(zone, TRENodeVector(std::vector<TRENode>{target}));
    return items.empty() ? TRENode() : items.front();
}

TRENode TSidebarController::ProxyNodeForFavoriteTargetNode(const TRENode& target) const {
    TRENode lookFor;
    // A saved search is represented in the sidebar by its query's node, so that is the one to look
    // for.
    if (target.NodeIsAny(kSidebarSavedSearchKind))
        lookFor = QueryNodeForSidebar(target);
    else
        lookFor = target.GetNodeForSidebar(false);
    if (!lookFor) return TRENode();
    return VirtualChild(fFavoritesContainer, lookFor).value_or(TRENode());
}

TRENode TSidebarController::ProxyNodeForLocationTargetNode(const TRENode& target) const {
    // The network is matched by kind, because it is an entry among the location items and not
    // looked up by source.
    if (target.IsSharedNetwork()) {
        for (const TRENode& child : fAllLocationNodes)
            if (child.IsSharedNetwork()) return child;
        return TRENode();
    }
    const TRENode source = target.GetNodeForSidebar(false).GetSource();
    if (!source) return TRENode();
    return VirtualChild(fVolumesContainer, source).value_or(TRENode());
}

TRENode TSidebarController::ProxyNodeForNimbraDriveTargetNode(const TRENode& target) const {
    // A node that is already an item of the list is its own proxy.
    if (IndexIn(fNimbraDriveNodes, target) != -1) return target;
    const TRENode source = target.GetNodeForSidebar(false).GetSource();
    if (!source || !fNimbraDriveContainer) return TRENode();
    return VirtualChild(fNimbraDriveContainer, source).value_or(TRENode());
}

int32_t TSidebarController::FindMatchingFavoriteNodeIndex(const TRENode& node) const {
    if (!node) return -1;
    // Accepts an item of the list as well as a target. The proxy comes from the container and may
    // be a hidden child; it is then missing from the visible list and the result is -1.
    if (int32_t index = IndexIn(fFavoriteNodes, node); index != -1) return index;
    return IndexIn(fFavoriteNodes, ProxyNodeForFavoriteTargetNode(node));
}

int32_t TSidebarController::FindMatchingNimbraDriveNodeIndex(const TRENode& node) const {
    if (!node) return -1;
    return IndexIn(fNimbraDriveNodes, ProxyNodeForNimbraDriveTargetNode(node));
}

int32_t TSidebarController::FindMatchingVolumeNodeIndex(const TRENode& node) const {
    if (!node) return -1;
    const bool computer = SidebarItemIsComputer(node);
    // The computer is matched by what it is, so an alias to it and the computer node itself find
    // the same row.
    for (size_t i = 0; i < fLocationNodes.size(); ++i)
        if (fLocationNodes[i] == node || (computer && SidebarItemIsComputer(fLocationNodes[i])))
            return static_cast<int32_t>(i);
    return IndexIn(fLocationNodes, ProxyNodeForLocationTargetNode(node));
}

int32_t TSidebarController::FindMatchingNodeIndex(const TRENode& node, TSidebarZone zone) const {
    switch (zone) {
    case 1:
        return FindMatchingVolumeNodeIndex(node);
    case 2:
        return FindMatchingFavoriteNodeIndex(node);
    case 3:
        // Tags stand in the list as themselves, so no proxy is looked up.
        return IndexIn(fTagNodes, node);
    case 4:
        return FindMatchingNimbraDriveNodeIndex(node);
    default:
        return -1;
    }
}

// Favorites win over locations, and those over the Nimbra list, when a target stands in several.
// Without any item the target itself is returned, so the caller can't tell from the result alone
// that nothing was found.
TRENode TSidebarController::SidebarNodeForTargetNode(const TRENode& target) const {
    if (TRENode item = ProxyNodeForFavoriteTargetNode(target)) return item;
    if (TRENode item = ProxyNodeForLocationTargetNode(target)) return item;
    if (TRENode item = ProxyNodeForNimbraDriveTargetNode(target)) return item;
    return target;
}

TRENode TSidebarController::NodeForTarget(const TRENode& target) {
    if (target.NodeIsAny(kSidebarSavedSearchKind)) {
        if (TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(target)) {
            // The query's own sidebar node comes first; the scope is looked at only when there is
            // none.
            if (TRENode sidebar = query->NodeForSidebar()) return sidebar;
            if (query->Scope() == 'SCev') return TRENodeFactory::Computer();
        }
        return target;
    }
    if (TRENodeFactory::IsVirtualUtilitiesNode(target)) return target.GetFileOpNode();
    return target;
}

TRENode TSidebarController::TargetNodeForSidebarNode(const TRENode& item) {
    return item.GetAliasTargetIfResolved().first;
}

bool TSidebarController::Match(const TRENode& a, const TRENode& b) const {
    if (a.IsSharedNetwork() && b.IsSharedNetwork()) return true;
    // The first zone that holds either node decides. If a is at 2 in zone 1 and b is only in zone
    // 2, the answer is false without looking further. Two nodes found in none of these zones don't
    // match, even if they are the same.
    for (TSidebarZone zone : {1, 2, 4}) {
        const int32_t ia = FindMatchingNodeIndex(a, zone), ib = FindMatchingNodeIndex(b, zone);
        if (ia != -1 || ib != -1) return ia == ib;
    }
    return false;
}

int32_t TSidebarController::IndexOfComputer(const TRENodeVector& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (SidebarItemIsComputer(list[i])) return static_cast<int32_t>(i);
    return -1;
}

bool TSidebarController::Contains(const TRENode& node) const {
    if (!node) return false;
    // Brings the node into its sidebar form before any lookup, since the Documents variant with
    // containers and saved searches are listed under another node.
    TRENode form = node.GetNodeForSidebar(false);
    if (TRENodeFactory::IsDocumentsWithContainersNode(form))
        form = TRENodeFactory::Documents(true).GetNodeForSidebar(false);
    else if (form.NodeIsAny(kSidebarSavedSearchKind))
        if (TRENode sidebar = QueryNodeForSidebar(form)) form = sidebar;
    if (!form) return false;
    const TWellKnownSidebarItem category =
        form.IsSharedNetworkSidebarNode() ? 'SDB4' : (SidebarItemIsComputer(form) ? 'SDB1' : 'SDB0');
    // Goes by the category, so a computer hidden by the flag or by its item is not contained, nor
    // is it before the lists are populated.
    if (category == 'SDB1') return CategoryVisibility('SDB1') == 1;
    // Volumes, favorites and the Nimbra list are searched; tags are not.
    return FindMatchingVolumeNodeIndex(form) != -1 || FindMatchingFavoriteNodeIndex(form) != -1 ||
           FindMatchingNimbraDriveNodeIndex(form) != -1;
}
