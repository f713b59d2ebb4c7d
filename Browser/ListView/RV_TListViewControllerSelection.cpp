// The list view controller's disclosure by the user (the expand and collapse notices, the stored
// 'fdsc' state), its selection and navigation requests, and the outline's selection,
// type-select and spring-loading questions.
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/ListView/TListRowNodes.h"
#include "Browser/ListView/TListDisclosure.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/TRunAfter.h"
#include "Shared/TThread.h"

#include <chrono>

namespace {

// Shared servers, network share points and shared neighbourhoods keep no disclosed state.
constexpr NodeKindFlags kNetworkPlaceKinds = 0x881000000;
constexpr NodeKindFlags kCloudLibraryFlag = kNodeIsCloudLibrary;

constexpr uint16_t kTabKey = 9;
constexpr uint16_t kBackTabKey = 25;
constexpr uint16_t kEscapeKey = 27;
constexpr uint16_t kUpArrowKey = 0xF700;
constexpr uint16_t kDownArrowKey = 0xF701;
constexpr uint16_t kLeftArrowKey = 0xF702;
constexpr uint16_t kRightArrowKey = 0xF703;

// The controller's outline (null before the view is loaded). Const lookups read it through the
// base's accessor.
QOOutlineView* Outline(const RV_TListViewController* controller) {
    return qo_cast<QOOutlineView>(const_cast<RV_TListViewController*>(controller)->browserView());
}

} // namespace

// =============================================================================================
// Disclosure by the user

bool RV_TListViewController::shouldSaveDisclosureState(const TRENode& node) {
    if (isGroupNode(node) || targetIsSearch()) return false;
    if (node == target() || isFakeHeaderNode(node)) return false;
    return !node.NodeIsAny(kNetworkPlaceKinds);
}

TRENode RV_TListViewController::parentForNotificationHelper(QONotification* notification) {
    QODictionary* info = notification ? notification->userInfo() : nullptr;
    QOObject* item = info ? info->objectForKey(QOOutlineViewItemKey) : nullptr;
    if (item) return ListViewItemNode(item);
    return isGrouping() ? target() : _fakeHeaderRowNode;
}

bool RV_TListViewController::isNodeBeingReloaded(const TRENode& node) {
    if (!_nodeBeingReloaded || !node) return false;
    QOOutlineView* outline = Outline(this);
    if (node == _nodeBeingReloaded) return true;
    if (!outline) return false;
    for (QOObject* item = outline->parentForItem(itemForNode(node)); item;
         item = outline->parentForItem(item))
        if (ListViewItemNode(item) == _nodeBeingReloaded) return true;
    return false;
}

void RV_TListViewController::willExpandNode_recursively(const TRENode& node, bool recursively) {
    // An item the outline cannot expand (a file, which a recursive expansion also reaches)
    // never reports its contents, so it would stay pending for good: the list would count as
    // recursively expanding until the next collapse and store no later disclosure.
    _isRecursivelyCollapsing = false;
    if (!nodeCanBeDisclosed(outlineNodeFromRVNode(itemForNode(node)))) return;
    if (recursively)
        _nodesToRecursivelyExpand.insert(node);
    else if (!_setupExpandingNodes)
        _nodesToExpand.insert(node);
}

void RV_TListViewController::willCollapseNode_recursively(const TRENode&, bool recursively) {
    _nodesToExpand.clear();
    _nodesToRecursivelyExpand.clear();
    _isRecursivelyCollapsing = recursively;
    _ignoreIncomingCollapses = false;
}

void RV_TListViewController::outlineViewItemWillExpand(QONotification* notification) {
    TRENode node = parentForNotificationHelper(notification);
    if (isNodeBeingReloaded(node)) return;
    if (node.NodeIsAll(kCloudLibraryFlag)) node = node.GetTargetedNode();
    if (!node || isRecursivelyExpanding() || !shouldSaveDisclosureState(node)) return;
    // Not checked: a folder whose state cannot be stored is still shown disclosed.
    node.SetPropertyAsBool(kListDisclosedPropertyCode, true, true);
}

void RV_TListViewController::outlineViewItemDidExpand(QONotification* notification) {
    const TRENode node = parentForNotificationHelper(notification);
    if (isNodeBeingReloaded(node) || isGroupNode(node)) return;
    openContainer(node);
}

void RV_TListViewController::outlineViewItemWillCollapse(QONotification* notification) {
    if (_ignoreIncomingCollapses) return;
    // Within one plain collapse only the first notice counts: the toolkit collapses the
    // subfolders with it, and their states stay as they were.
    if (!_isRecursivelyCollapsing) _ignoreIncomingCollapses = true;
    const TRENode item = parentForNotificationHelper(notification);
    if (isNodeBeingReloaded(item)) return;
    const TRENode node = splitNodeGetDatasourceIdentity(item);
    if (node && shouldSaveDisclosureState(node))
        node.SetPropertyAsBool(kListDisclosedPropertyCode, false, true);
}

void RV_TListViewController::outlineViewItemDidCollapse(QONotification* notification) {
    const TRENode node = parentForNotificationHelper(notification);
    if (isNodeBeingReloaded(node)) return;
    closeContainers(TRENodeVector{node});
}

// =============================================================================================
// Selection and navigation

bool RV_TListViewController::setSelectedNodeIfAllowed(const TRENode& node) {
    QOOutlineView* outline = Outline(this);
    if (!outline) return false;
    QOIndexSet* proposed = indexSetForNodes({node});
    QOIndexSet* answer = outlineView_selectionIndexesForProposedSelection(outline, proposed);
    // The filter answers the current selection when it allows nothing; only the proposed row
    // counts as allowed, so that a refused node neither reports success nor leaves another
    // node selected in its place.
    TRENodeVector nodes;
    if (proposed->count() == 1 && answer && answer->containsIndex(proposed->firstIndex()))
        getNodes_fromIndexSet_upTo(nodes, proposed, 1);
    // Nothing allowed selects nothing.
    setSelectedNodes_byExtendingSelection(nodes, false);
    return !nodes.empty();
}

void RV_TListViewController::selectAllNodes() {
    if (QOOutlineView* outline = Outline(this)) outline->selectAll(this);
}

void RV_TListViewController::selectAll(QOObject*) {}

void RV_TListViewController::getVisibleNodes(TRENodeVector& nodes) const {
    QOOutlineView* outline = Outline(this);
    if (!outline) return;
    const QORange rows = outline->rowsInRect(outline->visibleRect());
    for (QOUInteger row = rows.location; row < rows.location + rows.length; ++row)
        if (TRENode node = nodeAtIndex(static_cast<int64_t>(row))) nodes.push_back(node);
}

void RV_TListViewController::scrollToLeftMargin() {
    QOOutlineView* outline = Outline(this);
    if (!outline) return;
    const QORect visible = outline->visibleRect();
    if (visible.origin.x == 0) return;
    QOScrollView* scroll = outline->enclosingScrollView();
    QOClipView* clip = scroll ? scroll->contentView() : nullptr;
    if (!clip) return;
    clip->scrollToPoint(QOPoint{0, visible.origin.y});
    scroll->reflectScrolledClipView(clip);
    scroll->setNeedsDisplay(true);
}

void RV_TListViewController::handleDoubleClick(QOObject*) {
    QOOutlineView* outline = Outline(this);
    const QOInteger row = outline ? outline->clickedRow() : -1;
    if (row >= 0) {
        const TRENode node = nodeAtIndex(row);
        if (node && node == nodeToDoubleClick() && canDoubleClick(node)) openSelection();
    }
    setNodeToDoubleClick(nullptr);
}

bool RV_TListViewController::handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
    if (RV_TBrowserViewController::handleKeyDown_currentKey(event, currentKey)) return true;
    switch (currentKey) {
    case kTabKey:
    case kBackTabKey:
    case kEscapeKey: {
        QOOutlineView* outline = Outline(this);
        QOView* superview = outline ? outline->superview() : nullptr;
        if (QOResponder* next = superview ? superview->nextResponder() : nullptr) next->keyDown(event);
        return true;
    }
    case kLeftArrowKey:
    case kRightArrowKey:
        // Where nothing can be disclosed the keys do nothing (not even move the selection).
        return !shouldDiscloseSubFolderContents();
    default:
        return false;
    }
}

bool RV_TListViewController::shouldDelayNextPreviewPaneRetargetForCurrentKey(uint16_t currentKey) {
    return currentKey == kUpArrowKey || currentKey == kDownArrowKey;
}

// =============================================================================================
// Selection, type-select and spring-loading questions

bool RV_TListViewController::selectionShouldChangeInOutlineView(QOOutlineView*) {
    const bool handled = selectionHasBeenHandled();
    setSelectionHasBeenHandled(false);
    return !handled;
}

void RV_TListViewController::outlineViewSelectionDidChange(QONotification*) {
    selectionChangedByUserAction(true);
}

TRENodeVector RV_TListViewController::typeSelectCandidateNodes() {
    if (isGrouping()) return RV_TBrowserViewController::typeSelectCandidateNodes();
    TRENodeVector candidates;
    QOOutlineView* outline = Outline(this);
    if (!outline) return candidates;
    StQOReadLock lock(dataSource());
    const QOInteger rows = outline->numberOfRows();
    std::vector<QOObject*> items;
    items.reserve(rows > 1 ? static_cast<size_t>(rows - 1) : 0);
    for (QOInteger row = 1; row < rows; ++row)
        items.push_back(outline->itemAtRow(row));
    candidates.reserve(items.size());
    listrows::ForEachNodeOfItems(items, [&](size_t, const TRENode& node) {
        if (node) candidates.push_back(node);
        return true;
    });
    return candidates;
}

bool RV_TListViewController::typeSelectLendCandidateItems(std::vector<QOObject*>& items) {
    QOOutlineView* outline = Outline(this);
    if (isGrouping() || !outline) return false;
    const QOInteger rows = outline->numberOfRows();
    items.clear();
    items.reserve(rows > 1 ? static_cast<size_t>(rows - 1) : 0);
    for (QOInteger row = 1; row < rows; ++row)
        items.push_back(outline->itemAtRow(row));
    return true;
}

TTypeSelectKeyCache* RV_TListViewController::typeSelectKeyCache() {
    // Grouped, the candidates come from the data source's groups rather than the rows, which the
    // outline's count follows: they are gathered at each keystroke.
    RV_TListView* outline = listView();
    if (isGrouping() || !outline) return nullptr;
    if (_typeSelectKeysRowsChangeCount != outline->rowsChangeCount()) {
        // Compared with the rows before they answer again (a keystroke's or a settle check's).
        _typeSelectKeys.RowsMayHaveChanged();
        _typeSelectKeysRowsChangeCount = outline->rowsChangeCount();
    }
    return &_typeSelectKeys;
}

void RV_TListViewController::listViewRowsMayHaveChanged() {
    scheduleTypeSelectKeysSettleCheck();
}

void RV_TListViewController::scheduleTypeSelectKeysSettleCheck() {
    if (_typeSelectKeysSettleCheckPending) return;
    _typeSelectKeysSettleCheckPending = true;
    // Long enough that a folder still loading (its changes come every few hundred milliseconds
    // at most) is not keyed between two of them, short enough to come before a user types.
    constexpr std::chrono::milliseconds kSettleDelay(300);
    const TQOWeakPtr<RV_TListViewController> weakThis(this);
    TRunAfter::Post(kSettleDelay, [weakThis] {
        if (TQORef<RV_TListViewController> self = weakThis.LockRef()) self->typeSelectKeysSettleCheck();
    });
}

void RV_TListViewController::typeSelectKeysSettleCheck() {
    _typeSelectKeysSettleCheckPending = false;
    RV_TListView* outline = listView();
    if (isTornDown() || !outline) return;
    TTypeSelectKeyCache* keys = typeSelectKeyCache();
    if (!keys || keys->IsValid()) return;
    // Rows that moved since the last check, a population still going in, or a build for rows
    // that may since have changed still under way: look again later.
    if (populationSlicesPending() || outline->rowsChangeCount() != _typeSelectKeysSettleCount ||
        keys->IsBuildingAhead()) {
        _typeSelectKeysSettleCount = outline->rowsChangeCount();
        scheduleTypeSelectKeysSettleCheck();
        return;
    }
    buildTypeSelectKeysAhead();
}

void RV_TListViewController::buildTypeSelectKeysAhead() {
    TTypeSelectKeyCache* keys = typeSelectKeyCache();
    if (!keys || keys->IsValid() || keys->IsBuildingAhead()) return;
    TRENodeVector candidates = typeSelectCandidateNodes();
    // Kept keys made from these very rows (a listing that went in while they were made) need
    // only be confirmed.
    if (keys->HoldsKeys() && keys->Confirm(candidates)) {
        TTypeSelectKeyCache::ReleaseLater(std::move(candidates));
        return;
    }
    buildTypeSelectKeysAheadFor(std::move(candidates));
}

void RV_TListViewController::buildTypeSelectKeysForPopulation(TRENodeVector rows) {
    TTypeSelectKeyCache* keys = typeSelectKeyCache();
    if (!keys) return;
    keys->Invalidate();
    buildTypeSelectKeysAheadFor(std::move(rows));
}

void RV_TListViewController::buildTypeSelectKeysAheadFor(TRENodeVector candidates) {
    TTypeSelectKeyCache* keys = typeSelectKeyCache();
    const uint64_t count = listView()->rowsChangeCount();
    const TQOWeakPtr<RV_TListViewController> weakThis(this);
    // Confirmed only for the rows it was made from: the same count, ungrouped, not torn down.
    keys->BuildAhead(std::move(candidates), [weakThis, count] {
        TQORef<RV_TListViewController> self = weakThis.LockRef();
        RV_TListView* outline = self ? self->listView() : nullptr;
        return outline && !self->isTornDown() && !self->isGrouping() && outline->rowsChangeCount() == count;
    });
}

TRENode RV_TListViewController::nextNodeInViewAfter(const TRENodeVector& nodes) {
    if (nodes.empty()) return TRENode();
    const int64_t row = indexForNode(nodes.back());
    if (row == kBrowserViewNodeNotFound) return TRENode();
    QOOutlineView* outline = Outline(this);
    const int64_t rows = outline ? outline->numberOfRows() : 0;
    for (int64_t next = row + 1; next < rows; ++next) {
        TRENode node = nodeAtIndex(next);
        if (node && !isGroupNode(node)) return node;
    }
    return TRENode();
}

QOString* RV_TListViewController::outlineView_typeSelectStringForTableColumn_item(QOOutlineView*,
                                                                                  QOTableColumn* column,
                                                                                  QOObject* item) {
    const TSortBy key = column ? IdentifierToSortBy(column->identifier(), 'dnam') : 'dnam';
    if (key != 'dnam') return nullptr;
    const TRENode node = ListViewItemNode(item);
    if (!node) return nullptr;
    const TString name = node.Name();
    return static_cast<QOString*>(QOObjectOf(KFRetain(name.StringRef()))->autorelease());
}

bool RV_TListViewController::outlineView_shouldTypeSelectForEvent_withCurrentSearchString(
    QOOutlineView*, QOEvent* event, QOString* searchString) {
    return shouldTypeSelectForEvent_withCurrentSearchString(event, searchString);
}

bool RV_TListViewController::nodeIsSpringable(const TRENode& node) {
    if (isGrouping() || node == target() || isFakeHeaderNode(node)) return false;
    return node.IsSpringable();
}

bool RV_TListViewController::outlineView_shouldAutoExpandItem(QOOutlineView*, QOObject* item) {
    return nodeIsSpringable(ListViewItemNode(item));
}
