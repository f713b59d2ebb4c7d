// Shared by the string tests: readable failure messages for TString values.
#pragma once

#include "Shared/TString.h"
#include "ItemInfo/TBaseFormatter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

inline void PrintTo(const TString& s, std::ostream* os) {
    *os << '"' << s.c_str() << '"';
}

namespace rovantest {

// The formatters' set-up starts the string module, as the process-wide set-up does; without it
// nothing counts as white space and the script converters do not exist.
class StringModuleTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
};

// Builds a TString from UTF-16 units (so that tests can hold unpaired surrogates).
inline TString U(std::u16string_view units) {
    TString s;
    s.SetFromUniChars(reinterpret_cast<const unsigned short*>(units.data()), static_cast<long>(units.size()));
    return s;
}

inline std::u16string Units(const TString& s) { return std::u16string(s.StringRef()->view()); }

} // namespace rovantest
