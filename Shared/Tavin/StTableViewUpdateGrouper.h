// Groups the row changes of a table or outline view into one update for a scope: begins the
// table's updates when made and ends them when the scope ends, on every exit path. Guards nest;
// each ends exactly the updates it began. Main thread only.
#pragma once

#include "Platform/Toolkit/QOTableView.h"
#include "Shared/TRef.h"

class StTableViewUpdateGrouper {
public:
    // Retains the table and tells it beginUpdates. A null table groups nothing.
    explicit StTableViewUpdateGrouper(QOTableView* table);
    // Tells the table endUpdates, then releases it. Nothing endUpdates raises leaves the guard.
    ~StTableViewUpdateGrouper();

    StTableViewUpdateGrouper(const StTableViewUpdateGrouper&) = delete;
    StTableViewUpdateGrouper& operator=(const StTableViewUpdateGrouper&) = delete;

private:
    TQORef<QOTableView> fTableView;
};
