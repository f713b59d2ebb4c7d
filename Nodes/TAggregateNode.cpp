/*
 * Presents several source folders as one node: their children are merged into a single list, while
 * most other questions go to the primary folder. A population pass on a serial queue builds the
 * list from the sources' iterators, and it is repeated as sources finish listing until none is
 * pending. Then the node counts as populated and announces its completion once. Child events that
 * arrive earlier are queued behind the population and dispatched again on the main thread. The
 * list and the set of pending sources are guarded by one lock, and the populated flag is atomic so
 * that it can be tested without it.
 */
#include "Nodes/TAggregateNode.h"

#include "Nodes/TChildrenIterator.h"
#include "Nodes/TEnableObserverAdaptor.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Object/QODate.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Text/QOUTCDateTime.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TDragOperation.h"
#include "Shared/TDropOperation.h"
#include "Shared/TRunSoon.h"
#include "Shared/rovan_algorithm_extras.h"

#include <chrono>
#include <thread>

namespace {

// A date of the primary folder as the custom node's date (null when there is none).
TQORef<QODate> AggregateDateFrom(const UTCDateTime& date) {
    if (date.highSeconds == 0 && date.lowSeconds == 0 && date.fraction == 0) return {};
    return AdoptQORef(
        (new QODate)->initWithTimeIntervalSinceReferenceDate(QOUTCDateTimeGetAbsoluteTime(date)));
}

// The child events kept before population: added (3), deleted (4) and changed (6).
constexpr uint32_t kDeferredChildKinds = 0x58;
// The option key among a drag's modifiers.
constexpr int16_t kOptionKeyModifier = 0x800;
// The drop action of a drop that would move items into the folder they are already in.
constexpr int16_t kDropActionNone = 8;
// How often a waiting iterator looks at its cancel flag.
constexpr auto kAggregatePollInterval = std::chrono::milliseconds(50);

} // namespace

// -- TAggregatedNodesIterator

TAggregatedNodesIterator::TAggregatedNodesIterator(const TRENodeVector& containers, FetchProperties fetch,
                                                   IterateOver scope, const TNodeObserver* observer)
    : fContainers(containers), fScope(scope), fFetchOption(fetch), fObserver(observer) {}

// The iterator walks the containers one after another and opens each one's own iterator when it is
// first needed. Opened iterators are kept, so a second walk uses them again.
TAggregatedNodesIterator::~TAggregatedNodesIterator() = default;

bool TAggregatedNodesIterator::StartNext() const {
    if (fStartedIterators.size() >= fContainers.size()) return false;
    // The index is read before the new iterator is appended, so with two iterators started it
    // picks the container at index 2.
    fStartedIterators.push_back(std::make_unique<TRENodeIterator>(
        fObserver, fFetchOption, fContainers[fStartedIterators.size()], fScope));
    return true;
}

// Finds the first node at or after the current container, passing over empty ones. Iterators that
// are already open come first, since IsFullyPopulated may have opened some beyond the current
// index, and then the remaining containers are opened. With an empty A and a B holding x and y,
// First opens A, finds nothing, opens B and returns x with the index at 1.
TRENode TAggregatedNodesIterator::FirstFromCurrent() const {
    for (; fCurrentIndex < int64_t(fStartedIterators.size()); ++fCurrentIndex)
        if (TRENode node = fStartedIterators[size_t(fCurrentIndex)]->First()) return node;
    while (StartNext()) {
        fCurrentIndex = int64_t(fStartedIterators.size()) - 1;
        if (TRENode node = fStartedIterators.back()->First()) return node;
    }
    // The index is parked past the last iterator, so further calls to Next keep returning null.
    fCurrentIndex = int64_t(fStartedIterators.size());
    return TRENode();
}

TRENode TAggregatedNodesIterator::First() const {
    fCurrentIndex = 0;
    return FirstFromCurrent();
}

TRENode TAggregatedNodesIterator::Next() const {
    // A negative index means that no walk has begun, so Next then acts as First.
    if (fCurrentIndex < 0) return First();
    if (fCurrentIndex < int64_t(fStartedIterators.size()))
        if (TRENode node = fStartedIterators[size_t(fCurrentIndex)]->Next()) return node;
    // The current container is exhausted, so the walk moves to the next one; an index already at
    // the end stays there.
    if (fCurrentIndex < int64_t(fStartedIterators.size())) ++fCurrentIndex;
    return FirstFromCurrent();
}

// Asks the open iterators first, then opens the rest until one is not complete. Containers after
// that one stay unopened, which also leaves them out of EstimatedSize.
bool TAggregatedNodesIterator::IsFullyPopulated() const {
    for (const auto& iterator : fStartedIterators)
        if (!iterator->IsFullyPopulated()) return false;
    while (StartNext())
        if (!fStartedIterators.back()->IsFullyPopulated()) return false;
    return true;
}

size_t TAggregatedNodesIterator::EstimatedSize() const {
    size_t size = 0;
    for (const auto& iterator : fStartedIterators)
        size += iterator->EstimatedSize();
    return size;
}

// -- TAggregateNode: creation and tear-down

TAggregateNode::TAggregateNode(const TRENodeVector& sources, const TRENode& primaryFolder)
    : fSources(sources), fSourceSet(sources.begin(), sources.end()), fPrimaryFolder(primaryFolder),
      fOwnAdaptor(MakeShared<TOwnAdaptor>()), fPendingSources(sources.begin(), sources.end()) {}

// Undoes the registrations that are still in place.
TAggregateNode::~TAggregateNode() {
    // The adaptors' functions name this object: nothing may reach them once it is gone.
    fOwnAdaptor->fNodeChanged = nullptr;
    fOwnAdaptor->ClearAllObservedNodes();
    // The exchange makes this and AboutToTearDown end the registration on the sources once between
    // them, whichever runs first.
    if (fObservingSources.exchange(false)) ObserverAdaptorForObserving().StopObservingNodes(fSources, 3);
}

// One queue, created on first use, serves every aggregate node. Being serial, it runs an event
// block after the populations queued before it, which DispatchNodeEvent depends on.
QODispatchQueue* TAggregateNode::BackgroundSerialQueue() {
    static QODispatchQueue* const sQueue = QODispatchQueue::Create("AggQueue", QODispatchQueueAttr::Serial());
    return sQueue;
}

// Reports a change of a source as a change of this node, addressed to this node's parent. The
// function is set before the observation starts, so no early notification is lost. It captures the
// bare object pointer, which is why the destructor clears it.
void TAggregateNode::StartContainerForwarding() {
    fOwnAdaptor->fNodeChanged = [this](const TRENode&, const TRENode&, unsigned int property) {
        TNodeEventHandler::SendNodeEvent(
            TNodeEvent(GetParent(), ClientNode(), kNodeEventChildChanged, property));
    };
    fOwnAdaptor->StartObservingNodes(fSources, kNodeNotifyNode);
}

void TAggregateNode::AboutToTearDown() {
    if (fObservingSources.exchange(false)) ObserverAdaptorForObserving().StopObservingNodes(fSources, 3);
    fOwnAdaptor->StopObservingNodes(fSources, kNodeNotifyNode);
}

// -- Population

void TAggregateNode::QueuePopulate() {
    BackgroundSerialQueue()->async([this, client = ClientNode()] {
        (void)client; // keeps this object alive until the population ran
        Populate(false);
    });
}

// Rebuilds the merged list from what the sources can list now. The list may be partial: with
// sources A and B and only A complete, A leaves the pending set, the list is built, and the
// populated flag stays false until a later run finds B complete. A blocking run rebuilds the list
// but neither touches the pending set nor sets the flag.
void TAggregateNode::Populate(bool blocking) {
    std::lock_guard lock(fChildrenLock);
    // Several runs can be queued, one per completed source, so those left over after the final one
    // end here.
    if (fPopulated.load()) return;
    if (!blocking && !fPendingSources.empty()) {
        for (const TRENode& source : fSources) {
            const TRENodeIterator listing(source, 1, 0, nullptr);
            if (listing.IsFullyPopulated()) fPendingSources.erase(source);
        }
    }
    const TAggregatedNodesIterator iterator(fSources, 1, 0, nullptr);
    // Called for its effect: it opens the source iterators, which gives BuildChildList a size
    // estimate to reserve by.
    iterator.IsFullyPopulated();
    fChildren = ISortedNodeList::MakeInDisplayOrder(BuildChildList(iterator));
    // The new list is in place before the flag is set, so whoever sees the flag finds the list.
    // The exchange comes last in the condition, so the flag changes only when all else holds, and
    // the completion event is sent once.
    if (!blocking && iterator.IsFullyPopulated() && fPendingSources.empty() && !fPopulated.exchange(true)) {
        const TRENode client = ClientNode();
        ForwardNodeEvent(TNodeEvent(client, client, kNodeEventOpenSyncCompleted, 0));
    }
}

// Passes each source child through SubstituteNode, where null leaves the child out. The preloaded
// nodes are appended without substitution, and null ones are skipped. The result is in source
// order; the caller's list puts it in display order.
TRENodeVector TAggregateNode::BuildChildList(const ICustomNodeIterator& iterator) const {
    TRENodeVector list;
    list.reserve(iterator.EstimatedSize() + 1);
    for (TRENode node = iterator.First(); node; node = iterator.Next())
        if (TRENode shown = SubstituteNode(TRENode(), node, true)) list.push_back(std::move(shown));
    for (TRENode& extra : PreloadNodes())
        if (extra) list.push_back(std::move(extra));
    return list;
}

TRENodeVector TAggregateNode::PreloadNodes() const {
    return TRENodeVector();
}

// The base class shows each child as it is. An override must give the same answer for additions
// and deletions, or NodeDeleted would look for a node other than the one NodeAdded inserted.
TRENode TAggregateNode::SubstituteNode(const TRENode& parent, const TRENode& child, bool fromBuild) const {
    (void)parent;
    (void)fromBuild;
    return child;
}

// -- Children

void TAggregateNode::AddToChildren(const TRENode& parent, const TRENode& node, bool announce) {
    (void)parent;
    bool added = false;
    {
        std::lock_guard lock(fChildrenLock);
        // A node can be added before the first population, so the list may have to be created
        // here.
        if (!fChildren) fChildren = ISortedNodeList::MakeInDisplayOrder(TRENodeVector());
        added = fChildren->AddNodes(TRENodeVector{node});
    }
    // The event goes out after the lock is released, because a receiver may ask for the children,
    // and NewIterator takes the same lock.
    if (added && announce) ForwardNodeEvent(TNodeEvent(ClientNode(), node, kNodeEventChildAdded, 0));
}

void TAggregateNode::RemoveFromChildren(const TRENode& parent, const TRENode& node, bool announce) {
    (void)parent;
    bool removed = false;
    {
        std::lock_guard lock(fChildrenLock);
        removed = fChildren && fChildren->RemoveNodes(TRENodeVector{node});
    }
    if (removed && announce) ForwardNodeEvent(TNodeEvent(ClientNode(), node, kNodeEventChildDeleted, 0));
}

// Updates the list without announcing it, as NodeDeleted does too; a null substitute means that
// the child is not shown.
void TAggregateNode::NodeAdded(const TRENode& parent, const TRENode& child) {
    if (const TRENode shown = SubstituteNode(parent, child, false)) AddToChildren(parent, shown, false);
}

void TAggregateNode::NodeDeleted(const TRENode& parent, const TRENode& child) {
    if (const TRENode shown = SubstituteNode(parent, child, false)) RemoveFromChildren(parent, shown, false);
}

void TAggregateNode::NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) {
    (void)parent;
    // Other properties do not affect the order, so they cost no re-sort.
    if (property != 'pnam' && property != 'dnam') return;
    std::lock_guard lock(fChildrenLock);
    if (fChildren) fChildren->ResortNodes(TRENodeVector{child});
}

// Each completed source queues another population, since the one that completes the set is not
// known beforehand.
void TAggregateNode::NodeOpenSyncCompleted(const TRENode& node) {
    (void)node;
    if (!fPopulated.load()) QueuePopulate();
}

std::unique_ptr<ICustomNodeIterator> TAggregateNode::NewIterator(const TNodeObserver* observer,
                                                                 FetchProperties fetch, IterateOver scope,
                                                                 std::atomic<bool>* cancel) const {
    (void)fetch;
    // The wait needs all four conditions: no observer to be told later, a flag to cancel by, a
    // thread other than the main one, and an unfinished population. Otherwise the caller gets the
    // list as it stands, perhaps partial or empty.
    if (!observer && cancel && !IsMainThread() && !fPopulated.load()) {
        while (!fPopulated.load()) {
            // Null means cancelled, not empty; the flag is noticed after about one poll interval
            // at most.
            if (cancel->load()) return nullptr;
            std::this_thread::sleep_for(kAggregatePollInterval);
        }
    }
    std::lock_guard lock(fChildrenLock);
    return std::make_unique<TChildrenIterator>(fChildren ? fChildren->Order() : TRENodeVector(), scope, true);
}

int64_t TAggregateNode::ChildrenCount(IterateOver scope) const {
    (void)scope;
    // A count is asked of a node held const; the blocking population changes only the list.
    if (!fPopulated.load()) const_cast<TAggregateNode*>(this)->BlockingSync(false);
    // The user's setting for showing all files decides whether hidden children are counted.
    const IterateOver over = RV_TUserDefaults::showAllFiles() ? 0 : kIterateOverVisible;
    const std::unique_ptr<ICustomNodeIterator> iterator = NewIterator(nullptr, 0, over, nullptr);
    if (!iterator) return -1;
    int64_t count = 0;
    for (TRENode node = iterator->First(); node; node = iterator->Next())
        ++count;
    return count;
}

// -- Observation and events

OSStatus TAggregateNode::StartObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    // Worked out before the registration below, which would make the observer look as if it
    // already watched the children. An observer that adds child notification before the population
    // is finished is told that the listing has started, and a population is queued for it.
    const bool announceStart = (options & kNodeNotifyChildren) &&
                               !(NotificationOptionsForObserver(observer) & kNodeNotifyChildren) &&
                               !fPopulated.load();
    {
        std::lock_guard lock(ObserverMapMutex());
        if (const OSStatus status = TCustomNode::StartObserving(observer, options)) return status;
    }
    // The node's own adaptor is registered by the first observer only, while each observer is also
    // registered on the sources directly.
    if (!fObservingSources.exchange(true)) ObserverAdaptorForObserving().StartObservingNodes(fSources, 3);
    observer.StartObservingNodes(fSources, options);
    if (announceStart) {
        const TRENode client = ClientNode();
        ForwardNodeEvent(std::static_pointer_cast<TNodeObserver>(observer.weak_from_this().lock()),
                         TNodeEvent(client, client, kNodeEventOpenSyncStarted, 0));
        QueuePopulate();
    }
    return kNodeNoErr;
}

void TAggregateNode::StopObserving(TNodeObserver& observer, NodeNotificationOptions options) {
    TCustomNode::StopObserving(observer, options);
    // The observer's own registrations on the sources end with it; the node's adaptor keeps
    // watching the sources for the observers that remain, until AboutToTearDown.
    observer.StopObservingNodes(fSources, options);
}

void TAggregateNode::DispatchNodeEvent(const TNodeEvent& event) {
    const NodeEventKind kind = event.Kind();
    // An event whose parent is also among its children concerns that node itself, here a source,
    // rather than something inside it.
    if (rovan_algorithm_extras::find(event.Children(), event.Parent()) != event.Children().end()) {
        if (kind == kNodeEventOpenSyncCompleted) {
            // A source's listing completed: the aggregate announces its own completion once, when
            // its list is built, so the source's event goes no further.
            NodeOpenSyncCompleted(event.Parent());
        } else if (kind == kNodeEventSyncCompleted) {
            TCustomNode::DispatchNodeEvent(event);
        } else if (kind == kNodeEventChanged || kind == kNodeEventChildListUpdated) {
            const TRENode client = ClientNode();
            // The event is re-addressed to the aggregate, since its observers know this node and
            // not the source. Kinds not named above end here.
            ForwardNodeEvent(TNodeEvent(client, client, kind, event.Property()));
        }
        return;
    }
    // With the list complete, child events take the ordinary path through the base class.
    if (fPopulated.load()) {
        TCustomNode::DispatchNodeEvent(event);
        return;
    }
    // The bound on the kind keeps the shift within 32 bits. Kind 4 gives 0x10, which is in the
    // mask 0x58; kind 5 gives 0x20, which is not, so that event is dropped.
    if (kind >= 32 || !((1u << kind) & kDeferredChildKinds)) return;
    // Behind the population queued before it; back on the main thread once the list exists.
    BackgroundSerialQueue()->async([this, client = ClientNode(), copy = TNodeEvent(event)]() mutable {
        // If sources are still pending the event is dropped, as the next population reads the
        // sources again.
        if (!fPopulated.load()) return;
        TRunSoon::Post([this, client = std::move(client), copy = std::move(copy)] {
            (void)client; // keeps this object alive until the event is handled
            DispatchNodeEvent(copy);
        });
    });
}

// -- Ancestry and drops

bool TAggregateNode::IsAncestorOf(const TRENode& node) const {
    if (fPopulated.load()) {
        std::lock_guard lock(fChildrenLock);
        // The list is asked first because it can hold nodes that lie under none of the sources,
        // such as preloaded or substituted ones.
        if (fChildren && fChildren->Contains(node)) return true;
    }
    for (const TRENode& source : fSources)
        if (source.IsFileAncestorOf(node)) return true;
    return false;
}

bool TAggregateNode::IsOrIsAncestorOf(const TRENode& node) const {
    return node == ClientNode() || IsSource(node) || IsAncestorOf(node);
}

bool TAggregateNode::IsParentOfAny(const TRENodeVector& nodes) const {
    const TRENode client = ClientNode();
    for (const TRENode& node : nodes) {
        // An aggregate among the nodes is tested as this node, a source or a descendant at some
        // depth. An ordinary node counts only when its direct parent is this node or a source, so
        // an item two levels down does not.
        if (FindWithType<TAggregateNode>(node)) {
            if (IsOrIsAncestorOf(node)) return true;
        } else {
            const TRENode parent = node.GetParent();
            if (parent == client || IsSource(parent)) return true;
        }
    }
    return false;
}

bool TAggregateNode::AcceptsDrag(const TDropOperation& drop) const {
    return drop.NodeAcceptsDrop(fPrimaryFolder);
}

int16_t TAggregateNode::DropAction(const TDropOperation& drop, int16_t modifiers) const {
    // Dropping items where they already are is refused unless the Option key is held: modifiers of
    // 0x800 skip this test and let the primary folder decide.
    if (TDropOperation::IsCurrentDropTargetItem(ClientNode()) && !(modifiers & kOptionKeyModifier) &&
        IsParentOfAny(drop.AllNodes()))
        return kDropActionNone;
    return drop.AcceptableDropActionsForNode(fPrimaryFolder, modifiers, 0xffffffffu);
}

OSStatus TAggregateNode::ReceiveDrag(TDropOperation& drop, std::shared_ptr<ISpawnOrigin> origin,
                                     bool onItem) {
    short modifiers = 0;
    drop.GetModifiers(&modifiers, nullptr, nullptr);
    // The same refusal as in DropAction, made again at the drop itself, but without asking whether
    // this node is the current target.
    if (IsParentOfAny(drop.AllNodes()) && !(modifiers & kOptionKeyModifier)) {
        TDragOperation::DropWasReceived();
        return TDropOperation::kDropNotHandled;
    }
    // Dropped items go to the primary folder, never to another source.
    return drop.ReceiveDropOnNode(fPrimaryFolder, std::move(origin), onItem).first;
}

// -- Answers of the sources

TRENode TAggregateNode::FindChild(const TString& name) const {
    for (const TRENode& source : fSources)
        if (TRENode child = source.FindChild(name)) return child;
    return TRENode();
}

void TAggregateNode::Sync() {
    for (const TRENode& source : fSources)
        source.Sync();
}

void TAggregateNode::BlockingSync(bool flag) {
    for (const TRENode& source : fSources)
        source.BlockingSync(flag);
}

// Adds one size over all sources, or gives -1 while the answer is incomplete. Sizes 100 and 50
// give 150, but 100 and a negative value give -1, because a partial sum would look like a final
// size.
int64_t TAggregateNode::SumOfSourceSizes(int64_t (TRENode::*size)() const) const {
    if (!fPopulated.load()) return -1;
    OSStatus status = kNodeNoErr;
    int64_t sum = 0;
    for (const TRENode& source : fSources) {
        const int64_t value = (source.*size)();
        if (value < 0) {
            status = kNodeValuePendingErr;
            break;
        }
        sum += value;
    }
    return status == kNodeNoErr ? sum : -1;
}

int64_t TAggregateNode::GetPhysicalSizeAsync() const {
    return SumOfSourceSizes(&TRENode::GetPhysicalSizeAsync);
}

int64_t TAggregateNode::GetLogicalSizeAsync() const {
    return SumOfSourceSizes(&TRENode::GetLogicalSizeAsync);
}

int64_t TAggregateNode::GetDeepVisibleItemCount() const {
    return SumOfSourceSizes(&TRENode::GetDeepVisibleItemCount);
}

// -- Answers of the primary folder

uint32_t TAggregateNode::GetPermissions(uint32_t requested) const {
    // The mask clears some permissions for the aggregate even where the primary folder grants
    // them.
    return fPrimaryFolder.GetPermissions(requested) & 0xffeddc04u;
}

// The flags describe the primary folder alone, and the other sources have no say, even where they
// differ.
NodeKindFlags TAggregateNode::NodeIs(NodeKindFlags mask) const {
    return fPrimaryFolder.NodeIs(mask);
}

VolumeAttributes TAggregateNode::VolumeIs(VolumeAttributes mask) const {
    return fPrimaryFolder.VolumeIs(mask);
}

TRENode TAggregateNode::GetVolume() const {
    return fPrimaryFolder.GetVolume();
}

OSStatus TAggregateNode::GetAsFSRef(FSRef& out) const {
    return fPrimaryFolder.GetAsFSRef(out);
}

TQORef<QOURL> TAggregateNode::URL() const {
    return fPrimaryFolder.URL();
}

TString TAggregateNode::GetTypeIdentifier() const {
    return fPrimaryFolder.GetTypeIdentifier(false);
}

TString TAggregateNode::GetKindString() const {
    return fPrimaryFolder.GetKindString(false);
}

TQORef<QODate> TAggregateNode::GetLastUsedDate() const {
    return AggregateDateFrom(fPrimaryFolder.GetLastUsedDate());
}

TQORef<QODate> TAggregateNode::GetCreationDate() const {
    return AggregateDateFrom(fPrimaryFolder.GetCreationDate());
}

TQORef<QODate> TAggregateNode::GetModificationDate() const {
    return AggregateDateFrom(fPrimaryFolder.GetModificationDate());
}

TIconRef TAggregateNode::Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const {
    return fPrimaryFolder.Icon(size, options, outLabel, flag);
}

TQORef<QOImage> TAggregateNode::IconImage(uint32_t size, double scale, bool flag) const {
    return TQORef<QOImage>(fPrimaryFolder.IconImage(size, scale, flag, false, false));
}

bool TAggregateNode::IconIsFetched() const {
    return fPrimaryFolder.IconIsFetched();
}

rstd::optional_err<TString> TAggregateNode::PropertyAsString(OSType code) const {
    return fPrimaryFolder.PropertyAsString(code);
}

OSStatus TAggregateNode::SetPropertyAsString(OSType code, const TString& value) {
    // Writes reach the primary folder itself, so a property set on the aggregate changes that real
    // folder, and the matching getter reads it back from there.
    return fPrimaryFolder.SetPropertyAsString(code, value);
}

rstd::optional_err<bool> TAggregateNode::PropertyAsBool(OSType code) const {
    return fPrimaryFolder.PropertyAsBool(code);
}

OSStatus TAggregateNode::SetPropertyAsBool(OSType code, bool value) {
    return fPrimaryFolder.SetPropertyAsBool(code, value, true);
}

OSStatus TAggregateNode::GetPropertyAsInt16(OSType code, int16_t& out) const {
    return fPrimaryFolder.GetPropertyAsInt16(code, out, true);
}

OSStatus TAggregateNode::SetPropertyAsInt16(OSType code, int16_t value) {
    return fPrimaryFolder.SetPropertyAsInt16(code, value);
}

OSStatus TAggregateNode::GetPropertyAsInt32(OSType code, int32_t& out) const {
    return fPrimaryFolder.GetPropertyAsInt32(code, out);
}

OSStatus TAggregateNode::SetPropertyAsInt32(OSType code, int32_t value) {
    return fPrimaryFolder.SetPropertyAsInt32(code, value);
}

OSStatus TAggregateNode::GetPropertyAsOSType(OSType code, uint32_t& out) const {
    return fPrimaryFolder.GetPropertyAsOSType(code, out);
}

OSStatus TAggregateNode::SetPropertyAsOSType(OSType code, uint32_t value) {
    return fPrimaryFolder.SetPropertyAsOSType(code, value);
}

OSStatus TAggregateNode::GetPropertyAsData(OSType code, Blob& blob) const {
    return fPrimaryFolder.GetPropertyAsData(code, blob);
}

OSStatus TAggregateNode::SetPropertyAsData(OSType code, const Blob& blob) {
    return fPrimaryFolder.SetPropertyAsData(code, blob, false);
}

OSStatus TAggregateNode::GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest) const {
    return fPrimaryFolder.GetPropertyAsArray(code, out, withoutRequest);
}

OSStatus TAggregateNode::SetPropertyAsArray(OSType code, KFArrayRef array) {
    return fPrimaryFolder.SetPropertyAsArray(code, array);
}

OSStatus TAggregateNode::GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const {
    return fPrimaryFolder.GetPropertyAsDictionary(code, out);
}

OSStatus TAggregateNode::SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary) {
    return fPrimaryFolder.SetPropertyAsDictionary(code, dictionary);
}

OSStatus TAggregateNode::GetRovanWindowInfo(Blob& blob) const {
    (void)blob;
    // Window information is not taken from the primary folder; the blob is left untouched, so
    // callers must go by the status.
    return kNodePropertyNotFoundErr;
}

OSStatus TAggregateNode::GetSpatialData(IconSpatialData& out) const {
    (void)out;
    return kNodePropertyNotFoundErr;
}

OSStatus TAggregateNode::SetSpatialData(const IconSpatialData& data, bool& changed) {
    (void)data;
    // Nothing is stored, so the caller is told that nothing changed as well as given the error.
    changed = false;
    return kNodePropertyNotFoundErr;
}
