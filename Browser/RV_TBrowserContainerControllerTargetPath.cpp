// The target path follows the file system: events on the path's nodes cut it back to a valid
// folder; paths for new targets; spring-loaded navigation.
#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/NewTargetPathForNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TTagContainerNode.h"
#include "Platform/NodeServices/NodeServices.h"

#include <algorithm>

namespace {
constexpr NodeNotificationOptions kTargetPathObserverOptions = 1;
// Node kinds of tag nodes, whose deletion may fall back to the tags container.
constexpr NodeKindFlags kTagNodeKinds = 0x200000000000ULL;

bool IsPermissionProperty(uint32_t property) {
    switch (property) {
    case 'ownr':
    case 'pFrm':
    case 'prSc':
    case 'prvs':
    case 'usgr':
    case 'usac': return true;
    default: return false;
    }
}
} // namespace

void RV_TBrowserContainerController::updateTargetPathObserver_newTargetPath(const TRENodeVector& oldPath,
                                                                             const TRENodeVector& newPath) {
    if (_targetPathObserver) {
        // Starting first keeps the nodes both paths share observed throughout.
        _targetPathObserver->StartObservingNodes(newPath, kTargetPathObserverOptions);
        _targetPathObserver->StopObservingNodes(oldPath, kTargetPathObserverOptions);
    }
    _targetNodeIsBrowsable = !newPath.empty() && canBrowseNode(newPath.back());
}

bool RV_TBrowserContainerController::truncateTargetPathAtNode_selectNode(const TRENode& node, bool selectNode) {
    TRENodeVector path(_targetPath);
    const TRENodeVector resolved = _browserViewController ? browserViewController()->resolvedTargetPath() : path;
    const auto found = std::find(resolved.begin(), resolved.end(), node);
    if (found == resolved.end()) return false;
    const size_t position = static_cast<size_t>(found - resolved.begin());
    size_t keep = position;
    for (size_t i = 0; i < position && i < path.size(); ++i) {
        if (path[i] && NodeValidate(path[i].GetNodeRef()) != 0) {
            keep = i;
            break;
        }
    }
    path.resize(std::min(keep, path.size()));
    if (path.empty()) return false;
    if (!_browserViewController || !browserViewController()->trimPath_forNode(path, node))
        setTargetPath_withViewStyle(path, viewStyle());
    if (selectNode && _browserViewController)
        browserViewController()->setSelectedNodes_byExtendingSelection(TRENodeVector{node}, false);
    return true;
}

void RV_TBrowserContainerController::nodeObserver_nodeChanged_inObservedNode_property(TNodeObserver* observer,
                                                                                     const TRENode* child,
                                                                                     const TRENode* parent,
                                                                                     uint32_t property) {
    (void)parent;
    if (isTornDown() || !child || observer != _targetPathObserver.get()) return;
    const TRENode node = *child;
    if (property == 'ubqt' && node == target()) configureBanner();
    if (!IsPermissionProperty(property) || !node.IsContainer()) return;
    if (_targetPath.empty()) return;
    if (node == _targetPath.back()) {
        if (canBrowseNode(node) != _targetNodeIsBrowsable) truncateTargetPathAtNode_selectNode(node, true);
    } else if (std::find(_targetPath.begin(), _targetPath.end(), node) != _targetPath.end()) {
        if (!canBrowseNode(node)) truncateTargetPathAtNode_selectNode(node, true);
    }
}

void RV_TBrowserContainerController::nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver* observer,
                                                                              const TRENode* child,
                                                                              const TRENode* parent) {
    (void)parent;
    if (isTornDown() || !child || observer != _targetPathObserver.get()) return;
    const TRENode node = *child;
    if (std::find(_targetPath.begin(), _targetPath.end(), node) == _targetPath.end()) return;
    if (truncateTargetPathAtNode_selectNode(node, false)) return;
    TRENode fallback = TRENodeFactory::Computer();
    if (node.NodeIsAll(kTagNodeKinds) && shouldShowTagsColumn()) {
        // The tags container comes with tags: until then there is none to fall back to.
    }
    setTargetPath_withViewStyle(TRENodeVector{fallback}, 'none');
}

void RV_TBrowserContainerController::nodeObserver_nodeMoved(TNodeObserver* observer, const TRENode* node) {
    if (isTornDown() || !node || observer != _targetPathObserver.get()) return;
    // A moved alias still stands for its item.
    if (node->IsAlias()) return;
    nodeObserver_nodeDeleted_fromObservedNode(observer, node, nullptr);
}

TRENodeVector RV_TBrowserContainerController::newTargetPathForNode_existingPath(const TRENode& node,
                                                                                const TRENodeVector& existing) const {
    RV_TNodeViewSettings* settings = RV_TNodeViewSettings::settingsForNode(node);
    if (settings && settings->nodeHasCustomViewStyle() && settings->customViewStyle() != 'clmv')
        return TRENodeVector{node};
    return reduceRootedPath(NewTargetPathForNode(node, existing));
}

void RV_TBrowserContainerController::retargetToNodeAndComputePath(const TRENode& node) {
    setTargetPath_withViewStyle(reduceRootedPath(TRENodeVector(node.GetTargetPath())), 'none');
}

void RV_TBrowserContainerController::forgetSpringState() {
    _springRememberedTargetPath.clear();
    _springRememberedViewStyle = 'none';
}
