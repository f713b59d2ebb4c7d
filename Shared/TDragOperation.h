// TDragOperation: the drag being tracked by the pointer. Only what the node layer asks is here
// until drag and drop is built: whether a drag loop is running on the main thread, and the notice
// that the drag's drop was received (which ends it).
//
// Main thread.
#pragma once

class TDragOperation {
public:
    TDragOperation() = delete;

    // Whether a drag is being tracked: never, unless a test says so.
    static bool InTrackDragLoop();
    // Records that the current drag's drop was received: the tracked drag ends.
    static void DropWasReceived();

    // Tests: marks a drag as tracked (or no longer).
    static void SetInTrackDragLoopForTesting(bool tracking);
};
