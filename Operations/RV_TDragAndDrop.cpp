#include "Operations/RV_TDragAndDrop.h"

namespace {

std::shared_ptr<TDropOperation>& CurrentDrop() {
    static std::shared_ptr<TDropOperation> sDrop;
    return sDrop;
}

} // namespace

bool RV_TDragAndDrop::isDropInProgress() {
    return CurrentDrop() != nullptr;
}

TDropOperation* RV_TDragAndDrop::currentDropOperation() {
    return CurrentDrop().get();
}

void RV_TDragAndDrop::SetCurrentDropOperationForTesting(std::shared_ptr<TDropOperation> drop) {
    CurrentDrop() = std::move(drop);
}
