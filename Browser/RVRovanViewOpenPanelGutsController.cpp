#include "Browser/RVRovanViewOpenPanelGutsController.h"

#include "Browser/RVContainerController.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

QO_DEFINE_CLASS(RVRovanViewOpenPanelGutsController, RVRovanViewGutsController)
QO_END_CLASS

std::optional<bool> RVRovanViewOpenPanelGutsController::PerformCancelKey(QOView* view, QOEvent* event) {
    if (!view || !event || view->isHiddenOrHasHiddenAncestor()) return std::nullopt;
    if ((event->modifierFlags() & kCancelKeyModifierMask) == 0) return std::nullopt;
    QOString* key = event->charactersIgnoringModifiers();
    if (!key || !key->isEqualToString(QOSTR("w"))) return std::nullopt;
    QOWindow* window = view->window();
    return window && window->tryToPerform_with(QOSel("cancel:"), nullptr);
}

bool RVRovanViewOpenPanelGutsController::performKeyEquivalent(QOEvent* event) {
    // The guts' view comes with the guts' life cycle; until then every key goes to the guts.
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
