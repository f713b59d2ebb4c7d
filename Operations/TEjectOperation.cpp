#include "Operations/TEjectOperation.h"

#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeEvent.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Shared/TString.h"

namespace {

// The main table's text for a key, or the key itself when the table has none.
TString EjectLocalized(const char* key) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    return text.get() ? TString(text.get()) : keyText;
}

// Statuses an eject never reports: done, cancelled, gone meanwhile, and an item the layer no
// longer knows or no longer finds.
bool EjectStatusIsSilent(int32_t status) {
    return status == 0 || status == -128 || status == -35 || status == -8058 || status == -8065;
}

} // namespace

TEjectOperation::TEjectOperation(TMakeSharedSteps& steps, const TRENode& node, const TRENode& requestNode,
                                 bool interactive, bool ejectDevice,
                                 const std::shared_ptr<TEjectCompletionCallback>& callback)
    : IAsynchronousOperation(steps),
      fNode(node),
      fRequestNode(requestNode),
      fEjectDevice(ejectDevice),
      fInteractive(interactive),
      fCallback(callback) {}

TEjectOperation::~TEjectOperation() = default;

bool TEjectOperation::FirstStepOnSecondaryThread() {
    // Only the node layer and the custom node are touched here.
    if (TCustomNode* custom = TCustomNode::Find(fRequestNode)) {
        fStatus = custom->EjectSync();
    } else {
        NodeTaskRef task = nullptr;
        fStatus = fEjectDevice ? NodeVolumeEject(fNode.GetNodeRef(), nullptr, 0, &task)
                               : NodeVolumeUnmount(fNode.GetNodeRef(), nullptr, 0, &task);
    }
    return true;
}

void TEjectOperation::SecondStepOnMainThread() {
    TNodeEventHandler::HandleNodeEvents();
    if (fCallback) {
        fCallback->EjectCompleted(fNode, fStatus, static_cast<uint16_t>(fInteractive));
        return;
    }
    if (fInteractive && !EjectStatusIsSilent(fStatus)) HandleEjectError(fNode, fStatus);
}

void TEjectOperation::HandleEjectError(const TRENode& node, int32_t status) {
    TString mainText, subText;
    if (!node) {
        mainText = EjectLocalized("NE51");
        subText = EjectLocalized("NE52");
    } else if (status == -8075) {
        mainText = EjectLocalized("NE66");
    } else {
        // A busy volume is told with the standard message of -1311.
        UAlerts::GetStandardErrorMessage(status == -47 ? -1311 : status, node, mainText, subText);
    }
    UAlerts::DisplayStdError(mainText, subText);
}
