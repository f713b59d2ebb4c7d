// RV_TDragAndDrop: the process's current drop into a browser or the sidebar. A drag over a view
// begins a drop state for its dragging information; the state lives until the drag leaves or
// ends.
//
// Main thread only.
#pragma once

#include "Operations/TDropOperation.h"
#include "Platform/Toolkit/QODraggingInfo.h"

#include <functional>
#include <memory>

class RV_TDragAndDrop {
public:
    RV_TDragAndDrop() = delete;

    // Begins the drop state of the drag: when the drag carries nodes or promised files, a new
    // state replaces the current one and the answer is move; otherwise the current state is
    // dropped too and the answer is none.
    static QODragOperation beginDropWithDraggingInfo(QODraggingInfo* info);
    // Ends and discards the current drop state.
    static void endDrop();
    static bool isDropInProgress();
    // The drop in progress, or null.
    static TDropOperation* currentDropOperation();

    // Tests: the drop in progress (null: none).
    static void SetCurrentDropOperationForTesting(std::shared_ptr<TDropOperation> drop);
    // Tests: what makes the drop state of a drag (null answers: the drag carries nothing a drop
    // takes); an empty function puts back the state read from the drag's pasteboard.
    using DropMaker = std::function<std::shared_ptr<TDropOperation>(QODraggingInfo*)>;
    static void SetDropMakerForTesting(DropMaker maker);
};
