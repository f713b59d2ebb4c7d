#include "Platform/Text/QOCollator.h"

#include <unicode/putil.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <iterator>
#include <string>

// The locale's own collator orders every text that holds none of the control characters it
// ignores; the collator with those characters ordered (made from rules, which costs milliseconds
// per locale and far more for the large tables of some languages) is made only when a text holds
// one. Both give the same order and the same key bytes to every other text.
struct QOCollator {
    UCollator* collator = nullptr; // the locale's collator, configured
    bool zerosBreakTies = false;   // digits as numbers: fewer leading zeros first among equals
    std::string locale;
    uint32_t options = 0;
    mutable std::once_flag withControlsOnce;
    mutable UCollator* withControls = nullptr; // made on first need; null when it cannot be made
};

namespace {

// The collation locale: the first non-empty of LC_ALL, LC_COLLATE and LANG, without its code set
// and modifier ("de_CH.UTF-8@euro" is "de_CH"); the C and POSIX locales use the root order.
std::string ReadCollationLocale() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    if (!value) return std::string();
    std::string id(value);
    id = id.substr(0, id.find_first_of(".@"));
    if (id == "C" || id == "POSIX") return std::string();
    for (char c : id)
        if (!(c == '_' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9')))
            return std::string();
    return id;
}

const std::string& CollationLocale() {
    static const std::string sLocale = ReadCollationLocale();
    return sLocale;
}

// The meaningful option bits, packed into a slot index.
constexpr uint32_t kOptionBits[] = {kQOCollateComposeInsensitiveMask,     kQOCollateWidthInsensitiveMask,
                                    kQOCollateCaseInsensitiveMask,        kQOCollateDiacritInsensitiveMask,
                                    kQOCollatePunctuationSignificantMask, kQOCollateDigitsOverrideMask,
                                    kQOCollateDigitsAsNumberMask,         kQOCollateLeadingZerosMask};
constexpr size_t kSlotCount = size_t(1) << std::size(kOptionBits);

// Bits 0x2 to 0x10 and 0x8000 to 0x40000, side by side (every comparison asks for its collator).
size_t SlotOf(uint32_t options) {
    static_assert(kQOCollateComposeInsensitiveMask == 0x2 && kQOCollateDiacritInsensitiveMask == 0x10 &&
                  kQOCollatePunctuationSignificantMask == 0x8000 && kQOCollateLeadingZerosMask == 0x40000);
    return ((options >> 1) & 0xF) | (((options >> 15) & 0xF) << 4);
}

// A collator that could not be made is remembered, so that a failing locale costs one attempt.
QOCollator gUnavailable;

std::array<std::atomic<const QOCollator*>, kSlotCount> gSlots{};
std::mutex gMakeMutex;

// A locale's collator, with the control characters that the collation tables ignore
// (U+0001 to U+0008, U+000E to U+001F, U+007F) given an order of their own: before the tab, by
// code point. Names may hold them, and an ignored character would make names that differ compare
// equal (and a character-by-character order disagree with this one).
UCollator* OpenLocaleCollator(const char* locale) {
    UErrorCode err = U_ZERO_ERROR;
    UCollator* base = ucol_open(locale, &err);
    if (U_FAILURE(err) || !base) {
        if (base) ucol_close(base);
        return nullptr;
    }
    int32_t length = 0;
    const UChar* localeRules = ucol_getRules(base, &length);
    std::u16string rules(reinterpret_cast<const char16_t*>(localeRules), static_cast<size_t>(length));
    ucol_close(base);
    // Each one just before the next: "&[before 1]'<next>'<'<c>'", from the last down.
    char16_t next = u'\t';
    for (char16_t c = 0x7F; c >= 1; --c) {
        if ((c >= 0x09 && c <= 0x0D) || (c >= 0x20 && c < 0x7F)) continue;
        rules += u"&[before 1]'";
        rules += next;
        rules += u"'<'";
        rules += c;
        rules += u"'";
        next = c;
    }
    UParseError parseError;
    UCollator* c =
        ucol_openRules(reinterpret_cast<const UChar*>(rules.data()), static_cast<int32_t>(rules.size()),
                       UCOL_DEFAULT, UCOL_DEFAULT_STRENGTH, &parseError, &err);
    if (U_FAILURE(err) || !c) {
        if (c) ucol_close(c);
        return nullptr;
    }
    return c;
}

// The number of leading zeros of the text's digit runs ('0' to '9'): the zeros of a run before
// its first other digit.
size_t LeadingZeros(const char16_t* units, size_t length) {
    size_t zeros = 0;
    bool inRun = false, leading = false;
    for (size_t i = 0; i < length; ++i) {
        const char16_t u = units[i];
        if (u < u'0' || u > u'9') {
            inRun = false;
            continue;
        }
        if (!inRun) leading = true;
        inRun = true;
        if (u != u'0') leading = false;
        if (leading) ++zeros;
    }
    return zeros;
}

// Maps the option bits to the collation library's attributes:
// - accents, case and width: diacritic-insensitive compares base letters only (primary strength);
//   case- or width-insensitive compares letters and accents (secondary strength), and a
//   case-sensitive comparison then adds the case level, which tells capital from small letters
//   but not full-width from half-width forms; with neither bit every variant counts (tertiary).
//   Folding case while keeping width has no attribute of its own and folds width too.
// - compose-insensitive: canonical normalization on.
// - punctuation significant: punctuation and blanks are not ignorable (otherwise shifted away).
// - digits as numbers: numeric ordering. Digits override needs no attribute: the collation
//   tables already order digits as digits in every locale.
bool Configure(UCollator* c, uint32_t options) {
    UErrorCode err = U_ZERO_ERROR;
    const bool caseInsensitive = options & kQOCollateCaseInsensitiveMask;
    const bool widthInsensitive = options & kQOCollateWidthInsensitiveMask;
    UColAttributeValue strength = UCOL_TERTIARY;
    if (options & kQOCollateDiacritInsensitiveMask)
        strength = UCOL_PRIMARY;
    else if (caseInsensitive || widthInsensitive)
        strength = UCOL_SECONDARY;
    ucol_setAttribute(c, UCOL_STRENGTH, strength, &err);
    ucol_setAttribute(c, UCOL_CASE_LEVEL,
                      (!caseInsensitive && strength != UCOL_TERTIARY) ? UCOL_ON : UCOL_OFF, &err);
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE,
                      (options & kQOCollateComposeInsensitiveMask) ? UCOL_ON : UCOL_OFF, &err);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING,
                      (options & kQOCollatePunctuationSignificantMask) ? UCOL_NON_IGNORABLE : UCOL_SHIFTED,
                      &err);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION,
                      (options & kQOCollateDigitsAsNumberMask) ? UCOL_ON : UCOL_OFF, &err);
    return U_SUCCESS(err);
}

QOCollator* Make(const char* locale, uint32_t options) {
    UErrorCode err = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale, &err);
    if (U_FAILURE(err) || !c || !Configure(c, options)) {
        if (c) ucol_close(c);
        return nullptr;
    }
    // The collation tables ignore leading zeros of numbers ("7" equals "07"); with the leading
    // zeros bit, names that differ only there are told apart by their number of leading zeros,
    // the fewer first.
    const uint32_t zeros = kQOCollateDigitsAsNumberMask | kQOCollateLeadingZerosMask;
    QOCollator* made = new QOCollator;
    made->collator = c;
    made->zerosBreakTies = (options & zeros) == zeros;
    made->locale = locale;
    made->options = options;
    return made;
}

// The control characters given an order of their own (see OpenLocaleCollator).
bool IsOrderedControl(char16_t u) {
    return (u >= 0x01 && u <= 0x08) || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

// Asked before every comparison: eight units at a time (the last eight overlapping the ones
// before when the length is no multiple of eight) are looked at for any below U+0020 or equal to
// U+007F, and only a text that has one is looked at unit by unit (tabs and line breaks are not
// among the ordered characters).
bool HoldsOrderedControl(const char16_t* units, size_t length) {
    using Lanes = uint16_t __attribute__((vector_size(16)));
    constexpr size_t kLanes = sizeof(Lanes) / sizeof(char16_t);
    auto lowIn = [units](size_t at) {
        Lanes lanes;
        std::memcpy(&lanes, units + at, sizeof lanes);
        const Lanes hits = (lanes < 0x20) | (lanes == 0x7F);
        uint64_t words[2];
        std::memcpy(words, &hits, sizeof words);
        return (words[0] | words[1]) != 0;
    };
    bool low = false;
    if (length >= kLanes) {
        for (size_t i = 0; i + kLanes <= length && !low; i += kLanes)
            low = lowIn(i);
        if (!low && length % kLanes) low = lowIn(length - kLanes);
    } else {
        for (size_t i = 0; i < length; ++i)
            low |= units[i] < 0x20 || units[i] == 0x7F;
    }
    if (!low) return false;
    for (size_t i = 0; i < length; ++i)
        if (IsOrderedControl(units[i])) return true;
    return false;
}

// The collator for texts that hold an ordered control character, made on first need. Should it
// fail, the locale's collator serves (the control characters are then ignored).
const UCollator* CollatorWithControls(const QOCollator* collator) {
    std::call_once(collator->withControlsOnce, [collator] {
        UCollator* c = OpenLocaleCollator(collator->locale.c_str());
        if (c && !Configure(c, collator->options)) {
            ucol_close(c);
            c = nullptr;
        }
        collator->withControls = c;
    });
    return collator->withControls ? collator->withControls : collator->collator;
}

// The collator that orders these texts.
const UCollator* CollatorFor(const QOCollator* collator, const char16_t* a, size_t aLength,
                             const char16_t* b = nullptr, size_t bLength = 0) {
    if (HoldsOrderedControl(a, aLength) || HoldsOrderedControl(b, bLength))
        return CollatorWithControls(collator);
    return collator->collator;
}

// After the collation key: a 0 byte (no byte of the key is 0, so a key that is a prefix of the
// other still orders first), then the count of leading zeros, high byte first.
void AppendZerosKey(size_t zeros, std::string& key) {
    key.push_back('\0');
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(zeros, UINT32_MAX));
    for (int shift = 24; shift >= 0; shift -= 8)
        key.push_back(static_cast<char>((n >> shift) & 0xFF));
}

} // namespace

struct QOCollatorLocaleTable {
    std::string identifier;
    mutable std::array<std::atomic<const QOCollator*>, kSlotCount> slots{};
};

namespace {

constexpr size_t kMostLocaleTables = 64;
std::array<std::atomic<QOCollatorLocaleTable*>, kMostLocaleTables> gTables{};

} // namespace

const QOCollatorLocaleTable* QOCollatorTableForLocale(const char* localeIdentifier) {
    if (!localeIdentifier) localeIdentifier = "";
    for (auto& entry : gTables) {
        QOCollatorLocaleTable* t = entry.load(std::memory_order_acquire);
        if (!t) break;
        if (t->identifier == localeIdentifier) return t;
    }
    std::lock_guard<std::mutex> lock(gMakeMutex);
    for (auto& entry : gTables) {
        QOCollatorLocaleTable* t = entry.load(std::memory_order_relaxed);
        if (!t) {
            t = new QOCollatorLocaleTable;
            t->identifier = localeIdentifier;
            entry.store(t, std::memory_order_release);
            return t;
        }
        if (t->identifier == localeIdentifier) return t;
    }
    return nullptr;
}

const QOCollator* QOCollatorForLocaleAndOptions(const QOCollatorLocaleTable* table, uint32_t options) {
    if (!table) return nullptr;
    auto& slot = table->slots[SlotOf(options)];
    const QOCollator* c = slot.load(std::memory_order_acquire);
    if (!c) {
        std::lock_guard<std::mutex> lock(gMakeMutex);
        c = slot.load(std::memory_order_relaxed);
        if (!c) {
            QOCollator* made = Make(table->identifier.c_str(), options);
            c = made ? made : &gUnavailable;
            slot.store(c, std::memory_order_release);
        }
    }
    return c == &gUnavailable ? nullptr : c;
}

bool QOCollatorOrdersControlCharacter(char16_t unit) {
    return IsOrderedControl(unit);
}

const char* QOCollationLocaleIdentifier() {
    return CollationLocale().c_str();
}

void QOCollatorReadEnvironment() {
    (void)CollationLocale();
    (void)u_getDataDirectory();
    (void)uloc_getDefault();
}

const QOCollator* QOCollatorForOptions(uint32_t options) {
    std::atomic<const QOCollator*>& slot = gSlots[SlotOf(options)];
    const QOCollator* c = slot.load(std::memory_order_acquire);
    if (!c) {
        std::lock_guard<std::mutex> lock(gMakeMutex);
        c = slot.load(std::memory_order_relaxed);
        if (!c) {
            QOCollator* made = Make(CollationLocale().c_str(), options);
            c = made ? made : &gUnavailable;
            slot.store(c, std::memory_order_release);
        }
    }
    return c == &gUnavailable ? nullptr : c;
}

int32_t QOCollatorCompareStrings(const QOCollator* collator, const char16_t* a, size_t aLength,
                                 const char16_t* b, size_t bLength, bool* equivalent, int32_t* order) {
    if (!collator || !collator->collator || aLength > size_t(INT32_MAX) || bLength > size_t(INT32_MAX))
        return kQOCollatorUnavailableErr;
    int32_t result;
    // The same units compare equal under every option set.
    if (aLength == bLength && (aLength == 0 || std::memcmp(a, b, aLength * sizeof(char16_t)) == 0)) {
        result = 0;
    } else {
        UCollationResult r = ucol_strcoll(CollatorFor(collator, a, aLength, b, bLength), a,
                                          static_cast<int32_t>(aLength), b, static_cast<int32_t>(bLength));
        result = r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
        if (result == 0 && collator->zerosBreakTies) {
            const size_t za = LeadingZeros(a, aLength), zb = LeadingZeros(b, bLength);
            result = za == zb ? 0 : (za < zb ? -1 : 1);
        }
    }
    if (order) *order = result;
    if (equivalent) *equivalent = result == 0;
    return 0;
}

int32_t QOCollatorAppendSortKey(const QOCollator* collator, const char16_t* units, size_t length,
                                std::string& key) {
    if (!collator || !collator->collator || length > size_t(INT32_MAX)) return kQOCollatorUnavailableErr;
    const size_t start = key.size();
    const UCollator* c = CollatorFor(collator, units, length);
    // Most keys of names take under three bytes a unit; a longer one is asked for again.
    size_t room = length * 3 + 16;
    for (;;) {
        key.resize(start + room);
        const int32_t needed = ucol_getSortKey(c, units, static_cast<int32_t>(length),
                                               reinterpret_cast<uint8_t*>(key.data() + start),
                                               static_cast<int32_t>(std::min<size_t>(room, INT32_MAX)));
        if (needed <= 0) {
            key.resize(start);
            return kQOCollatorUnavailableErr;
        }
        if (static_cast<size_t>(needed) <= room) {
            // The key ends with a 0 byte that no other byte of it equals: without it the prefix
            // rule orders keys as the full ones order.
            key.resize(start + static_cast<size_t>(needed) - 1);
            if (collator->zerosBreakTies) AppendZerosKey(LeadingZeros(units, length), key);
            return 0;
        }
        room = static_cast<size_t>(needed);
    }
}
