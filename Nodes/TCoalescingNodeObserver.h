// The coalescing node observer: absorbs storms of child events. The child events of each observed
// parent are collected into one pending batch (additions and deletions of a child net out), and
// each batch is delivered later, on the main thread, as at most three calls per parent — children
// added, children changed with their property codes, children deleted — or, with bulk handling,
// as three calls for all parents together. While events keep coming the delivery is put off a
// little longer each cycle, up to a cap. Every other event passes straight through.
//
// - Event operations may arrive on any thread: the batches, the last event time and the back-off
//   are guarded by the observer's spin lock, inside which the class lock is taken to register for
//   delivery (never the other way round).
// - The delivery pass, its scheduling, the hold count and the pending child-list updates belong to
//   the main thread. Delivery runs without the spin lock (the batches are swapped out first), so
//   subclasses may start or stop observing, flush or send events from their handlers.
#pragma once

#include "Nodes/TNodeObserver.h"
#include "Shared/TThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

using TNodeChanges = std::vector<std::pair<TRENode, unsigned int>>;

// The pending batch of one observed parent.
class TCoalescedEvents {
public:
    // Empties the added and removed lists, then walks the net counts: above 0 to added, below 0 to
    // removed, 0 to neither.
    void ComputeAddedAndRemovedNodes();

    // Per child: +1 for each addition, -1 for each deletion.
    std::unordered_map<TRENode, int32_t> fNetCounts;
    TRENodeVector fAdded;
    TRENodeVector fRemoved;
    // Every change with a non-zero property, in arrival order, duplicates kept.
    TNodeChanges fChanged;
};

class TCoalescingNodeObserver : public TNodeObserver {
public:
    static constexpr uint64_t kQuietIntervalMicroseconds = 833'350;
    static constexpr uint64_t kBackOffStepMicroseconds = 166'670;
    static constexpr uint64_t kBackOffCapMicroseconds = 3'333'400;

    ~TCoalescingNodeObserver() override;

    // -- Overrides of the observer.
    void StopObservingNode(const TRENode& node, NodeNotificationOptions options) override;
    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    void DispatchSingleNodeEventDetails(const TNodeEvent& event) override;
    void DispatchMultiNodeEventDetails(const TNodeEvent& event) override;

    // -- New virtual operations.
    // Holds delivery for `seconds` (main thread); each hold ends with its own timer.
    virtual void DelayNodeEventHandling(std::chrono::duration<double> seconds);
    // Ends every hold at once and delivers.
    virtual void CancelDelayedNodeEventHandling();
    // What subclasses receive (the bases do nothing).
    virtual void NodesAdded(const TRENode& parent, const TRENodeVector& children);
    virtual void NodesChanged(const TRENode& parent, const TNodeChanges& changes);
    virtual void NodesDeleted(const TRENode& parent, const TRENodeVector& children);
    virtual void HandleDeferredEventsForNode(const TRENode& parent, std::shared_ptr<TCoalescedEvents> batch);
    virtual void BulkNodesAdded(const std::map<TRENode, const TRENodeVector*>& added);
    virtual void BulkNodesChanged(const std::map<TRENode, const TNodeChanges*>& changed);
    virtual void BulkNodesDeleted(const std::map<TRENode, const TRENodeVector*>& deleted);
    virtual void HandleDeferredEventsInBulk(const std::map<TRENode, const TRENodeVector*>& added,
                                            const std::map<TRENode, const TNodeChanges*>& changed,
                                            const std::map<TRENode, const TRENodeVector*>& deleted);

    // -- Operations.
    void SetSupportsBulkEventHandling(bool bulk) { fSupportsBulkEventHandling = bulk; }
    // No back-off is ever added from now on.
    void DeliverEventImmediately() { fDeliverEventImmediately = true; }
    // Delivers now when batches are waiting.
    void FlushEvents();
    bool HasRegisteredForDeferredEvents() const;
    // Joins the waiting list (once) with a due time: now after a quiet interval, otherwise a
    // back-off one step longer than the last. The caller holds the spin lock.
    void RegisterDeferredEventHandlerIfNeeded();
    void UnregisterDeferredEventHandler();
    // Registers for delivery and answers the parent's batch (made when absent). The caller holds
    // the spin lock.
    TCoalescedEvents& GetCoalescedEvents(const TRENode& parent);
    // Counts one addition (kind 3) or deletion (kinds 1 and 4) of the child. The caller holds the
    // spin lock.
    void HandleNodeChildEvent(const TRENode& parent, const TRENode& child, NodeEventKind kind);
    // Delivers what is waiting (nothing when the observer is not waiting).
    void ProcessDeferredEvents();
    // Ends one hold; the last one's end delivers on a later turn.
    void ReenableEvents();

    // -- Class operations.
    static void CancelAllDelayedNodeEventHandling();
    static void UnregisterExpiredEventHandlers();
    // The delivery pass (main thread): delivers every observer whose due time has come and which
    // is not held, and posts one retry for the earliest due time still ahead. A held observer is
    // left to the end of its hold.
    static void RunDeferredHandlers();
    // Posts one pass (main thread), unless one is posted.
    static void ScheduleDeferredHandlers();

    // Tests: the due time (0 when nothing is scheduled), the back-off and the hold count.
    uint64_t DueTimeForTesting() const { return fDueTime.load(); }
    uint64_t BackOffForTesting();
    uint32_t DelayCountForTesting() const { return fDelayCount; }

protected:
    explicit TCoalescingNodeObserver(TMakeSharedSteps& steps);

private:
    // This observer in the waiting list (under the class lock).
    bool IsWaitingLocked() const;

    std::atomic<uint64_t> fDueTime{0};
    uint64_t fLastEventTime = 0;                                             // under fLock
    uint32_t fDelayCount = 0;                                                // main thread
    uint64_t fBackOff = 0;                                                   // under fLock
    std::unordered_map<TRENode, std::shared_ptr<TCoalescedEvents>> fBatches; // under fLock
    std::set<TRENode> fPendingChildListUpdates;                              // main thread
    mutable TSpinLock fLock;
    bool fSupportsBulkEventHandling = false;
    bool fDeliverEventImmediately = false;
};
