/*
 * Checks string collation: how each option changes the order, that sort keys order texts just as
 * direct comparison does, and which environment variable supplies the locale. The two helpers
 * reduce a direct comparison and a comparison of keys to the same -1, 0 or 1, so that tests can
 * set one against the other. Small tables pin known orders, while generated texts and exhaustive
 * loops look for disagreement over control characters. The collation locale is read once per
 * process, so the environment cases start this binary again, and the last test does its work only
 * in those children.
 */
#include "Platform/Text/QOCollator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Compares with the collator of the process's locale and returns the order. It starts at 99, which
// no expected value equals, so a call that leaves it unwritten is noticed. The equivalence flag is
// optional.
int Compare(uint32_t options, std::u16string_view a, std::u16string_view b, bool* equivalent = nullptr) {
    int32_t order = 99;
    EXPECT_EQ(QOCollatorCompareStrings(QOCollatorForOptions(options), a.data(), a.size(), b.data(), b.size(),
                                       equivalent, &order),
              0);
    return order;
}

// The starting options for most cases: composition and width are folded, punctuation counts and
// case still matters. Tests add or clear single bits from here.
constexpr uint32_t kBase = kQOCollateComposeInsensitiveMask | kQOCollateWidthInsensitiveMask |
                           kQOCollatePunctuationSignificantMask | kQOCollateDigitsOverrideMask;

TEST(Collation, CollatorsArePreparedOncePerOptionSet) {
    const QOCollator* c = QOCollatorForOptions(kBase);
    ASSERT_NE(c, nullptr);
    // Compares addresses: the same options must give the very same prepared object, and one more
    // known bit a different one.
    EXPECT_EQ(QOCollatorForOptions(kBase), c);
    EXPECT_NE(QOCollatorForOptions(kBase | kQOCollateCaseInsensitiveMask), c);
    // Unknown bits do not make another collator.
    EXPECT_EQ(QOCollatorForOptions(kBase | 0x40000000), c);
    // Holds because the test main pins LC_ALL; the developer's own locale must not decide the
    // orders expected here.
    EXPECT_STREQ(QOCollationLocaleIdentifier(), "en_US");
}

TEST(Collation, OptionBits) {
    const uint32_t ci = kBase | kQOCollateCaseInsensitiveMask;
    // The order is -1 when the first text sorts before the second. Without digits as numbers, x9
    // follows x10 because '9' follows '1'. Leading zeros only break ties: a07 and a7b differ at
    // the b, which decides first, whereas a7b07 and a07b7 hold equal numbers and one leading zero
    // each, so they stay equal.
    const struct {
        uint32_t options;
        std::u16string a, b;
        int order;
    } cases[] = {
        {ci, u"Name", u"name", 0},
        {kBase, u"name", u"Name", -1}, // case-sensitive: small letters first
        {kBase, u"\uFF21", u"A", 0},   // width folded, case kept
        {ci | kQOCollateDigitsAsNumberMask, u"x9", u"x10", -1},
        {ci, u"x9", u"x10", 1}, // digits as characters
        // Numbers equal but for leading zeros: the fewer zeros first.
        {ci | kQOCollateDigitsAsNumberMask, u"x010", u"x10", 0},
        {ci | kQOCollateDigitsAsNumberMask | kQOCollateLeadingZerosMask, u"x010", u"x10", 1},
        {ci | kQOCollateDigitsAsNumberMask | kQOCollateLeadingZerosMask, u"a7b07", u"a07b7", 0},
        {ci | kQOCollateDigitsAsNumberMask | kQOCollateLeadingZerosMask, u"a07", u"a7b", -1},
        {ci | kQOCollateLeadingZerosMask, u"x010", u"x10", -1}, // only with digits as numbers
        {ci, u"x010", u"x10", -1},                              // digits as characters: '0' before '1'
        // Control characters take part, in code point order before the tab.
        {ci, u"a\u0001c", u"ab", -1},
        {ci, u"\u0001", u"\u0002", -1},
        {ci, u"\u001F", u"\u007F", -1},
        {ci, u"\u007F", u"\t", -1},
        {ci, u"a\u007F", u"a", 1},
        {ci, u"re\u0301sume\u0301", u"r\u00E9sum\u00E9", 0}, // composition folded
        {ci, u"resume", u"r\u00E9sum\u00E9", -1},            // accents count
        {ci | kQOCollateDiacritInsensitiveMask, u"resume", u"r\u00E9sum\u00E9", 0},
        {ci, u"a-b", u"ab", -1}, // punctuation significant
        {ci & ~kQOCollatePunctuationSignificantMask, u"a-b", u"ab", 0},
        {0, u"a", u"A", -1}, // nothing folded
        {0, u"\uFF21", u"A", 1},
        {ci, u"", u"", 0},
    };
    for (auto& c : cases) {
        bool equivalent = false;
        EXPECT_EQ(Compare(c.options, c.a, c.b, &equivalent), c.order) << std::hex << c.options;
        // The flag must agree with the order both ways: true for 0 and false for everything else.
        EXPECT_EQ(equivalent, c.order == 0);
    }
}

// Gives the order of two texts by their keys alone. Each key needs its own empty buffer, because
// the call appends to what is there.
int KeyOrder(uint32_t options, std::u16string_view a, std::u16string_view b) {
    std::string ka, kb;
    EXPECT_EQ(QOCollatorAppendSortKey(QOCollatorForOptions(options), a.data(), a.size(), ka), 0);
    EXPECT_EQ(QOCollatorAppendSortKey(QOCollatorForOptions(options), b.data(), b.size(), kb), 0);
    return QOCollatorCompareSortKeys(ka, kb);
}

TEST(Collation, SortKeysOrderAsTheComparisonDoes) {
    const uint32_t ci = kBase | kQOCollateCaseInsensitiveMask;
    // Each set folds something different, so a key must leave out exactly what its comparison
    // ignores and keep what it counts.
    const uint32_t optionSets[] = {0,
                                   kBase,
                                   ci,
                                   ci | kQOCollateDigitsAsNumberMask,
                                   kBase | kQOCollateDigitsAsNumberMask,
                                   ci | kQOCollateDigitsAsNumberMask | kQOCollateLeadingZerosMask,
                                   ci | kQOCollateDiacritInsensitiveMask,
                                   ci & ~kQOCollatePunctuationSignificantMask};
    // Many of these are equal under some sets and different under others: x10 and x010 match when
    // digits are numbers and leading zeros are not counted, and the two "report 2" names match
    // once case is folded.
    const std::u16string texts[] = {u"",
                                    u"a",
                                    u"A",
                                    u"\uFF21",
                                    u"ab",
                                    u"a-b",
                                    u"a b",
                                    u"x9",
                                    u"x10",
                                    u"x010",
                                    u"x0010",
                                    u"a\u007F",
                                    u"resume",
                                    u"r\u00E9sum\u00E9",
                                    u"re\u0301sume\u0301",
                                    u"\u65E5\u672C",
                                    u"\U0001F600",
                                    u"\u0001",
                                    u"\u0001\u0002",
                                    u"Report 2.pdf",
                                    u"Report 10.pdf",
                                    u"report 2.PDF"};
    // Every text meets every other in both directions and also itself, so a lopsided result or a
    // text unequal to itself shows up. The values must match exactly, not just in sign.
    for (uint32_t options : optionSets)
        for (const auto& a : texts)
            for (const auto& b : texts)
                EXPECT_EQ(KeyOrder(options, a, b), Compare(options, a, b))
                    << std::hex << options << ": " << testing::PrintToString(a) << " vs "
                    << testing::PrintToString(b);
    // Keys append: two keys in one buffer stay apart.
    std::string both;
    ASSERT_EQ(QOCollatorAppendSortKey(QOCollatorForOptions(ci), u"ab", 2, both), 0);
    // The end of the first key has to be remembered by the caller; it is what splits the buffer
    // below. The two keys are then equal because ab and AB differ only in case.
    const size_t first = both.size();
    ASSERT_EQ(QOCollatorAppendSortKey(QOCollatorForOptions(ci), u"AB", 2, both), 0);
    EXPECT_EQ(QOCollatorCompareSortKeys(std::string_view(both).substr(0, first),
                                        std::string_view(both).substr(first)),
              0);
    // No collator, no key.
    std::string none = "kept";
    EXPECT_EQ(QOCollatorAppendSortKey(nullptr, u"a", 1, none), kQOCollatorUnavailableErr);
    // The earlier content survives, so a failed call adds nothing to the buffer.
    EXPECT_EQ(none, "kept");
}

// Texts with the ordered control characters and texts without them, in several locales: keys of
// the one kind against keys of the other order as the comparison does.
TEST(Collation, KeysOfTextsWithAndWithoutControlCharactersOrderTogether) {
    const uint32_t ci = kBase | kQOCollateCaseInsensitiveMask | kQOCollateDigitsAsNumberMask;
    // Mixes cased and accented letters, several scripts, digits, punctuation, a combining accent
    // and a fullwidth letter with control characters and the tab, so that short random texts often
    // bring them together.
    const char16_t pool[] =
        u"aAzZ09 .-_~(\u00E4\u00D6\u00DF\u00E5\u0131\u0130i\u015F\u65E5\u30AB\u3072\uD55C\u03A9\u0436"
        u"\u0301\uFF21\u0001\u0008\u000E\u001F\u007F\t";
    // Leaves out the literal's terminating zero, which would otherwise be drawn as a character.
    const size_t poolSize = std::size(pool) - 1;
    // The empty name is the one that a C or POSIX environment yields, as the locale test below
    // expects.
    for (const char* locale : {"en_US", "de_DE", "sv_SE", "ja_JP", "tr_TR", ""}) {
        // Asking for a table by name gets round the process's single locale, so all six can be
        // tested in one run.
        const QOCollatorLocaleTable* table = QOCollatorTableForLocale(locale);
        for (uint32_t options : {ci, kBase | kQOCollateDigitsAsNumberMask}) {
            const QOCollator* collator = QOCollatorForLocaleAndOptions(table, options);
            ASSERT_NE(collator, nullptr) << locale;
            // A fixed seed gives the same texts in every run and for every locale and option set,
            // so a reported pair can be found again.
            uint32_t seed = 12345;
            // A small linear congruential generator. The comma expression first steps the seed,
            // wrapping as unsigned arithmetic does, then returns 16 of its bits; the lowest eight
            // are dropped because they repeat after short periods.
            auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
            std::vector<std::u16string> texts;
            for (int i = 0; i < 200; ++i) {
                std::u16string t;
                // The length is drawn once, at the start: one to six units.
                for (size_t n = 1 + next() % 6; n > 0; --n)
                    t += pool[next() % poolSize];
                texts.push_back(t);
            }
            std::vector<std::string> keys;
            for (const auto& t : texts) {
                // A new string for each text keeps keys[i] the key of texts[i] alone.
                keys.emplace_back();
                ASSERT_EQ(QOCollatorAppendSortKey(collator, t.data(), t.size(), keys.back()), 0);
            }
            int faults = 0;
            for (size_t i = 0; i < texts.size(); ++i)
                for (size_t j = 0; j < texts.size(); ++j) {
                    int32_t order = 99;
                    ASSERT_EQ(QOCollatorCompareStrings(collator, texts[i].data(), texts[i].size(),
                                                       texts[j].data(), texts[j].size(), nullptr, &order),
                              0);
                    // The counter rises only on a mismatch, so at most five of the 40000 pairs are
                    // reported for each locale and option set.
                    if (QOCollatorCompareSortKeys(keys[i], keys[j]) != order && faults++ < 5)
                        ADD_FAILURE()
                            << "locale \"" << locale << "\" " << std::hex << options << ": "
                            << testing::PrintToString(texts[i]) << " vs " << testing::PrintToString(texts[j]);
                }
            // Checked directly, because the loop above would also pass if keys and comparison
            // agreed on a wrong order.
            int32_t order = 0;
            ASSERT_EQ(QOCollatorCompareStrings(collator, u"\u007F", 1, u"\t", 1, nullptr, &order), 0);
            EXPECT_EQ(order, -1) << locale;
        }
    }
}

// An ordered control character counts wherever it stands, in short texts and in long ones,
// among letters of every plane's range of units.
TEST(Collation, AnOrderedControlCharacterCountsWhereverItStands) {
    // The text with the control character has the given length and the plain one is a unit
    // shorter, so the insertion point runs from the front to the very end. At length 1 the control
    // character stands alone against an empty text. Only a difference is required here, not a
    // direction.
    for (char16_t control : {u'\u0001', u'\u001F', u'\u007F'})
        for (char16_t letter : {u'b', u'\u65E5', u'\uFF41'})
            for (size_t length = 1; length <= 25; ++length)
                for (size_t at = 0; at < length; ++at) {
                    const std::u16string plain(length - 1, letter);
                    std::u16string with = plain;
                    with.insert(at, 1, control);
                    EXPECT_NE(Compare(kBase, with, plain), 0)
                        << std::hex << unsigned(control) << " at " << std::dec << at << " of " << length;
                }
}

TEST(Collation, AMissingCollatorIsReportedAndLeavesTheOutputs) {
    // Both outputs start with values that comparing a with b would not give, so any write to them
    // would show.
    int32_t order = 7;
    bool equivalent = true;
    EXPECT_EQ(QOCollatorCompareStrings(nullptr, u"a", 1, u"b", 1, &equivalent, &order),
              kQOCollatorUnavailableErr);
    EXPECT_EQ(order, 7);
    EXPECT_TRUE(equivalent);
}

// The collation locale is read once per process; each case runs in a fresh process of this
// binary with its own environment.
constexpr const char* kExpectedLocale = "ROVAN_TEST_EXPECTED_COLLATION_LOCALE";

TEST(Collation, LocaleComesFromLcAllThenLcCollateThenLang) {
    // An empty variable counts as not set and the next one is asked. C in LC_ALL is a real answer,
    // though: it ends the search with the empty name even though LC_COLLATE says Swedish. The
    // encoding and the modifier are cut off, so sv_SE.UTF-8@euro becomes sv_SE.
    const struct {
        const char *lcAll, *lcCollate, *lang, *expected;
    } cases[] = {
        {"de_CH.UTF-8", "sv_SE.UTF-8", "fr_FR.UTF-8", "de_CH"},
        {"", "sv_SE.UTF-8@euro", "fr_FR.UTF-8", "sv_SE"},
        {"", "", "fr_FR.UTF-8", "fr_FR"},
        {"C", "sv_SE.UTF-8", "", ""},
        {"", "", "POSIX", ""},
        {"", "", "", ""},
    };
    for (auto& c : cases) {
        pid_t pid = fork();
        if (pid == 0) {
            // The values travel under other names because the test main of the new process sets
            // LC_ALL itself; the child test copies them to the real names.
            setenv("ROVAN_TEST_LC_ALL", c.lcAll, 1);
            setenv("ROVAN_TEST_LC_COLLATE", c.lcCollate, 1);
            setenv("ROVAN_TEST_LANG", c.lang, 1);
            setenv(kExpectedLocale, c.expected, 1);
            // Replaces the child with a new run of this binary, in which no locale has been read
            // yet. The filter selects only the suite below, so the child does not fork again.
            execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=CollationInOtherLocale.*", nullptr);
            // Reached only if execl fails. _exit leaves without running the exit handlers or
            // flushing the output buffers inherited from the parent, and 127 makes the parent's
            // check fail.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal fails too, as WIFEXITED is then false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.expected;
    }
}

TEST(CollationInOtherLocale, UsesTheLocaleOfTheEnvironment) {
    // Set only by the parent test, so an ordinary run of the whole binary skips this one.
    const char* expected = std::getenv(kExpectedLocale);
    if (!expected) GTEST_SKIP() << "runs in the child processes of the test above";
    // The test main pins LC_ALL: set the case's environment before the first collation.
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"})
        setenv(name, std::getenv((std::string("ROVAN_TEST_") + name).c_str()), 1);
    // The first collation call in this process, and so the one that fixes the locale; the
    // variables must be in place before it.
    EXPECT_STREQ(QOCollationLocaleIdentifier(), expected);
    // Swedish orders a with diaeresis after z; the other locales next to a.
    int order = Compare(kBase | kQOCollateCaseInsensitiveMask, u"\u00E4", u"z");
    // Shows that the locale is used for ordering and not just reported. The empty name has to give
    // -1 as well.
    EXPECT_EQ(order, std::string(expected) == "sv_SE" ? 1 : -1);
}

} // namespace
