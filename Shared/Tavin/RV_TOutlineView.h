// The hierarchical twins of the library's table classes: the outline view, its controller, a
// tree controller that binds itself to the outline, and the row object with children.
//
// They behave as their table counterparts (RV_TTableView.h, RV_TTableViewController.h) except
// where said here: the outline asks only the cell-based first-click question and announces no
// moves; the controller refits fitted columns at once when an item expands or collapses; the data
// source binds the selection index paths, binds every column's value (view-based or not), reads
// children at "children" and leaves at "isLeaf" unless an interface file set other key paths, and
// does not rearrange by itself. Main thread only.
#pragma once

#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOTreeController.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TTableView.h"
#include "Shared/Tavin/RV_TTableViewController.h"
#include "Shared/Tavin/TKeyValueBinder.h"

#include <vector>

class QOArray;
class QOCoder;
class QOMutableArray;
class QONotification;

class RV_TOutlineView : public QOOutlineView {
    QO_CLASS(RV_TOutlineView, QOOutlineView)
public:
    RV_TOutlineView* initWithFrame(QORect frame) override;
    RV_TOutlineView* initWithCoder(QOCoder* coder) override;
    void awakeFromNib() override;
    virtual void initCommon();
    virtual void awakeCommon() {}

    bool acceptsFirstMouse() const { return _acceptsFirstMouse; }
    void setAcceptsFirstMouse(bool flag) { _acceptsFirstMouse = flag; }
    // Inside a row and a column: AcceptsFirstMouse of the prepared cell there and its frame
    // (true when there is no cell, as in a view-based outline, or the cell does not answer);
    // elsewhere acceptsFirstMouse.
    bool acceptsFirstMouse(QOEvent* event) override;

    bool autoforwardsScrollWheelEvents() const;
    void setAutoforwardsScrollWheelEvents(bool flag);
    QOControlSize controlSize() const;
    void setControlSize(QOControlSize size) override;
    void addTableColumn(QOTableColumn* column) override;
    void _windowChangedKeyState() override;
    void drawRect(QORect dirtyRect) override;

private:
    bool _acceptsFirstMouse = true;
};

class RV_TOutlineViewDataSource;

class RV_TOutlineViewController : public RV_IBaseTableViewController, public QOOutlineViewDelegate {
    QO_CLASS(RV_TOutlineViewController, RV_IBaseTableViewController)
public:
    const QOClass* dataSourceClass() const override;
    RV_TOutlineViewDataSource* dataSource() const;
    RV_TOutlineView* outlineView();
    RV_TOutlineView* outlineViewNoLoad() const;

    // The base (which makes the data source), then the data source serves the outline.
    void configureView() override;
    // A view other than the outline: the delegate moves to the new outline, which stops
    // resizing its outline column by itself; then the base setView and the data source serves
    // the new outline.
    void setView(QOView* view) override;

    QOIndexSet* outlineView_selectionIndexesForProposedSelection(QOOutlineView* outline,
                                                                 QOIndexSet* proposed) override;
    // Refit at once, without the delay of content changes.
    void outlineViewItemDidExpand(QONotification* note) override;
    void outlineViewItemDidCollapse(QONotification* note) override;

protected:
    void dealloc() override;
};

class RV_TOutlineViewDataSource : public QOTreeController, public QOOutlineViewDataSource {
    QO_CLASS(RV_TOutlineViewDataSource, QOTreeController)
public:
    // Null becomes a new empty mutable array; then initCommon and awakeCommon.
    RV_TOutlineViewDataSource* initWithContent(QOObject* content) override;
    RV_TOutlineViewDataSource* initWithCoder(QOCoder* coder) override;
    void awakeFromNib() override;
    virtual void initCommon() {}
    // The children key path "children" and the leaf key path "isLeaf", each only when none is
    // set yet (an interface file's own win).
    virtual void awakeCommon();

    RV_TOutlineView* outlineView() const { return _weakOutlineView.Lock(); }
    // As the table data source's setTableView, with "selectionIndexPaths" for the selection and
    // every column bound.
    void setOutlineView(RV_TOutlineView* outline);
    // Binds the column's "value" to "arrangedObjects.data.<identifier>", unless bound to this
    // object already.
    void bindToTableColumn(QOTableColumn* column);
    void unbindFromTableColumn(QOTableColumn* column);
    void clear();
    // Every item of the content in depth-first pre-order (a new array, autoreleased).
    QOArray* flattenedContent() const;

    QODragOperation outlineView_validateDrop_proposedItem_proposedChildIndex(QOOutlineView* outline,
                                                                             QODraggingInfo* info,
                                                                             QOObject* item,
                                                                             QOInteger childIndex) override;
    bool outlineView_acceptDrop_item_childIndex(QOOutlineView* outline, QODraggingInfo* info, QOObject* item,
                                                QOInteger childIndex) override;

protected:
    void dealloc() override;

private:
    TQOWeakPtr<RV_TOutlineView> _weakOutlineView;
    std::vector<TKeyValueBinder> _keyValueBinders;
};

class RV_TOutlineViewItem : public RV_TTableViewItem {
    QO_CLASS(RV_TOutlineViewItem, RV_TTableViewItem)
public:
    // The base, then no children.
    RV_TOutlineViewItem* init() override;
    // The base copy, then a mutable copy of the children (the child items are shared) and the
    // leaf flag.
    QOObject* copy() const override;

    // Observable as "children" (read only) and "isLeaf".
    QOMutableArray* children() const { return _children.get(); }
    bool isLeaf() const { return _isLeaf; }
    void setIsLeaf(bool leaf) { _isLeaf = leaf; }

    // The descendants in depth-first pre-order: each child, then (unless it is a leaf) its own
    // flattened children (a new array, autoreleased).
    QOArray* flattenedChildren() const;

private:
    TQORef<QOMutableArray> _children;
    bool _isLeaf = false;
};
