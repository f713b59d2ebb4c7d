// The search's criteria rows and their query text: the clauses of rows and of their parts, the
// escaping of a text for a quoted query value, the text of a number, the kind groups, the display
// keys of the criterion codes and the built-in rows of a tag search and of a raw query.
//
// A criteria row is a dictionary: "criteria" (the attribute criterion, a string, then criterion
// codes, numbers), "displayValues" (parallel to "criteria": a menu choice's display key or a
// field's value), "rowType" (0 simple, 1 compound) and "subrows" (the rows of a compound row).
//
// Nothing a row holds reaches the query unquoted but the raw-query row's predicate (its purpose):
// a "FIELD" that is not an attribute name gives no clause, filter types that are not type
// identifiers are left out, and rows nested deeper than kMaximumCriteriaNesting are dropped.
// Everything here runs on the main thread; the kind groups may be asked for from any thread.
#pragma once

#include "FindFile/Slices/RV_TMDUserSearch.h"
#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>
#include <optional>

// How deep compound rows may nest; a row below that depth is dropped with everything inside it.
inline constexpr int kMaximumCriteriaNesting = 32;

// The text escaped for a double-quoted query value: every backslash, then every double quote and
// asterisk, gets a backslash before it, so that the value matches the text as it stands and
// cannot end the quotes (the query engine's own escaping).
TString QuoteForGlimra(const TString& text);
// The query text of a number: "%d" for a whole number within 32 bits, else "%lf" (six decimals),
// always with a full stop, whatever the locale.
TString StringForGlimra(KFNumberRef number);
TString StringForGlimra(double value);
// The kind groups: group name ("IMAGES", "DIRECTORIES", …) to its clause on _kMDItemGroupId. Made
// once, on first use from any thread, and never changed.
KFDictionaryRef CachedGroupNameToQueryDict();
// Whether a text may stand in a query as an attribute: a name the schema knows, one of the
// criteria's pseudo-attributes or a plain identifier ([A-Za-z_][A-Za-z0-9_]*).
bool IsQueryAttributeName(KFStringRef name);
// Whether a text may stand unquoted in a query as a type identifier (letters, digits, '.', '-',
// '_' and '+', beginning with a letter or digit).
bool IsQueryTypeIdentifier(KFStringRef type);

// The whole query of a search, as the search bar assembles it: the criteria query and the field
// query (either may be empty) combined for the scope, restricted to the filter content types (an
// array of type identifiers, in order; those that are not identifiers are left out), then given
// the search-when clause. "(* = *)" when nothing restricts it; empty only for a search-when
// value outside 0 to 5.
TString SlicesSearchQueryString(const TString& criteriaQuery, const TString& fieldQuery, uint32_t scope,
                                bool filteredSavedSearch, KFArrayRef filterContentTypes, int searchWhen);
// The query with the date clause of a search-when value (0: the query itself, 1 today, 2
// yesterday, 3 this week, 4 this month, 5 this year, on kMDItemLastUsedDate). Empty, and logged,
// for any other value.
TString SlicesAppendSearchWhen(int searchWhen, const TString& query);

// Stateless: the shared instance lives while someone holds it.
class RV_TSlicesInterpreter final : public QOObject {
    QO_CLASS(RV_TSlicesInterpreter, QOObject)
public:
    RV_TSlicesInterpreter* init();
    // The shared interpreter (autoreleased): the one a weak reference still reaches, else a new one.
    static RV_TSlicesInterpreter* sharedSlicesInterpreter();

    // The rows of a tag search (RV_TSearchCriteriaViewController::slicesForTag_andLabel).
    static TRef<KFArrayRef> slicesForTag_andLabel(const TString& tagName, int16_t label);
    // The row of a raw query (RV_TSearchCriteriaViewController::sliceForRawQueryString).
    static TRef<KFDictionaryRef> sliceForRawQueryString(const TString& rawQuery);

    // A new user search of the rows: their query as its filter, and the three switches the rows
    // set (absent when none did).
    TQORef<RV_TMDUserSearch> searchForRules(KFArrayRef rules) const;

    // The query of the rows: one row's clause alone, several joined with " && " in parentheses;
    // empty when no row has a clause. A row that sets a switch stores it through its pointer (when
    // given); the others leave it as it was.
    TString queryStringForRules_searchSystemFiles_fileNameOnly_searchNonRovanFiles(
        KFArrayRef rules, std::optional<bool>* searchSystemFiles, std::optional<bool>* fileNameOnly,
        std::optional<bool>* searchNonRovanFiles) const;
    // The clause of one row (empty for none). `depth` is the row's nesting below the list.
    TString queryDictionaryForRow_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses(
        KFDictionaryRef row, std::optional<bool>* searchSystemFiles, std::optional<bool>* fileNameOnly,
        std::optional<bool>* searchNonRovanFiles, bool skipOuterParentheses, int depth = 0) const;
    // The clause of one parts dictionary, with a compound row's sub-rows (empty for none).
    TString queryStringForParts_searchSystemFiles_fileNameOnly_searchNonRovanFiles_skipOuterParentheses_subRows(
        KFDictionaryRef parts, std::optional<bool>* searchSystemFiles, std::optional<bool>* fileNameOnly,
        std::optional<bool>* searchNonRovanFiles, bool skipOuterParentheses, KFArrayRef subRows,
        int depth = 0) const;
    // Applies one criterion (a code or an attribute string) and its display value to the parts.
    void queryStringDictionaryForCriterion_withDisplayValue_intoDictionary(KFTypeRef criterion,
                                                                           KFTypeRef displayValue,
                                                                           KFMutableDictionaryRef parts) const;

protected:
    ~RV_TSlicesInterpreter() override = default;
};
