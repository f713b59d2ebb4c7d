// The sidebar's selection, targeting and dimming: rows found for nodes from the local copy alone
// (with the model's proxy items for targets that are not themselves listed), the selection
// following the window's target, which items may be selected, dimmed or targeted, clicks, the
// preview key, the removal of a dragged-out item, and the controller's answers as the origin of
// zooms and of the preview panel's closing.
#include "Sidebar/RV_TSidebarViewController.h"

#include "ItemInfo/StIconFetcherHelper.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TTagContainerNode.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Preview/OVSeamlessCloserDelegate.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRunAfter.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/TSidebarController.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr NodeKindFlags kSelectionQueryKind = 0x10000;
constexpr NodeKindFlags kSelectionTagKind = 0x200000000000;
// Nodes the browser shows without the standard view styles.
constexpr NodeKindFlags kSelectionUnstyledKind = 0x40000000000000;
// After a click on such a node the selection stays on it this long before following the target.
constexpr auto kSelectionFollowAgainDelay = std::chrono::milliseconds(2000);

// A null node answers false before its kinds are asked for, so selectedNode() and lookup results
// can be passed in unchecked.
bool SelectionIsTagNode(const TRENode& node) {
    return node && node.NodeIsAll(kSelectionTagKind);
}

// The result can be null, so each caller in this file tests it before use and falls back to its
// own "nothing found" answer.
std::shared_ptr<TSidebarController> SelectionModel() {
    return TSidebarController::Instance(true);
}

// The seamless opener class, looked up once the user-interface library opens. While the library
// cannot be opened nothing is cached, so that the next use tries again.
OVSeamlessOpenerClass* initOVSeamlessOpener() {
    static bool sLookedUp = false;
    static OVSeamlessOpenerClass* sOpener = nullptr;
    if (sLookedUp) return sOpener;
    // Leaves sLookedUp false, which is what makes the next call try again. Once the library is
    // available, whatever the lookup gives is kept, including null, so callers must test the
    // result.
    if (!OVPreviewUserInterfaceLibraryIsAvailable()) return sOpener;
    QOClass* found = QOClass::Lookup("OVSeamlessOpener");
    QO_DEBUG_CHECK(found != nullptr, "Class initOVSeamlessOpener()");
    sOpener = dynamic_cast<OVSeamlessOpenerClass*>(found);
    sLookedUp = true;
    return sOpener;
}

// Selected and clicked rows are -1 when there is none; that gives a null item here instead of
// reaching itemAtRow.
QOObject* SelectionItemAtRow(QOOutlineView* outline, QOInteger row) {
    if (!outline || row < 0) return nullptr;
    return outline->itemAtRow(row);
}

// Whether the event is a mouse button's press, release or drag.
bool SelectionIsMouseButtonEvent(const QOEvent* event) {
    if (!event) return false;
    switch (event->type()) {
    case QOEventTypeLeftMouseDown:
    case QOEventTypeLeftMouseUp:
    case QOEventTypeLeftMouseDragged:
    case QOEventTypeRightMouseDown:
    case QOEventTypeRightMouseUp:
    case QOEventTypeRightMouseDragged:
    case QOEventTypeOtherMouseDown:
    case QOEventTypeOtherMouseUp:
    case QOEventTypeOtherMouseDragged:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rows

QOInteger RV_TSidebarViewController::rowIndexForNode_inZone(const TRENode& node, TSidebarZone zone) const {
    // Rebuilds the outline's row numbers from the local copy: one row per zone header, plus the
    // zone's nodes if it is expanded. With zone 2 (three nodes) shown before zone 1, both
    // expanded, the second node of zone 1 is at 1 + 3 + 1 + 1 = row 6. Zone 0 searches the
    // expanded zones in display order, so a node listed twice gives its first row.
    QOInteger row = 0;
    for (TSidebarZone shown : _localDataSourceCopyZones) {
        row += 1; // the zone's header
        // A collapsed zone still takes its header row, but its nodes have no rows, so a node in it
        // is not found.
        if (!isZoneExpanded(shown)) continue;
        const TRENodeVector& list = zoneList(shown);
        if (zone == 0 || zone == shown) {
            auto found = std::find(list.begin(), list.end(), node);
            if (found != list.end()) return row + (found - list.begin());
        }
        // Zones that are not searched must still be counted, or the rows of later zones would come
        // out too small.
        row += static_cast<QOInteger>(list.size());
    }
    return -1;
}

// Looks for the item's own node first and turns to the model's proxies only if that fails and the
// caller allows it. The result is an index by the local copy; rowForNode_inZone checks it against
// the outline.
QOInteger RV_TSidebarViewController::rowIndexForItem_inZone_includeProxyNodeMatch(QOObject* item,
                                                                                  TSidebarZone zone,
                                                                                  bool proxy) const {
    const bool anyExpanded = std::any_of(_localDataSourceCopyZones.begin(), _localDataSourceCopyZones.end(),
                                         [this](TSidebarZone shown) { return isZoneExpanded(shown); });
    // With no zone expanded there are only header rows, so neither the lists nor the model need to
    // be asked.
    if (!anyExpanded) return -1;
    const TRENode node = nodeForItem(item);
    const QOInteger row = rowIndexForNode_inZone(node, zone);
    if (row >= 0 || !proxy) return row < 0 ? -1 : row;

    auto model = SelectionModel();
    if (!model) return -1;
    TRENode proxyNode;
    switch (zone) {
    case 1:
        proxyNode = model->ProxyNodeForLocationTargetNode(node);
        break;
    case 2:
        proxyNode = model->ProxyNodeForFavoriteTargetNode(node);
        break;
    case 4:
        proxyNode = model->ProxyNodeForNimbraDriveTargetNode(node);
        break;
    // Any zone will do, so the proxies are tried in a fixed order and the first that exists is
    // taken. If that one has no row, the result is -1; the later kinds are not tried.
    case 0:
        proxyNode = model->ProxyNodeForNimbraDriveTargetNode(node);
        if (!proxyNode) proxyNode = model->ProxyNodeForFavoriteTargetNode(node);
        if (!proxyNode) proxyNode = model->ProxyNodeForLocationTargetNode(node);
        break;
    default:
        break; // tags and the media browser have no proxies
    }
    if (!proxyNode) return -1;
    return rowIndexForNode_inZone(proxyNode, zone);
}

QOInteger RV_TSidebarViewController::rowForNode(const TRENode& node) const {
    return rowForNode_inZone(node, 0);
}

// The row comes from the local copy, not from the outline, so it is accepted only if the outline
// has that many rows. A result of 0 or more also guarantees that _sidebarView is set, which
// cellFrameForNode relies on.
QOInteger RV_TSidebarViewController::rowForNode_inZone(const TRENode& node, TSidebarZone zone) const {
    if (!node) return -1;
    const QOInteger row = rowIndexForItem_inZone_includeProxyNodeMatch(node.GetRVNode(), zone, true);
    if (row < 0 || !_sidebarView || row >= _sidebarView->numberOfRows()) return -1;
    return row;
}

RV_TSidebarItemCell* RV_TSidebarViewController::cellAtRow(QOInteger row) const {
    if (row < 0 || !_sidebarView) return nullptr;
    // Passing true has the cell made for a row that has none yet, so a row scrolled out of view
    // can also answer.
    return qo_cast<RV_TSidebarItemCell>(_sidebarView->viewAtColumn_row_makeIfNecessary(0, row, true));
}

RV_TSidebarItemCell* RV_TSidebarViewController::cellForNode(const TRENode& node) const {
    const QOInteger row = rowForNode(node);
    return row < 0 ? nullptr : cellAtRow(row);
}

QORect RV_TSidebarViewController::cellFrameForNode(const TRENode& node) const {
    const QOInteger row = rowForNode(node);
    if (row < 0) return {};
    return _sidebarView->frameOfCellAtColumn_row(0, row);
}

TRENode RV_TSidebarViewController::sidebarNode_inZone(const TRENode& node, TSidebarZone zone) const {
    const QOInteger row = rowForNode_inZone(node, zone);
    if (row < 0) return TRENode();
    // Answers with the node that the row's cell shows. When the row was found through a proxy,
    // this is the proxy's node and not the one passed in.
    return RV_TSidebarItemCell::nodeForItem(cellAtRow(row));
}

// ---------------------------------------------------------------------------------------------
// Selection

TRENode RV_TSidebarViewController::selectedNode() const {
    if (!_sidebarView) return TRENode();
    const QOInteger row = _sidebarView->selectedRow();
    if (row < 0) return TRENode();
    return nodeForItem(_sidebarView->itemAtRow(row));
}

// A null node, or one without a row, clears the selection. _selectionChangingProgrammatically is
// not touched here: a caller that does not want the change treated as a click has to raise it
// first.
void RV_TSidebarViewController::setSelectedNode(const TRENode& node) {
    if (!_sidebarView) return;
    const QOInteger row = rowForNode(node);
    if (row >= 0)
        _sidebarView->selectRowIndexes_byExtendingSelection(QOIndexSet::indexSetWithIndex(QOUInteger(row)),
                                                            false);
    else
        _sidebarView->deselectAll(nullptr);
}

// Gives the window's target in the form the sidebar lists it. In a backup browser a query that
// searches for a tag is exchanged for the tag node of the same name; if any step of that fails,
// the target is returned as it is.
TRENode RV_TSidebarViewController::containerSidebarTarget() const {
    TSidebarViewControllerDelegate* controllerDelegate = delegate();
    if (!controllerDelegate) return TRENode();
    TRENode target = controllerDelegate->sidebarTarget();
    if (!isBackupBrowser() || !target || !target.NodeIsAll(kSelectionQueryKind)) return target;
    TMDQueryAliasNode* query = TMDQueryAliasNode::ForNode(target);
    if (!query || !query->IsTagSearch()) return target;
    const TString tagName = query->TagName();
    if (tagName.Length() == 0) return target;
    auto model = SelectionModel();
    if (!model) return target;
    for (const TRENode& tag : model->TagNodes())
        if (tag.Name() == tagName) return tag;
    return target;
}

// Brings the selection in line with the window's target, in this order: the Nimbra entry, a
// selection that already matches, then a candidate node adjusted for tags and documents. A
// candidate without a row ends in an empty selection.
void RV_TSidebarViewController::updateSelectionForTarget(const TRENode& target) {
    auto model = SelectionModel();
    TSidebarViewControllerDelegate* controllerDelegate = delegate();
    const TRENode selection = selectedNode();

    if (controllerDelegate && model && controllerDelegate->isTheNimbraNode(target)) {
        const TRENode entry = model->NimbraSidebarEntry();
        if (selection == entry) return;
        // While the flag is true, outlineViewSelectionDidChange returns early. Without it,
        // selecting the row would count as a hit and go through rowHit back to the model, although
        // the window is already at the target.
        TSelectorValueSwitcher<bool> programmatic(
            [this] { return _selectionChangingProgrammatically; },
            [this](bool value) { _selectionChangingProgrammatically = value; }, true);
        setSelectedNode(entry);
        return;
    }
    // A matching selection is left alone, even if a fresh lookup would find another row for the
    // same target.
    if (selection && model && model->Match(target, selection)) return;

    // A placeholder cannot be looked up, so the node now being clicked stands for it. Outside
    // rowHit's call to the model that node is null, and the selection is then cleared.
    TRENode candidate =
        target.IsPlaceholderAliasTarget() ? _nodeBeingClicked : TSidebarController::NodeForTarget(target);
    if (TTagContainerNode::IsTagContainerNode(selection) && SelectionIsTagNode(candidate) &&
        !SelectionIsTagNode(_nodeBeingClicked))
        return; // the tags container stays selected while the window shows a tag
    // With nothing selected and no click under way, a tag shown beside a visible tags column
    // selects the tags container instead of the single tag.
    if (!selection && !_nodeBeingClicked && SelectionIsTagNode(candidate) && controllerDelegate &&
        controllerDelegate->tagsColumnIsVisible())
        if (TTagContainerNode* container = TTagContainerNode::Singleton())
            candidate = container->ClientNode();
    // The sidebar row is sought for the source of this node, not for the node itself.
    if (TRENodeFactory::IsDocumentsWithContainersNode(candidate)) candidate = candidate.GetSource();

    TSelectorValueSwitcher<bool> programmatic(
        [this] { return _selectionChangingProgrammatically; },
        [this](bool value) { _selectionChangingProgrammatically = value; }, true);
    // The delegate maps the candidate back to the node the sidebar lists, the reverse of
    // targetForOriginalNode in rowHit. Without a delegate the null node clears the selection.
    setSelectedNode(controllerDelegate ? controllerDelegate->originalNodeForNode(candidate) : TRENode());
}

void RV_TSidebarViewController::updateSelectionForCurrentTarget() {
    if (_suppressSelectionUpdate) return;
    updateSelectionForTarget(containerSidebarTarget());
}

// Headers are refused in every case. The checks for targeting and dimming apply only to a
// selection made by the mouse; others are let through, and rowHit still stops at a dimmed item.
bool RV_TSidebarViewController::outlineView_shouldSelectItem(QOOutlineView* outline, QOObject* item) {
    if (itemIsZoneHeader(item)) return false;
    if (!outline || outline->clickedColumn() < 0 || outline->clickedRow() < 0) return true;
    // The outline keeps its clicked row after the click: a selection made by the keys later has
    // no mouse event behind it.
    if (!SelectionIsMouseButtonEvent(QOApp->currentEvent())) return true;
    // A command-click that the view handles on mouse up must not already change the selection on
    // the press.
    const bool commandClickPending = _sidebarView && _sidebarView->shouldHandleCommandClickOnMouseUp();
    return canTarget(item) && !isDimmed(item) && !commandClickPending;
}

void RV_TSidebarViewController::outlineViewSelectionDidChange(QONotification*) {
    // Comes before the early returns, so that programmatic changes drop the cached width too.
    invalidateOptimalWidthCache();
    if (_selectionChangingProgrammatically) return;
    if (_sidebarView && _sidebarView->handlingItemClick()) return; // the click calls rowHit: itself
    auto model = SelectionModel();
    // The window already shows the selected node, so there is nowhere to go.
    if (model && model->Match(containerSidebarTarget(), selectedNode())) return;
    if (_sidebarView) rowHit(_sidebarView->selectedRow());
}

// ---------------------------------------------------------------------------------------------
// Clicks

void RV_TSidebarViewController::rowHit(QOInteger row) {
    QOObject* item = SelectionItemAtRow(_sidebarView.get(), row);
    if (isDimmed(item)) return;
    TSidebarViewControllerDelegate* controllerDelegate = delegate();
    const TRENode target =
        controllerDelegate ? controllerDelegate->targetForOriginalNode(nodeForItem(item)) : TRENode();
    // Set before SelectItem because updateSelectionForTarget reads it if the selection is updated
    // during that call, and cleared straight after so that later updates do not take it for a
    // running click. A null target clears it as well.
    _nodeBeingClicked = target;
    if (!target) return;
    if (auto model = SelectionModel()) model->SelectItem(target, this);
    _nodeBeingClicked = TRENode();
    if (target.NodeIsAll(kSelectionUnstyledKind)) {
        // The controller may be gone before the 2000 ms are over; the weak pointer keeps the
        // delayed block from prolonging its life.
        TQOWeakPtr<RV_TSidebarViewController> weakSelf(this);
        TRunAfter::Post(kSelectionFollowAgainDelay, [weakSelf] {
            if (TQORef<RV_TSidebarViewController> strongSelf = weakSelf.LockRef())
                strongSelf->updateSelectionForCurrentTarget();
        });
    }
}

// A target whose open node is a container is handled like a click. Any other target only has its
// row selected here, without a direct call to rowHit.
void RV_TSidebarViewController::axRowHit(QOInteger row) {
    QOObject* item = SelectionItemAtRow(_sidebarView.get(), row);
    if (isDimmed(item)) return;
    TSidebarViewControllerDelegate* controllerDelegate = delegate();
    if (!controllerDelegate) return;
    const TRENode target = controllerDelegate->targetForOriginalNode(nodeForItem(item));
    if (!target) return;
    if (target.GetOpenNode(true, false).IsContainer())
        rowHit(row);
    else
        setSelectedNode(target);
}

TRENode RV_TSidebarViewController::nodeForClick() const {
    if (!_sidebarView) return TRENode();
    return nodeForItem(SelectionItemAtRow(_sidebarView.get(), _sidebarView->clickedRow()));
}

bool RV_TSidebarViewController::handleOptivWithEvent(QOEvent* event) {
    if (!_sidebarView || !event) return false;
    const QOPoint point = _sidebarView->convertPoint_fromView(event->locationInWindow(), nullptr);
    // The row is taken from the event's position, not from clickedRow, and headers or empty space,
    // which give no node, leave the event unhandled.
    const QOInteger row = _sidebarView->rowAtPoint(point);
    if (!nodeForItem(SelectionItemAtRow(_sidebarView.get(), row))) return false;
    // The row is hit first, so that the delegate receives the event after the window has been sent
    // to that node.
    rowHit(row);
    TSidebarViewControllerDelegate* controllerDelegate = delegate();
    return controllerDelegate && controllerDelegate->handleOptivWithEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Dimming and targeting

bool RV_TSidebarViewController::isDimmed(QOObject* item) const {
    const TRENode node = nodeForItem(item);
    if (!node) return false;
    if (isBackupBrowser()) return false;
    if (TSidebarController::LooksLikeLockvarHome(node)) return false;
    if (!node.IsVolume()) return false;
    const TRENode target = TSidebarController::TargetNodeForSidebarNode(node);
    return target ? target.IsDimmed() : node.IsDimmed();
}

bool RV_TSidebarViewController::canTarget(QOObject* item) const {
    auto model = SelectionModel();
    return model && model->CanTarget(nodeForItem(item));
}

// The return value tells whether `dimmed` is final. A shared server gives true with dimmed = true,
// the computer node true with dimmed = false. A plain container gives false: dimmed is then set to
// true only provisionally, and the caller has to find out by other means.
bool RV_TSidebarViewController::quicklyCheckIfNode_isDimmed(const TRENode& node, bool& dimmed) {
    if (node.IsMDSavedQuery() || node.IsSharedNetwork() || node.IsWaveloNode() || node.IsSharedServer() ||
        node.NodeIsAll(kNodeIsSharedNeighborhood)) {
        dimmed = true;
        return true;
    }
    if (TSidebarController::IsBackupDisk(node)) {
        dimmed = true;
        return true;
    }
    if (node.IsComputerNode() || node == TRENodeFactory::RecentsSearch()) {
        dimmed = false;
        return true;
    }
    dimmed = true;
    return !node.IsContainer();
}

// A snapshot image browser counts as a backup browser too, so isDimmed and containerSidebarTarget
// treat both alike.
bool RV_TSidebarViewController::isBackupBrowser() const {
    TSidebarViewControllerDelegate* controllerDelegate = delegate();
    return controllerDelegate &&
           (controllerDelegate->isBackupBrowser() || controllerDelegate->isSnapshotImageBrowser());
}

bool RV_TSidebarViewController::isSnapshotImageBrowser() const {
    TSidebarViewControllerDelegate* controllerDelegate = delegate();
    return controllerDelegate && controllerDelegate->isSnapshotImageBrowser();
}

// ---------------------------------------------------------------------------------------------
// Removal of a dragged-out item

void RV_TSidebarViewController::removeNode(const TRENode& node) {
    // Zone 0 means that no drag started in a zone. The search is limited to the starting zone, so
    // the same node listed in another zone stays there.
    if (_dragClickStartZone == 0 || !node) return;
    const TRENode item = sidebarNode_inZone(node, _dragClickStartZone);
    if (!TSidebarController::CanRemove(item)) return;
    if (auto model = SelectionModel()) model->DragRemoveItems(TRENodeVector{item}, _dragClickStartZone);
}

// ---------------------------------------------------------------------------------------------
// Zoom origin and the preview panel's closing

QORect RV_TSidebarViewController::globalZoomRectForNode(const TRENode& node) {
    // An empty rectangle means that there is no origin to zoom from: the node has no row, or its
    // cell has no image.
    RV_TSidebarItemCell* cell = cellForNode(node);
    if (!cell) return {};
    const QORect image = cell->imageRectForBounds(cellFrameForNode(node));
    if (image == QORect{}) return {};
    return ConvertRectToScreen(_sidebarView.get(), image);
}

QOImage* RV_TSidebarViewController::zoomImageForNode_contentRect(const TRENode& node, QORect contentRect) {
    StIconFetcherHelper noSynchronousIcons;
    // The width is cut to whole units and kept from going below zero before the unsigned
    // conversion: 31.7 asks for 31, and -4 for 0.
    return node.CreateImageFromIconRef(static_cast<uint32_t>(std::max(0.0, contentRect.size.width)));
}

QOWindow* RV_TSidebarViewController::window() {
    // viewIfLoaded does not load the view, so asking for the window has no side effect; before
    // loading the answer is null.
    QOView* controllerView = viewIfLoaded();
    return controllerView ? controllerView->window() : nullptr;
}

QORect RV_TSidebarViewController::seamlessCloserSourceFrameOnScreenForPreviewItem(QOObject* item) {
    auto* nodeObject = qo_cast<RVNode>(item);
    // An item that is not an RVNode becomes a null node, which has no row and so gives the empty
    // rectangle.
    return globalZoomRectForNode(nodeObject ? TRENode(nodeObject) : TRENode());
}

QOImage*
RV_TSidebarViewController::seamlessCloserTransitionImageForPreviewItem_contentRect(QOObject* item,
                                                                                   QORect* contentRect) {
    // The rectangle is only read, for its width; it is not changed for the caller.
    if (!contentRect) return nullptr;
    auto* nodeObject = qo_cast<RVNode>(item);
    return zoomImageForNode_contentRect(nodeObject ? TRENode(nodeObject) : TRENode(), *contentRect);
}

void RV_TSidebarViewController::invalidateSeamlessCloserDelegate() {
    // While the opener class is unavailable there is nothing to tell, and the call does nothing.
    if (OVSeamlessOpenerClass* opener = initOVSeamlessOpener()) opener->invalidateCloserDelegate(this);
}
