// The sheet client of an operation that continues or stops when its alert sheet ends: OK runs
// the next step (and lets go of the action it answers at once), Cancel the cancel step. The
// sheet controller keeps the client until one of them ran.
#pragma once

#include "Operations/UAlerts.h"

#include <functional>
#include <memory>

class TUndoableAction;

class RV_TOperationSheetClient : public QOObject, public TStdAlertSheetClientProtocol {
    QO_CLASS(RV_TOperationSheetClient, QOObject)
public:
    using NextStep = std::function<std::shared_ptr<TUndoableAction>()>;
    using CancelStep = std::function<void()>;

    // A new client (autoreleased) with copies of both steps.
    static RV_TOperationSheetClient* clientWithNextStep_cancel(const NextStep& nextStep,
                                                               const CancelStep& cancel);

    void stdAlertSheetOKButtonPressed() override;
    void stdAlertSheetCancelButtonPressed() override;

protected:
    ~RV_TOperationSheetClient() override = default;

private:
    NextStep _nextStep;
    CancelStep _cancel;
};
