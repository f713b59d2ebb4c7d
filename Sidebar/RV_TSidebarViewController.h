// RV_TSidebarViewController: the view controller of a pane's sidebar column. Declared for the
// split view that will hold it; nothing makes one until the sidebar is built.
#pragma once

#include "Shared/Tavin/RV_TViewController.h"

class RV_TSidebarViewController : public RV_TViewController {
    QO_CLASS(RV_TSidebarViewController, RV_TViewController)
public:
    // The sidebar's width, in points, before the user sets one.
    static double defaultSidebarWidth() { return 200; }

protected:
    ~RV_TSidebarViewController() override = default;
};
