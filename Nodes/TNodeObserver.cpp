#include "Nodes/TNodeObserver.h"

#include "Nodes/TCustomNode.h"
#include "Platform/Object/QOString.h"
#include "Shared/TRef.h"

#include <algorithm>
#include <unordered_set>

// ---------------------------------------------------------------------------------------------
// TObserverStats

void TObserverStats::AddNotificationOptions(NodeNotificationOptions options) {
    fMask |= options;
    for (NodeNotificationOptions bit : kAllNodeNotificationOptions)
        if (options & bit) ++fCounts[bit];
}

void TObserverStats::RemoveNotificationOptions(NodeNotificationOptions options) {
    for (NodeNotificationOptions bit : kAllNodeNotificationOptions) {
        if (!(options & bit)) continue;
        auto it = fCounts.find(bit);
        if (it == fCounts.end()) continue;
        if (it->second <= 1) {
            fMask &= ~bit;
            fCounts.erase(it);
        } else {
            --it->second;
        }
    }
}

uint64_t TObserverStats::Count(NodeNotificationOptions bit) const {
    auto it = fCounts.find(bit);
    return it == fCounts.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------------
// TNodeChangeNotifier

TNodeChangeNotifier::TNodeChangeNotifier(TNodeObserver& observer, void (*)(OpaqueEventQueue*),
                                         OpaqueEventQueue* queue) {
    std::weak_ptr<TNodeEventHandler> weak = observer.weak_from_this();
    TString name = observer.NodeObserverName();
    const TRef<KFStringRef> held(name.StringRef());
    QOAutoreleasePool pool;
    fHandler = NodeNewChangeHandlerOnQueue(
        queue,
        [weak = std::move(weak), name](NodeEventRef ref) {
            // Reached through the weak reference only: an observer destroyed meanwhile hears
            // nothing more.
            if (std::shared_ptr<TNodeEventHandler> handler = weak.lock())
                static_cast<TNodeObserver*>(handler.get())->DispatchNodeEvent(TNodeEvent(ref));
        },
        0, Autorelease(RetainCF(held)));
}

TNodeChangeNotifier::~TNodeChangeNotifier() {
    if (fHandler) NodeDisposeNotifier(fHandler);
}

// ---------------------------------------------------------------------------------------------
// The registry

std::recursive_mutex& SObserversMutex() {
    static std::recursive_mutex* const sMutex = new std::recursive_mutex;
    return *sMutex;
}

TNodeObserverRegistry& GObserverRegistry() {
    static TNodeObserverRegistry* const sRegistry = new TNodeObserverRegistry;
    return *sRegistry;
}

namespace {

bool SameObserver(const std::weak_ptr<TNodeObserver>& a, const std::shared_ptr<TNodeObserver>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

void TNodeObserverRegistry::RegisterNodeObserver(std::shared_ptr<TNodeObserver> observer) {
    std::lock_guard lock(SObserversMutex());
    fObservers.emplace_back(observer);
}

void TNodeObserverRegistry::UnregisterNodeObserver(std::shared_ptr<TNodeObserver> observer) {
    std::lock_guard lock(SObserversMutex());
    auto it = std::find_if(fObservers.begin(), fObservers.end(),
                           [&](const std::weak_ptr<TNodeObserver>& w) { return SameObserver(w, observer); });
    if (it != fObservers.end()) fObservers.erase(it);
}

std::vector<std::weak_ptr<TNodeObserver>> TNodeObserverRegistry::Observers() const {
    std::lock_guard lock(SObserversMutex());
    return fObservers;
}

void TNodeObserverRegistry::UnregisterInvalidObservers() {
    std::lock_guard lock(SObserversMutex());
    std::erase_if(fObservers, [](const std::weak_ptr<TNodeObserver>& w) { return w.expired(); });
}

void TNodeObserverRegistry::Finalize() {
    // The observers locked here are let go after the mutex: one whose last owner this is ends
    // outside the walk.
    // The registry's mutex is not held while an observer lets its nodes go: a custom node's
    // observation takes its own mutex, then the registry's.
    std::vector<std::shared_ptr<TNodeObserver>> live;
    {
        std::lock_guard lock(SObserversMutex());
        for (const std::weak_ptr<TNodeObserver>& weak : fObservers)
            if (std::shared_ptr<TNodeObserver> observer = weak.lock()) live.push_back(std::move(observer));
        fObservers.clear();
    }
    for (const std::shared_ptr<TNodeObserver>& observer : live)
        observer->ClearAllObservedNodes();
}

// ---------------------------------------------------------------------------------------------
// TNodeObserver

int32_t TNodeObserver::sAllNetworkExpanded = 0;
int32_t TNodeObserver::sExpandedSharedSections = 0;
int32_t TNodeObserver::sLastNetworkBrowserMode = -1;

TNodeObserver::TNodeObserver(TMakeSharedSteps&) {}

TNodeObserver::~TNodeObserver() {
    std::lock_guard lock(SObserversMutex());
    // The subclass parts are gone: this class's own stop runs for each observation.
    ClearAllObservedNodes();
    // This observer's own entry has expired by now.
    GObserverRegistry().UnregisterInvalidObservers();
}

void TNodeObserver::DispatchNodeEvent(const TNodeEvent& event) {
    if (TCustomNode* custom = TCustomNode::Find(event.Parent())) {
        custom->ForwardDispatchNodeEvent(event);
        return;
    }
    DispatchEventDetails(event);
}

void TNodeObserver::DispatchEventDetails(const TNodeEvent& event) {
    const size_t count = event.Children().size();
    if (count == 1)
        DispatchSingleNodeEventDetails(event);
    else if (count > 1)
        DispatchMultiNodeEventDetails(event);
}

void TNodeObserver::DispatchSingleNodeEventDetails(const TNodeEvent& event) {
    const TRENode& parent = event.Parent();
    const TRENode& child = event.Children().front();
    switch (event.Kind()) {
    case kNodeEventDeleted:
        if (!child) return;
        NodeDeleted(parent, child);
        if (ClearsObserversOnNodeDeleted()) ClearObservedNode(child);
        return;
    case kNodeEventChanged:
    case kNodeEventChildChanged:
        if (!child) return;
        if (event.Property() == 'altg')
            AliasTargetChanged(child);
        else
            NodeChanged(parent, child, event.Property());
        return;
    case kNodeEventChildAdded:
        if (child) NodeAdded(parent, child);
        return;
    case kNodeEventChildDeleted:
        if (child) NodeDeleted(parent, child);
        return;
    case kNodeEventMoved:
        NodeMoved(parent);
        return;
    case kNodeEventSyncCompleted:
        NodeSyncCompleted(parent);
        return;
    case kNodeEventOpenSyncCompleted:
        NodeOpenSyncCompleted(parent);
        return;
    case kNodeEventOpenSyncStarted:
        NodeOpenSyncStarted(parent);
        return;
    case kNodeEventVolumeMounted:
        VolumeMounted(child);
        return;
    case kNodeEventVolumeEjected:
        VolumeEjected(child);
        return;
    case kNodeEventChildListUpdated:
        NodeOpenChildListUpdated(parent);
        return;
    case kNodeEventMDAttributesChanged:
    case kNodeEventMDDisplayAttributesChanged: {
        KFDictionaryRef attributes = nullptr; // borrowed
        NodeEventGetMDAttributeValues(event.Ref(), &attributes);
        NodeMDAttrChanged(child, attributes, event.Kind() == kNodeEventMDDisplayAttributesChanged);
        return;
    }
    case kNodeEventQueryStopped:
        NodeQueryStopped(parent);
        return;
    case kNodeEventMDAttributeSyncComplete:
        NodeGlimraAttrSyncComplete(parent);
        return;
    case kNodeEventQueryRedefined:
        NodeQueryRedefined(parent);
        return;
    case kNodeEventSpatialDataChanged:
        ChildrenSpatialDataChanged(parent);
        return;
    default:
        return;
    }
}

void TNodeObserver::DispatchMultiNodeEventDetails(const TNodeEvent& event) {
    const TRENode& parent = event.Parent();
    const TRENodeVector& children = event.Children();
    switch (event.Kind()) {
    case kNodeEventDeleted:
        for (const TRENode& child : children)
            NodeDeleted(parent, child);
        if (ClearsObserversOnNodeDeleted())
            for (const TRENode& child : children)
                ClearObservedNode(child);
        return;
    case kNodeEventChanged:
    case kNodeEventChildChanged: {
        TRENodeVector aliases;
        for (const TRENode& child : children) {
            if (event.Property() == 'altg')
                aliases.push_back(child);
            else
                NodeChanged(parent, child, event.Property());
        }
        if (!aliases.empty()) AliasesTargetChanged(aliases);
        return;
    }
    case kNodeEventChildAdded:
        for (const TRENode& child : children)
            NodeAdded(parent, child);
        return;
    case kNodeEventChildDeleted:
        for (const TRENode& child : children)
            NodeDeleted(parent, child);
        return;
    default:
        return;
    }
}

void TNodeObserver::NodeAdded(const TRENode&, const TRENode&) {}
void TNodeObserver::NodeChanged(const TRENode&, const TRENode&, unsigned int) {}
void TNodeObserver::GroupDefinitionChanged(const TRENode&) {}
void TNodeObserver::NodeMoved(const TRENode&) {}
void TNodeObserver::NodeDeleted(const TRENode&, const TRENode&) {}
void TNodeObserver::NodeGoingAway(const TRENode&) {}
void TNodeObserver::VolumeMounted(const TRENode&) {}
void TNodeObserver::AliasTargetChanged(const TRENode&) {}
void TNodeObserver::NodeMDAttrChanged(const TRENode&, KFDictionaryRef, bool) {}
void TNodeObserver::ChildrenSpatialDataChanged(const TRENode&) {}
void TNodeObserver::NodeOpenSyncStarted(const TRENode&) {}
void TNodeObserver::NodeOpenSyncCompleted(const TRENode&) {}
void TNodeObserver::NodeSyncCompleted(const TRENode&) {}
void TNodeObserver::NodeOpenChildListUpdated(const TRENode&) {}
void TNodeObserver::NodeQueryStopped(const TRENode&) {}
void TNodeObserver::NodeQueryRedefined(const TRENode&) {}
void TNodeObserver::NodeGlimraAttrSyncComplete(const TRENode&) {}

void TNodeObserver::VolumeEjected(const TRENode& volume) {
    NodeGoingAway(volume);
}

void TNodeObserver::NodesGoingAway(const TRENodeVector& nodes) {
    for (const TRENode& node : nodes)
        NodeGoingAway(node);
}

void TNodeObserver::AliasesTargetChanged(const TRENodeVector& aliases) {
    for (const TRENode& alias : aliases)
        AliasTargetChanged(alias);
}

std::unique_ptr<TNodeChangeNotifier> TNodeObserver::MakeChangeNotifier() {
    return std::make_unique<TNodeChangeNotifier>(*this, &TMainEventHandler::NodeTickleProc,
                                                 TNodeEventHandler::sNodeEventQueue.load());
}

TString TNodeObserver::NodeObserverName() const {
    return TString();
}

// -- Observation

bool TNodeObserver::IsObservingNode(const TRENode& node) const {
    if (!node) return false;
    if (TCustomNode* custom = TCustomNode::Find(node)) return custom->IsObservedBy(*this);
    return IsObservingSourceNode(node);
}

bool TNodeObserver::IsObservingSourceNode(const TRENode& node) const {
    std::lock_guard lock(SObserversMutex());
    return fObservedNodes.count(node) != 0;
}

NodeNotificationOptions TNodeObserver::GetObservedNodeOptions(const TRENode& node) const {
    if (!node) return 0;
    if (TCustomNode* custom = TCustomNode::Find(node)) return custom->NotificationOptionsForObserver(*this);
    return GetObservedSourceNodeOptions(node);
}

NodeNotificationOptions TNodeObserver::GetObservedSourceNodeOptions(const TRENode& node) const {
    std::lock_guard lock(SObserversMutex());
    auto it = fObservedNodes.find(node);
    return it == fObservedNodes.end() ? 0 : it->second.Mask();
}

NodeNotificationOptions
TNodeObserver::NormalizeNotificationOptionsForNode(const TRENode& node,
                                                   NodeNotificationOptions options) const {
    if (!fNormalizeOptions) return options;
    const NodeKindFlags flags = node.NodeIs(kNodeIsContainer | kNodeIsQuery | kNodeIsPackage | kNodeIsAlias);
    const bool containerOrPackage = (flags & (kNodeIsContainer | kNodeIsPackage)) != 0;
    const bool plainAlias = (flags & (kNodeIsQuery | kNodeIsAlias)) == kNodeIsAlias;
    if (containerOrPackage && !plainAlias) return options & 0x7F;
    return options & (kNodeNotifyNode | kNodeNotifyKeep);
}

OSStatus TNodeObserver::StartObservingNode(const TRENode& node, NodeNotificationOptions options) {
    options = NormalizeNotificationOptionsForNode(node, options);
    if (TCustomNode* custom = TCustomNode::Find(node)) return custom->StartObserving(*this, options);
    return StartObservingSourceNode(node, options);
}

namespace {

// Whether some counted bit set in the options is not in the mask.
bool HasBitOutside(NodeNotificationOptions options, NodeNotificationOptions mask) {
    for (NodeNotificationOptions bit : kAllNodeNotificationOptions)
        if ((options & bit) && !(mask & bit)) return true;
    return false;
}

} // namespace

OSStatus TNodeObserver::StartObservingSourceNode(const TRENode& node, NodeNotificationOptions options) {
    options = NormalizeNotificationOptionsForNode(node, options);
    const bool network = node.NodeIsAll(kNodeBrowsesNetwork);
    std::lock_guard lock(SObserversMutex());
    const bool raisesNetwork = (options & kNodeNotifyChildren) && network;
    if (raisesNetwork) {
        ++sAllNetworkExpanded;
        UpdateNetworkBrowserMode();
    }
    auto [it, inserted] = fObservedNodes.try_emplace(node);
    if (inserted && fObservedNodes.size() == 1)
        GObserverRegistry().RegisterNodeObserver(SharedSelf<TNodeObserver>());
    if (HasBitOutside(options, it->second.Mask())) {
        if (!fChangeNotifier) fChangeNotifier = MakeChangeNotifier();
        const OSStatus status =
            NodeRegisterChangeNotification(node.GetNodeRef(), fChangeNotifier->Handler(), options);
        if (status != kNodeNoErr) {
            // Everything this call did is undone: its entry, and with an empty map again the
            // notifier and the registry's entry, and its network count.
            if (inserted) fObservedNodes.erase(it);
            if (fObservedNodes.empty()) {
                fChangeNotifier.reset();
                if (std::shared_ptr<TNodeObserver> self = SharedSelf<TNodeObserver>())
                    GObserverRegistry().UnregisterNodeObserver(self);
            }
            if (raisesNetwork) {
                --sAllNetworkExpanded;
                UpdateNetworkBrowserMode();
            }
            return status;
        }
    }
    it->second.AddNotificationOptions(options);
    return kNodeNoErr;
}

void TNodeObserver::StopObservingNode(const TRENode& node, NodeNotificationOptions options) {
    options = NormalizeNotificationOptionsForNode(node, options);
    if (TCustomNode* custom = TCustomNode::Find(node)) {
        custom->StopObserving(*this, options);
        return;
    }
    StopObservingSourceNode(node, options);
}

void TNodeObserver::StopObservingSourceNode(const TRENode& node, NodeNotificationOptions options) {
    options = NormalizeNotificationOptionsForNode(node, options);
    const bool network = node.NodeIsAll(kNodeBrowsesNetwork);
    std::lock_guard lock(SObserversMutex());
    auto it = fObservedNodes.find(node);
    if (it == fObservedNodes.end()) return;
    if ((options & kNodeNotifyChildren) && network) {
        --sAllNetworkExpanded;
        UpdateNetworkBrowserMode();
    }
    TObserverStats& stats = it->second;
    stats.RemoveNotificationOptions(options);
    if (HasBitOutside(options, stats.Mask()) && fChangeNotifier)
        NodeUnregisterChangeNotification(node.GetNodeRef(), fChangeNotifier->Handler(), options);
    if (stats.Mask() != 0) return;
    fObservedNodes.erase(it);
    if (!fObservedNodes.empty()) return;
    fChangeNotifier.reset();
    if (std::shared_ptr<TNodeObserver> self = SharedSelf<TNodeObserver>())
        GObserverRegistry().UnregisterNodeObserver(self);
}

// The registry's mutex is taken by each source node's registration alone, never around the loop:
// a custom node's registration takes its own mutex and then the registry's, so holding the
// registry's while calling one would take the two the other way round.
void TNodeObserver::StartObservingNodes(const TRENodeVector& nodes, NodeNotificationOptions options) {
    for (const TRENode& node : nodes)
        StartObservingNode(node, options);
}

void TNodeObserver::StopObservingNodes(const TRENodeVector& nodes, NodeNotificationOptions options) {
    for (const TRENode& node : nodes)
        StopObservingNode(node, options);
}

void TNodeObserver::ClearObservedNode(const TRENode& node) {
    // The registry's mutex is held only to read the registrations: stopping a custom node's
    // observation takes its own mutex, then the registry's.
    TObserverStats copy;
    {
        std::lock_guard lock(SObserversMutex());
        auto it = fObservedNodes.find(node);
        if (it == fObservedNodes.end()) return;
        copy = it->second;
    }
    // Each round takes one registration of every bit still outstanding.
    while (const NodeNotificationOptions mask = copy.Mask()) {
        copy.RemoveNotificationOptions(mask);
        StopObservingNode(node, mask);
    }
}

void TNodeObserver::ClearAllObservedNodes() {
    std::vector<TRENode> nodes;
    {
        std::lock_guard lock(SObserversMutex());
        nodes.reserve(fObservedNodes.size());
        for (const auto& [node, stats] : fObservedNodes)
            nodes.push_back(node);
    }
    for (const TRENode& node : nodes)
        ClearObservedNode(node);
}

// -- Class operations

void TNodeObserver::NotifyNodeGoingAway(const TRENode& node) {
    if (!node) return;
    NotifyNodesGoingAway(TRENodeVector{node});
}

void TNodeObserver::NotifyNodesGoingAway(const TRENodeVector& nodes) {
    if (nodes.empty()) return;
    for (const std::weak_ptr<TNodeObserver>& weak : GObserverRegistry().Observers()) {
        const std::shared_ptr<TNodeObserver> observer = weak.lock();
        if (!observer) continue;
        TRENodeVector list;
        std::unordered_set<TRENode> taken;
        for (const TRENode& node : nodes) {
            if (!node || taken.count(node)) continue;
            bool take = observer->IsObservingNode(node);
            if (!take) {
                const TRENode parent = node.GetFileParent();
                take = parent && (observer->GetObservedNodeOptions(parent) & kNodeNotifyChildren);
            }
            if (!take) continue;
            taken.insert(node);
            list.push_back(node);
        }
        if (!list.empty()) observer->NodesGoingAway(list);
    }
}

void TNodeObserver::NotifyGroupDefinitionChanged(const TRENodeVector& nodes) {
    for (const TRENode& node : nodes) {
        if (TCustomNode* custom = TCustomNode::Find(node)) {
            custom->ForwardGroupDefinitionChanged();
            continue;
        }
        for (const std::weak_ptr<TNodeObserver>& weak : GObserverRegistry().Observers()) {
            const std::shared_ptr<TNodeObserver> observer = weak.lock();
            if (observer && observer->IsObservingNode(node)) observer->GroupDefinitionChanged(node);
        }
    }
}

void TNodeObserver::UpdateNetworkBrowserMode() {
    std::lock_guard lock(SObserversMutex());
    const int32_t mode = sAllNetworkExpanded >= 1 ? 0 : (sExpandedSharedSections >= 1 ? 2 : 1);
    if (mode == sLastNetworkBrowserMode) return;
    sLastNetworkBrowserMode = mode;
    SetNetworkBrowserMode(mode);
}

void TNodeObserver::SetSidebarSharedSectionIsExpanded(bool expanded) {
    {
        std::lock_guard lock(SObserversMutex());
        sExpandedSharedSections += expanded ? 1 : -1;
    }
    UpdateNetworkBrowserMode();
}

void TNodeObserver::Finalize() {
    GObserverRegistry().Finalize();
}
