// The view settings of one folder as the list, icon and column views bind to them. So far only
// the class operations are here: the translation between sort keys and the small numbers and
// identifier strings under which the view-options pane and the stored settings keep an
// arrangement (see Browser/README.md for what is not there yet).
#pragma once

#include "Browser/DataSource/TSortBy.h"
#include "Platform/Object/QOObject.h"

class RV_TNodeViewSettings : public QOObject {
    QO_CLASS(RV_TNodeViewSettings, QOObject)
public:
    // Icon arrangement index (0 'none', 2 'grid', 4 'dnam' ... 12 'mdSi'); a key not in the table
    // gives 4, the index of 'dnam'.
    static long iconViewArrangeByForSortBy(TSortBy key);
    // The key at an icon arrangement index; 1, 3 and every index below 2 or above 12 give 'none'.
    static TSortBy sortByForIconViewArrangeBy(long index);
    // Column arrangement index (0 'dnam' ... 8 'mdSi'); a key not listed gives 0.
    static long columnViewArrangeByForSortBy(TSortBy key);
    // The key at a column arrangement index; an index outside 1 to 8 gives 'dnam'.
    static TSortBy sortByForColumnViewArrangeBy(long index);
    // The list column identifier of a node property code: the name-like codes give the name
    // column's, 'inpr' the size column's, anything else its key's (the name column's when none).
    static KFStringRef listViewColumnIdentifierForProperty(uint32_t property);
};
