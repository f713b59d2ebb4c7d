// The collation library's collator that the name-sorting benchmarks take as their peer, set up as
// the locale comparison of names is (numeric, case- and width-insensitive, punctuation
// significant). Header-only, as the other bench helpers.
#pragma once

#include <unicode/ucol.h>

namespace rovanbench {

// An en_US collator for names, or null (with `err` set) when the library has none; the caller
// closes it.
inline UCollator* OpenNameCollator(UErrorCode& err) {
    err = U_ZERO_ERROR;
    UCollator* collator = ucol_open("en_US", &err);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &err);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &err);
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &err);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &err);
    if (U_FAILURE(err) && collator) {
        ucol_close(collator);
        collator = nullptr;
    }
    return collator;
}

} // namespace rovanbench
