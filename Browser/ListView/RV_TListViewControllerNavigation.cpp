// Disclosure of subfolders, selection and navigation, the selection filter and the view state
// of the list view controller.
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/ListView/TListDisclosure.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOOutlineView.h"

bool IsNodeDisclosed(const TRENode& node) {
    (void)node;
    return false;
}

bool RV_TListViewController::shouldDiscloseSubFolderContents() { return false; }
void RV_TListViewController::configureIndentation() {}
bool RV_TListViewController::nodeCanBeDisclosed(const TRENode& node) {
    (void)node;
    return false;
}
bool RV_TListViewController::outlineView_shouldShowOutlineCellForItem(QOOutlineView*, QOObject*) { return false; }
bool RV_TListViewController::shouldCloseContainer(const TRENode& node) {
    (void)node;
    return false;
}
TRENodeVector RV_TListViewController::openContainers(const TRENodeVector& nodes) {
    return RV_TBrowserViewController::openContainers(nodes);
}
TRENodeVector RV_TListViewController::closeContainers(const TRENodeVector& nodes) {
    return RV_TBrowserViewController::closeContainers(nodes);
}
int64_t RV_TListViewController::maximumDisclosedDepth() { return 0; }
TRENode RV_TListViewController::splitNodeGetDatasourceIdentity(const TRENode& node) const { return node; }
TRENode RV_TListViewController::splitNodeGetBrowserIdentity(const TRENode& node) const { return node; }
TRENode RV_TListViewController::outlineNodeFromRVNode(QOObject* item) {
    (void)item;
    return TRENode();
}
const QOString* RV_TListViewController::nibName() const { return QOSTR("ListView"); }
int64_t RV_TListViewController::indexForNode(const TRENode&) const { return kBrowserViewNodeNotFound; }
TRENode RV_TListViewController::nodeAtIndex(int64_t) const { return TRENode(); }
TRENode RV_TListViewController::nodeAtPoint_includeTarget(QOPoint, bool) { return TRENode(); }
bool RV_TListViewController::containsNode(const TRENode&) const { return false; }
bool RV_TListViewController::isFakeHeaderNode(const TRENode&) const { return false; }
uint64_t RV_TListViewController::itemCount() { return 0; }
uint64_t RV_TListViewController::selectedNodesCount() { return 0; }
uint64_t RV_TListViewController::getSelectedNodesFromView_upTo(TRENodeVector& outNodes, uint64_t) {
    outNodes.clear();
    return 0;
}
QOIndexSet* RV_TListViewController::indexSetForNodes(const TRENodeVector&) const { return nullptr; }
void RV_TListViewController::setSelectedNodes_byExtendingSelection(const TRENodeVector&, bool) {}
bool RV_TListViewController::nodeIsSelected(const TRENode&) const { return false; }
void RV_TListViewController::deselectAllNodes() {}
void RV_TListViewController::revealNodes_select(const TRENodeVector&, bool) {}
void RV_TListViewController::aboutToTearDown() { RV_TBrowserViewController::aboutToTearDown(); }
QOIndexSet* RV_TListViewController::outlineView_selectionIndexesForProposedSelection(QOOutlineView*,
                                                                                   QOIndexSet* proposed) {
    return proposed;
}
bool RV_TListViewController::outlineView_shouldSelectItem(QOOutlineView*, QOObject*) { return true; }
bool RV_TListViewController::isGroupNode(const TRENode& node) const { return nodeIsGroupNode(node); }
QODictionary* RV_TListViewController::browserViewState() { return RV_TBrowserViewController::browserViewState(); }
void RV_TListViewController::restoreBrowserViewState(QODictionary*) {}
void RV_TListViewController::saveScrollPosition() {}
