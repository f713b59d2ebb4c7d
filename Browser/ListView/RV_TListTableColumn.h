// RV_TListTableColumn: a column of the list. Besides what a table column keeps, it knows the sort
// key it shows (`mainProperty`, always derived from its identifier, so an unknown identifier makes
// a name column) and whether the list is sorted by it (`isSortColumn`, drawn by the header row).
//
// MakeBuiltinListTableColumns makes the fourteen built-in columns of the list in their initial
// order, each titled from the string table; the "ListView" view builder adds them to the outline.
//
// ShortNimbraStatusTextPreferredSize measures the short cloud status texts once per font: the
// status cells and the status column's header ask for it on every fill. Main thread only.
#pragma once

#include "Browser/DataSource/TSortBy.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/TRef.h"

#include <vector>

class QOFont;

class RV_TListTableColumn : public QOTableColumn {
    QO_CLASS(RV_TListTableColumn, QOTableColumn)
public:
    RV_TListTableColumn* initWithIdentifier(const QOString* identifier) override;
    RV_TListTableColumn* initWithCoder(QOCoder* coder) override;
    // A column loaded from an interface file: the sort key from the identifier it was given.
    void awakeFromNib();

    // Nothing when the identifier equals the current one; otherwise it is stored and the sort key
    // follows it.
    void setIdentifier(const QOString* identifier) override;

    TSortBy mainProperty() const { return _mainProperty; }
    void setMainProperty(TSortBy key);
    bool isSortColumn() const { return _isSortColumn; }
    void setIsSortColumn(bool isSortColumn);

    // A copy of the column (owned by the caller), the sort key carried over.
    RV_TListTableColumn* copyColumn();

protected:
    ~RV_TListTableColumn() override = default;

private:
    void updateMainPropertyFromIdentifier();

    TSortBy _mainProperty = 'dnam';
    bool _isSortColumn = false;
};

// The fourteen built-in columns, new, in this order: name, date
// modified, date created, size, kind, tags, version, comments (the default table's eight, titled
// "N220" to "N227"), then date last opened, date added, cloud status, shared by, last modified by
// and invitation status (titled with the column menu's texts). The size column's header is
// aligned right.
std::vector<TQORef<RV_TListTableColumn>> MakeBuiltinListTableColumns();

// The size of the widest short cloud status text in the font; measured once per font and kept
// for the process.
QOSize ShortNimbraStatusTextPreferredSize(QOFont* font);
