// Unique names by numbering rules: splitting a name into base and number, and the next name.
#include "Shared/TString.h"

#include "TStringTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using rovantest::U;
using rovantest::Units;

class UniqueName : public rovantest::StringModuleTest {};

constexpr LocalizationTable kMain = LocalizationTable(44);

TString Next(const char* key, const TString& name, bool keepWhole = false, const TString& suffix = TString(),
             long maximum = 255) {
    return TString::CreateUniqueName(kMain, key, keepWhole, name, suffix, maximum, TString::NotProvided(),
                                     TString::NotProvided());
}

TEST_F(UniqueName, NumberingSeries) {
    struct Case {
        const char* key;
        const char* name;
        const char* next;
    };
    const Case cases[] = {
        {"N4", "Report", "Report copy"},
        {"N4", "Report copy", "Report copy 2"}, // the template without a number: rule =1 gives 1
        {"N4", "Report copy 2", "Report copy 3"},
        {"N4", "Report copy 41", "Report copy 42"},
        {"N4", "Report copy 0", "Report copy 0 copy"}, // a trailing 0 is not a number
        {"N1", "untitled folder", "untitled folder 2"},
        {"N1", "untitled folder 2", "untitled folder 3"},
        {"N1", "Report copy 2", "Report copy 3"},
        {"N3", "Photo", "Photo alias"},
        {"N3", "Photo alias", "Photo alias 2"},
        {"N3", "Photo alias 9", "Photo alias 10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Next(c.key, c.name), TString(c.next)) << c.key << " " << c.name;
}

TEST_F(UniqueName, KeepWholeAppliesOnlyToN1) {
    EXPECT_EQ(Next("N1", "Report 5", true), TString("Report 5 2"));
    EXPECT_EQ(Next("N1", "Report 5", false), TString("Report 6"));
    EXPECT_EQ(Next("N4", "Report copy 5", true), TString("Report copy 6"));
}

TEST_F(UniqueName, AnsweredAndMatchedDecomposed) {
    // A precomposed name matches and comes back decomposed; the suffix is appended as given.
    const TString precomposed = U(u"R\u00E9sum\u00E9 copy 2");
    EXPECT_EQ(Units(Next("N4", precomposed, false, U(u".\u00E9"))), u"Re\u0301sume\u0301 copy 3.\u00E9");
    EXPECT_EQ(Units(Next("N1", U(u"Caf\u00E9"))), u"Cafe\u0301 2");
}

TEST_F(UniqueName, MaximumShortensOnlyTheBase) {
    EXPECT_EQ(Next("N4", "Report", false, ".txt", 10), TString("R copy.txt"));
    EXPECT_EQ(Next("N4", "Report copy 2", false, "", 12), TString("Repor copy 3"));
    // The base used up, the answer still exceeds the maximum.
    EXPECT_EQ(Next("N4", "Report copy 2", false, ".txt", 3), TString(" copy 3.txt"));
    // A surrogate pair is never split.
    EXPECT_EQ(Units(Next("N4", U(u"ab\U0001F600"), false, "", 8)), u"ab copy");
    // A maximum of 0 is a limit that could not be read: nothing is cut.
    EXPECT_EQ(Next("N4", "Report copy 2", false, ".txt", 0), TString("Report copy 3.txt"));
    EXPECT_EQ(Units(Next("N1", U(u"ab\U0001F600"), false, "", 0)), u"ab\U0001F600 2");
}

TEST_F(UniqueName, ExtractNameAndEmbeddedNumber) {
    struct Case {
        std::vector<TString> rules;
        std::vector<TString> templates;
        std::u16string name;
        std::u16string base;
        int64_t number;
    };
    const std::vector<Case> cases = {
        {{"", ""}, {"^0-^1", ""}, u"12-Report", u"Report", 12}, // a leading number
        {{"", ""}, {"^0-^1", ""}, u"x-Report", u"x-Report", 0},
        {{"=7", ""}, {"^1 copy", ""}, u"A copy", u"A", 7}, // the rule gives the number
        {{"<7", ""}, {"^1 copy", ""}, u"A copy", u"A", 0},
        {{"", ""}, {"^1 copy ^0", ""}, u"\u2068abc\u2069 copy 4", u"abc", 4}, // outer isolation removed
        {{"", ""}, {"^1 copy ^0", ""}, u"copy", u"copy", 0}, // shorter than the template's minimum
        {{}, {}, u"Report 3", u"Report 3", 0},               // no pairs
        {{"", ""}, {"[^2] ^1", ""}, u"[^2] x", u"x", 0},     // other placeholders match literally
    };
    for (const Case& c : cases) {
        TString base("stale");
        int64_t number = -1;
        U(c.name).ExtractNameAndEmbeddedNumber(c.rules, c.templates, base, number);
        EXPECT_EQ(Units(base), c.base);
        EXPECT_EQ(number, c.number);
    }
}

} // namespace

namespace {

TEST_F(UniqueName, NameConflictKeepsTheExtension) {
    auto next = [](const char* name, const char* extension) {
        return TString::CreateUniqueNameForNameConflict(kMain, "N4", false, name, extension, 255,
                                                        TString::NotProvided(), TString::NotProvided());
    };
    EXPECT_EQ(next("Report.txt", ".txt"), TString("Report copy.txt"));
    EXPECT_EQ(next("Report copy 2.TXT", ".txt"), TString("Report copy 3.txt"));
    // A different extension: the whole name is the base and the given extension is still added.
    EXPECT_EQ(next("Report.png", ".txt"), TString("Report.png copy.txt"));
    // An unknown extension is not split off and not added.
    EXPECT_EQ(next("Report.zzqqxx-unknown", ".zzqqxx-unknown"), TString("Report.zzqqxx-unknown copy"));
}

TEST_F(UniqueName, ATrailingNumberTooLargeToRaiseStaysPartOfTheName) {
    // The largest 64-bit number cannot become the next one: the name keeps it and numbering starts
    // afresh after it, as for a name with no number.
    EXPECT_EQ(TString::CreateUniqueNameForNameConflict(kMain, "N4", false,
                                                       "notes copy 9223372036854775807.txt", ".txt", 255,
                                                       TString::NotProvided(), TString::NotProvided()),
              TString("notes copy 9223372036854775807 copy.txt"));
    EXPECT_EQ(Next("N1", "untitled folder 9223372036854775807"),
              TString("untitled folder 9223372036854775807 2"));
    EXPECT_EQ(Next("N4", "notes copy 9223372036854775806"), TString("notes copy 9223372036854775807"));
    // The split itself still reports the number as it is written.
    std::vector<TString> rules, templates;
    TString::FetchRules(kMain, "N4", rules, templates);
    TString base;
    int64_t number = 0;
    TString("notes copy 9223372036854775807").ExtractNameAndEmbeddedNumber(rules, templates, base, number);
    EXPECT_EQ(base, TString("notes"));
    EXPECT_EQ(number, INT64_MAX);
}

} // namespace
