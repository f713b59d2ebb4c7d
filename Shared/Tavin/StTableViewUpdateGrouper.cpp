#include "Shared/Tavin/StTableViewUpdateGrouper.h"

StTableViewUpdateGrouper::StTableViewUpdateGrouper(QOTableView* table) : fTableView(table) {
    // Should beginUpdates raise, the holder gives the table back as the exception leaves.
    if (fTableView) fTableView->beginUpdates();
}

StTableViewUpdateGrouper::~StTableViewUpdateGrouper() {
    try {
        if (fTableView) fTableView->endUpdates();
    } catch (...) {
        // The end of an update scope never throws out of the guard.
    }
}
