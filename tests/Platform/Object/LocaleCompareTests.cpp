// Locale comparison with comparison flags: each flag on its own in English and Swedish, forced
// ordering as a strict total order, and the locale's own order.
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Object/QOString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The string is autoreleased, so a caller needs a pool around it.
QOString* Str(const char* utf8) {
    return QOString::stringWithUTF8String(utf8);
}

int Compare(const char* a, const char* b, KFOptionFlags flags, const char* locale) {
    // A pool for each call keeps the strings and the locale from piling up: the ordering test
    // alone makes 3,844 comparisons. The result is a plain number, so nothing outlives the pool.
    QOAutoreleasePool pool;
    QOString* s = Str(a);
    QOLocale* l = QOLocale::localeWithLocaleIdentifier(Str(locale));
    return KFStringCompareWithOptionsAndLocale(s, Str(b), KFRangeMake(0, KFIndex(s->length())), flags, l);
}

} // namespace

TEST(LocaleCompare, EachFlagInEnglishAndSwedish) {
    struct Case {
        const char* a;
        const char* b;
        // Rows differ by single bits, so a pair of them shows what a flag does: 0x170 against
        // 0x171 is case, 0x070 against 0x170 width, 0x131 against 0x171 digit runs by value. The
        // step from 0x171 to 0x371 forces an order on strings that would otherwise be equal.
        KFOptionFlags flags;
        int expected;
    };
    // By value 9 is less than 10, but digit by digit "9" comes after "1", so "file9" changes
    // sides. "a7" and "a07" have the same value and tie until an order is forced, which puts the
    // shorter run first.
    const Case cases[] = {
        // Case.
        {"File", "file", 0x171, 0},
        {"file", "File", 0x170, -1},
        {"File", "file", 0x371, 1},
        {"file", "File", 0x371, -1},
        // Width: full-width letters are the same letters, but not without the flag.
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "AB", 0x170, 0},
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "AB", 0x070, 1},
        // Numeric: digit runs by value, else digit by digit.
        {"file9", "file10", 0x171, -1},
        {"file9", "file10", 0x131, 1},
        {"a7", "a07", 0x171, 0},
        {"a7", "a07", 0x371, -1},
        {"A07", "a7", 0x371, 1},
        {"a000000001", "a00000000001", 0x370, -1},
        {"file 2.txt", "file 10.txt", 0x370, -1},
        // Non-literal: composed and decomposed forms.
        {"caf\xC3\xA9", "cafe\xCC\x81", 0x171, 0},
        // Punctuation and blanks take part.
        {"a-b", "ab", 0x171, -1},
        {"a b", "ab", 0x171, -1},
        // Digits before letters.
        {"1abc", "abc", 0x371, -1},
        // Empty strings.
        {"", "", 0x371, 0},
        {"", "a", 0x371, -1},
    };
    // The expected results hold for both locales, so no row may depend on an order in which
    // English and Swedish differ; that belongs in the next test.
    for (const char* locale : {"en_US", "sv_SE"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.a + " / " + c.b + " flags " +
                         std::to_string(c.flags));
            EXPECT_EQ(Compare(c.a, c.b, c.flags, locale), c.expected);
            // Each row is also run with its strings swapped and must give the opposite sign, while
            // a tie stays 0.
            EXPECT_EQ(Compare(c.b, c.a, c.flags, locale), -c.expected);
        }
}

TEST(LocaleCompare, LocalizedFollowsTheLocaleAndOtherwiseTheRootOrder) {
    // Swedish orders "ä" after "z"; English and the root order put it with "a".
    EXPECT_EQ(Compare("\xC3\xA4rlig", "zebra", 0x371, "sv_SE"), 1);
    EXPECT_EQ(Compare("\xC3\xA4rlig", "zebra", 0x371, "en_US"), -1);
    // 0x351 is 0x371 without the bit 0x20. The Swedish locale is still passed but no longer
    // decides, so "ä" goes back to "a".
    EXPECT_EQ(Compare("\xC3\xA4rlig", "zebra", 0x351, "sv_SE"), -1);
    // The calls below use Str directly and not through Compare, so they need a pool here.
    QOAutoreleasePool pool;
    // Null strings compare as empty; a null locale uses the root order; the range of the first
    // string is compared (and clamped to it).
    EXPECT_EQ(KFStringCompareWithOptionsAndLocale(nullptr, Str(""), KFRangeMake(0, 0), 0x371, nullptr), 0);
    EXPECT_EQ(KFStringCompareWithOptionsAndLocale(nullptr, Str("a"), KFRangeMake(0, 0), 0x371, nullptr), -1);
    // Five characters from index 2 are "file9", which comes before "file10" by value.
    EXPECT_EQ(
        KFStringCompareWithOptionsAndLocale(Str("xxfile9"), Str("file10"), KFRangeMake(2, 5), 0x371, nullptr),
        -1);
    // The length of 99 is cut to the two characters that remain after index 1, leaving "bc"
    // against "bc".
    EXPECT_EQ(KFStringCompareWithOptionsAndLocale(Str("abc"), Str("bc"), KFRangeMake(1, 99), 0x371, nullptr),
              0);
}

TEST(LocaleCompare, ForcedOrderingIsAStrictTotalOrder) {
    // Many of these tie without a forced order, such as the two spellings of "ä", or "0" and "00".
    // No entry may appear twice, since two different indexes are expected to compare as unequal.
    const std::vector<const char*> names = {"file",
                                            "File",
                                            "FILE",
                                            "file1",
                                            "file01",
                                            "file001",
                                            "File1",
                                            "file10",
                                            "file9",
                                            "file 9",
                                            "file-9",
                                            "file_9",
                                            "file.9",
                                            "a",
                                            "A",
                                            "\xC3\xA4",
                                            "a\xCC\x88",
                                            "\xEF\xBD\x81",
                                            "\xEF\xBC\xA1",
                                            "ab",
                                            "a b",
                                            "a-b",
                                            "caf\xC3\xA9",
                                            "cafe\xCC\x81",
                                            "",
                                            " ",
                                            "0",
                                            "00",
                                            "z",
                                            "Z",
                                            "\xE6\x97\xA5"};
    for (const char* locale : {"en_US", "sv_SE"})
        for (KFOptionFlags flags : {KFOptionFlags(0x371), KFOptionFlags(0x370)}) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(flags));
            const size_t n = names.size();
            // Row i, column j holds the comparison of names i and j. Filling the table first lets
            // the triple loop below look results up instead of comparing again.
            std::vector<int> order(n * n);
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    order[i * n + j] = Compare(names[i], names[j], flags, locale);
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j) {
                    // A tie is allowed on the diagonal and nowhere else, which makes the order
                    // total.
                    EXPECT_EQ(order[i * n + j] == 0, i == j) << names[i] << " / " << names[j];
                    // Swapping the arguments must flip the sign, or a sort would depend on which
                    // string it passes first.
                    EXPECT_EQ(order[i * n + j], -order[j * n + i]) << names[i] << " / " << names[j];
                    for (size_t k = 0; k < n; ++k) {
                        // Transitivity: where i comes before j and j before k, i must come before
                        // k. A sort that met a cycle here would have no valid result.
                        if (order[i * n + j] < 0 && order[j * n + k] < 0) {
                            EXPECT_LT(order[i * n + k], 0)
                                << names[i] << " < " << names[j] << " < " << names[k];
                        }
                    }
                }
        }
}
