// One list-view column: the property it shows, its alignment, widths, sort direction and
// visibility. 16 bytes in memory, as the stored column lists and the list view expect.
#pragma once

#include "Browser/DataSource/TSortBy.h"

#include <cstdint>

namespace Browser {

struct ColumnDesc {
    TSortBy property = 'none';
    int16_t alignment = 1;
    uint16_t width = 0;
    uint16_t minWidth = 0;
    uint16_t maxWidth = 0;
    uint16_t sortOrder = 1; // 1 ascending, any other value descending
    bool visible = true;

    friend bool operator==(const ColumnDesc&, const ColumnDesc&) = default;
};

static_assert(sizeof(ColumnDesc) == 16, "a column description is 16 bytes");

} // namespace Browser
