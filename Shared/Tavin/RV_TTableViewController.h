// The controllers of the library's simple tables (people lists, tag lists, suggestion and
// criteria rows) and the objects they show.
//
// - RV_IBaseTableViewController: the base shared with the outline controller. It makes its data
//   source (of the class dataSourceClass names) when its view is configured, sets the table up
//   (no horizontal spacing between cells, header titles aligned with the cells), adds columns
//   bound to the data source, filters selection proposals (rows holding a disabled control are
//   refused) and can keep chosen columns as wide as their widest content: it observes the data
//   source's arranged objects and refits 0.1 s after the last of a burst of changes.
// - RV_TTableViewController: the table's delegate; its data source is an RV_TTableViewDataSource.
// - RV_TTableViewDataSource: an array controller that binds the table's content, selection and
//   sort descriptors (and, for a cell-based table, each column's value) to itself, and keeps its
//   arranged objects sorted whenever the content changes.
// - RV_TTableViewItem: one row, a dictionary of column values by column identifier; columns bind
//   to "arrangedObjects.data.<identifier>".
//
// Main thread only.
#pragma once

#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOArrayController.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TTableView.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TKeyValueObserver.h"

#include <vector>

class QOCoder;
class QOMutableDictionary;
class QOObjectController;

namespace TTableViewDataSourceConstants {
// "arrangedObjects".
extern const TString kArrangedObjectsKeyPath;
} // namespace TTableViewDataSourceConstants

class RV_IBaseTableViewController : public RV_TViewController {
    QO_CLASS(RV_IBaseTableViewController, RV_TViewController)
public:
    // The class of the data source to make: the object controller here.
    virtual const QOClass* dataSourceClass() const;
    // The data source (null until the view is configured).
    QOObjectController* _dataSource() const { return fDataSource.get(); }

    // The base configuration, then a data source of dataSourceClass with no content when there
    // is none yet.
    void configureView() override;
    // A view other than the current one (taken without loading): a table gets no horizontal
    // spacing between its cells (the vertical one is kept) and its header aligns the titles with
    // the cells; then the base setView. The same view again changes nothing.
    void setView(QOView* view) override;
    // Adds the column to the table (loading it) and has the data source bind it.
    void addColumn(QOTableColumn* column);

    // -- Columns as wide as their content.
    QOIndexSet* columnIndexesToResizeToFitContents() const {
        return _columnIndexesToResizeToFitContents.get();
    }
    // A set equal to the current one changes nothing. Otherwise the observation of the
    // arranged objects stops, a copy of the set is kept and, when it is not empty and there is
    // a data source, the table stops autoresizing its columns, the arranged objects are observed
    // again and the widths are fitted at once. An empty or null set leaves the widths alone.
    void setColumnIndexesToResizeToFitContents(QOIndexSet* indexes);
    // Replaces the pending refit by one 0.1 s from now on the calling thread's run loop.
    virtual void arrangedObjectsChanged();
    // Each listed column (in ascending order, skipping those past the last column) becomes as
    // wide as the widest content of its rows, kept between its maximum and its minimum width (the
    // minimum wins); the width is set only when it changes. Every row is measured.
    virtual void updateColumnWidthsToFitContents();

    // The delegates' selection filter: an empty proposal as it is; rows past the end are
    // dropped, and so is a row in which a cell view answers isEnabled with false (a cell-based
    // row: whose prepared cell is missing or disabled). When nothing is left, the table's
    // current selection.
    QOIndexSet* selectionIndexesForProposedSelection(QOIndexSet* proposed);

protected:
    // The table the controller shows (the view as a table), without loading it.
    QOTableView* baseTableViewNoLoad() const;
    // Stops the observation and cancels the pending refit without waiting.
    void dealloc() override;

private:
    TQORef<QOObjectController> fDataSource; // _dataSource
    TQORef<QOIndexSet> _columnIndexesToResizeToFitContents;
    TRunAfterToken _updateColumnWidthsToFitContentsToken;
    TKeyValueObserver _arrangedObjectsObserver;
};

class RV_TTableViewDataSource;

class RV_TTableViewController : public RV_IBaseTableViewController, public QOTableViewDelegate {
    QO_CLASS(RV_TTableViewController, RV_IBaseTableViewController)
public:
    const QOClass* dataSourceClass() const override;
    RV_TTableViewDataSource* dataSource() const;
    // The view as the library's table, loading it / without loading it.
    RV_TTableView* tableView();
    RV_TTableView* tableViewNoLoad() const;

    // The base (which makes the data source), then the data source serves the table.
    void configureView() override;
    // A view other than the table: the new table's delegate becomes the controller and the old
    // one's none, the base setView runs, and the data source serves the new table.
    void setView(QOView* view) override;

    QOIndexSet* tableView_selectionIndexesForProposedSelection(QOTableView* table,
                                                               QOIndexSet* proposed) override;

protected:
    // The table lets go of the controller and the data source of the table.
    void dealloc() override;
};

class RV_TTableViewDataSource : public QOArrayController, public QOTableViewDataSource {
    QO_CLASS(RV_TTableViewDataSource, QOArrayController)
public:
    // Null becomes a new empty mutable array; after the platform initialiser the arranged
    // objects are rearranged by themselves; then initCommon and awakeCommon.
    RV_TTableViewDataSource* initWithContent(QOObject* content) override;
    // The platform initialiser, then initCommon (awakeCommon follows at awakeFromNib).
    RV_TTableViewDataSource* initWithCoder(QOCoder* coder) override;
    void awakeFromNib() override;
    // Hooks for subclasses; empty here.
    virtual void initCommon() {}
    virtual void awakeCommon() {}

    // The table served (weak; autoreleased), or null.
    RV_TTableView* tableView() const { return _weakTableView.Lock(); }
    // The same table again changes nothing. Otherwise the old table lets go of this data source
    // and of every binding made to it; then the new table's "content", "selectionIndexes" and
    // "sortDescriptors" bind to "arrangedObjects", "selectionIndexes" and "sortDescriptors" of
    // this object (each unless already bound to it), a cell-based table's columns bind too, and
    // the table takes this object as its data source.
    void setTableView(RV_TTableView* table);
    // Binds the column's "selectedIndex" (for a pop-up data cell) or "value" to
    // "arrangedObjects.data.<identifier>", unless that binding already names this object.
    void bindToTableColumn(QOTableColumn* column);
    // Undoes bindToTableColumn.
    void unbindFromTableColumn(QOTableColumn* column);
    // The content becomes a new empty mutable array.
    void clear();
    // replaceObject_withObject and replaceObjects_withObjects come from the array controller:
    // when the objects found and the new objects differ in number, the content stays as it was
    // and an error is logged.

    // No drops here; subclasses that take them override both.
    QODragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
        QOTableView* table, QODraggingInfo* info, QOInteger row, QOTableViewDropOperation operation) override;
    bool tableView_acceptDrop_row_dropOperation(QOTableView* table, QODraggingInfo* info, QOInteger row,
                                                QOTableViewDropOperation operation) override;

protected:
    // setTableView(null).
    void dealloc() override;

private:
    TQOWeakPtr<RV_TTableView> _weakTableView;
    std::vector<TKeyValueBinder> _keyValueBinders;
};

// What the table and outline data sources share when they hand themselves to a table.
namespace RV_TTableDataSourceCommon {
// The table lets go of the data source and the binders end (their bindings go with them; when
// the table itself has gone, they are only forgotten).
void ReleaseTable(QOTableView* oldTable, std::vector<TKeyValueBinder>& binders);
// Binds the table's binding to the key path of the data source, unless it is bound to it already.
void BindUnlessBound(std::vector<TKeyValueBinder>& binders, QOObject* receiver, QOString* binding,
                     QOObject* dataSource, const TString& keyPath);
// Whether handing the data source `table` changes anything: another table, or none while
// binders of a table that has gone are still held.
bool ChangesTable(QOTableView* current, QOTableView* table, const std::vector<TKeyValueBinder>& binders);
// Binds the table's "content", the selection binding and "sortDescriptors" to "arrangedObjects",
// the key path of the same name and "sortDescriptors" of the data source (each unless bound to it
// already).
void BindTable(std::vector<TKeyValueBinder>& binders, QOTableView* table, QOObject* dataSource,
               QOString* selectionBinding);
// "arrangedObjects.data.<identifier>" for a column.
TString ColumnKeyPath(QOTableColumn* column);
} // namespace RV_TTableDataSourceCommon

class RV_TTableViewItem : public QOObject {
    QO_CLASS(RV_TTableViewItem, QOObject)
public:
    // An empty data dictionary.
    virtual RV_TTableViewItem* init();
    // A new item of the same class whose data is a mutable copy of this one's (the values are
    // shared).
    QOObject* copy() const override;

    // Observable as "data" (read only).
    QOMutableDictionary* data() const { return _data.get(); }
    QOObject* objectForKey(const QOString* key) const;
    // Null removes the key, so a column bound to it shows nothing.
    void setObject_forKey(QOObject* object, const QOString* key);
    void removeObjectForKey(const QOString* key);

    // "data." followed by the key (autoreleased).
    static QOString* keyPathForKey(const QOString* key);

private:
    TQORef<QOMutableDictionary> _data;
};
