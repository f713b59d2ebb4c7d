#include "Operations/TDropOperation.h"

#include "Nodes/TRENode.h"

QO_DEFINE_PROTOCOL(TDropOperationDelegateProtocol, {"offsetSpatialData:", "useSpecialInFlightAnimation"})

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

std::pair<int32_t, std::shared_ptr<TUndoableAction>>
TDropOperation::ReceiveDropOnNode(const TRENode& target, std::shared_ptr<ISpawnOrigin> origin, bool onItem) {
    (void)target;
    (void)origin;
    (void)onItem;
    return {kDropNotHandled, nullptr};
}

void TDropOperation::GetModifiers(short* current, short* mouseDown, short* mouseUp) const {
    if (current) *current = 0;
    if (mouseDown) *mouseDown = 0;
    if (mouseUp) *mouseUp = 0;
}

bool TDropOperation::IsCurrentDropTargetItem(const TRENode& node) {
    (void)node;
    return false;
}
