// The two shortcuts of name sorting: a fast comparison of short ASCII names, and name digests.
//
// Fast comparison: with the current locale's language English and preference 107 on, names of at
// most 64 ASCII characters (digit runs of at most 17 digits) are compared character by character,
// case-insensitively, digit runs by value, the other characters in the locale's order of the 128
// ASCII characters (the glyph weights, built once per process). A result of 0 means "not decided
// here": the locale comparison then orders the names.
//
// Name digests: 64 bits of the start of a name whose unsigned order agrees with the locale
// comparison where the fast comparison is on (the sorts use them only then: the ASCII letters
// order otherwise in some languages); two different nonzero digests decide without looking at the
// names. 0 is "no
// digest" (the name cannot be digested: a control character, a non-ASCII character, a digit run
// above 30207 or more than 8 leading zeros), all ones is "not computed yet".
//
// The glyph table is written only by InitializeOptimizedComparator, before any sorting; the
// switch is an atomic flag that each sorting operation sets again before its comparisons.
#pragma once

#include "Browser/DataSource/TSortBy.h"
#include "Platform/Object/KFTypes.h"

#include <cstdint>

class TString;

// The digest field's two special values.
constexpr uint64_t kNameDigestNotComputed = ~uint64_t(0);
constexpr uint64_t kNoNameDigest = 0;

// Builds the glyph weights from the current locale's collation; a second call does nothing.
void InitializeOptimizedComparator();
// Turns the fast comparison on exactly when preference 107 is on and the current locale's
// language is "en"; off otherwise.
void PrepareOptimizedComparator();
// Whether the fast comparison is on (as the last PrepareOptimizedComparator left it).
bool OptimizedComparatorEnabled();

// The weight of an ASCII character (its position in the locale's order; a letter and its capital
// share one weight); 0 for every character until the table is built.
int8_t GlyphWeight(unsigned char c);

// Whether a name may take the fast comparison: the switch is on, the name has no character of
// 0x80 or above, no run of 18 digits, and at most 64 characters. The empty name may.
bool IsTriviallyComparable(KFStringRef s);
// Whether a name needs the numeric comparison: false for a null or empty name and for names made
// only of letters and dots.
bool NeedsNumericCompare(KFStringRef s);

// A case-insensitive comparison of the two texts: -1, 0 or 1. A missing name comes last.
int CompareAsUTF8String(KFStringRef a, KFStringRef b);
// The numeric comparison: digit runs by value (of at most 17 digits), other characters by glyph
// weight; on a tie, the name with fewer leading zeros first. -1, 0 or 1; a missing name comes last.
int CompareAsNumericUTF8String(KFStringRef a, KFStringRef b);

// The name stage's shortcut: when both names are trivially comparable, the numeric comparison
// when either needs it, else the plain one; 0 otherwise (the locale comparison then decides).
int FastCompareNames(KFStringRef a, KFStringRef b);

// The digest of the start of a NUL-terminated UTF-8 name: with `bits` 64 the digest itself,
// otherwise `prefix` above the top `bits` bits of it. 0 when the name cannot be digested.
uint64_t StringCompareForSortingDigester(const char* utf8Name, uint64_t prefix, uint64_t bits);
// The same for the text of a platform string.
uint64_t StringCompareForSortingDigester(const TString& name, uint64_t prefix, uint64_t bits);

// Whether a sort can use digests: by name ('dnam'), without a group manager, and not for
// container type 3.
bool NameDigestsSupported(TSortBy sortKey, bool hasGroupManager, int32_t containerType);
// The digest of a node's display name (null: missing, digest 0). With folders first the top bit is
// `increasing` exclusive-or `isFolderLike` (a container or a saved search), so that folders sort
// first in both directions, and 63 bits are name; otherwise all 64 bits are name.
uint64_t NodeNameDigest(const TString* displayName, bool isFolderLike, bool foldersFirst, bool increasing);
