/*
 * Turns the three buttons of the sheet into calls on the container. The client keeps no copy of
 * the pending action: it is read from the container when a button is pressed, so the container's
 * value at that moment decides. OK and Cancel both reset it to 0 and refresh the sidebar, while
 * Other carries it out.
 */
#include "Browser/RV_TDiscardSmartFolderSheetClient.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Shared/TRunSoon.h"

QO_DEFINE_CLASS(RV_TDiscardSmartFolderSheetClient, QOObject)
QO_ADOPTS(TStdAlertSheetClientProtocol)
QO_METHOD(stdAlertSheetOKButtonPressed, "stdAlertSheetOKButtonPressed")
QO_METHOD(stdAlertSheetCancelButtonPressed, "stdAlertSheetCancelButtonPressed")
QO_METHOD(stdAlertSheetOtherButtonPressed, "stdAlertSheetOtherButtonPressed")
QO_END_CLASS

RV_TDiscardSmartFolderSheetClient*
RV_TDiscardSmartFolderSheetClient::clientWithContainerController(RV_TBrowserContainerController* container) {
    auto* client = new RV_TDiscardSmartFolderSheetClient;
    client->setContainerController(container);
    // The pool takes over the reference that `new` created, so a caller that needs the client for
    // longer must retain it.
    return static_cast<RV_TDiscardSmartFolderSheetClient*>(client->autorelease());
}

RV_TBrowserContainerController* RV_TDiscardSmartFolderSheetClient::containerController() const {
    return _weakContainerController.Lock();
}

void RV_TDiscardSmartFolderSheetClient::setContainerController(RV_TBrowserContainerController* container) {
    _weakContainerController = container;
}

void RV_TDiscardSmartFolderSheetClient::stdAlertSheetOKButtonPressed() {
    RV_TBrowserContainerController* container = containerController();
    if (!container) return;
    static const QOSel kSaveQuery("saveQuery:");
    if (container->respondsToSelector(kSaveQuery)) {
        TQOWeakPtr<RV_TBrowserContainerController> weakContainer(container);
        // The closure captures only the weak pointer and locks it again when it runs, since the
        // container may go away in between. The reset and the sidebar update below run before the
        // save does.
        TRunSoon::Post([weakContainer] {
            if (RV_TBrowserContainerController* saving = weakContainer.Lock())
                saving->performSelector_withObject(kSaveQuery, QOArg(nullptr));
        });
    }
    // The save leaves the search where it is: the guard is armed again, as Cancel arms it, so the
    // next retarget away from the search asks again.
    container->setSmartDiscardSearchAction(0);
    container->updateSidebarSelectionForCurrentTarget();
}

void RV_TDiscardSmartFolderSheetClient::stdAlertSheetCancelButtonPressed() {
    RV_TBrowserContainerController* container = containerController();
    if (!container) return;
    container->setSmartDiscardSearchAction(0);
    container->updateSidebarSelectionForCurrentTarget();
}

void RV_TDiscardSmartFolderSheetClient::stdAlertSheetOtherButtonPressed() {
    RV_TBrowserContainerController* container = containerController();
    if (!container) return;
    // Action 1 closes and 2 completes the stored retarget; with 0, as OK and Cancel leave it,
    // nothing happens.
    if (container->smartDiscardSearchAction() == 1)
        container->closeContainer();
    else if (container->smartDiscardSearchAction() == 2)
        container->completeSetTargetWithStoredValues();
}
