// Word boundaries by ICU's rules: moving and deleting by word, word ranges, and texts without
// words.
#include "Platform/Text/QOWordBreakIterator.h"

#include <gtest/gtest.h>

TEST(QOWordBreakIterator, MovesByWordsAndAnswersTheirRanges) {
    // "Quarterly report, v2.pdf": words, spaces and punctuation between them.
    const std::u16string text = u"Quarterly report, v2.pdf";
    QOWordBreakIterator words(text);
    struct Case {
        size_t from;
        size_t nextEnd, previousStart;
    } cases[] = {
        {0, 9, 0},    // from the start: the end of the first word
        {4, 9, 0},    // inside a word
        {9, 16, 0},   // after a word: over the space to the next word's end
        {17, 20, 10}, // after the comma: "v2", then "." and "pdf" by ICU's rules
        {20, 24, 18}, {24, 24, 21},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(words.nextWordEnd(c.from), c.nextEnd) << c.from;
        EXPECT_EQ(words.previousWordStart(c.from), c.previousStart) << c.from;
    }
    EXPECT_TRUE(words.isWordAt(0));
    EXPECT_FALSE(words.isWordAt(9));
    EXPECT_EQ(words.rangeAt(12), (QOTextRange{10, 6}));
    EXPECT_EQ(words.rangeAt(9), (QOTextRange{9, 1}));
    EXPECT_EQ(words.rangeAt(99), (QOTextRange{text.size(), 0}));
    EXPECT_TRUE(words.isBoundary(10));
    EXPECT_FALSE(words.isBoundary(12));
}

TEST(QOWordBreakIterator, TextsWithoutWordsAndMarksInsideWordsAreSafe) {
    QOWordBreakIterator none(u"  -- ");
    EXPECT_EQ(none.nextWordEnd(0), 5u);
    EXPECT_EQ(none.previousWordStart(5), 0u);
    QOWordBreakIterator empty(u"");
    EXPECT_EQ(empty.nextBoundary(0), 0u);
    EXPECT_EQ(empty.rangeAt(0), (QOTextRange{0, 0}));
    // A combining mark belongs to its word; a surrogate pair is never split.
    QOWordBreakIterator marks(u"cafe\u0301 \U0001D49Cx");
    EXPECT_EQ(marks.nextWordEnd(0), 5u);
    EXPECT_EQ(marks.rangeAt(7).location, 6u);
}
