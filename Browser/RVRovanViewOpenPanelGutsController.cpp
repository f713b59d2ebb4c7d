/*
 * Adapts the plain guts to an open panel by overriding their hooks and handing most of them on to
 * the base. Key presses go first to a static test for the cancel key and reach the base only when
 * that test gives no answer. Showing and hiding wrap the base's own steps, and the
 * application-centric setting is applied both at show and whenever a container reports new
 * content.
 */
#include "Browser/RVRovanViewOpenPanelGutsController.h"

#include "Browser/RVContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"

#include <chrono>

QO_DEFINE_CLASS(RVRovanViewOpenPanelGutsController, RVRovanViewGutsController)
QO_END_CLASS

std::optional<bool> RVRovanViewOpenPanelGutsController::PerformCancelKey(QOView* view, QOEvent* event) {
    // An empty result means "not this key" and lets performKeyEquivalent ask the base. A present
    // value, even false, is a final answer.
    if (!view || !event || view->isHiddenOrHasHiddenAncestor()) return std::nullopt;
    // Only this one bit is tested, so other modifiers held along with it do not prevent a match.
    if ((event->modifierFlags() & kCancelKeyModifierMask) == 0) return std::nullopt;
    QOString* key = event->charactersIgnoringModifiers();
    if (!key || !key->isEqualToString(QOSTR("w"))) return std::nullopt;
    QOWindow* window = view->window();
    // With no window the result is a present false, so the key ends here and the base is not
    // asked.
    return window && window->tryToPerform_with(QOSel("cancel:"), nullptr);
}

bool RVRovanViewOpenPanelGutsController::performKeyEquivalent(QOEvent* event) {
    // The condition tests whether the optional holds a value, not whether that value is true.
    if (const std::optional<bool> cancelled = PerformCancelKey(viewNoLoad(), event)) return *cancelled;
    return RVRovanViewGutsController::performKeyEquivalent(event);
}

QOClass* RVRovanViewOpenPanelGutsController::browserContainerClass() const {
    return RVOpenPanelContainerController::Class();
}

TRENode RVRovanViewOpenPanelGutsController::_initialTargetNode() const {
    if (const TRENode own = TRENodeFactory::AppSpecificCloudDocuments()) return own;
    return RVRovanViewGutsController::_initialTargetNode();
}

void RVRovanViewOpenPanelGutsController::prepareToShow() {
    RVRovanViewGutsController::prepareToShow();
    // The base runs first, and the rest is skipped unless the guts count as showing afterwards.
    if (!isShowing()) return;
    if (RVContainerController* container = activeContainer()) {
        container->setHistoryDisabled(false);
        if (RV_TNodeViewSettings* settings = container->nodeViewSettings()) settings->setIsAppCentric(true);
    }
    NimbraModeChanged();
    // The sidebar's mode and the bars' top items are not set here: only the top bar is adjusted.
    adjustTopBar();
    registerForUbiquityStatus();
}

void RVRovanViewOpenPanelGutsController::prepareToHide() {
    // The state is read before the base's hide step, mirroring the show path, where it is read
    // after the base's.
    if (isShowing()) unregisterForUbiquityStatus();
    RVRovanViewGutsController::prepareToHide();
}

void RVRovanViewOpenPanelGutsController::setIsSavePanel(bool isSavePanel) {
    // Never a save panel, whatever the view was made with; only the first call counts in the base.
    (void)isSavePanel;
    RVRovanViewGutsController::setIsSavePanel(false);
}

// Deliberately empty: a content change does not run the base's window configuration for this
// panel.
void RVRovanViewOpenPanelGutsController::configureWindowForContentChange() {}

void RVRovanViewOpenPanelGutsController::containerContentChanged(RV_TBrowserContainerController* container) {
    if (container)
        if (RV_TNodeViewSettings* settings = container->nodeViewSettings()) settings->setIsAppCentric(true);
}

bool RVRovanViewOpenPanelGutsController::shouldEnableShareButton() const {
    RV_TBrowserViewController* browser = activeBrowserViewController();
    if (!browser) return false;
    TRENodeVector nodes;
    // The limit is the largest 64-bit value, so in practice the whole selection is judged.
    browser->getSelectedNodesInFocus_upTo(nodes, UINT64_MAX);
    return nodes.CanShare();
}

void RVRovanViewOpenPanelGutsController::cacheShareButton(QOButton* button) {
    // The open panel shows no share button: the button is kept until it is hidden a second later.
    if (!button) return;
    TQORef<QOButton> kept(button);
    // The task captures the counted reference and not the guts, so it can still run after they are
    // gone.
    TRunAfter::Post(std::chrono::duration<double>(1.0), [kept] { kept->setHidden(true); });
}
