// Plural rules: which rule selects for a count, the message chosen from the tables, and the
// template tokens the numbering rules work with.
#include "Shared/TString.h"

#include "ItemInfo/TBaseFormatter.h"
#include "TStringTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

class PluralRules : public rovantest::StringModuleTest {};

constexpr LocalizationTable kMain = LocalizationTable(44);

const TString& None() {
    return TString::NotProvided();
}

TEST_F(PluralRules, OperatorsSelectByCount) {
    struct Case {
        const char* rule;
        std::vector<long long> selects;
        std::vector<long long> rejects;
    };
    const std::vector<Case> cases = {
        {"%1", {1, 11, 21, 101}, {0, 10, 2, -1}},
        {"%11", {11, 111}, {1, 12}},
        {"%01", {1, 101, 201}, {11, 0}},
        {"%0", {}, {0, 10}}, // the number must be at least 1
        {"=1", {1}, {0, 2, 11}},
        {"=-1", {-1}, {1, 0}},
        {"<2", {0, 1, -5}, {2, 3}},
        // ">" deliberately tests as "<" does; no table of ours uses it.
        {">2", {0, 1, -5}, {2, 3}},
        {"<-3", {-4}, {-3, 0}},
        {"=1x2", {12}, {1}}, // units other than digits are skipped
        {"=-", {0}, {1}},    // no digits read: the number is 0
        {"=", {}, {0, 1}},   // an operator alone never selects
        {"?1", {}, {1}},     // an unknown operator never selects
        {"", {0, 1, -7, 1000}, {}},
        {"=99999", {99999}, {65535}}, // reading stops once the value passes 65534
        {"=999999", {99999}, {999999}},
        {"%000000000000000000000001", {1}, {11}}, // a huge modulus leaves the count whole
    };
    for (const Case& c : cases) {
        for (long long n : c.selects)
            EXPECT_TRUE(TString::RuleSelectsCount(c.rule, n)) << c.rule << " " << n;
        for (long long n : c.rejects)
            EXPECT_FALSE(TString::RuleSelectsCount(c.rule, n)) << c.rule << " " << n;
    }
}

TEST_F(PluralRules, MessageFromTheTables) {
    const TAsSimpleNumber f;
    EXPECT_EQ(TString::WithPluralRules(kMain, "N4", 1, f, "Report", None(), None(), None()),
              TString("Report copy"));
    EXPECT_EQ(TString::WithPluralRules(kMain, "N4", 7, f, "Report", None(), None(), None()),
              TString("Report copy 7"));
    EXPECT_EQ(TString::WithPluralRules(kMain, "N4", 0, f, "Report", None(), None(), None()),
              TString("Report copy 0"));

    auto [text, ranges] =
        TString::WithPluralRulesAndRanges(kMain, "N4", 12, f, "Report", None(), None(), None());
    EXPECT_EQ(text, TString("Report copy 12"));
    ASSERT_EQ(ranges.size(), 5u);
    ASSERT_EQ(ranges[0].size(), 1u);
    EXPECT_EQ(ranges[0][0], KFRangeMake(12, 2));
    ASSERT_EQ(ranges[1].size(), 1u);
    EXPECT_EQ(ranges[1][0], KFRangeMake(0, 6));
}

TEST_F(PluralRules, MissingEntries) {
    // No rule entries: pair 1 is the catch-all; its missing template shows as the key and _V.
    const TAsSimpleNumber f;
    for (long long n : {0LL, 1LL, 5LL}) {
        auto [text, ranges] =
            TString::WithPluralRulesAndRanges(kMain, "NoSuchPluralKey", n, f, "x", None(), None(), None());
        EXPECT_EQ(text, TString("NoSuchPluralKey_V"));
        ASSERT_EQ(ranges.size(), 5u);
    }

    std::vector<TString> rules{"stale"}, templates{"stale", "more"};
    TString::FetchRules(kMain, "NoSuchPluralKey", rules, templates);
    EXPECT_EQ(rules, std::vector<TString>{TString()});
    EXPECT_EQ(templates, std::vector<TString>{TString()});

    TString::FetchRules(kMain, "N4", rules, templates);
    EXPECT_EQ(rules, (std::vector<TString>{"=1", ""}));
    EXPECT_EQ(templates, (std::vector<TString>{"^1 copy", "^1 copy ^0"}));
}

TEST_F(PluralRules, WildCardsAndTokens) {
    EXPECT_EQ(TString::WildCardString(0), TString("^0"));
    EXPECT_EQ(TString::WildCardString(4), TString("^4"));
    EXPECT_EQ(TString::WildCardString(9), TString("^"));
    EXPECT_TRUE(TString("a ^0").ContainsWildCard());
    EXPECT_TRUE(TString("a ^=0").ContainsWildCard());
    EXPECT_FALSE(TString("a ^1 ^=1 0").ContainsWildCard());

    struct Case {
        const char* tmpl;
        std::vector<TString> tokens;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"abc", {"abc"}},
        {"^1 copy ^0", {"^1", " copy ", "^0"}},
        {"^1^0", {"^1", "", "^0"}},      // an empty literal between adjacent placeholders
        {"a ^=0 b", {"a ", "^0", " b"}}, // the equals sign is dropped
        {"x^", {"x", "^"}},
        {"x^=", {"x", "^0"}},
        {"^2-^1", {"^2", "-", "^1"}},
    };
    for (const Case& c : cases) {
        std::vector<TString> tokens{"stale"};
        TString(c.tmpl).TokenizeTemplate(tokens);
        EXPECT_EQ(tokens, c.tokens) << c.tmpl;
    }
}

TEST_F(PluralRules, NumberingTemplatesOrder) {
    const TString::TRulesSetSortComparator before;
    auto pair = [](const char* t) { return std::pair<TString, TString>("", t); };
    EXPECT_TRUE(before(pair("^1 ^0"), pair("^1 copy"))); // the number placeholder first
    EXPECT_TRUE(before(pair("^1 copy"), pair("^1 cp"))); // then the longer
    EXPECT_TRUE(before(pair("^1 b"), pair("^1 a")));     // then descending literal order
    EXPECT_FALSE(before(pair("^1 a"), pair("^1 a")));
    EXPECT_FALSE(before(pair("^1 copy"), pair("^1 ^0")));
}

} // namespace
