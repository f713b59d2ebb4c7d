/*
 * Keeps the view of the bound container inside the pane and in step with the binding. Setting a
 * container removes the old view, stores the new pointer and adds the new view, all within one
 * key-value change. The container is held weakly, so each step first takes a strong reference and
 * does nothing if none is left. Teardown runs once, and passes on to the container before its view
 * is removed.
 */
#include "Browser/RV_TBrowserContentViewController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/TConstraintUtils.h"

QO_DEFINE_CLASS(RV_TBrowserContentViewController, RV_TViewController)
QO_PROPERTY("browserContainerController", browserContainerController, setBrowserContainerController)
QO_METHOD(isInBrowseMode, "isInBrowseMode")
QO_METHOD(isStatusBarVisible, "isStatusBarVisible")
QO_METHOD(statusBarHeight, "statusBarHeight")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

RV_TBrowserContentViewController* RV_TBrowserContentViewController::initWithContentView_containerLayoutManager(
    QOView* contentView, RV_TContainerLayoutManager* layoutManager) {
    if (!initWithNibName(nullptr)) return nullptr;
    setView(contentView);
    _containerLayoutManager = layoutManager;
    return this;
}

RV_TBrowserContainerController* RV_TBrowserContentViewController::browserContainerController() const {
    return _browserContainerController.Lock();
}

void RV_TBrowserContentViewController::setBrowserContainerController(RV_TBrowserContainerController* container) {
    // The comparison uses the locked pointer: once the old container is gone, setting null counts
    // as no change.
    if (browserContainerController() == container) return;
    QOChangeValueForKey(this, QOSTR("browserContainerController"), [&] {
        removeBrowserContainerView();
        _browserContainerController = container;
        if (container) addBrowserContainerView();
    });
}

void RV_TBrowserContentViewController::removeBrowserContainerView() {
    TQORef<RV_TBrowserContainerController> container = _browserContainerController.LockRef();
    if (!container) return;
    // Asks only for a loaded view, so that none is created just to be removed.
    if (QOView* view = container->viewIfLoaded()) view->removeFromSuperview();
}

void RV_TBrowserContentViewController::addBrowserContainerView() {
    TQORef<RV_TBrowserContainerController> container = _browserContainerController.LockRef();
    QOView* pane = view();
    if (!container || !pane) return;
    QOView* containerView = container->view();
    if (!containerView) return;
    // Otherwise the constraints derived from the autoresizing mask could conflict with the edge
    // constraints below.
    containerView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The view must be in the pane before activation, because constraints between two views need a
    // common ancestor.
    pane->addSubview(containerView);
    QOLayoutConstraint::activateConstraints(
        ConstraintsToResizeViewWithSuperview(containerView, TString("Browser Container View"), kViewEdgeAll));
}

void RV_TBrowserContentViewController::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    // Read the container before it counts as gone: tearing it down hides it from weak pointers.
    TQORef<RV_TBrowserContainerController> container = _browserContainerController.LockRef();
    if (!container) return;
    // The strong reference keeps the container valid through its own teardown, so its view can
    // still be reached on the next line.
    AboutToTearDownViewController(container);
    if (QOView* containerView = container->viewIfLoaded()) containerView->removeFromSuperview();
}
