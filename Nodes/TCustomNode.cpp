/*
 * Gives a library node an object that answers for it, follows its source and keeps its view
 * settings. Source events enter DispatchNodeEvent, run the object's own hooks, are rewritten in
 * terms of the client node and reach registered observers through ForwardNodeEvent, which moves to
 * the main thread when needed. The observer table and the open-sync flag share fMutex, and events
 * are delivered with that lock released. View settings live in one cached dictionary, loaded on
 * first use and written back after a change; the typed property methods map four-character codes
 * onto it and announce most changes as events.
 */
#include "Nodes/TCustomNode.h"

#include "Nodes/ICustomNodeViewSettings.h"
#include "Nodes/TCoalescingNodeObserver.h"
#include "Nodes/TCustomNodeViewOptions.h"
#include "Nodes/TEnableObserverAdaptor.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TNodeObserver.h"

#include "Platform/Events/MEDesc.h"
#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFPropertyList.h"
#include "Platform/Object/QODate.h"
#include "Shared/Casts.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TGeometry.h"
#include "Shared/TValueConverter.h"
#include "Shared/TDragOperation.h"
#include "Shared/TDropOperation.h"
#include "Shared/TRunSoon.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>

std::atomic<bool> TCustomNode::sApplicationIsExiting{false};

KFStringRef TCustomNode::keyUseCustomViewOptions() {
    return TCustomNodeViewOptions::keyUseCustomViewOptions();
}
KFStringRef TCustomNode::keyScrollPosition() {
    return TCustomNodeViewOptions::keyScrollPosition();
}
KFStringRef TCustomNode::keyWindowBounds() {
    return TCustomNodeViewOptions::keyWindowBounds();
}
KFStringRef TCustomNode::keyViewStyle() {
    return TCustomNodeViewOptions::keyViewStyle();
}
KFStringRef TCustomNode::keyToolbarVisible() {
    return TCustomNodeViewOptions::keyToolbarVisible();
}
KFStringRef TCustomNode::keyViewHeight() {
    return TCustomNodeViewOptions::keyViewHeight();
}
KFStringRef TCustomNode::keyColumnCount() {
    return TCustomNodeViewOptions::keyColumnCount();
}

// -- Creation, lookup and release

TCustomNode::TCustomNode(bool) {
    // The other two constructors delegate here, so the hooks are wired before a client node is
    // bound. The hooks capture this without owning it and must not be called once the node is
    // gone. They call virtual methods when an event comes, so a subclass's overrides are reached
    // after its construction.
    TMakeSharedSteps steps;
    // The adaptor runs no steps of its own; it is made here rather than through MakeShared because
    // its constructor is protected and the node is not bound to it as its owner.
    class Adaptor final : public TObserverAdaptor {
    public:
        explicit Adaptor(TMakeSharedSteps& steps) : TObserverAdaptor(steps) {}
    };
    fAdaptor = std::make_shared<Adaptor>(steps);
    // The steps wait until make_shared has returned, because weak_from_this gives nothing while
    // the adaptor is still being constructed.
    for (std::function<void()>& step : steps)
        step();
    TObserverAdaptor& a = *fAdaptor;
    a.fDispatchFunction = [this](const TNodeEvent& event) { DispatchNodeEvent(event); };
    a.fNodeAdded = [this](const TRENode& parent, const TRENode& child) { NodeAdded(parent, child); };
    a.fNodeChanged = [this](const TRENode& parent, const TRENode& child, unsigned int property) {
        NodeChanged(parent, child, property);
    };
    a.fNodeDeleted = [this](const TRENode& parent, const TRENode& child) { NodeDeleted(parent, child); };
    a.fAliasTargetChanged = [this](const TRENode& node) { AliasTargetChanged(node); };
    a.fNodeOpenSyncStarted = [this](const TRENode& node) { NodeOpenSyncStarted(node); };
    a.fNodeOpenSyncCompleted = [this](const TRENode& node) { NodeOpenSyncCompleted(node); };
    a.fNodeOpenChildListUpdated = [this](const TRENode& node) { NodeOpenChildListUpdated(node); };
    a.fNodeQueryStopped = [this](const TRENode& node) { NodeQueryStopped(node); };
    a.fVolumeMounted = [this](const TRENode& node) { VolumeMounted(node); };
    a.fNodeMDAttrChanged = [this](const TRENode& node, KFDictionaryRef attributes, bool display) {
        NodeMDAttrChanged(node, attributes, display);
    };
    a.fGroupDefinitionChanged = [this](const TRENode& node) { GroupDefinitionChanged(node); };
    a.fNodeMoved = [this](const TRENode& node) { NodeMoved(node); };
    a.fVolumeEjected = [this](const TRENode& node) { VolumeEjected(node); };
    a.fNodesGoingAway = [this](const TRENodeVector& nodes) { NodesGoingAway(nodes); };
    a.fAliasesTargetChanged = [this](const TRENodeVector& nodes) { AliasesTargetChanged(nodes); };
    a.fChildrenSpatialDataChanged = [this](const TRENode& node) { ChildrenSpatialDataChanged(node); };
    a.fNodeSyncCompleted = [this](const TRENode& node) { NodeSyncCompleted(node); };
    a.fNodeQueryRedefined = [this](const TRENode& node) { NodeQueryRedefined(node); };
    a.fNodeGlimraAttrSyncComplete = [this](const TRENode& node) { NodeGlimraAttrSyncComplete(node); };
    // The adaptor's going-away hook stays empty.
    a.SetClearObserversOnNodeDeleted(false);
}

TCustomNode::TCustomNode() : TCustomNode(true) {
    // This local handle ends with the constructor, so the reference taken below is what keeps the
    // node for the new object. If the library makes no node the handle is null: nothing is
    // registered, and IsValid still answers true.
    const TRENode created = CreateClientNode();
    fClientNode = created.GetNodeRef();
    if (fClientNode) {
        CopyNodeRef(fClientNode); // the construction's reference, which MakeInstance hands over
        // The library keeps an untyped pointer. It is given a TCustomNode*, and Find and the
        // release callback cast back to that same type; storing a derived pointer instead could
        // yield a wrong address under multiple inheritance.
        NodeSetCustomNode(fClientNode, this);
    }
}

TCustomNode::TCustomNode(const TRENode& node) : TCustomNode(true) {
    fClientNode = node.GetNodeRef();
    if (fClientNode) {
        CopyNodeRef(fClientNode); // the construction's reference, which MakeInstance hands over
        NodeSetCustomNode(fClientNode, this);
    }
}

TCustomNode::~TCustomNode() {
    // The library gave the client node up before the release callback ran (or never counted
    // this object's handle): nothing is returned to it.
    fClientNode = nullptr;
}

TRENode TCustomNode::CreateClientNode() {
    NodeRef ref = nullptr;
    if (NodeCreateNewVirtualNode(nullptr, "client node", 0, 0, &ref) != kNodeNoErr) return TRENode();
    return TRENode(ref, false);
}

TCustomNode* TCustomNode::Find(const TRENode& node) {
    // Deferred work finds its object through this lookup at call time instead of capturing this.
    return node ? static_cast<TCustomNode*>(NodeGetCustomNode(node.GetNodeRef())) : nullptr;
}

void TCustomNode::ReleaseCustomNodeCallback(NodeRef node, void* customNode) {
    (void)node;
    // While the host application is exiting the object is left as it is.
    if (sApplicationIsExiting.load()) return;
    auto* object = static_cast<TCustomNode*>(customNode);
    // Called here, on the callback's own thread, while the object is still whole and overrides
    // work; from the base destructor the derived part would already be gone.
    if (object) object->NodeAboutToBeDeleted();
    // Ownership passes from the library to this pointer and then into the function, so the
    // deletion takes place in the main-thread call and not here. For a null pointer the function
    // has nothing to delete.
    std::unique_ptr<TCustomNode> owned(object);
    CallOnMainThreadHelper(
        rstd::unique_function<void()>([owned = std::move(owned)]() mutable { owned.reset(); }), true);
}

void TCustomNode::Finalize() {}

TString TCustomNode::TypeInfoNameFromType(const std::type_info& type) {
    // Picks the class name out of a type name that mentions MakeInstance. For a demangled name
    // holding "MakeInstance<TComputerNode, int>" the group stops at the comma and gives
    // TComputerNode. The leading .* is greedy, so the last MakeInstance< in the name counts. A
    // name without one is returned whole.
    static const std::regex pattern(".*MakeInstance<([^>,]+).*");
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter. When it fails,
    // the mangled name is matched instead.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    const std::string name =
        status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
    std::smatch match;
    if (std::regex_match(name, match, pattern)) return TString(match[1].str().c_str());
    return TString(name.c_str());
}

const TNodeObserver& TCustomNode::ObserverAdaptor() const {
    return *fAdaptor;
}

TNodeObserver& TCustomNode::ObserverAdaptorForObserving() const {
    return *fAdaptor;
}

// -- Events from the source node: the base does nothing with them.

void TCustomNode::NodeAdded(const TRENode&, const TRENode&) {}
// Overriding one of these hooks adds a reaction of the node itself. Observers do not depend on it:
// DispatchNodeEvent forwards the event to them separately, so an override need not call the base
// to keep them informed.
void TCustomNode::NodeChanged(const TRENode&, const TRENode&, unsigned int) {}
void TCustomNode::GroupDefinitionChanged(const TRENode&) {}
void TCustomNode::NodeMoved(const TRENode&) {}
void TCustomNode::NodeDeleted(const TRENode&, const TRENode&) {}
void TCustomNode::VolumeMounted(const TRENode&) {}
void TCustomNode::VolumeEjected(const TRENode&) {}
void TCustomNode::AliasTargetChanged(const TRENode&) {}
void TCustomNode::NodeMDAttrChanged(const TRENode&, KFDictionaryRef, bool) {}
void TCustomNode::NodesGoingAway(const TRENodeVector&) {}
void TCustomNode::AliasesTargetChanged(const TRENodeVector&) {}
void TCustomNode::ChildrenSpatialDataChanged(const TRENode&) {}
void TCustomNode::NodeOpenSyncStarted(const TRENode&) {}
void TCustomNode::NodeOpenSyncCompleted(const TRENode&) {}
void TCustomNode::NodeSyncCompleted(const TRENode&) {}
void TCustomNode::NodeOpenChildListUpdated(const TRENode&) {}
void TCustomNode::NodeQueryStopped(const TRENode&) {}
void TCustomNode::NodeQueryRedefined(const TRENode&) {}
void TCustomNode::NodeGlimraAttrSyncComplete(const TRENode&) {}
void TCustomNode::DispatchSingleNodeEventDetails(const TNodeEvent&) {}
void TCustomNode::DispatchMultiNodeEventDetails(const TNodeEvent&) {}

// Accepts the news under either identity, the client node or its source, and ignores other nodes.
// Observers are told about the client, the node they registered with. The calls are made on the
// current thread, without the hop to the main thread that ForwardNodeEvent makes.
void TCustomNode::NodeGoingAway(const TRENode& node) {
    const TRENode client = ClientNode();
    if (node != client && node != client.GetSource()) return;
    for (const auto& [identity, entry] : Observers()) {
        (void)identity;
        const std::shared_ptr<TNodeObserver> observer = entry.first.lock();
        if (observer && observer.get() != fAdaptor.get()) observer->NodeGoingAway(client);
    }
}

void TCustomNode::ForwardGroupDefinitionChanged() {
    const TRENode client = ClientNode();
    for (const auto& [identity, entry] : Observers()) {
        (void)identity;
        const std::shared_ptr<TNodeObserver> observer = entry.first.lock();
        // The adaptor belongs to this node, so it is skipped if it is found in the table; passing
        // the event to it would bring the event back here.
        if (observer && observer.get() != fAdaptor.get()) observer->GroupDefinitionChanged(client);
    }
}

// -- What the node handle asks

TRENode TCustomNode::FileOpNode() const {
    return TRENode::PlainFileOpNode(GetSource());
}

bool TCustomNode::IsValid() const {
    // A node without a client counts as valid, since there is nothing to ask the library about.
    return !fClientNode || NodeValidate(fClientNode) == kNodeNoErr;
}

uint32_t TCustomNode::GetPermissions(uint32_t requested) const {
    // Starts from the request and clears bits, so a permission that was not asked for is not
    // granted. The kind mask 0xa00054 fetches the five bits tested below in one call. If just
    // 0x200000 comes back, a request of 0x4420 loses 0x20 in the first branch and 0x400 for the
    // missing 0x10, which leaves 0x4000. With no source NodeIs gives 0, and the branches for
    // absent kinds apply.
    const NodeKindFlags f = NodeIs(0xa00054);
    uint32_t p = requested;
    if (f & 0x200000)
        p &= ~0x20u;
    else
        p &= ~(0x4000u | 0x1000u | 0x800u);
    p &= ~0x80000000u;
    if (f & 0x800000) p &= ~0x4000u;
    if (!(f & 0x10)) p &= ~0x400u;
    if (!(f & (0x200000 | 0x40 | 0x10))) p &= ~(0x200u | 0x80u);
    if (f & 0x4) p &= ~0x2u;
    return p;
}

bool TCustomNode::HasChild(const TString& name) const {
    // Rests on the virtual FindChild, so a subclass that overrides the search gets a matching
    // answer here.
    return static_cast<bool>(FindChild(name));
}

NodeKindFlags TCustomNode::NodeIs(NodeKindFlags mask) const {
    const TRENode source = GetSource();
    if (!source) return 0;
    // The library call uses one variable both ways: the wanted bits go in and the ones that hold
    // come out. The final mask drops bits that were not asked for, and a missing source or an
    // error reads as no kind at all. VolumeIs follows the same pattern.
    NodeKindFlags flags = mask;
    if (::NodeIs(source.GetNodeRef(), &flags) != kNodeNoErr) return 0;
    return flags & mask;
}

VolumeAttributes TCustomNode::VolumeIs(VolumeAttributes mask) const {
    const TRENode source = GetSource();
    if (!source) return 0;
    VolumeAttributes attributes = mask;
    if (::VolumeIs(source.GetNodeRef(), &attributes) != kNodeNoErr) return 0;
    return attributes & mask;
}

bool TCustomNode::IsDimmed() const {
    // A node with no source, or one the library fails to describe, is dimmed as well, because
    // NodeIs then returns 0.
    return (NodeIs(kNodeIsVisible) & kNodeIsVisible) == 0;
}

TRENodeVector TCustomNode::GetNodesToEject() const {
    TRENodeVector nodes;
    nodes.push_back(ClientNode());
    return nodes;
}

OSType TCustomNode::GetCreator() const {
    return kIconRefSystemCreator;
}

OSStatus TCustomNode::GetAsMEDesc(MEDesc& out, uint32_t type) const {
    (void)out;
    (void)type;
    return kNodeParamErr;
}

OSStatus TCustomNode::GetAsFSRef(FSRef& out) const {
    (void)out;
    return kNodeParamErr;
}

int64_t TCustomNode::ChildrenCount(IterateOver scope) const {
    // Counts by walking the children, so the cost grows with their number. No observer, properties
    // or cancel flag are passed; a null child ends the walk, and a node without an iterator counts
    // 0.
    const std::unique_ptr<ICustomNodeIterator> iterator = NewIterator(nullptr, 0, scope, nullptr);
    if (!iterator) return 0;
    int64_t count = 0;
    for (TRENode child = iterator->First(); child; child = iterator->Next())
        ++count;
    return count;
}

TQORef<QODate> TCustomNode::GetLastUsedDate() const {
    return {};
}

TQORef<QODate> TCustomNode::GetCreationDate() const {
    return {};
}

TQORef<QODate> TCustomNode::GetModificationDate() const {
    return {};
}

TQORef<QOImage> TCustomNode::IconImage(uint32_t size, double scale, bool flag) const {
    (void)size;
    (void)scale;
    (void)flag;
    return {};
}

TQORef<QOImage> TCustomNode::SidebarImage(uint32_t size, bool flag) const {
    (void)size;
    (void)flag;
    return {};
}

OSStatus TCustomNode::SetCustomIcon(const TIconRef& icon) {
    (void)icon;
    return kNodeNoErr;
}

OSStatus TCustomNode::SetExtensionHidden(bool hidden) {
    (void)hidden;
    return kNodeNoErr;
}

NodeNameSyntaxHint TCustomNode::GetNameSyntaxHint() const {
    NodeNameSyntaxHint hint{};
    hint.maximumNameLength = 255;
    return hint;
}

OSStatus TCustomNode::CreateContainer(const TString& name, const TRENodePropertyList& properties,
                                      TRENode& out) {
    (void)name;
    (void)properties;
    out = TRENode();
    return kNodeInvalidNodeErr;
}

OSStatus TCustomNode::CreateClippingOrURL(TDropOperation& drop, void* data, TRENode& out) {
    (void)drop;
    (void)data;
    out = TRENode();
    return kNodeInvalidNodeErr;
}

bool TCustomNode::AcceptsDrag(const TDropOperation& drop) const {
    (void)drop;
    return false;
}

int16_t TCustomNode::DropAction(const TDropOperation& drop, int16_t modifiers) const {
    (void)drop;
    (void)modifiers;
    return 0;
}

OSStatus TCustomNode::ReceiveDrag(TDropOperation& drop, std::shared_ptr<ISpawnOrigin> origin, bool onItem) {
    (void)drop;
    (void)origin;
    (void)onItem;
    // The drag machinery is told that the drop arrived even though the node does nothing with it;
    // the result then says it was not handled.
    TDragOperation::DropWasReceived();
    return TDropOperation::kDropNotHandled;
}

OSStatus TCustomNode::GetResolvedNode(TRENode& out, bool, TAliasResolutionCallback&&) const {
    // The node stands for itself and not for an alias, so the answer is immediate and the callback
    // is not called.
    out = ClientNode();
    return kNodeNoErr;
}

TRENode TCustomNode::FollowAliasChain(bool, TAliasResolutionCallback&&) const {
    return ClientNode();
}

OSStatus TCustomNode::Open(std::shared_ptr<ISpawnOrigin>) {
    return kNodeNoErr;
}

void TCustomNode::Sync() {
    if (const TRENode source = GetSource()) NodeSync(source.GetNodeRef());
}

void TCustomNode::BlockingSync(bool flag) {
    if (const TRENode source = GetSource()) NodeSynchronize(source.GetNodeRef(), nullptr, flag ? 0 : 0x10000);
}

// -- Observation

TCustomNode::ObserverMap TCustomNode::Observers() const {
    std::lock_guard lock(fMutex);
    // The copy lets callers walk the observers without holding fMutex, so an observer may register
    // or leave during the walk without upsetting it.
    return fObservers;
}

NodeNotificationOptions TCustomNode::NotificationOptions() const {
    std::lock_guard lock(fMutex);
    NodeNotificationOptions options = 0;
    for (const auto& [identity, entry] : fObservers) {
        (void)identity;
        options |= entry.second.Mask();
    }
    return options;
}

NodeNotificationOptions TCustomNode::NotificationOptionsForObserver(const TNodeObserver& observer) const {
    std::lock_guard lock(fMutex);
    const auto it = fObservers.find(&observer);
    return it == fObservers.end() ? 0 : it->second.second.Mask();
}

bool TCustomNode::IsObservedBy(const TNodeObserver& observer) const {
    std::lock_guard lock(fMutex);
    return fObservers.count(&observer) != 0;
}

OSStatus TCustomNode::StartObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    const TRENode client = ClientNode();
    // Options are normalised before they are recorded; StopObserving normalises them the same way,
    // so that the bits removed match the bits added.
    const NodeNotificationOptions normalized = fAdaptor->NormalizeNotificationOptionsForNode(client, options);
    bool lateOpenSync = false;
    {
        std::lock_guard lock(fMutex);
        auto it = fObservers.find(&observer);
        if (it == fObservers.end()) {
            // The table is keyed by address but delivers through this weak pointer. The observer
            // must therefore be owned by a shared_ptr when it registers: otherwise the lock gives
            // null, the entry stays empty and forwarded events pass it by. A registered observer
            // is not kept alive by the table.
            std::weak_ptr<TNodeObserver> weak =
                std::static_pointer_cast<TNodeObserver>(observer.weak_from_this().lock());
            it = fObservers.emplace(&observer, std::make_pair(std::move(weak), TObserverStats())).first;
        }
        const NodeNotificationOptions before = it->second.second.Mask();
        it->second.second.AddNotificationOptions(normalized);
        // True for an observer that gains kNodeNotifyChildren with this call while an open sync
        // runs. One that already had the bit has had its chance to hear the start event and is not
        // told twice. The result is saved for use below, after the lock is released.
        lateOpenSync = fOpenSyncInProgress && !(before & kNodeNotifyChildren) &&
                       (it->second.second.Mask() & kNodeNotifyChildren);
    }
    const TRENode source = client.GetSource();
    // A separate source is observed through the adaptor, and the status of that registration is
    // what the caller receives.
    if (source && source != client) return fAdaptor->StartObservingSourceNode(source, normalized);
    // The one exception to registration never delivering: an open sync already under way is
    // announced to a newcomer at once.
    if (lateOpenSync) observer.DispatchEventDetails(TNodeEvent(client, client, kNodeEventOpenSyncStarted, 0));
    return kNodeNoErr;
}

void TCustomNode::StopObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    const TRENode client = ClientNode();
    const NodeNotificationOptions normalized = fAdaptor->NormalizeNotificationOptionsForNode(client, options);
    {
        std::lock_guard lock(fMutex);
        if (!IsObservedBy(observer)) return;
        auto it = fObservers.find(&observer);
        // Takes away the given options and leaves the others; the entry goes when its mask reaches
        // 0. Mask 0x5 less 0x1 leaves 0x4 and the observer stays, less 0x4 as well it is erased.
        it->second.second.RemoveNotificationOptions(normalized);
        if (it->second.second.Mask() == 0) fObservers.erase(it);
        // The flag is kept for observers of children. Once the last of them has gone it is
        // cleared, so that a later StartObserving does not announce an open sync that nobody here
        // followed to its end.
        if (fOpenSyncInProgress) {
            bool anyChildren = false;
            for (const auto& [identity, entry] : fObservers) {
                (void)identity;
                anyChildren = anyChildren || (entry.second.Mask() & kNodeNotifyChildren);
            }
            if (!anyChildren) fOpenSyncInProgress = false;
        }
    }
    const TRENode source = client.GetSource();
    if (source && source != client) fAdaptor->StopObservingSourceNode(source, normalized);
}

// -- Incoming events and forwarding

void TCustomNode::ForwardDispatchNodeEvent(const TNodeEvent& event) {
    fAdaptor->DispatchNodeEvent(event);
}

// Two audiences get two forms of the event. The node's own hooks see it as the source sent it, and
// observers see it in terms of client nodes. For most kinds the hooks run first, so the node is up
// to date when observers ask it questions. For deletions they run last, so observers are told
// before the node lets go of what it knows.
void TCustomNode::DispatchNodeEvent(const TNodeEvent& event) {
    const NodeEventKind kind = event.Kind();
    const bool deletion = kind == kNodeEventDeleted || kind == kNodeEventChildDeleted;
    if (!deletion) fAdaptor->DispatchEventDetails(event);

    const TRENode client = ClientNode();
    const TRENode source = client.GetSource();
    TRENodeVector children;
    for (const TRENode& child : event.Children()) {
        if (!child) continue;
        // Observers know the client and not its source, so a child that is the source is replaced
        // by the client; other children go through ResolveChildNode. Null children are dropped.
        children.push_back(child == source ? client : ResolveChildNode(child));
    }
    TRENode parent = client;
    // A deletion concerns the node itself, so its first translated child becomes the parent: if
    // the source was deleted, that is the client. With no child left the client stays the parent.
    if (kind == kNodeEventDeleted && !children.empty()) parent = children.front();
    const TNodeEvent translated(event, parent, children);
    if (ForwardDispatch()) ForwardNodeEvent(translated);

    if (deletion) fAdaptor->DispatchEventDetails(event);
}

namespace {

// The kinds that only reach observers of the children.
bool IsChildKind(NodeEventKind kind) {
    // ForwardNodeEvent uses this to spare observers that did not ask for children. A kind missing
    // from the list goes to observers whatever their options, so a new child event has to be added
    // here.
    switch (kind) {
    case kNodeEventChildAdded:
    case kNodeEventChildDeleted:
    case kNodeEventChildChanged:
    case kNodeEventOpenSyncCompleted:
    case kNodeEventOpenSyncStarted:
    case kNodeEventChildListUpdated:
        return true;
    default:
        return false;
    }
}

} // namespace

void TCustomNode::ForwardNodeEvent(const TNodeEvent& event) {
    // Observers are called on the main thread. From another thread a copy of the event is posted,
    // since the original may be gone by then, and the method starts again there with the observers
    // registered at that time.
    if (!IsMainThread()) {
        // The handle keeps the client node, and with it this object, alive until the call.
        TRunSoon::PostDetails(
            rstd::unique_function<void()>([client = ClientNode(), copy = TNodeEvent(event)] {
                if (TCustomNode* custom = Find(client)) custom->ForwardNodeEvent(copy);
            }),
            0, false);
        return;
    }
    ObserverMap observers;
    {
        std::lock_guard lock(fMutex);
        // The table is copied and the open-sync flag updated under one lock, then the calls are
        // made without it. An observer that registers during delivery is therefore not in this
        // copy, but it can find the flag set and be told of the sync by StartObserving.
        observers = fObservers;
        if (event.Kind() == kNodeEventOpenSyncCompleted) fOpenSyncInProgress = false;
        if (event.Kind() == kNodeEventOpenSyncStarted) fOpenSyncInProgress = true;
    }
    const bool childKind = IsChildKind(event.Kind());
    for (const auto& [identity, entry] : observers) {
        (void)identity;
        const std::shared_ptr<TNodeObserver> observer = entry.first.lock();
        // An observer that has been destroyed gives a null lock and is passed over; its entry
        // remains in the table. Holding the shared_ptr keeps a live one in existence during its
        // call.
        if (!observer || observer.get() == fAdaptor.get()) continue;
        if (childKind && !(entry.second.Mask() & kNodeNotifyChildren)) continue;
        observer->DispatchEventDetails(event);
    }
    // Runs once after the loop, so handlers that observers deferred are scheduled together and not
    // per observer.
    TCoalescingNodeObserver::ScheduleDeferredHandlers();
}

// Delivers to one given observer under the same rules as the general form, but leaves the
// open-sync flag alone. The posted function holds the shared_ptr, so the observer survives until
// the call. Its options are read at delivery: an observer that is not registered has options 0 and
// gets no child events, though other kinds reach it.
void TCustomNode::ForwardNodeEvent(const std::shared_ptr<TNodeObserver>& observer, const TNodeEvent& event) {
    if (!IsMainThread()) {
        TRunSoon::PostDetails(
            rstd::unique_function<void()>([client = ClientNode(), observer, copy = TNodeEvent(event)] {
                if (TCustomNode* custom = Find(client)) custom->ForwardNodeEvent(observer, copy);
            }),
            0, false);
        return;
    }
    if (!observer || observer.get() == fAdaptor.get()) return;
    if (IsChildKind(event.Kind()) && !(NotificationOptionsForObserver(*observer) & kNodeNotifyChildren))
        return;
    observer->DispatchEventDetails(event);
    TCoalescingNodeObserver::ScheduleDeferredHandlers();
}

void TCustomNode::ConvertPreLynaraViewOptions(KFMutableDictionaryRef options) const {
    (void)options;
}

// Shared by subclasses whose old options used their own key names; they override the one-argument
// form and pass their map here.
void TCustomNode::ConvertPreLynaraViewOptions(KFMutableDictionaryRef options, KFDictionaryRef keyMap) {
    TCustomNodeViewOptions::ConvertPreLynaraViewOptions(options, keyMap);
}

// -- View settings and typed properties

namespace {

// A deep mutable copy (null for null).
TRef<KFMutableDictionaryRef> DeepMutableCopy(KFDictionaryRef dictionary) {
    if (!dictionary) return {};
    KFPropertyListRef copy =
        KFPropertyListCreateDeepCopy(dictionary, kKFPropertyListMutableContainersAndLeaves);
    TAutoRef<KFMutableDictionaryRef> adopted(
        const_cast<KFMutableDictionaryRef>(cf_cast<KFDictionaryRef>(copy)));
    // The cast gives null when the copy is not a dictionary. Nothing has adopted the copy in that
    // case, so it is released by hand.
    if (!adopted && copy) KFRelease(copy);
    return TRef<KFMutableDictionaryRef>(adopted.get());
}

// The dictionary under the key, when it is one.
KFDictionaryRef DictionaryValue(KFDictionaryRef dictionary, KFStringRef key) {
    // The result is borrowed from the outer dictionary and is good while that one lives unchanged;
    // the getters pass it to GiveCopy before handing it out.
    return dictionary ? cf_cast<KFDictionaryRef>(KFDictionaryGetValue(dictionary, key)) : nullptr;
}

bool HasEntries(KFDictionaryRef dictionary) {
    return dictionary && KFDictionaryGetCount(dictionary) > 0;
}

// The browser's view settings, through the answers it registered.
uint32_t GroupByFromName(KFStringRef name) {
    const ICustomNodeViewSettings* settings = ICustomNodeViewSettings::Registered();
    return settings ? settings->GroupByFromName(name) : 0;
}

KFStringRef NameOfGroupBy(uint32_t groupBy) {
    const ICustomNodeViewSettings* settings = ICustomNodeViewSettings::Registered();
    return settings ? settings->NameOfGroupBy(groupBy) : nullptr;
}

// The caller's copy of a dictionary read: 0 when it has entries, else -8051.
OSStatus GiveCopy(KFDictionaryRef dictionary, TRef<KFMutableDictionaryRef>& out) {
    // An empty dictionary is reported as not found, the same as a missing one, but out still
    // receives the empty copy. Callers may edit out freely, since it shares nothing with the
    // cache.
    out = DeepMutableCopy(dictionary);
    return HasEntries(out) ? kNodeNoErr : kNodePropertyNotFoundErr;
}

TRef<KFNumberRef> MakeInteger(int64_t value) {
    TAutoRef<KFNumberRef> number(KFNumberCreate(kKFNumberSInt64Type, &value));
    return TRef<KFNumberRef>(number.get());
}

// Entries of the node's settings dictionary. The last one, kSpatialDataKey, is the exception: it
// lies one level down, inside the icon view settings.
KFStringRef kIconViewSettingsKey = QOSTR("IconViewSettings");
KFStringRef kListViewSettingsKey = QOSTR("ListViewSettings");
KFStringRef kExtendedListViewSettingsKey = QOSTR("ExtendedListViewSettings");
KFStringRef kExtendedListViewSettingsV2Key = QOSTR("ExtendedListViewSettingsV2");
KFStringRef kWindowStateKey = QOSTR("WindowState");
KFStringRef kCustomViewStyleKey = QOSTR("CustomViewStyle");
KFStringRef kCustomViewStyleVersionKey = QOSTR("CustomViewStyleVersion");
KFStringRef kBrowseWithCustomViewStyleKey = QOSTR("CustomBrowseWithCustomViewStyle");
KFStringRef kGroupByKey = QOSTR("GroupBy");
KFStringRef kSpatialDataKey = QOSTR("spatialData");

// The icon position record between host order and its big-endian property form (the last two
// bytes travel unchanged).
void SwapSpatialData(uint8_t* bytes) {
    // Reverses three 4-byte fields and then the 2-byte field at offset 12, so 05 00 00 00 becomes
    // 00 00 00 05. Applying it twice restores the bytes, which is why the property getter and
    // setter share it. The swap is unconditional and so assumes a little-endian host.
    for (int field = 0; field < 3; ++field)
        std::swap(bytes[field * 4], bytes[field * 4 + 3]),
            std::swap(bytes[field * 4 + 1], bytes[field * 4 + 2]);
    std::swap(bytes[12], bytes[13]);
}

void PutBigEndian16(uint8_t* out, uint16_t value) {
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}

void PutBigEndian32(uint8_t* out, uint32_t value) {
    // High half first: 0x12345678 is written as 12 34 56 78 on any host, since the bytes come from
    // shifts and not from memory order.
    PutBigEndian16(out, uint16_t(value >> 16));
    PutBigEndian16(out + 2, uint16_t(value));
}

} // namespace

KFMutableDictionaryRef TCustomNode::ViewSettingsDictionary() const {
    // Loads on the first call and then serves the cache. An id of -1 means the node has no place
    // in the registry; its settings last as long as the object. When nothing is stored an empty
    // dictionary is made, so callers can read and write without a null check. The result is
    // borrowed from fViewSettings.
    if (!fViewSettings) {
        const RegistryID id = ViewSettingsRegID();
        if (id != -1) fViewSettings = DeepMutableCopy(RV_TUserDefaults::dictionaryForRegID(id));
        if (!fViewSettings) {
            TAutoRef<KFMutableDictionaryRef> empty(KFDictionaryCreateMutable(0));
            fViewSettings = empty.get();
        }
    }
    return fViewSettings.get();
}

void TCustomNode::SetViewSettingsDictionary(KFDictionaryRef dictionary) const {
    // Three cases. No entries given while the cache has some: the cache is emptied in place. The
    // cache itself, already edited by the caller: nothing is copied. Another dictionary: a deep
    // copy replaces the cache. When RemoveKey takes out the last entry, the cache arrives here
    // empty, the second case applies, and the empty dictionary is what gets saved.
    if (!HasEntries(dictionary) && HasEntries(fViewSettings))
        KFDictionaryRemoveAllValues(fViewSettings.get());
    else if (dictionary != fViewSettings.get())
        fViewSettings = DeepMutableCopy(dictionary);
    const RegistryID id = ViewSettingsRegID();
    if (id != -1) RV_TUserDefaults::setDictionary_forRegID(fViewSettings.get(), id);
}

void TCustomNode::ResetViewSettings() {
    // Dropping the cache first makes the next line read the registry again; changes held just in
    // memory are lost.
    fViewSettings = nullptr;
    ViewSettingsDictionary();
}

TRef<KFMutableDictionaryRef> TCustomNode::PreGlacineViewOptions() const {
    const RegistryID id = PreGlacineViewOptionsRegID();
    if (id == -1) return {};
    // The conversion works on a private copy, so the stored old options keep their old names.
    // Nothing is cached here: each call reads and converts afresh.
    TRef<KFMutableDictionaryRef> options = DeepMutableCopy(RV_TUserDefaults::dictionaryForRegID(id));
    if (options) ConvertPreLynaraViewOptions(options.get());
    return options;
}

void TCustomNode::StoreDictionary(KFStringRef key, KFDictionaryRef dictionary) {
    KFMutableDictionaryRef settings = ViewSettingsDictionary();
    // A null dictionary removes the entry. An empty one is stored as such, and the getters later
    // report it as not found. The copy keeps later edits by the caller out of the cache.
    TRef<KFMutableDictionaryRef> copy = DeepMutableCopy(dictionary);
    if (copy)
        KFDictionarySetValue(settings, key, copy.get());
    else
        KFDictionaryRemoveValue(settings, key);
    SetViewSettingsDictionary(settings);
}

bool TCustomNode::RemoveKey(KFStringRef key) {
    KFMutableDictionaryRef settings = ViewSettingsDictionary();
    // The answer tells the caller whether anything changed; a missing key costs no write and leads
    // to no event.
    if (!KFDictionaryGetValue(settings, key)) return false;
    KFDictionaryRemoveValue(settings, key);
    SetViewSettingsDictionary(settings);
    return true;
}

void TCustomNode::SendPropertyChanged(OSType code) {
    const TRENode client = ClientNode();
    // The client is both parent and child of the event, and the code says which property changed.
    // It goes straight to the observers, so the node's own hooks do not see a change the node made
    // itself.
    ForwardNodeEvent(TNodeEvent(client, client, kNodeEventChanged, code));
}

bool TCustomNode::UseCustomIconViewOptions() const {
    const TRef<KFMutableDictionaryRef> old = PreGlacineViewOptions();
    // Reads the flag from the old options, where icon and list view have a dictionary each. The
    // virtual default applies when the flag is absent; a value that is present but cannot be read
    // as a boolean gives false instead.
    KFDictionaryRef icon = DictionaryValue(old.get(), QOSTR("IconViewOptions"));
    KFTypeRef value = icon ? KFDictionaryGetValue(icon, keyUseCustomViewOptions()) : nullptr;
    return value ? TryConvertingTo<bool>(value, false) : DefaultUseCustomIconViewOptions();
}

bool TCustomNode::UseCustomListViewOptions() const {
    const TRef<KFMutableDictionaryRef> old = PreGlacineViewOptions();
    KFDictionaryRef list = DictionaryValue(old.get(), QOSTR("ListViewOptions"));
    KFTypeRef value = list ? KFDictionaryGetValue(list, keyUseCustomViewOptions()) : nullptr;
    return value ? TryConvertingTo<bool>(value, false) : DefaultUseCustomListViewOptions();
}

int16_t TCustomNode::RovanWindowViewHeight() const {
    const TRef<KFMutableDictionaryRef> old = PreGlacineViewOptions();
    KFTypeRef value = old ? KFDictionaryGetValue(old.get(), keyViewHeight()) : nullptr;
    // Absent old options, a missing key and an unreadable value all give -1.
    return int16_t(TryConvertingTo<int64_t>(value, -1));
}

bool TCustomNode::BrowseWithCustomViewStyle() const {
    // A node without this entry browses with its custom style, as the default is true.
    return TryConvertingTo<bool>(
        KFDictionaryGetValue(ViewSettingsDictionary(), kBrowseWithCustomViewStyleKey), true);
}

bool TCustomNode::SetBrowseWithCustomViewStyle(bool value) {
    // Compares with the effective value, so setting true on a node that has no entry stores
    // nothing and returns false. The result tells SetPropertyAsBool whether to send an event.
    if (BrowseWithCustomViewStyle() == value) return false;
    KFMutableDictionaryRef settings = ViewSettingsDictionary();
    KFDictionarySetValue(settings, kBrowseWithCustomViewStyleKey, Box(value));
    SetViewSettingsDictionary(settings);
    return true;
}

bool TCustomNode::RemoveBrowseWithCustomViewStyle() {
    return RemoveKey(kBrowseWithCustomViewStyleKey);
}

int32_t TCustomNode::SavedViewStyleVersion() const {
    return int32_t(TryConvertingTo<int64_t>(
        KFDictionaryGetValue(ViewSettingsDictionary(), kCustomViewStyleVersionKey), 0));
}

bool TCustomNode::SetSavedViewStyleVersion(int32_t version) {
    if (SavedViewStyleVersion() == version) return false;
    KFMutableDictionaryRef settings = ViewSettingsDictionary();
    KFDictionarySetValue(settings, kCustomViewStyleVersionKey, MakeInteger(version).get());
    SetViewSettingsDictionary(settings);
    return true;
}

TViewStyle TCustomNode::SavedViewStyle() const {
    return FourCharCodeToViewStyle(
        TryConvertingToFourCharCode(KFDictionaryGetValue(ViewSettingsDictionary(), kCustomViewStyleKey)));
}

bool TCustomNode::SetSavedViewStyle(TViewStyle style) {
    if (SavedViewStyle() == style) return false;
    KFMutableDictionaryRef settings = ViewSettingsDictionary();
    // The style is kept as the text of its four-character code, the form that SavedViewStyle
    // converts back.
    const TString code = BoxFourCharCode(ViewStyleToFourCharCode(style));
    KFDictionarySetValue(settings, kCustomViewStyleKey, code.StringRef());
    SetViewSettingsDictionary(settings);
    return true;
}

bool TCustomNode::RemoveSavedViewStyle() {
    return RemoveKey(kCustomViewStyleKey);
}

uint32_t TCustomNode::GroupedBy() const {
    const TString name =
        TryConvertingTo<TString>(KFDictionaryGetValue(ViewSettingsDictionary(), kGroupByKey));
    return GroupByFromName(name.StringRef());
}

bool TCustomNode::SetGroupedBy(uint32_t groupBy) {
    if (GroupedBy() == groupBy) return false;
    // Settings hold the name of the grouping and not its number. A number without a name, or a
    // missing settings object, leaves the stored value as it was.
    KFStringRef name = NameOfGroupBy(groupBy);
    if (!name) return false;
    KFMutableDictionaryRef settings = ViewSettingsDictionary();
    KFDictionarySetValue(settings, kGroupByKey, name);
    SetViewSettingsDictionary(settings);
    return true;
}

bool TCustomNode::RemoveGroupedBy() {
    return RemoveKey(kGroupByKey);
}

OSStatus TCustomNode::GetDefaultIconViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    const ICustomNodeViewSettings* settings = ICustomNodeViewSettings::Registered();
    return GiveCopy(settings ? settings->StandardIconViewSettings() : nullptr, out);
}

OSStatus TCustomNode::GetDefaultListViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    const ICustomNodeViewSettings* settings = ICustomNodeViewSettings::Registered();
    return GiveCopy(settings ? settings->StandardListViewSettings() : nullptr, out);
}

OSStatus TCustomNode::GetStoredOrConvertedSettings(KFStringRef key, KFStringRef oldKey, bool icon,
                                                   TRef<KFMutableDictionaryRef>& out) const {
    // Three sources are tried in order: the node's own entry, the old options converted by the
    // browser, and the defaults. Defaults are handed out without being stored, so a node that was
    // not customised follows later changes to them. If there are old options but no registered
    // browser, the conversion gives null and the caller gets the not-found status. The default
    // getters are virtual, which is how the computer's arrangement by name gets in.
    KFMutableDictionaryRef settings = ViewSettingsDictionary();
    KFDictionaryRef stored = DictionaryValue(settings, key);
    if (!HasEntries(stored)) {
        const TRef<KFMutableDictionaryRef> old = PreGlacineViewOptions();
        KFDictionaryRef options = DictionaryValue(old.get(), oldKey);
        if (!HasEntries(options))
            return icon ? GetDefaultIconViewSettings(out) : GetDefaultListViewSettings(out);
        KFDictionaryRef converted = nullptr;
        if (const ICustomNodeViewSettings* browser = ICustomNodeViewSettings::Registered())
            converted = icon ? browser->IconViewSettingsFromViewOptions(options)
                             : browser->ListViewSettingsFromViewOptions(options);
        // Stored at once, so that the conversion happens once per node.
        const_cast<TCustomNode*>(this)->StoreDictionary(key, converted);
        // Looked up again, because the value found above was missing or empty and the store has
        // put a new dictionary in the cache.
        stored = DictionaryValue(ViewSettingsDictionary(), key);
    }
    return GiveCopy(stored, out);
}

OSStatus TCustomNode::GetIconViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    return GetStoredOrConvertedSettings(kIconViewSettingsKey, QOSTR("IconViewOptions"), true, out);
}

OSStatus TCustomNode::GetListViewSettings(TRef<KFMutableDictionaryRef>& out) const {
    return GetStoredOrConvertedSettings(kListViewSettingsKey, QOSTR("ListViewOptions"), false, out);
}

OSStatus TCustomNode::GetWindowStateSettings(TRef<KFMutableDictionaryRef>& out) const {
    // Window state has neither an old form nor a default: a node without the entry gives not
    // found.
    return GiveCopy(DictionaryValue(ViewSettingsDictionary(), kWindowStateKey), out);
}

OSStatus TCustomNode::GetExtendedListViewSettings(OSType code, TRef<KFMutableDictionaryRef>& out) const {
    KFStringRef key = code == 'lsvP' ? kExtendedListViewSettingsKey : kExtendedListViewSettingsV2Key;
    return GiveCopy(DictionaryValue(ViewSettingsDictionary(), key), out);
}

OSStatus TCustomNode::SetExtendedListViewSettings(OSType code, KFDictionaryRef dictionary) {
    StoreDictionary(code == 'lsvP' ? kExtendedListViewSettingsKey : kExtendedListViewSettingsV2Key,
                    dictionary);
    return kNodeNoErr;
}

OSStatus TCustomNode::SetIconViewSettings(KFDictionaryRef dictionary) {
    StoreDictionary(kIconViewSettingsKey, dictionary);
    return kNodeNoErr;
}

OSStatus TCustomNode::SetListViewSettings(KFDictionaryRef dictionary) {
    StoreDictionary(kListViewSettingsKey, dictionary);
    return kNodeNoErr;
}

OSStatus TCustomNode::SetWindowStateSettings(KFDictionaryRef dictionary) {
    StoreDictionary(kWindowStateKey, dictionary);
    return kNodeNoErr;
}

bool TCustomNode::RemoveIconViewSettings() {
    return RemoveKey(kIconViewSettingsKey);
}

bool TCustomNode::RemoveListViewSettings() {
    // The extended entries belong to the list view and go with it. They are reached when the main
    // entry existed; without it the method stops before touching them.
    if (!RemoveKey(kListViewSettingsKey)) return false;
    RemoveKey(kExtendedListViewSettingsKey);
    RemoveKey(kExtendedListViewSettingsV2Key);
    return true;
}

bool TCustomNode::RemoveWindowStateSettings() {
    return RemoveKey(kWindowStateKey);
}

OSStatus TCustomNode::GetSpatialData(IconSpatialData& out) const {
    // Filling with 0xFF first makes a position that was not stored readable as such. A stored
    // record of 12 bytes leaves what lies past them at 0xFF, and a longer one is cut to the
    // structure. Settings without a position still return success, with the record entirely 0xFF.
    std::memset(static_cast<void*>(&out), 0xFF, sizeof out);
    TRef<KFMutableDictionaryRef> settings;
    const OSStatus status = GetIconViewSettings(settings);
    if (status == kNodeNoErr) {
        if (KFDataRef data = cf_cast<KFDataRef>(KFDictionaryGetValue(settings.get(), kSpatialDataKey))) {
            const size_t length = std::min<size_t>(size_t(KFDataGetLength(data)), sizeof out);
            std::memcpy(&out, KFDataGetBytePtr(data), length);
        }
    }
    return status;
}

OSStatus TCustomNode::SetSpatialData(const IconSpatialData& data, bool& changed) {
    changed = false;
    TRef<KFMutableDictionaryRef> settings;
    const OSStatus status = GetIconViewSettings(settings);
    if (status != kNodeNoErr) return status;
    TAutoRef<KFDataRef> record(KFDataCreate(reinterpret_cast<const uint8_t*>(&data), sizeof data));
    KFDataRef stored = cf_cast<KFDataRef>(KFDictionaryGetValue(settings.get(), kSpatialDataKey));
    // A different length counts as a change before the bytes are compared, which also keeps memcmp
    // within the stored data.
    changed = !stored || size_t(KFDataGetLength(stored)) != sizeof data ||
              std::memcmp(KFDataGetBytePtr(stored), &data, sizeof data) != 0;
    // Written even if the position is the same. The settings may have come from the defaults, and
    // storing them makes the whole dictionary the node's own, so from here on it no longer follows
    // the defaults.
    KFDictionarySetValue(settings.get(), kSpatialDataKey, record.get());
    SetIconViewSettings(settings.get());
    return status;
}

OSStatus TCustomNode::GetRovanWindowInfo(Blob& blob) const {
    constexpr uint32_t kRecordSize = 16;
    // A caller can ask with an empty blob: it gets the too-small status and finds the needed 16
    // bytes in length.
    if (blob.capacity < kRecordSize || !blob.data) {
        blob.length = kRecordSize;
        return kNodeBufferTooSmallErr;
    }
    const TRef<KFMutableDictionaryRef> old = PreGlacineViewOptions();
    auto value = [&](KFStringRef key) { return old ? KFDictionaryGetValue(old.get(), key) : nullptr; };
    const Rect bounds = QDRectFromQORect(TryConvertingTo<QORect>(value(keyWindowBounds())));
    const uint32_t style =
        uint32_t(TryConvertingTo<int64_t>(value(keyViewStyle()), int64_t(DefaultViewStyle())));
    const bool toolbar = TryConvertingTo<bool>(value(keyToolbarVisible()), true);
    // Packs the record big-endian: top, left, bottom and right at offsets 0, 2, 4 and 6, the view
    // style at 8, the toolbar flag at 12 and zero at 14. A top of 44 is written as 00 2C. Style
    // and toolbar fall back to DefaultViewStyle and to shown when the old options lack them.
    auto* out = static_cast<uint8_t*>(blob.data);
    PutBigEndian16(out, uint16_t(bounds.top));
    PutBigEndian16(out + 2, uint16_t(bounds.left));
    PutBigEndian16(out + 4, uint16_t(bounds.bottom));
    PutBigEndian16(out + 6, uint16_t(bounds.right));
    PutBigEndian32(out + 8, style);
    PutBigEndian16(out + 12, toolbar ? 1 : 0);
    PutBigEndian16(out + 14, 0);
    blob.length = kRecordSize;
    return kNodeNoErr;
}

rstd::optional_err<TString> TCustomNode::PropertyAsString(OSType code) const {
    switch (code) {
    case 'GRP0': {
        KFStringRef stored = NameOfGroupBy(GroupedBy());
        const TString name = stored ? TString(stored) : TString();
        // A grouping without a name is reported as not found, so that a caller does not take the
        // empty text for a value.
        if (name.Length() == 0) return {TString(), kNodePropertyNotFoundErr};
        return {name, kNodeNoErr};
    }
    case 'dnam':
        return {Name(), kNodeNoErr};
    case 'kind':
    case 'kipl':
        return {GetKindString(), kNodeNoErr};
    default:
        return {TString(), kNodePropertyNotFoundErr};
    }
}

OSStatus TCustomNode::SetPropertyAsString(OSType code, const TString& value) {
    if (code != 'GRP0') return kNodePropertyNotFoundErr;
    // Observers hear of the grouping when it really changed. Setting the same one again returns
    // success without an event.
    if (SetGroupedBy(GroupByFromName(value.StringRef()))) SendPropertyChanged(code);
    return kNodeNoErr;
}

rstd::optional_err<bool> TCustomNode::PropertyAsBool(OSType code) const {
    switch (code) {
    case 'ICVO':
        return {UseCustomIconViewOptions(), kNodeNoErr};
    case 'LSVO':
        return {UseCustomListViewOptions(), kNodeNoErr};
    case 'an2d':
        return {false, kNodeNoErr};
    case 'bRsV':
        return {BrowseWithCustomViewStyle(), kNodeNoErr};
    default:
        return {false, kNodePropertyNotFoundErr};
    }
}

OSStatus TCustomNode::SetPropertyAsBool(OSType code, bool value) {
    switch (code) {
    case 'bRsV':
        if (SetBrowseWithCustomViewStyle(value)) SendPropertyChanged(code);
        return kNodeNoErr;
    case 'ICVO':
    case 'LSVO':
        // Accepted without effect: these two flags are read from the old options, which are not
        // written here.
        return kNodeNoErr;
    default:
        return kNodePropertyNotFoundErr;
    }
}

OSStatus TCustomNode::GetPropertyAsInt16(OSType code, int16_t& out) const {
    if (code != 'fwvh') {
        out = -1;
        return kNodePropertyNotFoundErr;
    }
    out = RovanWindowViewHeight();
    return kNodeNoErr;
}

OSStatus TCustomNode::SetPropertyAsInt16(OSType code, int16_t value) {
    (void)code;
    (void)value;
    return kNodePropertyNotFoundErr;
}

OSStatus TCustomNode::GetPropertyAsInt32(OSType code, int32_t& out) const {
    if (code != 'vSrn') {
        out = -1;
        return kNodePropertyNotFoundErr;
    }
    out = SavedViewStyleVersion();
    return kNodeNoErr;
}

OSStatus TCustomNode::SetPropertyAsInt32(OSType code, int32_t value) {
    // Unlike the other setters, this one sends no event and leaves it to the caller to act on the
    // result.
    if (code != 'vSrn') return kNodePropertyNotFoundErr;
    // 1 tells the caller that the stored version changed.
    return SetSavedViewStyleVersion(value) ? 1 : 0;
}

OSStatus TCustomNode::GetPropertyAsOSType(OSType code, uint32_t& out) const {
    if (code != 'vstl') {
        out = 0;
        return kNodePropertyNotFoundErr;
    }
    out = ViewStyleToFourCharCode(SavedViewStyle());
    return kNodeNoErr;
}

OSStatus TCustomNode::SetPropertyAsOSType(OSType code, uint32_t value) {
    if (code != 'vstl') return kNodePropertyNotFoundErr;
    if (SetSavedViewStyle(FourCharCodeToViewStyle(value))) SendPropertyChanged(code);
    return kNodeNoErr;
}

OSStatus TCustomNode::GetPropertyAsData(OSType code, Blob& blob) const {
    switch (code) {
    case 'Iloc': {
        // Starts from the too-small status, which stands unless the buffer can take the record.
        // Length is set in both cases, so a caller that failed learns the size to allocate. If
        // GetSpatialData fails, the buffer still receives the record of 0xFF bytes, which the swap
        // leaves as it is, together with the error.
        OSStatus status = kNodeBufferTooSmallErr;
        if (blob.data && blob.capacity >= sizeof(IconSpatialData)) {
            IconSpatialData record;
            status = GetSpatialData(record);
            std::memcpy(blob.data, &record, sizeof record);
            SwapSpatialData(static_cast<uint8_t*>(blob.data));
        }
        blob.length = sizeof(IconSpatialData);
        return status;
    }
    case 'fwi0':
        return GetRovanWindowInfo(blob);
    default:
        return kNodePropertyNotFoundErr;
    }
}

OSStatus TCustomNode::SetPropertyAsData(OSType code, const Blob& blob) {
    // An empty blob is refused before the code is looked at, so it gives the too-small status even
    // for an unknown code. The position is the one property that can be set as data, and bytes
    // beyond the record are ignored.
    if (blob.capacity == 0 || blob.length == 0 || !blob.data) return kNodeBufferTooSmallErr;
    if (code != 'Iloc') return kNodePropertyNotFoundErr;
    if (blob.length < sizeof(IconSpatialData)) return kNodeBufferTooSmallErr;
    // The caller's data is const and may not be aligned, so the bytes are copied into a local
    // record and swapped to host order there.
    IconSpatialData record;
    std::memcpy(&record, blob.data, sizeof record);
    SwapSpatialData(reinterpret_cast<uint8_t*>(&record));
    bool changed = false;
    const OSStatus status = SetSpatialData(record, changed);
    if (status != kNodeNoErr) return status;
    if (changed) SendPropertyChanged(code);
    return kNodeNoErr;
}

OSStatus TCustomNode::GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest) const {
    (void)code;
    (void)withoutRequest;
    // Cleared so that the caller does not keep an array from an earlier call next to the error.
    out = nullptr;
    return kNodePropertyNotFoundErr;
}

OSStatus TCustomNode::SetPropertyAsArray(OSType code, KFArrayRef array) {
    (void)code;
    (void)array;
    return kNodePropertyNotFoundErr;
}

OSStatus TCustomNode::GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const {
    switch (code) {
    case 'bwsp':
        return GetWindowStateSettings(out);
    case 'icvp':
        return GetIconViewSettings(out);
    case 'lsvP':
    case 'lsvC':
        return GetExtendedListViewSettings(code, out);
    case 'lsvp':
        return GetListViewSettings(out);
    default:
        // An unknown code leaves out untouched, unlike the getters above, which reset it.
        return kNodePropertyNotFoundErr;
    }
}

OSStatus TCustomNode::SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary) {
    switch (code) {
    case 'bwsp':
        // A null dictionary removes the entry, as StoreDictionary does the work.
        SetWindowStateSettings(dictionary);
        break;
    case 'icvp':
        SetIconViewSettings(dictionary);
        break;
    case 'lsvp':
        SetListViewSettings(dictionary);
        break;
    case 'lsvP':
    case 'lsvC':
        if (const OSStatus status = SetExtendedListViewSettings(code, dictionary); status != kNodeNoErr)
            return status;
        break;
    default:
        return kNodePropertyNotFoundErr;
    }
    // Sent after a successful store without comparing old and new contents, so setting equal
    // settings again still notifies observers.
    SendPropertyChanged(code);
    return kNodeNoErr;
}

void TCustomNode::RemovePropertyValue(OSType code) {
    bool removed = false;
    switch (code) {
    case 'icvp':
        removed = RemoveIconViewSettings();
        break;
    case 'lsvp':
        removed = RemoveListViewSettings();
        break;
    case 'vstl':
        removed = RemoveSavedViewStyle();
        break;
    case 'GRP0':
        removed = RemoveGroupedBy();
        break;
    case 'bRsV':
        removed = RemoveBrowseWithCustomViewStyle();
        break;
    case 'bwsp':
        removed = RemoveWindowStateSettings();
        break;
    default:
        // Unknown codes are ignored. That includes 'lsvP' and 'lsvC', whose entries go together
        // with 'lsvp' and not on their own.
        return;
    }
    // Removing something that was not stored changes nothing, so observers are not disturbed.
    if (removed) SendPropertyChanged(code);
}
