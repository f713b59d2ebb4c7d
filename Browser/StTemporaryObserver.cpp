/*
 * Pairs one start call with one stop call on its own copy of the nodes, sharing ownership of the
 * observer meanwhile; a null observer makes both do nothing.
 */
#include "Browser/StTemporaryObserver.h"

#include <utility>

StTemporaryObserver::StTemporaryObserver(std::shared_ptr<TNodeObserver> observer, const TRENodeVector& nodes,
                                         NodeNotificationOptions options)
    : fObserver(std::move(observer)), fNodes(nodes), fOptions(options) {
    if (fObserver) fObserver->StartObservingNodes(fNodes, fOptions);
}

StTemporaryObserver::~StTemporaryObserver() {
    if (fObserver) fObserver->StopObservingNodes(fNodes, fOptions);
}
