// RV_TBaseBrowserViewController: command targets, command validation and the simple commands.
#include "Browser/RV_TBaseBrowserViewController.h"

#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/Tavin/RV_TCommandValidation.h"

bool RV_TBaseBrowserViewController::validateMenuItem(QOMenuItem* item) {
    return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
}
QOArg RV_TBaseBrowserViewController::performSelector_withObject(QOSel sel, QOArg object) {
    return RV_TViewController::performSelector_withObject(sel, object);
}
uint64_t RV_TBaseBrowserViewController::getCommandTarget_outNodes_upTo(QOSel command, TRENodeVector& outNodes,
                                                                       uint64_t limit) {
    (void)command; (void)limit; outNodes.clear(); return 0;
}
uint64_t RV_TBaseBrowserViewController::getCommandTarget_outNodes(QOSel command, TRENodeVector& outNodes) {
    return getCommandTarget_outNodes_upTo(command, outNodes, kUnlimitedNodeCount);
}
TRENodeVector RV_TBaseBrowserViewController::commandTarget_upTo(QOSel command, uint64_t limit) {
    TRENodeVector nodes; getCommandTarget_outNodes_upTo(command, nodes, limit); return nodes;
}
TRENodeVector RV_TBaseBrowserViewController::commandTarget(QOSel command) {
    return commandTarget_upTo(command, kUnlimitedNodeCount);
}
TRENodeVector RV_TBaseBrowserViewController::commandValidationTarget_isPartial(QOSel command, bool* isPartial) {
    (void)command; if (isPartial) *isPartial = false; return {};
}
TRENodeVector RV_TBaseBrowserViewController::commandValidationTarget(QOSel command) {
    return commandValidationTarget_isPartial(command, nullptr);
}
TriStateBool RV_TBaseBrowserViewController::includeTargetForCommandSelector(QOSel command) { (void)command; return kTriStateNotSet; }
void RV_TBaseBrowserViewController::selectAll(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateSelectAll(QOObject* item) { (void)item; return false; }
void RV_TBaseBrowserViewController::cmdDeselectAll(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateDeselectAll(QOObject* item) { (void)item; return false; }
void RV_TBaseBrowserViewController::cmdOpen(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateOpen(QOObject* item) { (void)item; return false; }
bool RV_TBaseBrowserViewController::commonValidateOpen(QOObject* item) { (void)item; return false; }
bool RV_TBaseBrowserViewController::handleValidateOpen(const TRENodeVector& nodes) { (void)nodes; return false; }
void RV_TBaseBrowserViewController::cmdOpenParent(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateOpenParent(QOObject* item) { (void)item; return false; }
bool RV_TBaseBrowserViewController::validateOpenParentCommon(QOObject* item) { (void)item; return false; }
void RV_TBaseBrowserViewController::cmdRename(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateRename(QOObject* item) { (void)item; return false; }
void RV_TBaseBrowserViewController::cmdSortBy(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateSortBy(QOObject* item) { (void)item; return true; }
void RV_TBaseBrowserViewController::cmdArrange(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateArrange(QOObject* item) { (void)item; return true; }
bool RV_TBaseBrowserViewController::validateImportFromDevice() { return false; }
void RV_TBaseBrowserViewController::cmdMoveToTrash(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateMoveToTrash(QOObject* item) { (void)item; return false; }
void RV_TBaseBrowserViewController::cmdDeleteImmediately(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateDeleteImmediately(QOObject* item) { (void)item; return false; }
bool RV_TBaseBrowserViewController::validateDuplicate(QOObject* item) { (void)item; return false; }
bool RV_TBaseBrowserViewController::validateShare(QOObject* item) { (void)item; return false; }
void RV_TBaseBrowserViewController::cmdRemoveTag(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::validateRemoveTag(QOObject* item) { (void)item; return false; }
void RV_TBaseBrowserViewController::handleCmdEditTags(QOObject* sender) { (void)sender; }
bool RV_TBaseBrowserViewController::handleValidateEditTags(QOObject* item) { (void)item; return false; }
void RV_TBaseBrowserViewController::showingTagsPopover(QOObject* popoverController) { (void)popoverController; }
