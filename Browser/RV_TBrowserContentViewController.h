// RV_TBrowserContentViewController: the content pane of the embeddable browser (and, later, of
// the browse-by-size view). It shows the view of whichever container is bound to it, pinned to
// its own four edges, and swaps that view when another container is bound. The container is
// held weakly: once it is gone or torn down the pane answers none. Main thread only.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

class RV_TBrowserContentViewController : public RV_TViewController, public TMarkTornDown {
    QO_CLASS(RV_TBrowserContentViewController, RV_TViewController)
public:
    // The content view becomes the controller's view; the layout manager is kept.
    RV_TBrowserContentViewController* initWithContentView_containerLayoutManager(
        QOView* contentView, RV_TContainerLayoutManager* layoutManager);

    // Observable ("browserContainerController"). A different container replaces the shown one:
    // the old view leaves its superview before the new one is added and pinned to all four edges;
    // the same container again does nothing.
    RV_TBrowserContainerController* browserContainerController() const;
    void setBrowserContainerController(RV_TBrowserContainerController* container);
    RV_TContainerLayoutManager* containerLayoutManager() const { return _containerLayoutManager.get(); }

    bool isInBrowseMode() const { return true; }
    bool isStatusBarVisible() const { return false; }
    double statusBarHeight() const { return 0.0; }

    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }
    // Once: tears the shown container down and takes its view (if ever loaded) out of the pane.
    void aboutToTearDown() override;

private:
    void removeBrowserContainerView();
    void addBrowserContainerView();

    TQOWeakPtr<RV_TBrowserContainerController> _browserContainerController;
    TQORef<RV_TContainerLayoutManager> _containerLayoutManager;
    bool _tornDown = false;
};
