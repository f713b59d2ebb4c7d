// A scope guard that holds an owner's mouse-down event of a drag while a view tracks a click: the
// event is set when the guard is made and the owner's previous event put back when it ends. The
// owner answers `mouseDownEventForDrag()` and `setMouseDownEventForDrag(QOEvent*)`.
//
// Main thread.
#pragma once

#include "Shared/TRef.h"
#include "Platform/Toolkit/QOEvent.h"

template <class Owner>
class StMouseDownEventForDrag {
public:
    StMouseDownEventForDrag(Owner* owner, QOEvent* event) : fOwner(owner) {
        if (!fOwner) return;
        fPrevious = fOwner->mouseDownEventForDrag();
        fOwner->setMouseDownEventForDrag(event);
    }
    ~StMouseDownEventForDrag() {
        if (fOwner) fOwner->setMouseDownEventForDrag(fPrevious.get());
    }
    StMouseDownEventForDrag(const StMouseDownEventForDrag&) = delete;
    StMouseDownEventForDrag& operator=(const StMouseDownEventForDrag&) = delete;

private:
    TQORef<Owner> fOwner;
    TQORef<QOEvent> fPrevious;
};
