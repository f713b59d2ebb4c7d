// RV_TSidebarViewController: the view controller of a pane's sidebar column. Its delegate is the
// window's container controller, held weakly (a torn-down delegate counts as gone).
#pragma once

#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Sidebar/TSidebarViewControllerDelegate.h"

class RV_TSidebarViewController : public RV_TViewController {
    QO_CLASS(RV_TSidebarViewController, RV_TViewController)
public:
    // The sidebar's width, in points, before the user sets one.
    static double defaultSidebarWidth() { return 200; }

    // The delegate (an object adopting TSidebarViewControllerDelegate), or null when it is gone,
    // torn down or adopts no such protocol.
    TSidebarViewControllerDelegate* delegate() const;
    void setDelegate(QOObject* delegate) { _delegate = delegate; }

protected:
    ~RV_TSidebarViewController() override = default;

private:
    TQOWeakPtr<QOObject> _delegate;
};
