// Table columns: the identifier, width and limits, header and data cells, sorting prototype and
// flags of one column of a table view.
//
// - The width stays within [minWidth, maxWidth]; setting a limit that the width breaks moves the
//   width to it (the minimum wins when the limits cross). A change of width is told to the table,
//   which lays its columns out again and posts the column-resize notification.
// - A hidden column keeps its width but takes none in the table.
// - Bindings: a column binds "value" (and, for a pop-up button data cell, "selectedIndex") itself.
//   Bound to "arrangedObjects.<key path>" of a controller, the value of a row is read through
//   the rest of the key path on the arranged object of that row (the object layer does not
//   observe through arrays), and a change of the arranged objects reloads the table. Any other
//   key path gives every row the one value there.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

class QOArray;
class QOCell;
class QOCoder;
class QODictionary;
class QOSortDescriptor;
class QOTableHeaderCell;
class QOTableView;
class QOTableColumnBinding;

using QOTableColumnResizingOptions = QOUInteger;
enum : QOTableColumnResizingOptions {
    QOTableColumnNoResizing = 0,
    QOTableColumnAutoresizingMask = 1,
    QOTableColumnUserResizingMask = 2,
};

// The binding a column exposes for a pop-up data cell's chosen item.
inline QOString* const QOSelectedIndexBinding = QOSTR("selectedIndex");

class QOTableColumn : public QOObject {
    QO_CLASS(QOTableColumn, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTableColumn();
    QOTableColumn* init() { return initWithIdentifier(nullptr); }
    virtual QOTableColumn* initWithIdentifier(const QOString* identifier);
    // Reads "identifier", "title", "width", "minWidth", "maxWidth", "resizingMask", "hidden",
    // "editable" and "headerToolTip" when present.
    virtual QOTableColumn* initWithCoder(QOCoder* coder);

    QOString* identifier() const { return fIdentifier.get(); }
    virtual void setIdentifier(const QOString* identifier);
    // The table the column belongs to (a back-pointer set by the table).
    QOTableView* tableView() const { return fTableView; }
    void setTableView(QOTableView* tableView) { fTableView = tableView; }

    // -- Width (100 by default, limits 10 and 100000).
    double width() const { return fWidth; }
    virtual void setWidth(double width);
    double minWidth() const { return fMinWidth; }
    virtual void setMinWidth(double width);
    double maxWidth() const { return fMaxWidth; }
    virtual void setMaxWidth(double width);
    // Autoresizing and user resizing by default.
    QOTableColumnResizingOptions resizingMask() const { return fResizingMask; }
    void setResizingMask(QOTableColumnResizingOptions mask) { fResizingMask = mask; }
    // The width of the header cell's natural size (kept within the limits).
    virtual void sizeToFit();

    // -- Flags.
    bool isHidden() const { return fHidden; }
    virtual void setHidden(bool hidden);
    bool isEditable() const { return fEditable; }
    void setEditable(bool editable) { fEditable = editable; }

    // -- Cells. The header cell shows the title; the data cell draws the rows of a cell-based
    // table (a copy per row, prepared by the table).
    QOTableHeaderCell* headerCell() const { return fHeaderCell.get(); }
    virtual void setHeaderCell(QOTableHeaderCell* cell);
    QOString* title() const;
    void setTitle(QOString* title);
    QOCell* dataCell() const { return fDataCell.get(); }
    virtual void setDataCell(QOCell* cell);
    // The cell for a row: the data cell.
    virtual QOCell* dataCellForRow(QOInteger row);

    // -- Sorting and tips.
    QOSortDescriptor* sortDescriptorPrototype() const { return fSortDescriptorPrototype.get(); }
    void setSortDescriptorPrototype(QOSortDescriptor* prototype);
    QOString* headerToolTip() const { return fHeaderToolTip.get(); }
    void setHeaderToolTip(const QOString* tip);

    // A column of the same class with the same settings and copies of its cells, in no table
    // (owned by the caller).
    QOObject* copy() const override;

    // -- Bindings ("value", "selectedIndex").
    void bind_toObject_withKeyPath_options(const QOString* binding, QOObject* observable,
                                           const QOString* keyPath, QODictionary* options) override;
    void unbind(const QOString* binding) override;
    QODictionary* infoForBinding(const QOString* binding) const override;
    QOArray* exposedBindings() const override;
    // The bound value of a row (borrowed or autoreleased), or null without a binding.
    QOObject* _boundValueForRow(QOInteger row) const;
    // The bound value read on a row's own object (an outline's item), or null.
    QOObject* _boundValueForObject(QOObject* rowObject) const;
    // The number of arranged objects of an "arrangedObjects." binding, or -1 without one.
    QOInteger _boundRowCount() const;
    bool _hasValueBinding() const;

protected:
    ~QOTableColumn() override;
    void dealloc() override;

private:
    friend class QOTableColumnBinding;
    void widthDidChange(double oldWidth);
    void boundContentDidChange();

    QOStrong<QOString> fIdentifier;
    QOTableView* fTableView = nullptr; // back-pointer: the table holds its columns
    QOStrong<QOTableHeaderCell> fHeaderCell;
    QOStrong<QOCell> fDataCell;
    QOStrong<QOSortDescriptor> fSortDescriptorPrototype;
    QOStrong<QOString> fHeaderToolTip;
    QOStrong<QOTableColumnBinding> fBinding;
    double fWidth = 100;
    double fMinWidth = 10;
    double fMaxWidth = 100000;
    QOTableColumnResizingOptions fResizingMask =
        QOTableColumnAutoresizingMask | QOTableColumnUserResizingMask;
    bool fHidden = false;
    bool fEditable = true;
};
