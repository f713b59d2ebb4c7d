#include "Shared/TString.h"

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOTextEncoding.h"
#include "Shared/ICollator.h"
#include "TStringTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The formatters' set-up starts the string module, as the process-wide set-up does; without it
// nothing counts as white space.
class TStringTest : public rovantest::StringModuleTest {};

using rovantest::U;
using rovantest::Units;

constexpr char16_t kHigh = 0xD83D, kLow = 0xDE00; // U+1F600 as a surrogate pair

// A string class the mutability test does not know.
class TStringTestOddString : public QOString {
    QO_CLASS(TStringTestOddString, QOString)
};
QO_DEFINE_CLASS(TStringTestOddString, QOString)
QO_END_CLASS

TEST_F(TStringTest, WhiteSpaceSetIsExactlyTheTenUnitsInOrder) {
    EXPECT_EQ(Units(TString::WhiteSpaceSet()),
              (std::u16string{0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20}));
    const struct {
        unsigned short unit;
        bool white;
    } cases[] = {{0x09, true},    {0x0A, true},    {0x0B, true},    {0x0C, true},    {0x0D, true},
                 {0x1C, true},    {0x1D, true},    {0x1E, true},    {0x1F, true},    {0x20, true},
                 {0x00, false},   {0x08, false},   {0x0E, false},   {0x1B, false},   {0x21, false},
                 {0x85, false},   {0xA0, false},   {0x1680, false}, {0x2028, false}, {0x2029, false},
                 {0x3000, false}, {0xFEFF, false}, {0x0920, false}, {0x2009, false}};
    for (auto& c : cases)
        EXPECT_EQ(TString::IsWhiteSpaceChar(c.unit), c.white) << std::hex << c.unit;
}

TEST_F(TStringTest, FinalizeKeepsTheWhiteSpaceSetAndSetUpIsCounted) {
    InitializeStrings();
    FinalizeStrings();
    EXPECT_TRUE(TString::IsWhiteSpaceChar(' '));
    EXPECT_EQ(TString::WhiteSpaceSet().Length(), 10);
    // The system encoding's converters live as long as the module is set up.
    EXPECT_EQ(StringsSystemScript(), QOSystemScript());
    EXPECT_NE(StringsFromUnicodeConverter(), nullptr);
    EXPECT_NE(StringsToUnicodeConverter(), nullptr);
}

TEST_F(TStringTest, SubStringNeverSplitsASurrogatePair) {
    // a, U+1F600 (two units), b
    const TString s = U(std::u16string{u'a', kHigh, kLow, u'b'});
    const struct {
        long start, length;
        std::u16string expected;
    } cases[] = {
        {0, 4, {u'a', kHigh, kLow, u'b'}},
        {0, LONG_MAX, {u'a', kHigh, kLow, u'b'}}, // no overflow of start + length
        {1, 2, {kHigh, kLow}},
        {2, 2, {u'b'}},  // starts on the low half: one unit later
        {0, 2, {u'a'}},  // ends after the high half: one unit earlier
        {2, 1, {}},      // only the low half
        {1, 1, {}},      // only the high half
        {-5, 2, {u'a'}}, // a negative start counts as 0
        {3, 10, {u'b'}},
        {1, -1, {}},
        {4, 1, {}},
        {9, 1, {}},
        // Extreme lengths and starts stay in range before any arithmetic.
        {0, LONG_MIN, {}},
        {3, LONG_MIN, {}},
        {LONG_MIN, LONG_MIN, {}},
        {LONG_MIN, LONG_MAX, {u'a', kHigh, kLow, u'b'}},
        {LONG_MAX, LONG_MAX, {}},
    };
    for (auto& c : cases)
        EXPECT_EQ(Units(s.SubString(c.start, c.length)), c.expected) << c.start << ", " << c.length;

    // A lone surrogate is a unit of its own: it is kept at either edge (dropping it would turn
    // the text into another one, "~root" followed by half a pair into "~root").
    const TString lone = U(std::u16string{kLow, u'x', kHigh});
    EXPECT_EQ(Units(lone.SubString(0, 3)), (std::u16string{kLow, u'x', kHigh}));
    EXPECT_EQ(Units(lone.SubString(1, 2)), (std::u16string{u'x', kHigh}));
    EXPECT_EQ(Units(lone.SubString(0, 2)), (std::u16string{kLow, u'x'}));
}

TEST_F(TStringTest, WholeSubStringSharesAnImmutableStringAndCopiesAMutableOne) {
    const TString s("shared");
    EXPECT_EQ(s.SubString(0, s.Length()).StringRef(), s.StringRef());

    QOMutableString* m = QOMutableString::newMutableString();
    m->appendUTF8("edit", 4);
    TString adopted(m);
    EXPECT_NE(adopted.StringRef(), static_cast<KFStringRef>(m)); // adopted as an immutable copy
    m->appendCharacter(u'!');
    EXPECT_EQ(adopted, "edit");
    m->release();

    TString editing("abc");
    editing.MutableRef();
    const TString whole = editing.SubString(0, 3);
    EXPECT_NE(whole.StringRef(), editing.StringRef());
    editing.SetUniChar(0, 'x');
    EXPECT_EQ(whole, "abc");
    EXPECT_EQ(editing, "xbc");
}

TEST_F(TStringTest, SetLengthTruncatesPadsAndNeverEndsOnAHighSurrogate) {
    TString s = U(std::u16string{u'a', kHigh, kLow});
    s.SetLength(2);
    EXPECT_EQ(Units(s), std::u16string{u'a'});

    TString padded("ab");
    padded.SetLength(5);
    EXPECT_EQ(Units(padded), (std::u16string{u'a', u'b', 0, 0, 0}));

    TString cleared("ab");
    cleared.SetLength(0);
    EXPECT_EQ(cleared.Length(), 0);

    // Trailing white space is stripped through SetLength, so a dangling high half goes too.
    TString dangling = U(std::u16string{u'a', kHigh, u' '});
    dangling.StripTrailingWhiteSpace();
    EXPECT_EQ(Units(dangling), std::u16string{u'a'});
}

TEST_F(TStringTest, SkipAndTillWalkForwardsOrFromTheEnd) {
    const TString ws = TString::WhiteSpaceSet();
    const TString dot(".");
    const struct {
        const char* text;
        bool skip;
        long start;
        const TString* set;
        long expected;
    } cases[] = {
        {"ab  ", true, -1, &ws, 1},   {"    ", true, -1, &ws, -1}, {"ab  ", true, -2, &ws, 1},
        {"ab  ", true, -4, &ws, 0},   {"ab  ", true, -5, &ws, -1}, {"  x", true, 0, &ws, 2},
        {"   ", true, 0, &ws, -1},    {"  x", true, 3, &ws, -1},   {"  x", true, 7, &ws, -1},
        {"a.b", false, 0, &dot, 1},   {"a.b", false, 2, &dot, -1}, {"a.b", false, -1, &dot, 1},
        {"a.b", false, -3, &dot, -1}, {"abc", false, 0, &dot, -1}, {"", false, -1, &dot, -1},
        {"", true, 0, &ws, -1},
    };
    for (auto& c : cases) {
        TString t(c.text);
        long got = c.skip ? t.Skip(c.start, *c.set) : t.Till(c.start, *c.set);
        EXPECT_EQ(got, c.expected) << (c.skip ? "Skip" : "Till") << "(" << c.start << ") of \"" << c.text
                                   << "\"";
    }
}

TEST_F(TStringTest, SearchEdgeCases) {
    const TString s("report.txt");
    EXPECT_EQ(s.SubStringFrom(-1), s);
    EXPECT_EQ(s.SubStringFrom(-7), s);
    EXPECT_EQ(s.SubStringFrom(7), "txt");
    EXPECT_EQ(s.SubStringFrom(99).Length(), 0);
    EXPECT_EQ(s.IndexOf(TString(), 0), -1);
    EXPECT_TRUE(s.Contains(TString()));
    EXPECT_TRUE(TString().Contains(TString()));
    EXPECT_EQ(s.IndexOf("t", 0), 5);
    EXPECT_EQ(s.IndexOf("t", 6), 7);
    EXPECT_EQ(s.IndexOf("t", -1), -1);
    EXPECT_EQ(s.IndexOf("t", 10), -1);
    EXPECT_TRUE(s.Contains(u'.'));
    EXPECT_FALSE(s.Contains(u'!'));
    EXPECT_EQ(s.GetUniChar(-1), 0);
    EXPECT_EQ(s.GetUniChar(10), 0);
    EXPECT_EQ(s.GetUniChar(0), 'r');
}

TEST_F(TStringTest, ContainsDoesNotMatchHalfOfASurrogatePair) {
    // Pieces that would start on a low half or end on a high half are shortened, so a sought
    // text that begins with a low half never matches inside a pair.
    const TString s = U(std::u16string{u'a', kHigh, kLow, u'b'});
    EXPECT_FALSE(s.Contains(U(std::u16string{kLow, u'b'})));
    EXPECT_FALSE(s.Contains(U(std::u16string{u'a', kHigh})));
    EXPECT_TRUE(s.Contains(U(std::u16string{kHigh, kLow, u'b'})));
    EXPECT_TRUE(s.Contains("b"));
    EXPECT_FALSE(s.Contains("ab"));
}

TEST_F(TStringTest, TrailingNumbers) {
    const struct {
        const char* text;
        long index;
        long long n;
    } cases[] = {
        {"Report 12", 7, 12}, {"Report 0", -1, 0}, {"Report", -1, 0},  {"12", 0, 12},
        {"", -1, 0},          {"a-5", 2, 5},       {"Copy 2 3", 7, 3}, {"file 007", 5, 7},
        {"x 10", 2, 10},      {"10", 0, 10},       {"v2\t", -1, 0},
    };
    for (auto& c : cases) {
        long long n = -99;
        EXPECT_EQ(TString(c.text).GetTrailingNumbers(n), c.index) << c.text;
        EXPECT_EQ(n, c.n) << c.text;
    }
}

TEST_F(TStringTest, OrderIsLengthFirstThenUnits) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {{"b", "aa", true},  {"aa", "b", false},  {"", "", false},     {"", "a", true},
                 {"ab", "ac", true}, {"ac", "ab", false}, {"ab", "ab", false}, {"Z", "a", true}};
    for (auto& c : cases)
        EXPECT_EQ(TString(c.a) < TString(c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(TStringTest, AnUnpairedSurrogateReadsAsTheReplacementCharacterEverywhere) {
    // Half a pair is no character: the UTF-8 text, the hash and the direction test all read it as
    // U+FFFD, the character it is shown as. (The direction test used to read it as a strong
    // left-to-right character, so a right-to-left message holding a damaged name counted as mixed
    // and had its arguments isolated.)
    const TString hebrew = U(u"\u05D0");
    const struct {
        std::u16string text;
        const char* utf8;
    } cases[] = {
        {{kHigh}, "\xEF\xBF\xBD"},
        {{kLow}, "\xEF\xBF\xBD"},
        {{kHigh, u'x'}, "\xEF\xBF\xBDx"},
        {{kLow, kHigh}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{u'a', kHigh, kLow, kHigh}, "a\xF0\x9F\x98\x80\xEF\xBF\xBD"},
    };
    for (auto& c : cases) {
        const TString s = U(c.text);
        EXPECT_STREQ(s.c_str(), c.utf8);
        EXPECT_EQ(FowlerNollVoHash::hash(s), FowlerNollVoHash::hash(TString(c.utf8))) << c.utf8;
    }
    const TString lone = U(std::u16string{kHigh});
    EXPECT_FALSE(TString::StringsContainMixedLTRandRTL({&hebrew, &lone}));
    const TString pairThenLone = U(std::u16string{u'\u05D0', kLow, u' '});
    EXPECT_FALSE(TString::StringsContainMixedLTRandRTL({&pairThenLone}));
}

TEST_F(TStringTest, HashIsFnv1aOfUtf8WithSignExtendedBytes) {
    auto fnv = [](std::initializer_list<uint64_t> operands) {
        uint64_t h = 0xcbf29ce484222325ULL;
        for (uint64_t o : operands) {
            h ^= o;
            h *= 0x100000001b3ULL;
        }
        return static_cast<size_t>(h);
    };
    EXPECT_EQ(FowlerNollVoHash::hash(TString()), size_t(0xcbf29ce484222325ULL));
    EXPECT_EQ(FowlerNollVoHash::hash(TString("a")), size_t(0xaf63dc4c8601ec8cULL)); // standard FNV-1a of "a"
    // é is 0xC3 0xA9: each byte sets all 56 upper bits of its operand.
    const size_t e = FowlerNollVoHash::hash(TString("\xC3\xA9"));
    EXPECT_EQ(e, fnv({0xFFFFFFFFFFFFFFC3ULL, 0xFFFFFFFFFFFFFFA9ULL}));
    EXPECT_NE(e, fnv({0xC3, 0xA9}));
    // A supplementary character hashes its four UTF-8 bytes.
    EXPECT_EQ(
        FowlerNollVoHash::hash(U(std::u16string{kHigh, kLow})),
        fnv({0xFFFFFFFFFFFFFFF0ULL, 0xFFFFFFFFFFFFFF9FULL, 0xFFFFFFFFFFFFFF98ULL, 0xFFFFFFFFFFFFFF80ULL}));
    // An unpaired half hashes as the replacement character, and equal texts hash alike.
    EXPECT_EQ(FowlerNollVoHash::hash(U(std::u16string{kHigh})),
              FowlerNollVoHash::hash(TString("\xEF\xBF\xBD")));
    std::unordered_set<TString> set{TString("x"), TString("x"), TString("y")};
    EXPECT_EQ(set.size(), 2u);
}

TEST_F(TStringTest, CaseInsensitiveKeysAgreeByFullFoldingAndHashAlike) {
    const TStringCaseInsensitiveHash hash;
    const TStringCaseInsensitiveCompare equal;
    const struct {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"Readme.TXT", u"README.txt", true},
        {u"\u00C4pfel", u"\u00E4PFEL", true},                 // Ä and ä
        {u"Stra\u00DFe", u"STRASSE", true},                   // ß folds to ss (full folding)
        {u"\u1E9E", u"ss", true},                             // capital sharp s
        {u"\u03A3\u03BF\u03C6", u"\u03C3\u03BF\u03C6", true}, // Σ and σ
        {u"\u03C2", u"\u03C3", true},                         // final sigma folds to σ
        {u"\U00010400", u"\U00010428", true},                 // a supplementary pair (Deseret)
        {u"", u"", true},
        {u"a", u"b", false},
        {u"\u00C4", u"A\u0308", false}, // no normalization
        {u"Stra\u00DFe", u"Strase", false},
        {u"x", u"x ", false},
        {{kHigh}, {kLow}, false}, // unpaired halves stay themselves
        {{u'A', kHigh}, {u'a', kHigh}, true},
        {u"\u212A", u"K", true}, // the Kelvin sign folds to ASCII
        {u"@", u"`", false}, // neighbours of the letters
        {u"[", u"{", false},
    };
    for (const auto& c : cases) {
        const TString a = U(c.a), b = U(c.b);
        EXPECT_EQ(equal(a, b), c.same) << a.c_str() << " / " << b.c_str();
        EXPECT_EQ(equal(b, a), c.same) << b.c_str() << " / " << a.c_str();
        if (c.same) {
            EXPECT_EQ(hash(a), hash(b)) << a.c_str() << " / " << b.c_str();
        }
    }
    // A text that grows when folded beyond the first guess of its length.
    const TString sharps = U(std::u16string(40, u'\u00DF'));
    std::u16string capitals;
    for (int i = 0; i < 40; ++i)
        capitals += u"SS";
    EXPECT_TRUE(equal(sharps, U(capitals)));
    EXPECT_EQ(hash(sharps), hash(U(capitals)));
    // The hash is the plain hash of the folded text.
    EXPECT_EQ(hash(TString("MiXeD")), FowlerNollVoHash::hash(TString("mixed")));
    EXPECT_EQ(hash(U(u"GR\u00DCN")), FowlerNollVoHash::hash(U(u"gr\u00FCn")));

    // As the key of a hash set: one entry per text ignoring case.
    std::unordered_set<TString, TStringCaseInsensitiveHash, TStringCaseInsensitiveCompare> keys;
    for (const char16_t* text : {u"Stra\u00DFe", u"STRASSE", u"strasse", u"\u00C4", u"\u00E4", u"A"})
        keys.insert(U(text));
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.count(U(u"sTrAsSe")), 1u);
}

TEST_F(TStringTest, EndsWithExtensionIgnoresCaseAndNeedsAStrictlyLongerName) {
    const struct {
        const char* name;
        const char* ext;
        bool ends;
    } cases[] = {{"Safari.APP", ".app", true}, {"Mail.app", ".app", true}, {".app", ".app", false},
                 {"app", ".app", false},       {"x.ap", ".app", false},    {"x.app", "", false},
                 {"x.apps", ".app", false}};
    for (auto& c : cases)
        EXPECT_EQ(TString(c.name).EndsWithExtension(c.ext), c.ends) << c.name << " / " << c.ext;
    EXPECT_EQ(TString("Notes.TXT").StripExtension(".txt"), "Notes");
    EXPECT_EQ(TString(".txt").StripExtension(".txt"), ".txt");
    EXPECT_EQ(TString("Notes.txt").StripExtension(""), "Notes.txt");
}

TEST_F(TStringTest, PrefixAndSuffixUnderCollators) {
    const TString name("Report 12.pdf");
    EXPECT_TRUE(name.BeginsWith("Report"));
    EXPECT_FALSE(name.BeginsWith("report"));
    EXPECT_TRUE(name.BeginsWith("report", GCaseInsensitiveRawCompare()));
    EXPECT_TRUE(name.BeginsWith("REPORT", GSystemLocaleCompare()));
    EXPECT_TRUE(name.BeginsWith(TString(), GRawCompare()));
    EXPECT_FALSE(TString("ab").BeginsWith("abc", GSystemLocaleCompare()));
    EXPECT_TRUE(name.EndsWith(".pdf"));
    EXPECT_FALSE(name.EndsWith(".PDF"));
    EXPECT_TRUE(name.EndsWith(".PDF", GSystemLocaleCompare()));
    EXPECT_TRUE(name.EndsWith(TString()));
    EXPECT_FALSE(TString("a").EndsWith("ba"));
    EXPECT_TRUE(name.GlimraMatch("PORT 12"));
    EXPECT_TRUE(name.GlimraMatch("\xEF\xBD\x90\xEF\xBD\x84\xEF\xBD\x86")); // full-width "pdf"
    EXPECT_FALSE(name.GlimraMatch("Report 13"));
    EXPECT_TRUE(name.IsEqual("report 12.PDF", GSystemLocaleCompare()));
    EXPECT_FALSE(name.IsEqual("report 12.PDF", GRawCompare()));
}

TEST_F(TStringTest, CopiesShareAndEditsNeverShowThroughAnotherValue) {
    TString a("base");
    TString b = a;
    EXPECT_EQ(a.StringRef(), b.StringRef());
    b.Append("-edited");
    EXPECT_EQ(a, "base");
    EXPECT_EQ(b, "base-edited");

    // Appending to an empty value takes a private mutable copy of the other string.
    TString empty;
    empty.Append(a);
    EXPECT_NE(empty.StringRef(), a.StringRef());
    EXPECT_EQ(TString::IsMutable(empty.StringRef()), std::optional<bool>(true));
    empty.Append(u'!').Append("?");
    EXPECT_EQ(empty, "base!?");
    EXPECT_EQ(a, "base");

    // A copy of a value that holds a mutable string is an immutable copy.
    TString c = empty;
    EXPECT_NE(c.StringRef(), empty.StringRef());
    EXPECT_EQ(TString::IsMutable(c.StringRef()), std::optional<bool>(false));

    TString same("x");
    same = same;
    EXPECT_EQ(same, "x");
}

TEST_F(TStringTest, AMovedFromValueIsEmptyAndUsable) {
    TString a("moving");
    TString b(std::move(a));
    EXPECT_EQ(b, "moving");
    EXPECT_EQ(a.Length(), 0);
    EXPECT_NE(a.StringRef(), nullptr);
    a.Append("again");
    EXPECT_EQ(a, "again");
    TString c;
    c = std::move(b);
    EXPECT_EQ(c, "moving");
    EXPECT_EQ(b.Length(), 0);
    EXPECT_STREQ(b.c_str(), "");
}

TEST_F(TStringTest, MutabilityClassification) {
    EXPECT_EQ(TString::IsMutable(nullptr), std::optional<bool>(false));
    EXPECT_EQ(TString::IsMutable(KFSTR("constant")), std::optional<bool>(false));
    KFStringRef plain = KFStringCreateWithCString("plain", kKFStringEncodingUTF8);
    KFMutableStringRef mutableString = KFStringCreateMutableCopy(0, plain);
    EXPECT_EQ(TString::IsMutable(plain), std::optional<bool>(false));
    EXPECT_EQ(TString::IsMutable(mutableString), std::optional<bool>(true));
    // A known-immutable string is shared; a mutable one is copied.
    TString shared(plain), copied(mutableString);
    EXPECT_EQ(shared.StringRef(), plain);
    EXPECT_NE(copied.StringRef(), mutableString);
    KFRelease(mutableString);
    KFRelease(plain);

    // A string of an unknown class gets no answer and is copied, never shared.
    QOString* odd = (new TStringTestOddString)->initWithCharacters(u"odd", 3);
    EXPECT_EQ(TString::IsMutable(odd), std::nullopt);
    TString adopted(odd);
    EXPECT_NE(adopted.StringRef(), odd);
    EXPECT_EQ(adopted, "odd");
    odd->release();
}

TEST_F(TStringTest, ConstructionFromUtf8) {
    EXPECT_EQ(TString(static_cast<const char*>(nullptr)).Length(), 0);
    EXPECT_EQ(TString("\xC3\xA9t\xC3\xA9").Length(), 3);
    EXPECT_EQ(TString("bad \xC3", 5).Length(), 0); // invalid UTF-8 gives the empty string
    EXPECT_EQ(TString("a\0b", 3).Length(), 3);     // embedded NULs are kept
    EXPECT_EQ(TString("abc", 0).Length(), 0);
    EXPECT_TRUE(TString("caf\xC3\xA9") == "caf\xC3\xA9");
    EXPECT_FALSE(TString("cafe\xCC\x81") == "caf\xC3\xA9"); // no normalization in equality
    EXPECT_STREQ(TString("caf\xC3\xA9").c_str(), "caf\xC3\xA9");
}

TEST_F(TStringTest, EditingOperations) {
    TString s("a-b-c");
    s.ReplaceCharacters('-', '/');
    EXPECT_EQ(s, "a/b/c");
    TString untouched("abc");
    KFStringRef before = untouched.StringRef();
    untouched.ReplaceCharacters('-', '/');
    EXPECT_EQ(untouched.StringRef(), before); // nothing to replace: not made mutable

    TString bom = U(u"\xFEFFtext");
    bom.RemoveByteOrderMark();
    EXPECT_EQ(bom, "text");
    bom.RemoveByteOrderMark();
    EXPECT_EQ(bom, "text");

    TString padded = U(u"\x1F\t a b \x0B\x20");
    padded.StripLeadingAndTrailingWhiteSpace();
    EXPECT_EQ(padded, "a b");
    TString nbsp = U(u"\x00A0x\x00A0");
    nbsp.StripLeadingAndTrailingWhiteSpace();
    EXPECT_EQ(nbsp.Length(), 3); // the no-break space is not white space
    TString blank("  \t ");
    blank.StripLeadingAndTrailingWhiteSpace();
    EXPECT_EQ(blank.Length(), 0);
}

TEST_F(TStringTest, DecompositionIsNormalizationFormD) {
    EXPECT_EQ(Units(TString("caf\xC3\xA9").AsDecomposedUnicode()), u"cafe\u0301");
    EXPECT_EQ(Units(TString("\xEA\xB0\x80").AsDecomposedUnicode()), u"\u1100\u1161"); // Hangul syllable
    EXPECT_EQ(TString().AsDecomposedUnicode().Length(), 0);
    const TString ascii("plain");
    EXPECT_EQ(ascii.AsDecomposedUnicode(), ascii);
}

TEST_F(TStringTest, DirectUnitAccessIsNeverNull) {
    StAutoReleaseUniChars empty(TString().StringRef());
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty.get()[0], 0);
    TString t("ab");
    StAutoReleaseUniChars units(t.StringRef());
    EXPECT_EQ(units.get()[0], 'a');
    EXPECT_EQ(units.get()[1], 'b');
    EXPECT_NE(&TString::KEmptyString(), &TString::NotProvided());
    EXPECT_EQ(TString::KEmptyString(), TString::NotProvided());
}

TEST_F(TStringTest, SeparatingAndJoining) {
    auto texts = [](const std::vector<TString>& v) {
        std::vector<std::string> out;
        for (auto& s : v)
            out.emplace_back(s.c_str());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(VectorBySeparatingStrings("a, b,, c", ", ")), (V{"a", "b,", "c"}));
    EXPECT_EQ(texts(VectorBySeparatingStrings("a::b", u':')), (V{"a", "", "b"}));
    EXPECT_EQ(texts(VectorBySeparatingStrings(":a:", u':')), (V{"", "a", ""}));
    EXPECT_EQ(texts(VectorBySeparatingStrings("whole", u':')), (V{"whole"}));

    const TString sep(", ");
    const struct {
        std::vector<TString> items;
        const char* joined;
    } cases[] = {
        {{"a", "b"}, "a, b"}, {{"", "b"}, "b"}, {{"a", "", "b"}, "a, , b"},
        {{"a", ""}, "a, "},   {{}, ""},         {{"solo"}, "solo"},
    };
    for (auto& c : cases)
        EXPECT_EQ(ConcatenateWithSeparator(c.items, sep), c.joined) << c.joined;
    EXPECT_EQ(ConcatenateWithSeparator(std::unordered_set<TString>{}, sep).Length(), 0);
    EXPECT_EQ(ConcatenateWithSeparator(std::unordered_set<TString>{"one"}, sep), "one");
    TString pair = ConcatenateWithSeparator(std::unordered_set<TString>{"x", "y"}, sep);
    EXPECT_TRUE(pair == "x, y" || pair == "y, x");
}

TEST_F(TStringTest, PlatformArraysOfStrings) {
    QOAutoreleasePool pool;
    std::vector<TString> v{"one", "two"};
    KFArrayRef array = CopyToKFArray(v);
    ASSERT_EQ(KFArrayGetCount(array), 2);
    EXPECT_TRUE(KFEqual(KFArrayGetValueAtIndex(array, 1), KFSTR("two")));
    std::vector<TString> back = AsStringVector(array);
    EXPECT_EQ(back, v);
    KFRelease(array);
    EXPECT_EQ(AsQOArray(v)->count(), 2u);

    // An element of another kind is skipped, never read as a string.
    const int fortyTwo = 42;
    KFNumberRef number = KFNumberCreate(kKFNumberIntType, &fortyTwo);
    KFTypeRef mixed[] = {KFSTR("a"), number, KFSTR("b")};
    KFArrayRef mixedArray = KFArrayCreate(mixed, 3);
    EXPECT_EQ(AsStringVector(mixedArray), (std::vector<TString>{"a", "b"}));
    KFRelease(mixedArray);
    KFRelease(number);
}

} // namespace
