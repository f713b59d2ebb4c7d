// The search's criteria rows and their query text: the escaping of a text for a quoted query
// value, the display keys of the criterion codes, and the built-in rows of a tag search.
//
// A criteria row is a dictionary: "criteria" (the attribute criterion, a string, then criterion
// codes, numbers), "displayValues" (parallel to "criteria": a menu choice's display key or a
// field's value), "rowType" (0 simple, 1 compound) and "subrows" (the rows of a compound row).
#pragma once

#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"
#include "Platform/Object/KFTypes.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>

// The text escaped for a double-quoted query value: every backslash, then every double quote and
// asterisk, gets a backslash before it, so that the value matches the text as it stands and
// cannot end the quotes (the query engine's own escaping).
TString QuoteForGlimra(const TString& text);

class RV_TSlicesInterpreter {
public:
    // The rows of a tag search (RV_TSearchCriteriaViewController::slicesForTag_andLabel).
    static TRef<KFArrayRef> slicesForTag_andLabel(const TString& tagName, int16_t label);
};
