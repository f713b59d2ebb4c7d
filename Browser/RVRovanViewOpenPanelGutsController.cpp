#include "Browser/RVRovanViewOpenPanelGutsController.h"

#include "Browser/RVContainerController.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOEvent.h"

QO_DEFINE_CLASS(RVRovanViewOpenPanelGutsController, RVRovanViewGutsController)
QO_END_CLASS

bool RVRovanViewOpenPanelGutsController::performKeyEquivalent(QOEvent* event) {
    (void)event;
    return false;
}

QOClass* RVRovanViewOpenPanelGutsController::browserContainerClass() const {
    return RVOpenPanelContainerController::Class();
}

TRENode RVRovanViewOpenPanelGutsController::_initialTargetNode() const {
    return TRENode();
}

void RVRovanViewOpenPanelGutsController::prepareToShow() {}

void RVRovanViewOpenPanelGutsController::prepareToHide() {}

void RVRovanViewOpenPanelGutsController::setIsSavePanel(bool isSavePanel) {
    (void)isSavePanel;
}

void RVRovanViewOpenPanelGutsController::configureWindowForContentChange() {}

void RVRovanViewOpenPanelGutsController::containerContentChanged(RV_TBrowserContainerController* container) {
    (void)container;
}

bool RVRovanViewOpenPanelGutsController::shouldEnableShareButton() const {
    return false;
}

void RVRovanViewOpenPanelGutsController::cacheShareButton(QOButton* button) {
    (void)button;
}
