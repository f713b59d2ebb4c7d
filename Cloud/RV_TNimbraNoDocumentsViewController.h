// The placeholder laid over an empty cloud folder's view: an empty view that keeps its target and
// its drop target view (it has no set-up, upgrade or empty-library layouts).
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/RV_TViewController.h"

class QOView;

class RV_TNimbraNoDocumentsView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TNimbraNoDocumentsView, RV_TUpdateLayerView)
public:
    QOView* dropTargetView() const { return _dropTargetView.get(); }
    void setDropTargetView(QOView* view);

protected:
    ~RV_TNimbraNoDocumentsView() override = default;

private:
    TQORef<QOView> _dropTargetView;
};

class RV_TNimbraNoDocumentsViewController : public RV_TViewController {
    QO_CLASS(RV_TNimbraNoDocumentsViewController, RV_TViewController)
public:
    RV_TNimbraNoDocumentsViewController* initWithTarget(const TRENode& target);

    // An empty placeholder view.
    void loadView() override;

    const TRENode& target() const { return _target; }
    // The view a drag over the placeholder drops into (nil: none).
    void setDropTargetView(QOView* view);
    QOView* dropTargetView();

protected:
    ~RV_TNimbraNoDocumentsViewController() override = default;

private:
    TRENode _target;
};
