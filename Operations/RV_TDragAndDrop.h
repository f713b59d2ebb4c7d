// RV_TDragAndDrop: the front end through which every view begins, updates and ends the current
// drop. It owns the one current drop state (TDropOperation); beginning a new drop destroys the
// previous state.
//
// Main thread only.
#pragma once

#include "Operations/TDropOperation.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QODraggingInfo.h"

#include <cstdint>
#include <functional>
#include <memory>

class RV_TDragAndDrop {
public:
    RV_TDragAndDrop() = delete;

    static bool isDropInProgress();
    // The drop in progress, or null.
    static TDropOperation* currentDropOperation();
    // A drag entered a view: a new drop state for it. When the drag carries nodes, clipping
    // flavours or promised files the state becomes the current one and the answer is 16 (move);
    // otherwise the current state is destroyed as well and the answer is 0.
    static QODragOperation beginDropWithDraggingInfo(QODraggingInfo* info);
    // The proposed target of a list, column or icon view, which may be refused in favour of the
    // folder shown (`alt`): `*outAccepts` tells whether the target itself accepts the drop (not
    // written when no drop is current).
    static QODragOperation updateDropOnTarget_altTarget_withDraggingInfo_outDropTargetAcceptsDrop(
        const TRENode* target, const TRENode* alt, QODraggingInfo* info, bool* outAccepts);
    // The drop over a node: the operations it would carry out within `allowed` (0 when the node
    // refuses it, with the not-allowed cursor when `showDisallowedCursor`).
    static QODragOperation updateDropOnNode_withDraggingInfo_actionsAllowed_showDisallowedCursor(
        const TRENode* node, QODraggingInfo* info, uint32_t allowed, bool showDisallowedCursor);
    // The drag left the view or ended: the current state is destroyed, the arrow cursor shown.
    static void endDrop();
    // Whether the point lies in the strip of the primary screen's menu bar.
    static bool isDragOverMenuBar(QOPoint point);

    // Tests: the drop in progress (null: none).
    static void SetCurrentDropOperationForTesting(std::shared_ptr<TDropOperation> drop);
    // Tests: what makes the drop state of a drag (null answers: the drag carries nothing a drop
    // takes); an empty function puts back the state made from the drag.
    using DropMaker = std::function<std::shared_ptr<TDropOperation>(QODraggingInfo*)>;
    static void SetDropMakerForTesting(DropMaker maker);
};
