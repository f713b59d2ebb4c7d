// Ejecting or unmounting one volume in two steps: the node layer's (or a custom node's) eject or
// unmount on a background queue, then, on the main thread, the outcome to a callback or, when
// interactive, any failure to the user. TNodeOperations::EjectInternal decides and starts it.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/IAsynchronousOperation.h"

#include <cstdint>
#include <memory>

// Receives an eject's outcome instead of the alerts: the node, the status and the interactive
// flag. Nothing in the library implements it.
class TEjectCompletionCallback {
public:
    virtual ~TEjectCompletionCallback() = default;
    virtual void EjectCompleted(const TRENode& node, int32_t status, uint16_t interactive) = 0;
};

class TEjectOperation : public IAsynchronousOperation {
public:
    // `ejectDevice`: eject the whole device, else unmount this volume only. Start it with
    // PerformAsync; it keeps itself alive until its second step has run.
    TEjectOperation(TMakeSharedSteps& steps, const TRENode& node, const TRENode& requestNode, bool interactive,
                    bool ejectDevice, const std::shared_ptr<TEjectCompletionCallback>& callback);
    ~TEjectOperation() override;

    // Queues the message of a failed eject or unmount of the node (main or any thread).
    static void HandleEjectError(const TRENode& node, int32_t status);

    int32_t Status() const { return fStatus; }

protected:
    bool FirstStepOnSecondaryThread() override;
    void SecondStepOnMainThread() override;

private:
    TRENode fNode;
    TRENode fRequestNode;
    int32_t fStatus = 0;
    bool fEjectDevice = false;
    bool fInteractive = false;
    std::shared_ptr<TEjectCompletionCallback> fCallback;
};
