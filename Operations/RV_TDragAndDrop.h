// RV_TDragAndDrop: the process's current drop into a browser. Nothing receives drops, so no drop
// is ever in progress unless a test sets one.
//
// Main thread only.
#pragma once

#include "Operations/TDropOperation.h"

#include <memory>

class RV_TDragAndDrop {
public:
    RV_TDragAndDrop() = delete;

    static bool isDropInProgress();
    // The drop in progress, or null.
    static TDropOperation* currentDropOperation();

    // Tests: the drop in progress (null: none).
    static void SetCurrentDropOperationForTesting(std::shared_ptr<TDropOperation> drop);
};
