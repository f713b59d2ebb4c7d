// TNodeResolver: the process's one resolver of aliases (and share points, which resolve the same
// way) that must not block the main thread for long.
//
// A caller first gets a quick resolution on a secondary thread, waited for at most a short time
// (0.1 s by default). When that does not succeed in time, the library is asked for an
// asynchronous resolution: the caller gets the placeholder node the library gives meanwhile, and
// its callback is called on the main thread when the library reports the outcome with a
// targeting event (ready or failed). Further callers for the same alias join the pending request:
// one library task per alias, however many callers.
//
// While the failure callbacks of an alias run, asking for that alias again answers nil at once
// (no new resolution from inside its own failure); afterwards it resolves anew.
//
// Made by the first process-wide set-up (Initialize), dropped by the last teardown (Finalize).
#pragma once

#include "Nodes/TAliasResolutionCallback.h"
#include "Nodes/TNodeObserver.h"
#include "Nodes/TNodeServicesRefs.h"
#include "Nodes/TRENode.h"
#include "Shared/IAsynchronousOperation.h"
#include "Shared/TThread.h"

#include <memory>
#include <mutex>
#include <vector>

class TNodeResolver : public TNodeObserver {
public:
    // One asynchronous resolution under way: the alias, the placeholder the library gave, the
    // library task, and the callbacks in order of arrival.
    class TPendingRequest {
    public:
        TPendingRequest(const TRENode& alias, const TRENode& placeholder, NodeTaskRef task);
        TPendingRequest(TPendingRequest&&) noexcept = default;
        TPendingRequest& operator=(TPendingRequest&&) noexcept = default;
        TPendingRequest(const TPendingRequest&) = delete;
        TPendingRequest& operator=(const TPendingRequest&) = delete;

        // Appends the callback unless both of its callables are empty.
        void AddCallback(TAliasResolutionCallback&& callback);

        TRENode fAlias;
        TRENode fPlaceholder;
        TRef<NodeTaskRef> fTask; // one retained reference (adopted)
        std::vector<TAliasResolutionCallback> fCallbacks;
    };

    // Makes the instance and stores it, releasing any previous one.
    static void Initialize();
    // Drops the stored instance.
    static void Finalize();
    // The instance (empty before Initialize and after Finalize).
    static std::shared_ptr<TNodeResolver> Instance();

    // ResolveNode with a 0.1 s quick wait and the callback. Without an instance `out` is nil and
    // the callback is dropped.
    static void GetTargetForAlias(const TRENode& alias, bool allowUserInteraction, bool flag,
                                  TAliasResolutionCallback&& callback, TRENode& out);
    // The quick resolution alone: whatever it produced within `timeout` seconds, nothing later
    // and no asynchronous resolution. Without an instance `out` is nil.
    static void GetTargetForAliasWithTimeOut(const TRENode& alias, bool allowUserInteraction, bool flag,
                                             double timeout, TRENode& out);

    // Any thread; holds the resolver's mutex throughout (also across the quick wait).
    void ResolveNode(const TRENode& alias, bool allowUserInteraction, bool flag, bool quickOnly,
                     double timeout, TAliasResolutionCallback&& callback, TRENode& out);

    // Share points are also observed directly, with their server and neighbourhood ancestors.
    OSStatus StartObservingNode(const TRENode& node, NodeNotificationOptions options) override;
    void StopObservingNode(const TRENode& node, NodeNotificationOptions options) override;
    // Targeting events (ready, failed) are handled at the next turn of the main run loop; every
    // other event goes to the base.
    void DispatchSingleNodeEventDetails(const TNodeEvent& event) override;

    // Tests: the number of pending requests and the placeholder of one alias (nil when none).
    size_t PendingRequestCountForTesting() const;
    TRENode PlaceholderForTesting(const TRENode& alias) const;

protected:
    explicit TNodeResolver(TMakeSharedSteps& steps);

private:
    // Main thread, under the mutex: the outcome of the alias's pending request.
    void HandleTargetingEvent(const TNodeEvent& event);
    std::vector<TPendingRequest>::iterator FindRequest(const TRENode& alias);

    mutable std::recursive_mutex fMutex;
    std::vector<TPendingRequest> fPendingRequests; // in creation order, at most one per alias
    TRENode fFailingAlias; // set only while the failure callbacks of one alias run
};

// The quick resolution: the library's resolution without user interaction on a background queue,
// waited for at most a time-out. It lives on until its own step has run, whether or not anyone
// still waits.
class TQuickAliasResolver : public IAsynchronousOperation {
public:
    // Starts the resolution and waits for it at most `timeout` seconds; answers whether it
    // succeeded by then.
    bool ResolveWithTimeOut(double timeout);
    // The target the resolution found (nil until it succeeded).
    TRENode Result() const;

protected:
    TQuickAliasResolver(TMakeSharedSteps& steps, const TRENode& alias, bool flag);

    bool FirstStepOnSecondaryThread() override;
    void SecondStepOnMainThread() override {}

private:
    mutable std::mutex fMutex;
    TConditionVariable fCondition;
    TRENode fAlias;
    TRENode fResult; // fMutex
    bool fDone = false; // fMutex
    bool fFlag = false;
    double fTimeout = 0.1;
};
