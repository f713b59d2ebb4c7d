#include "FindFile/Slices/RV_TSearchSliceController.h"

TString RV_TSearchSliceController::queryStringForSearchField() const { return TString(); }

long RV_TSearchSliceController::searchWhen() const { return 0; }

TString RV_TSearchSliceController::appendSearchWhen_toString(long, const TString& query) const { return query; }

TString RV_TSearchSliceController::generateQueryStringForScope_filteredSavedSearch(OSType, bool) const {
    return TString("(* = *)");
}
