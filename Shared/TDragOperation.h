// TDragOperation: the drag being tracked by the pointer. Only the question resolution asks is
// here until drag and drop is built: whether a drag loop is running on the main thread.
//
// Main thread.
#pragma once

class TDragOperation {
public:
    TDragOperation() = delete;

    // Whether a drag is being tracked: never, unless a test says so.
    static bool InTrackDragLoop();

    // Tests: marks a drag as tracked (or no longer).
    static void SetInTrackDragLoopForTesting(bool tracking);
};
