#include "Browser/RV_TSharedServerViewController.h"

#include "Platform/NodeServices/RVNode.h"
#include "Shared/Tavin/RV_TView.h"

QO_DEFINE_CLASS(RV_TSharedServerViewController, RV_TViewController)
QO_METHOD(loadView, "loadView")
QO_END_CLASS

RV_TSharedServerViewController* RV_TSharedServerViewController::initAsSharedServerBannerView() {
    if (!initWithNibName(nullptr)) return nullptr;
    return this;
}

void RV_TSharedServerViewController::loadView() {
    TAutoRef<RV_TUpdateLayerView*> view(
        static_cast<RV_TUpdateLayerView*>((new RV_TUpdateLayerView)->initWithFrame(QOZeroRect)));
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    setView(view.get());
}

TRENode RV_TSharedServerViewController::serverNode() const {
    return TRENode(qo_cast<RVNode>(representedObject()));
}

void RV_TSharedServerViewController::setRepresentedObject(QOObject* object) {
    RV_TViewController::setRepresentedObject(object);
    if (const TRENode node = serverNode()) setFarplate(node.IsQVJNode());
}
