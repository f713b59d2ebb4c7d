/*
 * Keeps Unicode text as one reference-counted string object per value, shared between values while
 * it is immutable and copied before an edit. Text enters mainly through Adopt and
 * SetStringRefAsImmutable, which turn null into the shared empty string, so the other methods use
 * fString without a null check. Edits go through MutableRef or build a new string; lengths and
 * indexes count UTF-16 units, not characters. Comparison is either exact, unit by unit, or left to
 * an ICollator. InitializeStrings has to run before white space is recognised or the shared
 * converters exist, and FinalizeStrings balances it.
 */
#include "Shared/TString.h"

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Text/QOTextEncoding.h"
#include "Platform/Text/QOUnicodeText.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/ICollator.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <string_view>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace {

inline const char16_t* AsChar16(const unsigned short* units) {
    return reinterpret_cast<const char16_t*>(units);
}

// The white-space set is built once and published by InitializeStrings; before that no unit is
// white space.
constexpr char16_t kWhiteSpaceUnits[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D,
                                         0x001C, 0x001D, 0x001E, 0x001F, 0x0020};
std::atomic<bool> gWhiteSpaceReady{false};

// Built on the first call and never freed, so the reference stays usable even while static objects
// are destroyed at exit.
const TString& BuiltWhiteSpaceSet() {
    static const TString* const sSet = [] {
        auto* s = new TString;
        s->SetFromUniChars(reinterpret_cast<const unsigned short*>(kWhiteSpaceUnits),
                           static_cast<long>(std::size(kWhiteSpaceUnits)));
        return s;
    }();
    return *sSet;
}

// Module state, written only by the counted set-up and tear-down.
unsigned gStringsInitCount = 0;
int16_t gSystemScript = 0;
// Both converters are null before set-up, after the last tear-down, and when creating them failed.
QOTextConverter* gFromUnicodeConverter = nullptr;
QOTextConverter* gToUnicodeConverter = nullptr;

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and adoption

TString::TString() noexcept : fString(KFStringGetEmpty()) {}

// Null gives the empty string; the delegated default constructor has already set it.
TString::TString(const char* utf8) : TString() {
    if (utf8) SetFromUTF8(utf8, std::strlen(utf8));
}

// The count bounds the text, so the bytes need no terminator.
TString::TString(const char* utf8, unsigned long byteCount) : TString() {
    if (utf8) SetFromUTF8(utf8, byteCount);
}

// The caller keeps its own reference: an immutable string is shared, anything else is copied.
TString::TString(KFStringRef string) : TString() {
    SetStringRefAsImmutable(string);
}

TString::TString(const TString& other) {
    // The common case, an immutable string, is shared with one retain.
    if (IsMutable(other.fString.get()) == false)
        fString = other.fString;
    else
        SetStringRefAsImmutable(other.fString.get());
}

// The source gets the empty string back, because a null fString would break its next use: Units
// and others dereference it unchecked.
TString::TString(TString&& other) noexcept : fString(std::move(other.fString)) {
    other.fString = KFStringGetEmpty();
}

TString& TString::operator=(const TString& other) {
    if (this != &other) SetStringRefAsImmutable(other.fString.get());
    return *this;
}

// Without the self test, a value moved onto itself would end up empty.
TString& TString::operator=(TString&& other) noexcept {
    if (this != &other) {
        fString = std::move(other.fString);
        other.fString = KFStringGetEmpty();
    }
    return *this;
}

// Expects a reference the caller owns and gives up, such as the result of a create or newWith
// call. Passing a borrowed string here would release it once too often; those go through
// SetStringRefAsImmutable.
void TString::Adopt(KFStringRef owned) {
    if (!owned) {
        fString = KFStringGetEmpty();
        return;
    }
    fString = TAutoRef<KFStringRef>(owned); // takes the reference over: no retain, no release
}

// The view borrows the string's storage: use it before this value is edited or assigned, not
// after.
std::u16string_view TString::Units() const {
    return fString->view();
}

void TString::SetFromUTF8(const char* utf8, unsigned long byteCount) {
    if (!utf8 || byteCount == 0) {
        fString = KFStringGetEmpty();
        return;
    }
    Adopt(QOString::newWithUTF8(utf8, byteCount));
}

void TString::SetFromUniChars(const unsigned short* units, long count) {
    if (!units || count <= 0) {
        fString = KFStringGetEmpty();
        return;
    }
    Adopt(QOString::newWithCharacters(AsChar16(units), static_cast<size_t>(count)));
}

// Three answers: true, false, and nullopt when the class of the string is not known. Callers
// therefore compare with == false or == true; testing the optional itself would only ask whether
// an answer exists. Null counts as immutable.
std::optional<bool> TString::IsMutable(KFStringRef string) {
    if (!string) return false;
    switch (KFStringGetClassKind(string)) {
    case QOStringClassKind::kConstant:
    case QOStringClassKind::kInline:
        return false;
    case QOStringClassKind::kGeneral:
        return KFStringIsMutable(string);
    case QOStringClassKind::kOther:
        break;
    }
    return std::nullopt;
}

void TString::SetStringRefAsImmutable(KFStringRef string) {
    if (!string) {
        fString = KFStringGetEmpty();
        return;
    }
    // Unknown strings fail this test as well as mutable ones, since nullopt is not equal to false,
    // and so are copied.
    if (IsMutable(string) == false) {
        fString = string;
        return;
    }
    // A mutable or unknown string is copied now, so that no later edit is seen through this value.
    std::u16string_view v = string->view();
    Adopt(v.empty() ? nullptr : QOString::newWithCharacters(v.data(), v.size()));
}

// Copy on first edit. A string that is already mutable is returned as it is; that is sound because
// the copy constructor and copy assignment take a snapshot of a mutable string instead of sharing
// it. Otherwise a mutable copy replaces fString, and later edits work in place. The returned
// reference is still owned by this value.
KFMutableStringRef TString::MutableRef() {
    if (IsMutable(fString.get()) == true) return const_cast<KFMutableStringRef>(fString.get());
    KFMutableStringRef copy = KFStringCreateMutableCopy(0, fString.get());
    Adopt(copy);
    return copy;
}

const TString& TString::KEmptyString() {
    static const TString* const sEmpty = new TString;
    return *sEmpty;
}

// Holds the same text as any empty string, and operator== finds them equal, so only the address of
// this object tells "not provided" from "empty".
const TString& TString::NotProvided() {
    static const TString* const sNotProvided = new TString;
    return *sNotProvided;
}

// ---------------------------------------------------------------------------------------------
// Reading

const char* TString::c_str() const {
    return fString->UTF8String();
}

// Out-of-range arguments are clamped, and a surrogate pair cut by an edge is left out whole. With
// the four units a, D83D, DE00, b: SubString(0, 2) ends between the halves, so last goes back to 0
// and the answer is "a"; SubString(2, 2) starts on the second half, so s moves to 3 and the answer
// is "b".
TString TString::SubString(long start, long length) const {
    const long n = Length();
    // A negative start is moved to 0 without shortening the length: SubString(-2, 3) answers the
    // first three units.
    long s = std::max(start, 0L);
    // end = min(length + s, n), without overflow for very large lengths; a negative length (or a
    // start past the end) ends at the start, so that `end - 1` below never overflows.
    long end = length > n - s ? n : length + s;
    if (end < s) end = s;
    // Only a real pair is kept whole: a lone surrogate at either edge is a unit of its own.
    if (end > s && s > 0 && U16_IS_TRAIL(GetUniChar(s)) && U16_IS_LEAD(GetUniChar(s - 1))) ++s;
    long last = end - 1;
    if (end > s && end < n && U16_IS_LEAD(GetUniChar(last)) && U16_IS_TRAIL(GetUniChar(end))) last = end - 2;
    // The whole text is asked for, so the copy constructor can share the string. An empty text
    // also leaves here, with last at -1.
    if (s == 0 && last == n - 1) return *this;
    if (last < s) return TString();
    TString result;
    result.Adopt(QOString::newWithCharacters(Units().data() + s, static_cast<size_t>(last - s + 1)));
    return result;
}

// A negative start answers the whole text, which lets a -1 from Skip be passed straight in.
// Length() may be more than what is left; SubString clamps it.
TString TString::SubStringFrom(long start) const {
    if (start < 0) return *this;
    return SubString(start, Length());
}

// An empty sought text is never found, and neither is anything from a start at or past the end;
// both give -1.
long TString::IndexOf(const TString& sought, long start) const {
    if (start < 0 || start >= Length() || sought.Length() == 0) return -1;
    size_t at = Units().find(sought.Units(), static_cast<size_t>(start));
    return at == std::u16string_view::npos ? -1 : static_cast<long>(at);
}

bool TString::Contains(unsigned short unit) const {
    return Units().find(static_cast<char16_t>(unit)) != std::u16string_view::npos;
}

namespace {

// The walk of Skip and Till: from `start` (negative: from the end, backwards) to the first unit
// whose membership in `set` equals `stopWhenIn`.
long Walk(std::u16string_view text, long start, std::u16string_view set, bool stopWhenIn) {
    // A start of -1 means the last unit, -2 the one before it; a start beyond either end finds
    // nothing. For "ab" followed by two spaces, Skip(-1, white space) passes indexes 3 and 2 and
    // answers 1. With an empty set, Skip stops at once and Till never does.
    const long n = static_cast<long>(text.size());
    auto stops = [&](long i) { return (set.find(text[static_cast<size_t>(i)]) != set.npos) == stopWhenIn; };
    if (start < 0) {
        for (long i = n + start; i >= 0; --i)
            if (stops(i)) return i;
        return -1;
    }
    for (long i = start; i < n; ++i)
        if (stops(i)) return i;
    return -1;
}

} // namespace

long TString::Skip(long start, const TString& set) const {
    return Walk(Units(), start, set.Units(), false);
}

long TString::Till(long start, const TString& set) const {
    return Walk(Units(), start, set.Units(), true);
}

// The two ranges spell out kWhiteSpaceUnits and must change together with it, or the strip methods
// would disagree about the two ends of a text. The no-break space, U+00A0, is not included.
bool TString::IsWhiteSpaceChar(unsigned short unit) {
    if (!gWhiteSpaceReady.load(std::memory_order_acquire)) return false;
    return (unit >= 0x09 && unit <= 0x0D) || (unit >= 0x1C && unit <= 0x20);
}

const TString& TString::WhiteSpaceSet() {
    return gWhiteSpaceReady.load(std::memory_order_acquire) ? BuiltWhiteSpaceSet() : KEmptyString();
}

// Reads ever longer tails, from the last unit leftwards, and keeps the value of the longest that
// is a number. For "img12" the tails give 2, then 12, then "g12" fails at index 2, so n is 12 and
// the answer is 3, where the number starts. A trailing value of zero counts as none: n is 0 and
// the answer -1.
long TString::GetTrailingNumbers(long long& n) const {
    n = 0;
    const long length = Length();
    if (length == 0) return -1;
    const TAsNumber reader;
    long pos = length - 1;
    for (; pos >= 0; --pos) {
        long long value = 0;
        // Stop where the text from pos to the end is not one number, or is a negative one.
        if (reader.FormatAsNumber(*this, pos, value) != length || value < 0) break;
        n = value;
    }
    return (pos < length - 1 && n > 0) ? pos + 1 : -1;
}

TString TString::AsDecomposedUnicode() const {
    std::u16string_view v = Units();
    // Below U+00C0 nothing decomposes: the text is its own decomposition.
    if (std::all_of(v.begin(), v.end(), [](char16_t c) { return c < 0xC0; })) return *this;
    KFMutableStringRef m = KFStringCreateMutableCopy(0, fString.get());
    KFStringNormalize(m, kKFStringNormalizationFormD);
    TString result(m);
    // The constructor above did not take over the reference from the create call, so it is given
    // up here.
    KFRelease(m);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Comparison and search

bool TString::IsEqual(const TString& other, const ICollator& collator) const {
    return collator(*this, other) == 0;
}

bool TString::BeginsWith(const TString& prefix) const {
    if (prefix.Length() > Length()) return false;
    if (prefix.Length() == 0) return true;
    return KFStringHasPrefix(fString.get(), prefix.fString.get());
}

// The collator sees exactly as many units of this text as the prefix has. A collator that equates
// texts of different lengths, such as "ß" and "ss", is thus not offered the longer piece.
bool TString::BeginsWith(const TString& prefix, const ICollator& collator) const {
    if (prefix.Length() > Length()) return false;
    if (prefix.Length() == 0) return true;
    // The raw comparison is recognised by its address and answered by the direct prefix test.
    if (&collator == &GRawCompare()) return KFStringHasPrefix(fString.get(), prefix.fString.get());
    return collator(*this, prefix, KFRangeMake(0, prefix.Length())) == 0;
}

bool TString::EndsWith(const TString& suffix) const {
    return EndsWith(suffix, GRawCompare());
}

bool TString::EndsWith(const TString& suffix, const ICollator& collator) const {
    const long n = Length(), k = suffix.Length();
    if (k > n) return false;
    return collator(*this, suffix, KFRangeMake(n - k, k)) == 0;
}

// A text that consists of the extension alone does not have it: ".txt" fails for ".txt", while
// "a.TXT" passes. The extension is matched as given, with no dot implied, so stripping "txt" from
// "photo.txt" leaves "photo.".
bool TString::EndsWithExtension(const TString& extension) const {
    if (extension.Length() == 0 || Length() <= extension.Length()) return false;
    return EndsWith(extension, GCaseInsensitiveRawCompare());
}

TString TString::StripExtension(const TString& extension) const {
    if (extension.Length() > 0 && EndsWithExtension(extension))
        return SubString(0, Length() - extension.Length());
    return *this;
}

bool TString::Contains(const TString& sub) const {
    return Contains(sub, GRawCompare());
}

// Tries every start position, comparing a piece as long as sub each time, so the work grows with
// the product of the two lengths. A shorter text fails at once, whatever the collator might
// equate.
bool TString::Contains(const TString& sub, const ICollator& collator) const {
    const long n = Length(), k = sub.Length();
    if (n < k) return false;
    for (long i = 0; i <= n - k; ++i) {
        // The piece is the substring at i of sub's length, shortened as SubString shortens it so
        // that it never starts or ends inside a surrogate pair.
        // Most pieces need no shortening and are compared in place, through the range.
        const long end = i + k;
        // Any surrogate at an edge sends the piece through SubString, which decides whether a pair
        // is really cut. The end > i tests keep an empty sub from reading a unit at end - 1, which
        // would be -1 at the first position.
        const bool shortened =
            (end > i && U16_IS_TRAIL(GetUniChar(i))) || (end > i && U16_IS_LEAD(GetUniChar(end - 1)));
        int order = shortened ? collator(SubString(i, k), sub) : collator(*this, sub, KFRangeMake(i, k));
        if (order == 0) return true;
    }
    return false;
}

bool TString::GlimraMatch(const TString& text) const {
    return Contains(text, GSystemLocaleCompare());
}

// ---------------------------------------------------------------------------------------------
// Editing

void TString::SetLength(long n) {
    // Shortens the text or lengthens it with zero units, always into a new immutable string.
    if (n <= 0) {
        fString = KFStringGetEmpty();
        return;
    }
    std::u16string_view v = Units();
    std::u16string buffer(std::max(static_cast<size_t>(n), v.size()), u'\0');
    std::copy_n(v.begin(), std::min(static_cast<size_t>(n), v.size()), buffer.begin());
    size_t keep = static_cast<size_t>(n);
    // A lead surrogate in the last kept place is dropped, so the result can be one unit shorter
    // than n. For a, D83D, DE00 and n = 2, keep falls to 1 and "a" remains.
    if (U16_IS_LEAD(buffer[keep - 1])) --keep;
    buffer.resize(keep);
    Adopt(keep == 0 ? nullptr : QOString::newWithU16String(std::move(buffer)));
}

void TString::SetUniChar(long index, unsigned short unit) {
    if (index < 0 || index >= Length()) return; // outside the string: nothing to replace
    static_cast<QOMutableString*>(MutableRef())->setCharacterAtIndex(static_cast<size_t>(index), unit);
}

// Leaves this value with a mutable string, so a chain of appends makes one copy at the start and
// then extends it in place.
TString& TString::Append(const TString& other) {
    if (Length() == 0 && IsMutable(fString.get()) != true) {
        // One step instead of appending to a new empty mutable string.
        Adopt(KFStringCreateMutableCopy(0, other.fString.get()));
        return *this;
    }
    KFStringAppend(MutableRef(), other.fString.get());
    return *this;
}

// Appends one UTF-16 unit; a character beyond U+FFFF takes two calls, lead surrogate first.
TString& TString::Append(unsigned short unit) {
    UniChar u = unit;
    KFStringAppendCharacters(MutableRef(), &u, 1);
    return *this;
}

TString& TString::Append(const char* utf8) {
    if (utf8 && *utf8) KFStringAppendCString(MutableRef(), utf8, kKFStringEncodingUTF8);
    return *this;
}

void TString::ReplaceCharacters(unsigned short from, unsigned short to) {
    // Tested first so that a text without the unit is not turned into a mutable copy for nothing.
    if (!Contains(from)) return;
    static_cast<QOMutableString*>(MutableRef())->replaceOccurrencesOfCharacter_withCharacter(from, to);
}

void TString::RemoveByteOrderMark() {
    // One mark is removed; a second one directly after it stays as text.
    if (GetUniChar(0) == 0xFEFF) *this = SubStringFrom(1);
}

void TString::StripTrailingWhiteSpace() {
    // Before InitializeStrings no unit counts as white space, so the text is kept.
    long n = Length();
    while (n > 0 && IsWhiteSpaceChar(GetUniChar(n - 1)))
        --n;
    SetLength(n);
}

void TString::StripLeadingAndTrailingWhiteSpace() {
    // The trailing end goes first, so a text of white space alone is already empty when Skip runs.
    // Skip then answers -1, and SubStringFrom(-1) returns that empty text.
    StripTrailingWhiteSpace();
    *this = SubStringFrom(Skip(0, WhiteSpaceSet()));
}

// ---------------------------------------------------------------------------------------------
// Equality, order, hash

bool operator==(const TString& a, const TString& b) {
    // The same string object needs no comparison. Otherwise units are compared without
    // normalization: a precomposed "é" differs from "e" with a combining accent.
    return a.fString.get() == b.fString.get() || a.Units() == b.Units();
}

// Builds a temporary TString on each call; a null b equals the empty string.
bool operator==(const TString& a, const char* b) {
    return a == TString(b);
}

// Orders by length first and by units only among equal lengths, so "b" comes before "aa". This
// suits ordered containers and agrees with ==, but it is not alphabetical; for that, use a
// collator.
bool operator<(const TString& a, const TString& b) {
    std::u16string_view x = a.Units(), y = b.Units();
    if (x.size() != y.size()) return x.size() < y.size();
    return x.compare(y) < 0;
}

namespace {

// 64-bit FNV-1a of the UTF-8 bytes of the units, made on the fly; an unpaired surrogate counts as
// U+FFFD, as in the string's UTF-8 text.
size_t FowlerNollVoOfUnits(std::u16string_view units) {
    constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
    constexpr uint64_t kPrime = 0x100000001b3ULL;
    uint64_t h = kOffsetBasis;
    auto mix = [&h](unsigned byte) {
        // The byte is sign-extended before the exclusive or: 0x41 enters as it is, but 0xC3, the
        // first byte of "é", enters as 0xFFFFFFFFFFFFFFC3. Dropping the casts would change the
        // hash of each text with a non-ASCII character.
        h ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(static_cast<uint8_t>(byte))));
        h *= kPrime;
    };
    for (size_t i = 0; i < units.size();) {
        if (units[i] < 0x80) {
            mix(units[i++]);
            continue;
        }
        // Reads a whole character and moves i past it, over two units for a surrogate pair.
        const char32_t c = QOTextNextCharacter(units, i);
        uint8_t bytes[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, c);
        for (int32_t k = 0; k < length; ++k)
            mix(bytes[k]);
    }
    return static_cast<size_t>(h);
}

} // namespace

// Depends on the units alone, so texts equal under == hash alike, whether mutable or not.
size_t FowlerNollVoHash::hash(const TString& s) {
    return FowlerNollVoOfUnits(s.StringRef()->view());
}

namespace {

bool IsASCII(std::u16string_view units) {
    return std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x80; });
}

char16_t FoldASCII(char16_t u) {
    return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
}

} // namespace

// Has to agree with TStringCaseInsensitiveCompare: texts it calls equal must hash alike. The
// Kelvin sign takes the slow path and folds to "k", while "K" takes the ASCII path; both end up
// mixing 0x6B. The two constants must therefore match those in FowlerNollVoOfUnits. Sign extension
// makes no difference here, as ASCII stays below 0x80.
size_t TStringCaseInsensitiveHash::operator()(const TString& s) const {
    const std::u16string_view units = s.StringRef()->view();
    if (IsASCII(units)) {
        // ASCII folds to ASCII unit for unit: the folded text's hash without making it.
        uint64_t h = 0xcbf29ce484222325ULL;
        for (char16_t u : units) {
            h ^= static_cast<uint64_t>(FoldASCII(u));
            h *= 0x100000001b3ULL;
        }
        return static_cast<size_t>(h);
    }
    std::u16string folded;
    QOTextFoldCaseFull(units, folded);
    return FowlerNollVoOfUnits(folded);
}

bool TStringCaseInsensitiveCompare::operator()(const TString& a, const TString& b) const {
    const std::u16string_view x = a.StringRef()->view(), y = b.StringRef()->view();
    if (x == y) return true;
    // Two ASCII texts compare unit for unit; any other character may fold to several ("ß" to
    // "ss") or to ASCII (the Kelvin sign to "k"), so the rest compare by their foldings.
    if (IsASCII(x) && IsASCII(y))
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char16_t a, char16_t b) {
                   return FoldASCII(a) == FoldASCII(b);
               });
    std::u16string foldedA, foldedB;
    QOTextFoldCaseFull(x, foldedA);
    QOTextFoldCaseFull(y, foldedB);
    return foldedA == foldedB;
}

// ---------------------------------------------------------------------------------------------
// Direct access

void StAutoReleaseUniChars::CopyUnits(KFStringRef string) {
    const KFIndex n = string ? KFStringGetLength(string) : 0;
    if (n == 0) {
        // A null or empty string leaves a single zero unit, so the buffer is never empty. Other
        // texts are copied without a terminator, so their length has to be passed along with the
        // pointer.
        fBuffer.assign(1, 0);
        return;
    }
    fBuffer.resize(static_cast<size_t>(n));
    KFStringGetCharacters(string, KFRangeMake(0, n), fBuffer.data());
}

// ---------------------------------------------------------------------------------------------
// Module set-up

void InitializeStrings() {
    // Only the first of several nested calls does the work. The counter is a plain integer, so
    // set-up and tear-down calls must not overlap on different threads.
    if (gStringsInitCount++ > 0) return;
    gSystemScript = QOSystemScript();
    QOTextEncoding encoding = nullptr;
    // The system's own encoding, not the default charset of its script (they differ for code
    // sets outside the script table).
    if (QOTextEncodingForScript(kQOSystemScript, kQOAnyLanguage, kQOAnyRegion, &encoding) == 0) {
        // A converter that cannot be made stays null; the conversions then make their own.
        if (QOTextConverterCreate(encoding, kQOTextFromUnicode, &gFromUnicodeConverter) != 0)
            gFromUnicodeConverter = nullptr;
        if (QOTextConverterCreate(encoding, kQOTextToUnicode, &gToUnicodeConverter) != 0)
            gToUnicodeConverter = nullptr;
    }
    (void)BuiltWhiteSpaceSet();
    // Stored after the set is built: a thread that reads true with acquire also sees the finished
    // set.
    gWhiteSpaceReady.store(true, std::memory_order_release);
}

// Acts on the call that brings the count back to zero; a call without a matching set-up is
// ignored. The white-space set and its flag stay, so white-space tests keep working afterwards.
void FinalizeStrings() {
    if (gStringsInitCount == 0 || --gStringsInitCount > 0) return;
    if (gToUnicodeConverter) QOTextConverterDispose(gToUnicodeConverter);
    if (gFromUnicodeConverter) QOTextConverterDispose(gFromUnicodeConverter);
    gToUnicodeConverter = nullptr;
    gFromUnicodeConverter = nullptr;
}

int16_t StringsSystemScript() {
    return gSystemScript;
}

// Borrowed: the caller must not dispose it, nor use it after the last FinalizeStrings. Null has to
// be expected.
QOTextConverter* StringsFromUnicodeConverter() {
    return gFromUnicodeConverter;
}

QOTextConverter* StringsToUnicodeConverter() {
    return gToUnicodeConverter;
}

// ---------------------------------------------------------------------------------------------
// String lists

std::vector<TString> VectorBySeparatingStrings(const TString& text, const TString& separator) {
    std::vector<TString> pieces;
    const long sepLength = separator.Length();
    // An empty separator splits nothing: the whole text is the only piece.
    if (sepLength == 0) {
        pieces.push_back(text);
        return pieces;
    }
    // Each round cuts the piece before the next separator and continues after it, so empty pieces
    // are kept. "a,b," gives "a", "b" and ""; after the last comma from equals the length, IndexOf
    // answers -1 and the final piece is empty. An empty text gives one empty piece.
    long from = 0;
    for (;;) {
        long at = text.IndexOf(separator, from);
        if (at < 0) break;
        pieces.push_back(text.SubString(from, at - from));
        from = at + sepLength;
    }
    pieces.push_back(text.SubStringFrom(from));
    return pieces;
}

std::vector<TString> VectorBySeparatingStrings(const TString& text, unsigned short separator) {
    TString sep;
    sep.SetFromUniChars(&separator, 1);
    return VectorBySeparatingStrings(text, sep);
}

// Elements that are not strings are skipped, so the result can be shorter than the array and its
// indexes need not match.
std::vector<TString> AsStringVector(KFArrayRef array) {
    std::vector<TString> strings;
    const KFIndex n = KFArrayGetCount(array);
    strings.reserve(static_cast<size_t>(n));
    for (KFIndex i = 0; i < n; ++i)
        if (KFStringRef s = cf_cast<KFStringRef>(KFArrayGetValueAtIndex(array, i))) strings.emplace_back(s);
    return strings;
}

// The caller owns the returned array and has to release it.
KFArrayRef CopyToKFArray(const std::vector<TString>& strings) {
    std::vector<KFTypeRef> values;
    values.reserve(strings.size());
    for (const TString& s : strings)
        values.push_back(s.StringRef());
    return KFArrayCreate(values.data(), static_cast<KFIndex>(values.size()));
}

// Hands the owned array to the autorelease pool; a caller that needs it beyond the pool must
// retain it.
QOArray* AsQOArray(const std::vector<TString>& strings) {
    KFArrayRef array = CopyToKFArray(strings);
    return static_cast<QOArray*>(const_cast<QOObject*>(static_cast<KFTypeRef>(array))->autorelease());
}

namespace {

// The separator goes in only once the result has text, so empty items at the front leave no trace,
// while later ones do: "", "a", "", "b" joined with "," gives "a,,b". Joining the pieces of a
// split text thus loses any separators at its start.
template <class Items> TString Join(const Items& items, const TString& separator) {
    TString result;
    for (const TString& item : items) {
        if (result.Length() > 0) result.Append(separator);
        result.Append(item);
    }
    return result;
}

} // namespace

TString ConcatenateWithSeparator(std::vector<TString> items, TString separator) {
    return Join(items, separator);
}

// The items come in the set's iteration order, which is unspecified, so the same items may be
// joined in a different order.
TString ConcatenateWithSeparator(std::unordered_set<TString> items, TString separator) {
    return Join(items, separator);
}
