// The controller of one column's table in a QOBrowser: the table's data source and delegate.
// Its represented object is the column's parent item; its rows are that item's children, asked
// of the browser's delegate one row at a time when a row is first shown (and kept until the next
// reload), so a column of any size asks only for the rows it shows.
//
// - Cells: the name column shows a text cell with the browser's object value of the row's item;
//   the branch column shows an arrow for an item that is no leaf. Row heights come from the
//   browser's `browser:heightOfRow:inColumn:` when the delegate answers it.
// - Selection: a user's proposal goes to `tableView:selectionIndexesForProposedSelection:`,
//   which asks the browser's delegate (`browser:selectionIndexesForProposedSelection:inColumn:`)
//   and keeps a single row when the browser does not allow multiple selection; after a change the
//   selected items are cached (`synchSelectionCache`) and the browser brings its columns in step.
#pragma once

#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOViewController.h"

#include <unordered_map>
#include <vector>

class QOBrowser;
class QOBrowserTableView;

class QOBrowserTableColumnViewController : public QOViewController,
                                           public QOTableViewDataSource,
                                           public QOTableViewDelegate {
    QO_CLASS(QOBrowserTableColumnViewController, QOViewController)
public:
    QOBrowserTableColumnViewController();
    QOBrowserTableColumnViewController* init();

    QOBrowser* browser() const;
    void _setBrowser(QOBrowser* browser);
    QOInteger columnIndex() const { return fColumnIndex; }
    void setColumnIndex(QOInteger index);

    // Makes the scroll view holding the table (the browser's table class), the table being its
    // document view; the view is the scroll view.
    void loadView() override;
    void viewDidLoad() override;
    QOBrowserTableView* tableView() const;
    QOBundle* nibBundle() const override;

    // -- The items. `representedObject` is the column's parent item.
    void setRepresentedObject(QOObject* object) override;
    QOObject* itemAtRow(QOInteger row);
    // -1 when the item is not among the rows fetched so far (every row is fetched for the search).
    QOInteger rowForItem(const QOObject* item);
    // Forgets the fetched children and reloads the table.
    void reloadData();
    // Forgets the fetched children only (they are asked again as rows show).
    void _forgetFetchedItems();
    // The table inserted rows at these indexes (of the rows after the insertion), or removed the
    // rows at these (of the rows before): the children fetched so far keep their rows, and the
    // new rows are asked for their items as they show.
    void _tableDidInsertRows(QOIndexSet* rows);
    void _tableDidRemoveRows(QOIndexSet* rows);

    // -- Selection.
    // The items of the selected rows, in row order (cached by synchSelectionCache).
    QOArray* selectedItems();
    virtual void synchSelectionCache();
    // Whether the browser adds a column for a selection of several items (false here).
    virtual bool shouldAddColumnForSelection();

    // -- The table's data source and delegate.
    QOInteger numberOfRowsInTableView(QOTableView* table) override;
    QOObject* tableView_objectValueForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                                      QOInteger row) override;
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                             QOInteger row) override;
    QOTableRowView* tableView_rowViewForRow(QOTableView* table, QOInteger row) override;
    double tableView_heightOfRow(QOTableView* table, QOInteger row) override;
    virtual bool selectionShouldChangeInTableView(QOTableView* table) override;
    QOIndexSet* tableView_selectionIndexesForProposedSelection(QOTableView* table,
                                                               QOIndexSet* proposed) override;
    QOString* tableView_typeSelectStringForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                                           QOInteger row) override;
    void tableViewSelectionDidChange(QONotification* note) override;
    // The heights are answered only when the browser's delegate answers them.
    bool respondsToSelector(QOSel selector) const override;

protected:
    ~QOBrowserTableColumnViewController() override;

private:
    void _fetchChildCount();

    QOWeak<QOBrowser> fBrowser;
    QOStrong<QOArray> fSelectedItems;
    std::unordered_map<QOInteger, QOStrong<QOObject>> fChildren; // the rows fetched so far
    QOInteger fColumnIndex = -1;
    QOInteger fChildCount = -1; // -1 until asked
};
