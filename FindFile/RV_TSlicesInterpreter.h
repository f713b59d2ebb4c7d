// The search's criteria rows and their query text: the escaping of a text for a quoted query
// value, the display keys of the criterion codes, and the built-in rows of a tag search.
//
// A criteria row is a dictionary: "criteria" (the attribute criterion, a string, then criterion
// codes, numbers), "displayValues" (parallel to "criteria": a menu choice's display key or a
// field's value), "rowType" (0 simple, 1 compound) and "subrows" (the rows of a compound row).
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>

// The text escaped for a double-quoted query value: every backslash, then every double quote and
// asterisk, gets a backslash before it, so that the value matches the text as it stands and
// cannot end the quotes (the query engine's own escaping).
TString QuoteForGlimra(const TString& text);

class RV_TSearchCriteriaViewController {
public:
    // What a row shows for a criterion: for a criterion code (a number), its display key ("is",
    // "is not", "of the following are true", …; the empty string for a value field or a code
    // without one); for an attribute criterion (a string), the string itself. Empty for anything
    // else.
    static TString displayValueForCriterion(KFTypeRef criterion);

    // The simple row "user tags is NAME": criteria kMDItemUserTags, 103, 104.
    static TRef<KFDictionaryRef> tagNameMatchSlice(const TString& tagName);
    // The compound row "all of: label is LABEL, user tags is not empty".
    static TRef<KFDictionaryRef> labelMatchSlice(int16_t label);
    // The two rows of a tag search: the tag's name row (with a label other than 0, the compound
    // "any of: the name row, the label row"), then the row that includes system files.
    static TRef<KFArrayRef> slicesForTag_andLabel(const TString& tagName, int16_t label);
};

class RV_TSlicesInterpreter {
public:
    // The rows of a tag search (RV_TSearchCriteriaViewController::slicesForTag_andLabel).
    static TRef<KFArrayRef> slicesForTag_andLabel(const TString& tagName, int16_t label);
};
