// Locale collation of UTF-16 text with the option bits the system's comparisons use.
//
// A collator is prepared once per option set for the collation locale (read at first use from
// LC_ALL, LC_COLLATE or LANG, in that order) and then shared by every thread without a lock:
// comparing neither allocates nor changes the collator, except that the first text holding one
// of the control characters the collation tables ignore (QOCollatorOrdersControlCharacter) makes
// the collator's part that orders them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Option bits of a comparison (a bit set; unknown bits are ignored).
enum : uint32_t {
    kQOCollateComposeInsensitiveMask = 0x2,        // precomposed and decomposed forms are equal
    kQOCollateWidthInsensitiveMask = 0x4,          // full-width and half-width forms are equal
    kQOCollateCaseInsensitiveMask = 0x8,           // capital and small letters are equal
    kQOCollateDiacritInsensitiveMask = 0x10,       // accents are ignored
    kQOCollatePunctuationSignificantMask = 0x8000, // punctuation and blanks take part
    kQOCollateDigitsOverrideMask = 0x10000,        // digits compare as digits whatever the locale
    kQOCollateDigitsAsNumberMask = 0x20000,        // a run of digits compares by its value
    kQOCollateLeadingZerosMask = 0x40000,          // with 0x20000: texts equal but for the leading
                                                   // zeros of their numbers, the fewer zeros first
};

// Status codes of the comparison (0 is success).
enum : int32_t {
    kQOCollatorUnavailableErr = -1, // no collator could be made for the locale and options
};

// A prepared collator: opaque, shared, never destroyed.
struct QOCollator;

// The shared collator for an option set, made on first use; null when none can be made.
const QOCollator* QOCollatorForOptions(uint32_t options);

// The identifier of the collation locale ("en_US"; "" for the root order of the C locale).
const char* QOCollationLocaleIdentifier();

// Whether the collators give the unit an order of its own although the collation tables ignore
// it: U+0001 to U+0008, U+000E to U+001F and U+007F, ordered by code point just before the tab
// (so that names differing in them never compare equal).
bool QOCollatorOrdersControlCharacter(char16_t unit);

// Reads now, on the calling thread, all that making a collator reads from the environment (the
// collation locale, the collation library's data folder and default locale), so that collators
// can then be made on another thread while this one changes the environment.
void QOCollatorReadEnvironment();

// Collators of an explicit locale. A table holds the collators of one locale identifier ("en_US",
// "de_DE"; "" for the root order), one per option set, each made on first use and shared; tables
// are made once per identifier and never destroyed (at most 64 identifiers: a further one
// answers null). Callers keep the table of their locale, so a comparison neither allocates nor
// looks the identifier up again.
struct QOCollatorLocaleTable;
const QOCollatorLocaleTable* QOCollatorTableForLocale(const char* localeIdentifier);
// The table's shared collator for an option set; null when none can be made (or for a null table).
const QOCollator* QOCollatorForLocaleAndOptions(const QOCollatorLocaleTable* table, uint32_t options);

// Compares two unit sequences. On success (0) `*order` is -1, 0 or 1 and `*equivalent` (when not
// null) tells whether the two compare equal under the options. A null collator answers
// kQOCollatorUnavailableErr and leaves the outputs alone.
int32_t QOCollatorCompareStrings(const QOCollator* collator, const char16_t* a, size_t aLength,
                                 const char16_t* b, size_t bLength, bool* equivalent, int32_t* order);

// -- Sort keys. The sort key of a unit sequence under a collator is a byte string; two keys
// compare with memcmp, a key that is a prefix of the other first (QOCollatorCompareSortKeys),
// exactly as QOCollatorCompareStrings orders the two sequences under that collator. A key is made
// once per string and then compared many times, as a sort of a large folder does; making one
// costs about as much as one comparison.

// Appends the key of the units to `key` and answers 0; a null collator (or a sequence longer
// than 2^31 - 1 units) answers kQOCollatorUnavailableErr and appends nothing.
int32_t QOCollatorAppendSortKey(const QOCollator* collator, const char16_t* units, size_t length,
                                std::string& key);

// The order of two keys: -1, 0 or 1.
inline int QOCollatorCompareSortKeys(std::string_view a, std::string_view b) {
    const int c = a.compare(b); // char_traits<char> compares as unsigned char: memcmp order
    return (c > 0) - (c < 0);
}
