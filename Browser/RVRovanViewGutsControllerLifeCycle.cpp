// The guts' construction, configuration and show/hide life cycle.
#include "Browser/RVRovanViewGutsController.h"

#include "Platform/Object/QOString.h"

namespace {

// The interface file of the guts' view and the content pane.
QOString* const kRovanViewNibName = QOSTR("RovanView");

} // namespace

RVRovanViewGutsController::~RVRovanViewGutsController() = default;

RVRovanViewGutsController* RVRovanViewGutsController::initWithView(RVRovanView* view) {
    if (!initWithNibName(kRovanViewNibName)) return nullptr;
    (void)view;
    return this;
}

void RVRovanViewGutsController::initCommon() {
    RV_TViewController::initCommon();
    _allowsExpandingMultipleDirectories = true;
    _resolvesAliases = true;
    _showsNewDocumentButton = true;
    _allowsMultipleSelection = true;
}

void RVRovanViewGutsController::configureView() {
    RV_TViewController::configureView();
}

void RVRovanViewGutsController::configureOverlayStackViewController() {}
void RVRovanViewGutsController::prepareToHideOverlayStackViewController() {}
void RVRovanViewGutsController::updateOverlayViewConstraints() {}

RVRovanView* RVRovanViewGutsController::rovanView() const { return nullptr; }
RVContainerController* RVRovanViewGutsController::activeContainer() const { return nullptr; }
void RVRovanViewGutsController::setActiveContainer(RVContainerController*) {}
RV_TBrowserViewController* RVRovanViewGutsController::activeBrowserViewController() const { return nullptr; }
RVBrowserOverlayStackViewController* RVRovanViewGutsController::overlayStackViewController() const {
    return nullptr;
}
RV_TBrowserContentViewController* RVRovanViewGutsController::contentViewController() const { return nullptr; }
QOStackView* RVRovanViewGutsController::topBrowserOverlayStackView() const { return nullptr; }
QOStackView* RVRovanViewGutsController::bottomBrowserOverlayStackView() const { return nullptr; }
QOLayoutXAxisAnchor* RVRovanViewGutsController::locationAreaLeadingLayoutAnchor() const { return nullptr; }
QOLayoutXAxisAnchor* RVRovanViewGutsController::locationAreaTrailingLayoutAnchor() const { return nullptr; }
QOLayoutXAxisAnchor* RVRovanViewGutsController::whereLabelLeadingLayoutAnchor() const { return nullptr; }
QOLayoutXAxisAnchor* RVRovanViewGutsController::whereLabelTrailingLayoutAnchor() const { return nullptr; }
QOLayoutYAxisAnchor* RVRovanViewGutsController::anchorForCurrentBottom() const { return nullptr; }
QOWindow* RVRovanViewGutsController::window() const { return nullptr; }
long RVRovanViewGutsController::windowNumber() const { return 0; }
bool RVRovanViewGutsController::downloadsUbiquitousContents() const { return false; }
bool RVRovanViewGutsController::sidebarInitiallyVisible() const { return true; }
bool RVRovanViewGutsController::shouldShowRecents() { return !_isSavePanel; }
bool RVRovanViewGutsController::contentFlowsUnderToolbar() const { return !_isSavePanel; }

void RVRovanViewGutsController::setIsSavePanel(bool isSavePanel) {
    if (_alreadySetIsSavePanel) return;
    _alreadySetIsSavePanel = true;
    _isSavePanel = isSavePanel;
}

bool RVRovanViewGutsController::showsNewDocumentButton() const {
    return _showsNewDocumentButton && _enableAppCentricFeatures;
}
void RVRovanViewGutsController::setShowsNewDocumentButton(bool shows) { _showsNewDocumentButton = shows; }
void RVRovanViewGutsController::setExpanded(bool expanded) { _expanded = expanded; }
void RVRovanViewGutsController::setAnimatingExpandOrCollapse(bool animating) {
    _animatingExpandOrCollapse = animating;
}
void RVRovanViewGutsController::didFinishConfiguration() {}

void RVRovanViewGutsController::prepareToShow() {}
void RVRovanViewGutsController::prepareToHide() {}
void RVRovanViewGutsController::forceContainerToExist() {}
void RVRovanViewGutsController::makeTargetPathValid() {}
void RVRovanViewGutsController::windowOrderedIn() {}
void RVRovanViewGutsController::windowOrderedOut() {}
void RVRovanViewGutsController::handlePendingWindowOrderedOut() {}
void RVRovanViewGutsController::windowOrderedOutDetails() {}
void RVRovanViewGutsController::viewDidMoveToWindow() {}
void RVRovanViewGutsController::viewDidAppear() { RV_TViewController::viewDidAppear(); }

void RVRovanViewGutsController::menuWillOpen(QOMenu* menu) { RV_TViewController::menuWillOpen(menu); }
void RVRovanViewGutsController::menuDidClose(QOMenu* menu) { RV_TViewController::menuDidClose(menu); }
