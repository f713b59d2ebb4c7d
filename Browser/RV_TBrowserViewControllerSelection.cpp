// RV_TBrowserViewController: pending selection and rename. Neutral bodies until this concern is
// built (Browser/README.md lists it as not there yet).
#include "Browser/RV_TBrowserViewController.h"

void RV_TBrowserViewController::selectNodesNowOrLater(const TRENodeVector&) {}
bool RV_TBrowserViewController::startEditingNodeNowOrLater_renameOp(const TRENode&, RV_TRenameOperation*) {
    return false;
}
void RV_TBrowserViewController::_selectNodesNowOrLaterDetails_startEditing_renameOp(const TRENodeVector&, bool,
                                                                                    RV_TRenameOperation*) {}
void RV_TBrowserViewController::setPendingNodesToSelect_startEditing_renameOp(const TRENodeVector&, bool,
                                                                              RV_TRenameOperation*) {}
void RV_TBrowserViewController::clearPendingNodesToSelect() {}
TRENodeVector RV_TBrowserViewController::pendingNodesToSelectUpTo(uint64_t) { return {}; }
void RV_TBrowserViewController::attemptToSelectPendingNodes() {}
void RV_TBrowserViewController::selectionChangedByUserAction(bool) { selectionChanged(); }
void RV_TBrowserViewController::selectionChanged() { RV_TBaseBrowserViewController::selectionChanged(); }
void RV_TBrowserViewController::selectNodesForTask_startEditing(const TRENodeVector&, bool) {}
void RV_TBrowserViewController::_superSelectNodesForTask_startEditing(const TRENodeVector& nodes, bool startEditing) {
    RV_TBaseBrowserViewController::selectNodesForTask_startEditing(nodes, startEditing);
}
void RV_TBrowserViewController::ubiquityStatusChange(const TRENode&) {}
uint64_t RV_TBrowserViewController::getSelectedNodes_forContainer_upTo(TRENodeVector& nodes, const TRENode&,
                                                                       uint64_t limit) {
    return getSelectedNodes_upTo(nodes, limit);
}
TRENodeVector RV_TBrowserViewController::nodesToRestore() { return {}; }
TRENodeVector RV_TBrowserViewController::typeSelectCandidateNodes() { return {}; }
bool RV_TBrowserViewController::shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event,
                                                                                 QOString* searchString) {
    return RV_TBaseBrowserViewController::shouldTypeSelectForEvent_withCurrentSearchString(event, searchString);
}
void RV_TBrowserViewController::getNodes_fromArray_upTo(TRENodeVector&, QOArray*, uint64_t) const {}
void RV_TBrowserViewController::getNodes_fromIndexSet_upTo(TRENodeVector&, QOIndexSet*, uint64_t) const {}
