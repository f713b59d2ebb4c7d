#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/ListViewNib.h"
#include "Browser/ListView/RV_TListHeaderMetrics.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListRowView.h"
#include "Browser/ListView/RV_TListScrollView.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/TListDisclosure.h"
#include "Browser/ListView/TListOutlineChanges.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewSwitchAnimator.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/TSelectionPreserver.h"
#include "Cloud/NimbraSharing.h"
#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/TIconFetcher.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TNimbraNode.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODate.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOLaterFreeing.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/Tavin/StTableViewUpdateGrouper.h"
#include "Shared/Tavin/TRelativeDates.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

// The class's members are registered here, each concern in its own block.
QO_DEFINE_CLASS(RV_TListViewController, RV_TBrowserViewController)
// -- begin: controller registrations
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_ADOPTS(TableView_Common_Delegate)
QO_ADOPTS(TListViewDelegate)
QO_ADOPTS(TListNameFieldDelegate)
QO_ADOPTS(TListRowViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_objectValueForTableColumn_byItem, "outlineView:objectValueForTableColumn:byItem:")
QO_METHOD(outlineView_rowViewForItem, "outlineView:rowViewForItem:")
QO_METHOD(outlineView_heightOfRowByItem, "outlineView:heightOfRowByItem:")
QO_METHOD(outlineView_didRemoveRowView_forRow, "outlineView:didRemoveRowView:forRow:")
QO_METHOD(outlineView_isGroupItem, "outlineView:isGroupItem:")
QO_METHOD(handleDoubleClick, "handleDoubleClick:")
QO_METHOD(startEditingSelectedRow, "startEditingSelectedRow")
QO_METHOD(updateSTFEditorLocation, "updateSTFEditorLocation")
QO_METHOD(dataSourceItemsDidChange, "dataSourceItemsDidChange:")
QO_METHOD(buildBrowserParentToChildrenMap_forContainerNode,
          "buildBrowserParentToChildrenMap:forContainerNode:")
QO_METHOD(isFakeHeaderNode, "isFakeHeaderNode:")
QO_METHOD(nodeBeingReloaded, "nodeBeingReloaded")
QO_METHOD(setNodeBeingReloaded, "setNodeBeingReloaded:")
QO_METHOD(popoverAnchorViewForNode, "popoverAnchorViewForNode:")
QO_METHOD(configureRowHeight, "configureRowHeight")
QO_METHOD(rowHeightForIconAndText, "rowHeightForIconAndText")
// -- end: controller registrations
// -- begin: columns registrations
QO_PROPERTY("columnSettings", columnSettings, setColumnSettings)
QO_PROPERTY("showDateModified", showDateModified, setShowDateModified)
QO_PROPERTY("showDateCreated", showDateCreated, setShowDateCreated)
QO_PROPERTY("showDateLastOpened", showDateLastOpened, setShowDateLastOpened)
QO_PROPERTY("showDateAdded", showDateAdded, setShowDateAdded)
QO_PROPERTY("showSize", showSize, setShowSize)
QO_PROPERTY("showKind", showKind, setShowKind)
QO_PROPERTY("showVersion", showVersion, setShowVersion)
QO_PROPERTY("showComments", showComments, setShowComments)
QO_PROPERTY("showLabel", showLabel, setShowLabel)
QO_PROPERTY("showNimbraStatus", showNimbraStatus, setShowNimbraStatus)
QO_PROPERTY("showShareOwner", showShareOwner, setShowShareOwner)
QO_PROPERTY("showShareLastModifiedBy", showShareLastModifiedBy, setShowShareLastModifiedBy)
QO_PROPERTY("showShareInvitationStatus", showShareInvitationStatus, setShowShareInvitationStatus)
QO_PROPERTY("useRelativeDates", useRelativeDates, setUseRelativeDates)
QO_PROPERTY("calculateAllSizes", calculateAllSizes, setCalculateAllSizes)
QO_PROPERTY("sortColumn", sortColumn, setSortColumn)
// Bound to the view settings with the rest; their members are the base's and the cells'.
QO_PROPERTY("iconSize", iconSize, setIconSize)
QO_PROPERTY("textSize", textSize, setTextSize)
QO_PROPERTY("showIconPreview", showIconPreview, setShowIconPreview)
QO_PROPERTY("scrollPosition", scrollPosition, setScrollPosition)
QO_METHOD(cmdToggleDateModified, "cmdToggleDateModified:")
QO_METHOD(cmdToggleDateCreated, "cmdToggleDateCreated:")
QO_METHOD(cmdToggleDateLastOpened, "cmdToggleDateLastOpened:")
QO_METHOD(cmdToggleDateAdded, "cmdToggleDateAdded:")
QO_METHOD(cmdToggleSize, "cmdToggleSize:")
QO_METHOD(cmdToggleKind, "cmdToggleKind:")
QO_METHOD(cmdToggleVersion, "cmdToggleVersion:")
QO_METHOD(cmdToggleComments, "cmdToggleComments:")
QO_METHOD(cmdToggleLabels, "cmdToggleLabels:")
QO_METHOD(cmdToggleQuillfaneStatus, "cmdToggleQuillfaneStatus:")
QO_METHOD(cmdToggleShareOwner, "cmdToggleShareOwner:")
QO_METHOD(cmdToggleShareLastModifiedBy, "cmdToggleShareLastModifiedBy:")
QO_METHOD(cmdToggleShareInvitationStatus, "cmdToggleShareInvitationStatus:")
QO_METHOD(validateToggleQuillfaneStatus, "validateToggleQuillfaneStatus:")
QO_METHOD(outlineView_didClickTableColumn, "outlineView:didClickTableColumn:")
QO_METHOD(outlineViewColumnDidResize, "outlineViewColumnDidResize:")
QO_METHOD(handleDateFormatterChange, "handleDateFormatterChange")
QO_METHOD(updateHeaderRowView, "updateHeaderRowView")
// -- end: columns registrations
// -- begin: cells registrations
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")

// -- end: cells registrations
// -- begin: navigation registrations
QO_METHOD(outlineView_shouldShowOutlineCellForItem, "outlineView:shouldShowOutlineCellForItem:")
QO_METHOD(outlineView_selectionIndexesForProposedSelection,
          "outlineView:selectionIndexesForProposedSelection:")
QO_METHOD(outlineView_shouldSelectItem, "outlineView:shouldSelectItem:")
QO_READONLY_PROPERTY("selectedNodesCount", selectedNodesCount)

// -- end: navigation registrations
// -- begin: header registrations
QO_ADOPTS(TListHeaderRowViewDelegate)
QO_METHOD(headerRowView, "headerRowView")
QO_METHOD(setHeaderRowView, "setHeaderRowView:")
// -- end: header registrations

// -- begin: outline registrations
// -- end: outline registrations

// -- begin: selection registrations
QO_METHOD(outlineViewItemWillExpand, "outlineViewItemWillExpand:")
QO_METHOD(outlineViewItemDidExpand, "outlineViewItemDidExpand:")
QO_METHOD(outlineViewItemWillCollapse, "outlineViewItemWillCollapse:")
QO_METHOD(outlineViewItemDidCollapse, "outlineViewItemDidCollapse:")
QO_METHOD(willExpandNode_recursively, "willExpandNode:recursively:")
QO_METHOD(willCollapseNode_recursively, "willCollapseNode:recursively:")
QO_METHOD(shouldSaveDisclosureState, "shouldSaveDisclosureState:")
QO_METHOD(parentForNotificationHelper, "parentForNotificationHelper:")
QO_METHOD(isNodeBeingReloaded, "isNodeBeingReloaded:")
QO_METHOD(setSelectedNodeIfAllowed, "setSelectedNodeIfAllowed:")
QO_METHOD(selectAllNodes, "selectAllNodes")
QO_METHOD(selectAll, "selectAll:")
QO_METHOD(scrollToLeftMargin, "scrollToLeftMargin")
QO_METHOD(handleKeyDown_currentKey, "handleKeyDown:currentKey:")
QO_METHOD(shouldDelayNextPreviewPaneRetargetForCurrentKey, "shouldDelayNextPreviewPaneRetargetForCurrentKey:")
QO_METHOD(selectionShouldChangeInOutlineView, "selectionShouldChangeInOutlineView:")
QO_METHOD(outlineViewSelectionDidChange, "outlineViewSelectionDidChange:")
QO_METHOD(outlineView_typeSelectStringForTableColumn_item, "outlineView:typeSelectStringForTableColumn:item:")
QO_METHOD(outlineView_shouldTypeSelectForEvent_withCurrentSearchString,
          "outlineView:shouldTypeSelectForEvent:withCurrentSearchString:")
QO_METHOD(nodeIsSpringable, "nodeIsSpringable:")
QO_METHOD(outlineView_shouldAutoExpandItem, "outlineView:shouldAutoExpandItem:")
QO_METHOD(cmdIncreaseIconSize, "cmdIncreaseIconSize:")
QO_METHOD(cmdDecreaseIconSize, "cmdDecreaseIconSize:")
QO_METHOD(validateIncreaseIconSize, "validateIncreaseIconSize:")
QO_METHOD(validateDecreaseIconSize, "validateDecreaseIconSize:")
QO_METHOD(invalidateThumbnailForKeyNodes, "invalidateThumbnailForKeyNodes:")
// -- end: selection registrations

// -- begin: sizing registrations
QO_METHOD(resizeColumnFromRight_withEvent, "resizeColumnFromRight:withEvent:")
QO_METHOD(setResizeCursorForColumn, "setResizeCursorForColumn:")
QO_METHOD(adjustNameColumnWidth, "adjustNameColumnWidth")
QO_METHOD(outlineView_sizeToFitWidthOfColumn, "outlineView:sizeToFitWidthOfColumn:")
QO_METHOD(headerRowView_viewForTableColumn, "headerRowView:viewForTableColumn:")
QO_METHOD(headerRowView_updateCellView_forTableColumn, "headerRowView:updateCellView:forTableColumn:")
QO_METHOD(menuForColumnHeaders, "menuForColumnHeaders")
QO_METHOD(cmdGlimraAttribute, "cmdGlimraAttribute:")
QO_METHOD(menuNeedsUpdate, "menuNeedsUpdate:")
QO_METHOD(outlineView_writeItems_toPasteboard, "outlineView:writeItems:toPasteboard:")
QO_METHOD(outlineView_validateDrop_proposedItem_proposedChildIndex,
          "outlineView:validateDrop:proposedItem:proposedChildIndex:")
QO_METHOD(outlineView_acceptDrop_item_childIndex, "outlineView:acceptDrop:item:childIndex:")
QO_METHOD(outlineView_shouldReorderColumn_toColumn, "outlineView:shouldReorderColumn:toColumn:")
QO_METHOD(outlineViewColumnDidMove, "outlineViewColumnDidMove:")
QO_METHOD(outlineView_didDragTableColumn, "outlineView:didDragTableColumn:")
// -- end: sizing registrations

// -- begin: rename registrations
QO_METHOD(outlineView_shouldEditTableColumn_item, "outlineView:shouldEditTableColumn:item:")
QO_METHOD(startEditingSelectedRow, "startEditingSelectedRow")
// -- end: rename registrations

// -- begin: pressure registrations
// -- end: pressure registrations

QO_END_CLASS

namespace {

// The property changes that can change the display name type-select compares: the display name,
// the file name, the hidden extension, and whether the item is a package (a package hides some
// extensions).
bool ChangesTypeSelectString(const TPropertyCodeSet& codes) {
    for (const uint32_t code : {uint32_t('dnam'), uint32_t('pnam'), uint32_t('hext'), uint32_t('ispk')})
        if (codes.count(code)) return true;
    return false;
}

// Whether a refresh of `codes` does something for a shown node besides updating its row's cells
// (a query hit's preview, the selection's cloud state): such a node needs its row when out of
// sight too.
bool ActsOnShownNodeBesidesCells(const TPropertyCodeSet& codes) {
    return codes.count('modd') || codes.count('ubqt');
}

// Above this many changed nodes, a property refresh finds their rows among the realised rows.
constexpr size_t kRefreshByRealisedRowsAbove = 16;

using WeakListController = TQOWeakPtr<RV_TListViewController>;

// The row effect of changes that arrive while their container is still loading (or during a
// recursive expansion), and of all others.
constexpr QOTableViewAnimationOptions kQuietRowAnimation = QOTableViewAnimationEffectNone;
constexpr QOTableViewAnimationOptions kSlideRowAnimation = QOTableViewAnimationSlideDown;
// The duration of a change list that holds exactly one change.
constexpr double kSingleChangeAnimationDuration = 0.25;
// Rows prefetched above the first visible row and beyond the visible ones.
constexpr int64_t kPrefetchRowMargin = 20;
// The first population of a folder of more rows than kFirstPopulationSliceCount goes in slices, one
// per main run loop turn, each sized from the last one's time to take about kPopulationSliceSeconds
// (well inside a frame), between the least and most counts. The first slice is smaller: its turn
// also makes the first rows' views, and the display pass after it lays them out and draws them.
constexpr size_t kFirstPopulationSliceCount = 2000;
constexpr size_t kOpeningSliceCount = 500;
constexpr size_t kLeastPopulationSliceCount = 250;
constexpr size_t kMostPopulationSliceCount = 50000;
constexpr double kPopulationSliceSeconds = 0.006;

// The live controller behind a weak reference: null once it has gone or been torn down.
TQORef<RV_TListViewController> LiveController(const WeakListController& weak) {
    TQORef<RV_TListViewController> self = weak.LockRef();
    if (!self || self->isTornDown()) return {};
    return self;
}

// The index set of ascending indexes (autoreleased).
QOIndexSet* IndexSetOf(const std::vector<QOUInteger>& indexes) {
    QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
    for (QOUInteger index : indexes)
        set->addIndex(index);
    return set;
}

// A container's children as the data source sorts them (its read lock held by the caller).
class DataSourceChildren final : public TListContainerChildren {
public:
    DataSourceChildren(const RV_TBrowserViewDataSource* dataSource, const TRENode& container)
        : fDataSource(dataSource), fContainer(container) {}
    int64_t indexOfChild(const TRENode& node) const override {
        const int64_t index = fDataSource->indexForChild_forContainerNode(node, fContainer);
        return index == kBVDSNotFound || index < 0 ? -1 : index;
    }
    size_t childCount() const override {
        return fDataSource->numberOfSortedChildrenForContainerNode(fContainer);
    }
    TRENode childAtIndex(size_t index) const override {
        return fDataSource->childOfContainerNode_atIndex(fContainer, index);
    }

private:
    const RV_TBrowserViewDataSource* fDataSource;
    const TRENode& fContainer;
};

// A group that keeps the duration of the group around it and allows implicit animation.
class KeepingDurationAnimationGroup {
public:
    KeepingDurationAnimationGroup()
        : fDuration(QOAnimationContext::currentContext()->duration()), fGroup(-1, {}, true) {
        QOAnimationContext::currentContext()->setDuration(fDuration);
        StCoreAnimationGrouper::SetAllowsImplicitAnimation(true);
    }

private:
    double fDuration;
    StCoreAnimationGrouper fGroup;
};

// Whether a change list adds, removes or moves any row.
bool ChangesRows(const TDataSourceChangeList& changes) {
    for (const TDataSourceChangeBatch& batch : changes)
        for (const auto& [container, payload] : batch)
            if (!payload.addedNodes.empty() || !payload.removedNodes.empty() || !payload.resortedNodes.empty())
                return true;
    return false;
}

// Appends the node once.
void AddOnce(TRENodeVector& nodes, std::unordered_set<TRENode>& seen, const TRENode& node) {
    if (seen.insert(node).second) nodes.push_back(node);
}

} // namespace

// The first population of the target, applied a slice at a time: its rows in their order as
// first announced, and how many are in (those in have left the vector, null handles).
struct RV_TListViewController::PopulationSlices {
    uint64_t generation = 0;
    TRENode container;
    TQOWeakPtr<RV_TBrowserViewDataSource> dataSource;
    TRENodeVector rows;
    size_t applied = 0;
    size_t sliceCount = kOpeningSliceCount;
    bool fullyPopulated = false;
    bool scheduled = false;
    bool roomMade = false; // the room for every row, made in the third slice's turn
    size_t slicesApplied = 0;
    // Until the first slice's turn: the change list that started the slices, the target's entry
    // without its added rows (the first slice's are put in when it goes in), and that entry's
    // batch. Its rows stay in `rows` meanwhile.
    std::optional<TDataSourceChangeList> opening;
    size_t openingBatch = 0;
};

RV_TListViewController::~RV_TListViewController() {
    _nameCellViewMasterLayoutGuideFrameDidChangeObserver.StopObserving();
    _dateTimeFormattersChangedObserver.StopObserving();
}

// ---------------------------------------------------------------------------------------------
// Set-up and hook-up

void RV_TListViewController::initCommon() {
    RegisterListViewNib();
    RV_TBrowserViewController::initCommon();
    _sortColumn = 'none';
}

void RV_TListViewController::configureView() {
    // 1. The whole set-up counts as initial configuration; when the mark goes back to false the
    // row height, observer options and columns are configured.
    TSelectorValueSwitcher<bool> initialConfig(
        [this] { return isInitialConfigInProgress(); },
        [this](bool inProgress) { setInitialConfigInProgress(inProgress); }, true);
    // 2. The base controller's set-up.
    RV_TBrowserViewController::configureView();

    // 3. The options of the folder's view settings, in this order.
    TQORef<RV_TBrowserContainerController> container = containerController();
    if (RV_TNodeViewSettings* settings = container ? container->viewSettings() : nullptr) {
        TQORef<RV_TNodeViewSettings> held(settings);
        setShowDateModified(settings->listViewShowDateModified());
        setShowShareOwner(settings->listViewShowShareOwner());
        setShowShareLastModifiedBy(settings->listViewShowShareLastModifiedBy());
        setShowShareInvitationStatus(settings->listViewShowShareInvitationStatus());
        setShowDateCreated(settings->listViewShowDateCreated());
        setShowDateLastOpened(settings->listViewShowDateLastOpened());
        setShowDateAdded(settings->listViewShowDateAdded());
        setShowSize(settings->listViewShowSize());
        setShowKind(settings->listViewShowKind());
        setShowVersion(settings->listViewShowVersion());
        setShowComments(settings->listViewShowComments());
        setShowLabel(settings->listViewShowLabel());
        setShowNimbraStatus(settings->listViewShowNimbraStatus());
        setIconSize(settings->listViewIconSize());
        setTextSize(settings->listViewTextSize());
        setUseRelativeDates(settings->listViewUseRelativeDates());
        setCalculateAllSizes(settings->listViewCalculateAllSizes());
        setSortColumn(settings->listViewSortColumn());
        setShowIconPreview(settings->listViewShowIconPreview());
        setColumnSettings(settings->listViewColumnSettings());
    }

    // 4. The header row's item, made once and only for a list that is not grouped now.
    if (!isGrouping()) _fakeHeaderRowNode = TCustomNode::MakeInstance<TEmptyCustomNode>().first;

    // 5. Date cells redraw when the date and time formatters change.
    WeakListController weakThis(this);
    _dateTimeFormattersChangedObserver.StopObserving();
    _dateTimeFormattersChangedObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakThis] {
            if (TQORef<RV_TListViewController> self = LiveController(weakThis))
                self->handleDateFormatterChange();
        })),
        TString(kRovanDateTimeFormattersChangedNotification), nullptr);

    RV_TListView* outline = listView();
    if (outline) {
        // 6. The guide the name cells line their badges up on.
        TAutoRef<QOLayoutGuide*> guide((new QOLayoutGuide)->init());
        _nameCellViewMasterLayoutGuide = guide.get();
        updateMasterLayoutGuide_containerView(_nameCellViewMasterLayoutGuide.get(), outline);
        _nameCellViewMasterLayoutGuideFrameDidChangeObserver.StopObserving();
        _nameCellViewMasterLayoutGuideFrameDidChangeObserver.StartObservingPriv(
            TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([weakThis] {
                                                  if (TQORef<RV_TListViewController> self =
                                                          LiveController(weakThis))
                                                      self->nameCellViewMasterLayoutGuideFrameDidChange();
                                              }),
                                              {_nameCellViewMasterLayoutGuide.get()}, TString("frame")),
            _nameCellViewMasterLayoutGuide.get(), TString("frame"), 0);

        // 7. The outline's configuration.
        outline->setDelegate(this);
        outline->setTarget(this);
        outline->setAllowsMultipleSelection(true);
        // The selection filter refuses the group rows the per-row question refuses, so select-all
        // asks the filter once for every row and nothing per row.
        outline->_setSelectionFilterCoversShouldSelectRow(true);
        outline->setDoubleAction(QOSel("handleDoubleClick:"));
        outline->setGroupRowStyle(2);
        outline->setUsesAlternatingRowBackgroundColors(true);
        outline->setVerticalMotionCanBeginDrag(true);
        outline->setDraggingSourceOperationMask_forLocal(QODragOperationEvery, false);
        outline->setDraggingSourceOperationMask_forLocal(QODragOperationEvery, true);
        if (QOTableHeaderView* header = outline->headerView()) header->_setAlignTitleWithDataCell(true);
        outline->setIntercellSpacing(QOMakeSize(0, 0));
    }

    // 8. Columns resize with the outline; the date formats are measured for the text size.
    setColumnAutoResizing(true);
    updateDateFormattersAndAttributes();

    // 9. The scroller starts below the header row.
    if (auto* scrollView = qo_cast<RV_TListScrollView>(outline ? outline->enclosingScrollView() : nullptr)) {
        scrollView->setAutomaticallyAdjustsContentInsets(false);
        scrollView->setScrollerInsets(QOEdgeInsets{ListHeaderRowHeight(), 0, 0, 0});
    }
    // A data source handed over before the view was loaded reaches the outline now.
    if (outline && dataSource() && !outline->dataSource()) hookUpOutlineToDataSource();
    // 10. The switcher puts the mark back.
}

RV_TListView* RV_TListViewController::listView() const {
    return qo_cast<RV_TListView>(const_cast<RV_TListViewController*>(this)->browserView());
}

void RV_TListViewController::setDataSource(RV_TBrowserViewDataSource* dataSource) {
    // 1. - 2. Pending expansions are dropped and the base controller takes the data source.
    _nodesToExpand.clear();
    RV_TBrowserViewController::setDataSource(dataSource);
    hookUpOutlineToDataSource();
}

void RV_TListViewController::hookUpOutlineToDataSource() {
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    RV_TListView* outline = listView();
    if (!dataSource || !outline) {
        // 3. Without a data source the outline shows nothing.
        if (outline) outline->setDataSource(nullptr);
        return;
    }

    // 4. The rows that start expanded.
    TRENodeVector toExpand;
    const bool grouping = isGrouping();
    if (!grouping && _fakeHeaderRowNode) toExpand.push_back(_fakeHeaderRowNode);
    // A data source already populated (a view-style switch that reuses it) hands over a flat
    // target's rows as the first population does: in slices, the first on the next turn.
    TDataSourceChangeList population;
    TRENodeVector keyRows;
    {
        StQOReadLock lock(dataSource);
        const TRENode target = this->target();
        const size_t rows = target ? dataSource->numberOfSortedChildrenForContainerNode(target) : 0;
        const bool slices = !grouping && populationOfRowsGoesInSlices(rows);
        // The target's rows for the slices, copied in the walk below when there is one: the walk
        // reads each child's node, and the copy takes a reference in it while it is at hand.
        TRENodeVector sliceRows;
        bool sliceRowsCopied = false;
        // And the type-select keys' own copy of them (see startPopulationSlices), in the same
        // pass: a second pass over the rows would miss on every node again.
        const bool wantsKeys = slices && typeSelectKeyCache() != nullptr;
        if (grouping) {
            for (const TRENode& child : dataSource->sortedChildrenForContainerNode(target))
                if (dataSource->isGroupNode_inContainerNode(child, target)) toExpand.push_back(child);
        } else if (shouldDiscloseSubFolderContents()) {
            // Depth first, each folder before its subfolders.
            std::function<void(const TRENode&)> walk = [&](const TRENode& container) {
                const TRENodeVector& children = dataSource->sortedChildrenForContainerNode(container);
                const bool copy = slices && container == target;
                if (copy) sliceRows.reserve(children.size());
                if (copy && wantsKeys) keyRows.reserve(children.size());
                // Each child's kind is read from the node: fetched some children ahead.
                constexpr size_t kAhead = 16;
                for (size_t i = 0; i < kAhead && i < children.size(); ++i)
                    __builtin_prefetch(children[i].GetNodeRef(), 1);
                for (size_t i = 0; i < children.size(); ++i) {
                    if (i + kAhead < children.size()) __builtin_prefetch(children[i + kAhead].GetNodeRef(), 1);
                    const TRENode& child = children[i];
                    if (copy) {
                        sliceRows.push_back(child);
                        if (wantsKeys) keyRows.push_back(child);
                    }
                    if (!IsNodeDisclosed(child)) continue;
                    toExpand.push_back(child);
                    walk(child);
                }
                sliceRowsCopied = sliceRowsCopied || copy;
            };
            walk(target);
        }
        // Disclosed subfolders keep the whole load: their rows sit among the target's.
        if (toExpand.size() == 1 && slices) {
            TDataSourceChangeBatch batch = MakeChangeBatch(1);
            TBVDSChangedPayload& payload = batch[target];
            if (sliceRowsCopied)
                payload.addedNodes = std::move(sliceRows);
            else
                payload.addedNodes = dataSource->sortedChildrenForContainerNode(target);
            payload.isFullyPopulated = dataSource->containerNodeIsPopulated(target);
            population.push_back(std::move(batch));
        } else {
            QOLaterFreeing::Dispose(std::move(sliceRows));
            QOLaterFreeing::Dispose(std::move(keyRows));
        }
    }

    // 3. The outline's first load leaves the target's rows to the slices.
    {
        TSelectorValueSwitcher<bool> awaiting([this] { return _targetRowsAwaitSlices; },
                                              [this](bool value) { _targetRowsAwaitSlices = value; },
                                              !population.empty());
        outline->setDataSource(this);

        // 5. Expanded after the lock is released.
        if (toExpand.empty()) return;
        StTableViewUpdateGrouper updates(outline);
        StCoreAnimationGrouper animation(0, {}, false);
        TSelectorValueSwitcher<bool> expanding([this] { return _setupExpandingNodes; },
                                               [this](bool value) { _setupExpandingNodes = value; }, true);
        for (const TRENode& node : toExpand)
            outline->expandItem(itemForNode(node));
    }
    if (population.empty()) return;
    TRENodeVector& rows = population.front().begin()->second.addedNodes;
    // The first rows go in on the next turn, unless the switch draws the new view at once to
    // fade to it: then they are in the picture.
    bool drawnAtOnce = false;
    if (TQORef<RV_TBrowserContainerController> container = containerController())
        if (RV_TBrowserViewSwitchAnimator* animator = container->viewSwitchAnimator())
            drawnAtOnce = animator->coverWindow() && animator->coverWindow()->isVisible();
    if (startPopulationSlices(population, &rows, drawnAtOnce, &keyRows)) return;
    QOLaterFreeing::Dispose(std::move(keyRows));
    // The slices did not start after all: the rows go in whole.
    outline->reloadItem_reloadChildren(itemForNode(_fakeHeaderRowNode), true);
}

// ---------------------------------------------------------------------------------------------
// The item model

QOObject* RV_TListViewController::itemForNode(const TRENode& node) {
    if (!node) return nullptr;
    // A node the outline was never handed has no row: an equal item finds nothing either.
    if (RVNode* kept = _itemsByNode.find(node.GetNodeRef())) return kept;
    return ListViewItemForNode(node);
}

QOObject* RV_TListViewController::keptItemForNode(const TRENode& node) {
    if (!node) return nullptr;
    auto [item, fresh] = _itemsByNode.tryEmplace(node);
    if (fresh) item = node.CopyRVNode();
    return item.get();
}

void RV_TListViewController::releaseItemObjects() {
    DisposeListItems(std::move(_itemsByNode));
}

TRENode RV_TListViewController::parentItemForContainer(const TRENode& container) {
    if (container == target()) return isGrouping() ? TRENode() : _fakeHeaderRowNode;
    return splitNodeGetBrowserIdentity(container);
}

QOInteger RV_TListViewController::outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) {
    if (!item && !isGrouping()) return 1;
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    if (!dataSource) return 0;
    const TRENode container = outlineNodeFromRVNode(item);
    // While the first population goes in, the target has the rows applied so far.
    if (childrenComeFromAppliedSlices(container))
        if (RV_TListView* outline = listView())
            return outline->childCountInParent(parentItemForContainer(container));
    StQOReadLock lock(dataSource);
    return static_cast<QOInteger>(dataSource->numberOfSortedChildrenForContainerNode(container));
}

QOObject* RV_TListViewController::outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject* item) {
    if (!item && !isGrouping()) return index == 0 ? keptItemForNode(_fakeHeaderRowNode) : nullptr;
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    if (!dataSource || index < 0) return nullptr;
    // A slice going in: its rows are asked one after another.
    if (_sliceInsertion && item == _sliceInsertion->parentItem) {
        const std::vector<QOObject*>& items = *_sliceInsertion->items;
        const int64_t at = index - _sliceInsertion->base;
        if (at >= 0 && static_cast<size_t>(at) < items.size()) return items[static_cast<size_t>(at)];
    }
    const TRENode container = outlineNodeFromRVNode(item);
    if (childrenComeFromAppliedSlices(container)) {
        RV_TListView* outline = listView();
        return outline ? keptItemForNode(outline->nodeAtChildIndex_inParent(index, parentItemForContainer(container)))
                       : nullptr;
    }
    StQOReadLock lock(dataSource);
    const TRENodeVector& children = dataSource->sortedChildrenForContainerNode(container);
    const auto at = static_cast<size_t>(index);
    if (at >= children.size()) return nullptr;
    // Room for the items of the whole parent when the outline starts on it.
    if (at == 0) _itemsByNode.reserve(_itemsByNode.size() + children.size());
    // The outline asks for a parent's children one after another: the node a few children on is
    // fetched now, so that its item's reference does not wait for the memory.
    constexpr size_t kAhead = 16;
    if (at + kAhead < children.size()) {
        __builtin_prefetch(children[at + kAhead].GetNodeRef(), 1);
        _itemsByNode.prefetch(children[at + kAhead]);
    }
    return keptItemForNode(children[at]);
}

bool RV_TListViewController::outlineView_isItemExpandable(QOOutlineView*, QOObject* item) {
    const TRENode node = ListViewItemNode(item);
    if (!item || isFakeHeaderNode(node) || node == target() || isGroupNode(node)) return true;
    const TRENode shown = outlineNodeFromRVNode(item);
    // A folder shown under a link's row (see openContainers) shows its items there alone: its
    // own row does not disclose them again, since the outline shows an item once.
    if (shown == node && !_disclosedAliasNodes.empty() && splitNodeGetBrowserIdentity(node) != node)
        return false;
    return nodeCanBeDisclosed(shown);
}

QOObject* RV_TListViewController::outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                                               QOObject* item) {
    return item;
}

// Whether an outline item is the fake header row's, by the item's node reference alone: the
// outline asks it of every row while it lays out, and taking a reference of each row's node
// would touch 100,000 nodes.
static bool IsFakeHeaderItem(const TRENode& fakeHeaderRowNode, QOObject* item) {
    if (!item || !fakeHeaderRowNode) return false;
    // The outline's items are the list's node objects: their own class is tested first, which
    // spares each row the cast's walk up the classes.
    const RVNode* object =
        item->isMemberOfClass(RVNode::Class()) ? static_cast<const RVNode*>(item) : qo_cast<RVNode>(item);
    return object && object->nodeRef() == fakeHeaderRowNode.GetNodeRef();
}

bool RV_TListViewController::outlineView_isGroupItem(QOOutlineView* outline, QOObject* item) {
    if (!item) return false;
    if (isGrouping()) return outline && outline->levelForItem(item) == 0;
    return IsFakeHeaderItem(_fakeHeaderRowNode, item);
}

double RV_TListViewController::outlineView_heightOfRowByItem(QOOutlineView* outline, QOObject* item) {
    if (isGrouping() ? (outline && item && outline->levelForItem(item) == 0)
                     : IsFakeHeaderItem(_fakeHeaderRowNode, item))
        return ListHeaderRowHeight();
    return outline ? outline->rowHeight() : 0;
}

QOTableRowView* RV_TListViewController::outlineView_rowViewForItem(QOOutlineView* outline, QOObject* item) {
    if (!outline || !item) return nullptr;
    const TRENode node = ListViewItemNode(item);
    const QORect frame =
        QOMakeRect(0, 0, outline->frame().size.width, outlineView_heightOfRowByItem(outline, item));
    // New views' references go to the pool: the outline keeps what it shows.
    const bool grouping = isGrouping();

    // 1. The header row.
    if (!grouping && isFakeHeaderNode(node)) {
        if (RV_TListHeaderRowView* header = headerRowView()) return header;
        static QOString* const kHeaderRowViewIdentifier = QOSTR("listHeaderRowView");
        auto* header = qo_cast<RV_TListHeaderRowView>(
            outline->makeViewWithIdentifier_owner(kHeaderRowViewIdentifier, this));
        if (!header) {
            header = static_cast<RV_TListHeaderRowView*>(
                (new RV_TListHeaderRowView)->initWithFrame_delegate(frame, this)->autorelease());
            header->setIdentifier(kHeaderRowViewIdentifier);
        }
        setHeaderRowView(header);
        return header;
    }

    // 2. A group row.
    if (grouping && outline->levelForItem(item) == 0) {
        static QOString* const kGroupHeaderRowViewIdentifier = QOSTR("listGroupHeaderRowView");
        auto* header = qo_cast<RV_TListHeaderRowView>(
            outline->makeViewWithIdentifier_owner(kGroupHeaderRowViewIdentifier, this));
        if (header && outline->rowForView(header) == -1) {
            header->setNode(node);
        } else {
            header =
                static_cast<RV_TListHeaderRowView*>((new RV_TListHeaderRowView)
                                                        ->initAsGroupHeader_node_delegate(frame, node, this)
                                                        ->autorelease());
            // Row 0's header takes the sort column and direction through the hand-over.
            if (outline->rowForItem(item) == 0) setHeaderRowView(header);
            header->setIdentifier(kGroupHeaderRowViewIdentifier);
        }
        // Which group header floats is the header row's business.
        header->setFloating(false);
        if (headerRowView() == header) setHeaderRowView(nullptr);
        return header;
    }

    // 3. Any other row.
    static QOString* const kRowViewIdentifier = QOSTR("listRowView");
    RV_TListRowView* rowView =
        qo_cast<RV_TListRowView>(outline->makeViewWithIdentifier_owner(kRowViewIdentifier, this));
    if (!rowView) {
        rowView = static_cast<RV_TListRowView*>((new RV_TListRowView)->initWithFrame(frame)->autorelease());
        rowView->setIdentifier(kRowViewIdentifier);
    }
    rowView->setNode(node);
    rowView->setDelegate(this);
    updateCellViewsDisabledStateAtRow_node(rowView, node);
    return rowView;
}

void RV_TListViewController::outlineView_didRemoveRowView_forRow(QOOutlineView*, QOTableRowView* rowView,
                                                                 QOInteger) {
    auto* listRowView = qo_cast<RV_TListRowView>(rowView);
    if (listRowView) listRowView->setDelegate(nullptr);
    auto* nameCell = rowView ? qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0)) : nullptr;
    if (!nameCell) return;
    nameCell->setLnfDelegate(nullptr);
    if (showIconPreview() && listRowView)
        if (TThumbnailExtractorController* thumbnails = thumbnailController())
            thumbnails->CancelThumbnail(listRowView->node());
}

// ---------------------------------------------------------------------------------------------
// Applying a change list

void RV_TListViewController::dataSourceChanged(const TDataSourceChangeList& changes) {
    TQORef<RV_TListViewController> keep(this);
    if (_populationSlices) {
        if (_populationSlices->container == target() && _populationSlices->dataSource.Lock() == dataSource()) {
            // The list that started the slices goes in before anything announced after it.
            if (_populationSlices->opening) applyOpeningPopulationSlice();
            // Ended meanwhile (a reload of the whole list took every row): applies as it comes.
            if (!_populationSlices) {
                applyDataSourceChanges(changes);
                return;
            }
            // Changed properties refresh the rows in now (those to come are made with them). A
            // change of rows was announced against the whole population: the rest of it goes in
            // at once first, so that the change applies as it would to the whole list.
            if (!ChangesRows(changes)) {
                applyDataSourceChanges(changes);
                return;
            }
            _populationSlices->sliceCount = _populationSlices->rows.size();
            applyNextPopulationSlice();
        }
        // Anything else (the list shows another folder or source now) ends the slices.
        cancelPopulationSlices();
    }
    if (startPopulationSlices(changes)) return;
    applyDataSourceChanges(changes);
}

bool RV_TListViewController::populationOpeningPending() const {
    return _populationSlices && _populationSlices->opening.has_value();
}

bool RV_TListViewController::populationOfRowsGoesInSlices(size_t rows) const {
    return !isGrouping() && _fakeHeaderRowNode && rows > kFirstPopulationSliceCount;
}

bool RV_TListViewController::childrenComeFromAppliedSlices(const TRENode& container) {
    if (_populationSlices) return container == _populationSlices->container;
    return _targetRowsAwaitSlices && container == target();
}

void RV_TListViewController::attemptToSelectPendingNodes() {
    if (_populationSlices)
        for (const TRENode& node : pendingNodesToSelectUpTo(UINT64_MAX))
            if (!containsNode(node)) return;
    RV_TBrowserViewController::attemptToSelectPendingNodes();
}

bool RV_TListViewController::startPopulationSlices(const TDataSourceChangeList& changes, TRENodeVector* ownRows,
                                                   bool openingNow, TRENodeVector* ownKeyRows) {
    RV_TListView* outline = listView();
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    const TRENode target = this->target();
    if (!outline || !dataSource || !target) return false;
    // The target's rows changed by one entry only (others may carry its flags), adding more rows
    // than a slice holds to a list showing none.
    const TBVDSChangedPayload* entry = nullptr;
    size_t entryBatch = 0;
    for (size_t i = 0; i < changes.size(); ++i)
        if (auto found = changes[i].find(target); found != changes[i].end() && !found->second.HasNoChanges()) {
            if (entry) return false;
            entry = &found->second;
            entryBatch = i;
        }
    if (!entry || !populationOfRowsGoesInSlices(entry->addedNodes.size())) return false;
    if (outline->childCountInParent(_fakeHeaderRowNode) != 0) return false;

    static uint64_t sGeneration = 0;
    auto slices = std::make_shared<PopulationSlices>();
    slices->generation = ++sGeneration;
    slices->container = target;
    slices->dataSource = TQOWeakPtr<RV_TBrowserViewDataSource>(dataSource);
    slices->fullyPopulated = entry->isFullyPopulated;
    // The type-select keys' own copy of the rows (none when grouped: see typeSelectKeyCache).
    const bool wantsKeys = typeSelectKeyCache() != nullptr;
    TRENodeVector keyRows;
    {
        // The rows in their order now, which is the order the whole list would take them in.
        StQOReadLock lock(dataSource);
        const TRENodeVector& children = dataSource->sortedChildrenForContainerNode(target);
        if (children.size() != entry->addedNodes.size()) return false;
        if (ownRows && ownRows == &entry->addedNodes) {
            slices->rows = std::move(*ownRows);
            if (wantsKeys) {
                if (ownKeyRows && ownKeyRows->size() == slices->rows.size())
                    keyRows = std::move(*ownKeyRows);
                else
                    keyRows = slices->rows;
            }
        } else {
            // Each copy takes a reference in its node, a miss per node in a large folder: the nodes
            // some rows ahead are fetched meanwhile. The type-select keys' copy takes its
            // reference in the same pass, while the node is at hand (a second pass would miss
            // again on every node).
            constexpr size_t kAhead = 16;
            slices->rows.reserve(children.size());
            if (wantsKeys) keyRows.reserve(children.size());
            for (size_t i = 0; i < children.size(); ++i) {
                if (i + kAhead < children.size()) __builtin_prefetch(children[i + kAhead].GetNodeRef(), 1);
                slices->rows.push_back(children[i]);
                if (wantsKeys) keyRows.push_back(children[i]);
            }
        }
    }

    // The type-select keys of all the rows are made meanwhile, on a work queue. They come back
    // to be compared with the rows in before they answer: with the first slice still to go in,
    // nothing else would tell them that the rows change (none is in yet).
    if (wantsKeys) {
        buildTypeSelectKeysForPopulation(std::move(keyRows));
        if (!openingNow) _typeSelectKeys.RowsMayHaveChanged();
    }

    // The first slice goes in on a turn of its own: the turn of the announcement takes the rows'
    // snapshot, and the first rows' views and their display follow in the next ones. The change
    // list waits whole, the target's entry without its added rows (those stay in the snapshot).
    TDataSourceChangeList opening;
    opening.reserve(changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        if (i != entryBatch) {
            opening.push_back(changes[i]);
            continue;
        }
        TDataSourceChangeBatch batch = MakeChangeBatch(changes[i].size());
        for (const auto& [container, payload] : changes[i]) {
            if (container != target) {
                batch.emplace(container, payload);
                continue;
            }
            TBVDSChangedPayload cut;
            cut.resortedNodes = payload.resortedNodes;
            cut.removedNodes = payload.removedNodes;
            cut.changedProperties = payload.changedProperties;
            cut.isFullyPopulated = payload.isFullyPopulated;
            cut.taggedChildrenChanged = payload.taggedChildrenChanged;
            cut.isAttributeSyncResort = payload.isAttributeSyncResort;
            batch.emplace(container, std::move(cut));
        }
        opening.push_back(std::move(batch));
    }
    slices->opening = std::move(opening);
    slices->openingBatch = entryBatch;
    // The list counts as populated from the announcement on, as when the first slice went in
    // with it (what observes it saw no rows in either case).
    if (TQORef<RV_TBrowserContainerController> container = containerController())
        container->setTargetIsPopulated(true);
    // The room for every row waits for the third slice (makePopulationRoom): made here, its
    // fresh pages would lengthen the turn that shows the first rows, and made in the second
    // slice's turn, the stall of the first rows (the display pass after the first slice is
    // followed at once by the second slice's turn).
    _populationSlices = std::move(slices);
    if (openingNow)
        applyOpeningPopulationSlice();
    else
        schedulePopulationSlice();
    return true;
}

void RV_TListViewController::applyOpeningPopulationSlice() {
    PopulationSlices& slices = *_populationSlices;
    TDataSourceChangeList first = std::move(*slices.opening);
    slices.opening.reset();
    // Each slice's rows leave the snapshot with its references (the outline and the mirror hold
    // their own once they are in).
    const size_t end = std::min(slices.rows.size(), slices.sliceCount);
    TBVDSChangedPayload& cut = first[slices.openingBatch][slices.container];
    cut.addedNodes.assign(std::make_move_iterator(slices.rows.begin()),
                          std::make_move_iterator(slices.rows.begin() + static_cast<std::ptrdiff_t>(end)));
    applyPopulationSlice(first, end, &cut.addedNodes);
}

void RV_TListViewController::applyNextPopulationSlice() {
    if (!_populationSlices) return;
    TQORef<RV_TListViewController> keep(this);
    PopulationSlices& slices = *_populationSlices;
    slices.scheduled = false;
    if (isTornDown() || !listView() || slices.container != target() || slices.dataSource.Lock() != dataSource()) {
        cancelPopulationSlices();
        return;
    }
    if (slices.opening) {
        applyOpeningPopulationSlice();
        return;
    }
    // Made once, before the third slice, or before a slice that takes all the rest.
    if (!slices.roomMade && (slices.slicesApplied >= 2 || slices.applied + slices.sliceCount >= slices.rows.size()))
        makePopulationRoom(slices);
    const size_t end = std::min(slices.rows.size(), slices.applied + slices.sliceCount);
    TDataSourceChangeBatch batch = MakeChangeBatch(1);
    TBVDSChangedPayload& payload = batch[slices.container];
    payload.addedNodes.assign(std::make_move_iterator(slices.rows.begin() + static_cast<std::ptrdiff_t>(slices.applied)),
                              std::make_move_iterator(slices.rows.begin() + static_cast<std::ptrdiff_t>(end)));
    payload.isFullyPopulated = slices.fullyPopulated;
    TDataSourceChangeList list;
    list.push_back(std::move(batch));
    applyPopulationSlice(list, end, &list.front().find(slices.container)->second.addedNodes);
}

void RV_TListViewController::makePopulationRoom(PopulationSlices& slices) {
    slices.roomMade = true;
    RV_TListView* outline = listView();
    // The mirror's entry, the items' map and the outline's item lookup get room for every row
    // at once: the later slices grow them without rehashing (only the first slice's rows are
    // moved now).
    const size_t rest = slices.rows.size() - slices.applied;
    outline->reserveChildrenInParent(_fakeHeaderRowNode, slices.rows.size());
    _itemsByNode.reserve(_itemsByNode.size() + rest);
    outline->_reserveRoomForItems(rest);
}

void RV_TListViewController::applyPopulationSlice(const TDataSourceChangeList& list, size_t end,
                                                  TRENodeVector* rows) {
    PopulationSlices* slices = _populationSlices.get();
    const size_t count = end - slices->applied;
    _populationSliceBase = static_cast<int64_t>(slices->applied);
    _populationSliceRows = rows;
    const QOTimeInterval started = QOClockNow();
    applyDataSourceChanges(list);
    const double took = QOClockNow() - started;
    _populationSliceBase.reset();
    _populationSliceRows = nullptr;
    // Ended meanwhile: a reload of the whole list took every row.
    if (_populationSlices.get() != slices) return;
    slices->applied = end;
    ++slices->slicesApplied;
    if (took > 0) {
        const double fitting = static_cast<double>(count) * kPopulationSliceSeconds / took;
        slices->sliceCount = std::clamp(static_cast<size_t>(std::min(fitting, 1.5 * static_cast<double>(count))),
                                        kLeastPopulationSliceCount, kMostPopulationSliceCount);
    }
    if (slices->applied < slices->rows.size()) {
        schedulePopulationSlice();
        return;
    }
    // The last slice: a restored scroll position or a selection waiting for the whole list goes
    // now.
    _populationSlices.reset();
    attemptToSelectPendingNodes();
    applyRestoredScrollPositionIfReachable();
    if (TQORef<RV_TBrowserContainerController> container = containerController())
        container->browserViewDidTakeInPopulation();
}

void RV_TListViewController::schedulePopulationSlice() {
    if (!_populationSlices || _populationSlices->scheduled) return;
    _populationSlices->scheduled = true;
    WeakListController weakThis(this);
    const uint64_t generation = _populationSlices->generation;
    QORunLoop::mainRunLoop()->performBlock([weakThis, generation] {
        TQORef<RV_TListViewController> self = LiveController(weakThis);
        if (self && self->_populationSlices && self->_populationSlices->generation == generation)
            self->populationSliceIsDue();
    });
}

void RV_TListViewController::cancelPopulationSlices() {
    if (!_populationSlices) return;
    // The rows not applied yet hold their references: a long rest goes over the next turns (the
    // list that takes over, a view-style switch's, takes references of the same nodes now).
    std::shared_ptr<PopulationSlices> ended = std::move(_populationSlices);
    QOLaterFreeing::Dispose(std::move(ended->rows));
    // The container looks at its population again on the next turn (the list may be in the middle
    // of a rebuild or of another change list now).
    if (TQORef<RV_TBrowserContainerController> container = containerController()) {
        TQOWeakPtr<RV_TBrowserContainerController> weakContainer(container.get());
        QORunLoop::mainRunLoop()->performBlock([weakContainer] {
            if (TQORef<RV_TBrowserContainerController> later = weakContainer.LockRef())
                later->browserViewDidTakeInPopulation();
        });
    }
}

void RV_TListViewController::applyDataSourceChanges(const TDataSourceChangeList& changes) {
    TQORef<RV_TListViewController> keep(this);
    RV_TListView* outline = listView();
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    const TRENode target = this->target();

    // 1. The container learns that the target has rows.
    if (TQORef<RV_TBrowserContainerController> container = containerController())
        container->setTargetIsPopulated(true);
    // 2. The did-change notices go out last, "selectedNodesCount" first.
    StChangeValueForKeyHelper itemCountChange(this, TString("itemCount"));
    StChangeValueForKeyHelper selectedCountChange(this, TString("selectedNodesCount"));

    // 3. Only a list of exactly one change animates; arrivals under a folder being expanded count
    // as one.
    size_t changeCount = 0, additionCount = 0;
    for (const TDataSourceChangeBatch& batch : changes)
        for (const auto& [container, payload] : batch) {
            additionCount += payload.addedNodes.size();
            changeCount += payload.removedNodes.size() + payload.resortedNodes.size();
        }
    if (!_nodesToExpand.empty()) additionCount = std::min<size_t>(additionCount, 1);
    const bool animated = !_populationSliceBase && changeCount + additionCount == 1;
    std::function<void()> completion;
    if (animated) {
        suspendPendingNodeSelectionDuringAnimation();
        WeakListController weakThis(this);
        completion = [weakThis] {
            TQORef<RV_TListViewController> self = LiveController(weakThis);
            if (!self) return;
            self->attemptToSelectPendingNodes();
            if (self->nodeBeingEdited()) self->updateSTFEditorLocation();
        };
    }

    // 4. The outer group, closed at the very end.
    StCoreAnimationGrouper animation(animated ? kSingleChangeAnimationDuration : 0, completion, false);
    StCoreAnimationGrouper::SetTimingFunction(TString("easeInEaseOut"));

    // 5. What the entries collect for the steps after the batch.
    const bool recursivelyExpanding = isRecursivelyExpanding();
    TRENodeVector nodesToExpand, containersToClose, parentsToReload;
    std::unordered_set<TRENode> nodesToExpandSet, containersToCloseSet, parentsToReloadSet;
    TChangedPropertiesMap changedProperties;
    TListIconPrefetchMap prefetch;
    bool rowsInserted = false, targetChanged = false;
    {
        std::optional<StTableViewUpdateGrouper> updates;
        if (outline) updates.emplace(outline);
        std::optional<StQOReadLock> lock;
        if (dataSource) lock.emplace(dataSource);
        const bool showPreviews = showIconPreview();

        // The prefetch window, computed at the first entry with additions.
        bool windowKnown = false;
        int64_t firstRow = 0, rowCount = 0;

        // 6. Each entry of each batch, in order.
        for (const TDataSourceChangeBatch& batch : changes) {
            for (const auto& [container, payload] : batch) {
                // 6.1 Only containers this controller shows.
                if (!container || !isKnownContainer(container)) continue;

                // 6.2 Quiet entries show their rows without a row effect.
                bool quiet;
                if (payload.isFullyPopulated) {
                    _nodesToExpand.erase(container);
                    _nodesToRecursivelyExpand.erase(container);
                    quiet = recursivelyExpanding;
                } else {
                    quiet = container == target || isGroupNode(container) || recursivelyExpanding;
                }
                std::unique_ptr<StCoreAnimationGrouper> quietGroup =
                    ConditionalAnimationGrouper(quiet, 0, false, TString("linear"), {});
                const QOTableViewAnimationOptions rowAnimation =
                    quiet ? kQuietRowAnimation : kSlideRowAnimation;

                // 6.3 The outline item the container's rows sit under, and whether it shows them.
                const bool grouping = isGrouping();
                const TRENode parent = parentItemForContainer(container);
                const TRENode thumbnailTarget =
                    showPreviews ? thumbnailTargetNodeFromContainerNode(container) : TRENode();
                const bool parentExpanded = !parent || nodesToExpandSet.count(container) ||
                                            (outline && outline->isItemExpanded(itemForNode(parent)));

                // 6.4 The entry's removals, insertions and moves, planned against the mirror map
                // as the entries before this one left it.
                if (!payload.removedNodes.empty())
                    if (auto found = prefetch.find(thumbnailTarget); found != prefetch.end())
                        found->second.RemoveNodes(payload.removedNodes);
                // A slice of the first population: its rows follow those already in.
                const bool sliced = !grouping && _populationSliceBase && _populationSlices &&
                                    container == _populationSlices->container;
                const DataSourceChildren children(dataSource, container);
                TListEntryPlanInput input;
                input.parent = parent;
                input.parentShown = parentExpanded;
                input.mirror = outline ? &outline->parentToChildrenInTableMap() : nullptr;
                input.children = dataSource ? &children : nullptr;
                if (sliced) input.addedNodesRangeBase = *_populationSliceBase;
                const TListEntryChanges plan = PlanListEntryChanges(payload, input);

                // 6.5 Removed open folders close after the batch (asked before their rows go).
                for (size_t position : plan.departures)
                    if (shouldCloseContainer(payload.removedNodes[position]))
                        AddOnce(containersToClose, containersToCloseSet, payload.removedNodes[position]);

                // 6.6 The removals (always the plan's first operation).
                const std::vector<TListOutlineOperation>& operations = plan.operations;
                size_t next = 0;
                if (next < operations.size() &&
                    operations[next].kind == TListOutlineOperation::Kind::Remove) {
                    const TListOutlineOperation& removal = operations[next++];
                    outline->removeNodes_atIndexes_inParent_withAnimation(
                        removal.nodes, IndexSetOf(removal.indexes), parent, rowAnimation);
                    // A removed row's item goes with it (the outline holds it while it needs it);
                    // a node that comes back gets a new one.
                    for (const TRENode& node : removal.nodes)
                        _itemsByNode.erase(node);
                }

                // 6.7 The arrivals, before their rows go in: the prefetch window, computed at the
                // first entry with additions, takes those in it; folders that open as they arrive
                // wait for the batch's end. A slice's rows get their items here too.
                std::vector<QOObject*> sliceItems;
                bool sliceAppended = false;
                if (!payload.addedNodes.empty() && dataSource) {
                    if (!windowKnown) {
                        windowKnown = true;
                        const QORect visible = outline ? outline->visibleRect() : QOZeroRect;
                        const double rowHeight = outline ? outline->rowHeight() : 0;
                        if (rowHeight > 0) {
                            firstRow = std::max<int64_t>(
                                0, static_cast<int64_t>(std::floor(scrollPosition().y / rowHeight)) -
                                       kPrefetchRowMargin);
                            rowCount = static_cast<int64_t>(std::ceil(visible.size.height / rowHeight)) +
                                       kPrefetchRowMargin;
                        } else {
                            rowCount = kPrefetchRowMargin;
                        }
                    }
                    const bool disclose = !grouping && shouldDiscloseSubFolderContents();
                    if (sliced) {
                        // The slice's rows follow one another from its base, in order: this is the
                        // only pass that reads each node (its flags, its item's reference): the
                        // node some rows on, and its item's slot, are fetched meanwhile.
                        constexpr size_t kAhead = 16;
                        const TRENodeVector& nodes = payload.addedNodes;
                        const int64_t sliceBase = *_populationSliceBase;
                        // Appended after the rows in: the outline's questions about the new
                        // children are answered from the slice's items, made here while each
                        // node is at hand (the mirror holds the same nodes at the same indexes
                        // once it has taken them).
                        sliceAppended = outline && outline->childCountInParent(parent) == sliceBase;
                        if (sliceAppended) sliceItems.reserve(nodes.size());
                        for (size_t position = 0; position < nodes.size(); ++position) {
                            if (position + kAhead < nodes.size()) {
                                __builtin_prefetch(nodes[position + kAhead].GetNodeRef(), 1);
                                if (sliceAppended) _itemsByNode.prefetch(nodes[position + kAhead]);
                            }
                            const TRENode& node = nodes[position];
                            const int64_t index = sliceBase + static_cast<int64_t>(position);
                            if (index >= firstRow && index < firstRow + rowCount)
                                prefetch[thumbnailTarget].AddNodes({node});
                            if (disclose && (recursivelyExpanding || IsNodeDisclosed(node)))
                                AddOnce(nodesToExpand, nodesToExpandSet, node);
                            if (sliceAppended) sliceItems.push_back(keptItemForNode(node));
                        }
                    } else {
                        // The flat row of the container's first child.
                        std::optional<int64_t> rowOffset;
                        if (!grouping) {
                            rowOffset = 0;
                        } else if (container != target) {
                            const int64_t groupRow =
                                dataSource->indexForGroupedChild_forContainerNode_countGroups(container,
                                                                                              target, true);
                            if (groupRow != kBVDSNotFound) rowOffset = groupRow + 1;
                        }
                        for (const auto& [position, index] : plan.arrivals) {
                            const TRENode& node = payload.addedNodes[position];
                            if (rowOffset && index + *rowOffset >= firstRow &&
                                index + *rowOffset < firstRow + rowCount)
                                prefetch[thumbnailTarget].AddNodes({node});
                            const bool expand =
                                grouping ? dataSource->isGroupNode_inContainerNode(node, target)
                                         : disclose && (recursivelyExpanding || IsNodeDisclosed(node));
                            if (expand) AddOnce(nodesToExpand, nodesToExpandSet, node);
                        }
                    }
                }

                // 6.8 The insertions and moves, in order; a fully re-sorted container is put in
                // order after the batch.
                for (; next < operations.size(); ++next) {
                    const TListOutlineOperation& operation = operations[next];
                    switch (operation.kind) {
                    case TListOutlineOperation::Kind::Remove: // only ever the first, made above
                        break;
                    case TListOutlineOperation::Kind::Insert:
                        outline->insertNodes_atIndexes_inParent_withAnimation(
                            operation.nodes, IndexSetOf(operation.indexes), parent, rowAnimation);
                        rowsInserted = true;
                        break;
                    case TListOutlineOperation::Kind::InsertAddedNodesAsRange: {
                        QOIndexSet* indexes = QOIndexSet::indexSetWithIndexesInRange(
                            {static_cast<QOUInteger>(operation.fromIndex), payload.addedNodes.size()});
                        std::optional<SliceInsertion> answering;
                        if (sliceAppended)
                            answering = SliceInsertion{itemForNode(parent), &sliceItems, operation.fromIndex};
                        TSelectorValueSwitcher<std::optional<SliceInsertion>> answers(
                            [this] { return _sliceInsertion; },
                            [this](const std::optional<SliceInsertion>& value) { _sliceInsertion = value; },
                            answering);
                        // The slice's own rows: the mirror takes their references (nothing reads
                        // them after this).
                        if (_populationSliceRows == &payload.addedNodes)
                            outline->insertNodes_atIndexes_inParent_withAnimation(
                                std::move(*_populationSliceRows), indexes, parent, rowAnimation);
                        else
                            outline->insertNodes_atIndexes_inParent_withAnimation(payload.addedNodes, indexes,
                                                                                  parent, rowAnimation);
                        rowsInserted = true;
                        break;
                    }
                    case TListOutlineOperation::Kind::Move:
                        outline->moveNode_fromIndex_inParent_toIndex_inParent(
                            operation.nodes.front(), operation.fromIndex, parent, operation.toIndex, parent);
                        break;
                    case TListOutlineOperation::Kind::Reorder:
                        AddOnce(parentsToReload, parentsToReloadSet, parent);
                        break;
                    }
                }

                // 6.9 Changed properties, merged per node for the refresh.
                for (const auto& [node, codes] : payload.changedProperties)
                    if (!codes.empty()) changedProperties[node].insert(codes.begin(), codes.end());
                // 6.10 A change of the target's own rows.
                if (container == target) targetChanged = true;
            }
        }

        // 7. Icon prefetch, one fetcher per thumbnail target; each fetched node's name cell
        // then shows the fetched icon. The container learns the nodes' enable states ahead.
        for (auto it = prefetch.begin(); it != prefetch.end();)
            it = it->second.Empty() ? prefetch.erase(it) : std::next(it);
        const uint32_t prefetchSize =
            std::isfinite(iconSize()) && iconSize() > 0 ? uint32_t(std::trunc(iconSize())) : 0;
        for (const auto& [thumbnailTarget, nodes] : prefetch) {
            WeakListController weakThis(this);
            std::shared_ptr<TIconFetcher> fetcher = TIconFetcher::Prefetch(
                nodes.Nodes(), thumbnailTarget, prefetchSize, scaleFactor(), thumbnailTypeToPrefetch(),
                isDarkBackground(), true, false,
                [weakThis](std::shared_ptr<TIconFetcher> done, const TRENodeVector& fetched) {
                    TQORef<RV_TListViewController> self = LiveController(weakThis);
                    if (!self) return;
                    self->removePendingIconFetcher(done);
                    RV_TListView* list = self->listView();
                    if (!list) return;
                    for (const TRENode& node : fetched) {
                        QOObject* item = self->itemForNode(node);
                        const QOInteger row = item ? list->rowForItem(item) : -1;
                        if (row < 0) continue;
                        if (RV_TListNameCellView* cell = list->nameCellViewAtRow(row))
                            cell->setIconImage(self->iconImageForNode(node));
                    }
                });
            addPendingIconFetcher(fetcher);
            prefetchEnableStates(nodes.Nodes());
        }
        _lastIconPrefetchSets = std::move(prefetch);
        // 8. The lock goes, then the update batch closes.
    }

    // 9. Rows of removed open folders close with their open subfolders.
    if (!containersToClose.empty()) {
        // The first record of a removed cloud-library folder goes ahead of the closing.
        for (auto record = _disclosedAliasNodes.begin(); record != _disclosedAliasNodes.end(); ++record)
            if (containersToCloseSet.count(record->first)) {
                _disclosedAliasNodes.erase(record);
                break;
            }
        StTableViewUpdateGrouper updates(outline);
        closeContainers(containersToClose);
    }
    // 10. Folders that open as their rows arrive are expanded.
    if (!nodesToExpand.empty() && outline) {
        StCoreAnimationGrouper expansion(0, {}, false);
        StTableViewUpdateGrouper updates(outline);
        TSelectorValueSwitcher<bool> expanding([this] { return _setupExpandingNodes; },
                                               [this](bool value) { _setupExpandingNodes = value; }, true);
        for (const TRENode& node : nodesToExpand)
            outline->expandItem_expandChildren(itemForNode(node), recursivelyExpanding);
    }
    // 11. Fully re-sorted containers, the selection kept: their rows are put in the new order in
    // place (the outline keeps the selected items selected; it reloads the children when the
    // data source answers other items).
    if (!parentsToReload.empty() && outline) {
        StCoreAnimationGrouper reload(0, {}, false);
        TSelectionPreserver preserver(this, false, true, false);
        for (const TRENode& parent : parentsToReload)
            outline->reorderChildrenOfItem(itemForNode(parent));
    }
    // 12. The changed properties refresh their rows' cells.
    dataSourceItemsDidChange(changedProperties);
    // 13. New rows: the pending selection, the header row and a restored scroll position.
    if (rowsInserted) {
        if (animated) {
            if (hasPendingNodesToSelect()) deselectAllNodes();
        } else {
            attemptToSelectPendingNodes();
        }
        updateHeaderRowView();
        applyRestoredScrollPositionIfReachable();
    }
    // 14. An open rename editor follows its row.
    if (!animated && nodeBeingEdited()) updateSTFEditorLocation();
    // 15. The no-documents look follows the target's rows.
    if (targetChanged) configureForNoDocuments(shouldShowNoDocumentsUI());
    // 16. The outer group closes, then the did-change notices go out.
}

// ---------------------------------------------------------------------------------------------
// Refreshing changed properties

void RV_TListViewController::dataSourceItemsDidChange(const TChangedPropertiesMap& changes) {
    RV_TListView* outline = listView();
    if (!outline) return;
    TQORef<RV_TListViewController> keep(this);
    // Many changes look their rows up among the realised rows only: a row out of sight has no cell
    // to refresh, and a node's row is two lookups (a miss or two each in a long list). Only the
    // codes that act on a shown node besides its cells ask for the row of a node out of sight.
    std::vector<std::pair<NodeRef, QOInteger>> realised;
    const bool byRealisedRows = changes.size() > kRefreshByRealisedRowsAbove;
    if (byRealisedRows) {
        outline->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView*, QOInteger row) {
            if (const TRENode node = ListViewItemNode(outline->itemAtRow(row)))
                realised.emplace_back(node.GetNodeRef(), row);
        });
        std::sort(realised.begin(), realised.end());
    }
    auto rowOfNode = [&](const TRENode& node, const TPropertyCodeSet& codes) -> QOInteger {
        if (byRealisedRows) {
            const auto found = std::lower_bound(realised.begin(), realised.end(),
                                                std::make_pair(node.GetNodeRef(), QOInteger(-1)));
            if (found != realised.end() && found->first == node.GetNodeRef()) return found->second;
            if (!ActsOnShownNodeBesidesCells(codes)) return -1;
        }
        QOObject* item = itemForNode(node);
        return item ? outline->rowForItem(item) : -1;
    };
    for (const auto& [node, codes] : changes) {
        if (codes.empty()) continue;
        if (ChangesTypeSelectString(codes)) {
            const bool keysKept = _typeSelectKeys.HoldsKeys() || _typeSelectKeys.IsBuildingAhead();
            // The other nodes' kept names stay: a keystroke reads this node's again.
            if (keysKept || _typeSelectKeys.HoldsNames()) _typeSelectKeys.NameChanged(node);
            if (keysKept) scheduleTypeSelectKeysSettleCheck();
        }
        const QOInteger row = rowOfNode(node, codes);
        if (row < 0) continue;
        for (const uint32_t code : codes)
            refreshProperty_ofNode_atRow(code, node, row);
    }
}

void RV_TListViewController::refreshProperty_ofNode_atRow(uint32_t code, const TRENode& node, QOInteger row) {
    RV_TListView* outline = listView();
    if (!outline) return;
    auto nameCell = [&] { return outline->nameCellViewAtRow(row); };
    auto cellOf = [&](TSortBy key) { return outline->cellViewForColumnProperty_row(key, row); };
    auto rowView = [&] { return outline->listRowViewAtRow_makeIfNecessary(row, false); };
    auto setDate = [&](TSortBy key, const UTCDateTime& date) {
        if (RV_TListCellView* cell = cellOf(key))
            cell->setTitleObject(
                QODate::dateWithTimeIntervalSinceReferenceDate(DateWithUTCDateTime(date).AsAbsoluteTime()));
    };
    // Reloads the row (when `reload` holds) and refreshes its dimming and icon; only with a row
    // view.
    auto reloadRow = [&](bool reload) {
        RV_TListRowView* view = rowView();
        if (!view) return;
        if (reload) outline->reloadItem(itemForNode(node));
        updateCellViewsDisabledStateAtRow_node(view, node);
        if (RV_TListNameCellView* cell = nameCell()) updateIconForNameCellView_node(cell, node);
    };

    switch (code) {
    case 'dnam':
    case 'pnam':
    case 'ishp':
    case 'lsed':
    case 'lsme':
        if (RV_TListNameCellView* cell = nameCell()) updateTitleForNode_node(cell, node);
        break;
    case 'icon':
        if (RV_TListNameCellView* cell = nameCell()) updateIconForNameCellView_node(cell, node);
        break;
    case 'kipl':
        if (RV_TListCellView* cell = cellOf('kipl')) updateKindForCellView_node(cell, node);
        break;
    case 'logs':
        if (auto* cell =
                qo_cast<RV_TListSizeCellView>(outline->baseCellViewForColumnProperty_row('logs', row)))
            updateSizeForSizeCellView_node(cell, node);
        break;
    case 'ascd':
        setDate('ascd', node.GetCreationDate());
        break;
    case 'ludt':
        setDate('ludt', node.GetLastUsedDate());
        break;
    case 'pAdd':
        setDate('pAdd', node.GetDateAdded());
        break;
    case 'modd':
        setDate('modd', node.GetModificationDate());
        updateQueryHitPreviewForNode(node);
        break;
    case 'cmmt':
        if (RV_TListCellView* cell = cellOf('cmmt')) updateProperty_cellView_node('cmmt', cell, node);
        break;
    case 'shtp':
        if (RV_TListCellView* cell = cellOf('ishp')) {
            const TString owner = NodeShareOwnerForListView(node);
            cell->setTitleObject(const_cast<QOString*>(owner.StringRef()));
        }
        break;
    case 'shvr':
    case 'sybv':
        if (RV_TListCellView* cell = cellOf('shvr')) updateVersionForCellView_node(cell, node);
        break;
    case 'ftat':
    case 'labl':
        if (RV_TListNameCellView* cell = nameCell()) updateTagsForNameCellView_node(cell, node);
        if (RV_TListCellView* cell = cellOf('ftat')) updateTagsForCellView_node(cell, node);
        break;
    case 'msrp':
        if (RV_TListNameCellView* cell = nameCell()) updateEjectButtonForNameCellView_node(cell, node);
        break;
    case 'FSE=':
    case 'decr':
        if (RV_TListNameCellView* cell = nameCell())
            updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
                cell, node, scaleFactor(), NimbraMode(), isDarkBackground());
        break;
    case 'dmpy':
        if (RV_TListNameCellView* cell = nameCell()) updateUsagardBadgeForNameCellView_node(cell, node);
        if (RV_TListRowView* view = rowView()) updateCellViewsDisabledStateAtRow_node(view, node);
        break;
    case 'aumt':
        if (RV_TListRowView* view = rowView()) updateCellViewsDisabledStateAtRow_node(view, node);
        break;
    case 'inpr':
        if (RV_TListRowView* view = rowView()) {
            KeepingDurationAnimationGroup group;
            updateProgressForRowView_node(view, node);
        }
        break;
    case 'ubqt':
        if (RV_TListRowView* view = rowView()) {
            KeepingDurationAnimationGroup group;
            updateCellViewsDisabledStateAtRow_node(view, node);
            updateSyncBadgeForRowView_node(view, node);
            if (RV_TListNameCellView* cell = nameCell()) updateTitleForNode_node(cell, node);
        }
        ubiquityStatusChange(node);
        break;
    case 'isap':
    case 'isfl':
    case 'ispk':
        reloadRow(true);
        break;
    case 'EnSt':
    case 'pFrm':
        reloadRow(nodeCanBeDisclosed(node));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The parent-to-children map

void RV_TListViewController::buildBrowserParentToChildrenMap_forContainerNode(TListParentToChildrenMap& map,
                                                                              const TRENode& container) {
    const TRENode target = this->target();
    // 1. Where the rebuild starts: the target, or the data source's node for the container.
    TRENode start = target;
    if (container && !isFakeHeaderNode(container)) start = splitNodeGetDatasourceIdentity(container);
    // A rebuild of the whole list takes every row of the data source now: no slice is left to
    // apply.
    if (start == target) cancelPopulationSlices();
    // 2. The entries taken out are kept until the walk below: a parent whose children are the
    // same nodes in another order (a re-sort) gets its entry back reordered, which copies no node.
    // What is left of them afterwards goes through the mirror's disposal.
    struct DisposedAtEnd {
        TListParentToChildrenMap entries;
        ~DisposedAtEnd() { DisposeListMirrorEntries(std::move(entries)); }
    } disposed;
    TListParentToChildrenMap& previous = disposed.entries;
    if (start && start != target) {
        std::function<void(const TRENode&)> eraseUnder = [&](const TRENode& parent) {
            auto found = map.find(parent);
            if (found == map.end()) return;
            auto [taken, inserted] = previous.insert_or_assign(found->first, std::move(found->second));
            map.erase(found);
            for (const TRENode& child : taken->second.Nodes())
                eraseUnder(child);
        };
        eraseUnder(splitNodeGetBrowserIdentity(start));
    } else {
        previous.swap(map);
    }
    // 3. The root's entry: the header row's item when not grouped.
    const bool grouping = isGrouping();
    if (grouping) {
        map.try_emplace(TRENode());
    } else {
        map[TRENode()] = TRENodeOrderedSet{_fakeHeaderRowNode};
        map.try_emplace(_fakeHeaderRowNode);
    }
    // 4. Each container's sorted children from the data source, depth first.
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    if (!dataSource || !start) return;
    StQOReadLock lock(dataSource);
    // A re-sort of the list's rows notes each permutation taken, for the outline.
    RV_TListView* outline = listView();
    TListChildOrders* orders = outline ? outline->childOrdersBeingRecorded() : nullptr;
    std::vector<size_t> order;
    std::function<void(const TRENode&)> walk = [&](const TRENode& node) {
        if (!dataSource->isContainerNode(node)) return;
        // The target's rows come in slices: its entry starts empty.
        if (node == target && _targetRowsAwaitSlices) return;
        const TRENode parent =
            node == target ? (grouping ? TRENode() : _fakeHeaderRowNode) : splitNodeGetBrowserIdentity(node);
        const TRENodeVector& children = dataSource->sortedChildrenForContainerNode(node);
        auto kept = previous.find(parent);
        if (kept != previous.end() && kept->second.Reorder(children, orders ? &order : nullptr)) {
            map[parent] = std::move(kept->second);
            previous.erase(kept);
            if (orders) (*orders)[parent] = std::move(order);
        } else {
            map[parent] = TRENodeOrderedSet::FromDistinctNodes(children);
        }
        for (const TRENode& child : children)
            walk(child);
    };
    walk(start);
}

// ---------------------------------------------------------------------------------------------
// Rows

TRENodeVector RV_TListViewController::nodesWithViews() const {
    TRENodeVector nodes;
    RV_TListView* outline = listView();
    if (!outline) return nodes;
    const bool grouping = isGrouping();
    outline->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView*, QOInteger row) {
        if (!grouping && row == 0) return;
        const TRENode node = ListViewItemNode(outline->itemAtRow(row));
        if (!node || isFakeHeaderNode(node) || isGroupNode(node)) return;
        nodes.push_back(node);
    });
    return nodes;
}

QOView* RV_TListViewController::popoverAnchorViewForNode(const TRENode& node) {
    RV_TListView* outline = listView();
    const int64_t index = indexForNode(node);
    if (!outline || index == kBrowserViewNodeNotFound) return nullptr;
    QOObject* item = itemForNode(node);
    const QOInteger row = item ? outline->rowForItem(item) : -1;
    RV_TListNameCellView* cell = row >= 0 ? outline->nameCellViewAtRow(row) : nullptr;
    return cell ? cell->iconImageView() : nullptr;
}

TRENode RV_TListViewController::thumbnailTargetNodeForNode(const TRENode& node) {
    RV_TListView* outline = listView();
    QOObject* item = outline ? itemForNode(node) : nullptr;
    QOObject* parent = item ? outline->parentForItem(item) : nullptr;
    if (parent) return thumbnailTargetNodeFromContainerNode(ListViewItemNode(parent));
    return RV_TBrowserViewController::thumbnailTargetNodeForNode(node);
}

TRENode RV_TListViewController::thumbnailTargetNodeFromContainerNode(const TRENode& container) const {
    if (!container) return TRENode();
    auto* self = const_cast<RV_TListViewController*>(this);
    TRENode node = container;
    if (isGroupNode(node) || isFakeHeaderNode(node)) node = self->target();
    node = splitNodeGetDatasourceIdentity(node);
    if (TNimbraNode::IsLiveNimbraNode(node)) node = node.GetSource();
    return node;
}

void RV_TListViewController::updateCellViewsDisabledStateAtRow_node(RV_TListRowView* rowView,
                                                                    const TRENode& node) {
    if (!rowView) return;
    bool iconDimmed, textDimmed;
    if (nodeIsDimmed(node)) {
        iconDimmed = textDimmed = true;
        RV_TListView* outline = listView();
        if (canClickDimmedNodes() && outline && outline->disabledTrackingRow() != -1) {
            QOObject* item = itemForNode(node);
            if (item && outline->disabledTrackingRow() == outline->rowForItem(item))
                iconDimmed = textDimmed = false;
        }
    } else {
        textDimmed = false;
        iconDimmed = node.IsBlocked();
    }
    rowView->setIconDimmed(iconDimmed);
    rowView->setTextDimmed(textDimmed);
}

void RV_TListViewController::updateTitleForNode_node(RV_TListNameCellView* cell, const TRENode& node) {
    if (!cell) return;
    updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        cell, node, nameCellViewFont(), NimbraMode(), false, !isColumnVisible('lsed'));
}

bool RV_TListViewController::node_isAChildInViewOfNodes(const TRENode& node, const TRENodeVector& nodes) {
    RV_TListView* outline = listView();
    QOObject* item = outline ? itemForNode(node) : nullptr;
    if (!item) return false;
    for (QOObject* parent = outline->parentForItem(item); parent; parent = outline->parentForItem(parent))
        if (std::find(nodes.begin(), nodes.end(), ListViewItemNode(parent)) != nodes.end()) return true;
    return false;
}

double RV_TListViewController::rowHeightForIconAndText() {
    RV_TListView* outline = listView();
    const double current = outline ? outline->rowHeight() : 0;
    const double iconSize =
        std::isfinite(this->iconSize()) && this->iconSize() > 0 ? std::trunc(this->iconSize()) : 0;
    if (iconSize == 0 || !(textSize() > 0)) return current;
    QOFont* font = nameCellViewFont();
    const double text = font ? std::ceil(font->ascender() + std::fabs(font->descender())) : 0;
    return std::max(text, iconSize) + 4;
}

void RV_TListViewController::configureRowHeight() {
    RV_TListView* outline = listView();
    if (!outline) return;
    const double height = rowHeightForIconAndText();
    if (height == outline->rowHeight()) return;
    outline->setRowHeight(height);
    if (!isInitialConfigInProgress() && outline->numberOfRows() > 0)
        outline->noteHeightOfRowsWithIndexesChanged(
            QOIndexSet::indexSetWithIndexesInRange({0, static_cast<QOUInteger>(outline->numberOfRows())}));
}
