/*
 * Resolves aliases in two stages behind one process-wide resolver. A request first runs a
 * TQuickAliasResolver on a secondary thread and waits briefly for it; if that gives no target, the
 * resolver observes the alias, starts a library task and stores a pending request. The library's
 * targeting event later comes in through DispatchSingleNodeEventDetails, is posted to the main run
 * loop and ends in HandleTargetingEvent, which removes the request and runs its callbacks. The
 * pending list and the failing alias are shared state under the resolver's recursive mutex, while
 * a separate global lock guards the instance pointer.
 */
#include "Nodes/TNodeResolver.h"

#include "Nodes/TVirtualNode.h"
#include "Shared/TRunSoon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Kind flags of the ancestors a share point's resolution also depends on.
constexpr NodeKindFlags kServerOrNeighborhood = kNodeIsSharedServer | kNodeIsSharedNeighborhood;

constexpr NodeRequestOptions kResolveOptions = 0x8002;
constexpr NodeRequestOptions kKnownTargetOnly = 0x40000000;
constexpr double kDefaultQuickWait = 0.1;

// Allocated once and not deleted, so the lock stays usable while static objects are destroyed at
// exit.
std::mutex& gNodeResolverLock() {
    static auto* const sLock = new std::mutex;
    return *sLock;
}

// Read or replace the returned pointer only while holding gNodeResolverLock.
std::shared_ptr<TNodeResolver>& gNodeResolver() {
    static auto* const sResolver = new std::shared_ptr<TNodeResolver>;
    return *sResolver;
}

// Without a resolver (outside the library's set-up) an alias is resolved directly, without user
// interaction unless asked: links here resolve at once.
void ResolveDirectly(const TRENode& alias, bool allowUserInteraction, bool flag, TRENode& out) {
    alias.CopyFromAlias(allowUserInteraction, flag, nullptr, kResolveOptions, out);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPendingRequest

TNodeResolver::TPendingRequest::TPendingRequest(const TRENode& alias, const TRENode& placeholder,
                                                NodeTaskRef task)
    : fAlias(alias), fPlaceholder(placeholder), fTask(TAutoRef<NodeTaskRef>(NodeRetainTask(task))) {}

void TNodeResolver::TPendingRequest::AddCallback(TAliasResolutionCallback&& callback) {
    if (!callback.empty()) fCallbacks.push_back(std::move(callback));
}

// ---------------------------------------------------------------------------------------------
// TNodeResolver

TNodeResolver::TNodeResolver(TMakeSharedSteps& steps) : TNodeObserver(steps) {}

void TNodeResolver::Initialize() {
    std::shared_ptr<TNodeResolver> resolver = MakeShared<TNodeResolver>();
    // Declared outside the locked block so that the old resolver's reference is released after the
    // global lock is free. A destructor reaching Instance() under that non-recursive lock would
    // deadlock.
    std::shared_ptr<TNodeResolver> previous;
    {
        std::lock_guard lock(gNodeResolverLock());
        previous = std::exchange(gNodeResolver(), std::move(resolver));
    }
}

void TNodeResolver::Finalize() {
    std::shared_ptr<TNodeResolver> previous;
    {
        std::lock_guard lock(gNodeResolverLock());
        previous = std::exchange(gNodeResolver(), nullptr);
    }
}

// Returns a copy taken under the lock, so a caller's resolver stays alive even if Finalize runs
// during the call.
std::shared_ptr<TNodeResolver> TNodeResolver::Instance() {
    std::lock_guard lock(gNodeResolverLock());
    return gNodeResolver();
}

// The callback is kept only when a request is pending. When the quick stage succeeds, or no
// resolver exists, `out` already holds the answer and the callback is dropped uncalled.
void TNodeResolver::GetTargetForAlias(const TRENode& alias, bool allowUserInteraction, bool flag,
                                      TAliasResolutionCallback&& callback, TRENode& out) {
    if (std::shared_ptr<TNodeResolver> resolver = Instance())
        resolver->ResolveNode(alias, allowUserInteraction, flag, false, kDefaultQuickWait,
                              std::move(callback), out);
    else
        ResolveDirectly(alias, allowUserInteraction, flag, out);
}

void TNodeResolver::GetTargetForAliasWithTimeOut(const TRENode& alias, bool allowUserInteraction, bool flag,
                                                 double timeout, TRENode& out) {
    // If a request for the alias is already pending, this too returns its placeholder at once,
    // without waiting.
    if (std::shared_ptr<TNodeResolver> resolver = Instance())
        resolver->ResolveNode(alias, allowUserInteraction, flag, true, timeout, {}, out);
    else
        ResolveDirectly(alias, allowUserInteraction, flag, out);
}

void TNodeResolver::ResolveNode(const TRENode& alias, bool allowUserInteraction, bool flag, bool quickOnly,
                                double timeout, TAliasResolutionCallback&& callback, TRENode& out) {
    // The mutex must be recursive: callbacks run with it held and may ask for another alias on the
    // same thread.
    std::lock_guard lock(fMutex);
    // Asked again from inside its own failure callbacks: no new resolution.
    if (alias == fFailingAlias) {
        out = TRENode();
        return;
    }
    // A joining caller's interaction setting, flag and time-out have no effect; the request runs
    // with those of the caller that started it.
    if (auto pending = FindRequest(alias); pending != fPendingRequests.end()) {
        out = pending->fPlaceholder;
        pending->AddCallback(std::move(callback));
        return;
    }

    std::shared_ptr<TQuickAliasResolver> quick = MakeShared<TQuickAliasResolver>(alias, flag);
    // The quick stage runs in either mode. With a 0.1 s wait, a step done after 0.03 s gives its
    // target here; one needing 0.5 s gives nil if `quickOnly` is set and otherwise goes on to the
    // asynchronous request.
    if (quick->ResolveWithTimeOut(timeout) || quickOnly) {
        out = quick->Result();
        return;
    }

    // Observation starts before the request so that an early event is not missed. Its handler
    // needs the mutex held here, so it runs after the pending entry is stored.
    StartObservingNode(alias, kNodeNotifyNode);
    TAutoRef<NodeRequestRef> request(NodeCreateNewRequest(0));
    const OSStatus status =
        alias.CopyFromAlias(allowUserInteraction, flag, request.get(), kResolveOptions, out);
    NodeTaskRef task = NodeRequestGetTask(request.get());
    if (status != kNodeNoErr || !out || !task) {
        // No asynchronous resolution: the caller keeps what the library gave, and no callback
        // follows.
        StopObservingNode(alias, kNodeNotifyNode);
        return;
    }
    TPendingRequest pending(alias, out, task);
    pending.AddCallback(std::move(callback));
    fPendingRequests.push_back(std::move(pending));
}

OSStatus TNodeResolver::StartObservingNode(const TRENode& node, NodeNotificationOptions options) {
    const OSStatus status = TNodeObserver::StartObservingNode(node, options);
    if (!node.IsSharePoint()) return status;
    if (OSStatus direct = StartObservingSourceNode(node, options)) return direct;
    // The walk ends at the first ancestor that is neither server nor neighbourhood. For a share
    // point in a server inside an ordinary folder, the server is observed and the folder is not.
    for (TRENode ancestor = node.GetParent(); ancestor && ancestor.NodeIsAny(kServerOrNeighborhood);
         ancestor = ancestor.GetParent())
        StartObservingSourceNode(ancestor, kNodeNotifyNode | kNodeNotifyChildren);
    return kNodeNoErr;
}

// Undoes StartObservingNode in reverse order; pass the same options as were given there.
void TNodeResolver::StopObservingNode(const TRENode& node, NodeNotificationOptions options) {
    if (node.IsSharePoint()) {
        for (TRENode ancestor = node.GetParent(); ancestor && ancestor.NodeIsAny(kServerOrNeighborhood);
             ancestor = ancestor.GetParent())
            StopObservingSourceNode(ancestor, kNodeNotifyNode | kNodeNotifyChildren);
        StopObservingSourceNode(node, options);
    }
    TNodeObserver::StopObservingNode(node, options);
}

void TNodeResolver::DispatchSingleNodeEventDetails(const TNodeEvent& event) {
    const NodeEventKind kind = event.Kind();
    if (kind != kNodeEventAliasTargetReady && kind != kNodeEventAliasTargetFailed) {
        TNodeObserver::DispatchSingleNodeEventDetails(event);
        return;
    }
    // Handled at the next turn of the main run loop, when the resolver still exists then.
    std::weak_ptr<TNodeResolver> weakSelf = SharedSelf<TNodeResolver>();
    // The closure owns a copy of the event, as the reference may not outlive this call. `self` is
    // declared before the lock, so the mutex is released before what may be the last reference.
    TRunSoon::Post([weakSelf = std::move(weakSelf), event = TNodeEvent(event)] {
        std::shared_ptr<TNodeResolver> self = weakSelf.lock();
        if (!self) return;
        std::lock_guard lock(self->fMutex);
        self->HandleTargetingEvent(event);
    });
}

// The caller must hold fMutex.
void TNodeResolver::HandleTargetingEvent(const TNodeEvent& event) {
    // The event's node is the alias.
    const TRENode& child = event.Children().empty() ? TRENode::kNilNode : event.Children().front();
    const TRENode alias = child ? child : event.Parent();
    auto pending = FindRequest(alias);
    // An event for an alias with no pending request, such as a repeated one, is ignored.
    if (pending == fPendingRequests.end()) return;
    // The entry's contents are taken out first, because erasing it destroys them and invalidates
    // the iterator.
    const TRENode placeholder = pending->fPlaceholder;
    const TRef<NodeTaskRef> task = std::move(pending->fTask);
    std::vector<TAliasResolutionCallback> callbacks = std::move(pending->fCallbacks);

    bool resolved = false;
    TRENode target;
    // A ready event alone does not count as success: the target is read back, without user
    // interaction, and must be non-nil and no placeholder.
    if (event.Kind() == kNodeEventAliasTargetReady) {
        // A target that is still a placeholder did not resolve.
        const OSStatus status =
            alias.CopyFromAlias(false, !alias.NodeIsAny(kNodeIsSearchHit), nullptr, kKnownTargetOnly, target);
        resolved = status == kNodeNoErr && target && !target.IsPlaceholderAliasTarget();
    }

    StopObservingNode(alias, kNodeNotifyNode);
    // Erased before the callbacks run, so one that asks for this alias again after a success
    // starts anew instead of joining a finished request.
    fPendingRequests.erase(FindRequest(alias));

    // While the failure callbacks run, the alias resolves to nil at once; a throwing callback
    // must not leave it so.
    struct StFailingAlias {
        TRENode& fSlot;
        ~StFailingAlias() { fSlot = TRENode(); }
    } failingScope{fFailingAlias};
    if (!resolved) fFailingAlias = alias;

    // Failure callbacks get the event's own status, not that of the lookup above.
    const OSStatus status = event.Status();
    // A share point's virtual node is bound to the outcome before each callback hears of it.
    TVirtualNode* virtualNode =
        alias.IsSharePoint() ? TCustomNode::FindWithType<TVirtualNode>(alias) : nullptr;
    for (TAliasResolutionCallback& callback : callbacks) {
        if (virtualNode) virtualNode->SetResolvedVirtualNode(resolved ? target : TRENode());
        if (resolved) {
            if (callback.onResolved) callback.onResolved(alias, placeholder, target);
        } else if (callback.onFailed) {
            callback.onFailed(status, alias, placeholder);
        }
    }
}

// Call with fMutex held; adding or erasing a request invalidates the iterator.
std::vector<TNodeResolver::TPendingRequest>::iterator TNodeResolver::FindRequest(const TRENode& alias) {
    return std::find_if(fPendingRequests.begin(), fPendingRequests.end(),
                        [&](const TPendingRequest& request) { return request.fAlias == alias; });
}

size_t TNodeResolver::PendingRequestCountForTesting() const {
    std::lock_guard lock(fMutex);
    return fPendingRequests.size();
}

TRENode TNodeResolver::PlaceholderForTesting(const TRENode& alias) const {
    std::lock_guard lock(fMutex);
    for (const TPendingRequest& request : fPendingRequests)
        if (request.fAlias == alias) return request.fPlaceholder;
    return TRENode();
}

// ---------------------------------------------------------------------------------------------
// TQuickAliasResolver

TQuickAliasResolver::TQuickAliasResolver(TMakeSharedSteps& steps, const TRENode& alias, bool flag)
    : IAsynchronousOperation(steps), fAlias(alias), fFlag(flag) {}

// A time-out of zero or less does not wait and just reports whether the step is already done.
bool TQuickAliasResolver::ResolveWithTimeOut(double timeout) {
    fTimeout = timeout;
    PerformAsync();
    std::lock_guard lock(fMutex);
    // A signal is not remembered: wait only while the step has not reported yet.
    if (!fSignalled && timeout > 0) {
        // Whole microseconds, rounded down: 0.25 s gives 250000. Huge or infinite time-outs are
        // capped, since converting a double beyond the int64_t range is undefined.
        const double microseconds = std::floor(timeout * 1e6);
        fCondition.WaitWithTimeout(fMutex, microseconds >= 9.2e18 ? INT64_MAX : int64_t(microseconds));
    }
    // A step that reported failure ends the wait early but still answers false.
    return fDone;
}

TRENode TQuickAliasResolver::Result() const {
    std::lock_guard lock(fMutex);
    return fDone ? fResult : TRENode();
}

bool TQuickAliasResolver::FirstStepOnSecondaryThread() {
    TRENode target;
    const OSStatus status = fAlias.CopyFromAlias(false, fFlag, nullptr, kResolveOptions, target);
    // A folder's stored settings are loaded here, off the main thread, before it is shown.
    if (target && target.IsContainer()) target.OpenTLStoreForNode();
    // Locked only after the slow work, so a waiter can time out and return while the resolution is
    // still running.
    std::lock_guard lock(fMutex);
    fResult = target;
    fDone = status == kNodeNoErr;
    fSignalled = true;
    fCondition.Signal();
    return false;
}
