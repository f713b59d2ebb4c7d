// Shared by the string tests: readable failure messages for TString values.
#pragma once

#include "Shared/TString.h"

#include <ostream>

inline void PrintTo(const TString& s, std::ostream* os) {
    *os << '"' << s.c_str() << '"';
}
