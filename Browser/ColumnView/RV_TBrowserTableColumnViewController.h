// The controllers of one container column's table, which the column browser makes for each new
// column.
//
// RV_TBrowserTableColumnViewController keeps the column view controller alive while its column
// exists, lets go of it when its table leaves the column, and filters every proposed selection:
// group rows, rows past the end, rows without a node and dimmed rows never get selected, only
// selectable rows do (one alone when multiple selection is off), and a proposal with nothing
// acceptable leaves the column's selection as it is.
//
// RV_TViewBasedBrowserTableColumnViewController, the class the column browser uses, makes the
// cell and row views (group headers and items), keeps the layout guide the column's name cells
// align to, refuses group rows, and asks for a preview column when several items are selected.
// The cells' content is the column view controller's.
//
// Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

class QOIndexSet;
class QOLayoutGuide;
class QOTableColumn;
class QOTableRowView;
class QOTableView;
class QOView;
class RV_TBrowserTableView;
class RV_TColumnViewController;

class RV_TBrowserTableColumnViewController : public QOBrowserTableColumnViewController {
    QO_CLASS(RV_TBrowserTableColumnViewController, QOBrowserTableColumnViewController)
public:
    // The browser's view, then the column view controller of the table, then the observation of
    // the table leaving its column.
    void loadView() override;
    // Ends that observation and lets go of the column view controller.
    void aboutToTearDown();
    RV_TColumnViewController* columnViewController() const { return _columnViewController.get(); }
    RV_TBrowserTableView* browserTableView() const;
    // The table's selected row (the last one of a multiple selection), -1 when none.
    QOInteger selectedRow() const;

    // Refused exactly once after a mouse-down marked the selection as handled.
    bool selectionShouldChangeInTableView(QOTableView* table) override;
    bool tableView_isGroupRow(QOTableView* table, QOInteger row) override;
    QOIndexSet* tableView_selectionIndexesForProposedSelection(QOTableView* table, QOIndexSet* proposed) override;

protected:
    ~RV_TBrowserTableColumnViewController() override;

private:
    // The table left its column (no new superview): the controller detaches.
    void tableWillMoveToSuperview(QONotification* note);

    TQORef<RV_TColumnViewController> _columnViewController;
    TNotificationCenterObserver _btvWillMoveToSuperviewObserver;
};

class RV_TViewBasedBrowserTableColumnViewController : public RV_TBrowserTableColumnViewController {
    QO_CLASS(RV_TViewBasedBrowserTableColumnViewController, RV_TBrowserTableColumnViewController)
public:
    void loadView() override;
    // The browser's set-up, then the name cells' layout guide and its observation.
    void viewDidLoad() override;
    QOBundle* nibBundle() const override;

    bool tableView_isGroupRow(QOTableView* table, QOInteger row) override;
    bool tableView_shouldSelectRow(QOTableView* table, QOInteger row) override;
    // The branch column: an image view for containers, none otherwise. Group rows: a group header
    // cell; other rows: the column view controller's name cell.
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column, QOInteger row) override;
    QOTableRowView* tableView_rowViewForRow(QOTableView* table, QOInteger row) override;
    // Two or more selected items with the preview column shown; otherwise the browser decides.
    bool shouldAddColumnForSelection() override;

    QOLayoutGuide* masterLayoutGuide() const { return _masterLayoutGuide.get(); }

protected:
    ~RV_TViewBasedBrowserTableColumnViewController() override;

private:
    void masterLayoutGuideFrameDidChange();

    TQORef<QOLayoutGuide> _masterLayoutGuide;
    TKeyValueObserver _masterLayoutGuideFrameDidChangeObserver;
};

// A row of an item in a column: the table's row view, nothing added.
class RV_TColumnRowView : public QOTableRowView {
    QO_CLASS(RV_TColumnRowView, QOTableRowView)
protected:
    ~RV_TColumnRowView() override = default;
};
