/*
 * Checks the UTF-16 text functions against tables of inputs and expected results: normalization in
 * both directions, decoding, grapheme ranges and character directions. Indexes and range lengths
 * count UTF-16 units, so a surrogate pair takes two. Ill-formed text and positions past the end
 * have expected results too. The two normalization tests lean on each other, since composed text
 * is checked by decomposing it again. One test repeats its range queries on several threads at
 * once.
 */
#include "Platform/Text/QOUnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(UnicodeText, DecompositionIsNormalizationFormD) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"", u""},
        {u"plain ascii", u"plain ascii"},
        {u"caf\u00E9", u"cafe\u0301"},
        {u"\u00C5ngstr\u00F6m", u"A\u030Angstro\u0308m"},
        {u"\uAC00", u"\u1100\u1161"},                                 // Hangul syllable into jamo
        {u"\u1E69", u"s\u0323\u0307"},                                // marks in canonical order
        {u"s\u0307\u0323", u"s\u0323\u0307"},                         // reordered
        {u"\U0001D15E", u"\U0001D157\U0001D165"},                     // a supplementary character
        {std::u16string{0xD800, u'x'}, std::u16string{0xD800, u'x'}}, // an unpaired surrogate passes through
    };
    for (auto& c : cases) {
        // Starting from junk shows that the call replaces the output instead of appending to it,
        // and that it does so for empty input as well.
        std::u16string out = u"junk";
        EXPECT_TRUE(QOTextDecompose(c.in, out));
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(QOTextIsDecomposed(c.out));
    }
    EXPECT_FALSE(QOTextIsDecomposed(u"caf\u00E9"));
}

TEST(UnicodeText, CompositionIsNormalizationFormC) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"", u""},
        {u"plain ascii", u"plain ascii"},
        {u"cafe\u0301", u"caf\u00E9"},
        {u"caf\u00E9", u"caf\u00E9"},                                 // already composed
        {u"A\u030Angstro\u0308m", u"\u00C5ngstr\u00F6m"},
        {u"\u1100\u1161", u"\uAC00"},                                 // jamo into a Hangul syllable
        {u"s\u0307\u0323", u"\u1E69"},                                // marks reordered, then composed
        {u"e\u0301\u0301", u"\u00E9\u0301"},                         // one mark composes, the next stays
        {u"\u212B", u"\u00C5"},                                       // a singleton goes to its canonical form
        {u"\U0001D15E", u"\U0001D157\U0001D165"},                     // excluded from composition
        {std::u16string{0xD800, u'x'}, std::u16string{0xD800, u'x'}}, // an unpaired surrogate passes through
    };
    for (auto& c : cases) {
        std::u16string out = u"junk";
        EXPECT_TRUE(QOTextCompose(c.in, out));
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(QOTextIsComposed(c.out));
        // Composition and decomposition name the same text.
        std::u16string a, b;
        // The two strings need not match unit for unit, so their decompositions are compared. For
        // U+212B the composed result is U+00C5, and both decompose to A followed by U+030A.
        QOTextDecompose(c.in, a);
        QOTextDecompose(out, b);
        EXPECT_EQ(a, b);
    }
    EXPECT_FALSE(QOTextIsComposed(u"cafe\u0301"));
}

TEST(UnicodeText, CodePointsAndCharactersOfUTF16) {
    // Each step: the code point (an unpaired surrogate as itself) and the character (an unpaired
    // surrogate as U+FFFD), and the units it spans.
    const std::u16string text = {u'a', 0xD83D, 0xDE00, 0xD800, u'b', 0xDC00, 0xD800};
    const struct {
        char32_t codePoint, character;
        size_t next;
    } steps[] = {
        {u'a', u'a', 1}, {0x1F600, 0x1F600, 3}, {0xD800, 0xFFFD, 4},
        {u'b', u'b', 5}, {0xDC00, 0xFFFD, 6},   {0xD800, 0xFFFD, 7},
    };
    // Each function advances the index it is given, so the two need separate ones, and the steps
    // must run in text order. The pair 0xD83D 0xDE00 takes both from 1 to 3.
    size_t i = 0, j = 0;
    for (auto& step : steps) {
        EXPECT_EQ(QOTextNextCodePoint(text, i), step.codePoint);
        EXPECT_EQ(QOTextNextCharacter(text, j), step.character);
        EXPECT_EQ(i, step.next);
        EXPECT_EQ(j, step.next);
    }
    // The leading x must survive, as the function appends.
    std::string utf8 = "x";
    QOTextAppendUTF8(text, utf8);
    // The literal is split before b because a hex escape takes in all hex digits that follow it,
    // and b is one. Each of the three unpaired surrogates becomes the three bytes of U+FFFD.
    EXPECT_EQ(utf8, "xa\xF0\x9F\x98\x80\xEF\xBF\xBD"
                    "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(UnicodeText, ComposedCharacterRanges) {
    // e + acute, a surrogate pair, a flag (two regional indicators), CR LF, a lone low surrogate
    const std::u16string text = u"e\u0301\U0001F600\U0001F1E8\U0001F1ED\r\n" + std::u16string{0xDC00, u'z'};
    // The clusters start at units 0, 2, 4, 8, 10 and 11, and the text ends at 12. An index at or
    // past the end gives the empty range {12, 0}.
    const struct {
        size_t index;
        QOTextRange range;
    } cases[] = {
        {0, {0, 2}}, {1, {0, 2}}, {2, {2, 2}},   {3, {2, 2}},   {4, {4, 4}},   {7, {4, 4}},
        {8, {8, 2}}, {9, {8, 2}}, {10, {10, 1}}, {11, {11, 1}}, {12, {12, 0}}, {99, {12, 0}},
    };
    for (auto& c : cases)
        EXPECT_EQ(QOTextComposedCharacterRangeAt(text, c.index), c.range) << c.index;

    // A range widens to whole clusters at both ends: {1, 2} touches the accent and the first half
    // of the pair, so it becomes {0, 4}. An empty range inside the flag, {5, 0}, grows to the
    // whole flag, while {4, 0} lies on a boundary and stays empty.
    const struct {
        QOTextRange in, out;
    } ranges[] = {
        {{1, 2}, {0, 4}},   {{3, 1}, {2, 2}},   {{5, 0}, {4, 4}}, {{4, 0}, {4, 0}},
        {{0, 99}, {0, 12}}, {{20, 1}, {12, 0}}, {{9, 2}, {8, 3}},
    };
    for (auto& r : ranges)
        EXPECT_EQ(QOTextComposedCharacterRangeFor(text, r.in), r.out) << r.in.location << "+" << r.in.length;

    EXPECT_EQ(QOTextNextGraphemeBoundary(text, 0), 2u);
    EXPECT_EQ(QOTextNextGraphemeBoundary(text, 5), 8u);
    EXPECT_EQ(QOTextNextGraphemeBoundary(text, 12), 12u);
    EXPECT_EQ(QOTextPreviousGraphemeBoundary(text, 8), 4u);
    EXPECT_EQ(QOTextPreviousGraphemeBoundary(text, 6), 4u);
    EXPECT_EQ(QOTextPreviousGraphemeBoundary(text, 0), 0u);
    // From beyond the text the previous boundary is the end itself, 12, not the start of the last
    // cluster.
    EXPECT_EQ(QOTextPreviousGraphemeBoundary(text, 99), 12u);
    EXPECT_EQ(QOTextComposedCharacterRangeAt(u"", 0), (QOTextRange{0, 0}));
}

TEST(UnicodeText, BoundariesFromManyThreadsTsan) {
    // Each thread reuses its own break iterator.
    std::vector<std::thread> threads;
    // Sized before the threads start, with one element for each, so they write without a lock and
    // the vector never reallocates under them.
    std::vector<int> wrong(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &wrong] {
            // The letters x are added at the end, so the texts differ in length while the mark
            // stays at unit 2 and the pair at 3 and 4.
            const std::u16string text = u"ab\u0301\U0001F600" + std::u16string(static_cast<size_t>(t), u'x');
            for (int i = 0; i < 500; ++i)
                if (!(QOTextComposedCharacterRangeAt(text, 2) == QOTextRange{1, 2}) ||
                    !(QOTextComposedCharacterRangeAt(text, 4) == QOTextRange{3, 2}))
                    ++wrong[static_cast<size_t>(t)];
        });
    // The counts may be read only after every join.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong, std::vector<int>(6, 0));
}

// The last case, 0x110000, is one past the largest code point and is expected to read as left to
// right.
TEST(UnicodeText, CharacterDirections) {
    const struct {
        char32_t c;
        QOCharDirection d;
    } cases[] = {
        {U'a', QOCharDirection::kLeftToRight},           {0x05D0, QOCharDirection::kRightToLeft},
        {0x0627, QOCharDirection::kRightToLeftArabic},   {U'1', QOCharDirection::kEuropeanNumber},
        {0x0661, QOCharDirection::kArabicNumber},        {0x0301, QOCharDirection::kNonSpacingMark},
        {U' ', QOCharDirection::kWhiteSpaceNeutral},     {U'!', QOCharDirection::kOtherNeutral},
        {0x2067, QOCharDirection::kRightToLeftIsolate},  {0x2069, QOCharDirection::kPopDirectionalIsolate},
        {0x202E, QOCharDirection::kRightToLeftOverride}, {0x1F600, QOCharDirection::kOtherNeutral},
        {0x110000, QOCharDirection::kLeftToRight},
    };
    for (auto& c : cases)
        EXPECT_EQ(QOTextCharDirection(c.c), c.d) << std::hex << uint32_t(c.c);
}

} // namespace
