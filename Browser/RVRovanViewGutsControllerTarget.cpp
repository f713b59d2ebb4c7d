// The guts controller's targeting: the first target, the mapping of requested nodes, retargeting
// and the view style rules of the media browser.
#include "Browser/RVRovanViewGutsController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Nodes/TRENodeFactory.h"

void RVRovanViewGutsController::setInitialTargetWithOptions(QODictionary* options) {
    (void)options;
}

TRENode RVRovanViewGutsController::fallbackTargetNode() {
    if (TRENode documents = TRENodeFactory::Documents(true)) return documents;
    return TRENodeFactory::StartupDisk();
}

TRENode RVRovanViewGutsController::_initialTargetNode() const {
    return fallbackTargetNode();
}

TRENode RVRovanViewGutsController::remapIfNeeded(const TRENode& node) {
    return remapIfNeeded_programmatically(node, false);
}

TRENode RVRovanViewGutsController::remapIfNeeded_programmatically(const TRENode& node, bool) {
    return node;
}

void RVRovanViewGutsController::setTargetNode(const TRENode& node) {
    setTargetNode_withViewStyle(node, viewStyle());
}

void RVRovanViewGutsController::setTargetNode_withViewStyle(const TRENode&, TViewStyle) {}

TViewStyle RVRovanViewGutsController::_convertViewStyle_forTargetPath(TViewStyle style, const TRENodeVector&) {
    return style;
}

QOClass* RVRovanViewGutsController::browserContainerClass() const {
    return RV_TBrowserContainerController::Class();
}

void RVRovanViewGutsController::setTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style) {
    _internalSetTargetPath_withViewStyle(path, style);
}

void RVRovanViewGutsController::_internalSetTargetPath_withViewStyle(const TRENodeVector&, TViewStyle) {}

void RVRovanViewGutsController::historyBeginsNow() {}

void RVRovanViewGutsController::adjustBackForwardSegments() {}

void RVRovanViewGutsController::adjustTopBar() {
    adjustBackForwardSegments();
}

TViewStyle RVRovanViewGutsController::viewStyle() const {
    if (_pendingViewStyle != TViewStyle('none')) return _pendingViewStyle;
    return TViewStyle('clmv');
}

void RVRovanViewGutsController::setPendingViewStyle(TViewStyle style) {
    _pendingViewStyle = style;
}

bool RVRovanViewGutsController::viewSwitcherEnabled() const {
    const TViewStyle style = viewStyle();
    return style != TViewStyle('none') && style != TViewStyle('medv');
}

bool RVRovanViewGutsController::arrangeByEnabled() const {
    return viewSwitcherEnabled();
}

void RVRovanViewGutsController::_changeMediaBrowserTypeTo(uint64_t) {}

void RVRovanViewGutsController::_notifyDelegateViewStyleChanged() {}

void RVRovanViewGutsController::SetFirstTargetStatusForTesting(int (*)(const TString&)) {}

void RVRovanViewGutsController::SetFirstTargetNodeMakerForTesting(TRENode (*)(QOURL*)) {}
