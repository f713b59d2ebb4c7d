// RV_TBrowserViewController: commands narrowed by the container, keys, preview and drag hooks.
#include "Browser/RV_TBrowserViewController.h"

bool RV_TBrowserViewController::panelDisableNode(const TRENode& node) { (void)node; return false; }
void RV_TBrowserViewController::openOptivNode(const TRENode& node) { (void)node; }
bool RV_TBrowserViewController::optivShouldShowOpenButtonForNode(const TRENode& node) { (void)node; return false; }
void RV_TBrowserViewController::openSelectionWithModifiers_allowTabs(QOEventModifierFlags modifiers, bool allowTabs) { (void)modifiers; (void)allowTabs; }
bool RV_TBrowserViewController::validateSelectAll(QOObject* item) { (void)item; return false; }
bool RV_TBrowserViewController::validateDeselectAll(QOObject* item) { (void)item; return false; }
bool RV_TBrowserViewController::validateSortBy(QOObject* item) { return RV_TBaseBrowserViewController::validateSortBy(item); }
bool RV_TBrowserViewController::validateDuplicate(QOObject* item) { (void)item; return false; }
bool RV_TBrowserViewController::validateRename(QOObject* item) { (void)item; return false; }
bool RV_TBrowserViewController::validateMoveToTrash(QOObject* item) { (void)item; return false; }
bool RV_TBrowserViewController::validateShare(QOObject* item) { (void)item; return false; }
bool RV_TBrowserViewController::validateRemoveTag(QOObject* item) { (void)item; return false; }
bool RV_TBrowserViewController::validateEditTags(QOObject* item) { return handleValidateEditTags(item); }
void RV_TBrowserViewController::cmdRemoveTag(QOObject* sender) { (void)sender; }
void RV_TBrowserViewController::cmdEditTags(QOObject* sender) { handleCmdEditTags(sender); }
void RV_TBrowserViewController::editTagsForNodes_withPopoverBelowView_verticalInset(const TRENodeVector& nodes, QOView* view, double verticalInset) { (void)nodes; (void)view; (void)verticalInset; }
bool RV_TBrowserViewController::canDoubleClick(const TRENode& node) { (void)node; return false; }
bool RV_TBrowserViewController::canAllNodesBeOpened(const TRENodeVector& nodes) { (void)nodes; return true; }
bool RV_TBrowserViewController::showEjectButtonForNode(const TRENode& node) { (void)node; return false; }
bool RV_TBrowserViewController::handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) { return RV_TBaseBrowserViewController::handleKeyDown_currentKey(event, currentKey); }
bool RV_TBrowserViewController::shouldDelayNextPreviewPaneRetargetForCurrentKey(uint16_t currentKey) { return (currentKey & ~3u) == 0xF700; }
bool RV_TBrowserViewController::shouldDelayNextPreviewPaneRetargetForKeyDownEvent_currentKey(QOEvent* event, uint16_t currentKey) { (void)event; (void)currentKey; return false; }
double RV_TBrowserViewController::previewPaneDisplayDelay() { return 0; }
void RV_TBrowserViewController::swipeWithEvent(QOEvent* event) { (void)event; }
void RV_TBrowserViewController::commonPostMouseDown(QOEvent* event) { (void)event; setSelectionHasBeenHandled(false); }
bool RV_TBrowserViewController::optivHandleEvent(QOEvent* event) { (void)event; return false; }
void RV_TBrowserViewController::openPreviewPanelInFullScreen(bool fullScreen) { (void)fullScreen; }
QODraggingSession* RV_TBrowserViewController::beginDraggingNodes_mouseDownEvent_dragSourceView(const TRENodeVector& nodes, QOEvent* event, QOView* view) { (void)nodes; (void)event; (void)view; return nullptr; }
void RV_TBrowserViewController::draggingSession_endedAtPoint_operation(QODraggingSession* session, QOPoint point, QODragOperation operation) { (void)session; (void)point; (void)operation; _nodesBeingDragged.clear(); }
QOArray* RV_TBrowserViewController::dragFlockingImageComponentsForNode_dropTargetView(const TRENode& node, QOView* view) { (void)node; (void)view; return nullptr; }
bool RV_TBrowserViewController::performDrop() { return false; }

std::pair<bool, std::shared_ptr<TUndoableAction>> ReceiveDrag(TDropOperation* drop, RV_TBrowserViewController* controller, const TRENode& target, bool targetNotOpen) {
    (void)drop; (void)controller; (void)target; (void)targetNotOpen;
    return {false, nullptr};
}
