#include "Operations/RV_TDragAndDrop.h"

#include "Nodes/TRENodeVector.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Shared/TRef.h"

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

// The drop state of a drag read from its pasteboard: the nodes of its file URLs.
class TDraggedNodesDropOperation final : public TDropOperation {
public:
    TDraggedNodesDropOperation(QODraggingInfo* info, TRENodeVector nodes)
        : TDropOperation(info ? info->draggingSequenceNumber() : 0, info),
          fInfo(info ? info->qoObject() : nullptr), fNodes(std::move(nodes)) {}
    TRENodeVector AllNodes() const override { return fNodes; }
    QODraggingInfo* DraggingInfo() const override {
        return fInfo ? qo_protocol_cast<QODraggingInfo>(fInfo.get()) : nullptr;
    }

private:
    TQORef<QOObject> fInfo;
    TRENodeVector fNodes;
};

std::shared_ptr<TDropOperation> DropFromPasteboard(QODraggingInfo* info) {
    QOPasteboard* pasteboard = info ? info->draggingPasteboard() : nullptr;
    if (!pasteboard) return nullptr;
    TRENodeVector nodes;
    if (TRENode node = NodeForDraggingItem(pasteboard)) nodes.push_back(node);
    QOArray* types = pasteboard->types();
    const bool promises = types && types->containsObject(QOSTR("com.meridane.pasteboard.promised-file-url"));
    if (nodes.empty() && !promises) return nullptr;
    return std::make_shared<TDraggedNodesDropOperation>(info, std::move(nodes));
}

} // namespace

QODragOperation RV_TDragAndDrop::beginDropWithDraggingInfo(QODraggingInfo* info) {
    const DropMaker& maker = DropMakerForTesting();
    std::shared_ptr<TDropOperation> drop = maker ? maker(info) : DropFromPasteboard(info);
    CurrentDrop() = std::move(drop);
    return CurrentDrop() ? QODragOperationMove : QODragOperationNone;
}

void RV_TDragAndDrop::endDrop() {
    CurrentDrop().reset();
}

bool RV_TDragAndDrop::isDropInProgress() {
    return CurrentDrop() != nullptr;
}

TDropOperation* RV_TDragAndDrop::currentDropOperation() {
    return CurrentDrop().get();
}

void RV_TDragAndDrop::SetCurrentDropOperationForTesting(std::shared_ptr<TDropOperation> drop) {
    CurrentDrop() = std::move(drop);
}

void RV_TDragAndDrop::SetDropMakerForTesting(DropMaker maker) {
    DropMakerForTesting() = std::move(maker);
}
