/*
 * Turns a fixed table of list columns into column descriptions, either all of them in table order
 * or one looked up by its sort key.
 */
#include "Browser/RENodeViewOptions.h"

// The row order is the column order handed out, and the array size must match the reserve in
// GetColumnDefaults.
const RENodeViewOptions::DefaultColumn RENodeViewOptions::kDefaultListViewColumn[8] = {
    {'dnam', "N220", 'tinc', 0, 300, 80, 5000, 1, true}, {'modd', "N221", 'date', 0, 181, 80, 512, 2, true},
    {'ascd', "N222", 'date', 0, 181, 75, 512, 2, false}, {'logs', "N223", 'text', -1, 97, 40, 192, 2, true},
    {'kipl', "N224", 'text', 0, 115, 80, 512, 1, true},  {'ftat', "N225", 'text', 0, 100, 40, 256, 1, false},
    {'shvr', "N226", 'text', 0, 75, 50, 512, 1, false},  {'cmmt', "N227", 'text', 0, 300, 60, 7680, 1, false},
};

namespace {

Browser::ColumnDesc DescriptionOf(const RENodeViewOptions::DefaultColumn& row) {
    // Values are matched by position, so the order here must follow ColumnDesc; swapped widths
    // would still compile.
    return {row.sortBy, row.alignment, row.width, row.minWidth, row.maxWidth, row.sortOrder, row.visible};
}

} // namespace

void RENodeViewOptions::GetColumnDefaults(std::vector<Browser::ColumnDesc>& columns) {
    columns.clear();
    columns.reserve(8);
    for (const DefaultColumn& row : kDefaultListViewColumn)
        columns.push_back(DescriptionOf(row));
}

void RENodeViewOptions::GetColumnDefaults(TSortBy key, Browser::ColumnDesc& column) {
    for (const DefaultColumn& row : kDefaultListViewColumn) {
        if (row.sortBy == key) {
            column = DescriptionOf(row);
            return;
        }
    }
    column.property = key;
}
