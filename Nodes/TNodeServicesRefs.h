// Holder policies for the node-services handles that the node layer owns: requests, tasks and
// events. No kind is ever retained: a holder adopts the handle its create call answered (or a task
// the caller retained with NodeRetainTask) and gives it back once, through the matching dispose
// function. So `TAutoRef<NodeRequestRef> request(NodeCreateNewRequest(0));` ends the request with
// the scope.
#pragma once

#include "Platform/NodeServices/NodeServices.h"
#include "Shared/TRef.h"

template <> struct TRetainReleasePolicy<NodeRequestRef> {
    static void Release(NodeRequestRef request) {
        if (request) NodeDisposeRequest(request);
    }
};

template <> struct TRetainReleasePolicy<NodeTaskRef> {
    static void Release(NodeTaskRef task) {
        if (task) NodeDisposeTask(task);
    }
};

// Event references: a holder adopts the reference it is given (a NodeEventCopyEvent result, or an
// event taken off the queue) and gives it back once with NodeEventRelease. A further reference
// is another NodeEventCopyEvent, adopted by its own holder.
template <> struct TRetainReleasePolicy<NodeEventRef> {
    static void Release(NodeEventRef event) {
        if (event) NodeEventRelease(event);
    }
};
