// Names with accents as typing hands them to a name editor, and the bytes the file system then
// holds: the composed form, whether the accent came precomposed or as a combining mark after its
// letter. Rename tests of every view type each name into an item and check the stored bytes.
//
//     for (size_t i = 0; i < std::size(rovantest::kTypedAccentedNames); ++i) { ... }
//
// No gtest here.
#pragma once

#include <string_view>

namespace rovantest {

struct TypedAccentedName {
    std::u16string_view typed;
    const char* stored; // the bytes of the name on disk
};

inline constexpr TypedAccentedName kTypedAccentedNames[] = {
    {u"Caf\u00E9.txt", "Caf\xC3\xA9.txt"},  // precomposed
    {u"Nai\u0308ve.txt", "Na\xC3\xAFve.txt"}, // a combining mark after its letter
};

} // namespace rovantest
