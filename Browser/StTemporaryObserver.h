// A scope guard that keeps nodes observed by an observer for as long as it lives: the nodes are
// registered in order when it is made and unregistered, with the same options, when it ends.
//
// Main thread (the observer's own rules apply).
#pragma once

#include "Nodes/TNodeObserver.h"
#include "Nodes/TRENodeVector.h"

#include <memory>

class StTemporaryObserver {
public:
    StTemporaryObserver(std::shared_ptr<TNodeObserver> observer, const TRENodeVector& nodes,
                        NodeNotificationOptions options);
    ~StTemporaryObserver();
    StTemporaryObserver(const StTemporaryObserver&) = delete;
    StTemporaryObserver& operator=(const StTemporaryObserver&) = delete;

private:
    std::shared_ptr<TNodeObserver> fObserver;
    TRENodeVector fNodes;
    NodeNotificationOptions fOptions;
};
