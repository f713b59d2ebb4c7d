#include "Operations/TDropOperation.h"

#include "Nodes/TRENode.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboard.h"

#include <mutex>

QO_DEFINE_PROTOCOL(TDropOperationDelegateProtocol, {"offsetSpatialData:", "useSpecialInFlightAnimation"})

namespace {

// The drop state tests set (SetDropStateForTesting); never destroyed.
struct TTestDropState {
    std::mutex lock;
    TRENode target;
    short modifiers = 0;
};
TTestDropState& TestDropState() {
    static TTestDropState* const sState = new TTestDropState;
    return *sState;
}

} // namespace

TRENodeVector TDropOperation::AllNodes() const {
    return {};
}

bool TDropOperation::NodeAcceptsDrop(const TRENode& target) const {
    (void)target;
    return false;
}

int16_t TDropOperation::AcceptableDropActionsForNode(const TRENode& target, short modifiers,
                                                     unsigned int allowed) const {
    (void)target;
    (void)modifiers;
    (void)allowed;
    return 0;
}

uint64_t TDropOperation::DropActionsForNode(const TRENode& target, uint64_t allowed) const {
    if (QODraggingInfo* info = DraggingInfo())
        if (QOPasteboard* pasteboard = info->draggingPasteboard())
            if (QOArray* types = pasteboard->types();
                types && types->containsObject(kRovanSidebarItemPasteboardType))
                return QODragOperationGeneric;
    short modifiers = 0;
    GetModifiers(&modifiers, nullptr, nullptr);
    uint64_t operation = QODragOperationNone;
    switch (AcceptableDropActionsForNode(target, modifiers, unsigned(allowed))) {
    case 1:
    case 5:
        operation = QODragOperationMove;
        break;
    case 2:
    case 6:
        operation = QODragOperationCopy;
        break;
    case 3:
        operation = allowed & (QODragOperationCopy | QODragOperationMove);
        break;
    case 4:
        operation = QODragOperationLink;
        break;
    case 7:
        operation = QODragOperationCopy | QODragOperationGeneric;
        break;
    case 8:
        operation = QODragOperationGeneric;
        break;
    default:
        break;
    }
    return operation & allowed;
}

std::pair<int32_t, std::shared_ptr<TUndoableAction>>
TDropOperation::ReceiveDropOnNode(const TRENode& target, std::shared_ptr<ISpawnOrigin> origin, bool onItem) {
    (void)target;
    (void)origin;
    (void)onItem;
    return {kDropNotHandled, nullptr};
}

void TDropOperation::GetModifiers(short* current, short* mouseDown, short* mouseUp) const {
    short modifiers = 0;
    {
        std::lock_guard guard(TestDropState().lock);
        modifiers = TestDropState().modifiers;
    }
    if (current) *current = modifiers;
    if (mouseDown) *mouseDown = modifiers;
    if (mouseUp) *mouseUp = modifiers;
}

bool TDropOperation::IsCurrentDropTargetItem(const TRENode& node) {
    std::lock_guard guard(TestDropState().lock);
    return TestDropState().target && node == TestDropState().target;
}

void TDropOperation::SetDropStateForTesting(const TRENode& target, short modifiers) {
    std::lock_guard guard(TestDropState().lock);
    TestDropState().target = target;
    TestDropState().modifiers = modifiers;
}
