// Change events of the node-services layer: the event queue, events, change handlers and
// registration.
//
// - Events wait in an event queue until they are dispatched. Whenever events are added the
//   queue's tickle block runs, on whichever thread added them (the layer's own event thread, or
//   the thread whose call changed something); it never runs inside a registration call.
// - A drain takes events with NodeEventBlockUntilNextEventNew, which answers false as soon as
//   the queue is empty (it never waits), and hands each to NodeDispatchEvent, which calls, on
//   the calling thread, only the handlers registered for the event's node with an option the
//   event's kind needs (README.md has the table).
// - Registrations count per option bit: each registration adds one to each of its bits, each
//   unregistration takes one away, and a bit stays while its count is above zero.
// - Registration never delivers an event and never calls out, so callers may hold their own
//   locks while registering.
#pragma once

#include "Platform/NodeServices/NodeServicesTypes.h"

#include <functional>

// The wake-up: called with the queue whenever events were added.
using NodeTickleBlock = std::function<void(NodeEventQueueRef queue)>;
// A change handler: called with each event dispatched for a node it registered for (the event
// is borrowed for the call; NodeEventCopyEvent keeps it).
using NodeChangeHandlerBlock = std::function<void(NodeEventRef event)>;

NodeEventQueueRef NodeNewEventQueueWithTickleBlock(NodeTickleBlock tickle);
// Events still queued are dropped; handlers made on the queue receive nothing more.
void NodeDisposeEventQueue(NodeEventQueueRef queue);

// Takes the next event (owned by the caller: give it back with NodeEventRelease or
// NodeEventsRelease) and answers true; answers false at once when the queue is empty.
bool NodeEventBlockUntilNextEventNew(NodeEventRef* outEvent, NodeEventQueueRef queue);
// Calls the handlers registered for the event's node, synchronously.
void NodeDispatchEvent(NodeEventRef event);
// Gives back `count` events at once.
void NodeEventsRelease(NodeEventRef* events, size_t count);
NodeEventRef NodeEventCopyEvent(NodeEventRef event); // one more reference
void NodeEventRelease(NodeEventRef event);

// The event's fields. Parent and child are borrowed (they live while the event does); the
// attribute dictionary likewise.
OSStatus NodeEventGetParent(NodeEventRef event, NodeRef* outParent);
OSStatus NodeEventGetChild(NodeEventRef event, NodeRef* outChild);
OSStatus NodeEventGetKind(NodeEventRef event, NodeEventKind* outKind);
OSStatus NodeEventGetProperty(NodeEventRef event, OSType* outProperty);
OSStatus NodeEventGetStatus(NodeEventRef event, OSStatus* outStatus);
OSStatus NodeEventGetMDAttributeValues(NodeEventRef event, KFDictionaryRef* outValues);
// The bookmark data of a kNodeEventBookmarkData event (owned by the caller).
OSStatus NodeEventGetBookmarkData(NodeEventRef event, KFDataRef* outData);

// A handler on a queue; the name is for diagnostics. Dispose of it with NodeDisposeNotifier,
// which also ends its registrations.
NodeChangeHandlerRef NodeNewChangeHandlerOnQueue(NodeEventQueueRef queue, NodeChangeHandlerBlock handler,
                                                 uint32_t options, KFStringRef name);
void NodeDisposeNotifier(NodeChangeHandlerRef handler);

OSStatus NodeRegisterChangeNotification(NodeRef node, NodeChangeHandlerRef handler,
                                        NodeNotificationOptions options);
OSStatus NodeUnregisterChangeNotification(NodeRef node, NodeChangeHandlerRef handler,
                                          NodeNotificationOptions options);
