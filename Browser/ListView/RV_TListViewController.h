// RV_TListViewController: the browser view controller of the list. It shows the target folder's
// children, as the data source sorts and groups them, in an outline (RV_TListView), one row per
// item, and keeps the outline in step with every change the data source announces.
//
// The implementation is split by concern:
//   RV_TListViewController.cpp            data model, set-up, the outline's data source and row
//                                         views, change application and property refresh
//   RV_TListViewControllerColumns.cpp     columns and their settings, date and size columns,
//                                         sorting by column, column sizing
//   RV_TListViewControllerCells.cpp       cell population, name cell title and subtitle, icon and
//                                         text size, the master layout guide
//   RV_TListViewControllerNavigation.cpp  disclosure of subfolders, selection and navigation,
//                                         the selection filter and the view state
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserViewController.h"

class RV_TListViewController : public RV_TBrowserViewController {
    QO_CLASS(RV_TListViewController, RV_TBrowserViewController)
public:
    // =========================================================================================
    // Data model, set-up, outline data source, row views, change application
    // -- begin: controller

    // -- end: controller

    // =========================================================================================
    // Columns, column settings, date and size columns, sorting by column, column sizing
    // -- begin: columns

    // -- end: columns

    // =========================================================================================
    // Cell population, name cell title and subtitle, icon and text size, master layout guide
    // -- begin: cells

    // -- end: cells

    // =========================================================================================
    // Disclosure, selection and navigation, selection filter, view state
    // -- begin: navigation

    // -- end: navigation

protected:
    ~RV_TListViewController() override;

    // -- begin: controller fields

    // -- end: controller fields

    // -- begin: columns fields

    // -- end: columns fields

    // -- begin: cells fields

    // -- end: cells fields

    // -- begin: navigation fields

    // -- end: navigation fields
};
