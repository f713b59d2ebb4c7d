/*
 * Gathers child events per parent in fBatches and puts the observer on a class-wide waiting list
 * with a due time. RunDeferredHandlers later walks the observers on the main thread and calls
 * ProcessDeferredEvents on those that are due; this leaves the waiting list, swaps the batches out
 * and hands them to the virtual handlers. Membership of the waiting list is what permits a
 * delivery: without it ProcessDeferredEvents returns at once. Flushing and the end of a hold reach
 * the same method without looking at the due time.
 */
#include "Nodes/TCoalescingNodeObserver.h"

#include "Platform/Object/QOCheck.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TRunAfter.h"
#include "Shared/TRunSoon.h"
#include "Shared/TTime.h"

#include <algorithm>
#include <limits>

// ---------------------------------------------------------------------------------------------
// TCoalescedEvents

void TCoalescedEvents::ComputeAddedAndRemovedNodes() {
    // The lists are rebuilt from the counts, so a second call does not double them. A child added
    // twice and deleted once has count 1 and appears once in fAdded; one added and then deleted
    // has count 0 and is not reported.
    fAdded.clear();
    fRemoved.clear();
    for (const auto& [child, count] : fNetCounts) {
        if (count > 0)
            fAdded.push_back(child);
        else if (count < 0)
            fRemoved.push_back(child);
    }
}

// ---------------------------------------------------------------------------------------------
// Class state

namespace {

using WeakObserver = std::weak_ptr<TCoalescingNodeObserver>;

std::recursive_mutex& CoalescingNodeObserversLock() {
    // Allocated once and never deleted, so an observer destroyed during process exit can still
    // lock it from its destructor. The two lists below are kept alive in the same way.
    static std::recursive_mutex* const gObserversLock = new std::recursive_mutex;
    return *gObserversLock;
}

// Every coalescing observer, in creation order (under the class lock).
std::vector<WeakObserver>& CoalescingObservers() {
    static std::vector<WeakObserver>* const sCoalescingObservers = new std::vector<WeakObserver>;
    return *sCoalescingObservers;
}

// The observers with batches waiting, each at most once, in registration order (under the class
// lock).
std::vector<WeakObserver>& DeferredObservers() {
    static std::vector<WeakObserver>* const sDeferredObservers = new std::vector<WeakObserver>;
    return *sDeferredObservers;
}

// The main thread's: a pass is posted; the nesting of the pass; the timed retry.
bool sPendingRunDeferredHandlers = false;
int32_t sReenter = 0;
TRunAfterToken& ScheduledDeferredHandlersToken() {
    static TRunAfterToken* const sScheduledDeferredHandlersToken = new TRunAfterToken;
    return *sScheduledDeferredHandlersToken;
}

uint64_t Now() {
    return TTime::MicrosecondsSinceStartup();
}

// Whether the entry refers to the observer of `self` (compared by owner: nothing is locked, so no
// observer can end inside a walk of the lists).
template <class Self> bool Refers(const WeakObserver& entry, const std::weak_ptr<Self>& self) {
    // Ownership comparison also works for an expired entry, which is why callers test expired()
    // separately.
    return !entry.owner_before(self) && !self.owner_before(entry);
}

// Runs `action` on the observer later on the main thread, if it still exists then.
void PostToObserver(const std::weak_ptr<TNodeEventHandler>& weak, void (TCoalescingNodeObserver::*action)()) {
    // The weak pointer keeps a posted call from prolonging the observer's life, while the locked
    // one holds it for the length of the action.
    TRunSoon::PostNonNestedDetails(rstd::unique_function<void()>([weak, action] {
        if (std::shared_ptr<TNodeEventHandler> handler = weak.lock())
            (static_cast<TCoalescingNodeObserver*>(handler.get())->*action)();
    }));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCoalescingNodeObserver

TCoalescingNodeObserver::TCoalescingNodeObserver(TMakeSharedSteps& steps) : TNodeObserver(steps) {
    // No shared pointer to this object is available while its constructors run, so joining the
    // class list is left to a step.
    steps.push_back([this] {
        std::lock_guard lock(CoalescingNodeObserversLock());
        CoalescingObservers().push_back(SharedSelf<TCoalescingNodeObserver>());
    });
}

TCoalescingNodeObserver::~TCoalescingNodeObserver() {
    // The last strong reference is gone by now, so this observer's own entries already count as
    // expired and are swept out with any others.
    UnregisterExpiredEventHandlers();
}

bool TCoalescingNodeObserver::IsWaitingLocked() const {
    const std::weak_ptr<const TNodeEventHandler> self = weak_from_this();
    const std::vector<WeakObserver>& waiting = DeferredObservers();
    return std::any_of(waiting.begin(), waiting.end(),
                       [&](const WeakObserver& w) { return !w.expired() && Refers(w, self); });
}

bool TCoalescingNodeObserver::HasRegisteredForDeferredEvents() const {
    std::lock_guard lock(CoalescingNodeObserversLock());
    return IsWaitingLocked();
}

void TCoalescingNodeObserver::RegisterDeferredEventHandlerIfNeeded() {
    std::lock_guard lock(CoalescingNodeObserversLock());
    // An observer already waiting keeps its due time. Further events in the same cycle therefore
    // cannot push the delivery back, however long the storm lasts.
    if (IsWaitingLocked()) return;
    const uint64_t now = Now();
    // With the last event at 1,000,000 and now at 1,500,000, the quiet interval runs until
    // 1,833,350, so a first back-off of 166,670 makes the batch due at 1,666,670. The next cycle
    // of the same storm waits 333,340, and the cap is reached after twenty steps.
    if (!fDeliverEventImmediately && now < fLastEventTime + kQuietIntervalMicroseconds) {
        // The previous event came less than the quiet interval ago: a storm goes on.
        fBackOff = std::min(fBackOff + kBackOffStepMicroseconds, kBackOffCapMicroseconds);
        fDueTime = now + fBackOff;
    } else {
        fDueTime = now;
    }
    DeferredObservers().push_back(SharedSelf<TCoalescingNodeObserver>());
}

// Leaves the batches and the due time as they are. What was collected stays undelivered until
// another event registers the observer again.
void TCoalescingNodeObserver::UnregisterDeferredEventHandler() {
    std::lock_guard lock(CoalescingNodeObserversLock());
    const std::weak_ptr<TNodeEventHandler> self = weak_from_this();
    std::vector<WeakObserver>& waiting = DeferredObservers();
    auto it = std::find_if(waiting.begin(), waiting.end(),
                           [&](const WeakObserver& w) { return !w.expired() && Refers(w, self); });
    if (it != waiting.end()) waiting.erase(it);
}

// The reference may be used only while the spin lock is held, because a delivery swaps the map out
// under that lock and then reads the batches without it.
TCoalescedEvents& TCoalescingNodeObserver::GetCoalescedEvents(const TRENode& parent) {
    RegisterDeferredEventHandlerIfNeeded();
    std::shared_ptr<TCoalescedEvents>& batch = fBatches[parent];
    if (!batch) batch = std::make_shared<TCoalescedEvents>();
    return *batch;
}

void TCoalescingNodeObserver::HandleNodeChildEvent(const TRENode& parent, const TRENode& child,
                                                   NodeEventKind kind) {
    TCoalescedEvents& batch = GetCoalescedEvents(parent);
    if (kind == kNodeEventChildAdded)
        ++batch.fNetCounts[child];
    else if (kind == kNodeEventDeleted || kind == kNodeEventChildDeleted)
        --batch.fNetCounts[child];
    // Set after GetCoalescedEvents, because registering compares the present with the previous
    // event's time. Set earlier, it would make every event look like part of a storm.
    fLastEventTime = Now();
}

void TCoalescingNodeObserver::NodeAdded(const TRENode& parent, const TRENode& child) {
    std::lock_guard lock(fLock);
    HandleNodeChildEvent(parent, child, kNodeEventChildAdded);
}

void TCoalescingNodeObserver::NodeDeleted(const TRENode& parent, const TRENode& child) {
    std::lock_guard lock(fLock);
    // A node reported as its own parent was itself deleted. The count goes into its own batch,
    // where delivery later finds the parent among the removed nodes and can clear its observation.
    HandleNodeChildEvent(parent, child, parent == child ? kNodeEventDeleted : kNodeEventChildDeleted);
}

void TCoalescingNodeObserver::NodeChanged(const TRENode& parent, const TRENode& child,
                                          unsigned int property) {
    std::lock_guard lock(fLock);
    TCoalescedEvents& batch = GetCoalescedEvents(parent);
    // A change with property 0 still registers the observer and counts as recent activity, but
    // adds nothing to deliver.
    if (property != 0) batch.fChanged.emplace_back(child, property);
    fLastEventTime = Now();
}

void TCoalescingNodeObserver::StopObservingNode(const TRENode& node, NodeNotificationOptions options) {
    TNodeObserver::StopObservingNode(node, options);
    // The batch is kept while the node is still observed under other options.
    if (IsObservingNode(node)) return;
    // Declared before the lock, so it is destroyed after it, and the batch's nodes are not
    // released inside the spin lock.
    std::shared_ptr<TCoalescedEvents> dropped; // ends after the lock
    std::lock_guard lock(fLock);
    auto it = fBatches.find(node);
    if (it == fBatches.end()) return;
    dropped = std::move(it->second);
    fBatches.erase(it);
}

void TCoalescingNodeObserver::DispatchSingleNodeEventDetails(const TNodeEvent& event) {
    const TRENode& parent = event.Parent();
    switch (event.Kind()) {
    case kNodeEventMDAttributeSyncComplete:
        // Waiting batches go out first, so handlers learn of the children before the completion
        // event is passed on.
        if (HasRegisteredForDeferredEvents()) ProcessDeferredEvents();
        break;
    case kNodeEventChildListUpdated: {
        // The set merges repeated updates of one parent into a single later call. Registering is
        // needed even though no batch is made, since an observer that is not waiting would never
        // reach the pending updates.
        fPendingChildListUpdates.insert(parent);
        std::lock_guard lock(fLock);
        RegisterDeferredEventHandlerIfNeeded();
        fLastEventTime = Now();
        return;
    }
    case kNodeEventDeleted:
        // Without the nil test and without clearing: clearing follows delivery.
        NodeDeleted(parent, event.Children().front());
        return;
    case kNodeEventOpenSyncCompleted:
        // A query that has finished opening drops its pending update, though the completion event
        // itself still goes to the base class.
        if (parent.NodeIsAll(kNodeIsQuery)) fPendingChildListUpdates.erase(parent);
        break;
    default:
        break;
    }
    TNodeObserver::DispatchSingleNodeEventDetails(event);
}

void TCoalescingNodeObserver::DispatchMultiNodeEventDetails(const TNodeEvent& event) {
    // Each deletion is counted separately, so it can cancel against an earlier addition of the
    // same child in the batch.
    if (event.Kind() == kNodeEventDeleted) {
        for (const TRENode& child : event.Children())
            NodeDeleted(event.Parent(), child);
        return;
    }
    TNodeObserver::DispatchMultiNodeEventDetails(event);
}

void TCoalescingNodeObserver::FlushEvents() {
    // Neither the due time nor the hold count is consulted, so a flush delivers even during a
    // back-off or a hold.
    if (HasRegisteredForDeferredEvents()) ProcessDeferredEvents();
}

void TCoalescingNodeObserver::ProcessDeferredEvents() {
    {
        // The observer leaves the waiting list before its batches are taken. In the opposite
        // order, an event arriving between the two steps would find the observer still listed, not
        // register, and then be stranded when the entry is erased. The class lock is released
        // before the spin lock is taken, because event operations take them nested the other way
        // round.
        std::lock_guard lock(CoalescingNodeObserversLock());
        const std::weak_ptr<TNodeEventHandler> self = weak_from_this();
        std::vector<WeakObserver>& waiting = DeferredObservers();
        auto it = std::find_if(waiting.begin(), waiting.end(),
                               [&](const WeakObserver& w) { return !w.expired() && Refers(w, self); });
        if (it == waiting.end()) return;
        waiting.erase(it);
    }
    std::unordered_map<TRENode, std::shared_ptr<TCoalescedEvents>> batches;
    {
        std::lock_guard lock(fLock);
        // The storm is over: the next cycle starts without back-off.
        if (Now() >= fLastEventTime + kQuietIntervalMicroseconds) {
            // Otherwise the back-off is kept, so a storm that goes on after this delivery waits
            // one step longer next time.
            fLastEventTime = 0;
            fBackOff = 0;
        }
        fDueTime = 0;
        batches.swap(fBatches);
    }
    if (!fSupportsBulkEventHandling) {
        // Batches with deletions first.
        std::vector<TRENode> later;
        for (auto& [parent, batch] : batches) {
            batch->ComputeAddedAndRemovedNodes();
            if (!batch->fRemoved.empty())
                HandleDeferredEventsForNode(parent, batch);
            else
                later.push_back(parent);
        }
        for (const TRENode& parent : later)
            HandleDeferredEventsForNode(parent, batches[parent]);
    } else {
        // The maps point into the batches held by this call, so a bulk handler must copy what it
        // wants to keep. A parent appears in a map only when it has something of that kind, so the
        // lists are never empty.
        std::map<TRENode, const TRENodeVector*> added, deleted;
        std::map<TRENode, const TNodeChanges*> changed;
        for (auto& [parent, batch] : batches) {
            batch->ComputeAddedAndRemovedNodes();
            if (!batch->fAdded.empty()) added[parent] = &batch->fAdded;
            if (!batch->fChanged.empty()) changed[parent] = &batch->fChanged;
            if (!batch->fRemoved.empty()) deleted[parent] = &batch->fRemoved;
        }
        HandleDeferredEventsInBulk(added, changed, deleted);
    }
    // Updates follow the batches, so the children are already reported when the list is announced
    // as updated. Swapping the set out lets a handler add to it; such additions wait for the next
    // delivery.
    std::set<TRENode> updates;
    updates.swap(fPendingChildListUpdates);
    for (const TRENode& parent : updates)
        NodeOpenChildListUpdated(parent);
}

void TCoalescingNodeObserver::HandleDeferredEventsForNode(const TRENode& parent,
                                                          std::shared_ptr<TCoalescedEvents> batch) {
    if (!batch->fAdded.empty()) NodesAdded(parent, batch->fAdded);
    if (!batch->fChanged.empty()) NodesChanged(parent, batch->fChanged);
    if (batch->fRemoved.empty()) return;
    NodesDeleted(parent, batch->fRemoved);
    // Clearing comes last, after the handlers have heard of the deletion, and only when the parent
    // itself was deleted. Losing a child leaves the observation in place.
    if (ClearsObserversOnNodeDeleted() &&
        std::find(batch->fRemoved.begin(), batch->fRemoved.end(), parent) != batch->fRemoved.end())
        ClearObservedNode(parent);
}

void TCoalescingNodeObserver::HandleDeferredEventsInBulk(
    const std::map<TRENode, const TRENodeVector*>& added,
    const std::map<TRENode, const TNodeChanges*>& changed,
    const std::map<TRENode, const TRENodeVector*>& deleted) {
    if (!added.empty()) BulkNodesAdded(added);
    if (!changed.empty()) BulkNodesChanged(changed);
    if (!deleted.empty()) BulkNodesDeleted(deleted);
    if (!ClearsObserversOnNodeDeleted()) return;
    // The same rule as for single delivery, applied once all the bulk handlers have run.
    for (const auto& [parent, removed] : deleted)
        if (std::find(removed->begin(), removed->end(), parent) != removed->end()) ClearObservedNode(parent);
}

void TCoalescingNodeObserver::NodesAdded(const TRENode&, const TRENodeVector&) {}
void TCoalescingNodeObserver::NodesChanged(const TRENode&, const TNodeChanges&) {}
void TCoalescingNodeObserver::NodesDeleted(const TRENode&, const TRENodeVector&) {}
void TCoalescingNodeObserver::BulkNodesAdded(const std::map<TRENode, const TRENodeVector*>&) {}
void TCoalescingNodeObserver::BulkNodesChanged(const std::map<TRENode, const TNodeChanges*>&) {}
void TCoalescingNodeObserver::BulkNodesDeleted(const std::map<TRENode, const TRENodeVector*>&) {}

// -- Holding delivery

void TCoalescingNodeObserver::DelayNodeEventHandling(std::chrono::duration<double> seconds) {
    // The first hold puts the observer on the waiting list, so the delivery at the end of the hold
    // does not return early. Holds overlap by counting: one of 1 second at time 0 and one of 2
    // seconds at 0.5 bring the count to 2, then 1 at time 1, and 0 with a delivery at 2.5.
    if (fDelayCount == 0) {
        std::lock_guard lock(fLock);
        RegisterDeferredEventHandlerIfNeeded();
    }
    ++fDelayCount;
    const std::weak_ptr<TNodeEventHandler> weak = weak_from_this();
    TRunAfter::PostDetails(seconds.count(), false, rstd::unique_function<void()>([weak] {
                               if (std::shared_ptr<TNodeEventHandler> handler = weak.lock())
                                   static_cast<TCoalescingNodeObserver*>(handler.get())->ReenableEvents();
                           }));
}

void TCoalescingNodeObserver::ReenableEvents() {
    // Timers of cancelled holds still fire; with the count at zero they do nothing, and the
    // unsigned count does not wrap.
    if (fDelayCount == 0) return;
    if (--fDelayCount == 0) PostToObserver(weak_from_this(), &TCoalescingNodeObserver::ProcessDeferredEvents);
}

void TCoalescingNodeObserver::CancelDelayedNodeEventHandling() {
    if (fDelayCount == 0) return;
    fDelayCount = 0;
    if (IsMainThread())
        ProcessDeferredEvents();
    else
        PostToObserver(weak_from_this(), &TCoalescingNodeObserver::ProcessDeferredEvents);
}

uint64_t TCoalescingNodeObserver::BackOffForTesting() {
    std::lock_guard lock(fLock);
    return fBackOff;
}

// -- Class operations

void TCoalescingNodeObserver::CancelAllDelayedNodeEventHandling() {
    // Works on a copy with the class lock released, since each delivery erases its observer from
    // the waiting list and runs handlers that may register others.
    std::vector<WeakObserver> waiting;
    {
        std::lock_guard lock(CoalescingNodeObserversLock());
        waiting = DeferredObservers();
    }
    for (const WeakObserver& weak : waiting)
        if (std::shared_ptr<TCoalescingNodeObserver> observer = weak.lock())
            observer->CancelDelayedNodeEventHandling();
}

void TCoalescingNodeObserver::UnregisterExpiredEventHandlers() {
    std::lock_guard lock(CoalescingNodeObserversLock());
    const auto expired = [](const WeakObserver& w) { return w.expired(); };
    std::erase_if(CoalescingObservers(), expired);
    std::erase_if(DeferredObservers(), expired);
}

void TCoalescingNodeObserver::RunDeferredHandlers() {
    QO_DEBUG_CHECK(IsMainThread(), "coalesced node events are delivered on the main thread");
    // Lowered again when the pass ends, also by an exception.
    struct StReenter {
        StReenter() { ++sReenter; }
        ~StReenter() { --sReenter; }
    } reenter;
    // A pass from inside a handler: the outer pass finishes the round.
    if (sReenter > 1) return;
    // This pass works out the next retry afresh, so an earlier timer is dropped to leave at most
    // one outstanding.
    TRunAfter::Cancel(ScheduledDeferredHandlersToken(), true);
    ScheduledDeferredHandlersToken() = TRunAfterToken();
    std::vector<WeakObserver> observers;
    {
        std::lock_guard lock(CoalescingNodeObserversLock());
        // All observers are copied, not just the waiting ones. One with nothing waiting has due
        // time 0 or an old one, and ProcessDeferredEvents returns at once for it.
        observers = CoalescingObservers();
    }
    uint64_t earliest = std::numeric_limits<uint64_t>::max();
    bool pending = false;
    for (const WeakObserver& weak : observers) {
        const std::shared_ptr<TCoalescingNodeObserver> observer = weak.lock();
        if (!observer) continue;
        // A held observer is delivered when its hold ends, not by a retry: retrying while it is
        // held would run a pass on every turn of the run loop until then.
        if (observer->fDelayCount != 0) continue;
        const uint64_t due = observer->fDueTime.load();
        if (Now() < due) {
            earliest = std::min(earliest, due);
            pending = true;
        } else {
            observer->ProcessDeferredEvents();
        }
    }
    if (pending) {
        const uint64_t now = Now();
        // With the earliest due time at 2,000,000 and now at 1,500,000 the retry comes in 0.5
        // seconds. Handlers may have run past that due time, and the test then gives 0 instead of
        // letting the unsigned subtraction wrap.
        const double delay = earliest > now ? double(earliest - now) / 1'000'000.0 : 0.0;
        ScheduledDeferredHandlersToken() =
            TRunAfter::PostDetails(delay, true, rstd::unique_function<void()>([] {
                                       // The timer has fired, so its token is forgotten before the
                                       // pass is posted.
                                       ScheduledDeferredHandlersToken() = TRunAfterToken();
                                       ScheduleDeferredHandlers();
                                   }));
    }
}

void TCoalescingNodeObserver::ScheduleDeferredHandlers() {
    if (sPendingRunDeferredHandlers) return;
    sPendingRunDeferredHandlers = true;
    TRunSoon::PostNonNestedDetails(rstd::unique_function<void()>([] {
        // Lowered before the pass runs, so a request made by a handler during it posts another
        // pass instead of being swallowed.
        sPendingRunDeferredHandlers = false;
        RunDeferredHandlers();
    }));
}
