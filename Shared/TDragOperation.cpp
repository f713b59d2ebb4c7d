#include "Shared/TDragOperation.h"

namespace {
bool sInTrackDragLoop = false;
}

bool TDragOperation::InTrackDragLoop() {
    return sInTrackDragLoop;
}

void TDragOperation::DropWasReceived() {
    sInTrackDragLoop = false;
}

void TDragOperation::SetInTrackDragLoopForTesting(bool tracking) {
    sInTrackDragLoop = tracking;
}
