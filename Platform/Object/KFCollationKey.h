// Collation keys of strings for the locale comparison of KFTypes.h.
#pragma once

#include "Platform/Object/KFTypes.h"

#include <string>

// Appends the collation key of the whole string under the flags and locale of
// KFStringCompareWithOptionsAndLocale and answers true: of two strings whose keys differ, the one
// with the smaller key (memcmp, a key that is a prefix of the other first:
// QOCollatorCompareSortKeys) is the one that comparison orders first; strings with equal keys are
// left to it (with kKFCompareForcedOrdering it may still tell them apart). Answers false and
// appends nothing when no collator can be made (the comparison then orders unit by unit).
bool KFStringAppendCollationKey(KFStringRef s, KFOptionFlags options, KFLocaleRef locale, std::string& key);
