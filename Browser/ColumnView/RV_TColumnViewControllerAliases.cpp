// Which nodes get a column of children, the container a path entry or an alias stands for, and
// the counted open and close of containers through the alias table.
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Browser/RV_TBrowserContainerController.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/TNodeResolver.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <algorithm>

namespace {

constexpr NodeKindFlags kColumnSearchResultsKind = 0x10000;
constexpr NodeKindFlags kColumnContainerKind = 0x200000;
constexpr NodeKindFlags kColumnContainerOrPackageKind = 0x200080;
// The permission that lets a folder on the way to the target be passed through unlisted.
constexpr uint32_t kColumnPassThroughPermission = 0x80000;
// How long the main thread looks at a symbolic link's target.
constexpr double kColumnSymlinkLookTimeout = 0.01;

bool ColumnPathContains(const TRENodeVector& path, const TRENode& node) {
    return std::find(path.begin(), path.end(), node) != path.end();
}

bool ColumnIsWirelessSharing(const TRENode& node) {
    return node && node.IsWaveloNode();
}

// Whether the identifier that a name's suffix gives is a package type.
bool ColumnSuffixNamesPackage(const TRENode& node) {
    const TString type = node.TypeIdentifierFromSuffix();
    if (type.Length() == 0) return false;
    return QOTypeConformsTo(type.StringRef(), QOSTR("com.meridane.package"));
}

} // namespace

bool RV_TColumnViewController::shouldShowChildrenForNode(const TRENode& node) {
    if (!node) return false;
    if (node.NodeIsAll(kColumnSearchResultsKind)) return true;
    if (!UseSLItems() && IsMainNimbraDrive(node)) return _settingSelectionPath;
    const bool inPath = ColumnPathContains(_resolvedTargetPath, node);
    const bool packagesToo = inPath || allowsBrowsingPackages();
    const NodeKindFlags kinds = packagesToo ? kColumnContainerOrPackageKind : kColumnContainerKind;
    // A symbolic link carries no kind of its own here: it is judged by what it stands for below.
    if (!node.IsSymLink()) {
        if (!node.NodeIsAny(kinds)) return false;
        if (!node.CanOpen()) return false;
    }
    if (node.GetNodeRef() && NodeValidate(node.GetNodeRef()) != 0) return false;
    TRENode target = node;
    if (ColumnNodeIsAlias(node)) {
        if (node.IsInsideTrash()) return false;
        target = _resolvedAliasTable.TargetOf(node);
        if (ColumnIsWirelessSharing(target)) return false;
        if (!target) target = node.GetAliasTargetIfResolved().first;
        if (!target) {
            if (!node.IsSymLink()) return node.IsContainer();
            TRENode linked;
            TNodeResolver::GetTargetForAliasWithTimeOut(node, false, false, kColumnSymlinkLookTimeout, linked);
            if (linked) return linked.IsContainer();
            return !ColumnSuffixNamesPackage(node);
        }
    }
    if (RV_TBrowserContainerController* container = containerController())
        if (container->nodeIsExcluded(target)) return false;
    if (ColumnIsWirelessSharing(target)) return false;
    if (!target.NodeIsAny(kinds)) return false;
    const TRENode mobileDocuments = TRENodeFactory::LiveMobileDocumentsFolder();
    if (mobileDocuments && target == mobileDocuments) return _settingSelectionPath;
    if (!UseSLItems() && IsMainNimbraDrive(target)) return _settingSelectionPath;
    if (target.IsSharePoint()) return true;
    bool noAccess = false;
    if (target.IsBrowseableAllowingPackages(false, noAccess, packagesToo)) return true;
    return noAccess && isPassThroughFolderOfPath(target);
}

bool RV_TColumnViewController::isPassThroughFolderOfPath(const TRENode& target) const {
    if (!target || _resolvedTargetPath.empty() || _resolvedTargetPath.back() == target) return false;
    if (!ColumnPathContains(_resolvedTargetPath, target)) return false;
    return target.GetPermissions(kColumnPassThroughPermission) == kColumnPassThroughPermission;
}

TRENodeVector RV_TColumnViewController::openContainers(const TRENodeVector& nodes) {
    TRENodeVector resolved;
    resolved.reserve(nodes.size());
    for (const TRENode& node : nodes) {
        const TRENode shown = resolvedNodeForTarget(node);
        _resolvedAliasTable.AddAliasTarget(node, shown);
        resolved.push_back(shown);
    }
    return RV_TBrowserViewController::openContainers(resolved);
}

TRENodeVector RV_TColumnViewController::closeContainers(const TRENodeVector& nodes) {
    TRENodeVector shown;
    shown.reserve(nodes.size());
    for (const TRENode& node : nodes) shown.push_back(containerNodeForTarget(node));
    TRENodeVector closed = RV_TBrowserViewController::closeContainers(shown);
    for (const TRENode& node : nodes) _resolvedAliasTable.RemoveAliasTarget(node);
    return closed;
}

TRENode RV_TColumnViewController::containerNodeForTarget(const TRENode& node) const {
    const TRENode target = _resolvedAliasTable.TargetOf(node);
    if (target) return target.PresentationNode();
    return node.GetOriginalNodeForReplica();
}

TRENode RV_TColumnViewController::resolvedNodeForTarget(const TRENode& node) {
    // A symbolic link stands for a container the way an alias folder does.
    if (!node.IsContainer() && !node.IsSymLink()) return node;
    if (!ColumnNodeIsAlias(node)) return node.GetOriginalNodeForReplica().PresentationNode();
    TRENode target = _resolvedAliasTable.TargetOf(node);
    if (!target) {
        if (RVNode* nodeObject = node.GetRVNode())
            target = feNodeFollowingAliasChainAsyncWithTarget_allowInteraction(nodeObject, this,
                                                                               !RV_TDragAndDrop::isDropInProgress());
    }
    if (target) target = target.PresentationNode();
    if (ColumnIsWirelessSharing(target)) target = TRENode();
    return target;
}

void RV_TColumnViewController::computeTargetPathsFor(const TRENodeVector& path) {
    const TRENodeVector previous = _unResolvedTargetPath;
    for (const TRENode& node : previous) _resolvedAliasTable.RemoveAliasTarget(node);
    RV_TBrowserViewController::computeTargetPathsFor(path);
    const size_t count = std::min(_unResolvedTargetPath.size(), _resolvedTargetPath.size());
    for (size_t i = 0; i < count; ++i)
        _resolvedAliasTable.AddAliasTarget(_unResolvedTargetPath[i], containerNodeForTarget(_resolvedTargetPath[i]));
}

void RV_TColumnViewController::alias_resolvedAs_temporaryNode(const TRENode& alias, const TRENode& resolved,
                                                              const TRENode&) {
    if (!_ejectHelper) return;
    StColumnOptimizer optimizer(this, false, false);
    closeContainer(alias);
    _resolvedAliasTable.SetTarget(alias, resolved);
    if (resolved && !ColumnIsWirelessSharing(resolved)) {
        const bool show = shouldShowChildrenForNode(alias);
        if (show) {
            openContainer(alias);
            syncTargetPath(true);
        }
        _brokenAlias = TRENode();
        if (show) return;
    } else {
        _brokenAlias = alias;
    }
    if (lastContainerColumn() < 0) return;
    int64_t column = -1;
    const int64_t row = indexForNode_getColumn(alias, &column);
    if (row == kBrowserViewNodeNotFound || column < 0) return;
    setSelectedItemNeedsPreviewView(true);
    if (QOBrowser* browser = columnBrowser()) {
        browser->reloadDataForRowIndexes_inColumn(QOIndexSet::indexSetWithIndex(row), column);
        browser->setLastColumn(column);
        if (_showPreviewColumn) browser->addColumn();
    }
}
