#include "Browser/ListView/RV_TListViewController.h"

#include "Shared/Tavin/RV_TInlineProgressController.h"

// Cell population, the name cell's title and subtitle, icon and text size, and the master
// layout guide.

QOView* RV_TListViewController::outlineView_viewForTableColumn_item(QOOutlineView*, QOTableColumn*, QOObject*) {
    return nullptr;
}
RV_TListBaseCellView* RV_TListViewController::makeCellViewWithColumn_node(RV_TListTableColumn*, const TRENode&) {
    return nullptr;
}
void RV_TListViewController::updateCellView_node(RV_TListBaseCellView*, const TRENode&) {}
void RV_TListViewController::updateSizeForSizeCellView_node(RV_TListSizeCellView*, const TRENode&) {}
void RV_TListViewController::updateSyncBadgeForNimbraStatusCellView_node_font(RV_TNimbraStatusCellView*, const TRENode&,
                                                                              QOFont*) {}
void RV_TListViewController::updateSyncBadgeForRowView_node(QOTableRowView*, const TRENode&) {}
void RV_TListViewController::updateProgressForRowView_node(QOTableRowView*, const TRENode&) {}
void RV_TListViewController::updateEjectButtonForNameCellView_node(RV_TListNameCellView*, const TRENode&) {}
void RV_TListViewController::updateUsagardBadgeForNameCellView_node(RV_TListNameCellView*, const TRENode&) {}
void RV_TListViewController::updateTagsForNameCellView_node(RV_TListNameCellView*, const TRENode&) {}
void RV_TListViewController::updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
    RV_TListNameCellView*, const TRENode&, double, bool, bool) {}
void RV_TListViewController::updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(
    RV_TListNameCellView*, const TRENode&, bool, QOView*) {}
void RV_TListViewController::updateProgressForNameCellView_progressStatus_isVisible(RV_TListNameCellView*,
                                                                                   const TNodeProgressStatus&, bool) {}
void RV_TListViewController::updateProgressForNimbraStatusCellView_progressStatus_isVisible(
    RV_TNimbraStatusCellView*, const TNodeProgressStatus&, bool) {}
void RV_TListViewController::updateProgressForSizeCellView_progressStatus_isVisible(RV_TListSizeCellView*,
                                                                                   const TNodeProgressStatus&, bool) {}
void RV_TListViewController::updateKindForCellView_node(RV_TListBaseCellView*, const TRENode&) {}
void RV_TListViewController::updateTagsForCellView_node(RV_TListBaseCellView*, const TRENode&) {}
void RV_TListViewController::updateVersionForCellView_node(RV_TListBaseCellView*, const TRENode&) {}
void RV_TListViewController::updateProperty_cellView_node(TSortBy, RV_TListBaseCellView*, const TRENode&) {}
TNodeProgressStatus RV_TListViewController::ProgressStatusForNode(const TRENode&) { return {}; }
void RV_TListViewController::SetInvitationStatusFunctionForTesting(InvitationStatusFunction) {}
void RV_TListViewController::SetInvitationStatusTimeoutForTesting(double) {}
void RV_TListViewController::updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
    RV_TListNameCellView*, const TRENode&, QOFont*, bool, bool, bool) {}
TString RV_TListViewController::firstAuthorOfNode(const TRENode&) { return TString(); }
void RV_TListViewController::setIconSize(double size) { RV_TBrowserViewController::setIconSize(size); }
void RV_TListViewController::setTextSize(double size) { RV_TBrowserViewController::setTextSize(size); }
void RV_TListViewController::updateIconForNameCellView_node(RV_TListNameCellView*, const TRENode&) {}
void RV_TListViewController::updateMasterLayoutGuide_containerView(QOLayoutGuide*, QOView*) {}
void RV_TListViewController::nameCellViewMasterLayoutGuideFrameDidChange() {}
