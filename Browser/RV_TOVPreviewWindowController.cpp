/*
 * Stores which view controller serves the preview panel and answers questions about it, while the
 * panel operations themselves are empty. Setting a view controller replaces the weak reference and
 * then calls the update hook, so the hook already sees the new value.
 */
#include "Browser/RV_TOVPreviewWindowController.h"

#include "Platform/Toolkit/QOEvent.h"

QO_DEFINE_PROTOCOL(TOVPreviewWindowControllerProtocol, {"isBackupBrowser"})

QO_DEFINE_CLASS(RV_TOVPreviewWindowController, QOObject)
QO_END_CLASS

RV_TOVPreviewWindowController* RV_TOVPreviewWindowController::controller() {
    static RV_TOVPreviewWindowController* const sController = [] {
        auto* controller = new RV_TOVPreviewWindowController;
        controller->makeImmortal();
        return controller;
    }();
    return sController;
}

bool RV_TOVPreviewWindowController::panelIsShowing() {
    return false;
}

bool RV_TOVPreviewWindowController::isActiveViewController(const QOObject* viewController) {
    TOVPreviewWindowControllerProtocol* active = controller()->activeViewController();
    // Compares object identity through qoObject(), because a protocol pointer and a QOObject
    // pointer to one object can hold different addresses. A null argument gives false even when
    // nothing is active.
    return viewController && active && active->qoObject() == viewController;
}

bool RV_TOVPreviewWindowController::optivShouldOpenFullscreenWithEvent(QOEvent* event) {
    constexpr QOEventModifierFlags kMask = QOEventModifierFlagShift | QOEventModifierFlagControl |
                                           QOEventModifierFlagOption | QOEventModifierFlagCommand;
    // Option with Shift fails the comparison; modifier bits outside the mask are ignored.
    return event && (event->modifierFlags() & kMask) == QOEventModifierFlagOption;
}

void RV_TOVPreviewWindowController::setActiveViewController(TOVPreviewWindowControllerProtocol* viewController) {
    fActiveViewController = TQOWeakPtr<TOVPreviewWindowControllerProtocol>(viewController);
    updatePreviewPanel();
}

TOVPreviewWindowControllerProtocol* RV_TOVPreviewWindowController::activeViewController() const {
    return fActiveViewController.Lock();
}

void RV_TOVPreviewWindowController::showFullScreen(bool fullScreen) {
    (void)fullScreen;
}

void RV_TOVPreviewWindowController::hide() {}

void RV_TOVPreviewWindowController::updatePreviewPanel() {}
