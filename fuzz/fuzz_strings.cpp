// Strings from outside text: UTF-8 decoding (checked against ICU's strict decoder), appending UTF-8
// to a mutable string, and the index operations of QOString and TString with any index or length,
// including the extremes of long.
//
// Input: the whole input is decoded as UTF-8. Then, by lines: 0 the text, 1 a second text (a
// needle, a set of units, a separator, a path component; its bytes as they are are also appended
// to the first as UTF-8), 2 onwards numbers (starts, lengths, indexes) in decimal. The edges of
// long are tried on every input besides the numbers given.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Shared/TString.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <string>

using rovanfuzz::Show;

namespace {

std::u16string_view UnitsOf(const TString& s) {
    return s.StringRef()->view();
}

// Whether every surrogate of the units is half of a pair.
bool WellFormed(std::u16string_view units) {
    for (size_t i = 0; i < units.size(); ++i) {
        if (U16_IS_LEAD(units[i]) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1]))
            ++i;
        else if (U16_IS_SURROGATE(units[i]))
            return false;
    }
    return true;
}

// UTF-8 decoding must accept exactly what ICU's strict decoder accepts, with the same units, and
// write valid input back unchanged (embedded NUL bytes included).
void CheckUTF8(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    std::u16string expected(size + 1, u'\0');
    u_strFromUTF8(expected.data(), static_cast<int32_t>(expected.size()), &needed, bytes,
                  static_cast<int32_t>(size), &status);
    const bool valid = U_SUCCESS(status);
    TAutoRef<QOString*> s(QOString::newWithUTF8(bytes, size));
    QO_FATAL_CHECK(!s.get() == !valid, valid ? "valid UTF-8 is refused" : "invalid UTF-8 is accepted");
    if (!valid) {
        QO_FATAL_CHECK(TString(bytes, size).Length() == 0, "invalid UTF-8 makes a non-empty TString");
        return;
    }
    expected.resize(static_cast<size_t>(needed));
    QO_FATAL_CHECK(s->view() == expected, "UTF-8 decodes to other units than ICU's: " + Show(s.get()));
    QO_FATAL_CHECK(s->utf8() == std::string_view(bytes, size), "valid UTF-8 does not write back unchanged");
    QO_FATAL_CHECK(UnitsOf(TString(bytes, size)) == expected, "TString decodes UTF-8 otherwise");
}

void CheckSubString(const TString& t, long start, long length) {
    const std::u16string_view all = UnitsOf(t);
    const long n = static_cast<long>(all.size());
    const TString sub = t.SubString(start, length);
    const std::u16string_view got = UnitsOf(sub);
    const std::string where =
        Show(t) + ".SubString(" + std::to_string(start) + ", " + std::to_string(length) + ")";
    const long from = std::clamp(start, 0L, n);
    QO_FATAL_CHECK(static_cast<long>(got.size()) <= std::max(0L, std::min(n - from, length)),
                   where + " is too long: " + Show(sub));
    if (got.empty()) return;
    // The piece starts where asked, or one unit later to step over the trailing half of a pair
    // (decided by the text, not by the units answered: the unit stepped over may equal the next).
    const bool inPair = from > 0 && from < n && U16_IS_LEAD(all[static_cast<size_t>(from - 1)]) &&
                        U16_IS_TRAIL(all[static_cast<size_t>(from)]);
    const size_t at = static_cast<size_t>(inPair ? from + 1 : from);
    QO_FATAL_CHECK(all.substr(at, got.size()) == got, where + " answers units from elsewhere: " + Show(sub));
    const size_t end = at + got.size();
    QO_FATAL_CHECK(!(at > 0 && U16_IS_LEAD(all[at - 1]) && U16_IS_TRAIL(all[at])),
                   where + " begins inside a surrogate pair");
    QO_FATAL_CHECK(!(end < all.size() && U16_IS_LEAD(all[end - 1]) && U16_IS_TRAIL(all[end])),
                   where + " ends inside a surrogate pair");
}

void CheckTString(const TString& t, const TString& other, const rovanfuzz::Lines& lines) {
    const long n = t.Length();
    const std::u16string_view all = UnitsOf(t);
    const long a = rovanfuzz::Number(lines[2]);
    const long b = rovanfuzz::Number(lines[3]);

    CheckSubString(t, a, b);
    CheckSubString(t, 0, b);
    CheckSubString(t, a, n);
    // The edges every index operation must take, whatever the input.
    for (long start : {LONG_MIN, -1L, 0L, n - 1, n, LONG_MAX})
        for (long length : {LONG_MIN, -1L, 0L, 1L, n, LONG_MAX})
            CheckSubString(t, start, length);
    const TString from = t.SubStringFrom(a);
    QO_FATAL_CHECK(from.Length() <= n, "SubStringFrom answers more than the text");

    const unsigned short unit = t.GetUniChar(a);
    QO_FATAL_CHECK(unit == (a >= 0 && a < n ? all[static_cast<size_t>(a)] : 0),
                   "GetUniChar reads the wrong unit");

    const long found = t.IndexOf(other, a);
    if (found >= 0) {
        QO_FATAL_CHECK(found >= a && found + other.Length() <= n &&
                           all.substr(static_cast<size_t>(found), static_cast<size_t>(other.Length())) ==
                               UnitsOf(other),
                       "IndexOf answers " + std::to_string(found) + " where the needle is not");
    }
    const std::u16string_view set = UnitsOf(other);
    for (bool till : {false, true}) {
        const long at = till ? t.Till(a, other) : t.Skip(a, other);
        if (at < 0) continue;
        QO_FATAL_CHECK(at < n, "Skip/Till answers an index past the end");
        const bool in = set.find(all[static_cast<size_t>(at)]) != std::u16string_view::npos;
        QO_FATAL_CHECK(in == till, "Skip/Till stops at the wrong kind of unit");
    }

    long long number = 0;
    const long numberAt = t.GetTrailingNumbers(number);
    if (numberAt >= 0) QO_FATAL_CHECK(numberAt < n && number > 0, "GetTrailingNumbers answers a bad index");

    // Separating and joining again gives the text back. (The pieces are substrings, which drop an
    // unpaired surrogate at either end, so only well-formed texts join back exactly.)
    if (other.Length() > 0 && WellFormed(all) && WellFormed(UnitsOf(other))) {
        const std::vector<TString> pieces = VectorBySeparatingStrings(t, other);
        std::u16string joined;
        for (size_t k = 0; k < pieces.size(); ++k) {
            if (k) joined += UnitsOf(other);
            joined += UnitsOf(pieces[k]);
        }
        QO_FATAL_CHECK(joined == all, "the pieces of " + Show(t) + " do not join back");
    }

    TString decomposed = t.AsDecomposedUnicode();
    QO_FATAL_CHECK(decomposed.AsDecomposedUnicode() == decomposed, "decomposition is not stable");

    (void)t.Contains(other);
    (void)t.BeginsWith(other);
    (void)t.EndsWith(other);
    (void)t.GlimraMatch(other);
    if (other.Length() > 0 && other.GetUniChar(0) == '.') (void)t.StripExtension(other);

    const long length = std::clamp(b, 0L, 2 * n + 4);
    TString sized = t;
    sized.SetLength(length);
    QO_FATAL_CHECK(sized.Length() == length || (sized.Length() == length - 1 && length > 0),
                   "SetLength answers another length");
    const long kept = std::min(sized.Length(), n);
    QO_FATAL_CHECK(UnitsOf(sized).substr(0, static_cast<size_t>(kept)) ==
                       all.substr(0, static_cast<size_t>(kept)),
                   "SetLength changes the units it keeps");

    TString edited = t;
    edited.SetUniChar(a, 'x');
    QO_FATAL_CHECK(edited.Length() == n, "SetUniChar changes the length");
    QO_FATAL_CHECK(t.Length() == n && UnitsOf(t) == all, "editing a copy changes the original");
    TString stripped = t;
    stripped.StripLeadingAndTrailingWhiteSpace();
    QO_FATAL_CHECK(stripped.Length() <= n, "stripping white space makes the text longer");
}

void CheckQOString(const QOString* s, const QOString* other, const rovanfuzz::Lines& lines) {
    const size_t n = s->length();
    const size_t index = static_cast<size_t>(rovanfuzz::Number(lines[4]));
    if (index < n) {
        const QORange r = s->rangeOfComposedCharacterSequenceAtIndex(index);
        QO_FATAL_CHECK(r.location <= index && index < r.location + r.length && r.location + r.length <= n,
                       "the composed sequence at " + std::to_string(index) + " of " + Show(s) + " misses it");
        const size_t length = static_cast<size_t>(rovanfuzz::Number(lines[5])) % (n - index + 1);
        const QORange c = s->rangeOfComposedCharacterSequencesForRange({index, length});
        QO_FATAL_CHECK(c.location <= index && index + length <= c.location + c.length &&
                           c.location + c.length <= n,
                       "the composed sequences for a range do not cover it");
        (void)s->substringWithRange(c);
        (void)s->compare_options_range(other, QOCaseInsensitiveSearch, c);
        (void)s->rangeOfString_options_range(other, QOBackwardsSearch | QOAnchoredSearch, c);
    }
    (void)s->compare_options(other, QOCaseInsensitiveSearch);
    const QORange found = s->rangeOfString_options(other, QOBackwardsSearch);
    if (found.location != static_cast<QOUInteger>(kQONotFound))
        QO_FATAL_CHECK(found.location + found.length <= n && found.length == other->length(),
                       "a backwards search answers a range outside the text");

    QOString* last = s->lastPathComponent();
    QO_FATAL_CHECK(last->view() == u"/" || last->view().find(u'/') == std::u16string_view::npos,
                   "the last path component of " + Show(s) + " holds a slash: " + Show(last));
    QOString* extension = s->pathExtension();
    QO_FATAL_CHECK(extension->view().find(u'/') == std::u16string_view::npos, "an extension holds a slash");
    QOString* joined = s->stringByAppendingPathComponent(other);
    QO_FATAL_CHECK(joined->view().find(u"//") == std::u16string_view::npos,
                   "appending a path component leaves a run of slashes: " + Show(joined));
}

// Appending bytes to a mutable string: valid UTF-8 lands after the text, anything else leaves the
// text and the units it answers as they were, however short the string and however long the bytes
// (the buffer would have had to grow for them).
void CheckMutableAppend(const QOString* start, std::string_view bytes) {
    TAutoRef<QOMutableString*> m(QOMutableString::newWithString(start));
    const std::u16string before(start->view());
    std::u16string decoded(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strFromUTF8(decoded.data(), static_cast<int32_t>(decoded.size()), &needed, bytes.data(),
                  static_cast<int32_t>(bytes.size()), &status);
    const bool valid = U_SUCCESS(status);
    decoded.resize(valid ? static_cast<size_t>(needed) : 0);
    const bool appended = m->appendUTF8(bytes.data(), bytes.size());
    QO_FATAL_CHECK(appended == valid, valid ? "valid UTF-8 is not appended" : "invalid UTF-8 is appended");
    const std::u16string expected = before + decoded;
    QO_FATAL_CHECK(m->length() == expected.size() &&
                       std::u16string_view(m->characters(), m->length()) == expected,
                   "the text after an append is " + Show(m.get()) + ", not " + Show(expected));
    const TAutoRef<QOString*> same(QOString::newWithCharacters(expected.data(), expected.size()));
    QO_FATAL_CHECK(m->hash() == same.get()->hash(), "the hash does not follow the append");
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    CheckUTF8(data, size);
    const rovanfuzz::Lines lines(data, size);
    const TString text = rovanfuzz::Text(lines[0]);
    const TString other = rovanfuzz::Text(lines[1]);
    CheckTString(text, other, lines);
    CheckQOString(text.StringRef(), other.StringRef(), lines);
    // The second line's bytes as they are (not made text) appended to the first.
    CheckMutableAppend(text.StringRef(), lines[1]);
}
