// TDropOperation: the state of one drop in progress, as the node layer and the views ask it.
// Declared here so that the node layer may ask a drop about its nodes. A drag over a view makes one
// (RV_TDragAndDrop); its questions answer neutrally: no node accepts a drop, receiving a drop does
// nothing (status 6, the answer for a drop that is not carried out), no modifier key is down and
// no node is the current drop target.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

class ISpawnOrigin;
class QODraggingInfo;
class TRENode;
class TRENodeVector;
class TUndoableAction;

class TDropOperation {
public:
    // The status of a drop that was not carried out.
    static constexpr int32_t kDropNotHandled = 6;

    TDropOperation() = default;
    virtual ~TDropOperation() = default;
    TDropOperation(const TDropOperation&) = delete;
    TDropOperation& operator=(const TDropOperation&) = delete;

    // The dragged nodes.
    virtual TRENodeVector AllNodes() const;
    // The platform's dragging information of the drop (null: none).
    virtual QODraggingInfo* DraggingInfo() const { return nullptr; }

    // Whether the dragged items may be dropped on the target: no.
    virtual bool NodeAcceptsDrop(const TRENode& target) const;
    // The drop-action code for the target (0: none).
    int16_t AcceptableDropActionsForNode(const TRENode& target, short modifiers, unsigned int allowed) const;
    // The drag operations (a mask of the toolkit's drag-operation bits) the drop may carry out on
    // the target within `allowed`: generic (4) for a drag of sidebar items, else the operation of
    // AcceptableDropActionsForNode.
    virtual uint64_t DropActionsForNode(const TRENode& target, uint64_t allowed) const;
    // Carries the drop out on the target; the status (first) is what callers return.
    virtual std::pair<int32_t, std::shared_ptr<TUndoableAction>>
    ReceiveDropOnNode(const TRENode& target, std::shared_ptr<ISpawnOrigin> origin, bool onItem);
    // The drag's modifier keys as classic modifier bits (command 0x100, option 0x800); a null
    // pointer skips a value. No key is down.
    void GetModifiers(short* current, short* mouseDown, short* mouseUp) const;
    // Whether the node is the target of the drag under way: none is.
    static bool IsCurrentDropTargetItem(const TRENode& node);
    // Tests: the node taken as the current drop target and the modifier keys every drop reports
    // (the nil node and 0 give the neutral answers back).
    static void SetDropStateForTesting(const TRENode& target, short modifiers);
};
