#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Platform/NodeServices/RVNode.h"

int64_t RV_TColumnViewController::browser_numberOfChildrenOfItem(QOBrowser*, QOObject*) { return 0; }
QOObject* RV_TColumnViewController::browser_child_ofItem(QOBrowser*, int64_t, QOObject*) { return nullptr; }
bool RV_TColumnViewController::browser_isLeafItem(QOBrowser*, QOObject*) { return true; }
QOObject* RV_TColumnViewController::browser_objectValueForItem(QOBrowser*, QOObject* item) { return item; }
QOViewController* RV_TColumnViewController::browser_headerViewControllerForItem(QOBrowser*, QOObject*) {
    return nullptr;
}
bool RV_TColumnViewController::browser_shouldTypeSelectForEvent_withCurrentSearchString(QOBrowser*, QOEvent* event,
                                                                                        QOString* searchString) {
    return shouldTypeSelectForEvent_withCurrentSearchString(event, searchString);
}
uint64_t RV_TColumnViewController::childrenCountOfNode(const TRENode&) { return 0; }
TQORef<RVNode> RV_TColumnViewController::childAtIndex_ofColumnContainer(int64_t, const TRENode&) { return {}; }
TRENode RV_TColumnViewController::parentNodeForColumn(int64_t) const { return TRENode(); }
TRENode RV_TColumnViewController::containerForColumn(int64_t column) const {
    return containerNodeForTarget(parentNodeForColumn(column));
}
bool RV_TColumnViewController::isGroupRow_inColumn(int64_t, int64_t) const { return false; }
QOObject* RV_TColumnViewController::itemAtIndex_inColumn(int64_t, int64_t) const { return nullptr; }
TRENode RV_TColumnViewController::nodeAtIndex_inColumn(int64_t, int64_t) const { return TRENode(); }
TRENode RV_TColumnViewController::nodeOrContainerAtIndex_inColumn(int64_t row, int64_t column) const {
    return row == -1 ? containerForColumn(column) : nodeAtIndex_inColumn(row, column);
}
TRENode RV_TColumnViewController::nodeAtIndex(int64_t) const { return TRENode(); }
TRENode RV_TColumnViewController::currentNode() const { return TRENode(); }
TRENode RV_TColumnViewController::nodeAtPoint_includeTarget(QOPoint, bool) { return TRENode(); }
int64_t RV_TColumnViewController::indexForNode_inColumn(const TRENode&, int64_t) const {
    return kBrowserViewNodeNotFound;
}
int64_t RV_TColumnViewController::indexForNode_getColumn(const TRENode&, int64_t* outColumn) const {
    if (outColumn) *outColumn = -1;
    return kBrowserViewNodeNotFound;
}
int64_t RV_TColumnViewController::indexForNode(const TRENode& node) const { return indexForNode_getColumn(node, nullptr); }
bool RV_TColumnViewController::containsNode(const TRENode& node) const {
    int64_t column = -1;
    return indexForNode_getColumn(node, &column) != kBrowserViewNodeNotFound;
}
bool RV_TColumnViewController::isItem_expandedAtRow_column(QOObject*, int64_t, int64_t) { return false; }
TRENodeVector RV_TColumnViewController::nodesWithViews() const { return {}; }
void RV_TColumnViewController::getVisibleNodes(TRENodeVector&) const {}
uint64_t RV_TColumnViewController::itemCount() { return 0; }
uint64_t RV_TColumnViewController::selectedNodesCount() { return 0; }
uint64_t RV_TColumnViewController::selectedNodesCountInFocus() { return 0; }
QORect RV_TColumnViewController::frameForNode(const TRENode&) { return QORect{}; }
QORect RV_TColumnViewController::iconFrameForNode(const TRENode&) { return QORect{}; }
QOView* RV_TColumnViewController::popoverAnchorViewForNode(const TRENode&) { return nullptr; }
QOImage* RV_TColumnViewController::zoomImageForNode_contentRect(const TRENode& node, QORect* contentRect) {
    return RV_TBrowserViewController::zoomImageForNode_contentRect(node, contentRect);
}
void RV_TColumnViewController::getNodes_fromSet_forColumn_upTo(TRENodeVector& out, QOIndexSet*, int64_t,
                                                               uint64_t) const {
    out.clear();
}
uint64_t RV_TColumnViewController::getSelectedNodesFromView_inColumn_upTo(TRENodeVector& out, int64_t,
                                                                          uint64_t) const {
    out.clear();
    return 0;
}
uint64_t RV_TColumnViewController::getSelectedNodesFromView_upTo(TRENodeVector& out, uint64_t limit) {
    return getSelectedNodesFromView_inColumn_upTo(out, lastContainerColumn(), limit);
}
uint64_t RV_TColumnViewController::getSelectedNodes_inColumn(TRENodeVector& out, int64_t column) const {
    return getSelectedNodesFromView_inColumn_upTo(out, column, UINT64_MAX);
}
uint64_t RV_TColumnViewController::getSelectedNodes_forContainer_upTo(TRENodeVector& out, const TRENode&,
                                                                      uint64_t) {
    out.clear();
    return 0;
}
uint64_t RV_TColumnViewController::getSelectedNodesInFocus_upTo(TRENodeVector& out, uint64_t limit) {
    return getSelectedNodesFromView_inColumn_upTo(out, focusedColumn(), limit);
}
uint64_t RV_TColumnViewController::getTargetSelection_includeTarget_upTo(TRENodeVector& out, bool includeTarget,
                                                                         uint64_t limit) {
    return RV_TBrowserViewController::getTargetSelection_includeTarget_upTo(out, includeTarget, limit);
}
TriStateBool RV_TColumnViewController::includeTargetForCommandSelector(QOSel command) {
    return RV_TBrowserViewController::includeTargetForCommandSelector(command);
}
uint64_t RV_TColumnViewController::getCommandTarget_outNodes_upTo(QOSel command, TRENodeVector& out, uint64_t limit) {
    return RV_TBrowserViewController::getCommandTarget_outNodes_upTo(command, out, limit);
}
bool RV_TColumnViewController::nodeIsSelected(const TRENode&) const { return false; }
void RV_TColumnViewController::setSelectedItems_inColumn_byExtendingSelection(QOIndexSet*, int64_t, bool) {}
void RV_TColumnViewController::setSelectedNodes_byExtendingSelection(const TRENodeVector&, bool) {}
QOIndexSet* RV_TColumnViewController::browser_selectionIndexesForProposedSelection_inColumn(QOBrowser*,
                                                                                            QOIndexSet* proposed,
                                                                                            int64_t) {
    return proposed;
}
void RV_TColumnViewController::selectAll(QOObject*) {}
void RV_TColumnViewController::selectAllNodes() {}
void RV_TColumnViewController::deselectAllNodes() {}
void RV_TColumnViewController::revealNodes_select(const TRENodeVector&, bool) {}
void RV_TColumnViewController::itemSelection(QOObject*) { selectionChangedByUserAction(true); }
void RV_TColumnViewController::itemDoubleClick(QOObject*) {}
void RV_TColumnViewController::handleMoveToTrashCommand_immediately(const TRENodeVector& nodes, bool immediately) {
    if (nodes.empty()) return;
    TRENodeVector reversed(nodes.rbegin(), nodes.rend());
    RV_TBrowserViewController::handleMoveToTrashCommand_immediately(reversed, immediately);
}
int64_t RV_TColumnViewController::selectedColumn() const { return 0; }
int64_t RV_TColumnViewController::columnWithKeyboardFocus() const { return -1; }
void RV_TColumnViewController::setFocusToColumn(int64_t) {}
bool RV_TColumnViewController::handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
    return RV_TBrowserViewController::handleKeyDown_currentKey(event, currentKey);
}
TRENodeVector RV_TColumnViewController::typeSelectCandidateNodes() { return {}; }
TRENode RV_TColumnViewController::nextNodeInViewAfter(const TRENodeVector&) { return TRENode(); }
void RV_TColumnViewController::updateScrollPosition() {}
