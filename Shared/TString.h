// TString: the string value of the whole system (file names, display names, preference keys,
// messages, search text, paths). It holds one reference to a platform string, never null: a value
// with nothing in it holds the constant empty string.
//
// The held string is either immutable, and then shared freely between values and threads, or
// mutable, and then it belongs to this one value (copy on write: only an edit copies). Every
// length, index and range counts UTF-16 units; an index of -1 means "not found".
//
// A TString is not synchronized: one value is used by one thread at a time.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Shared/TRef.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <unordered_set>
#include <vector>

class ICollator;
class TBaseFormatter;
class QOArray;
struct QOTextConverter;
struct StrataUniStr255;

// The group of texts a localized lookup belongs to: 0 selects the untranslated table
// "URLUtilsNonLoc", every other value the main table "Localizable".
enum LocalizationTable : int32_t {};

class TString {
public:
    // -- Construction and assignment.
    TString() noexcept;
    // NUL-terminated UTF-8; a null pointer or invalid UTF-8 gives the empty string.
    TString(const char* utf8);
    // `byteCount` bytes of UTF-8 (embedded NULs included).
    TString(const char* utf8, unsigned long byteCount);
    // Adopts a platform string as immutable (a mutable one is copied); null gives the empty string.
    TString(KFStringRef string);
    TString(const TString& other);
    TString(TString&& other) noexcept;
    TString& operator=(const TString& other);
    TString& operator=(TString&& other) noexcept;
    ~TString() = default;

    void SetFromUTF8(const char* utf8, unsigned long byteCount);
    void SetFromUniChars(const unsigned short* units, long count);
    // Shares a string known to be immutable; copies a mutable or unknown one.
    void SetStringRefAsImmutable(KFStringRef string);
    // Known immutable (false), known mutable (true) or unknown (no answer).
    static std::optional<bool> IsMutable(KFStringRef string);
    // The held string in mutable form, owned by this value alone.
    KFMutableStringRef MutableRef();

    // Two distinct process-wide empty strings, never destroyed. NotProvided stands for an optional
    // text argument that a caller leaves out.
    static const TString& KEmptyString();
    static const TString& NotProvided();

    // -- Reading (inline: the comparators of large sorts call these for every pair).
    long Length() const { return static_cast<long>(fString->length()); }
    // The unit at an index; 0 for any index outside the string.
    unsigned short GetUniChar(long index) const {
        return index < 0 ? 0 : fString->characterAtIndex(static_cast<size_t>(index));
    }
    // The platform string itself, for platform calls (not owned by the caller).
    KFStringRef StringRef() const { return fString.get(); }
    operator KFStringRef() const { return fString.get(); }
    // NUL-terminated UTF-8, valid until the calling thread's current autorelease scope ends.
    const char* c_str() const;

    // Substring by start and length, never beginning or ending inside a surrogate pair.
    TString SubString(long start, long length) const;
    // From a start to the end; any negative start gives the whole string.
    TString SubStringFrom(long start) const;
    // First literal occurrence of a non-empty string at or after `start`; -1 otherwise.
    long IndexOf(const TString& sought, long start) const;
    bool Contains(unsigned short unit) const;
    // First index from `start` whose unit is not in (Skip) or is in (Till) the set of units; a
    // negative start counts from the end (-1 is the last unit) and walks backwards. -1 when the
    // walk leaves the string.
    long Skip(long start, const TString& set) const;
    long Till(long start, const TString& set) const;
    // Whether the unit is in the white-space set (nothing is before InitializeStrings).
    static bool IsWhiteSpaceChar(unsigned short unit);
    // The white-space set: the ten units tab, line feed, vertical tab, form feed, carriage
    // return, the four information separators and space; empty before InitializeStrings.
    static const TString& WhiteSpaceSet();
    // The index where the positive number that ends the string begins, with its value in `n`;
    // -1 when the string does not end in a positive number (n then holds the last value read).
    long GetTrailingNumbers(long long& n) const;
    // Unicode canonical decomposition (normalization form D).
    TString AsDecomposedUnicode() const;

    // -- Comparison and search under a collator.
    bool IsEqual(const TString& other, const ICollator& collator) const;
    bool BeginsWith(const TString& prefix) const;
    bool BeginsWith(const TString& prefix, const ICollator& collator) const;
    bool EndsWith(const TString& suffix) const;
    bool EndsWith(const TString& suffix, const ICollator& collator) const;
    // `extension` carries its dot (".app"); compared without regard to case, and only when this
    // string is strictly longer than it.
    bool EndsWithExtension(const TString& extension) const;
    TString StripExtension(const TString& extension) const;
    bool Contains(const TString& sub) const;
    bool Contains(const TString& sub, const ICollator& collator) const;
    // The search-field match: case and width ignored, digits by value.
    bool GlimraMatch(const TString& text) const;

    // -- Editing.
    // Truncates or pads with 0 units; never ends on the high half of a surrogate pair. n >= 0.
    void SetLength(long n);
    // Replaces the unit at an index inside the string (an index outside it changes nothing).
    void SetUniChar(long index, unsigned short unit);
    TString& Append(const TString& other);
    TString& Append(unsigned short unit);
    TString& Append(const char* utf8);
    void ReplaceCharacters(unsigned short from, unsigned short to);
    void RemoveByteOrderMark();
    void StripTrailingWhiteSpace();
    void StripLeadingAndTrailingWhiteSpace();

    // -- Localized text (the library bundle's string tables).
    // The entry's text (owned by the caller), or null when the table has no entry for the key.
    static KFStringRef CopyLocalizedString(KFStringRef key, LocalizationTable table);
    // The entry of the key followed by the index in decimal; the empty string and false when
    // there is none.
    bool SetFromKeyAndIndex(LocalizationTable table, KFStringRef key, unsigned index);
    // The text of a value by its kind (string, URL, number, boolean, array of strings); any other
    // kind leaves the text unchanged.
    void SetFromKFTypeRef(KFTypeRef value);

    // -- Legacy script encodings and fixed-size name records (defined with the script
    // conversions, which read the module state below).
    TString(const StrataUniStr255& record);
    void SetWithScript(const char* bytes, unsigned long count, short script);
    void CopyToText(unsigned long capacity, char* buffer, unsigned long& written, short script) const;
    void CopyToStrataUniStr255(StrataUniStr255* record) const;

    // -- Filling templates (defined with the formatting). A template's placeholders are a caret
    // and a digit 0 to 4 (the argument, isolated in first-strong-isolate marks when the texts
    // mix both directions) or a caret, an equals sign and a digit (never isolated). The ranges
    // are five sequences, one per argument, of where each occurrence landed in the result.
    using ArgumentRanges = std::vector<std::vector<KFRange>>;
    static TString WithFormat(const TString& format, const TString& a0, const TString& a1, const TString& a2,
                              const TString& a3, const TString& a4);
    static std::pair<TString, ArgumentRanges> WithFormatAndRanges(const TString& format, const TString& a0,
                                                                  const TString& a1, const TString& a2,
                                                                  const TString& a3, const TString& a4);
    static TString WithFormatAndOptionalRanges(const TString& format, const TString& a0, const TString& a1,
                                               const TString& a2, const TString& a3, const TString& a4,
                                               ArgumentRanges* ranges);
    // Whether the texts together hold a strong left-to-right and a strong right-to-left character.
    static bool StringsContainMixedLTRandRTL(const std::vector<const TString*>& strings);
    // Drops an isolate pair that encloses the whole text.
    void RemoveOuterDirectionalIsolation();
    // The text when it fits the limit, else its beginning, the ellipsis and its end (whole
    // composed characters each). The limit is a target, not a bound.
    TString TruncateMiddle(long limit) const;

    // -- Plural rules and numbering rules (entries K_R n and K_V n of a key K).
    // Whether a rule selects its template for a count; the empty rule always does.
    static bool RuleSelectsCount(const TString& rule, int64_t count);
    static void FetchRules(LocalizationTable table, const TString& key, std::vector<TString>& rules,
                           std::vector<TString>& templates);
    static TString WithPluralRules(LocalizationTable table, const TString& key, int64_t count,
                                   const TBaseFormatter& formatter, const TString& a1, const TString& a2,
                                   const TString& a3, const TString& a4);
    static std::pair<TString, ArgumentRanges> WithPluralRulesAndRanges(LocalizationTable table,
                                                                       const TString& key, int64_t count,
                                                                       const TBaseFormatter& formatter,
                                                                       const TString& a1, const TString& a2,
                                                                       const TString& a3, const TString& a4);
    static TString WithPluralRulesAndOptionalRanges(LocalizationTable table, const TString& key,
                                                    int64_t count, const TBaseFormatter& formatter,
                                                    const TString& a1, const TString& a2, const TString& a3,
                                                    const TString& a4, ArgumentRanges* ranges);
    // Caret and the digit n (0 to 4).
    static TString WildCardString(unsigned int n);
    // Whether the template holds the number placeholder (caret 0 or caret, equals sign, 0).
    bool ContainsWildCard() const;
    // Splits this template into literal pieces and two-unit placeholder tokens.
    void TokenizeTemplate(std::vector<TString>& tokens) const;
    // The order in which numbering templates are tried: by template only.
    struct TRulesSetSortComparator {
        bool operator()(const std::pair<TString, TString>& a, const std::pair<TString, TString>& b) const;
    };
    // Splits this name into a base and a number by numbering rules; the base is in decomposed
    // form when a template matched, else this name unchanged with the number 0.
    void ExtractNameAndEmbeddedNumber(const std::vector<TString>& rules,
                                      const std::vector<TString>& templates, TString& base,
                                      int64_t& number) const;
    // The next name after `name` by the key's numbering rules, in decomposed form, then `suffix`.
    static TString CreateUniqueName(LocalizationTable table, const TString& key, bool keepWhole,
                                    const TString& name, const TString& suffix, long maximum,
                                    const TString& x2, const TString& x3);
    // The same for a file name: a known extension (with its dot) stays whole after the number.
    static TString CreateUniqueNameForNameConflict(LocalizationTable table, const TString& key,
                                                   bool keepWhole, const TString& name,
                                                   const TString& extension, long maximum, const TString& x2,
                                                   const TString& x3);

    friend bool operator==(const TString& a, const TString& b);
    friend bool operator==(const TString& a, const char* b);
    // Shorter strings first; equal lengths unit by unit. An order for containers, not for display.
    friend bool operator<(const TString& a, const TString& b);

private:
    // Replaces the held string by one the value already owns (+1).
    void Adopt(KFStringRef owned);
    std::u16string_view Units() const;

    TRef<KFStringRef> fString;
};

inline bool operator!=(const TString& a, const TString& b) {
    return !(a == b);
}

// The hash of every hash container keyed by TString: 64-bit FNV-1a of the UTF-8 text, each byte
// taken as a signed 8-bit value and widened with its sign before it is mixed in.
struct FowlerNollVoHash {
    static size_t hash(const TString& s);
    size_t operator()(const TString& s) const { return hash(s); }
};

template <> struct std::hash<TString> {
    size_t operator()(const TString& s) const { return FowlerNollVoHash::hash(s); }
};

// Hash and equality of texts that ignore case, for hash maps keyed by text: both work on the
// full case folding of the text (ICU's default folding, so "Straße" and "STRASSE" agree), and the
// hash is the FNV hash above taken of the folded text.
TString FoldedCase(const TString& s);
struct TStringCaseInsensitiveHash {
    size_t operator()(const TString& s) const;
};
struct TStringCaseInsensitiveCompare {
    bool operator()(const TString& a, const TString& b) const;
};

// Direct access to a platform string's units for as long as the object lives (the string must
// outlive it and not change meanwhile). Units are copied only when the string offers no direct
// access; the pointer is never null.
class StAutoReleaseUniChars {
public:
    explicit StAutoReleaseUniChars(KFStringRef string)
        : fDirect(string ? reinterpret_cast<const UniChar*>(string->characters()) : nullptr) {
        if (!fDirect) CopyUnits(string);
    }
    StAutoReleaseUniChars(const StAutoReleaseUniChars&) = delete;
    StAutoReleaseUniChars& operator=(const StAutoReleaseUniChars&) = delete;

    const UniChar* get() const { return fDirect ? fDirect : fBuffer.data(); }
    operator const UniChar*() const { return get(); }

private:
    void CopyUnits(KFStringRef string);

    std::vector<UniChar> fBuffer;
    const UniChar* fDirect = nullptr;
};

// Counted set-up and tear-down of the string module (white-space set, system script and its
// converters). Both run only inside the process-wide set-up and tear-down.
void InitializeStrings();
void FinalizeStrings();

// The module state the legacy script conversions read: the system script (0 before the set-up)
// and the system encoding's converters from and to Unicode (null when absent).
int16_t StringsSystemScript();
QOTextConverter* StringsFromUnicodeConverter();
QOTextConverter* StringsToUnicodeConverter();

// The pieces between occurrences of a separator, empty pieces included.
std::vector<TString> VectorBySeparatingStrings(const TString& text, const TString& separator);
std::vector<TString> VectorBySeparatingStrings(const TString& text, unsigned short separator);
// The strings of a platform array, in order. Elements that are not strings are skipped.
std::vector<TString> AsStringVector(KFArrayRef array);
// A new platform array of the strings (owned by the caller).
KFArrayRef CopyToKFArray(const std::vector<TString>& strings);
// The same array, handed to the current autorelease scope.
QOArray* AsQOArray(const std::vector<TString>& strings);

// Joins the items, adding the separator before an item only when the text so far is not empty.
TString ConcatenateWithSeparator(std::vector<TString> items, TString separator);
TString ConcatenateWithSeparator(std::unordered_set<TString> items, TString separator);
