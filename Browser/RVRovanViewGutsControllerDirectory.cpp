// The guts' directory URL requests and deferred retargeting.
#include "Browser/RVRovanViewGutsController.h"

void RVRovanViewGutsController::setDirectoryURL(QOObject*) {}
void RVRovanViewGutsController::urlResolutionCompleted(QOURL*) {}
void RVRovanViewGutsController::handleInitialTargeting() {}
void RVRovanViewGutsController::deferredRetargetAndReloadForNode(const TRENode&) {}
void RVRovanViewGutsController::deferredRetargetAndReload() {}
void RVRovanViewGutsController::reloadView() {}
void RVRovanViewGutsController::viewWillAppear() { RV_TViewController::viewWillAppear(); }
