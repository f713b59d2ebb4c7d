// The default list-view columns: which columns a folder without stored settings shows, in which
// order, with which widths, alignment, sort direction and visibility.
#pragma once

#include "Browser/ColumnDesc.h"

#include <cstdint>
#include <vector>

class RENodeViewOptions {
public:
    // One row of the default table. The title key (a string-table key) and the cell kind travel
    // with the row for the list view; the operations below do not read them.
    struct DefaultColumn {
        TSortBy sortBy;
        const char* titleKey;
        uint32_t cellKind;
        int16_t alignment;
        uint16_t width;
        uint16_t minWidth;
        uint16_t maxWidth;
        uint16_t sortOrder;
        bool visible;
    };
    static const DefaultColumn kDefaultListViewColumn[8];

    // Replaces `columns` with the eight default columns, in order.
    static void GetColumnDefaults(std::vector<Browser::ColumnDesc>& columns);
    // Fills `column` from the default row of `key`; when no row has it, only the sort key changes.
    static void GetColumnDefaults(TSortBy key, Browser::ColumnDesc& column);
};
