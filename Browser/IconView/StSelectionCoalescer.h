// StSelectionCoalescer: the span inside which a collection view handles one mouse-up or
// key-down. Making it sends the delegate `startSelectionCoalescing` with the event; ending it
// sends `endSelectionCoalescing` with the same event. Spans nest; the controller posts its one
// selection change when the outermost span ends. A nil delegate makes an empty span.
//
// Main thread only.
#pragma once

#include "Browser/IconView/TCollectionViewProtocols.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Shared/TRef.h"

class StSelectionCoalescer {
public:
    StSelectionCoalescer(TCollectionViewDelegateProtocol* delegate, QOEvent* event)
        : fDelegate(delegate), fEvent(event) {
        if (fDelegate) fDelegate->startSelectionCoalescing(fEvent.get());
    }
    // An exception leaving the end of the span ends the process (noexcept).
    ~StSelectionCoalescer() noexcept {
        if (fDelegate) fDelegate->endSelectionCoalescing(fEvent.get());
    }
    StSelectionCoalescer(const StSelectionCoalescer&) = delete;
    StSelectionCoalescer& operator=(const StSelectionCoalescer&) = delete;

private:
    TCollectionViewDelegateProtocol* fDelegate;
    TQORef<QOEvent> fEvent;
};
