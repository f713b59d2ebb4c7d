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
    // Which cell serves which column, what it shows for a node, and its refreshes.
    // (The outline's delegate question; the controller's class head adopts the delegate.)
    QOView* outlineView_viewForTableColumn_item(class QOOutlineView* outlineView, class QOTableColumn* column, QOObject* item);
    // A reused or new cell for the column (the node is not used).
    class RV_TListBaseCellView* makeCellViewWithColumn_node(class RV_TListTableColumn* column, const TRENode& node);
    void updateCellView_node(RV_TListBaseCellView* cell, const TRENode& node);
    void updateSizeForSizeCellView_node(class RV_TListSizeCellView* cell, const TRENode& node);
    void updateSyncBadgeForNimbraStatusCellView_node_font(class RV_TNimbraStatusCellView* cell, const TRENode& node,
                                                          class QOFont* font);
    // One row's badges or progress, for the property refresh and the status column's toggle.
    void updateSyncBadgeForRowView_node(class QOTableRowView* rowView, const TRENode& node);
    void updateProgressForRowView_node(QOTableRowView* rowView, const TRENode& node);

    // Class operations: the cell and the node are arguments.
    static void updateEjectButtonForNameCellView_node(class RV_TListNameCellView* cell, const TRENode& node);
    static void updateUsagardBadgeForNameCellView_node(RV_TListNameCellView* cell, const TRENode& node);
    static void updateTagsForNameCellView_node(RV_TListNameCellView* cell, const TRENode& node);
    static void updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
        RV_TListNameCellView* cell, const TRENode& node, double scaleFactor, bool cloudMode, bool darkBackground);
    static void updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(RV_TListNameCellView* cell,
                                                                                      const TRENode& node,
                                                                                      bool visible, QOView* element);
    static void updateProgressForNameCellView_progressStatus_isVisible(RV_TListNameCellView* cell,
                                                                       const struct TNodeProgressStatus& status,
                                                                       bool visible);
    static void updateProgressForNimbraStatusCellView_progressStatus_isVisible(RV_TNimbraStatusCellView* cell,
                                                                               const TNodeProgressStatus& status,
                                                                               bool visible);
    static void updateProgressForSizeCellView_progressStatus_isVisible(RV_TListSizeCellView* cell,
                                                                       const TNodeProgressStatus& status,
                                                                       bool visible);
    static void updateKindForCellView_node(RV_TListBaseCellView* cell, const TRENode& node);
    static void updateTagsForCellView_node(RV_TListBaseCellView* cell, const TRENode& node);
    static void updateVersionForCellView_node(RV_TListBaseCellView* cell, const TRENode& node);
    static void updateProperty_cellView_node(TSortBy property, RV_TListBaseCellView* cell, const TRENode& node);
    // The progress status of a node as the cells read it.
    static TNodeProgressStatus ProgressStatusForNode(const TRENode& node);

    // The invitation status column's fetch. Tests replace the status function (an empty one
    // restores NodeShareInvitationStatusForListView) and the longest wait for one answer.
    using InvitationStatusFunction = std::function<TString(const TRENode&)>;
    static void SetInvitationStatusFunctionForTesting(InvitationStatusFunction function);
    static void SetInvitationStatusTimeoutForTesting(double seconds);

    // Name cell title and subtitle.
    static void updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        RV_TListNameCellView* cell, const TRENode& node, QOFont* font, bool isInNimbra, bool showSize,
        bool showSharedBy);
    static TString firstAuthorOfNode(const TRENode& node);

    // Icon and text size.
    QOFont* nameCellViewFont() const { return _nameCellViewFont.get(); }
    QOFont* cellViewFont() const { return _cellViewFont.get(); }
    QOFont* monospacedDigitsCellViewFont() const { return _monospacedDigitsCellViewFont.get(); }
    void setIconSize(double size) override;
    void setTextSize(double size) override;
    void updateIconForNameCellView_node(RV_TListNameCellView* cell, const TRENode& node);
    bool includeBadgeInIconImage() override { return false; }

    // The layout guide the name cells line their badges up on.
    static void updateMasterLayoutGuide_containerView(class QOLayoutGuide* guide, QOView* containerView);
    // Tells the name cell of every realised row that the guide's frame changed.
    void nameCellViewMasterLayoutGuideFrameDidChange();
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
    TQORef<QOFont> _cellViewFont;
    TQORef<QOFont> _nameCellViewFont;
    TQORef<QOFont> _monospacedDigitsCellViewFont;
    // -- end: cells fields

    // -- begin: navigation fields

    // -- end: navigation fields
};
