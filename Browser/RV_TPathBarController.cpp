#include "Browser/RV_TPathBarController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"

QO_DEFINE_CLASS(RV_TPathBarController, RV_TViewController)
QO_METHOD(containerController, "containerController")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

double RV_TPathBarController::defaultPathBarHeight() {
    return 28.0;
}

RV_TPathBarController*
RV_TPathBarController::initWithContainerController(RV_TBrowserContainerController* container) {
    if (!initWithNibName(nullptr)) return nullptr;
    _containerController = container;
    return this;
}

RV_TBrowserContainerController* RV_TPathBarController::containerController() const {
    return _containerController.Lock();
}

void RV_TPathBarController::loadView() {
    TAutoRef<RV_TView*> bar(
        static_cast<RV_TView*>((new RV_TView)->initWithFrame(QOMakeRect(0, 0, 0, defaultPathBarHeight()))));
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->heightAnchor()->constraintEqualToConstant(defaultPathBarHeight())->setActive(true);
    setView(bar);
}

void RV_TPathBarController::setTarget_selection(const TRENode& target, const TRENodeVector& selection) {
    fTarget = target;
    fSelection = selection;
}

void RV_TPathBarController::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    fTarget = TRENode();
    fSelection.clear();
}
