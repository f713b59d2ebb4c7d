#include "Browser/ListView/RV_TListViewController.h"

// The class's members are registered here, each concern in its own block.
QO_DEFINE_CLASS(RV_TListViewController, RV_TBrowserViewController)
// -- begin: controller registrations
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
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
QO_METHOD(buildBrowserParentToChildrenMap_forContainerNode, "buildBrowserParentToChildrenMap:forContainerNode:")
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
QO_METHOD(handleDateFormatterChange, "handleDateFormatterChange")
QO_METHOD(updateHeaderRowView, "updateHeaderRowView")
// -- end: columns registrations
// -- begin: cells registrations

// -- end: cells registrations
// -- begin: navigation registrations

// -- end: navigation registrations
QO_END_CLASS

RV_TListViewController::~RV_TListViewController() = default;

void RV_TListViewController::initCommon() {
    RV_TBrowserViewController::initCommon();
    _sortColumn = 'none';
}

void RV_TListViewController::configureView() {
    RV_TBrowserViewController::configureView();
}

void RV_TListViewController::setDataSource(RV_TBrowserViewDataSource* dataSource) {
    RV_TBrowserViewController::setDataSource(dataSource);
}

RV_TListView* RV_TListViewController::listView() const {
    return nullptr;
}

TRENode RV_TListViewController::parentItemForContainer(const TRENode& container) {
    return container;
}

void RV_TListViewController::dataSourceChanged(const TDataSourceChangeList&) {}

void RV_TListViewController::dataSourceItemsDidChange(const TChangedPropertiesMap&) {}

void RV_TListViewController::buildBrowserParentToChildrenMap_forContainerNode(TListParentToChildrenMap&,
                                                                              const TRENode&) {}

TRENodeVector RV_TListViewController::nodesWithViews() const {
    return {};
}

QOView* RV_TListViewController::popoverAnchorViewForNode(const TRENode&) {
    return nullptr;
}

TRENode RV_TListViewController::thumbnailTargetNodeForNode(const TRENode& node) {
    return RV_TBrowserViewController::thumbnailTargetNodeForNode(node);
}

TRENode RV_TListViewController::thumbnailTargetNodeFromContainerNode(const TRENode& container) const {
    return container;
}

void RV_TListViewController::updateCellViewsDisabledStateAtRow_node(RV_TListRowView*, const TRENode&) {}

void RV_TListViewController::updateTitleForNode_node(RV_TListNameCellView*, const TRENode&) {}

bool RV_TListViewController::node_isAChildInViewOfNodes(const TRENode&, const TRENodeVector&) {
    return false;
}

double RV_TListViewController::rowHeightForIconAndText() {
    return 0;
}

void RV_TListViewController::configureRowHeight() {}

QOInteger RV_TListViewController::outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject*) {
    return 0;
}

QOObject* RV_TListViewController::outlineView_child_ofItem(QOOutlineView*, QOInteger, QOObject*) {
    return nullptr;
}

bool RV_TListViewController::outlineView_isItemExpandable(QOOutlineView*, QOObject*) {
    return false;
}

QOObject* RV_TListViewController::outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                                               QOObject* item) {
    return item;
}

QOTableRowView* RV_TListViewController::outlineView_rowViewForItem(QOOutlineView*, QOObject*) {
    return nullptr;
}

double RV_TListViewController::outlineView_heightOfRowByItem(QOOutlineView*, QOObject*) {
    return 17;
}

void RV_TListViewController::outlineView_didRemoveRowView_forRow(QOOutlineView*, QOTableRowView*, QOInteger) {}

bool RV_TListViewController::outlineView_isGroupItem(QOOutlineView*, QOObject*) {
    return false;
}
