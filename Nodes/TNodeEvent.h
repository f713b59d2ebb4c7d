// Node events: the record of one change (TNodeEvent), the process's one event queue with its
// wake-up and its drain (TMainEventHandler, TNodeEventHandler), and the events the program makes
// itself and sends to its observers without the library (TNodeEventHandler::SendNodeEvent).
//
// - The library wakes the program, on whatever thread added events, through NodeTickleProc. On
//   the main thread the queue is drained at once unless a drain or a send is already running (the
//   level counter), so the drain never runs nested inside itself; from any other thread a drain is
//   posted to the main thread.
// - The drain hands each event to the library's dispatch, which calls the change handlers of the
//   observers registered for the event's node (TNodeObserver), then gives the events back in one
//   call and delivers what the coalescing observers collected and is due.
#pragma once

#include "Nodes/TNodeServicesRefs.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"

#include <atomic>
#include <cstdint>
#include <memory>

class TNodeEvent {
public:
    // Reads a library event (retained while this value lives): its parent, its one child (either
    // becomes the nil node when the library cannot report it; the child is kept even when nil),
    // kind, property and status.
    explicit TNodeEvent(OpaqueNodeEventRef* ref);
    // Program-made events: no library event, status 0.
    TNodeEvent(const TRENode& parent, const TRENode& child, NodeEventKind kind, unsigned int property);
    TNodeEvent(const TRENode& parent, const TRENodeVector& children, NodeEventKind kind,
               unsigned int property);
    // A copy holds a reference of its own to the library event.
    TNodeEvent(const TNodeEvent& other);
    // The same library event, kind, property and status, with another parent and children.
    TNodeEvent(const TNodeEvent& other, const TRENode& parent, const TRENodeVector& children);
    TNodeEvent& operator=(const TNodeEvent& other);
    TNodeEvent(TNodeEvent&& other) noexcept = default;
    TNodeEvent& operator=(TNodeEvent&& other) noexcept = default;
    ~TNodeEvent() = default;

    // The library event (borrowed), or null for a program-made event.
    NodeEventRef Ref() const { return fEventRef.get(); }
    OSStatus Status() const { return fStatus; }
    NodeEventKind Kind() const { return fKind; }
    const TRENode& Parent() const { return fParent; }
    const TRENodeVector& Children() const { return fChildren; }
    OSType Property() const { return fProperty; }

private:
    TRef<NodeEventRef> fEventRef; // one reference of its own (adopted from NodeEventCopyEvent)
    NodeEventKind fKind = 0;
    TRENode fParent;
    TRENodeVector fChildren;
    OSType fProperty = 0;
    OSStatus fStatus = 0;
};

// The base of everything that receives node events: it lives in shared ownership and hands out
// weak and shared references to itself. Its class operations are the process's event queue.
class TNodeEventHandler : public std::enable_shared_from_this<TNodeEventHandler> {
public:
    virtual ~TNodeEventHandler() = default;

    // The process's event queue: null before the set-up and after the shutdown. Read on any
    // thread.
    static std::atomic<OpaqueEventQueue*> sNodeEventQueue;
    // Raised while a drain or a program-made send runs (main thread only): a main-thread wake-up
    // meanwhile starts no drain.
    static int32_t sNodeEventLevel;

    // Drains the process queue (main thread).
    static void HandleNodeEvents();
    // Drains `queue` (main thread). The flag is accepted and not used.
    static void HandleNodeEvents(OpaqueEventQueue* queue, bool flag);
    // Sends a program-made event to the observers of its nodes (kinds 2, 6 and 20 in use). From
    // another thread it is posted to the main thread and the call returns at once.
    static void SendNodeEvent(const TNodeEvent& event);

protected:
    TNodeEventHandler() = default;
};

// The process-wide set-up of the event queue (main thread, from the counted set-up).
class TMainEventHandler {
public:
    TMainEventHandler() = delete;

    // Makes the queue with NodeTickleProc as its wake-up.
    static void SetUpNodeEventHandling();
    // Disposes of the queue; the handle becomes null.
    static void ShutDownNodeEventHandling();
    // The wake-up, on any thread: drains at once on the main thread (unless a drain or send is
    // running), posts a drain from any other thread. A platform exception is raised again on the
    // main thread later (LogAndAbort); anything else is dropped.
    static void NodeTickleProc(OpaqueEventQueue* queue);
};
