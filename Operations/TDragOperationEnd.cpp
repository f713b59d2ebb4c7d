// The end of a tracked drag's record, through the drag source's end-of-drag handling (declared in
// Shared/TDragOperation.h, where the node layer reaches the bookkeeping).
#include "Operations/TDragSource.h"
#include "Shared/TDragOperation.h"

void TDragOperation::DragCompleted() {
    DraggingEndedCommon(fDragRef, fRestricted);
}
