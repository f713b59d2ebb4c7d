// Disclosure of subfolders, selection and navigation, the selection filter and the view state
// of the list view controller.
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/ListView/TListDisclosure.h"
#include "Browser/ListView/TListRowNodes.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/ListView/RV_TListView.h"
#include "Shared/Tavin/TViewUtils.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/TThread.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <charconv>
#include <optional>
#include <string>

namespace {

constexpr NodeKindFlags kDisclosureKindMask =
    0x10000002100B4; // cloud library, container, query, package, symbolic link, alias, volume
constexpr NodeKindFlags kSearchQueryFlag = kNodeIsQuery;
constexpr NodeKindFlags kCloudLibraryFlag = kNodeIsCloudLibrary;

constexpr double kDisclosingIndentation = 15;
constexpr double kFlatIndentation = 1;

QOString* const kListViewScrollOriginKey = QOSTR("ListViewScrollOrigin");
// Further than any list's document reaches (some fifty million rows).
constexpr double kMaxScrollOriginExtent = 1e9;

// The outline's item for a node (autoreleased; null for the nil node). The outline finds its
// items by equality, so a new object for the same node finds the row.
RVNode* ItemForNode(const TRENode& node) {
    return node ? node.GetRVNode() : nullptr;
}

// The list's outline (null before the view is loaded). The lookups are const members of the
// controller; the browser view is read through the base's accessor.
QOOutlineView* OutlineOf(const RV_TListViewController* controller) {
    return qo_cast<QOOutlineView>(const_cast<RV_TListViewController*>(controller)->browserView());
}

TRENode NodeOfItem(QOObject* item) {
    RVNode* object = qo_cast<RVNode>(item);
    return object ? TRENode(object) : TRENode();
}

// The folder a symbolic link's row discloses (the nil node: none). The list shows an item once:
// not the target or one of its ancestors (whose folders lead back to the rows shown), nor a
// folder open in the list already, unless this link's row opened it.
TRENode LinkedFolderToDisclose(const TRENode& link, const TRENode& openedForIt, const TRENode& target,
                               bool packages, const std::function<bool(const TRENode&)>& isOpen) {
    if (openedForIt) return openedForIt;
    const TRENode folder = link.GetContainerNodeForBrowsingAllowingPackages(false, packages);
    if (!folder || isOpen(folder)) return TRENode();
    for (const TRENode& ancestor : target.GetTargetPath())
        if (ancestor == folder) return TRENode();
    return folder;
}

// Asks the outline again whether the folder's own row discloses (outlineView:isItemExpandable:):
// a link's row showing the folder opened or closed.
void RefreshDisclosureOfRow(QOOutlineView* outline, const TRENode& folder) {
    QOObject* item = ItemForNode(folder);
    if (outline && item && outline->rowForItem(item) >= 0) outline->reloadItem_reloadChildren(item, false);
}

} // namespace

// =============================================================================================
// Disclosure of subfolders

bool IsNodeDisclosed(const TRENode& node) {
    const NodeKindFlags kinds = node.NodeIs(kNodeIsContainer | kNodeIsAlias | kCloudLibraryFlag);
    if (kinds != kNodeIsContainer && (kinds & kCloudLibraryFlag) == 0) return false;
    const rstd::optional_err<bool> disclosed = node.PropertyAsBool(kListDisclosedPropertyCode);
    return disclosed.error == 0 && disclosed.value_or(false);
}

bool RV_TListViewController::shouldDiscloseSubFolderContents() {
    if (isGrouping()) return false;
    if (groupBy() == 'pnam') return false;
    return !targetIsSearch();
}

void RV_TListViewController::configureIndentation() {
    QOOutlineView* outline = OutlineOf(this);
    if (!outline) return;
    outline->setIndentationPerLevel(shouldDiscloseSubFolderContents() ? kDisclosingIndentation
                                                                      : kFlatIndentation);
}

bool RV_TListViewController::nodeCanBeDisclosed(const TRENode& node) {
    if (isGroupNode(node) || node == target() || isFakeHeaderNode(node)) return true;
    if (IsStorlinkDomainRoot(node) && !UseSLItems()) return false;
    const NodeKindFlags kinds = node.NodeIs(kDisclosureKindMask);
    if (!isGrouping() && (kinds & kSearchQueryFlag) != 0) return true;
    if (targetIsSearch()) return false;
    if (node == TRENodeFactory::LiveMobileDocumentsFolder()) return false;
    if ((kinds & kCloudLibraryFlag) != 0) return canBrowseNode(node);
    if (node == TRENodeFactory::StartupDataVolume()) return false;
    if ((kinds & kNodeIsVolume) != 0 && !node.IsVolumeUIVisible() &&
        node.GetVolume() != TRENodeFactory::StartupDisk() && node.VolumeGroupSystemNode())
        return false;
    if ((kinds & kNodeIsAlias) != 0) return false;
    const bool packages = allowsBrowsingPackages();
    // A symbolic link to a folder discloses that folder (see openContainers).
    if ((kinds & kNodeIsSymLink) != 0) {
        const TRENode opened = splitNodeGetDatasourceIdentity(node);
        const TRENode folder =
            LinkedFolderToDisclose(node, opened != node ? opened : TRENode(), target(), packages,
                                   [this](const TRENode& n) { return isContainerOpen(n); });
        return folder && canBrowseNode(folder);
    }
    if ((kinds & kNodeIsContainer) == 0 && !(packages && (kinds & kNodeIsPackage) != 0)) return false;
    bool noAccess = false;
    if (!node.CanOpen() || !node.IsBrowseableAllowingPackages(false, noAccess, packages)) return false;
    return canBrowseNode(node);
}

bool RV_TListViewController::outlineView_shouldShowOutlineCellForItem(QOOutlineView*, QOObject* item) {
    return shouldDiscloseSubFolderContents() && !isFakeHeaderNode(NodeOfItem(item));
}

bool RV_TListViewController::shouldCloseContainer(const TRENode& node) {
    if (isGroupNode(node)) return false;
    if (node == target() || isFakeHeaderNode(node)) return true;
    // Asked of every row when a folder closes: no copy of the node unless a cloud-library
    // folder is disclosed under another identity.
    if (_disclosedAliasNodes.empty()) return isContainerOpen(node);
    return isContainerOpen(splitNodeGetDatasourceIdentity(node));
}

TRENodeVector RV_TListViewController::openContainers(const TRENodeVector& nodes) {
    TRENodeVector toOpen;
    toOpen.reserve(nodes.size());
    for (const TRENode& node : nodes) {
        TRENode opened = node;
        if (node.NodeIsAll(kCloudLibraryFlag)) {
            // The data source lists a cloud-library folder under the folder it resolves to. One
            // not resolved yet is opened as it stands rather than as the nil node.
            const TRENode resolved = node.GetTargetedNode();
            if (resolved && resolved != node) {
                _disclosedAliasNodes.emplace_back(node, resolved);
                opened = resolved;
            }
        } else if (node.IsSymLink()) {
            // A symbolic link to a folder: the data source lists the folder under its own node,
            // as for a cloud-library folder.
            const TRENode folder =
                LinkedFolderToDisclose(node, TRENode(), target(), allowsBrowsingPackages(),
                                       [this](const TRENode& n) { return isContainerOpen(n); });
            if (!folder) continue;
            _disclosedAliasNodes.emplace_back(node, folder);
            opened = folder;
            RefreshDisclosureOfRow(OutlineOf(this), folder);
        } else if (isFakeHeaderNode(node)) {
            opened = target();
        }
        toOpen.push_back(opened);
    }
    TRENodeVector firstOpened = RV_TBrowserViewController::openContainers(toOpen);
    if (_cachedMaximumDepth != -1) {
        if (QOOutlineView* outline = OutlineOf(this))
            for (const TRENode& node : firstOpened)
                _cachedMaximumDepth =
                    std::max<int64_t>(_cachedMaximumDepth, outline->levelForItem(ItemForNode(node)));
    }
    return firstOpened;
}

TRENodeVector RV_TListViewController::closeContainers(const TRENodeVector& nodes) {
    TRENodeVector toClose;
    if (!nodes.empty()) {
        StQOReadLock lock(dataSource());
        RV_TBrowserViewDataSource* source = dataSource();
        auto collect = [&](auto& self, const TRENode& node) -> void {
            if (!shouldCloseContainer(node)) return;
            // A cloud-library folder whose resolution is not known closes under the node it was
            // opened as (see openContainers), never as the nil node, which would leave it open.
            TRENode resolved = splitNodeGetDatasourceIdentity(node);
            if (resolved == node) resolved = ResolveIfNimbraContainer(node);
            if (!resolved) resolved = node;
            const bool linked = node.IsSymLink() && resolved != node;
            std::erase_if(_disclosedAliasNodes, [&](const auto& pair) { return pair.first == node; });
            if (linked) RefreshDisclosureOfRow(OutlineOf(this), resolved);
            toClose.push_back(resolved);
            if (!source || resolved.NodeIsAll(kSearchQueryFlag)) return;
            // Only a row that is an open container closes: once every open one is taken, no row
            // below needs asking (a folder of 100,000 files with none disclosed asks none).
            const bool allTaken = std::all_of(_openContainerMap.begin(), _openContainerMap.end(), [&](const auto& open) {
                return std::find(toClose.begin(), toClose.end(), open.first) != toClose.end();
            });
            if (allTaken) return;
            for (const TRENode& child : source->sortedChildrenForContainerNode(resolved))
                self(self, child);
        };
        for (const TRENode& node : nodes)
            collect(collect, node);
    }
    // Deeper folders close before their parents.
    std::reverse(toClose.begin(), toClose.end());
    TRENodeVector closed = RV_TBrowserViewController::closeContainers(toClose);
    if (!closed.empty() && _cachedMaximumDepth != -1) {
        if (QOOutlineView* outline = OutlineOf(this)) {
            for (const TRENode& node : closed) {
                if (outline->levelForItem(ItemForNode(node)) == _cachedMaximumDepth) {
                    _cachedMaximumDepth = -1;
                    break;
                }
            }
        }
    }
    return closed;
}

int64_t RV_TListViewController::maximumDisclosedDepth() {
    if (_cachedMaximumDepth != -1) return _cachedMaximumDepth;
    _cachedMaximumDepth = 0;
    if (QOOutlineView* outline = OutlineOf(this))
        for (const TRENode& container : openedContainers())
            _cachedMaximumDepth =
                std::max<int64_t>(_cachedMaximumDepth, outline->levelForItem(ItemForNode(container)));
    return _cachedMaximumDepth;
}

TRENode RV_TListViewController::splitNodeGetDatasourceIdentity(const TRENode& node) const {
    for (const auto& [browserNode, dataSourceNode] : _disclosedAliasNodes)
        if (browserNode == node) return dataSourceNode;
    return node;
}

TRENode RV_TListViewController::splitNodeGetBrowserIdentity(const TRENode& node) const {
    for (const auto& [browserNode, dataSourceNode] : _disclosedAliasNodes)
        if (dataSourceNode == node) return browserNode;
    return node;
}

TRENode RV_TListViewController::outlineNodeFromRVNode(QOObject* item) {
    if (!item) return target();
    const TRENode node = NodeOfItem(item);
    if (isFakeHeaderNode(node)) return target();
    return splitNodeGetDatasourceIdentity(node);
}

// =============================================================================================
// Identity and lookups

const QOString* RV_TListViewController::nibName() const {
    return QOSTR("ListView");
}

int64_t RV_TListViewController::indexForNode(const TRENode& node) const {
    if (!isGrouping() && isFakeHeaderNode(node)) return 0;
    QOOutlineView* outline = OutlineOf(this);
    if (!outline || !node) return kBrowserViewNodeNotFound;
    const QOInteger row = outline->rowForItem(ItemForNode(node));
    return row < 0 ? kBrowserViewNodeNotFound : row;
}

TRENode RV_TListViewController::nodeAtIndex(int64_t index) const {
    QOOutlineView* outline = OutlineOf(this);
    if (!outline || index < 0 || index >= outline->numberOfRows()) return TRENode();
    return NodeOfItem(outline->itemAtRow(index));
}

TRENode RV_TListViewController::nodeAtPoint_includeTarget(QOPoint point, bool includeTarget) {
    QOOutlineView* outline = OutlineOf(this);
    const QOInteger row = outline ? outline->rowAtPoint(point) : -1;
    if (row >= 0) return nodeAtIndex(row);
    return includeTarget ? target() : TRENode();
}

bool RV_TListViewController::containsNode(const TRENode& node) const {
    if (indexForNode(node) != kBrowserViewNodeNotFound) return true;
    return isGrouping() && isGroupNode(node);
}

bool RV_TListViewController::isFakeHeaderNode(const TRENode& node) const {
    return node && node == _fakeHeaderRowNode;
}

uint64_t RV_TListViewController::itemCount() {
    QOOutlineView* outline = OutlineOf(this);
    if (!outline) return 0;
    const uint64_t rows = static_cast<uint64_t>(std::max<QOInteger>(outline->numberOfRows(), 0));
    uint64_t others = 1; // the header row
    if (isGrouping()) {
        StQOReadLock lock(dataSource());
        others = dataSource() ? dataSource()->numberOfGroupNodesForContainerNode(target()) : 0;
    }
    // Before the outline shows its first rows there is no header row (nor group rows) to take
    // away.
    return rows > others ? rows - others : 0;
}

// =============================================================================================
// Selection

uint64_t RV_TListViewController::selectedNodesCount() {
    QOOutlineView* outline = OutlineOf(this);
    return outline ? static_cast<uint64_t>(outline->numberOfSelectedRows()) : 0;
}

uint64_t RV_TListViewController::getSelectedNodesFromView_upTo(TRENodeVector& outNodes, uint64_t limit) {
    QOOutlineView* outline = OutlineOf(this);
    if (!outline) {
        outNodes.clear();
        return 0;
    }
    // The nodes of the selected rows, as the base's getNodes_fromIndexSet_upTo gathers them (an
    // empty node for a row without one), a whole select-all at a time.
    QOIndexSet* selected = outline->selectedRowIndexes();
    outNodes.clear();
    if (!selected) return 0;
    std::vector<QOObject*> items;
    items.reserve(static_cast<size_t>(std::min<uint64_t>(selected->count(), limit)));
    for (QOUInteger row : *selected) {
        if (items.size() >= limit) break;
        items.push_back(outline->itemAtRow(static_cast<QOInteger>(row)));
    }
    outNodes.reserve(items.size());
    listrows::ForEachNodeOfItems(items, [&](size_t, const TRENode& node) {
        outNodes.push_back(node);
        return true;
    });
    return selected->count();
}

QOIndexSet* RV_TListViewController::indexSetForNodes(const TRENodeVector& nodes) const {
    QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
    for (const TRENode& node : nodes) {
        const int64_t row = indexForNode(node);
        if (row != kBrowserViewNodeNotFound) rows->addIndex(static_cast<QOUInteger>(row));
    }
    return rows;
}

void RV_TListViewController::setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) {
    QOOutlineView* outline = OutlineOf(this);
    if (!outline) return;
    QOIndexSet* rows = indexSetForNodes(nodes);
    if (rows->count() == 0) {
        deselectAllNodes();
        return;
    }
    outline->selectRowIndexes_byExtendingSelection(rows, extend);
}

bool RV_TListViewController::nodeIsSelected(const TRENode& node) const {
    const int64_t row = indexForNode(node);
    if (row == kBrowserViewNodeNotFound) return false;
    QOOutlineView* outline = OutlineOf(this);
    return outline && outline->isRowSelected(row);
}

void RV_TListViewController::deselectAllNodes() {
    if (QOOutlineView* outline = OutlineOf(this)) outline->deselectAll(this);
}

void RV_TListViewController::revealNodes_select(const TRENodeVector& nodes, bool select) {
    QOOutlineView* outline = OutlineOf(this);
    if (!outline) return;
    QOIndexSet* rows = indexSetForNodes(nodes);
    if (select) {
        rows = outlineView_selectionIndexesForProposedSelection(outline, rows);
        outline->selectRowIndexes_byExtendingSelection(rows, false);
    }
    if (rows && rows->count() == 1) {
        outline->scrollRowToVisible(static_cast<QOInteger>(rows->firstIndex()));
    } else {
        QORect area{};
        bool first = true;
        if (rows) {
            for (QOUInteger row : *rows) {
                const QORect rect = outline->rectOfRow(static_cast<QOInteger>(row));
                area = first ? rect : QOUnionRect(area, rect);
                first = false;
            }
        }
        outline->scrollRectToVisible(area);
    }
    setUserHasInteractedWithView(true);
}

void RV_TListViewController::aboutToTearDown() {
    if (isTornDown()) return;
    // Rows still to go in in slices have no list to go to now.
    cancelPopulationSlices();
    _nameCellViewMasterLayoutGuideFrameDidChangeObserver.StopObserving();
    if (QOOutlineView* outline = OutlineOf(this)) {
        // The data source goes first: the outline reloads on each of the two changes, and with
        // the data source gone neither reload reads the folder's rows again.
        outline->setDataSource(nullptr);
        outline->setDelegate(nullptr);
        outline->setTarget(nullptr);
    }
    if (!isGrouping()) closeContainer(target());
    _dateTimeFormattersChangedObserver.StopObserving();
    releaseItemObjects();
    RV_TBrowserViewController::aboutToTearDown();
}

// =============================================================================================
// The selection filter

QOIndexSet*
RV_TListViewController::outlineView_selectionIndexesForProposedSelection(QOOutlineView* outlineView,
                                                                         QOIndexSet* proposed) {
    QOOutlineView* outline = outlineView ? outlineView : OutlineOf(this);
    if (!proposed || !outline) return proposed;
    const bool grouping = isGrouping();
    if (!grouping && proposed->containsIndex(0)) {
        QOMutableIndexSet* withoutHeader = QOMutableIndexSet::indexSet();
        withoutHeader->addIndexes(proposed);
        withoutHeader->removeIndex(0);
        proposed = withoutHeader;
    }
    if (proposed->count() == 0) return proposed;

    const QOUInteger rowCount = static_cast<QOUInteger>(std::max<QOInteger>(outline->numberOfRows(), 0));
    const bool several = proposed->count() > 1;
    const bool multiple = allowsMultipleSelection();
    // The container's two questions, asked per row (select-all asks them of every row): the
    // container is looked up once, and allowed rows are added a run at a time. Without a container
    // nothing is dimmed and nothing of several can be selected, as the controller's own questions
    // answer.
    TQORef<RV_TBrowserContainerController> container = containerController();
    QOMutableIndexSet* allowed = QOMutableIndexSet::indexSet();
    QOUInteger runStart = 0;
    QOUInteger runLength = 0;
    auto closeRun = [&] {
        if (runLength) allowed->addIndexesInRange({runStart, runLength});
        runLength = 0;
    };
    std::vector<QOUInteger> rows;
    std::vector<QOObject*> items;
    rows.reserve(proposed->count());
    items.reserve(proposed->count());
    for (QOUInteger row : *proposed) {
        if (row >= rowCount) continue;
        if (grouping && outline->levelForRow(static_cast<QOInteger>(row)) == 0) continue;
        rows.push_back(row);
        items.push_back(outline->itemAtRow(static_cast<QOInteger>(row)));
    }
    listrows::ForEachNodeOfItems(items, [&](size_t i, const TRENode& node) {
        const QOUInteger row = rows[i];
        if (container && container->nodeIsDimmed(node)) return true;
        if (several && !(container && container->canSelectNode(node))) return true;
        if (runLength && runStart + runLength == row) {
            ++runLength;
        } else {
            closeRun();
            runStart = row;
            runLength = 1;
        }
        return multiple;
    });
    closeRun();
    if (allowed->count() == 0) return outline->selectedRowIndexes();
    return allowed;
}

bool RV_TListViewController::outlineView_shouldSelectItem(QOOutlineView* outlineView, QOObject* item) {
    if (!isGrouping()) return true;
    QOOutlineView* outline = outlineView ? outlineView : OutlineOf(this);
    return outline && outline->levelForItem(item) > 0;
}

bool RV_TListViewController::isGroupNode(const TRENode& node) const {
    return nodeIsGroupNode(node);
}

// =============================================================================================
// View state

QODictionary* RV_TListViewController::browserViewState() {
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    state->setObject_forKey(QOStringFromPoint(currentScrollPosition()), kListViewScrollOriginKey);
    return state;
}

std::optional<QOPoint> RV_TListViewController::scrollOriginFromBrowserViewState(QODictionary* state) {
    if (!state) return std::nullopt;
    return scrollOriginFromStateText(qo_cast<QOString>(state->objectForKey(kListViewScrollOriginKey)));
}

void RV_TListViewController::restoreBrowserViewState(QODictionary* state) {
    // The state may come back from a saved window: anything but a point text is ignored, and a
    // point further out than any document reaches is brought back to that bound, so that the
    // rows worked out from it (the icon prefetch window) stay countable. The clip view keeps
    // the list itself within its document.
    std::optional<QOPoint> origin = scrollOriginFromBrowserViewState(state);
    if (!origin) return;
    origin->x = std::clamp(origin->x, -kMaxScrollOriginExtent, kMaxScrollOriginExtent);
    origin->y = std::clamp(origin->y, -kMaxScrollOriginExtent, kMaxScrollOriginExtent);
    setScrollPosition(*origin);
    _restoredScrollPositionPending = true;
    applyRestoredScrollPositionIfReachable();
}

void RV_TListViewController::applyRestoredScrollPositionIfReachable() {
    if (!_restoredScrollPositionPending) return;
    if (userHasInteractedWithView()) {
        _restoredScrollPositionPending = false;
        return;
    }
    RV_TListView* outline = listView();
    QOScrollView* scroll = outline ? outline->enclosingScrollView() : nullptr;
    QOClipView* clip = scroll ? scroll->contentView() : nullptr;
    RV_TBrowserViewDataSource* source = dataSource();
    if (!clip || !source) return;
    const QOPoint wanted = scrollPosition();
    const QOEdgeInsets insets = scroll->contentInsets();
    const QOSize document = outline->frame().size;
    const QOSize visible = clip->bounds().size;
    // Rows still going in slice by slice are not all the folder's yet.
    const bool listed = source->containerNodeIsPopulated(target()) && !populationSlicesPending();
    const bool reachable = document.height + insets.top + insets.bottom >= wanted.y + visible.height;
    if (!listed && !reachable) return;
    _restoredScrollPositionPending = false;
    // The saved point is measured from the top and the leading edge (currentScrollPosition);
    // the scroll view keeps the point inside the document.
    QOPoint origin{wanted.x, wanted.y - insets.top};
    if (!IsLTRLocalization(outline)) origin.x = document.width - visible.width - wanted.x;
    scroll->scrollToPoint(origin);
}

void RV_TListViewController::saveScrollPosition() {
    if (targetIsSearch()) return;
    if (RV_TNodeViewSettings* settings = viewSettings())
        settings->setListViewScrollPosition(currentScrollPosition());
}
