/*
 * Answers questions about a tracked drag from plain process-wide values, without a lock.
 */
#include "Shared/TDragOperation.h"

namespace {
// Main thread; plain values, nothing to destroy at exit.
TDragOperation* sCurrentDragOperation = nullptr;
bool sInTrackDrag = false;
bool sDropReceived = false;
} // namespace

TDragOperation* TDragOperation::CurrentDragOperation() {
    return sCurrentDragOperation;
}

// A received drop ends the loop for callers even though the tracking flag stays set.
bool TDragOperation::InTrackDragLoop() {
    return sInTrackDrag && !sDropReceived;
}

void TDragOperation::DropWasReceived() {
    sDropReceived = true;
}

bool TDragOperation::DragIsDragFromAllMyFiles() {
    return false;
}

// Clears the drop flag for either argument, so an earlier drop cannot affect the next check.
void TDragOperation::SetInTrackDragLoopForTesting(bool tracking) {
    sInTrackDrag = tracking;
    sDropReceived = false;
}

bool TDragOperation::DropReceivedForTesting() {
    return sDropReceived;
}
