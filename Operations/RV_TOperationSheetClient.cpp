#include "Operations/RV_TOperationSheetClient.h"

#include "Operations/TUndoableAction.h"
#include "Platform/Object/QOCheck.h"

QO_DEFINE_CLASS(RV_TOperationSheetClient, QOObject)
QO_ADOPTS(TStdAlertSheetClientProtocol)
QO_METHOD(stdAlertSheetOKButtonPressed, "stdAlertSheetOKButtonPressed")
QO_METHOD(stdAlertSheetCancelButtonPressed, "stdAlertSheetCancelButtonPressed")
QO_END_CLASS

RV_TOperationSheetClient* RV_TOperationSheetClient::clientWithNextStep_cancel(const NextStep& nextStep,
                                                                              const CancelStep& cancel) {
    auto* client = new RV_TOperationSheetClient;
    client->_nextStep = nextStep;
    client->_cancel = cancel;
    return static_cast<RV_TOperationSheetClient*>(client->autorelease());
}

void RV_TOperationSheetClient::stdAlertSheetOKButtonPressed() {
    QO_FATAL_CHECK(static_cast<bool>(_nextStep), "an operation sheet's client has its next step");
    (void)_nextStep(); // the action it answers is let go at once
}

void RV_TOperationSheetClient::stdAlertSheetCancelButtonPressed() {
    QO_FATAL_CHECK(static_cast<bool>(_cancel), "an operation sheet's client has its cancel step");
    _cancel();
}
