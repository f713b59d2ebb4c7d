// RV_TPathBarController: the controller of the path bar, the strip at the bottom of a browser that
// shows the chain of folders down to the selection. The browser view container creates it when the
// path bar is shown, places its view and hands it the browser's target and selection.
//
// The bar has no components, icons, navigation or node observation: the view is an empty bar of
// the bar's fixed height, and the controller keeps what it was last given. Main thread only.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

class RV_TPathBarController : public RV_TViewController, public TMarkTornDown {
    QO_CLASS(RV_TPathBarController, RV_TViewController)
public:
    // The bar's height in points (28).
    static double defaultPathBarHeight();

    // Keeps the container weakly.
    RV_TPathBarController* initWithContainerController(RV_TBrowserContainerController* container);

    // The container while it lives (autoreleased), or null.
    RV_TBrowserContainerController* containerController() const;

    // The bar: a plain view whose height is held at defaultPathBarHeight (required), without
    // autoresizing-mask constraints.
    void loadView() override;

    // The entry point of the browser view container: the target and the selection to show.
    void setTarget_selection(const TRENode& target, const TRENodeVector& selection);
    const TRENode& target() const { return fTarget; }
    const TRENodeVector& selection() const { return fSelection; }

    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }
    // Once: forgets the target and the selection.
    void aboutToTearDown() override;

private:
    TQOWeakPtr<RV_TBrowserContainerController> _containerController;
    TRENode fTarget;
    TRENodeVector fSelection;
    bool _tornDown = false;
};
