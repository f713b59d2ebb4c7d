// Two names from the file system, in the fast name order and as name digests. The fast
// comparison either does not decide (0) or orders the two as the locale comparison does, and in
// opposite directions when they are swapped; two different nonzero digests order them as the
// locale comparison does; digits runs of any length give a digest (or none) without overflow.
//
// Input: the bytes of the first name, a NUL byte, the bytes of the second name (each cut at a
// "/" or a further NUL, as a file system name ends there). Invalid UTF-8 reads as U+FFFD.
#include "support/FuzzSupport.h"

#include "Browser/DataSource/TOptimizedComparator.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/ICollator.h"
#include "Shared/TString.h"

#include <cstdint>
#include <string>
#include <string_view>

using rovanfuzz::Show;

namespace {

std::string_view FileSystemName(std::string_view bytes) {
    return bytes.substr(0, bytes.find_first_of(std::string_view("/\0", 2)));
}

int Sign(int c) {
    return (c > 0) - (c < 0);
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    static const bool sPrepared = [] {
        InitializeOptimizedComparator();
        PrepareOptimizedComparator();
        return true;
    }();
    (void)sPrepared;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view first = FileSystemName(input.substr(0, split));
    const std::string_view second =
        split == std::string_view::npos ? std::string_view() : FileSystemName(input.substr(split + 1));
    const TString a = rovanfuzz::Text(first), b = rovanfuzz::Text(second);
    const std::string pair = Show(a) + " / " + Show(b);

    const int full = Sign(GSystemLocaleCompare()(a, b));
    const int fast = FastCompareNames(a, b);
    QO_FATAL_CHECK(fast == -FastCompareNames(b, a), "the fast order is not antisymmetric: " + pair);
    QO_FATAL_CHECK(fast == 0 || fast == full, "the fast order " + std::to_string(fast) +
                                                  " differs from the locale's " + std::to_string(full) +
                                                  ": " + pair);

    const uint64_t da = StringCompareForSortingDigester(a, 0, 64),
                   db = StringCompareForSortingDigester(b, 0, 64);
    QO_FATAL_CHECK(da == StringCompareForSortingDigester(a.c_str(), 0, 64),
                   "the two digest forms differ: " + Show(a));
    if (da != kNoNameDigest && db != kNoNameDigest && da != db)
        QO_FATAL_CHECK((da < db ? -1 : 1) == full, "the digests order differently from the locale: " + pair);
}
