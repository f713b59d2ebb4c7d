#include "Nodes/TNodeEvent.h"

#include "Nodes/TCoalescingNodeObserver.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeObserver.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOException.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/DebugPrint.h"
#include "Shared/TRunSoon.h"

#include <vector>

// ---------------------------------------------------------------------------------------------
// TNodeEvent

namespace {

// A reference of our own to a library event (none for null).
TAutoRef<NodeEventRef> CopyEventRef(NodeEventRef ref) {
    return TAutoRef<NodeEventRef>(ref ? NodeEventCopyEvent(ref) : nullptr);
}

} // namespace

TNodeEvent::TNodeEvent(OpaqueNodeEventRef* ref) : fEventRef(CopyEventRef(ref)) {
    if (!ref) return;
    NodeRef parent = nullptr, child = nullptr;
    if (NodeEventGetParent(ref, &parent) == kNodeNoErr) fParent = TRENode(parent, true);
    if (NodeEventGetChild(ref, &child) != kNodeNoErr) child = nullptr;
    fChildren.emplace_back(child, true);
    NodeEventGetKind(ref, &fKind);
    NodeEventGetProperty(ref, &fProperty);
    NodeEventGetStatus(ref, &fStatus);
}

TNodeEvent::TNodeEvent(const TRENode& parent, const TRENode& child, NodeEventKind kind, unsigned int property)
    : fKind(kind), fParent(parent), fChildren{child}, fProperty(property) {}

TNodeEvent::TNodeEvent(const TRENode& parent, const TRENodeVector& children, NodeEventKind kind,
                       unsigned int property)
    : fKind(kind), fParent(parent), fChildren(children), fProperty(property) {}

TNodeEvent::TNodeEvent(const TNodeEvent& other)
    : fEventRef(CopyEventRef(other.Ref())), fKind(other.fKind), fParent(other.fParent),
      fChildren(other.fChildren), fProperty(other.fProperty), fStatus(other.fStatus) {}

TNodeEvent::TNodeEvent(const TNodeEvent& other, const TRENode& parent, const TRENodeVector& children)
    : fEventRef(CopyEventRef(other.Ref())), fKind(other.fKind), fParent(parent), fChildren(children),
      fProperty(other.fProperty), fStatus(other.fStatus) {}

TNodeEvent& TNodeEvent::operator=(const TNodeEvent& other) {
    if (this == &other) return *this;
    fEventRef = CopyEventRef(other.Ref());
    fKind = other.fKind;
    fParent = other.fParent;
    fChildren = other.fChildren;
    fProperty = other.fProperty;
    fStatus = other.fStatus;
    return *this;
}

// ---------------------------------------------------------------------------------------------
// The queue, its drain and the program's own events

std::atomic<OpaqueEventQueue*> TNodeEventHandler::sNodeEventQueue{nullptr};
int32_t TNodeEventHandler::sNodeEventLevel = 0;

namespace {

// Raises the level for a scope; lowers it also when an exception leaves the scope.
class StEventLevel {
public:
    StEventLevel() { ++TNodeEventHandler::sNodeEventLevel; }
    ~StEventLevel() { --TNodeEventHandler::sNodeEventLevel; }
    StEventLevel(const StEventLevel&) = delete;
    StEventLevel& operator=(const StEventLevel&) = delete;
};

// The events a drain took, given back in one call when the drain ends (also by an exception).
class StTakenEvents {
public:
    ~StTakenEvents() {
        if (!fEvents.empty()) NodeEventsRelease(fEvents.data(), fEvents.size());
    }
    void push_back(NodeEventRef event) { fEvents.push_back(event); }

private:
    std::vector<NodeEventRef> fEvents;
};

} // namespace

void TNodeEventHandler::HandleNodeEvents() {
    HandleNodeEvents(sNodeEventQueue.load(), false);
}

void TNodeEventHandler::HandleNodeEvents(OpaqueEventQueue* queue, bool) {
    QO_DEBUG_CHECK(IsMainThread(), "node events are drained on the main thread");
    StEventLevel level;
    {
        StTakenEvents taken;
        NodeEventRef event = nullptr;
        while (NodeEventBlockUntilNextEventNew(&event, queue)) {
            taken.push_back(event);
            NodeDispatchEvent(event);
        }
    }
    TCoalescingNodeObserver::RunDeferredHandlers();
}

void TNodeEventHandler::SendNodeEvent(const TNodeEvent& event) {
    if (!IsMainThread()) {
        TNodeEvent copy(event);
        TRunSoon::PostDetails(rstd::unique_function<void()>([copy] { SendNodeEvent(copy); }), 0, false);
        return;
    }
    StEventLevel level;
    const TRENode& parent = event.Parent();
    // A custom node that stands for no other node hears of its events only this way.
    if (TCustomNode* custom = TCustomNode::Find(parent))
        if (custom->GetSource() == parent) custom->ForwardNodeEvent(event);

    const std::vector<std::weak_ptr<TNodeObserver>> observers = GObserverRegistry().Observers();
    if (!observers.empty()) {
        const TRENode child = event.Children().empty() ? TRENode() : event.Children().front();
        const TRENode childParent = child.GetParent();
        const NodeEventKind kind = event.Kind();
        const unsigned int property = event.Property();
        for (const std::weak_ptr<TNodeObserver>& weak : observers) {
            const std::shared_ptr<TNodeObserver> observer = weak.lock();
            if (!observer) continue;
            if (observer->IsObservingNode(child)) {
                if (kind == kNodeEventChanged || kind == kNodeEventChildChanged)
                    observer->DispatchNodeEvent(TNodeEvent(child, child, kNodeEventChanged, property));
                else
                    observer->DispatchNodeEvent(event);
            }
            if (child != parent && observer->IsObservingNode(parent) &&
                (observer->GetObservedNodeOptions(parent) & kNodeNotifyChildren))
                observer->DispatchNodeEvent(TNodeEvent(parent, child, kNodeEventChildChanged, property));
            if (childParent && childParent != parent && observer->IsObservingNode(childParent) &&
                (observer->GetObservedNodeOptions(childParent) & kNodeNotifyChildren))
                observer->DispatchNodeEvent(TNodeEvent(childParent, child, kNodeEventChildChanged, property));
        }
    }
    TCoalescingNodeObserver::ScheduleDeferredHandlers();
}

void TMainEventHandler::SetUpNodeEventHandling() {
    TNodeEventHandler::sNodeEventQueue = NodeNewEventQueueWithTickleBlock(
        [](NodeEventQueueRef queue) { TMainEventHandler::NodeTickleProc(queue); });
}

void TMainEventHandler::ShutDownNodeEventHandling() {
    OpaqueEventQueue* queue = TNodeEventHandler::sNodeEventQueue.exchange(nullptr);
    NodeDisposeEventQueue(queue);
}

void TMainEventHandler::NodeTickleProc(OpaqueEventQueue* queue) {
    QOAutoreleasePool pool;
    try {
        if (IsMainThread()) {
            // A drain or a send that runs now takes care of the queue.
            if (TNodeEventHandler::sNodeEventLevel == 0) TNodeEventHandler::HandleNodeEvents(queue, false);
        } else {
            // The queue may be gone by the time the posted drain runs (the last teardown disposes
            // of it): the drain runs only while it is still the process's queue.
            TRunSoon::PostNonNestedDetails(rstd::unique_function<void()>([queue] {
                if (queue == TNodeEventHandler::sNodeEventQueue.load())
                    TNodeEventHandler::HandleNodeEvents(queue, false);
            }));
        }
    } catch (const QORaisedException& exception) {
        LogAndAbort(exception.exception());
    } catch (...) {
        // Dropped: nothing but a platform exception is raised again.
    }
}
