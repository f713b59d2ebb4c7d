// Tear-down: objects that may outlive their owner (controllers, views, delegates, objects with
// queued work) adopt TMarkTornDown. Once torn down, an object counts as gone for every weak
// pointer to it, so callbacks that arrive late find nothing and do nothing. There is no way back.
#pragma once

#include "Platform/Object/QOObject.h"

class TMarkTornDown : public virtual QOProtocol {
    QO_PROTOCOL(TMarkTornDown)
public:
    // Required. Adopters keep the flag in a field of their own.
    virtual bool isTornDown() const = 0;
    virtual void setTornDown(bool tornDown) = 0;
    // Optional: the adopter's tear-down, which starts with `if (MarkTornDown(this)) return;` so
    // that its body runs at most once.
    virtual void aboutToTearDown() {}
};

// Already torn down: answers true and changes nothing. Otherwise sets the flag (inside a fresh
// autorelease pool) and answers false. A null object answers false.
bool MarkTornDown(TMarkTornDown* object);
