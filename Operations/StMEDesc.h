// The scope owner of one inter-application event descriptor: empty when made, disposed of when
// the scope ends. It is the descriptor itself, so it can be handed to the descriptor functions
// wherever they take one (as the result of a coercion, for example).
#pragma once

#include "Platform/Events/MEDesc.h"

class StMEDesc : public MEDesc {
public:
    // An empty descriptor ('null', no data), into which a coercion or a creation can write.
    StMEDesc() noexcept { MEInitializeDesc(this); }
    ~StMEDesc() {
        if (dataHandle) MEDisposeDesc(this);
    }
    StMEDesc(const StMEDesc&) = delete;
    StMEDesc& operator=(const StMEDesc&) = delete;
};
