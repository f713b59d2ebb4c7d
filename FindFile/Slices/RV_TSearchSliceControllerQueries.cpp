// The search bar's query text: the field's query, the search-when clause and the whole search.
#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/Slices/RV_TMDUserSearch.h"
#include "FindFile/Slices/RV_TSearchSliceController.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/QOString.h"

#include <unicode/uchar.h>

#include <string>

TString RV_TSearchSliceController::queryStringForSearchField() const {
    // The plain field's text; there is no suggestions field whose own query would take its place.
    QOSearchField* field = currentSearchField();
    QOString* text = field ? field->stringValue() : nullptr;
    if (!text) return TString();
    const std::u16string_view units = text->view();
    // start and end close in on the text from both ends, so white space inside it stays. For "  ab
    // " (5 units) they stop at 2 and 4, and substr(2, 2) yields "ab". Text of white space alone
    // ends with start == end and counts as no query.
    size_t start = 0, end = units.size();
    while (start < end && u_isUWhiteSpace(units[start])) ++start;
    while (end > start && u_isUWhiteSpace(units[end - 1])) --end;
    if (start == end) return TString();
    TAutoRef<KFStringRef> trimmed(QOString::newWithU16String(std::u16string(units.substr(start, end - start))));
    TAutoRef<KFStringRef> clause(_MDQueryCreateQueryStringToMatchDisplayName(trimmed.get()));
    return clause ? TString(clause.get()) : TString();
}

long RV_TSearchSliceController::searchWhen() const {
    return 0;
}

TString RV_TSearchSliceController::appendSearchWhen_toString(long searchWhen, const TString& query) const {
    // The range test runs on the long, before the cast to int, so a value too large for an int
    // becomes -1 instead of wrapping into the range -1 to 5.
    return SlicesAppendSearchWhen(searchWhen < -1 || searchWhen > 5 ? -1 : int(searchWhen), query);
}

TString RV_TSearchSliceController::generateQueryStringForScope_filteredSavedSearch(OSType scope,
                                                                                 bool filteredSavedSearch) const {
    // Each link may be missing: without a controller, a search or a filter the criteria part is
    // the empty string, and the call below still gets the field's query, the scope and the types.
    RV_TSearchCriteriaViewController* criteria = criteriaController();
    RV_TMDUserSearch* search = criteria ? criteria->search() : nullptr;
    const TString criteriaQuery = search && search->filter() ? TString(search->filter()) : TString();
    TQORef<QOArray> types = searchFilterUTIs();
    const long when = searchWhen();
    return SlicesSearchQueryString(criteriaQuery, queryStringForSearchField(), scope, filteredSavedSearch, types.get(),
                                   when < -1 || when > 5 ? -1 : int(when));
}
