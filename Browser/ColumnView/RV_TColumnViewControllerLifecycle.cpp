#include "Browser/ColumnView/RV_TColumnViewController.h"

StColumnOptimizer* RV_TColumnViewController::setOptimizer(StColumnOptimizer* optimizer) {
    StColumnOptimizer* previous = _optimizer;
    _optimizer = optimizer;
    return previous;
}
bool RV_TColumnViewController::syncPathWithColumns_delayOpening_forwardKeydownsToNextColumn(
    const TColumnOptimizerContainers&, bool, bool) {
    return false;
}
void RV_TColumnViewController::unwindOpenCloseContainers() {}
void RV_TColumnViewController::delayedContainerSynching() {}
void RV_TColumnViewController::killDelayedContainerSynchingTimer() {}
bool RV_TColumnViewController::syncTargetPath(bool) { return false; }
bool RV_TColumnViewController::shouldObserveOrUnobserveNode_forColumn(const TRENode&, long) { return false; }
void RV_TColumnViewController::columnView_willStartUsingItem_forColumn(RV_TColumnView*, QOObject*, long) {}
void RV_TColumnViewController::columnView_willStartUsingNode_forColumn(RV_TColumnView*, const TRENode&, long) {}
void RV_TColumnViewController::columnView_willStopUsingItem_forColumn(RV_TColumnView*, QOObject*, long) {}
void RV_TColumnViewController::columnView_willStopUsingNodes_forColumn(RV_TColumnView*, const TRENodeVector&, long) {}
void RV_TColumnViewController::openTarget() {}
void RV_TColumnViewController::closeTarget() {}
bool RV_TColumnViewController::trimPath_forNode(TRENodeVector&, const TRENode&) { return false; }
void RV_TColumnViewController::aboutToDestroyBrowserView() {}
void RV_TColumnViewController::setBrowserIsShowingNimbra() {}
bool RV_TColumnViewController::shouldDelayNextPreviewPaneRetargetForCurrentKey(uint16_t currentKey) {
    return currentKey == 0xF700 || currentKey == 0xF701;
}
void RV_TColumnViewController::deferOptimizerContainers(const TColumnOptimizerContainers& containers) {
    _delayedContainers.Merge(containers);
}
void RV_TColumnViewController::selectionChangedByUserAction(bool byUser) {
    if (_optimizer) {
        _optimizer->SelectionChanged(byUser);
        return;
    }
    RV_TBrowserViewController::selectionChangedByUserAction(byUser);
}
