// Filling message templates: placeholders, argument ranges, directional isolation, middle
// shortening.
#include "Shared/TString.h"

#include "TStringTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rovantest::U;
using rovantest::Units;

class Formatting : public rovantest::StringModuleTest {};

const TString& None() {
    return TString::NotProvided();
}

const char16_t kFSI = 0x2068;
const char16_t kPDI = 0x2069;
const char16_t kLRI = 0x2066;

// The text of a result's range.
std::u16string Slice(const TString& text, const KFRange& r) {
    return Units(text).substr(static_cast<size_t>(r.location), static_cast<size_t>(r.length));
}

TEST_F(Formatting, PlainArgumentsAreNotIsolatedAndRangesGiveTheNames) {
    auto [text, ranges] =
        TString::WithFormatAndRanges("^1 is in ^0", "Documents", "Report.txt", None(), None(), None());
    EXPECT_EQ(text, TString("Report.txt is in Documents"));
    ASSERT_EQ(ranges.size(), 5u);
    ASSERT_EQ(ranges[0].size(), 1u);
    ASSERT_EQ(ranges[1].size(), 1u);
    EXPECT_EQ(Slice(text, ranges[0][0]), u"Documents");
    EXPECT_EQ(Slice(text, ranges[1][0]), u"Report.txt");
    for (int d = 2; d < 5; ++d)
        EXPECT_TRUE(ranges[d].empty());
}

TEST_F(Formatting, MixedDirectionsIsolateEachArgumentUnlessWrittenWithEquals) {
    const TString hebrew = U(u"\u05E9\u05DC\u05D5\u05DD");
    auto [text, ranges] =
        TString::WithFormatAndRanges("^0 in ^1, ^=0.", hebrew, "Docs", None(), None(), None());
    const std::u16string expected = std::u16string(1, kFSI) + u"\u05E9\u05DC\u05D5\u05DD" + kPDI + u" in " +
                                    kFSI + u"Docs" + kPDI + u", \u05E9\u05DC\u05D5\u05DD.";
    EXPECT_EQ(Units(text), expected);
    ASSERT_EQ(ranges[0].size(), 2u);
    EXPECT_EQ(ranges[0][0], KFRangeMake(0, 6));                        // both marks covered
    EXPECT_EQ(Slice(text, ranges[0][1]), u"\u05E9\u05DC\u05D5\u05DD"); // not isolated
    ASSERT_EQ(ranges[1].size(), 1u);
    EXPECT_EQ(Slice(text, ranges[1][0]), std::u16string(1, kFSI) + u"Docs" + kPDI);

    // The template alone can make the mix: a Hebrew template with an English argument.
    EXPECT_EQ(Units(TString::WithFormat(U(u"\u05E9 ^0"), "a", None(), None(), None(), None())),
              std::u16string(u"\u05E9 ") + kFSI + u"a" + kPDI);
}

TEST_F(Formatting, EmptyArgumentsRepeatsAndPositions) {
    // An empty argument adds nothing but still records a range of length 0; a repeated
    // placeholder records one range per occurrence, in order.
    auto [text, ranges] = TString::WithFormatAndRanges("[^0|^1|^0]", "ab", None(), None(), None(), None());
    EXPECT_EQ(text, TString("[ab||ab]"));
    ASSERT_EQ(ranges[0].size(), 2u);
    EXPECT_EQ(ranges[0][0], KFRangeMake(1, 2));
    EXPECT_EQ(ranges[0][1], KFRangeMake(5, 2));
    ASSERT_EQ(ranges[1].size(), 1u);
    EXPECT_EQ(ranges[1][0], KFRangeMake(4, 0));

    // Mixed texts: an empty argument gets no marks and a range of length 0.
    auto [mixedText, mixedRanges] =
        TString::WithFormatAndRanges(U(u"\u05E9^1x"), "", "", None(), None(), None());
    EXPECT_EQ(Units(mixedText), u"\u05E9x");
    EXPECT_EQ(mixedRanges[1][0], KFRangeMake(1, 0));
}

TEST_F(Formatting, TemplateSyntaxEdges) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},           {"^", "^"}, // one unit stays whatever it is
        {"a^7b", "ab"},                 // digit out of range: placeholder dropped with its caret
        {"a^xb", "ab"},     {"a^=9b", "ab"},
        {"cost^", "cost^"}, // a final caret stays
        {"cost^=", "cost"}, // a final caret and equals sign are dropped
        {"^0^=1", "AB"},    {"x^0", "xA"},
        {"^^0", "0"}, // the second caret is the first one's (empty) digit; the 0 stays
    };
    for (const Case& c : cases) {
        auto [text, ranges] = TString::WithFormatAndRanges(c.format, "A", "B", None(), None(), None());
        EXPECT_EQ(text, TString(c.expected)) << c.format;
        EXPECT_EQ(ranges.size(), 5u);
    }
    // Any earlier contents of the target are replaced.
    TString::ArgumentRanges ranges(2, {KFRangeMake(9, 9)});
    TString::WithFormatAndOptionalRanges("^7", "A", None(), None(), None(), None(), &ranges);
    ASSERT_EQ(ranges.size(), 5u);
    for (const auto& r : ranges)
        EXPECT_TRUE(r.empty());
    EXPECT_EQ(TString::WithFormat("^=", "A", None(), None(), None(), None()).StringRef(),
              TString::KEmptyString().StringRef());
}

TEST_F(Formatting, MixedDirectionTest) {
    const TString latin("abc");
    const TString hebrew = U(u"\u05D0");
    const TString arabic = U(u"\u0627");
    const TString neutral("12 ,.");
    const TString gothic = U(u"\U00010330"); // a left-to-right letter outside the BMP
    const TString empty;
    EXPECT_FALSE(TString::StringsContainMixedLTRandRTL({&latin, &neutral}));
    EXPECT_FALSE(TString::StringsContainMixedLTRandRTL({&hebrew, &arabic, &neutral}));
    EXPECT_TRUE(TString::StringsContainMixedLTRandRTL({&latin, &empty, &hebrew}));
    EXPECT_TRUE(TString::StringsContainMixedLTRandRTL({&arabic, &neutral, &latin}));
    EXPECT_TRUE(TString::StringsContainMixedLTRandRTL({&gothic, &arabic}));
    EXPECT_TRUE(TString::StringsContainMixedLTRandRTL({&empty, &latin, &neutral, &hebrew}));
    EXPECT_FALSE(TString::StringsContainMixedLTRandRTL({}));
}

TEST_F(Formatting, RemoveOuterDirectionalIsolation) {
    struct Case {
        std::u16string in;
        std::u16string out;
    };
    const Case cases[] = {
        {{kFSI, u'a', kPDI, kFSI, u'b', kPDI}, {kFSI, u'a', kPDI, kFSI, u'b', kPDI}},
        {{kFSI, u'a', kFSI, u'b', kPDI, kPDI}, {u'a', kFSI, u'b', kPDI}},
        {{kFSI, kPDI}, {}},
        {{kFSI, u'a', kLRI, u'b', kPDI}, {u'a', kLRI, u'b'}}, // an unclosed inner mark does not matter
        {{kFSI, u'a'}, {kFSI, u'a'}},
        {{kLRI, u'a', kPDI}, {kLRI, u'a', kPDI}},
        {{kPDI}, {kPDI}},
    };
    for (const Case& c : cases) {
        TString s = U(c.in);
        s.RemoveOuterDirectionalIsolation();
        EXPECT_EQ(Units(s), c.out);
    }
}

TEST_F(Formatting, TruncateMiddle) {
    const TString thirty("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(thirty.TruncateMiddle(10), TString("abcde…z0123"));
    EXPECT_EQ(thirty.TruncateMiddle(30), thirty);
    EXPECT_EQ(TString("abcdefghij").TruncateMiddle(10), TString("abcdefghij"));
    EXPECT_EQ(thirty.TruncateMiddle(1), TString("…"));
    EXPECT_EQ(thirty.TruncateMiddle(0), TString("…"));
    // The cut widens to whole composed characters: e with a combining acute, a surrogate pair.
    EXPECT_EQ(Units(U(u"abe\u0301xyz").TruncateMiddle(6)), u"abe\u0301…xyz");
    EXPECT_EQ(Units(U(u"abcde\u0301fg").TruncateMiddle(6)), u"abc…e\u0301fg");
    EXPECT_EQ(Units(U(u"\U0001F600abcd\U0001F600").TruncateMiddle(2)), u"\U0001F600…\U0001F600");
    // CR LF is one character: neither cut falls between its two units.
    EXPECT_EQ(TString("ab\r\ncdefg\r\nhi").TruncateMiddle(6), TString("ab\r\n…\r\nhi"));
}

} // namespace
