// The target path follows the file system: events on the path's nodes cut it back to a valid
// folder; paths for new targets; spring-loaded navigation.
#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/NewTargetPathForNode.h"
#include "Cloud/NimbraFolderTypes.h"
#include "Nodes/TRENodeFactory.h"
#include "Sidebar/TSidebarController.h"
#include "Nodes/TTagContainerNode.h"
#include "Platform/NodeServices/NodeServices.h"

#include <algorithm>

namespace {
constexpr NodeNotificationOptions kTargetPathObserverOptions = 1;
// Node kinds of tag nodes, whose deletion may fall back to the tags container.
constexpr NodeKindFlags kTagNodeKinds = 0x200000000000ULL;

// Only these six codes make nodeChanged re-check whether a path node can be browsed. 'ubqt' is not
// among them and has its own test there.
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

// Takes the path being left and the one being entered, and moves observation from the first to the
// second.
void RV_TBrowserContainerController::updateTargetPathObserver_newTargetPath(const TRENodeVector& oldPath,
                                                                             const TRENodeVector& newPath) {
    if (_targetPathObserver) {
        // Starting first keeps the nodes both paths share observed throughout.
        _targetPathObserver->StartObservingNodes(newPath, kTargetPathObserverOptions);
        _targetPathObserver->StopObservingNodes(oldPath, kTargetPathObserverOptions);
    }
    // Caches whether the last node can be browsed, so nodeChanged can tell a real change of access
    // from an event that changes nothing. It is refreshed even without an observer, and an empty
    // path gives false.
    _targetNodeIsBrowsable = !newPath.empty() && canBrowseNode(newPath.back());
}

// Cuts the path just before the node. With path A, B, C, D and node C, position is 2 and A, B
// remain; if B no longer validates, keep drops to 1 and only A remains. Returns false, leaving the
// path as it was, when the node is not found or nothing would remain, so the caller can choose
// another target.
bool RV_TBrowserContainerController::truncateTargetPathAtNode_selectNode(const TRENode& node, bool selectNode) {
    TRENodeVector path(_targetPath);
    // The node is looked up in the view's resolved path, but the cut is made in a copy of
    // _targetPath. Nothing here ensures that the two have equal length, so both the loop and the
    // resize are bounded by path.size().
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
    // When the view controller's trimPath_forNode returns true, the path is not set again here.
    if (!_browserViewController || !browserViewController()->trimPath_forNode(path, node))
        setTargetPath_withViewStyle(path, viewStyle());
    // Selection comes after the path change and reads _browserViewController afresh, so it goes to
    // the view that is current by then.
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
    // A copy, so the node stays usable while the path is replaced below, whatever the pointer
    // refers to.
    const TRENode node = *child;
    if (property == 'ubqt' && node == target()) configureBanner();
    if (!IsPermissionProperty(property) || !node.IsContainer()) return;
    if (_targetPath.empty()) return;
    // The last node is measured against the cached answer, so a target that was already
    // unbrowsable when it was opened is not left merely because another permission event arrives.
    if (node == _targetPath.back()) {
        if (canBrowseNode(node) != _targetNodeIsBrowsable) truncateTargetPathAtNode_selectNode(node, true);
    } else if (std::find(_targetPath.begin(), _targetPath.end(), node) != _targetPath.end()) {
        // Nodes higher up have no cached answer; one that cannot be browsed ends the path before
        // it and becomes the selection.
        if (!canBrowseNode(node)) truncateTargetPathAtNode_selectNode(node, true);
    }
}

void RV_TBrowserContainerController::nodeObserver_nodeAdded_toObservedNode(TNodeObserver* observer,
                                                                           const TRENode* child,
                                                                           const TRENode* parent) {
    (void)child;
    (void)parent;
    // The null test matters: without it, a null observer would match an unset
    // _publishedFolderNodeObserver.
    if (!isTornDown() && observer && observer == _publishedFolderNodeObserver.get())
        publishedFolderListDidChange();
}

void RV_TBrowserContainerController::nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver* observer,
                                                                              const TRENode* child,
                                                                              const TRENode* parent) {
    (void)parent;
    if (!isTornDown() && observer && observer == _publishedFolderNodeObserver.get()) {
        publishedFolderListDidChange();
        return;
    }
    if (isTornDown() || !child || observer != _targetPathObserver.get()) return;
    const TRENode node = *child;
    // Observed nodes may report deletions of children that are not on the path; those leave the
    // target alone.
    if (std::find(_targetPath.begin(), _targetPath.end(), node) == _targetPath.end()) return;
    // The deleted node cannot be selected any more, hence false.
    if (truncateTargetPathAtNode_selectNode(node, false)) return;
    // Reached when truncation returned false, for instance when the deleted node came first: A, B
    // cut at A leaves nothing, so the pane goes to the Computer node.
    TRENode fallback = TRENodeFactory::Computer();
    if (node.NodeIsAll(kTagNodeKinds) && shouldShowTagsColumn()) {
        // There is no tags container to fall back to.
    }
    setTargetPath_withViewStyle(TRENodeVector{fallback}, 'none');
}

void RV_TBrowserContainerController::nodeObserver_nodeMoved(TNodeObserver* observer, const TRENode* node) {
    if (isTornDown() || !node || observer != _targetPathObserver.get()) return;
    // A moved alias still stands for its item.
    if (node->IsAlias()) return;
    // A moved node no longer stands where the path says, so the path is cut as for a deletion.
    nodeObserver_nodeDeleted_fromObservedNode(observer, node, nullptr);
}

// A node with a custom style other than columns gets a path of just itself. Otherwise the path is
// worked out against the existing one and then shortened by reduceRootedPath.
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

// The empty path is the mark for "nothing remembered" that the revert and sprung-away tests rely
// on.
void RV_TBrowserContainerController::forgetSpringState() {
    _springRememberedTargetPath.clear();
    _springRememberedViewStyle = 'none';
}

// Shortens a path to start at the deepest node that counts as a root. For Computer, Disk, Docs,
// Work with Docs in the sidebar, the walk from the end stops at index 2 and returns Docs, Work.
// With no match the path comes back whole.
TRENodeVector RV_TBrowserContainerController::reduceRootedPath(const TRENodeVector& path) const {
    const bool chronar = isBackupBrowser() || isSnapshotImageBrowser();
    if (!sidebarIsVisible() && !chronar) return path;
    TRENode root = snapshotNode();
    if (!root && chronar) root = TRENodeFactory::Computer();
    const std::shared_ptr<TSidebarController> sidebar = TSidebarController::Instance(false);
    // The test runs before the decrement, so i goes from size - 1 down to 0 without wrapping, and
    // an empty path skips the loop.
    for (size_t i = path.size(); i-- > 0;) {
        const TRENode& node = path[i];
        const TRENode original = originalNodeForNode(node);
        // A package is passed over as a starting point even if it is in the sidebar.
        if (original.IsPackage()) continue;
        const bool stop = (root && node.GetParent() == root) || (sidebar && sidebar->Contains(original)) ||
                          CloudFolderTypeForNode(node) == 7 || (root && node == root);
        if (!stop) continue;
        if (i == 0) return path;
        return TRENodeVector(path.begin() + static_cast<std::ptrdiff_t>(i), path.end());
    }
    return path;
}

void RV_TBrowserContainerController::rememberSpringState() {
    _springRememberedTargetPath = _targetPath;
    _springRememberedViewStyle = _viewStyle;
}

void RV_TBrowserContainerController::revertToPreviousSpringState() {
    if (_springRememberedTargetPath.empty()) return;
    // Copies, so that nothing the path change does to the remembered members can affect the values
    // in use.
    const TRENodeVector path = _springRememberedTargetPath;
    const TViewStyle style = _springRememberedViewStyle;
    // If the path is already the remembered one, the style is not reapplied; the state is just
    // forgotten.
    if (path != _targetPath) setTargetPath_withViewStyle(path, style);
    forgetSpringState();
}

bool RV_TBrowserContainerController::isSprungAwayFromOriginalTarget() const {
    return !_springRememberedTargetPath.empty() && _springRememberedTargetPath != _targetPath;
}

void RV_TBrowserContainerController::receivingDrag() {
    // The state is not cleared here: the targeting delegate is told to forget it, and without a
    // delegate it stays.
    if (BrowserContainerTargeting* owner = targetingDelegate()) owner->containerForgetSpringState(this);
}
