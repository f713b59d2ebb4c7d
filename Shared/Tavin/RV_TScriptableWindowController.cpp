/*
 * Funnels the closing of a window and an owner's direct request into one aboutToTearDown, which
 * records the tear-down in the controller's flag.
 */
#include "Shared/Tavin/RV_TScriptableWindowController.h"

#include "Platform/Object/QONotificationCenter.h"

QO_DEFINE_CLASS(RV_TScriptableWindowController, QOWindowController)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(windowWillClose, "windowWillClose:")
QO_METHOD(windowDidEndLiveResize, "windowDidEndLiveResize:")
QO_METHOD(windowDidEndMove, "windowDidEndMove:")
QO_ADOPTS(QOWindowDelegate)
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

void RV_TScriptableWindowController::aboutToTearDown() {
    MarkTornDown(this);
}

void RV_TScriptableWindowController::windowWillClose(QONotification*) {
    // Goes through the virtual method, so a subclass's own clean-up runs on closing as well.
    aboutToTearDown();
}

void RV_TScriptableWindowController::windowDidEndLiveResize(QONotification*) {}

void RV_TScriptableWindowController::windowDidEndMove(QONotification*) {}
