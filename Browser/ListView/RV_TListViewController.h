// RV_TListViewController: the browser view controller of the list. It shows the target folder's
// children, as the data source sorts and groups them, in an outline (RV_TListView), one row per
// item, and keeps the outline in step with every change the data source announces.
//
// The implementation is split by concern:
//   RV_TListViewController.cpp            data model, set-up, the outline's data source and row
//                                         views, change application and property refresh
//   RV_TListViewControllerColumns.cpp     columns and their settings, date and size columns,
//                                         sorting by column, column sizing
//   RV_TListViewControllerCells.cpp       cell population, name cell title and subtitle, icon and
//                                         text size, the master layout guide
//   RV_TListViewControllerNavigation.cpp  disclosure of subfolders, selection and navigation,
//                                         the selection filter and the view state
//
// Main thread only.
#pragma once

#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QOFont;
class QOLayoutGuide;
class QOTableRowView;
class RV_TListView;
class RV_TListRowView;
class RV_TListNameCellView;

// A parent item of the outline (the nil node for the root) to its children in row order.
using TListParentToChildrenMap = std::unordered_map<TRENode, TRENodeOrderedSet>;
// A thumbnail target to the added nodes whose icons a change application prefetches.
using TListIconPrefetchMap = std::unordered_map<TRENode, TRENodeOrderedSet>;

class RV_TListViewController : public RV_TBrowserViewController,
                               public QOOutlineViewDataSource,
                               public QOOutlineViewDelegate {
    QO_CLASS(RV_TListViewController, RV_TBrowserViewController)
public:
    // =========================================================================================
    // Data model, set-up, outline data source, row views, change application
    // -- begin: controller
    // -- Set-up and data-source hook-up.
    // The base's, then no sort column.
    void initCommon() override;
    // Set-up once the view is loaded: options from the view settings, the fake header row (not
    // grouped), observers, the outline's configuration and the scroller insets.
    void configureView() override;
    // Hooks controller and outline to the data source (nil unhooks) and expands the rows that
    // start expanded.
    void setDataSource(RV_TBrowserViewDataSource* dataSource) override;
    // The browser view as the list's outline (null before the view is loaded).
    RV_TListView* listView() const;

    // -- The item model.
    // Row 0's item when the list was not grouped at set-up; the nil node otherwise.
    const TRENode& fakeHeaderRowNode() const { return _fakeHeaderRowNode; }
    // The item the container's rows sit under: for the target the nil node when grouping, else
    // the fake header row item; any other container's browser identity.
    TRENode parentItemForContainer(const TRENode& container);

    // -- Change application.
    // Applies one change list of the data source to the outline's affected rows.
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    // Refreshes the cells of changed items that have rows (no row views are made).
    void dataSourceItemsDidChange(const TChangedPropertiesMap& changes);
    // Rebuilds the whole map (nil container or the fake header row item) or the part under one
    // container, from the data source's sorted children.
    void buildBrowserParentToChildrenMap_forContainerNode(TListParentToChildrenMap& map, const TRENode& container);
    // The prefetch sets the last change application built, by thumbnail target (the fetch
    // itself comes with the icon fetcher).
    const TListIconPrefetchMap& lastIconPrefetchSets() const { return _lastIconPrefetchSets; }

    // -- Rows.
    // The nodes of the outline's row views, without the fake header row and group rows.
    TRENodeVector nodesWithViews() const override;
    // The icon view of the node's name cell; nil without a row or a cell. Makes no view.
    QOView* popoverAnchorViewForNode(const TRENode& node);
    TRENode thumbnailTargetNodeForNode(const TRENode& node) override;
    TRENode thumbnailTargetNodeFromContainerNode(const TRENode& container) const override;
    // Dims the row's icon and text as the container asks.
    void updateCellViewsDisabledStateAtRow_node(RV_TListRowView* rowView, const TRENode& node);
    void updateTitleForNode_node(RV_TListNameCellView* cell, const TRENode& node);
    // Whether an ancestor of the node in the outline (the node itself not counted) is listed.
    bool node_isAChildInViewOfNodes(const TRENode& node, const TRENodeVector& nodes);
    double rowHeightForIconAndText();
    void configureRowHeight();

    // -- The outline's data source and delegate.
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView* outline, QOObject* item) override;
    QOObject* outlineView_child_ofItem(QOOutlineView* outline, QOInteger index, QOObject* item) override;
    bool outlineView_isItemExpandable(QOOutlineView* outline, QOObject* item) override;
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView* outline, QOTableColumn* column,
                                                           QOObject* item) override;
    QOTableRowView* outlineView_rowViewForItem(QOOutlineView* outline, QOObject* item) override;
    double outlineView_heightOfRowByItem(QOOutlineView* outline, QOObject* item) override;
    void outlineView_didRemoveRowView_forRow(QOOutlineView* outline, QOTableRowView* rowView,
                                             QOInteger row) override;
    bool outlineView_isGroupItem(QOOutlineView* outline, QOObject* item) override;

    // -- Not there yet (they come with the rename and opening): neutral.
    void startEditingSelectedRow() {}
    void handleDoubleClick(QOObject* /*sender*/) {}
    void updateSTFEditorLocation() {}
    // -- end: controller

    // =========================================================================================
    // Columns, column settings, date and size columns, sorting by column, column sizing
    // -- begin: columns

    // -- end: columns

    // =========================================================================================
    // Cell population, name cell title and subtitle, icon and text size, master layout guide
    // -- begin: cells

    // -- end: cells

    // =========================================================================================
    // Disclosure, selection and navigation, selection filter, view state
    // -- begin: navigation

    // -- end: navigation

protected:
    ~RV_TListViewController() override;

    // -- begin: controller fields
    TSortBy _sortColumn = 'none';
    TRENode _fakeHeaderRowNode;
    TNotificationCenterObserver _dateTimeFormattersChangedObserver;
    TQORef<QOLayoutGuide> _nameCellViewMasterLayoutGuide;
    TKeyValueObserver _nameCellViewMasterLayoutGuideFrameDidChangeObserver;
    TListIconPrefetchMap _lastIconPrefetchSets;
    // -- end: controller fields

    // -- begin: columns fields

    // -- end: columns fields

    // -- begin: cells fields

    // -- end: cells fields

    // -- begin: navigation fields

    // -- end: navigation fields
};
