// TDragOperation: the process-wide bookkeeping of a drag tracked by a drag loop of this process.
// No drag loop registers one here: the current record is always none, no drag is tracked, and the
// questions answer accordingly (a test hook can mark a drag as tracked). The record's end goes
// through the drag source's end-of-drag handling (Operations/TDragOperationEnd.cpp).
//
// Main thread.
#pragma once

#include "Platform/Object/QOGeometry.h"

class TDragOperation {
public:
    TDragOperation(QOInteger dragRef, bool restricted) : fDragRef(dragRef), fRestricted(restricted) {}
    TDragOperation(const TDragOperation&) = delete;
    TDragOperation& operator=(const TDragOperation&) = delete;

    // The record of the drag being tracked: none.
    static TDragOperation* CurrentDragOperation();
    // Ends this record's drag through the drag source's end-of-drag handling, with its drag
    // reference and restricted flag.
    void DragCompleted();
    // Whether a drag is being tracked and its drop was not received yet.
    static bool InTrackDragLoop();
    // Records that the tracked drag's drop was received (never cleared by the system).
    static void DropWasReceived();
    // Whether the tracked drag started in the Recents search: never, since none is tracked.
    static bool DragIsDragFromAllMyFiles();

    QOInteger DragRef() const { return fDragRef; }
    bool Restricted() const { return fRestricted; }

    // Tests: marks a drag as tracked, its drop not yet received (or no drag tracked).
    static void SetInTrackDragLoopForTesting(bool tracking);
    // Tests: whether DropWasReceived was called since the last SetInTrackDragLoopForTesting.
    static bool DropReceivedForTesting();

private:
    QOInteger fDragRef;
    bool fRestricted;
};
