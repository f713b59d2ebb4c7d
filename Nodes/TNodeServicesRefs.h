// Holder policies for the node-services handles that the node layer owns: requests and tasks.
// Neither kind is ever retained: a holder adopts the handle its create call answered (or a task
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
