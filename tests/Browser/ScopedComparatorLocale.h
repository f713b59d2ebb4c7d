#pragma once

#include "Browser/DataSource/TOptimizedComparator.h"

#include <unicode/uloc.h>

#include <string>

namespace rovantest {

// The current locale of the Unicode library for a scope (the comparator and the fast path's switch
// take the current locale), the environment's one again afterwards; the fast comparison is
// prepared again for it when the scope ends.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const std::string& identifier) : fSaved(uloc_getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(identifier.c_str(), &status);
    }
    ~ScopedDefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(fSaved.c_str(), &status);
        PrepareOptimizedComparator();
    }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    std::string fSaved;
};

} // namespace rovantest
