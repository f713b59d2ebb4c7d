// The network's nodes (TNetworkNodes.h).
#include "Nodes/TNetworkNodes.h"

#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOString.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

// The permission bits the network's containers, servers and shares keep.
constexpr uint32_t kNetworkPermissions = 0x7fef0f84;
// Against kNetworkPermissions this mask adds bit 0x4000 and drops 0x400; the other bits are the
// same.
constexpr uint32_t kSharePermissions = 0x7fef4b84;
constexpr VolumeAttributes kNetworkVolume = 0x1b81b0;
// Differs from kNetworkVolume by bit 0x200 alone. Neither mask contains a bit of 0x46, which is
// why ShareVolumeRule can add those from the node's kinds.
constexpr VolumeAttributes kShareVolume = 0x1b83b0;
constexpr TCustomNode::RegistryID kNetworkViewSettings = TCustomNode::RegistryID(337);
// The drop-action code of a place that takes no drop now.
constexpr int16_t kDropRefused = 2;

// A plain tally read by ShareVolumeKindReadsForTesting. No other data is published through it, so
// relaxed increments are enough.
std::atomic<int> gShareVolumeKindReads{0};

template <class T> std::pair<TRENode, TCustomNode*> Make(const TRENode& child) {
    // MakeInstance gives a pointer to the concrete class. Rebuilding the pair widens it to
    // TCustomNode*, so that the branches of a CreateChild can make different classes and still
    // share one return type.
    auto made = TCustomNode::MakeInstance<T>(child);
    return {made.first, made.second};
}

// Servers and neighbourhoods become shared servers, anything else a share point.
std::pair<TRENode, TCustomNode*> ServerOrSharePoint(const TRENode& child) {
    if (child.IsSharedServer() || child.IsSharedNeighborhood()) return Make<TSharedServerNode>(child);
    return Make<TSharePointNode>(child);
}

// Servers and share points answer their volume from their own kind flags, which are read only
// when the request asks for the bits they decide (0x46).
VolumeAttributes ShareVolumeRule(const TRENode& client, VolumeAttributes mask) {
    // The early answer spares the kind lookup: a mask of 0x210 gives 0x210 straight from the
    // constant. A request that mixes in even one bit of 0x46 takes the longer way below.
    if (!(mask & 0x46)) return mask & kShareVolume;
    gShareVolumeKindReads.fetch_add(1, std::memory_order_relaxed);
    const NodeKindFlags kinds = client.NodeIs(kNodeIsRemoteDiscNode | kNodeIsMountedSharePoint);
    // Bits are added to the constant and the request is applied last. For a mounted share point
    // that is no remote disc, allowed becomes 0x1b83b6, so a mask of 0x46 answers 0x6.
    VolumeAttributes allowed = kShareVolume;
    if (kinds & kNodeIsRemoteDiscNode) allowed |= 0x40;
    if (kinds & kNodeIsMountedSharePoint) allowed |= 0x6;
    return mask & allowed;
}

// A node without settings of its own starts from the shared network's stored settings, with the
// icon position reset.
KFMutableDictionaryRef SeededViewSettings(const TCustomNode& node, KFMutableDictionaryRef own,
                                          const std::function<KFMutableDictionaryRef()>& base) {
    // Settings with at least one key win, so the shared network's stored settings never replace
    // what a node already has.
    if (own && KFDictionaryGetCount(own) > 0) return own;
    KFDictionaryRef stored = RV_TUserDefaults::dictionaryForRegID(kNetworkViewSettings);
    // With nothing to start from, the node's own result goes back as it came, which may be null or
    // an empty dictionary; callers must expect both.
    if (!stored || KFDictionaryGetCount(stored) == 0) return own;
    // The callers are const getters, yet seeding writes to the node. Asking for the settings of a
    // node without any can therefore change it.
    auto& self = const_cast<TCustomNode&>(node);
    // The stored settings go in before the position is reset. In the other order, a position
    // carried by the stored dictionary could take the place of the reset one.
    self.SetViewSettingsDictionary(stored);
    bool changed = false;
    self.SetSpatialData(IconSpatialData{}, changed);
    // Read again, because `own` was fetched before the seeding and may be null. `base` must name
    // the TVirtualNode version explicitly: a virtual call would enter the override again and, if
    // the settings were still empty, recurse without end.
    return base();
}

void SetKey(TRef<KFMutableDictionaryRef>& settings, const char* key, const char* value) {
    // The base getter may have left no dictionary. Its status is still what the caller returns, so
    // the arrangement is simply skipped.
    if (!settings) return;
    KFDictionarySetValue(settings.get(), QOString::stringWithUTF8String(key),
                         QOString::stringWithUTF8String(value));
}

// The identifier of the arrangement by kind (then by name).
constexpr const char* kByKind = "kind";

} // namespace

// -- TSharedNetworkNode

uint32_t TSharedNetworkNode::GetPermissions(uint32_t requested) const {
    return requested & kNetworkPermissions;
}

TRENode TSharedNetworkNode::GetParent() const {
    return TRENodeFactory::TolvaneRoot();
}

OSStatus TSharedNetworkNode::GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    const OSStatus status = TVirtualNode::GetDefaultIconViewSettings(out);
    // Set whatever the status says, provided there is a dictionary; it replaces any arrangement
    // the base class chose.
    SetKey(out, "arrangeBy", kByKind);
    return status;
}

OSStatus TSharedNetworkNode::GetDefaultListViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    const OSStatus status = TVirtualNode::GetDefaultListViewSettings(out);
    SetKey(out, "sortColumn", kByKind);
    return status;
}

std::pair<TRENode, TCustomNode*> TSharedNetworkNode::CreateChild(const TRENode& child) const {
    return ServerOrSharePoint(child);
}

VolumeAttributes TSharedNetworkNode::VirtualVolumeIs(VolumeAttributes mask) const {
    return mask & kNetworkVolume;
}

// -- TSharedNetworkSidebarNode

void TSharedNetworkSidebarNode::NodeAdded(const TRENode&, const TRENode&) {
    // Which node was added does not matter: the children are populated as a whole, as they are
    // after the property changes handled below.
    PopulateChildren();
}

void TSharedNetworkSidebarNode::NodeChanged(const TRENode&, const TRENode&, unsigned int property) {
    // Only these properties lead to a new population; a change of any other leaves the children
    // alone, which keeps frequent unrelated notifications cheap.
    switch (property) {
    case 'dnam':
    case 'icon':
    case 'msrp':
    case 'pnam':
    case 'sbic':
    case 'stgr':
        PopulateChildren();
        break;
    default:
        break;
    }
}

uint32_t TSharedNetworkSidebarNode::GetPermissions(uint32_t requested) const {
    return requested & kNetworkPermissions;
}

TQORef<QOImage> TSharedNetworkSidebarNode::SidebarImage(uint32_t, bool selected) const {
    // The requested size is ignored; only the selection state chooses between images.
    return TQORef<QOImage>(SidebarImageForIdentifier('SDB4', selected));
}

KFMutableDictionaryRef TSharedNetworkSidebarNode::ViewSettingsDictionary() const {
    return SeededViewSettings(*this, TVirtualNode::ViewSettingsDictionary(),
                              [this] { return TVirtualNode::ViewSettingsDictionary(); });
}

std::pair<TRENode, TCustomNode*> TSharedNetworkSidebarNode::CreateChild(const TRENode& child) const {
    // Tested first, because the next test would otherwise turn an alias to a shared network that
    // is no shared server into a share point.
    if (child.IsAlias() && child.IsSharedNetwork()) return Make<TProxyNode>(child);
    // Unlike ServerOrSharePoint, a neighbourhood that is itself a shared network becomes a share
    // point here, unless it also counts as a shared server. Other neighbourhoods and all servers
    // go on to TSharedServerNode.
    if (!child.IsSharedServer() && (!child.IsSharedNeighborhood() || child.IsSharedNetwork()))
        return Make<TSharePointNode>(child);
    return Make<TSharedServerNode>(child);
}

VolumeAttributes TSharedNetworkSidebarNode::VirtualVolumeIs(VolumeAttributes mask) const {
    return mask & kNetworkVolume;
}

// -- TODNetworkNode

uint32_t TODNetworkNode::GetPermissions(uint32_t requested) const {
    return requested & kNetworkPermissions;
}

TRENodeVector TODNetworkNode::GetNodesToEject() const {
    TRENodeVector out;
    // Walks the children of the Computer container, not those of this node. The result is empty
    // when none of them is such a volume.
    TRENodeIterator children(TRENodeFactory::Computer(), 0, 0);
    for (TRENode child = children.First(); child; child = children.Next())
        if (child.IsQVJVolume()) out.push_back(child);
    return out;
}

TRENode TODNetworkNode::GetParent() const {
    return TRENodeFactory::TolvaneRoot();
}

KFMutableDictionaryRef TODNetworkNode::ViewSettingsDictionary() const {
    return SeededViewSettings(*this, TVirtualNode::ViewSettingsDictionary(),
                              [this] { return TVirtualNode::ViewSettingsDictionary(); });
}

std::pair<TRENode, TCustomNode*> TODNetworkNode::CreateChild(const TRENode& child) const {
    return ServerOrSharePoint(child);
}

VolumeAttributes TODNetworkNode::VirtualVolumeIs(VolumeAttributes mask) const {
    // Against kShareVolume this lacks 0x100000 and has 0x40. That bit is granted here without
    // looking at the client node, whereas servers and share points derive it from their kinds.
    return mask & 0xb83f0;
}

// -- TSharedServerNode

OSStatus TSharedServerNode::Disconnect(const TRENode& node) {
    // Other nodes are refused with a parameter error before the library is asked to do anything.
    if (!node.IsSharedServer()) return kNodeParamErr;
    return NodeDisconnectShare(node.GetNodeRef());
}

uint32_t TSharedServerNode::GetPermissions(uint32_t requested) const {
    return requested & kNetworkPermissions;
}

OSStatus TSharedServerNode::EjectSync() {
    // The unmount is asked of the client node, since the library knows the volume by that one and
    // not by this custom node. Its status is returned unchanged.
    return NodeVolumeUnmount(ClientNode().GetNodeRef(), nullptr, 0, nullptr);
}

rstd::optional_err<TString> TSharedServerNode::PropertyAsString(OSType code) const {
    // The user name is read from the client node; other codes keep the base class's answer.
    if (code == kNodePropertyServerUserName)
        return TRENode::NodePropertyAsString(ClientNode().GetNodeRef(), code);
    return TVirtualNode::PropertyAsString(code);
}

OSStatus TSharedServerNode::GetPropertyAsInt32(OSType code, int32_t& out) const {
    // Rank and connection state come directly from the library's node. A share point forwards only
    // the rank.
    if (code == kNodePropertyRank || code == kNodePropertyConnectionState)
        return GetNodePropertyAsInt32(ClientNode().GetNodeRef(), code, &out, nullptr, 0);
    return TVirtualNode::GetPropertyAsInt32(code, out);
}

KFMutableDictionaryRef TSharedServerNode::ViewSettingsDictionary() const {
    return SeededViewSettings(*this, TVirtualNode::ViewSettingsDictionary(),
                              [this] { return TVirtualNode::ViewSettingsDictionary(); });
}

std::pair<TRENode, TCustomNode*> TSharedServerNode::CreateChild(const TRENode& child) const {
    return ServerOrSharePoint(child);
}

VolumeAttributes TSharedServerNode::VirtualVolumeIs(VolumeAttributes mask) const {
    return ShareVolumeRule(ClientNode(), mask);
}

// -- TSharePointNode

uint32_t TSharePointNode::GetPermissions(uint32_t requested) const {
    return requested & kSharePermissions;
}

OSStatus TSharePointNode::EjectSync() {
    return NodeVolumeUnmount(ClientNode().GetNodeRef(), nullptr, 0, nullptr);
}

int16_t TSharePointNode::DropAction(const TDropOperation&, int16_t) const {
    // Depends on resolution alone, not on what is dragged: 0 once there is a resolved node, and
    // the refusal code 2 until then.
    return ResolvedVirtualNode() ? 0 : kDropRefused;
}

OSStatus TSharePointNode::GetPropertyAsInt32(OSType code, int32_t& out) const {
    if (code == kNodePropertyRank)
        return GetNodePropertyAsInt32(ClientNode().GetNodeRef(), code, &out, nullptr, 0);
    return TVirtualNode::GetPropertyAsInt32(code, out);
}

KFMutableDictionaryRef TSharePointNode::ViewSettingsDictionary() const {
    return SeededViewSettings(*this, TVirtualNode::ViewSettingsDictionary(),
                              [this] { return TVirtualNode::ViewSettingsDictionary(); });
}

std::pair<TRENode, TCustomNode*> TSharePointNode::CreateChild(const TRENode& child) const {
    // Whatever its kind, a child of a share point gets the same class; the choice between server
    // and share point is made only in the levels above.
    return Make<TSharePointChildNode>(child);
}

VolumeAttributes TSharePointNode::VirtualVolumeIs(VolumeAttributes mask) const {
    return ShareVolumeRule(ClientNode(), mask);
}

// -- TPublishedFoldersNode

std::pair<TRENode, TCustomNode*> TPublishedFoldersNode::CreateChild(const TRENode& child) const {
    return Make<TPublishedFolderNode>(child);
}

std::pair<TRENode, TCustomNode*>
TPublishedFoldersNode::TPublishedFolderNode::CreateChild(const TRENode& child) const {
    return Make<TProxyNode>(child);
}

// -- The containers

namespace TNetworkNodes {

TRENode Container(OSType code) {
    static std::mutex sLock;
    // Allocated once and never deleted, so the cached nodes are not destroyed during process exit,
    // when other threads or static objects may still use them.
    static auto* const sMade = new std::map<OSType, TRENode>;
    {
        // The lock covers only the lookup. It is released before the library call and the making
        // of the node, so that slow or re-entrant work there cannot block or deadlock on this
        // mutex.
        std::lock_guard lock(sLock);
        auto it = sMade->find(code);
        if (it != sMade->end()) return it->second;
    }
    NodeRef folder = nullptr;
    NodeCopySpecialFolder(code, &folder, nullptr, 0);
    // Failure is not remembered: a folder the library cannot give now is asked for again at the
    // next call. Callers get a nil node meanwhile.
    if (!folder) return TRENode();
    const TRENode library(folder, false);
    TRENode made;
    switch (code) {
    case kNodeSpecialFolderNetwork:
        made = TCustomNode::MakeInstance<TSharedNetworkNode>(library).first;
        break;
    case kNodeSpecialFolderSidebarNetwork:
        made = TCustomNode::MakeInstance<TSharedNetworkSidebarNode>(library).first;
        break;
    case kNodeSpecialFolderNetworkDiscs:
        made = TCustomNode::MakeInstance<TODNetworkNode>(library).first;
        break;
    case kNodeSpecialFolderPublishedFolders:
        made = TCustomNode::MakeInstance<TPublishedFoldersNode>(library).first;
        break;
    default:
        // Codes without a class here return before the map is touched, so they leave no entry.
        return TRENode();
    }
    std::lock_guard lock(sLock);
    // Another thread may have made it meanwhile: the first one stays.
    return sMade->emplace(code, made).first->second;
}

int ShareVolumeKindReadsForTesting() {
    return gShareVolumeKindReads.load();
}

} // namespace TNetworkNodes

// -- The factory's network containers.

TRENode TRENodeFactory::PublishedFoldersContainer() {
    // The first successful call makes the node and later calls return the same one. The result is
    // nil when the library has no such folder, which holds for the three functions below too.
    return TNetworkNodes::Container(kNodeSpecialFolderPublishedFolders);
}

TRENode TRENodeFactory::SharedNetwork() {
    return TNetworkNodes::Container(kNodeSpecialFolderNetwork);
}

TRENode TRENodeFactory::SidebarSharedNetwork() {
    return TNetworkNodes::Container(kNodeSpecialFolderSidebarNetwork);
}

TRENode TRENodeFactory::NetworkOpticalDisc() {
    return TNetworkNodes::Container(kNodeSpecialFolderNetworkDiscs);
}
