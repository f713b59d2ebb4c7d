/*
 * Copies the rows of a requested change and postpones it while rows are being made; also logs
 * missing outline parents.
 */
#include "Platform/Toolkit/QOTableViewRowUpdates.h"

#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOTableSupport.h"

#include <string>

namespace QOTableRowUpdates {

void LogParentNotInOutline(const char* what, const char* outcome) {
    QOLogError(QOTableSupport::Log(),
               std::string(what) + ": the parent is not in the outline; nothing is " + outcome);
}

} // namespace QOTableRowUpdates

QOStrong<QOIndexSet> QOTableView::_openRowUpdate(QOIndexSet* indexes,
                                                 std::function<void(QOIndexSet*)> again) {
    if (!indexes || indexes->count() == 0) return nullptr;
    QOStrong<QOIndexSet> copy = QOStrong<QOIndexSet>::Adopt(static_cast<QOIndexSet*>(indexes->copy()));
    // The closure holds the copy, so later edits of the caller's set don't reach it; null then
    // means `again` takes over.
    if (_deferWhileMakingRows([again = std::move(again), copy] { again(copy.get()); })) return nullptr;
    return copy;
}
