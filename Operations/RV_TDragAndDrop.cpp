/*
 * Keeps one drop state for the whole process and runs each drag through it: beginning replaces the
 * state, updating asks it what the node under the pointer would take, ending clears it. The target
 * form of the update only chooses between the proposed node and its alternative, then leaves the
 * target item and the cursor to the node form. Updates made while no drop is current answer none
 * and change no cursor, so beginning has to come first.
 */
#include "Operations/RV_TDragAndDrop.h"

#include "Nodes/TRENode.h"
#include "Operations/UDragging.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Shared/Tavin/RV_TScreen.h"

#include <utility>

namespace {

// Never destroyed: a drop may still be ending while the process exits.
std::shared_ptr<TDropOperation>& CurrentDrop() {
    static std::shared_ptr<TDropOperation>* const sDrop = new std::shared_ptr<TDropOperation>;
    return *sDrop;
}

RV_TDragAndDrop::DropMaker& DropMakerForTesting() {
    static RV_TDragAndDrop::DropMaker* const sMaker = new RV_TDragAndDrop::DropMaker;
    return *sMaker;
}

// The drop state of the drag when it carries anything a drop takes (nodes, clipping flavours or
// promised files, asked in that order), else null.
std::shared_ptr<TDropOperation> MakeDropFromDrag(QODraggingInfo* info) {
    // A null info is taken as sequence number 0 and still goes through the same questions below.
    const QOInteger drag = info ? info->draggingSequenceNumber() : 0;
    UDragging::SetDontHideWindowOnDrop(drag);
    auto drop = std::make_shared<TDropOperation>(drag, info);
    if (drop->ContainsAnyNodeFlavors() || drop->ContainsAnyClippingFlavors() || drop->ContainsAnyPromiseStrataFlavors())
        return drop;
    return nullptr;
}

} // namespace

bool RV_TDragAndDrop::isDropInProgress() {
    return CurrentDrop() != nullptr;
}

TDropOperation* RV_TDragAndDrop::currentDropOperation() {
    return CurrentDrop().get();
}

QODragOperation RV_TDragAndDrop::beginDropWithDraggingInfo(QODraggingInfo* info) {
    const DropMaker& maker = DropMakerForTesting();
    // The new state is made in full before the old one is let go, so the previous drop is still
    // the current one while the maker runs.
    std::shared_ptr<TDropOperation> drop = maker ? maker(info) : MakeDropFromDrag(info);
    // A drag that carries nothing a drop takes leaves no drop current either.
    CurrentDrop() = std::move(drop);
    return CurrentDrop() ? QODragOperationMove : QODragOperationNone;
}

QODragOperation RV_TDragAndDrop::updateDropOnNode_withDraggingInfo_actionsAllowed_showDisallowedCursor(
    const TRENode* node, QODraggingInfo*, uint32_t allowed, bool showDisallowedCursor) {
    TDropOperation* drop = CurrentDrop().get();
    // Sidebar items are refused before the node is looked at, and the cursor stays as it is even
    // when showDisallowedCursor is set.
    if (!drop || drop->ContainsAnySidebarItems()) return QODragOperationNone;
    if (node && *node && drop->NodeAcceptsDrop(*node)) {
        // Only a node that accepts becomes the target item, and it is set before its actions are
        // asked for.
        drop->SetCurrentDropTargetItem(*node);
        return drop->IndicateDropActionsForNode(*node, allowed);
    }
    if (showDisallowedCursor) TDropOperation::IndicateAllowedActions(0);
    return QODragOperationNone;
}

QODragOperation RV_TDragAndDrop::updateDropOnTarget_altTarget_withDraggingInfo_outDropTargetAcceptsDrop(
    const TRENode* target, const TRENode* alt, QODraggingInfo* info, bool* outAccepts) {
    TDropOperation* drop = CurrentDrop().get();
    if (!drop) return QODragOperationNone;
    TRENode use;
    if (target && *target) {
        const bool accepts = drop->NodeAcceptsDrop(*target);
        if (outAccepts) *outAccepts = accepts;
        // When the target refuses and `alt` accepts, outAccepts is false although the answer
        // returned is the one for `alt`. Without an `alt` the node is empty, which ends as none
        // with the not-allowed cursor.
        use = accepts ? *target : (alt ? *alt : TRENode());
    } else {
        if (outAccepts) *outAccepts = false;
        use = alt ? *alt : TRENode();
    }
    return updateDropOnNode_withDraggingInfo_actionsAllowed_showDisallowedCursor(&use, info, 0xFFFFFFFF, true);
}

void RV_TDragAndDrop::endDrop() {
    TDropOperation* drop = CurrentDrop().get();
    if (!drop) {
        QOCursor::arrowCursor()->set();
        return;
    }
    // `drop` is a raw pointer into the shared state, so the target is cleared before the reset
    // that may destroy it.
    drop->SetCurrentDropTargetItem(TRENode());
    TDropOperation::IndicateAllowedActions(4);
    CurrentDrop().reset();
}

bool RV_TDragAndDrop::isDragOverMenuBar(QOPoint point) {
    const QORect frame = RV_TScreen::primaryScreenFrame();
    QOMenu* menu = QOApplication::sharedApplication() ? QOApplication::sharedApplication()->mainMenu() : nullptr;
    const double height = menu ? menu->menuBarHeight() : 0;
    // The strip lies at the high end of y: with a frame at y 0 of height 900 and a bar of 24 it
    // starts at 0 + 900 - 24 + 1 = 877.
    const QORect bar{{frame.origin.x, frame.origin.y + frame.size.height - height + 1}, {frame.size.width, height}};
    return QOPointInRect(point, bar);
}

void RV_TDragAndDrop::SetCurrentDropOperationForTesting(std::shared_ptr<TDropOperation> drop) {
    CurrentDrop() = std::move(drop);
}

void RV_TDragAndDrop::SetDropMakerForTesting(DropMaker maker) {
    DropMakerForTesting() = std::move(maker);
}
