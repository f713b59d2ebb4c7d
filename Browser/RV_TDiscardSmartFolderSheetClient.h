// The client of the sheet that asks whether to save a search edited but not saved before the
// pane leaves it or closes (RV_TBrowserContainerController::showDiscardSmartFolderSheetForAction…).
// It holds the container weakly: a button pressed after the container is gone does nothing.
//
// OK asks the container, on a later main-loop turn, to save the search (`saveQuery:`, when the
// container answers it) and arms the guard again, keeping the search: the pending retarget or
// close is dropped, so a later retarget asks again rather than leaving the search unasked.
// Cancel arms the guard again and selects the current target in the sidebar. Other performs the
// pending action (the close, or the stored retarget).
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Operations/UAlerts.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"

class RV_TDiscardSmartFolderSheetClient : public QOObject, public TStdAlertSheetClientProtocol {
    QO_CLASS(RV_TDiscardSmartFolderSheetClient, QOObject)
public:
    // A new client (autoreleased) holding the container weakly.
    static RV_TDiscardSmartFolderSheetClient* clientWithContainerController(RV_TBrowserContainerController* container);

    // The container while it lives and is not torn down, else null.
    RV_TBrowserContainerController* containerController() const;
    void setContainerController(RV_TBrowserContainerController* container);

    void stdAlertSheetOKButtonPressed() override;
    void stdAlertSheetCancelButtonPressed() override;
    void stdAlertSheetOtherButtonPressed() override;

protected:
    ~RV_TDiscardSmartFolderSheetClient() override = default;

private:
    TQOWeakPtr<RV_TBrowserContainerController> _weakContainerController;
};
