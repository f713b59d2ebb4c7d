#include "Browser/DataSource/TOptimizedComparator.h"

#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCollator.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TString.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace {

constexpr auto kFastSortPreferenceID = static_cast<UDefaults::RegistryID>(107);

constexpr size_t kMaxTriviallyComparableLength = 64;
constexpr int kMaxDigitRun = 17;
constexpr uint64_t kMaxDigestRunValue = 30207; // plus 2560 fits in 15 bits
constexpr uint64_t kDigestRunBias = 2560;
constexpr int kMaxDigestLeadingZeros = 8;
constexpr uint8_t kDigestStopByte = 9;

// Written once, before any sorting, then only read.
std::array<int8_t, 128> gGlyphWeight{};
std::once_flag gGlyphWeightOnce;
std::atomic<bool> gUseOptimizedSort{false};

bool IsDigit(unsigned c) {
    return c >= '0' && c <= '9';
}
bool IsUpper(unsigned c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLetter(unsigned c) {
    return IsUpper(c) || (c >= 'a' && c <= 'z');
}
unsigned ToLower(unsigned c) {
    return IsUpper(c) ? c + ('a' - 'A') : c;
}

std::u16string_view Units(KFStringRef s) {
    return s->view();
}

// The unit at `i`, 0 past the end (the texts are walked as if NUL-terminated).
unsigned At(std::u16string_view s, size_t i) {
    return i < s.size() ? s[i] : 0;
}

void BuildGlyphWeights() {
    gGlyphWeight.fill(0);
    std::array<char16_t, 128> chars{};
    for (size_t i = 0; i < chars.size(); ++i)
        chars[i] = static_cast<char16_t>(i);
    // The locale's full comparison (case-insensitive, digits by value) through its keys: the
    // empty text (0) first, then the control characters the collators order themselves, by code
    // point before the tab, then the others by their keys. Each pair compares exactly as the full
    // comparison compares the two one-character texts, so the sort below places them as a sort by
    // that comparison does (equivalent characters keep whatever order it leaves them in).
    auto rank = [](char16_t c) { return c == 0 ? 0 : (QOCollatorOrdersControlCharacter(c) ? 1 : 2); };
    std::array<std::string, 128> keys;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (rank(static_cast<char16_t>(i)) != 2) continue;
        const unsigned short unit = static_cast<unsigned short>(i);
        TString text;
        text.SetFromUniChars(&unit, 1);
        TSystemLocaleCollator::AppendFullSortKey(text, false, true, keys[i]);
    }
    std::sort(chars.begin(), chars.end(), [&](char16_t a, char16_t b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb) return ra < rb;
        if (ra == 1) return a < b;
        return ra == 2 && QOCollatorCompareSortKeys(keys[a], keys[b]) < 0;
    });
    for (size_t p = 0; p < chars.size(); ++p) {
        const unsigned c = chars[p];
        if (IsUpper(c)) continue;
        gGlyphWeight[c] = static_cast<int8_t>(p);
        if (c >= 'a' && c <= 'z') gGlyphWeight[c - ('a' - 'A')] = static_cast<int8_t>(p);
    }
}

int Sign(int c) {
    return (c > 0) - (c < 0);
}

// A missing name comes last; answers true with the result when either is missing.
bool CompareMissing(KFStringRef a, KFStringRef b, int& result) {
    if (a && b) return false;
    result = !a && !b ? 0 : (!a ? 1 : -1);
    return true;
}

// Reads the digit run at `i`: skips its leading zeros (counted into `zeros`), answers false when
// more than kMaxDigitRun digits remain (the value would not fit), else the value.
bool ReadRun(std::u16string_view s, size_t& i, int64_t& zeros, int64_t& value) {
    while (At(s, i) == '0') {
        ++zeros;
        ++i;
    }
    value = 0;
    int digits = 0;
    while (IsDigit(At(s, i))) {
        if (++digits > kMaxDigitRun) return false;
        value = value * 10 + (At(s, i) - '0');
        ++i;
    }
    return true;
}

// The digester over a NUL-terminated unit sequence (UTF-8 bytes or UTF-16 units: any unit of
// 0x80 or above gives no digest, so both give the same digest).
template <class Next> uint64_t Digest(Next&& next, uint64_t prefix, uint64_t bits) {
    uint64_t acc = 0;
    int used = 0;
    int zeros = 0;
    unsigned c = next();
    auto append = [&](uint64_t value, int width) {
        acc = (acc << width) | value;
        used += width;
    };
    while (used < 64) {
        if (IsDigit(c)) {
            uint64_t value = 0;
            for (; IsDigit(c); c = next()) {
                if (c == '0' && value == 0) {
                    if (++zeros > kMaxDigestLeadingZeros) return kNoNameDigest;
                    continue;
                }
                // Checked per digit, so that a long run never overflows.
                value = value * 10 + (c - '0');
                if (value > kMaxDigestRunValue) return kNoNameDigest;
            }
            const uint64_t biased = value + kDigestRunBias;
            if (64 - used >= 16)
                append(biased, 16);
            else
                append(biased >> 8, 8);
            if (used >= 64) break;
        }
        if (c == 0) break;
        if (c < 0x20 || c >= 0x80) return kNoNameDigest;
        if (IsLetter(c)) {
            append(ToLower(c) | 0x80, 8);
            c = next();
            continue;
        }
        append(kDigestStopByte, 8);
        zeros = 0;
        break;
    }
    if (zeros > 0 && 64 - used >= 8) append(static_cast<uint64_t>(zeros), 8);
    const uint64_t value = used == 0 ? 0 : acc << (64 - used);
    if (bits >= 64) return value;
    if (bits == 0) return prefix;
    return (prefix << bits) | (value >> (64 - bits));
}

} // namespace

void InitializeOptimizedComparator() {
    std::call_once(gGlyphWeightOnce, BuildGlyphWeights);
}

void PrepareOptimizedComparator() {
    bool english = false;
    {
        QOAutoreleasePool pool;
        if (QOLocale* locale = QOLocale::currentLocale()) {
            const std::string identifier = locale->localeIdentifier()->utf8();
            english = identifier.substr(0, identifier.find_first_of("_-")) == "en";
        }
    }
    gUseOptimizedSort.store(english && RV_TUserDefaults::boolForRegID(kFastSortPreferenceID),
                            std::memory_order_release);
}

bool OptimizedComparatorEnabled() {
    return gUseOptimizedSort.load(std::memory_order_acquire);
}

int8_t GlyphWeight(unsigned char c) {
    return c < gGlyphWeight.size() ? gGlyphWeight[c] : 0;
}

bool IsTriviallyComparable(KFStringRef s) {
    if (!s || !OptimizedComparatorEnabled()) return false;
    int run = 0;
    for (char16_t u : Units(s)) {
        if (u >= 0x80) return false;
        run = IsDigit(u) ? run + 1 : 0;
        if (run > kMaxDigitRun) return false;
    }
    // ASCII only: as many UTF-8 bytes as units.
    return Units(s).size() <= kMaxTriviallyComparableLength;
}

bool NeedsNumericCompare(KFStringRef s) {
    if (!s) return false;
    for (char16_t u : Units(s))
        if (IsDigit(u) || !(IsLetter(u) || u == '.')) return true;
    return false;
}

int CompareAsUTF8String(KFStringRef a, KFStringRef b) {
    int result;
    if (CompareMissing(a, b, result)) return result;
    const std::u16string_view x = Units(a), y = Units(b);
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned p = ToLower(x[i]), q = ToLower(y[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    return Sign(static_cast<int>(x.size() > n) - static_cast<int>(y.size() > n));
}

int CompareAsNumericUTF8String(KFStringRef a, KFStringRef b) {
    int result;
    if (CompareMissing(a, b, result)) return result;
    const std::u16string_view x = Units(a), y = Units(b);
    size_t i = 0, j = 0;
    int64_t zerosA = 0, zerosB = 0;
    for (;;) {
        if (IsDigit(At(x, i)) && IsDigit(At(y, j))) {
            int64_t va = 0, vb = 0;
            // A run too long to read as a number is not decided here.
            if (!ReadRun(x, i, zerosA, va) || !ReadRun(y, j, zerosB, vb)) return 0;
            if (va != vb) return va < vb ? -1 : 1;
        }
        const unsigned p = At(x, i), q = At(y, j);
        // The weights cover ASCII only; other characters are left to the locale comparison.
        if (p >= 0x80 || q >= 0x80) return 0;
        const int wp = gGlyphWeight[p], wq = gGlyphWeight[q];
        if (wp != wq) return wp < wq ? -1 : 1;
        if (p == 0 || q == 0) break;
        ++i;
        ++j;
    }
    return zerosA == zerosB ? 0 : (zerosA < zerosB ? -1 : 1);
}

int FastCompareNames(KFStringRef a, KFStringRef b) {
    if (!IsTriviallyComparable(a) || !IsTriviallyComparable(b)) return 0;
    if (NeedsNumericCompare(a) || NeedsNumericCompare(b)) return CompareAsNumericUTF8String(a, b);
    return CompareAsUTF8String(a, b);
}

uint64_t StringCompareForSortingDigester(const char* utf8Name, uint64_t prefix, uint64_t bits) {
    if (!utf8Name) return kNoNameDigest;
    const char* p = utf8Name;
    return Digest(
        [&p]() -> unsigned {
            const unsigned c = static_cast<unsigned char>(*p);
            if (c != 0) ++p;
            return c;
        },
        prefix, bits);
}

uint64_t StringCompareForSortingDigester(const TString& name, uint64_t prefix, uint64_t bits) {
    const std::u16string_view units = Units(name.StringRef());
    size_t i = 0;
    return Digest(
        [&]() -> unsigned {
            // An embedded NUL ends the text, as it ends the UTF-8 form.
            const unsigned c = At(units, i);
            if (c != 0) ++i;
            return c;
        },
        prefix, bits);
}

bool NameDigestsSupported(TSortBy sortKey, bool hasGroupManager, int32_t containerType) {
    return sortKey == 'dnam' && !hasGroupManager && containerType != 3;
}

uint64_t NodeNameDigest(const TString* displayName, bool isFolderLike, bool foldersFirst, bool increasing) {
    if (!displayName) return kNoNameDigest;
    if (!foldersFirst) return StringCompareForSortingDigester(*displayName, 0, 64);
    return StringCompareForSortingDigester(*displayName, (increasing != isFolderLike) ? 1 : 0, 63);
}
