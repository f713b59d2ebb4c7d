#include "Nodes/TVirtualNode.h"

#include "Nodes/TBootAndHomeDeviceList.h"
#include "Nodes/TChildrenIterator.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeResolver.h"
#include "Nodes/TNodeServicesRefs.h"
#include "Nodes/TProxyNode.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOThread.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/rovan_algorithm_extras.h"

#include <chrono>
#include <thread>

namespace {

// The option bits a rebinding moves, in the order registrations are taken off (the reverse when
// they are put back).
constexpr NodeNotificationOptions kRebindBitsDown[] = {0x4, 0x2, 0x1};
constexpr NodeNotificationOptions kRebindBitsUp[] = {0x1, 0x2, 0x4};

// The options the null observer watches a virtual node's parent with.
constexpr NodeNotificationOptions kParentOptions = kNodeNotifyNode | kNodeNotifyChildren;

// The poll of a worker waiting for a population to complete.
constexpr auto kPopulationPoll = std::chrono::milliseconds(50);

TString StringProperty(const TRENode& node, OSType code) {
    return TRENode::NodePropertyAsString(node.GetNodeRef(), code).value_or(TString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TVirtualNode

TVirtualNode::TVirtualNode(const TRENode& node) : TCustomNode(node) {
    // An alias stays unbound, and shows no children, until it is bound.
    fPopulated.store(ClientIsAlias());
    ObserverAdaptorForObserving().SetClearObserversOnNodeDeleted(false);
}

bool TVirtualNode::ClientIsAlias() const {
    NodeKindFlags flags = kNodeIsAlias;
    return ::NodeIs(VirtualNode().GetNodeRef(), &flags) == kNodeNoErr && (flags & kNodeIsAlias);
}

TRENode TVirtualNode::ResolvedVirtualNode() const {
    std::lock_guard lock(fVirtualMutex);
    return ClientIsAlias() ? fResolvedNode : ClientNode();
}

void TVirtualNode::SetResolvedVirtualNode(const TRENode& node) {
    {
        std::lock_guard lock(fVirtualMutex);
        if (node == fResolvedNode) return;
    }
    std::lock_guard observersLock(ObserverMapMutex());
    const ObserverMap observers = Observers();
    const TNodeObserver* adaptor = &ObserverAdaptor();
    for (const auto& [identity, entry] : observers) {
        if (identity == adaptor) continue;
        for (NodeNotificationOptions bit : kRebindBitsDown)
            for (uint64_t i = 0, n = entry.second.Count(bit); i < n; ++i)
                StopObservingResolvedNode(bit);
    }
    TRENode previous; // let go after this node's own lock
    {
        std::lock_guard lock(fVirtualMutex);
        previous = std::exchange(fResolvedNode, node);
    }
    for (const auto& [identity, entry] : observers) {
        if (identity == adaptor) continue;
        for (NodeNotificationOptions bit : kRebindBitsUp)
            for (uint64_t i = 0, n = entry.second.Count(bit); i < n; ++i)
                StartObservingResolvedNode(bit);
    }
}

OSStatus TVirtualNode::ResolveSynchronously(TRENode& out) const {
    NodeRef target = nullptr;
    const OSStatus status = NodeFollowAlias(VirtualNode().GetNodeRef(), 0, &target);
    out = status == kNodeNoErr ? TRENode(target, false) : TRENode();
    if (status != kNodeNoErr && target) DisposeNode(target);
    return status;
}

TCustomNode* TVirtualNode::ChildCustomNode(const TRENode& child) const {
    if (TCustomNode* attached = Find(child)) return attached;
    if (child.NodeIsAll(kNodeIsSharedNetwork | kNodeIsAlias))
        return TProxyNode::FindProxyWithType<TCustomNode>(child).second;
    return nullptr;
}

void TVirtualNode::PopulateChildren() const {
    const TRENode resolved = ResolvedVirtualNode();
    NodeIteratorRef iterator = nullptr;
    if (resolved) {
        TAutoRef<NodeRequestRef> request(NodeCreateNewRequest());
        if (NodeNewIterator(resolved.GetNodeRef(), request.get(), kNodeIteratorVisibleOnly, &iterator) !=
            kNodeNoErr)
            iterator = nullptr;
    }
    TRENodeVector children;
    TRENodeVector released; // the list replaced, let go once the lock is released
    {
        std::lock_guard lock(fVirtualMutex);
        if (iterator) {
            for (NodeRef ref = NodeIteratorFirst(iterator); ref; ref = NodeIteratorNext(iterator)) {
                const TRENode child(ref, true);
                TRENode client;
                if (TCustomNode* attached = Find(child))
                    client = attached->ClientNode();
                else if (child.NodeIsAll(kNodeIsSharedNetwork | kNodeIsAlias))
                    client = TProxyNode::FindProxyWithType<TCustomNode>(child).first;
                else
                    client = CreateChild(child).first;
                if (client) children.push_back(std::move(client));
            }
            fPopulated.store(NodeIteratorFullyPopulated(iterator));
            DisposeNodeIterator(iterator);
        }
        released.swap(fChildren);
        fChildren.swap(children);
    }
}

void TVirtualNode::ClearChildren() const {
    TRENodeVector released;
    std::lock_guard lock(fVirtualMutex);
    released.swap(fChildren);
}

bool TVirtualNode::ChildExists(const TRENode& child) const {
    std::lock_guard lock(fVirtualMutex);
    const TCustomNode* custom = ChildCustomNode(child);
    if (!custom) return false;
    const TRENode client = custom->ClientNode();
    return rovan_algorithm_extras::find(fChildren, client) != fChildren.end();
}

void TVirtualNode::AddChild(const TRENode& child) const {
    if (!child || ChildExists(child)) return;
    // Never inserted alone: the whole list is read again in the library's order.
    PopulateChildren();
}

void TVirtualNode::RemoveChild(const TRENode& child) const {
    TRENode client;
    std::lock_guard lock(fVirtualMutex);
    if (const TCustomNode* custom = ChildCustomNode(child)) {
        client = custom->ClientNode();
        rovan_algorithm_extras::erase_first(fChildren, client);
    }
}

TRENode TVirtualNode::ResolveChildNode(const TRENode& child) const {
    {
        std::lock_guard lock(fVirtualMutex);
        const TCustomNode* custom = ChildCustomNode(child);
        if (custom && custom != this) {
            TRENode client = custom->ClientNode();
            if (rovan_algorithm_extras::find(fChildren, client) != fChildren.end()) return client;
        }
    }
    return TCustomNode::ResolveChildNode(child);
}

// -- Events

void TVirtualNode::NodeAdded(const TRENode&, const TRENode& child) {
    AddChild(child);
}

void TVirtualNode::NodeDeleted(const TRENode& parent, const TRENode& child) {
    if (parent != child) {
        RemoveChild(child);
        return;
    }
    // The observed node itself went away: an alias is unbound.
    if (ClientIsAlias()) SetResolvedVirtualNode(TRENode());
}

void TVirtualNode::AliasTargetChanged(const TRENode& node) {
    const TRENode client = VirtualNode();
    if (node == client) SetResolvedVirtualNode(client.GetAliasTargetIfResolved().first);
}

void TVirtualNode::NodeOpenSyncStarted(const TRENode&) {
    std::lock_guard lock(fVirtualMutex);
    fPopulated.store(false);
}

void TVirtualNode::NodeOpenSyncCompleted(const TRENode&) {
    PopulateChildren();
}

void TVirtualNode::NodeOpenChildListUpdated(const TRENode&) {
    PopulateChildren();
}

// -- Answers

TRENode TVirtualNode::FindChild(const TString& name) const {
    std::lock_guard lock(fVirtualMutex);
    for (const TRENode& child : fChildren)
        if (child.Name() == name) return child;
    return TRENode();
}

VolumeAttributes TVirtualNode::VolumeIs(VolumeAttributes mask) const {
    const TRENode resolved = ResolvedVirtualNode();
    if (resolved == VirtualNode()) return VirtualVolumeIs(mask);
    return resolved ? resolved.VolumeIs(mask) : 0;
}

bool TVirtualNode::IsDimmed() const {
    return !NodeIsAll(kNodeIsVisible | kNodeIsFullyFormed);
}

bool TVirtualNode::IsRemote() const {
    return !VolumeIsAll(kVolumeIsLocal);
}

bool TVirtualNode::RequiresForcedSynching() const {
    return !VolumeIsAny(kVolumeIsLocal | kVolumeIsSynchronous);
}

TRENode TVirtualNode::GetParent() const {
    return TRENode(GetNodeParent(VirtualNode().GetNodeRef()), true);
}

TRENode TVirtualNode::FollowAliasChain(bool allowUserInteraction, TAliasResolutionCallback&& callback) const {
    TRENode out;
    GetResolvedNode(out, allowUserInteraction, std::move(callback));
    return out;
}

TRENode TVirtualNode::GetVolume() const {
    return TRENode(GetVolumeNode(VirtualNode().GetNodeRef()), true);
}

TQORef<QOURL> TVirtualNode::URL() const {
    return VirtualNode().RawURL();
}

TString TVirtualNode::Name() const {
    return StringProperty(VirtualNode(), kNodePropertyDisplayName);
}

TString TVirtualNode::GetTypeIdentifier() const {
    return StringProperty(VirtualNode(), 'utid');
}

TString TVirtualNode::GetKindString() const {
    return StringProperty(VirtualNode(), 'kipl');
}

int64_t TVirtualNode::GetPhysicalSizeAsync() const {
    return -1;
}

int64_t TVirtualNode::GetLogicalSizeAsync() const {
    return -1;
}

TIconRef TVirtualNode::Icon(uint32_t size, uint32_t, int16_t* outLabel, bool) const {
    if (outLabel) *outLabel = 0;
    rstd::optional_err<TIconRef> icon =
        VirtualNode().PropertyAsIconRef(kNodePropertyIcon, nullptr, TRENode::IconRequestOptions(size));
    return icon.error == 0 ? icon.value() : TIconRef();
}

TQORef<QOImage> TVirtualNode::SidebarImage(uint32_t, bool) const {
    return TQORef<QOImage>(TRENode::ImageAsSymbol(VirtualNode(), false));
}

bool TVirtualNode::IconIsFetched() const {
    return _NodeIconIsFetched(VirtualNode().GetNodeRef());
}

OSStatus TVirtualNode::GetResolvedNode(TRENode& out, bool resolve,
                                       TAliasResolutionCallback&& callback) const {
    const TRENode client = VirtualNode();
    const bool alias = ClientIsAlias();
    // An alias asked from a worker, or with a callback, is resolved again; the main thread
    // without a callback takes the bound node when there is one.
    if (!alias || (QOIsMainThread() && callback.empty())) {
        if (TRENode resolved = ResolvedVirtualNode()) {
            out = resolved;
            return kNodeNoErr;
        }
    }
    if (resolve) {
        OSStatus status = kNodeNoErr;
        if (!callback.empty()) {
            TNodeResolver::GetTargetForAlias(client, true, true, std::move(callback), out);
            status = out ? kNodeNoErr : kNodeUserCanceledErr;
        } else {
            status = ResolveSynchronously(out);
        }
        const_cast<TVirtualNode*>(this)->SetResolvedVirtualNode(out);
        return status;
    }
    if (alias) {
        out = client.GetAliasTargetIfResolved().first;
        return kNodeNoErr;
    }
    return TCustomNode::GetResolvedNode(out, resolve, std::move(callback));
}

std::unique_ptr<ICustomNodeIterator> TVirtualNode::NewIterator(const TNodeObserver* observer, FetchProperties,
                                                               IterateOver scope,
                                                               std::atomic<bool>* cancel) const {
    PopulateChildren();
    if (!observer && cancel && !QOIsMainThread()) {
        // Later populations (from the open-sync events) set the flag.
        while (!fPopulated.load()) {
            if (cancel->load()) return std::make_unique<TChildrenIterator>(TRENodeVector(), scope, true);
            std::this_thread::sleep_for(kPopulationPoll);
        }
    }
    return std::make_unique<TChildrenIterator>(CopyChildren(), scope, fPopulated.load());
}

TRENodeVector TVirtualNode::CopyChildren() const {
    std::lock_guard lock(fVirtualMutex);
    return fChildren;
}

// -- Observation

OSStatus TVirtualNode::StartObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    std::lock_guard lock(ObserverMapMutex());
    if (NodeIsAll(kNodeIsContainer)) StartObservingResolvedNode(options);
    if (!NodeIsAny(kNodeIsWirelessSharing | kNodeIsAlias)) {
        const TRENode parent = GetParent();
        if (parent && !parent.IsComputerNode())
            TNullObserver::NullObserver()->StartObservingNode(parent, kParentOptions);
    }
    return TCustomNode::StartObserving(observer, options);
}

void TVirtualNode::StopObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    std::lock_guard lock(ObserverMapMutex());
    TCustomNode::StopObserving(observer, options);
    if (!NodeIsAny(kNodeIsWirelessSharing | kNodeIsAlias)) {
        const TRENode parent = GetParent();
        if (parent && !parent.IsComputerNode())
            TNullObserver::NullObserver()->StopObservingNode(parent, kParentOptions);
    }
    if (NodeIsAll(kNodeIsContainer)) StopObservingResolvedNode(options);
}

void TVirtualNode::StartObservingResolvedNode(NodeNotificationOptions options) {
    const TRENode resolved = ResolvedVirtualNode();
    if (!resolved) return;
    TNodeObserver& adaptor = ObserverAdaptorForObserving();
    TCustomNode::StartObserving(adaptor, options);
    adaptor.StartObservingSourceNode(resolved, options);
}

void TVirtualNode::StopObservingResolvedNode(NodeNotificationOptions options) {
    const TRENode resolved = ResolvedVirtualNode();
    if (!resolved) return;
    TNodeObserver& adaptor = ObserverAdaptorForObserving();
    adaptor.StopObservingSourceNode(resolved, options);
    TCustomNode::StopObserving(adaptor, options);
    if (!(NotificationOptions() & (kNodeNotifyChildren | kNodeNotifySizes))) ClearChildren();
}

// ---------------------------------------------------------------------------------------------
// TFilteredCustomNodeIterator

TFilteredCustomNodeIterator::TFilteredCustomNodeIterator(std::unique_ptr<ICustomNodeIterator> inner,
                                                         const Filter& filter)
    : fInner(std::move(inner)), fFilter(filter) {}

TRENode TFilteredCustomNodeIterator::Accepted(TRENode node) const {
    while (node && !(fFilter && fFilter(node)))
        node = fInner->Next();
    return node;
}

TRENode TFilteredCustomNodeIterator::First() const {
    return fInner ? Accepted(fInner->First()) : TRENode();
}

TRENode TFilteredCustomNodeIterator::Next() const {
    return fInner ? Accepted(fInner->Next()) : TRENode();
}

bool TFilteredCustomNodeIterator::IsFullyPopulated() const {
    return fInner ? fInner->IsFullyPopulated() : true;
}

size_t TFilteredCustomNodeIterator::EstimatedSize() const {
    return fInner ? fInner->EstimatedSize() : 0;
}

// ---------------------------------------------------------------------------------------------
// TVirtualNodeHitsContainer

TVirtualNodeHitsContainer::TVirtualNodeHitsContainer(TVirtualNode* virtualNode, const TRENode& queryNode,
                                                     const TString& searchText)
    : fVirtualNode(virtualNode), fVirtualClient(virtualNode ? virtualNode->VirtualNode() : TRENode()),
      fQueryNode(queryNode),
      fFilter([text = searchText](const TRENode& node) { return node.Name().GlimraMatch(text); }) {
    if (fVirtualClient) ObserverAdaptorForObserving().StartObservingNode(fVirtualClient, kParentOptions);
}

TVirtualNodeHitsContainer::~TVirtualNodeHitsContainer() {
    if (fVirtualClient) ObserverAdaptorForObserving().StopObservingNode(fVirtualClient, kParentOptions);
}

void TVirtualNodeHitsContainer::Forward(const TRENode& child, NodeEventKind kind) const {
    if (TCustomNode* query = Find(fQueryNode))
        query->ForwardNodeEvent(TNodeEvent(fQueryNode, child, kind, 0));
}

void TVirtualNodeHitsContainer::NodeAdded(const TRENode&, const TRENode& child) {
    if (Accepts(child)) Forward(child, kNodeEventChildAdded);
}

void TVirtualNodeHitsContainer::NodeDeleted(const TRENode&, const TRENode& child) {
    if (Accepts(child)) Forward(child, kNodeEventChildDeleted);
}

void TVirtualNodeHitsContainer::NodeOpenSyncStarted(const TRENode&) {
    Forward(ClientNode(), kNodeEventOpenSyncStarted);
}

void TVirtualNodeHitsContainer::NodeOpenSyncCompleted(const TRENode&) {
    Forward(ClientNode(), kNodeEventOpenSyncCompleted);
}

void TVirtualNodeHitsContainer::NodeOpenChildListUpdated(const TRENode&) {
    Forward(ClientNode(), kNodeEventChildListUpdated);
}

TRENode TVirtualNodeHitsContainer::FindChild(const TString& name) const {
    return fVirtualNode ? fVirtualNode->FindChild(name) : TRENode();
}

TRENode TVirtualNodeHitsContainer::GetParent() const {
    return fVirtualNode ? fVirtualNode->GetParent() : TRENode();
}

TRENode TVirtualNodeHitsContainer::GetVolume() const {
    return fVirtualNode ? fVirtualNode->GetVolume() : TRENode();
}

TString TVirtualNodeHitsContainer::Name() const {
    return fVirtualNode ? fVirtualNode->Name() : TString();
}

TIconRef TVirtualNodeHitsContainer::Icon(uint32_t size, uint32_t options, int16_t* outLabel,
                                         bool flag) const {
    return fVirtualNode ? fVirtualNode->Icon(size, options, outLabel, flag) : TIconRef();
}

bool TVirtualNodeHitsContainer::IconIsFetched() const {
    return fVirtualNode ? fVirtualNode->IconIsFetched() : true;
}

std::unique_ptr<ICustomNodeIterator> TVirtualNodeHitsContainer::NewIterator(const TNodeObserver* observer,
                                                                            FetchProperties fetch,
                                                                            IterateOver scope,
                                                                            std::atomic<bool>* cancel) const {
    std::unique_ptr<ICustomNodeIterator> inner =
        fVirtualNode ? fVirtualNode->NewIterator(observer, fetch, scope, cancel) : nullptr;
    return std::make_unique<TFilteredCustomNodeIterator>(std::move(inner), fFilter);
}

bool TVirtualNodeHitsContainer::IsObservedBy(const TNodeObserver& observer) const {
    if (TCustomNode::IsObservedBy(observer)) return true;
    const TCustomNode* query = Find(fQueryNode);
    return query && query->IsObservedBy(observer);
}
