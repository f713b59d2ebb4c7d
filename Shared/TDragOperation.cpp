#include "Shared/TDragOperation.h"

namespace {
bool sInTrackDragLoop = false;
}

bool TDragOperation::InTrackDragLoop() {
    return sInTrackDragLoop;
}

void TDragOperation::SetInTrackDragLoopForTesting(bool tracking) {
    sInTrackDragLoop = tracking;
}
