/*
 * Builds the empty placeholder view in code and passes the drop target through to it. The
 * controller keeps the target node, while the drop target is stored on the view, so replacing the
 * view loses it.
 */
#include "Cloud/RV_TNimbraNoDocumentsViewController.h"

#include "Platform/Object/QOGeometry.h"
#include "Shared/Casts.h"

QO_DEFINE_CLASS(RV_TNimbraNoDocumentsView, RV_TUpdateLayerView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TNimbraNoDocumentsViewController, RV_TViewController)
QO_METHOD(loadView, "loadView")
QO_END_CLASS

void RV_TNimbraNoDocumentsView::setDropTargetView(QOView* view) {
    _dropTargetView = view;
}

RV_TNimbraNoDocumentsViewController*
RV_TNimbraNoDocumentsViewController::initWithTarget(const TRENode& target) {
    // No nib is named, because loadView makes the view.
    if (!initWithNibName(nullptr)) return nullptr;
    _target = target;
    return this;
}

void RV_TNimbraNoDocumentsViewController::loadView() {
    TAutoRef<RV_TNimbraNoDocumentsView*> view(
        static_cast<RV_TNimbraNoDocumentsView*>((new RV_TNimbraNoDocumentsView)->initWithFrame(QOZeroRect)));
    // Otherwise the zero frame would be turned into constraints that hold the view at zero size.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    setView(view.get());
}

void RV_TNimbraNoDocumentsViewController::setDropTargetView(QOView* view) {
    // A view of another class makes the cast null, and the drop target is then ignored.
    if (auto* placeholder = qo_cast<RV_TNimbraNoDocumentsView>(this->view()))
        placeholder->setDropTargetView(view);
}

QOView* RV_TNimbraNoDocumentsViewController::dropTargetView() {
    auto* placeholder = qo_cast<RV_TNimbraNoDocumentsView>(view());
    return placeholder ? placeholder->dropTargetView() : nullptr;
}
